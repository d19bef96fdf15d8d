/*
 * Ends this device's call once a room's stored membership shows the same user joining later from
 * another device. check_voice_elsewhere takes the client under the lock, reads the store without
 * it, then locks again to compare and take the session out. The leave, the notice and the publish
 * follow with the lock released, so a slow leave does not hold up others waiting for the state.
 */
#include "app/voice/voice_elsewhere.h"

#include "app/voice/voice_join.h"
#include "base/records/notice.h"
#include "core/rooms/store_state.h"
#include "core/voice/voice_session.h"
#include "platform/matrix/client.h"
#include "platform/matrix/sync_context.h"

namespace brelk::app {

namespace {

constexpr std::uint64_t kOwnWriteMarginMs = 1500;

}  // namespace

std::vector<rooms::CallMember> stored_call_members(matrix::Client& client, const std::string& room,
                                                   std::uint64_t now_ms) {
  auto sync = client.sync_context();
  if (!sync || room.empty() || room.front() != '!') {
    return {};
  }
  rooms::StoreState state(sync->stores().state());
  return rooms::collect_call_members(state.state_events(room, std::string(rooms::kCallMemberType)), now_ms);
}

bool joined_elsewhere(const std::vector<rooms::CallMember>& members, const std::string& own_user,
                      const std::string& own_device, std::uint64_t joined_ms) {
  for (const auto& member : members) {
    // A call joined here at 1,000,000 ms gives way to an entry at 1,001,501 but not to one at
    // 1,001,500.
    if (member.user_id == own_user && member.device_id != own_device &&
        member.extras.joined > joined_ms + kOwnWriteMarginMs) {
      return true;
    }
  }
  return false;
}

rt::Task<void> check_voice_elsewhere(const ElsewhereDeps& deps, std::string room) {
  std::shared_ptr<matrix::Client> client;
  {
    auto state = co_await deps.brelk->lock();
    client = state->client;
  }
  if (!client) {
    co_return;
  }
  const auto own = client->session();
  if (!own) {
    co_return;
  }
  const auto members = stored_call_members(*client, room, state::now_ms(deps.clock.system_now()));
  std::shared_ptr<state::VoiceSessionHandle> left;
  std::optional<std::string> left_room;
  {
    auto state = co_await deps.brelk->lock();
    auto call = std::dynamic_pointer_cast<voice::VoiceSession>(state->voice);
    // The call or the client may have changed while the store was read, so both are checked again
    // under this lock.
    if (!call || state->client != client ||
        !joined_elsewhere(members, own->user_id, own->device_id, call->joined_ms())) {
      co_return;
    }
    // Copied first: clear_voice_state resets voice_room, and the notice still names it.
    left_room = state->voice_room;
    clear_voice_state(*state);
    left = std::move(state->voice);
    deps.shell.refresh_tray(*state);
  }
  co_await left->leave();
  left.reset();
  records::emit_notice<records::NoticeCode::voice_elsewhere>(
      deps.shell, {.room = left_room ? std::optional<std::string>("voice:" + *left_room) : std::nullopt});
  co_await deps.publisher.publish();
}

}  // namespace brelk::app
