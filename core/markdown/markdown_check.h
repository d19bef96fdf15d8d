/*
 * Scans finished HTML from one angle bracket to the next and returns the first objection as a
 * short phrase. A tag is cut into its name, looked up in a fixed list, and the rest, which
 * `attribute_ok` judges for opening tags. Tags are judged one by one, with no record of which are
 * open.
 */
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

// Checks HTML made by the message renderer: every tag is one of the renderer's own, with only its own
// attributes, and every link goes to an http(s) address. Shared by the unit test and the fuzz target.
namespace brelk::markdown::check {

// `attributes` still has the space that follows the tag's name, which is why the patterns below
// begin with one.
inline bool attribute_ok(std::string_view tag, std::string_view attributes) {
  if (attributes.empty()) {
    return true;
  }
  auto quoted_value = [&](std::string_view name) -> std::optional<std::string_view> {
    const std::string prefix = " " + std::string(name) + "=\"";
    // The size test keeps the closing quote apart from the opening one: ` href="` alone starts and
    // ends as asked but is one character short.
    if (!attributes.starts_with(prefix) || !attributes.ends_with('"') ||
        attributes.size() < prefix.size() + 1) {
      return std::nullopt;
    }
    std::string_view value = attributes.substr(prefix.size(), attributes.size() - prefix.size() - 1);
    if (value.find('"') != std::string_view::npos) {
      return std::nullopt;
    }
    return value;
  };
  if (tag == "a") {
    auto href = quoted_value("href");
    return href && (href->starts_with("https://") || href->starts_with("http://"));
  }
  if (tag == "ol") {
    auto start = quoted_value("start");
    return start && !start->empty() && start->find_first_not_of("0123456789") == std::string_view::npos;
  }
  if (tag == "code") {
    auto language = quoted_value("class");
    return language && language->starts_with("language-") &&
           language->substr(9).find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_+-.#") ==
               std::string_view::npos;
  }
  if (tag == "span") {
    return attributes == " data-mx-spoiler";
  }
  return false;
}

// Empty when the HTML is sound, else what is wrong with it.
inline std::string problem(std::string_view html) {
  static constexpr std::string_view kTags[] = {"br", "h1", "h2",  "h3",   "sub",  "blockquote",
                                               "ul", "ol", "li",  "pre",  "code", "strong",
                                               "em", "u",  "del", "span", "a"};
  std::size_t i = 0;
  while ((i = html.find_first_of("<>", i)) != std::string_view::npos) {
    // The scan resumes after each tag's end, so a > met here belongs to no tag; text has to carry
    // it as &gt;.
    if (html[i] == '>') {
      return "a bare > at " + std::to_string(i);
    }
    const std::size_t end = html.find('>', i);
    if (end == std::string_view::npos) {
      return "an unclosed tag at " + std::to_string(i);
    }
    std::string_view inside = html.substr(i + 1, end - i - 1);
    const bool closing = inside.starts_with('/');
    if (closing) {
      inside.remove_prefix(1);
    }
    const std::size_t name_end = std::min(inside.find(' '), inside.size());
    const std::string_view name = inside.substr(0, name_end);
    const std::string_view attributes = inside.substr(name_end);
    bool known = false;
    for (auto tag : kTags) {
      known = known || tag == name;
    }
    if (!known) {
      return "the tag <" + std::string(inside) + ">";
    }
    if ((closing && !attributes.empty()) || (!closing && !attribute_ok(name, attributes))) {
      return "the attributes of <" + std::string(inside) + ">";
    }
    // An href value can hold a < and still pass `attribute_ok`, so it is caught here.
    if (inside.find('<') != std::string_view::npos) {
      return "a < inside a tag";
    }
    i = end + 1;
  }
  return "";
}

}  // namespace brelk::markdown::check
