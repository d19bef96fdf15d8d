#pragma once

// A command is declared once, as a record: its row (name, mode, supplied objects, body, answer) and
// its arguments as members, each bound to its JSON key. The table row and the typed decoding both
// come from that declaration.
//
//   struct ReadArgs {
//     static constexpr CommandRow row{"brelk_read", 9, Mode::task, kApp | kState};
//     std::string room_id;
//     std::optional<bool> is_public;
//     static constexpr auto fields() {
//       return std::tuple{field("roomId", &ReadArgs::room_id), field("public", &ReadArgs::is_public)};
//     }
//   };
//
// A command declares what it answers as `using answer = T;` (a record, a list, a text, a number, or
// void for null): its handler returns T, which the record layer writes, and the page's type of the
// answer is exported from T. A handler that still builds its JSON itself returns `Answer`, which builds
// with checks (no NDEBUG) hold to the declaration; an answer too large to walk on every call (the page's
// whole account) declares `static constexpr bool answer_shape_tested = true;` and is held to it by its
// writer's tests instead.
//
// A std::optional member is an optional key; the key's JSON type follows the member's C++ type (a
// std::map of texts to values is an object).
// JSON null reads as a missing key. A command nobody implements yet keeps nlohmann::json members,
// which take any value, until its handler gives them their types. Commands with a raw body have
// no keys and carry their request in `RawRequest raw`.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/commands/args.h"
#include "app/commands/command_spec.h"
#include "app/commands/invocation.h"
#include "base/records/record.h"
#include "base/records/shape.h"

namespace brelk::commands {

struct CommandRow {
  std::string_view name;
  int subsystem = 0;
  Mode mode = Mode::task;
  unsigned supplied = kNone;
  Body body = Body::json;
  AnswerKind answer = AnswerKind::json;
};

template <class Rec, class M>
struct KeyField {
  std::string_view key;
  M Rec::*member;
};

template <class Rec, class M>
constexpr KeyField<Rec, M> field(std::string_view key, M Rec::*member) {
  return {key, member};
}

template <class R>
concept CommandRecord = requires {
  { R::row } -> std::convertible_to<CommandRow>;
};

// The record's fields; a record without `fields()` takes no keys.
template <CommandRecord R>
constexpr auto record_fields() {
  if constexpr (requires { R::fields(); }) {
    return R::fields();
  } else {
    return std::tuple<>{};
  }
}

// The commands of one area, in table order.
template <CommandRecord... R>
struct CommandList {};

template <class R>
concept DeclaresAnswer = CommandRecord<R> && requires {
  typename R::answer;
};

// The command's answer is checked against its declaration by its writer's tests, not on every call.
template <class R>
concept AnswerShapeTested = requires {
  requires R::answer_shape_tested;
};

// What a handler's success value becomes: an `Answer` as it stands (held to the declaration in builds
// with checks), a declared answer written by the record layer.
template <CommandRecord R, class V>
Result<Answer> to_answer(Result<V> result) {
  if (!result) {
    return std::unexpected(std::move(result.error()));
  }
  if constexpr (std::is_same_v<V, Answer>) {
#ifndef NDEBUG
    if constexpr (DeclaresAnswer<R> && !AnswerShapeTested<R>) {
      std::optional<nlohmann::json> written;
      if (const auto* text = std::get_if<JsonText>(&result->value)) {
        written = nlohmann::json::parse(text->text, nullptr, false);
      }
      if (const auto* json = written ? &*written : std::get_if<nlohmann::json>(&result->value)) {
        std::vector<std::string> problems;
        if constexpr (std::is_void_v<typename R::answer>) {
          if (!json->is_null())
            problems.push_back("(top): expected null, found " + std::string(json->type_name()));
        } else {
          problems = records::shape_problems<typename R::answer>(*json);
        }
        if (!problems.empty()) {
          return fail(std::string(R::row.name) +
                      ": the answer does not fit its declaration: " + problems.front());
        }
      }
    }
#endif
    return std::move(*result);
  } else {
    static_assert(DeclaresAnswer<R>, "a handler answers an Answer, or its command declares what it answers");
    if constexpr (std::is_void_v<V>) {
      static_assert(std::is_void_v<typename R::answer>,
                    "a command answering null declares `using answer = void`");
      return Answer::null();
    } else {
      static_assert(std::is_same_v<V, typename R::answer>, "a handler answers its command's declared answer");
      return Answer::json(records::to_value(*result));
    }
  }
}

// ---- how a member's C++ type reads from JSON ----

// Names the argument in error texts.
struct ArgPlace {
  std::string_view command;
  std::string_view key;

  std::string error(std::string_view detail) const { return argument_error(command, key, detail); }
  std::unexpected<std::string> wrong_type(const nlohmann::json& value, ArgType type) const {
    return std::unexpected(type_error(command, key, value, type));
  }
};

template <class T>
struct ArgCodec;

template <class T>
requires std::is_arithmetic_v<T> || std::is_same_v<T, std::string>
struct ArgCodec<T> {
  static constexpr ArgType type = [] {
    if constexpr (std::is_same_v<T, std::string>) {
      return ArgType::string;
    } else if constexpr (std::is_same_v<T, bool>) {
      return ArgType::boolean;
    } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint32_t>) {
      return ArgType::unsigned_integer;
    } else if constexpr (std::is_integral_v<T>) {
      return ArgType::integer;
    } else {
      return ArgType::number;
    }
  }();

  static std::expected<T, std::string> read(const ArgPlace& at, const nlohmann::json& value) {
    if (!has_type(value, type)) {
      return at.wrong_type(value, type);
    }
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      bool fits = value.is_number_unsigned() ? std::in_range<T>(value.get<std::uint64_t>())
                                             : std::in_range<T>(value.get<std::int64_t>());
      if (!fits) {
        return std::unexpected(at.error("invalid value: " + describe_value(value)));
      }
    }
    return value.get<T>();
  }
};

