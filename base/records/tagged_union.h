#pragma once

// A value of one of several kinds, each kind with a body of its own, written as an object of two keys: the
// kind's name and the body. The kinds are the values of a named enumeration, one case each and in its
// order, so that a union that leaves a kind out, or gives one two bodies, does not compile:
//
//   struct NoticeKeys {
//     static constexpr std::string_view type_name = "Notice";
//     static constexpr std::string_view tag_key = "code";
//     static constexpr std::string_view body_key = "args";
//   };
//   using Notice = TaggedUnion<NoticeKeys, Case<NoticeCode::route, RouteArgs>, …>;
//   Notice::make<NoticeCode::route>({.detour = true});  // {"code":"route","args":{"detour":true}}
//
// The page's type is the union of one object type per kind, which TypeScript narrows by the tag.
// Write-only, like `std::variant`.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/records/record.h"

namespace brelk::records {

template <auto Tag, class Body>
struct Case {
  static constexpr auto tag = Tag;
  using body_type = Body;
  Body body{};
  bool operator==(const Case&) const = default;
};

template <class Keys>
concept TaggedUnionKeys = requires {
  { Keys::type_name } -> std::convertible_to<std::string_view>;
  { Keys::tag_key } -> std::convertible_to<std::string_view>;
  { Keys::body_key } -> std::convertible_to<std::string_view>;
};

namespace detail {

template <class... C>
constexpr bool cases_in_order() {
  constexpr std::size_t tags[] = {static_cast<std::size_t>(C::tag)...};
  for (std::size_t i = 0; i < sizeof...(C); ++i) {
    if (tags[i] != i)
      return false;
  }
  return true;
}

}  // namespace detail

template <TaggedUnionKeys Keys, class First, class... Rest>
struct TaggedUnion {
  using keys = Keys;
  using tag_type = std::remove_cv_t<decltype(First::tag)>;
  using cases = std::variant<First, Rest...>;
  static_assert(NamedEnum<tag_type>, "the kinds are a named enumeration");
  static_assert(1 + sizeof...(Rest) == EnumNames<tag_type>::names.size(), "one case for every kind");
  static_assert(detail::cases_in_order<First, Rest...>(), "the cases follow the kinds' order");

  template <tag_type Tag>
  using body = typename std::variant_alternative_t<static_cast<std::size_t>(Tag), cases>::body_type;

  template <tag_type Tag>
  static TaggedUnion make(body<Tag> value) {
    return {
        cases(std::in_place_index<static_cast<std::size_t>(Tag)>, Case<Tag, body<Tag>>{std::move(value)})};
  }

  tag_type tag() const { return static_cast<tag_type>(value.index()); }
  bool operator==(const TaggedUnion&) const = default;

  cases value;
};

template <class Keys, class... C>
struct Codec<TaggedUnion<Keys, C...>> {
  using Union = TaggedUnion<Keys, C...>;
  static void write(TextWriter& w, const Union& u) {
    std::visit(
        [&](const auto& held) {
          w.begin_object();
          w.key(Keys::tag_key);
          w.string(enum_name(held.tag));
          w.key(Keys::body_key);
          Codec<typename std::remove_cvref_t<decltype(held)>::body_type>::write(w, held.body);
          w.end_object();
        },
        u.value);
  }
  static nlohmann::json to_value(const Union& u) {
    return std::visit(
        [](const auto& held) {
          auto out = nlohmann::json::object();
          out[std::string(Keys::tag_key)] = std::string(enum_name(held.tag));
          out[std::string(Keys::body_key)] =
              Codec<typename std::remove_cvref_t<decltype(held)>::body_type>::to_value(held.body);
          return out;
        },
        u.value);
  }
};

}  // namespace brelk::records
