/*
 * Turns JSON text into a Node tree that remembers byte offsets, and converts between Node and
 * nlohmann::json. For text, the library's SAX parser pulls characters through CountingIterator,
 * which notes its progress in a Cursor; TreeBuilder reads that Cursor at each event to learn where
 * the token ended. Open containers wait on a stack and move into their parent when they close, the
 * last one becoming the root. A handler that returns false stops the parse, leaving its error in
 * the builder. position_suffix later turns an offset into a line and column.
 */
#include "base/records/node.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "base/records/syntax_error.h"

namespace brelk::records {
namespace {

// Where the parser has got to. The parser pulls characters one at a time through `CountingIterator`,
// which records the last one it handed out; a number is only known to end when the character after it
// has been read, which the SAX handler takes into account.
struct Cursor {
  const char* begin = nullptr;
  const char* last = nullptr;  // last character handed to the parser, or nullptr
  bool at_end = false;         // the parser has asked past the last character
};

// Both ends of the input share one Cursor, so reads and end checks are recorded in the same place.
// Only dereferencing counts as reading; stepping forward does not move `last`.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* p, Cursor* cursor) : p_(p), cursor_(cursor) {}

  reference operator*() const {
    cursor_->last = p_;
    return *p_;
  }
  CountingIterator& operator++() {
    ++p_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto copy = *this;
    ++p_;
    return copy;
  }
  // The parser compares with the end before each read; a match means it found the input exhausted.
  bool operator==(const CountingIterator& other) const {
    bool same = p_ == other.p_;
    if (same && cursor_ != nullptr)
      cursor_->at_end = true;
    return same;
  }

 private:
  const char* p_ = nullptr;
  Cursor* cursor_ = nullptr;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  TreeBuilder(std::string_view text, Cursor* cursor) : text_(text), cursor_(cursor) {}

