#pragma once

// The one record layer: a record is declared once, as a list of fields (key, member, presence), and both
// its reader and its writers come from that declaration.
//
//   struct Example {
//     std::string name{};
//     std::uint32_t limit = 0;
//     static constexpr std::string_view record_name = "Example";
//     static constexpr auto fields() {
//       return std::tuple{required("name", &Example::name), defaulted("limit", &Example::limit)};
//     }
//   };
//
// Defaults are the struct's own member initialisers. Reading follows one set of rules: unknown keys are
// skipped, a known key given twice is refused, an array is read by field order, and every failure has
// the same wording as the JSON readers of the front-end's bridge ("invalid type: …, expected …").

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error/error.h"
#include "base/records/json_text.h"
#include "base/records/node.h"
#include "base/records/text_writer.h"

namespace brelk::records {

// ---- field declarations ----

enum class Presence {
  required,   // must be there; null refused
  defaulted,  // may be left out (keeps the struct's default); null refused
  optional,   // std::optional member: left out or null both mean none
};

template <class Rec, class M, bool Omit = false>
struct Field {
  static constexpr bool omit_default = Omit;  // left out on writing while it holds the struct's default
  std::string_view key;
  M Rec::*member;
  Presence presence;
  std::string_view read_alias{};  // a second key read as this one (never written); both given is an error
};

template <class Rec, class M>
constexpr Field<Rec, M> required(std::string_view key, M Rec::*member) {
  return {key, member, Presence::required, {}};
}
template <class Rec, class M>
constexpr Field<Rec, M> defaulted(std::string_view key, M Rec::*member) {
  return {key, member, Presence::defaulted, {}};
}
template <class Rec, class M>
constexpr Field<Rec, M> optional(std::string_view key, M Rec::*member) {
  return {key, member, Presence::optional, {}};
}
template <class Rec, class M>
constexpr Field<Rec, M, true> omit_when_default(Field<Rec, M> field) {
  return {field.key, field.member, field.presence, field.read_alias};
}
// The field is also read under an older key, which older senders still use.
template <class Rec, class M, bool Omit>
constexpr Field<Rec, M, Omit> also_read_as(Field<Rec, M, Omit> field, std::string_view alias) {
  field.read_alias = alias;
  return field;
}

template <class T>
concept Record = requires {
  { T::record_name } -> std::convertible_to<std::string_view>;
  T::fields();
};

// Enumerations carried as their names: specialise with `static constexpr std::array names`, in
// declaration order (the enum's values are 0, 1, 2, …).
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::names;
};

template <NamedEnum E>
constexpr std::string_view enum_name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// ---- reader messages ----

// The reader's description of a value inside messages.
std::string describe(const Node& node);
ReadError invalid_type(const Node& node, std::string_view expecting);
ReadError invalid_value(const Node& node, std::string_view found, std::string_view expecting);
ReadError invalid_length(std::size_t length, std::string_view expecting, std::size_t offset);
ReadError missing_field(std::string_view key, std::size_t offset);
ReadError duplicate_field(std::string_view key, std::size_t offset);
ReadError unknown_variant(const std::string& name, std::size_t offset, const std::string_view* names,
                          std::size_t count);

// ---- codecs: how one type is read and written ----

template <class T, class = void>
struct Codec;

template <>
struct Codec<bool> {
  static std::string expecting() { return "a boolean"; }
  static Read<bool> read(const Node& n) {
    if (n.kind != Node::Kind::boolean)
      return std::unexpected(invalid_type(n, expecting()));
    return n.boolean;
  }
  static void write(TextWriter& w, bool v) { w.boolean(v); }
  static nlohmann::json to_value(bool v) { return v; }
};

template <>
struct Codec<std::string> {
  static std::string expecting() { return "a string"; }
  static Read<std::string> read(const Node& n) {
    if (n.kind != Node::Kind::string)
      return std::unexpected(invalid_type(n, expecting()));
    return n.string;
  }
  static void write(TextWriter& w, const std::string& v) { w.string(v); }
  static nlohmann::json to_value(const std::string& v) { return v; }
};

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>)
    return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>)
    return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>)
    return "u64";
  if constexpr (std::is_same_v<T, std::int32_t>)
    return "i32";
  if constexpr (std::is_same_v<T, std::int64_t>)
    return "i64";
}

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string expecting() { return std::string(integer_name<T>()); }
  static Read<T> read(const Node& n) {
    using L = std::numeric_limits<T>;
    if (n.kind == Node::Kind::unsigned_int) {
      if (n.unsigned_int > static_cast<std::uint64_t>(L::max()))
        return std::unexpected(invalid_value(n, describe(n), expecting()));
      return static_cast<T>(n.unsigned_int);
    }
    if (n.kind == Node::Kind::signed_int) {
      if constexpr (std::is_unsigned_v<T>) {
        return std::unexpected(invalid_value(n, describe(n), expecting()));
      } else {
        if (n.signed_int < static_cast<std::int64_t>(L::min()))
          return std::unexpected(invalid_value(n, describe(n), expecting()));
        return static_cast<T>(n.signed_int);
      }
    }
    return std::unexpected(invalid_type(n, expecting()));
  }
  static void write(TextWriter& w, T v) {
    if constexpr (std::is_unsigned_v<T>) {
      w.u64(v);
    } else {
      w.i64(v);
    }
  }
  static nlohmann::json to_value(T v) { return v; }
};

