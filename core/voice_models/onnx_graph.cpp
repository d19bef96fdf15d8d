/*
 * Walks the protobuf bytes of an ONNX model without a generated parser and collects names,
 * operator types and input shapes. The walk goes down one message at a time: a reader over the
 * model finds the graph, a second one goes through the graph's fields, and short-lived readers
 * look inside each node, tensor or value. Spans point into the caller's buffer until a name is
 * copied into a string, so nothing large such as weights is copied. Malformed bytes end the walk
 * with an error, except inside an input's shape, where they only leave that shape empty.
 */
#include "core/voice_models/onnx_graph.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace brelk::voice_models {
namespace {

// Protocol buffers' wire format, as far as the graph's names need it.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool done() const { return at_ >= data_.size(); }

  // Seven bits per byte, lowest group first, with the top bit set on all bytes but the last: AC 02
  // is 0x2C + (2 << 7) = 300. Nothing comes back if the data ends inside a number or the tenth
  // byte still asks for more.
  std::optional<std::uint64_t> varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64 && at_ < data_.size(); shift += 7) {
      std::uint8_t byte = data_[at_++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        return value;
      }
    }
    return std::nullopt;
  }

  struct Field {
    std::uint64_t number;
    std::span<const std::uint8_t> bytes;  // length-delimited fields only
  };

  // The next field; length-delimited ones carry their bytes, others are skipped over.
  std::optional<Field> next() {
    auto key = varint();
    if (!key) {
      return std::nullopt;
    }
    // The key holds the field number above three bits of wire type: 0x3A is 58, so field 7, type 2
    // (length-delimited). Types other than 0, 1, 2 and 5 fail, since their length is not known
    // here.
    Field field{*key >> 3, {}};
    switch (*key & 7) {
      case 0:
        if (!varint()) {
          return std::nullopt;
        }
        return field;
      case 1:
        return skip(8) ? std::optional(field) : std::nullopt;
      case 5:
        return skip(4) ? std::optional(field) : std::nullopt;
      case 2: {
        auto length = varint();
        // Compared with what is left rather than added to the position, so a huge length cannot
        // overflow; at_ never passes the end, so the subtraction cannot wrap.
        if (!length || *length > data_.size() - at_) {
          return std::nullopt;
        }
        field.bytes = data_.subspan(at_, *length);
        at_ += *length;
        return field;
      }
      default:
        return std::nullopt;
    }
  }

  bool skip_bytes(std::uint64_t n) { return n <= data_.size() - at_ && skip(static_cast<std::size_t>(n)); }

 private:
  bool skip(std::size_t n) {
    if (n > data_.size() - at_) {
      return false;
    }
    at_ += n;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

std::string as_text(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

// The string field `number` of a message, or empty.
std::optional<std::string> string_field(std::span<const std::uint8_t> message, std::uint64_t number) {
  Reader r(message);
  std::optional<std::string> found;
  while (!r.done()) {
    auto f = r.next();
    if (!f) {
      return std::nullopt;
    }
    if (f->number == number) {
      // A repeated field overwrites the earlier one, so the last one wins, as protobuf has it for
      // single fields.
      found = as_text(f->bytes);
    }
  }
  return found ? found : std::optional<std::string>(std::string());
}

// ValueInfoProto.type.tensor_type.shape.dim[].dim_value
std::optional<std::vector<std::int64_t>> value_shape(std::span<const std::uint8_t> value_info) {
  // Finds one nested message. A missing one is an empty span, not a failure, so the next level
  // down reads nothing and the shape ends up empty; only malformed bytes give nullopt.
  auto sub = [](std::span<const std::uint8_t> message,
                std::uint64_t number) -> std::optional<std::span<const std::uint8_t>> {
    Reader r(message);
    std::optional<std::span<const std::uint8_t>> found;
    while (!r.done()) {
      auto f = r.next();
      if (!f) {
        return std::nullopt;
      }
      if (f->number == number) {
        found = f->bytes;
      }
    }
    return found ? found : std::optional<std::span<const std::uint8_t>>(std::span<const std::uint8_t>());
  };
  auto type = sub(value_info, 2);
  auto tensor = type ? sub(*type, 1) : std::nullopt;
  auto shape = tensor ? sub(*tensor, 2) : std::nullopt;
  if (!shape) {
    return std::nullopt;
  }
  std::vector<std::int64_t> dims;
  Reader r(*shape);
  while (!r.done()) {
    auto f = r.next();
    if (!f) {
      return std::nullopt;
    }
    if (f->number != 1) {
      continue;
    }
    // Stays -1 when the dimension has a name or nothing at all instead of a number.
    std::int64_t value = -1;
    Reader d(f->bytes);
    while (!d.done()) {
      // Decoded by hand because Reader::next drops the value of a varint field, and the size is
      // one. The bytes 08 80 04 are field 1, type 0, value 4 * 128 = 512.
      auto key = d.varint();
      if (!key) {
        return std::nullopt;
      }
      if ((*key & 7) == 0) {
        auto v = d.varint();
        if (!v) {
          return std::nullopt;
        }
        if ((*key >> 3) == 1) {
          value = static_cast<std::int64_t>(*v);
        }
      } else if ((*key & 7) == 2) {
        auto length = d.varint();
        if (!length || !d.skip_bytes(*length)) {
          return std::nullopt;
        }
      } else {
        return std::nullopt;
      }
    }
    dims.push_back(value);
  }
  return dims;
}

}  // namespace

std::expected<OnnxGraph, std::string> read_onnx_graph(std::span<const std::uint8_t> onnx) {
  constexpr std::uint64_t kModelGraph = 7;
  constexpr std::uint64_t kGraphNode = 1, kGraphInitializer = 5, kGraphInput = 11, kGraphOutput = 12;
  constexpr std::uint64_t kNodeOpType = 4, kValueName = 1, kTensorName = 8;
  const std::string bad = "not an ONNX model";
  Reader model(onnx);
  std::optional<std::span<const std::uint8_t>> graph_bytes;
  while (!model.done()) {
    auto f = model.next();
    if (!f) {
      return std::unexpected(bad);
    }
    if (f->number == kModelGraph) {
      graph_bytes = f->bytes;
    }
  }
  if (!graph_bytes) {
    return std::unexpected(bad);
  }
  OnnxGraph graph;
  std::vector<std::string> initialisers;
  std::vector<std::string> listed_inputs;
  std::vector<std::vector<std::int64_t>> listed_shapes;
  Reader r(*graph_bytes);
  while (!r.done()) {
    auto f = r.next();
    if (!f) {
      return std::unexpected(bad);
    }
    std::optional<std::string> text;
    switch (f->number) {
      case kGraphNode:
        text = string_field(f->bytes, kNodeOpType);
        break;
      case kGraphInitializer:
        text = string_field(f->bytes, kTensorName);
        break;
      case kGraphInput:
      case kGraphOutput:
        text = string_field(f->bytes, kValueName);
        break;
      default:
        continue;
    }
    if (!text) {
      return std::unexpected(bad);
    }
    if (f->number == kGraphNode) {
      graph.operators.push_back(*text);
    } else if (f->number == kGraphInitializer) {
      initialisers.push_back(*text);
    } else if (f->number == kGraphInput) {
      listed_inputs.push_back(*text);
      // An unreadable shape does not refuse the model. An empty list can therefore mean a scalar,
      // a missing shape or a malformed one.
      listed_shapes.push_back(value_shape(f->bytes).value_or(std::vector<std::int64_t>{}));
    } else {
      graph.outputs.push_back(*text);
    }
  }
  // Done after the whole graph is read, because the filter needs the full list of initialisers
  // whatever the order of fields. With inputs x and w and an initialiser w, only x remains. Names
  // and shapes move together, so both lists keep the same index.
  for (std::size_t i = 0; i < listed_inputs.size(); ++i) {
    if (std::find(initialisers.begin(), initialisers.end(), listed_inputs[i]) == initialisers.end()) {
      graph.inputs.push_back(std::move(listed_inputs[i]));
      graph.input_shapes.push_back(std::move(listed_shapes[i]));
    }
  }
  return graph;
}

}  // namespace brelk::voice_models
