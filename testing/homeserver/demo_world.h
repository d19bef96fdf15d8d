#pragma once

#include <string>

#include "testing/homeserver/world.h"

namespace brelk::homeserver {

// Fills a world with a small community for a first start: three users, a server (space) with two
// channels and a few messages, and a direct chat. Every user gets `password`.
void seed_demo_world(World& world, const std::string& password);

}  // namespace brelk::homeserver