// 32-bit floats: written in their own shortest form in text, widened to 64 bits in values.
template <>
struct Codec<float> {
  static std::string expecting() { return "f32"; }
  static Read<float> read(const Node& n) {
    switch (n.kind) {
      case Node::Kind::unsigned_int:
        return static_cast<float>(n.unsigned_int);
      case Node::Kind::signed_int:
        return static_cast<float>(n.signed_int);
      case Node::Kind::floating:
        return narrow(n.floating);
      default:
        return std::unexpected(invalid_type(n, expecting()));
    }
  }
  static void write(TextWriter& w, float v) { w.f32(v); }
  static nlohmann::json to_value(float v);

  // Nearest single value; past the rounding limit an infinity (a plain cast would be undefined there).
  static float narrow(double v) {
    constexpr double kLimit = 0x1.ffffffp+127;  // halfway between the largest float and 2^128
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (v >= kLimit)
      return kInf;
    if (v <= -kLimit)
      return -kInf;
    return static_cast<float>(v);
  }
};

template <>
struct Codec<double> {
  static std::string expecting() { return "f64"; }
  static Read<double> read(const Node& n) {
    switch (n.kind) {
      case Node::Kind::unsigned_int:
        return static_cast<double>(n.unsigned_int);
      case Node::Kind::signed_int:
        return static_cast<double>(n.signed_int);
      case Node::Kind::floating:
        return n.floating;
      default:
        return std::unexpected(invalid_type(n, expecting()));
    }
  }
  static void write(TextWriter& w, double v) { w.f64(v); }
  static nlohmann::json to_value(double v);
};

// Any JSON value, kept as it came.
template <>
struct Codec<nlohmann::json> {
  static std::string expecting() { return "any valid JSON value"; }
  static Read<nlohmann::json> read(const Node& n) { return to_json(n); }
  static void write(TextWriter& w, const nlohmann::json& v) { w.value(v); }
  static nlohmann::json to_value(const nlohmann::json& v) { return v; }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string expecting() { return Codec<T>::expecting(); }
  static Read<std::optional<T>> read(const Node& n) {
    if (n.kind == Node::Kind::null)
      return std::optional<T>{};
    auto v = Codec<T>::read(n);
    if (!v)
      return std::unexpected(std::move(v.error()));
    return std::optional<T>(std::move(*v));
  }
  static void write(TextWriter& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  static nlohmann::json to_value(const std::optional<T>& v) {
    return v ? Codec<T>::to_value(*v) : nlohmann::json(nullptr);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expecting() { return "a sequence"; }
  static Read<std::vector<T>> read(const Node& n) {
    if (n.kind != Node::Kind::array)
      return std::unexpected(invalid_type(n, expecting()));
    std::vector<T> out;
    out.reserve(n.items.size());
    for (const Node& item : n.items) {
      auto v = Codec<T>::read(item);
      if (!v)
        return std::unexpected(std::move(v.error()));
      out.push_back(std::move(*v));
    }
    return out;
  }
  static void write(TextWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& item : v)
      Codec<T>::write(w, item);
    w.end_array();
  }
  static nlohmann::json to_value(const std::vector<T>& v) {
    auto out = nlohmann::json::array();
    for (const auto& item : v)
      out.push_back(Codec<T>::to_value(item));
    return out;
  }
};

// Fixed-size lists and pairs are written as arrays.
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static void write(TextWriter& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const auto& item : v)
      Codec<T>::write(w, item);
    w.end_array();
  }
  static nlohmann::json to_value(const std::array<T, N>& v) {
    auto out = nlohmann::json::array();
    for (const auto& item : v)
      out.push_back(Codec<T>::to_value(item));
    return out;
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static void write(TextWriter& w, const std::pair<A, B>& v) {
    w.begin_array();
    Codec<A>::write(w, v.first);
    Codec<B>::write(w, v.second);
    w.end_array();
  }
  static nlohmann::json to_value(const std::pair<A, B>& v) {
    return nlohmann::json::array({Codec<A>::to_value(v.first), Codec<B>::to_value(v.second)});
  }
};

