#pragma once

// An event the back end sends the page (`brelk://…`), declared once with the record it carries:
//
//   struct MicLevelEvent {
//     static constexpr std::string_view name = "brelk://mic-level";
//     using payload = MicLevel;
//   };
//
// `emit_event<MicLevelEvent>(shell, level)` writes the payload with the record layer, and the page's type
// of the event is exported from the same declaration. An event that carries nothing declares
// `using payload = void` and is sent as null.

#include <concepts>
#include <nlohmann/json.hpp>
#include <string_view>
#include <type_traits>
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

namespace detail {

// An object with `emit(name, json)` (the application handle, the session's shell outlet, a test's sink),
// or a function called with the name and the JSON.
template <class Outlet>
void send_event(Outlet& outlet, std::string_view name, const nlohmann::json& payload) {
  if constexpr (requires { outlet.emit(name, payload); }) {
    outlet.emit(name, payload);
  } else {
    outlet(name, payload);
  }
}

}  // namespace detail

template <PageEvent E, class Outlet>
requires(!std::is_void_v<typename E::payload>) void emit_event(Outlet& outlet,
                                                               const typename E::payload& payload) {
  detail::send_event(outlet, E::name, to_value(payload));
}

template <PageEvent E, class Outlet>
requires std::is_void_v<typename E::payload>
void emit_event(Outlet& outlet) {
  detail::send_event(outlet, E::name, nullptr);
}

}  // namespace brelk::records
