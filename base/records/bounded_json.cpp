#include "base/records/bounded_json.h"

#include <utility>

namespace brelk::records {
namespace {

using nlohmann::json;

// The library's own tree builder, with a count of open arrays and objects in front of it.
class DepthBoundBuilder {
 public:
  DepthBoundBuilder(json& out, std::size_t max_depth) : builder_(out, false), max_depth_(max_depth) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return builder_.number_float(value, text);
  }
  bool string(json::string_t& value) { return builder_.string(value); }
  bool binary(json::binary_t& value) { return builder_.binary(value); }
  bool start_object(std::size_t size) { return enter() && builder_.start_object(size); }
  bool key(json::string_t& key) {
    if (depth_ == 1) {
      top_key_ = key;
    }
    return builder_.key(key);
  }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t size) { return enter() && builder_.start_array(size); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool too_deep() const { return too_deep_; }
  // The top-level key being read, when the document is an object.
  const std::string& top_key() const { return top_key_; }

 private:
  bool enter() {
    if (depth_ >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  std::string top_key_;
};

}  // namespace

std::expected<json, JsonRefusal> parse_bounded_json(std::string_view text, std::size_t max_depth) {
  json value;
  DepthBoundBuilder builder(value, max_depth);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) {
    if (builder.too_deep()) {
      return std::unexpected(JsonRefusal{JsonRefusal::Kind::too_deep, builder.top_key()});
    }
    return std::unexpected(JsonRefusal{JsonRefusal::Kind::syntax});
  }
  return value;
}

}  // namespace brelk::records
