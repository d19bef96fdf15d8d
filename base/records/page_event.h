#pragma once

// An event the back end sends the page (`brelk://…`), declared once with the record it carries:
//
//   struct MicLevelEvent {
//     static constexpr std::string_view name = "brelk://mic-level";
//     using payload = MicLevel;
//   };
//
// `emit_event<MicLevelEvent>(shell, level)` writes the payload with the record layer, and the page's type
// of the event is exported from the same declaration.

#include <concepts>
#include <string_view>
#include <utility>

#include "base/records/record.h"

namespace brelk::records {

template <class E>
concept PageEvent = requires {
  { E::name } -> std::convertible_to<std::string_view>;
  typename E::payload;
};

template <PageEvent... E>
struct EventList {};

// Any outlet with `emit(name, json)`: the application handle, the session's shell outlet, a test's sink.
template <PageEvent E, class Outlet>
void emit_event(Outlet& outlet, const typename E::payload& payload) {
  outlet.emit(E::name, to_value(payload));
}

}  // namespace brelk::records
