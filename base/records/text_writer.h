#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::records {

// Writes JSON text straight from values, keys in the order they are given: compact (no blanks) or
// pretty (two-blank indent, ": " after keys).
class TextWriter {
 public:
  explicit TextWriter(bool pretty = false) : pretty_(pretty) {}

  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();

  void null();
  void boolean(bool value);
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void f64(double value);  // non-finite: null
  void f32(float value);   // shortest form of the 32-bit value; non-finite: null
  void string(std::string_view value);
  // A JSON value: objects in their (byte) key order, floats in shortest form.
  void value(const nlohmann::json& value);
  // A value already written as JSON text (compact, as this writer writes it), copied as it stands.
  void value_text(std::string_view text);

  // Room for a text of about `bytes`, so that a large one is not copied as it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool object;
    bool empty = true;
  };
  void before_value();
  void newline_indent();
  void close(char bracket);

  std::string out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<Level> stack_;
};

// A JSON value as compact text with its keys in ascending byte order and floats in shortest form.
std::string dump(const nlohmann::json& value);

}  // namespace brelk::records