// Any non-null value, left for the command to read.
template <>
struct ArgCodec<nlohmann::json> {
  static constexpr ArgType type = ArgType::any;
  static std::expected<nlohmann::json, std::string> read(const ArgPlace&, const nlohmann::json& value) {
    return value;
  }
};

// An array whose every element must read as T; an element's error names the array's key.
template <class T>
struct ArgCodec<std::vector<T>> {
  static constexpr ArgType type = ArgType::array;
  static std::expected<std::vector<T>, std::string> read(const ArgPlace& at, const nlohmann::json& value) {
    if (!has_type(value, type)) {
      return at.wrong_type(value, type);
    }
    std::vector<T> items;
    items.reserve(value.size());
    for (const auto& element : value) {
      auto item = ArgCodec<T>::read(at, element);
      if (!item) {
        return std::unexpected(std::move(item.error()));
      }
      items.push_back(std::move(*item));
    }
    return items;
  }
};

// The elements of an array that read as T, for lists the command takes what it can of: an element
// that does not read is dropped, not the list.
template <class T>
struct ReadableElements {
  std::vector<T> items;
};

template <class T>
struct ArgCodec<ReadableElements<T>> {
  static constexpr ArgType type = ArgType::array;
  static std::expected<ReadableElements<T>, std::string> read(const ArgPlace& at,
                                                              const nlohmann::json& value) {
    if (!has_type(value, type)) {
      return at.wrong_type(value, type);
    }
    ReadableElements<T> kept;
    for (const auto& element : value) {
      if (auto item = ArgCodec<T>::read(at, element)) {
        kept.items.push_back(std::move(*item));
      }
    }
    return kept;
  }
};

// An object whose every value must read as T; a value's error names the object's key.
template <class T>
struct ArgCodec<std::map<std::string, T>> {
  static constexpr ArgType type = ArgType::object;
  static std::expected<std::map<std::string, T>, std::string> read(const ArgPlace& at,
                                                                   const nlohmann::json& value) {
    if (!has_type(value, type)) {
      return at.wrong_type(value, type);
    }
    std::map<std::string, T> items;
    for (const auto& [key, element] : value.items()) {
      auto item = ArgCodec<T>::read(at, element);
      if (!item) {
        return std::unexpected(std::move(item.error()));
      }
      items.emplace(key, std::move(*item));
    }
    return items;
  }
};

// A map (a record) or an enumeration's name (a text), read by the record layer.
template <class T>
requires records::Record<T> || records::NamedEnum<T>
struct ArgCodec<T> {
  static constexpr ArgType type = records::Record<T> ? ArgType::object : ArgType::string;
  static std::expected<T, std::string> read(const ArgPlace& at, const nlohmann::json& value) {
    if (!has_type(value, type)) {
      return at.wrong_type(value, type);
    }
    auto read = records::read_value<T>(value);
    if (!read) {
      return std::unexpected(at.error(read.error().message()));
    }
    return std::move(*read);
  }
};

namespace detail {

template <class M>
struct KeyValue {
  using type = M;
  static constexpr bool optional = false;
};
template <class M>
struct KeyValue<std::optional<M>> {
  using type = M;
  static constexpr bool optional = true;
};

template <class Rec, class M>
KeySpec key_spec(const KeyField<Rec, M>& field) {
  using Value = KeyValue<M>;
  return {field.key, Value::optional, ArgCodec<typename Value::type>::type};
}

template <class Rec, class M>
std::optional<std::string> read_key(Rec& record, const KeyField<Rec, M>& field, const Args& args) {
  using Value = KeyValue<M>;
  const ArgPlace at{args.command(), field.key};
  const nlohmann::json* value = args.find(field.key);
  if (value == nullptr) {
    if constexpr (Value::optional) {
      return std::nullopt;
    } else {
      return at.error("missing required key " + std::string(field.key));
    }
  }
  auto read = ArgCodec<typename Value::type>::read(at, *value);
  if (!read) {
    return std::move(read.error());
  }
  record.*field.member = std::move(*read);
  return std::nullopt;
}

template <CommandRecord R>
constexpr void check_body() {
  constexpr bool has_raw = requires(R record) {
    { record.raw } -> std::same_as<RawRequest&>;
  };
  static_assert(has_raw == (R::row.body != Body::json), "a command with a raw body carries `RawRequest raw`");
  static_assert(!has_raw || std::tuple_size_v<decltype(record_fields<R>())> == 0,
                "a command with a raw body takes no keys");
}

}  // namespace detail

// The record's row of the table.
template <CommandRecord R>
CommandSpec spec_of() {
  detail::check_body<R>();
  constexpr CommandRow row = R::row;
  CommandSpec spec{row.name, row.subsystem, row.mode, row.supplied, {}, row.body, row.answer};
  std::apply([&](const auto&... field) { (spec.keys.push_back(detail::key_spec(field)), ...); },
             record_fields<R>());
  return spec;
}

// Reads checked arguments into the record, key by key in declared order; the first failure is
// the text that rejects the call.
template <CommandRecord R>
std::expected<R, std::string> read_record(const Args& args) {
  detail::check_body<R>();
  R record{};
  std::optional<std::string> error;
  auto read = [&](const auto& field) {
    if (!error) {
      error = detail::read_key(record, field, args);
    }
  };
  std::apply([&](const auto&... field) { (read(field), ...); }, record_fields<R>());
  if (error) {
    return std::unexpected(std::move(*error));
  }
  if constexpr (R::row.body != Body::json) {
    record.raw = args.raw();
  }
  return record;
}

}  // namespace brelk::commands