  bool null() override { return add(Node{.kind = Node::Kind::null}, false); }
  bool boolean(bool val) override { return add(Node{.kind = Node::Kind::boolean, .boolean = val}, false); }
  // Keeps the rule that signed_int holds only negative values. The text -0 arrives here as integer
  // 0 and becomes an unsigned_int.
  bool number_integer(number_integer_t val) override {
    if (val >= 0)
      return add(Node{.kind = Node::Kind::unsigned_int, .unsigned_int = std::uint64_t(val)}, true);
    return add(Node{.kind = Node::Kind::signed_int, .signed_int = val}, true);
  }
  bool number_unsigned(number_unsigned_t val) override {
    return add(Node{.kind = Node::Kind::unsigned_int, .unsigned_int = val}, true);
  }
  bool number_float(number_float_t val, const string_t&) override {
    if (!std::isfinite(val)) {
      error_ = ReadError{"number out of range", consumed(true)};
      return false;
    }
    return add(Node{.kind = Node::Kind::floating, .floating = val}, true);
  }
  bool string(string_t& val) override {
    Node n{.kind = Node::Kind::string};
    n.string = std::move(val);
    return add(std::move(n), false);
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Node::Kind::object); }
  bool key(string_t& val) override {
    Node& object = stack_.back();
    Member m;
    m.key = std::move(val);
    // The parser has read only as far as the key's closing quote, so the blanks are looked up in
    // the text without moving the cursor. For {"v" : 1} the key ends at 4 and key_end is 5, while
    // last_end_ stays at 4.
    std::size_t end = consumed(false);
    while (end < text_.size() && is_blank(text_[end]))
      ++end;
    m.key_end = end;
    // The member has no value yet; place() adds it when the value is complete.
    object.members.push_back(std::move(m));
    last_end_ = consumed(false);
    last_event_ = Event::key;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Kind::array); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    // A finished root means that the value itself was fine. For "1 x" the root ends at 1, the
    // blank is skipped and the offset is 3, just past the x.
    if (root_) {
      // The value is complete and something other than blanks follows it.
      std::size_t i = root_->end;
      while (i < text_.size() && is_blank(text_[i]))
        ++i;
      error_ = ReadError{"trailing characters", std::min(i + 1, text_.size())};
      return false;
    }
    // The library's own message and position are ignored; the error is worked out from the text,
    // the end of the last accepted token and the context.
    error_ = syntax_error(text_, last_end_, context());
    return false;
  }

  std::optional<ReadError> error() const { return error_; }
  std::optional<Node>& root() { return root_; }

 private:
  // Bytes consumed through the current token.
  std::size_t consumed(bool number) const {
    if (cursor_->last == nullptr)
      return 0;
    // In [12,3] the 12 is reported once the comma at index 3 has been read: n is 4, less one gives
    // 3. For the text 12 alone the input ran out, nothing extra was read, and n stays 2.
    std::size_t n = static_cast<std::size_t>(cursor_->last - cursor_->begin) + 1;
    // Unless the input ran out, the character that ended a number was read but belongs to what follows.
    if (number && !cursor_->at_end)
      --n;
    return n;
  }

  bool add(Node node, bool number) {
    node.end = consumed(number);
    return place(std::move(node));
  }

  enum class Event { none, open, key, value };

  // Combines the innermost open container with the last event. After {"a":1 the top is an object
  // and the event a value, giving object_after_value. A closed child counts as a value of its
  // parent, because close() ends in place().
  SyntaxContext context() const {
    if (stack_.empty())
      return SyntaxContext::value;
    const Node& top = stack_.back();
    if (top.kind == Node::Kind::object) {
      if (last_event_ == Event::open)
        return SyntaxContext::object_start;
      if (last_event_ == Event::key)
        return SyntaxContext::object_after_key;
      return SyntaxContext::object_after_value;
    }
    return last_event_ == Event::open ? SyntaxContext::array_start : SyntaxContext::array_after_value;
  }

  bool place(Node node) {
    last_end_ = node.end;
    last_event_ = Event::value;
    if (stack_.empty()) {
      root_ = std::move(node);
      return true;
    }
    Node& parent = stack_.back();
    if (parent.kind == Node::Kind::array) {
      parent.items.push_back(std::move(node));
    } else {
      // A value inside an object always follows its key, so the last member exists and is still
      // empty. This keeps each member at exactly one value, even when a key is repeated.
      parent.members.back().value.push_back(std::move(node));
    }
    return true;
  }

  bool open(Node::Kind kind) {
    std::size_t end = consumed(false);
    // With 128 containers open, the next one is refused. This also bounds the recursion of later
    // walks over the tree, such as to_json.
    if (stack_.size() >= kMaxDepth) {
      error_ = ReadError{"recursion limit exceeded", end};
      return false;
    }
    Node n{.kind = kind};
    // The opening bracket is already consumed, so one is taken off: a [ at the very start has end
    // 1 and start 0. Only containers get a start; add() sets just the end.
    n.start = end == 0 ? 0 : end - 1;
    stack_.push_back(std::move(n));
    last_end_ = end;
    last_event_ = Event::open;
    return true;
  }

  bool close() {
    Node node = std::move(stack_.back());
    // Popped before placing, so that place() sees the parent on top, or an empty stack when this
    // was the root.
    stack_.pop_back();
    node.end = consumed(false);
    return place(std::move(node));
  }

  std::string_view text_;
  Cursor* cursor_;
  std::vector<Node> stack_;
  // Set only when the outermost value is complete, which lets parse_error tell trailing text from
  // a broken value.
  std::optional<Node> root_;
  std::optional<ReadError> error_;
  // Where the last accepted token ended; a syntax error is searched for from here.
  std::size_t last_end_ = 0;
  Event last_event_ = Event::none;
};

