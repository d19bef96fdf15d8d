#pragma once

// A record made from another by deriving from it: it carries the other's keys (all of them, or a part)
// and may add its own.
//
//   struct ListedSource : CaptureSource {
//     bool live = false;
//     static constexpr std::string_view record_name = "ListedSource";
//     static constexpr auto fields() {
//       return std::tuple_cat(fields_of<ListedSource, CaptureSource>(),
//                             std::tuple{required("live", &ListedSource::live)});
//     }
//   };

#include <concepts>
#include <tuple>

#include "base/records/record.h"

namespace brelk::records {

// One field of a base record, on the record derived from it.
template <class Derived, class Base, class M, bool Omit>
requires std::derived_from<Derived, Base>
constexpr Field<Derived, M, Omit> on_derived(const Field<Base, M, Omit>& field) {
  return {field.key, static_cast<M Derived::*>(field.member), field.presence, field.read_alias};
}

// Fields of a base record, on the record derived from it, in their order.
template <class Derived, class... F>
constexpr auto on_derived(const std::tuple<F...>& fields) {
  return std::apply([](const auto&... field) { return std::tuple{on_derived<Derived>(field)...}; }, fields);
}

// Every field of the base record, on the record derived from it.
template <class Derived, Record Base>
constexpr auto fields_of() {
  return on_derived<Derived>(Base::fields());
}

}  // namespace brelk::records
