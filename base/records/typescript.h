#pragma once

// The TypeScript types of what the record layer writes, so that the page is typed from the same
// declarations the back end writes with. A record becomes an interface named by its `record_name`, an
// enumeration with a `type_name` a union type of that name (one without it stays an inline union), a
// tagged union a union type of one object per kind, named by its keys' `type_name`.
//
//   TsModule types;
//   std::string snapshot = types.type<Snapshot>();  // "Snapshot", with every record it names declared
//   types.text();                                    // the declarations, each once, dependencies first

#include <array>
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "base/records/record.h"
#include "base/records/tagged_union.h"

namespace brelk::records {

class TsModule;

template <class T, class = void>
struct TsType;

class TsModule {
 public:
  // The type expression of T; declares the records and named enumerations it reaches.
  template <class T>
  std::string type() {
    return TsType<T>::expression(*this);
  }

  // Takes `name` for the C++ type `owner`: false when the type has it already (declared, or being
  // declared by a record that reaches itself). Two types under one name are a fault of the
  // declarations, which `conflicts` lists.
  bool claim(std::string_view name, std::type_index owner);
  // The complete declaration of a claimed name, e.g. "export type Level = 'a' | 'b';".
  void declare(std::string_view name, std::string text);

  // The declarations in the order they were completed, what a type names before it; each ends its line.
  std::string text() const;
  const std::vector<std::string>& conflicts() const { return conflicts_; }

 private:
  std::map<std::string, std::type_index> owners_;
  std::map<std::string, std::string> texts_;
  std::vector<std::string> order_;
  std::vector<std::string> conflicts_;
};

// A key as a property name: bare when it is an identifier, quoted otherwise.
std::string ts_property(std::string_view key);
// A text as a single-quoted TypeScript literal.
std::string ts_literal(std::string_view text);
// The expression in brackets when it is a union, so that `[]` or `| null` bind to the whole.
std::string ts_grouped(const std::string& expression);

template <>
struct TsType<bool> {
  static std::string expression(TsModule&) { return "boolean"; }
};

template <>
struct TsType<std::string> {
  static std::string expression(TsModule&) { return "string"; }
};

template <class T>
struct TsType<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static std::string expression(TsModule&) { return "number"; }
};

template <>
struct TsType<nlohmann::json> {
  static std::string expression(TsModule&) { return "unknown"; }
};

template <class T>
struct TsType<std::optional<T>> {
  static std::string expression(TsModule& types) { return ts_grouped(types.type<T>()) + " | null"; }
};

template <class T>
struct TsType<std::vector<T>> {
  static std::string expression(TsModule& types) { return ts_grouped(types.type<T>()) + "[]"; }
};

template <class T, std::size_t N>
struct TsType<std::array<T, N>> {
  static std::string expression(TsModule& types) {
    std::string out = "[";
    for (std::size_t i = 0; i < N; ++i)
      out += (i == 0 ? "" : ", ") + types.type<T>();
    return out + "]";
  }
};

template <class A, class B>
struct TsType<std::pair<A, B>> {
  static std::string expression(TsModule& types) {
    return "[" + types.type<A>() + ", " + types.type<B>() + "]";
  }
};

template <class T, class Less>
struct TsType<std::map<std::string, T, Less>> {
  static std::string expression(TsModule& types) { return "Record<string, " + types.type<T>() + ">"; }
};

template <class... T>
struct TsType<std::variant<T...>> {
  static std::string expression(TsModule& types) {
    std::string out;
    ((out += (out.empty() ? "" : " | ") + ts_grouped(types.type<T>())), ...);
    return out;
  }
};

template <NamedEnum E>
struct TsType<E> {
  static std::string expression(TsModule& types) {
    std::string values;
    for (std::string_view name : EnumNames<E>::names)
      values += (values.empty() ? "" : " | ") + ts_literal(name);
    if constexpr (requires { EnumNames<E>::type_name; }) {
      const std::string name(EnumNames<E>::type_name);
      if (types.claim(name, typeid(E)))
        types.declare(name, "export type " + name + " = " + values + ";");
      return name;
    } else {
      return values;
    }
  }
};

namespace detail {

template <class M>
struct OptionalInner {
  using type = M;
};
template <class M>
struct OptionalInner<std::optional<M>> {
  using type = M;
};

// One property: a key left out while it holds its default is optional and, when its member is
// optional, never null (null is the default that is left out).
template <class Rec, class M, bool Omit>
std::string ts_field(TsModule& types, const Field<Rec, M, Omit>& field) {
  if constexpr (Omit) {
    return "  " + ts_property(field.key) + "?: " + types.type<typename OptionalInner<M>::type>() + ";\n";
  } else {
    return "  " + ts_property(field.key) + ": " + types.type<M>() + ";\n";
  }
}

}  // namespace detail

// A value that carries any of a record's keys, exported as `export type <alias_name> = Partial<Rec>;`:
//
//   struct Patch { static constexpr std::string_view alias_name = "Patch"; using partial_of = Example; };
template <class T>
concept PartialAlias = requires {
  { T::alias_name } -> std::convertible_to<std::string_view>;
  typename T::partial_of;
};

template <PartialAlias P>
struct TsType<P> {
  static std::string expression(TsModule& types) {
    const std::string name(P::alias_name);
    if (types.claim(name, typeid(P)))
      types.declare(name,
                    "export type " + name + " = Partial<" + types.type<typename P::partial_of>() + ">;");
    return name;
  }
};

template <Record Rec>
struct TsType<Rec> {
  static std::string expression(TsModule& types) {
    const std::string name(Rec::record_name);
    if (!types.claim(name, typeid(Rec)))
      return name;
    std::string body;
    std::apply([&](const auto&... field) { ((body += detail::ts_field(types, field)), ...); }, Rec::fields());
    types.declare(name, "export interface " + name + " {\n" + body + "}");
    return name;
  }
};

template <class Keys, class... C>
struct TsType<TaggedUnion<Keys, C...>> {
  static std::string expression(TsModule& types) {
    using Union = TaggedUnion<Keys, C...>;
    const std::string name(Keys::type_name);
    if (!types.claim(name, typeid(Union)))
      return name;
    types.type<typename Union::tag_type>();  // the kinds' own type, when it has a name
    const std::string tag = ts_property(Keys::tag_key);
    const std::string body = ts_property(Keys::body_key);
    std::string text = "export type " + name + " =";
    ((text += "\n  | { " + tag + ": " + ts_literal(enum_name(C::tag)) + "; " + body + ": " +
              types.type<typename C::body_type>() + " }"),
     ...);
    types.declare(name, text + ";");
    return name;
  }
};

}  // namespace brelk::records
