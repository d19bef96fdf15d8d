#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brelk::commands {

using Bytes = std::vector<std::uint8_t>;

struct Header {
  std::string name;  // lower case
  std::string value;
};

// A request that carries bytes instead of a JSON object: an upload with its x- headers.
struct RawRequest {
  Bytes body;
  std::vector<Header> headers;

  // The first header with that name (names compared without regard to case).
  std::optional<std::string_view> header(std::string_view name) const;
};

using Payload = std::variant<nlohmann::json, RawRequest>;

// JSON already written as text, for answers whose records keep their declared key order (a JSON value
// holds its keys in byte order).
struct JsonText {
  std::string text;
};

// A command's success value: JSON (null when it returns nothing), JSON text or raw bytes.
struct Answer {
  std::variant<nlohmann::json, Bytes, JsonText> value;

  static Answer null() { return Answer{nlohmann::json()}; }
  static Answer json(nlohmann::json value) { return Answer{std::move(value)}; }
  static Answer json_text(std::string text) { return Answer{JsonText{std::move(text)}}; }
  static Answer bytes(Bytes value) { return Answer{std::move(value)}; }
};

// What the page receives: the answer, or the error text that rejects its call.
using Outcome = std::expected<Answer, std::string>;

// Takes exactly one outcome. It may be called on any thread.
using Reply = std::function<void(Outcome)>;

struct Invocation {
  std::string name;
  Payload payload;
  Reply reply;
  std::string window_label;  // the calling window
};

}  // namespace brelk::commands