// One of several shapes, written as the one it holds (write-only: a reader could not tell them apart).
template <class... T>
struct Codec<std::variant<T...>> {
  static void write(TextWriter& w, const std::variant<T...>& v) {
    std::visit([&](const auto& held) { Codec<std::remove_cvref_t<decltype(held)>>::write(w, held); }, v);
  }
  static nlohmann::json to_value(const std::variant<T...>& v) {
    return std::visit(
        [](const auto& held) { return Codec<std::remove_cvref_t<decltype(held)>>::to_value(held); }, v);
  }
};

// Maps keyed by text: written in ascending byte order of their keys; on reading a key given twice keeps
// its last value.
template <class T>
struct Codec<std::map<std::string, T>> {
  static std::string expecting() { return "a map"; }
  static Read<std::map<std::string, T>> read(const Node& n) {
    if (n.kind != Node::Kind::object)
      return std::unexpected(invalid_type(n, expecting()));
    std::map<std::string, T> out;
    for (const Member& m : n.members) {
      auto v = Codec<T>::read(m.node());
      if (!v)
        return std::unexpected(std::move(v.error()));
      out.insert_or_assign(m.key, std::move(*v));
    }
    return out;
  }
  static void write(TextWriter& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, item] : v) {
      w.key(k);
      Codec<T>::write(w, item);
    }
    w.end_object();
  }
  static nlohmann::json to_value(const std::map<std::string, T>& v) {
    auto out = nlohmann::json::object();
    for (const auto& [k, item] : v)
      out[k] = Codec<T>::to_value(item);
    return out;
  }
};

// Enumerations: a text naming the variant, or an object whose single key names it and holds null.
template <NamedEnum E>
struct Codec<E> {
  static constexpr const auto& names = EnumNames<E>::names;
  static std::string expecting() { return "string or map"; }

  static Read<E> by_name(const std::string& name, std::size_t offset) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name)
        return static_cast<E>(i);
    }
    return std::unexpected(unknown_variant(name, offset, names.data(), names.size()));
  }

  static Read<E> read(const Node& n) {
    if (n.kind == Node::Kind::string)
      return by_name(n.string, n.end);
    if (n.kind == Node::Kind::object) {
      if (n.members.size() != 1)
        return std::unexpected(invalid_value(n, "map", "map with a single key"));
      const Member& m = n.members.front();
      auto v = by_name(m.key, m.key_end);
      if (!v)
        return v;
      if (m.node().kind != Node::Kind::null)
        return std::unexpected(invalid_type(m.node(), "unit"));
      return v;
    }
    return std::unexpected(invalid_type(n, expecting()));
  }
  static void write(TextWriter& w, E v) { w.string(enum_name(v)); }
  static nlohmann::json to_value(E v) { return std::string(enum_name(v)); }
};

// ---- records ----

template <Record Rec>
constexpr std::size_t field_count() {
  return std::tuple_size_v<decltype(Rec::fields())>;
}

template <Record Rec>
std::string struct_expecting() {
  return "struct " + std::string(Rec::record_name);
}

template <Record Rec>
std::string struct_length_expecting() {
  constexpr std::size_t n = field_count<Rec>();
  return struct_expecting<Rec>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

namespace detail {

template <class Rec, class M, bool O>
Read<bool> read_field(Rec& rec, const Field<Rec, M, O>& field, const Node& n) {
  auto v = Codec<M>::read(n);
  if (!v)
    return std::unexpected(std::move(v.error()));
  rec.*field.member = std::move(*v);
  return true;
}

template <class Rec, class M, bool O>
bool holds_default(const Rec& rec, const Field<Rec, M, O>& field) {
  if constexpr (O) {
    static const Rec defaults{};
    return rec.*field.member == defaults.*field.member;
  } else {
    return false;
  }
}

template <class Rec>
Read<Rec> read_object(const Node& n, Rec rec) {
  constexpr auto fields = Rec::fields();
  constexpr std::size_t count = field_count<Rec>();
  std::array<bool, count> seen{};
  for (const Member& m : n.members) {
    std::optional<ReadError> error;
    bool matched = false;
    auto try_field = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
      const auto& field = std::get<I>(fields);
      if (matched || (field.key != m.key && (field.read_alias.empty() || field.read_alias != m.key)))
        return;
      matched = true;
      if (seen[I]) {
        error = duplicate_field(m.key, m.key_end);
        return;
      }
      seen[I] = true;
      auto r = read_field(rec, field, m.node());
      if (!r)
        error = std::move(r.error());
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (try_field(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<count>{});
    if (error)
      return std::unexpected(std::move(*error));
  }
  std::optional<ReadError> missing;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((!missing && !seen[I] && std::get<I>(fields).presence == Presence::required
          ? (void)(missing = missing_field(std::get<I>(fields).key, n.end))
          : void()),
     ...);
  }
  (std::make_index_sequence<count>{});
  if (missing)
    return std::unexpected(std::move(*missing));
  return rec;
}

template <class Rec>
Read<Rec> read_array(const Node& n, Rec rec) {
  constexpr auto fields = Rec::fields();
  constexpr std::size_t count = field_count<Rec>();
  std::optional<ReadError> error;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (error)
            return;
          const auto& field = std::get<I>(fields);
          if (I < n.items.size()) {
            auto r = read_field(rec, field, n.items[I]);
            if (!r)
              error = std::move(r.error());
          } else if (field.presence == Presence::required) {
            error = invalid_length(n.items.size(), struct_length_expecting<Rec>(), n.end);
          }
        }(),
        ...);
  }
  (std::make_index_sequence<count>{});
  if (error)
    return std::unexpected(std::move(*error));
  if (n.items.size() > count)
    return std::unexpected(invalid_length(n.items.size(), "fewer elements in array", n.end));
  return rec;
}

}  // namespace detail

