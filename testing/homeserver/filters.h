#pragma once

// Clients' event filters (inline in /sync or uploaded), checked and applied as servers do. A field sent
// as null is no restriction.

#include <optional>
#include <string>

#include "testing/homeserver/world.h"

namespace brelk::homeserver {

// The first problem of a filter, as a server's 400 M_BAD_JSON would name it; none for a usable filter.
std::optional<std::string> filter_problem(const json& filter);

// The first problem of a room event filter on its own (as /messages takes one); none for a usable filter.
std::optional<std::string> room_event_filter_problem(const json& filter);

// Whether a room event filter asks for lazy loading: members only for the senders of the events sent.
bool lazy_loads_members(const json& event_filter);

// Whether lazy loading sends the senders' members again when the client was sent them before.
bool includes_redundant_members(const json& event_filter);

// Whether `event` of room `room_id` passes an event filter: its types and not_types (with "*" matching
// any run of characters), senders and not_senders, rooms and not_rooms, and contains_url.
bool passes_event_filter(const json& event_filter, const json& event, const std::string& room_id);

// Whether a room filter's rooms and not_rooms let the room through.
bool passes_room_filter(const json& room_filter, const std::string& room_id);

// `event` cut down to the dotted paths of `event_fields` ("\." for a dot inside a key); the event as it is
// when the filter names no fields.
json with_event_fields(const json& event, const json& event_fields);

}  // namespace brelk::homeserver
