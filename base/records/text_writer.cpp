/*
 * Builds JSON text by appending to out_, with one stack_ level for every container still open.
 * after_key_ ties a key to its value: key() sets it once the separators are written, and the next
 * value clears it. Calls must nest, each begin matched by its end and each key followed by one
 * value. value() makes the same calls recursively to write a whole JSON tree.
 */
#include "base/records/text_writer.h"

#include <cmath>

#include "base/records/json_text.h"

namespace brelk::records {

void TextWriter::newline_indent() {
  out_.push_back('\n');
  out_.append(stack_.size() * 2, ' ');
}

// Has to run before a value's own text. Directly after key() it adds nothing, since the comma,
// indent and colon are already out, and with no container open there is nothing to separate.
void TextWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty())
    return;
  Level& level = stack_.back();
  if (!level.empty)
    out_.push_back(',');
  level.empty = false;
  if (pretty_)
    newline_indent();
}

void TextWriter::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back(Level{true});
}

// Needs an open object, since stack_.back() is read without a check. In {"a":1,"b":2} the first
// key finds `empty` set and writes no comma; the second finds it cleared and does.
void TextWriter::key(std::string_view name) {
  Level& level = stack_.back();
  if (!level.empty)
    out_.push_back(',');
  level.empty = false;
  if (pretty_)
    newline_indent();
  append_json_string(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void TextWriter::close(char bracket) {
  bool empty = stack_.back().empty;
  // Popping first puts the bracket at the indent of the line that opened it: closing the second
  // level writes two spaces. An object without keys stays {}.
  stack_.pop_back();
  if (pretty_ && !empty)
    newline_indent();
  out_.push_back(bracket);
}

void TextWriter::end_object() {
  close('}');
}

void TextWriter::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back(Level{false});
}

void TextWriter::end_array() {
  close(']');
}

void TextWriter::null() {
  before_value();
  out_ += "null";
}

void TextWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void TextWriter::u64(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void TextWriter::i64(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void TextWriter::f64(double value) {
  before_value();
  // JSON has no form for NaN or infinity, so they become null.
  if (std::isfinite(value)) {
    append_f64(out_, value);
  } else {
    out_ += "null";
  }
}

void TextWriter::f32(float value) {
  before_value();
  if (std::isfinite(value)) {
    append_f32(out_, value);
  } else {
    out_ += "null";
  }
}

void TextWriter::string(std::string_view value) {
  before_value();
  append_json_string(out_, value);
}

void TextWriter::value_text(std::string_view text) {
  before_value();
  // Goes in as it is, unescaped and unchecked, so the text must be one complete JSON value.
  out_ += text;
}

void TextWriter::value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
    case T::binary:
      null();
      break;
    case T::boolean:
      boolean(v.get<bool>());
      break;
    // Unsigned and signed numbers stay apart because values above 2^63 - 1 do not fit the signed
    // call.
    case T::number_unsigned:
      u64(v.get<std::uint64_t>());
      break;
    case T::number_integer:
      i64(v.get<std::int64_t>());
      break;
    case T::number_float:
      f64(v.get<double>());
      break;
    case T::string:
      string(v.get_ref<const std::string&>());
      break;
    case T::array:
      begin_array();
      for (const auto& item : v)
        value(item);
      end_array();
      break;
    case T::object:
      begin_object();
      for (const auto& [k, item] : v.items()) {
        key(k);
        value(item);
      }
      end_object();
      break;
  }
}

std::string dump(const nlohmann::json& value) {
  TextWriter w;
  w.value(value);
  return w.take();
}

}  // namespace brelk::records
