#include "base/records/bounded_json.h"

#include <optional>
#include <utility>
#include <vector>

namespace brelk::records {
namespace {

using nlohmann::json;

// Builds the tree from the parser's events, checking the depth as each container opens. Every event
// costs the same whatever came before it: nothing read is looked at again (the library's callback
// parser scans the enclosing container after each one it closes, which grows with the square of a
// long array).
class BoundedBuilder {
 public:
  BoundedBuilder(json& root, const JsonBounds& bounds) : root_(root), bounds_(bounds) {}

  bool null() { return value(nullptr); }
  bool boolean(bool value) { return this->value(value); }
  bool number_integer(json::number_integer_t value) { return this->value(value); }
  bool number_unsigned(json::number_unsigned_t value) { return this->value(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return this->value(value); }
  bool string(json::string_t& value) { return this->value(std::move(value)); }
  bool binary(json::binary_t& value) { return this->value(std::move(value)); }
  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& key) {
    if (skipping_ > 0) {
      return true;
    }
    auto& object = *open_.back().container->get_ptr<json::object_t*>();
    auto [member, added] = object.try_emplace(std::move(key));
    if (!added && bounds_.refuse_repeated_keys) {
      refusal_ = JsonRefusal{JsonRefusal::Kind::repeated_key};
      return false;
    }
    open_.back().member = member;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    refusal_ = JsonRefusal{JsonRefusal::Kind::syntax};
    return false;
  }

  JsonRefusal refusal() const { return refusal_.value_or(JsonRefusal{}); }
  std::size_t dropped() const { return dropped_; }

 private:
  struct Open {
    json* container;
    std::optional<json::object_t::iterator> member{};  // the member being read, in an object
  };

  template <class Value>
  bool value(Value&& value) {
    if (skipping_ == 0) {
      place(json(std::forward<Value>(value)));
    }
    return true;
  }

  // Where a value goes. An open container is always the last thing placed in its parent, so the pointers
  // to the open ones stay valid.
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& parent = open_.back();
    if (auto* array = parent.container->get_ptr<json::array_t*>()) {
      array->push_back(std::move(value));
      return &array->back();
    }
    (*parent.member)->second = std::move(value);
    return &(*parent.member)->second;
  }

  bool open(json::value_t kind) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    if (open_.size() >= bounds_.max_depth) {
      return too_deep();
    }
    if (kind == json::value_t::array && !outer_array_) {
      outer_array_ = open_.size();
    }
    open_.push_back(Open{place(json(kind))});
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (outer_array_ == open_.size() - 1) {
      outer_array_.reset();
    }
    open_.pop_back();
    return true;
  }

  // A container opens one level too deep: refuse the text, or leave out the value that holds it and read
  // past the rest of that value.
  bool too_deep() {
    const std::size_t depth = open_.size();
    const std::size_t victim = outer_array_ ? *outer_array_ + 1 : (depth == 0 ? 0 : depth - 1);
    if (bounds_.deep == DeepValue::refuse || victim == 0) {
      refusal_ = JsonRefusal{JsonRefusal::Kind::too_deep, top_key()};
      return false;
    }
    ++dropped_;
    if (victim < depth) {
      Open& parent = open_[victim - 1];
      if (auto* array = parent.container->get_ptr<json::array_t*>()) {
        array->pop_back();
      } else {
        parent.container->get_ptr<json::object_t*>()->erase(*parent.member);
        parent.member.reset();
      }
      open_.resize(victim);
    }
    skipping_ = depth - victim + 1;  // the deep container and those open inside the victim
    return true;
  }

  std::string top_key() const {
    if (open_.empty() || !open_.front().member) {
      return {};
    }
    return (*open_.front().member)->first;
  }

  json& root_;
  const JsonBounds& bounds_;
  std::vector<Open> open_;
  std::optional<std::size_t> outer_array_;  // the depth of the outermost open array
  std::size_t skipping_ = 0;                // containers still open inside a value left out
  std::size_t dropped_ = 0;
  std::optional<JsonRefusal> refusal_;
};

}  // namespace

std::expected<BoundedJson, JsonRefusal> read_bounded_json(std::string_view text, const JsonBounds& bounds) {
  BoundedJson read;
  BoundedBuilder builder(read.value, bounds);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) {
    return std::unexpected(builder.refusal());
  }
  read.dropped = builder.dropped();
  return read;
}

std::expected<json, JsonRefusal> parse_bounded_json(std::string_view text, std::size_t max_depth) {
  auto read = read_bounded_json(text, JsonBounds{.max_depth = max_depth});
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return std::move(read->value);
}

}  // namespace brelk::records
