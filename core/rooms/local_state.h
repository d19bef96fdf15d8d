#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Room state as the local store holds it (kept current by sync): the one way the program reads a room's
// state without asking the homeserver.
namespace brelk::rooms {

// A stored state event, shared read-only: a reader keeps it as long as it likes without copying it.
using StateEvent = std::shared_ptr<const nlohmann::json>;
using StateEvents = std::vector<StateEvent>;

// The event, or null for an absent one, for readers that treat both alike. Valid as long as `event`.
inline const nlohmann::json& event_or_null(const StateEvent& event) {
  static const nlohmann::json kNull;
  return event ? *event : kNull;
}

class LocalState {
 public:
  virtual ~LocalState() = default;

  // The whole stored event (type, state_key, sender, content, ...; the stripped form for a room the user
  // is only invited to); null when absent, when the store fails or when its JSON does not parse.
  virtual StateEvent state_event(const std::string& room_id, const std::string& type,
                                 const std::string& state_key) = 0;
  // Every stored event of one type, whatever its state key, in the store's order; unreadable ones are
  // left out.
  virtual StateEvents state_events(const std::string& room_id, const std::string& type) = 0;

  // What one reading (named by a tag of its own) works out of one room's state alone: kept for as long
  // as that state stands where the state keeps what it read, worked out anew each time where it does not.
  // Null from `work` is never kept. Where the room's state moved on but `same` (when given) finds the new
  // value equal to the one kept before, the one kept before is answered: readers that compare values by
  // address see an unchanged reading as unchanged.
  using Reading = const void*;
  using SameValue = bool (*)(const void*, const void*);
  virtual std::shared_ptr<const void> worked_out(const std::string& /*room_id*/, Reading /*reading*/,
                                                 const std::function<std::shared_ptr<const void>()>& work,
                                                 SameValue /*same*/ = nullptr) {
    return work();
  }
};

// The tag of one reading: an object of its own, compared by address.
template <auto read>
inline constexpr char reading_tag = 0;

template <class T>
inline constexpr bool is_expected = false;
template <class T, class E>
inline constexpr bool is_expected<std::expected<T, E>> = true;

// Whether values compare: the standard containers offer == whatever they hold, so look inside them.
template <class T>
inline constexpr bool compares = std::equality_comparable<T>;
template <class T, class A>
inline constexpr bool compares<std::vector<T, A>> = compares<T>;
template <class T>
inline constexpr bool compares<std::optional<T>> = compares<T>;

// Two readings of one kind are the same when their values are equal; a failed read is never kept, so only
// values are compared. Null for a kind whose values do not compare.
template <class Value>
LocalState::SameValue same_value() {
  if constexpr (is_expected<Value>) {
    if constexpr (compares<typename Value::value_type>) {
      return [](const void* a, const void* b) {
        const auto& x = *static_cast<const Value*>(a);
        const auto& y = *static_cast<const Value*>(b);
        return x.has_value() && y.has_value() && *x == *y;
      };
    } else {
      return nullptr;
    }
  } else if constexpr (compares<Value>) {
    return [](const void* a, const void* b) {
      return *static_cast<const Value*>(a) == *static_cast<const Value*>(b);
    };
  } else {
    return nullptr;
  }
}

// `read(state, room_id)`, kept where `state` keeps it, and shared rather than copied. `read` may read
// nothing but that room through `state` (its state, and for an account its facts, members and place in
// m.direct). A failed read (an error `std::expected`) is not kept: the next one reads again.
template <auto read, class State>
auto kept_shared(State& state, const std::string& room_id) {
  using Value = decltype(read(state, room_id));
  struct Work {
    State& state;
    const std::string& room_id;
    std::shared_ptr<const Value> failed{};
  } work{state, room_id};
  // One captured pointer: the function object then needs no allocation of its own, once per room and
  // reading of every build.
  auto value = state.worked_out(
      room_id, &reading_tag<read>,
      [&work]() -> std::shared_ptr<const void> {
        auto fresh = std::make_shared<const Value>(read(work.state, work.room_id));
        if constexpr (is_expected<Value>) {
          if (!fresh->has_value()) {
            work.failed = std::move(fresh);
            return nullptr;
          }
        }
        return fresh;
      },
      same_value<Value>());
  return work.failed ? work.failed : std::static_pointer_cast<const Value>(std::move(value));
}

// The same, copied.
template <auto read, class State>
auto kept_reading(State& state, const std::string& room_id) {
  return *kept_shared<read>(state, room_id);
}

}  // namespace brelk::rooms