// Offsets stay at kNoOffset, as there is no text to point into. A failure in any child is returned
// at once and the partly built node is dropped.
Read<Node> convert(const nlohmann::json& value, std::size_t depth) {
  if (depth > kMaxDepth)
    return std::unexpected(ReadError{"recursion limit exceeded"});
  Node n;
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      n.kind = Node::Kind::null;
      break;
    case nlohmann::json::value_t::boolean:
      n.kind = Node::Kind::boolean;
      n.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      n.kind = Node::Kind::unsigned_int;
      n.unsigned_int = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer: {
      auto v = value.get<std::int64_t>();
      // A json made from a plain int 5 is stored as signed, while parsing the text 5 gives
      // unsigned. Both must end as unsigned_int, so that readers see one kind for the same number.
      if (v >= 0) {
        n.kind = Node::Kind::unsigned_int;
        n.unsigned_int = std::uint64_t(v);
      } else {
        n.kind = Node::Kind::signed_int;
        n.signed_int = v;
      }
      break;
    }
    case nlohmann::json::value_t::number_float:
      n.kind = Node::Kind::floating;
      n.floating = value.get<double>();
      break;
    case nlohmann::json::value_t::string:
      n.kind = Node::Kind::string;
      n.string = value.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::array:
      n.kind = Node::Kind::array;
      for (const auto& item : value) {
        auto child = convert(item, depth + 1);
        if (!child)
          return child;
        n.items.push_back(std::move(*child));
      }
      break;
    case nlohmann::json::value_t::object:
      n.kind = Node::Kind::object;
      for (const auto& [key, item] : value.items()) {
        auto child = convert(item, depth + 1);
        if (!child)
          return child;
        Member m;
        m.key = key;
        m.value.push_back(std::move(*child));
        n.members.push_back(std::move(m));
      }
      break;
    // Node has no kind for binary data, so it becomes null instead of an error.
    case nlohmann::json::value_t::binary:
      n.kind = Node::Kind::null;
      break;
  }
  return n;
}

}  // namespace

// The text has to live only for the call, since nodes own copies of their strings. The last two
// arguments of sax_parse demand that nothing follows the value and refuse comments.
Read<Node> parse_text(std::string_view text) {
  Cursor cursor{text.data(), nullptr};
  TreeBuilder builder(text, &cursor);
  CountingIterator first(text.data(), &cursor);
  CountingIterator last(text.data() + text.size(), &cursor);
  bool ok =
      nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
  if (!ok || !builder.root()) {
    if (auto e = builder.error())
      return std::unexpected(*e);
    // Used when the parse stopped without any handler recording an error.
    return std::unexpected(ReadError{"expected value", 0});
  }
  return std::move(*builder.root());
}

Read<Node> from_json(const nlohmann::json& value) {
  return convert(value, 0);
}

nlohmann::json to_json(const Node& node) {
  switch (node.kind) {
    case Node::Kind::null:
      return nullptr;
    case Node::Kind::boolean:
      return node.boolean;
    case Node::Kind::unsigned_int:
      return node.unsigned_int;
    case Node::Kind::signed_int:
      return node.signed_int;
    case Node::Kind::floating:
      return node.floating;
    case Node::Kind::string:
      return node.string;
    case Node::Kind::array: {
      auto out = nlohmann::json::array();
      for (const auto& item : node.items)
        out.push_back(to_json(item));
      return out;
    }
    case Node::Kind::object: {
      auto out = nlohmann::json::object();
      // Member::node() takes the front of `value`, so a Node built by hand must give every member
      // its one value.
      for (const auto& m : node.members)
        out[m.key] = to_json(m.node());
      return out;
    }
  }
  return nullptr;
}

std::string position_suffix(std::string_view text, std::size_t offset) {
  // An offset past the end, kNoOffset included, is taken as the end of the text.
  offset = std::min(offset, text.size());
  auto head = text.substr(0, offset);
  auto nl = head.rfind('\n');
  std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  auto line = 1 + std::count(head.begin(), head.begin() + std::ptrdiff_t(line_start), '\n');
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

}  // namespace brelk::records
