#pragma once

#include <memory>
#include <string>

#include "base/runtime/clock.h"
#include "core/friends/direct_rooms.h"
#include "core/snapshot/account_source.h"
#include "platform/matrix/client.h"

namespace brelk::friends {

// What the friend, direct-message and group operations work through: the signed-in client, the local
// store as the snapshot reads it, the clock of their waits and the one writer of `m.direct`.
struct FriendsEnv {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<snapshot::AccountSource> account;
  rt::Clock& clock;
  DirectRooms& direct;
};

inline const std::string kFriendType = "org.zorv.brelk.friend";
inline const std::string kDmType = "org.zorv.brelk.dm";
inline const std::string kCallType = "org.zorv.brelk.call";
inline const std::string kNoStateKey;

}  // namespace brelk::friends
