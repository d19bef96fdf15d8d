/*
 * Pins the renderer from two sides: a table compares exact HTML for short texts, while other tests
 * feed in deep, hostile and random texts and ask `check::problem` only whether the resulting tags
 * are allowed. Those tests are worth no more than the checker, so the last test gives it bad and
 * good HTML directly. A text without formatting has no HTML, so a test has to expect that, add
 * formatting or skip the text.
 */
#include "core/markdown/markdown.h"

#include <gtest/gtest.h>

#include <random>

#include "core/markdown/markdown_check.h"

namespace brelk::markdown {
namespace {

// `name` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
struct Case {
  std::string_view name;
  std::string_view text;
  std::optional<std::string_view> html;
};

class MarkdownTable : public testing::TestWithParam<Case> {};

TEST_P(MarkdownTable, RendersTheDialect) {
  const Case& c = GetParam();
  auto html = markdown_to_html(c.text);
  if (c.html) {
    // ASSERT leaves the test on failure, so the next line cannot dereference an empty optional.
    ASSERT_TRUE(html.has_value()) << c.text;
    EXPECT_EQ(*html, *c.html) << c.text;
  } else {
    // Comparing with nullopt also fails on an empty string, which does not count as plain.
    EXPECT_EQ(html, std::nullopt) << c.text;
  }
}

constexpr std::optional<std::string_view> kPlain = std::nullopt;

// Many rows pin limits and precedence. The bare-link rows that expect HTML start with `**a**`
// because a link alone gives none. A word of 25 letters after a fence is code, not a language, and
// ten digits with a dot make no list item. In `**a **b** c**` the second pair of stars closes the
// first, so b falls outside both strong spans. One trailing line break becomes a br after a
// paragraph and vanishes after a list.
const Case kCases[] = {
    {"plain", "hello there", kPlain},
    {"plain_lines", "one\ntwo\n\nthree", kPlain},
    {"escapes_only", "\\*not bold\\*", kPlain},
    {"bare_link_only", "see https://example.org/page now", kPlain},
    {"strong", "**hi**", "<strong>hi</strong>"},
    {"strong_then_line", "**hi**\nthere", "<strong>hi</strong><br>there"},
    {"strong_em", "***word***", "<strong><em>word</em></strong>"},
    {"snake_case", "a_b_c and snake_case_name", kPlain},
    {"star_between_letters", "a*b*c", "a<em>b</em>c"},
    {"multiplication", "2 * 3 * 4", kPlain},
    {"four_stars", "****", kPlain},
    {"hash_word", "#word", kPlain},
    {"four_hashes", "#### four", kPlain},
    {"heading1", "# Title", "<h1>Title</h1>"},
    {"heading2", "## Title", "<h2>Title</h2>"},
    {"heading3", "### Title", "<h3>Title</h3>"},
    {"heading_blank", "# ", kPlain},
    {"subtext", "-# small", "<sub>small</sub>"},
    {"bullet", "- item", "<ul><li>item</li></ul>"},
    {"nested_bullets", "- a\n  - b\n- c", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>"},
    {"numbered_from_3", "3. x\n4. y", "<ol start=\"3\"><li>x</li><li>y</li></ol>"},
    {"numbered_from_1", "1. x\n2. y", "<ol><li>x</li><li>y</li></ol>"},
    {"bullet_joins_numbered", "1. x\n- y", "<ol><li>x</li><li>y</li></ol>"},
    {"ten_digits_no_item", "1234567890. x", kPlain},
    {"plus_no_marker", "+ x", kPlain},
    {"fence_language", "```json\n{\"a\": 1}\n```",
     "<pre><code class=\"language-json\">{\"a\": 1}</code></pre>"},
    {"fence_long_language", "```abcdefghijklmnopqrstuvwxy\ncode\n```",
     "<pre><code>abcdefghijklmnopqrstuvwxy\ncode</code></pre>"},
    {"fence_language_space", "```a b\ncode\n```", "<pre><code>a b\ncode</code></pre>"},
    {"fence_escapes_markup", "```\n<b>&</b>\n```", "<pre><code>&lt;b&gt;&amp;&lt;/b&gt;</code></pre>"},
    {"blank_fences_code_span", "``` ```", "<code> </code>"},
    {"unmatched_fence", "```abc", kPlain},
    {"fence_mid_line", "before ```x``` after", "before <pre><code>x</code></pre> after"},
    {"quote", "> said", "<blockquote>said</blockquote>"},
    {"quote_lines", "> a\n>\n> b", "<blockquote>a<br><br>b</blockquote>"},
    {"quote_rest", "one\ntwo\n>>> three\nfour", "one<br>two<blockquote>three<br>four</blockquote>"},
    {"quote_in_quote", "> > inner", "<blockquote>&gt; inner</blockquote>"},
    {"bare_link_full_stop", "**a** https://example.org/x.",
     "<strong>a</strong> <a href=\"https://example.org/x\">https://example.org/x</a>."},
    {"bare_link_in_parens", "**a** (https://example.org/x)",
     "<strong>a</strong> (<a href=\"https://example.org/x\">https://example.org/x</a>)"},
    {"bare_link_balanced", "**a** https://e.org/a_(b)",
     "<strong>a</strong> <a href=\"https://e.org/a_(b)\">https://e.org/a_(b)</a>"},
    {"bare_link_short", "**a** http://a", "<strong>a</strong> http://a"},
    {"bare_link_after_letter", "**a** xhttps://example.org", "<strong>a</strong> xhttps://example.org"},
    {"bare_link_upper_scheme", "**a** HTTPS://example.org", "<strong>a</strong> HTTPS://example.org"},
    {"angle_link", "<https://example.org>", "<a href=\"https://example.org\">https://example.org</a>"},
    {"labelled_link", "[site](https://example.org)", "<a href=\"https://example.org\">site</a>"},
    {"labelled_short", "[x](http://ab)", kPlain},
    {"labelled_other_scheme", "[x](javascript:alert(1))", kPlain},
    {"labelled_space", "[x](https://exa mple.org)", kPlain},
    {"spoiler_two_lines", "||a\nb||", "<span data-mx-spoiler>a<br>b</span>"},
    {"trailing_break_paragraph", "**a**\n", "<strong>a</strong><br>"},
    {"trailing_break_list", "- a\n", "<ul><li>a</li></ul>"},
    {"same_delimiter_no_nesting", "**a **b** c**", "<strong>a </strong>b<strong> c</strong>"},
    {"emphasis_closes_in_code", "*a `b* c`", "<em>a `b</em> c`"},
    {"code_span", "use `x < y`", "use <code>x &lt; y</code>"},
    {"code_span_trim", "`` ` ``", "<code>`</code>"},
    {"underline_strike", "__u__ ~~s~~", "<u>u</u> <del>s</del>"},
    {"escaped_quotes", "**\"it's\" <b>**", "<strong>&quot;it&#39;s&quot; &lt;b&gt;</strong>"},
};

INSTANTIATE_TEST_SUITE_P(Dialect, MarkdownTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Opens twelve spans and closes them in reverse. The delimiters alternate because a second `**`
// inside a strong span would close it rather than nest. The assertion is on allowed tags, not on
// exact HTML.
TEST(Markdown, DepthLimitLeavesDeepSpansAsText) {
  std::string text;
  for (int k = 0; k < 12; ++k) {
    text += k % 2 ? "__" : "**";
  }
  text += "x";
  for (int k = 11; k >= 0; --k) {
    text += k % 2 ? "__" : "**";
  }
  auto html = markdown_to_html(text);
  ASSERT_TRUE(html);
  EXPECT_EQ(check::problem(*html), "");
}

// Other users' texts reach the page as HTML: whatever they type, only the renderer's own tags come out.
TEST(Markdown, HostileTextsYieldOnlyOwnMarkup) {
  const std::string_view hostile[] = {
      "<script>alert(1)</script> **x**",
      "**<img src=x onerror=alert(1)>**",
      "[a](javascript:alert(1)) **x**",
      "[a](https://x.org\" onclick=\"alert(1))",
      "<https://x.org\"onmouseover=\"alert(1)> **b**",
      "https://x.org/\"><script>alert(1)</script> **c**",
      "```\"><script>\nx\n```",
      "```js\"onload=x\ny\n```",
      "[**<b>**](https://example.org/<script>)",
      "||<iframe>||",
      "- <a href='javascript:x'>\n1. </li></ul><script>",
      "> <style>body{}</style>\n>>> <object>",
      "[x](data:text/html,<script>alert(1)</script>)",
      "[x](<https://example.org/ok>)",
  };
  for (auto hostile_text : hostile) {
    // The strong prefix makes sure there is HTML to check: `[a](javascript:alert(1))` alone would
    // count as plain. It also moves the first line's block markers off the line start, while those
    // after a line break stay there.
    const std::string text = "**f** " + std::string(hostile_text);
    auto html = markdown_to_html(text);
    ASSERT_TRUE(html) << text;
    EXPECT_EQ(check::problem(*html), "") << text << " -> " << *html;
  }
}

TEST(Markdown, RandomTextsOfMarkupCharactersYieldOnlyOwnMarkup) {
  // Picked by byte, and é takes two in UTF-8, so its halves can turn up alone and the texts
  // include broken UTF-8.
  static constexpr std::string_view kAlphabet = "*_|~`<>[]()#->\\ \n\"'&hptsx:/.1é";
  // The fixed seed gives the same texts on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 random(12345);
  // Both bounds are inclusive, hence the minus one; the length below can likewise be 0 or 60.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 60);
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) {
      text += kAlphabet[pick(random)];
    }
    // Random characters seldom spell out a whole scheme, so rounds 0, 7, 14 and so on plant the
    // text in a bare and a labelled address to reach the link code. The right side is built before
    // the assignment, so both copies are the old text.
    if (round % 7 == 0) {
      text = "https://example.org/" + text + " [l](https://example.org/" + text + ")";
    }
    if (auto html = markdown_to_html(text)) {
      ASSERT_EQ(check::problem(*html), "") << text << " -> " << *html;
    }
  }
}

// Four inputs take different refusals: an unknown tag, a scheme other than http(s), a foreign
// attribute and a bare >. The last one guards against a checker that refuses everything.
TEST(MarkdownCheck, RefusesForeignMarkup) {
  EXPECT_NE(check::problem("<script>"), "");
  EXPECT_NE(check::problem("<a href=\"javascript:x\">"), "");
  EXPECT_NE(check::problem("<span onclick=\"x\">"), "");
  EXPECT_NE(check::problem("a > b"), "");
  EXPECT_EQ(check::problem("<ol start=\"3\"><li>x</li></ol>"), "");
}

}  // namespace
}  // namespace brelk::markdown
