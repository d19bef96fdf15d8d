/*
 * Words the reader's errors and turns floating-point numbers into JSON values. The codecs in the
 * header call the error builders with the node or offset at fault; read_text later turns that
 * offset into a line and column, while read_value keeps only the message.
 */
#include "base/records/record.h"

#include <cmath>

namespace brelk::records {

std::string describe(const Node& n) {
  switch (n.kind) {
    case Node::Kind::null:
      return "null";
    case Node::Kind::boolean:
      return n.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::unsigned_int:
      return "integer `" + std::to_string(n.unsigned_int) + "`";
    case Node::Kind::signed_int:
      return "integer `" + std::to_string(n.signed_int) + "`";
    case Node::Kind::floating:
      return "floating point `" + float_for_message(n.floating) + "`";
    case Node::Kind::string:
      return "string " + quoted_for_message(n.string);
    case Node::Kind::array:
      return "sequence";
    case Node::Kind::object:
      return "map";
  }
  // Reached only if the kind is none of the enumerators above.
  return "null";
}

ReadError invalid_type(const Node& n, std::string_view expecting) {
  // A list or an object is refused on sight, before it is consumed.
  return ReadError{"invalid type: " + describe(n) + ", expected " + std::string(expecting),
                   n.is_container() ? n.start : n.end};
}

// The caller words the found part itself: the integer codec passes describe(n), the enum codec
// just "map" for an object without exactly one key.
ReadError invalid_value(const Node& n, std::string_view found, std::string_view expecting) {
  return ReadError{"invalid value: " + std::string(found) + ", expected " + std::string(expecting), n.end};
}

// A one-element array read as RoomNoticeArgs gives "invalid length 1, expected struct
// RoomNoticeArgs with 2 elements".
ReadError invalid_length(std::size_t length, std::string_view expecting, std::size_t offset) {
  return ReadError{"invalid length " + std::to_string(length) + ", expected " + std::string(expecting),
                   offset};
}

ReadError missing_field(std::string_view key, std::size_t offset) {
  return ReadError{"missing field `" + std::string(key) + "`", offset};
}

ReadError duplicate_field(std::string_view key, std::size_t offset) {
  return ReadError{"duplicate field `" + std::string(key) + "`", offset};
}

// Two names read "`a` or `b`", three read "one of `a`, `b`, `c`". With a count of 0 the names are
// not touched and the list stays empty.
ReadError unknown_variant(const std::string& name, std::size_t offset, const std::string_view* names,
                          std::size_t count) {
  std::string expected;
  if (count == 1) {
    expected = "`" + std::string(names[0]) + "`";
  } else if (count == 2) {
    expected = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0)
        expected += ", ";
      expected += "`" + std::string(names[i]) + "`";
    }
  }
  return ReadError{"unknown variant `" + name + "`, expected " + expected, offset};
}

// JSON has no infinity or NaN, so both become null. Finite values are widened exactly, which shows
// the float's real value: 0.1f becomes about 0.100000001490116.
nlohmann::json Codec<float>::to_value(float v) {
  if (!std::isfinite(v))
    return nullptr;
  return static_cast<double>(v);
}

nlohmann::json Codec<double>::to_value(double v) {
  if (!std::isfinite(v))
    return nullptr;
  return v;
}

}  // namespace brelk::records