template <Record Rec>
struct Codec<Rec> {
  static std::string expecting() { return struct_expecting<Rec>(); }

  static Read<Rec> read(const Node& n) { return read_onto(n, Rec{}); }

  // Keys that are left out keep the values of `start` instead of the struct's defaults.
  static Read<Rec> read_onto(const Node& n, Rec start) {
    if (n.kind == Node::Kind::object)
      return detail::read_object<Rec>(n, std::move(start));
    if (n.kind == Node::Kind::array)
      return detail::read_array<Rec>(n, std::move(start));
    return std::unexpected(invalid_type(n, expecting()));
  }

  static void write(TextWriter& w, const Rec& rec) {
    w.begin_object();
    std::apply(
        [&](const auto&... field) {
          (
              [&] {
                if (skipped(rec, field))
                  return;
                w.key(field.key);
                Codec<std::remove_cvref_t<decltype(rec.*field.member)>>::write(w, rec.*field.member);
              }(),
              ...);
        },
        Rec::fields());
    w.end_object();
  }

  static nlohmann::json to_value(const Rec& rec) {
    auto out = nlohmann::json::object();
    std::apply(
        [&](const auto&... field) {
          (
              [&] {
                if (skipped(rec, field))
                  return;
                out[std::string(field.key)] =
                    Codec<std::remove_cvref_t<decltype(rec.*field.member)>>::to_value(rec.*field.member);
              }(),
              ...);
        },
        Rec::fields());
    return out;
  }

 private:
  template <class F>
  static bool skipped(const Rec& rec, const F& field) {
    return detail::holds_default(rec, field);
  }
};

// ---- entry points ----

// Reads a record (or any readable type) from JSON text; failures end with " at line L column C".
template <class T>
Result<T> read_text(std::string_view text) {
  auto node = parse_text(text);
  if (!node)
    return fail(node.error().message + position_suffix(text, node.error().offset));
  auto v = Codec<T>::read(*node);
  if (!v) {
    std::string message = v.error().message;
    if (v.error().offset != kNoOffset)
      message += position_suffix(text, v.error().offset);
    return fail(std::move(message));
  }
  return std::move(*v);
}

// Reads a record whose left-out keys take the values of `start` (defaults known only at run time).
template <Record T>
Result<T> read_text_onto(std::string_view text, T start) {
  auto node = parse_text(text);
  if (!node)
    return fail(node.error().message + position_suffix(text, node.error().offset));
  auto v = Codec<T>::read_onto(*node, std::move(start));
  if (!v)
    return fail(v.error().message + position_suffix(text, v.error().offset));
  return std::move(*v);
}

// Reads from an already parsed JSON value (command arguments, stored documents): no position suffix.
template <class T>
Result<T> read_value(const nlohmann::json& value) {
  auto node = from_json(value);
  if (!node)
    return fail(node.error().message);
  auto v = Codec<T>::read(*node);
  if (!v)
    return fail(std::move(v.error().message));
  return std::move(*v);
}

// Written straight to text: compact, keys in declared order, 32-bit floats in their own shortest form.
template <class T>
std::string write_text(const T& value) {
  TextWriter w;
  Codec<T>::write(w, value);
  return w.take();
}

// The same, pretty-printed (stored files meant to be read by people).
template <class T>
std::string write_pretty(const T& value) {
  TextWriter w(true);
  Codec<T>::write(w, value);
  return w.take();
}

// Turned into a JSON value for a larger document: keys end up in byte order, 32-bit floats widened.
template <class T>
nlohmann::json to_value(const T& value) {
  return Codec<T>::to_value(value);
}

}  // namespace brelk::records
