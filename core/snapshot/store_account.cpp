/*
 * Answers the snapshot's questions about an account from its state store, and fetches thumbnails
 * through the client. Each method turns store records into the small fact types that a build
 * reads. Store failures are mostly folded into an empty answer; members() and fetch_thumbnail()
 * hand the error on instead. Room, member and inviter names pass through shown_name before they
 * leave, so their length is bounded here.
 */
#include "core/snapshot/store_account.h"

#include "base/text/json_read.h"
#include "base/text/shown_text.h"
#include "core/rooms/store_state.h"
#include "platform/matrix/store/room_info.h"

namespace brelk::snapshot {

using matrix::store::display_name;
using matrix::store::room_info;
using matrix::store::StateForm;
using nlohmann::json;

SnapshotAccount::SnapshotAccount(std::shared_ptr<matrix::Client> client,
                                 std::shared_ptr<matrix::store::AccountStores> stores,
                                 std::string own_user_id, std::function<std::string()> recovery_state)
    : client_(std::move(client)),
      stores_(std::move(stores)),
      own_user_id_(std::move(own_user_id)),
      recovery_state_(std::move(recovery_state)) {}

snapshot::RoomsWritten SnapshotAccount::rooms_written_since(std::uint64_t point) {
  matrix::store::WrittenSince written = store().written_since(point);
  return {written.now, written.everything, std::move(written.rooms)};
}

std::vector<std::string> SnapshotAccount::joined_rooms() {
  std::vector<std::string> ids;
  // A failed read gives an empty list, which a caller cannot tell from an account with no rooms.
  if (auto rooms = store().rooms("join")) {
    for (auto& room : *rooms) {
      ids.push_back(std::move(room.room_id));
    }
  }
  return ids;
}

// Three answers: nothing when the store could not be read, false for a room it does not know or
// one with another membership, and true for a joined one.
std::optional<bool> SnapshotAccount::joined(const std::string& room_id) {
  auto record = store().room(room_id);
  if (!record) {
    return std::nullopt;
  }
  return *record && (*record)->membership == "join";
}

namespace {

// Names from outside carry no more to the page than it can show.
std::string shown_name(std::string name) {
  text::cut_to_shown(name, text::kShownName);
  return name;
}

}  // namespace

std::optional<snapshot::RoomFacts> SnapshotAccount::room(const std::string& room_id) {
  auto info = room_info(store(), room_id, own_user_id_);
  // A failed read and an unknown room look the same to the caller.
  if (!info || !*info) {
    return std::nullopt;
  }
  snapshot::RoomFacts facts;
  // When no name can be had, display_name stays unset and the other facts are still given.
  if (auto name = display_name(store(), **info, own_user_id_)) {
    facts.display_name = shown_name(std::move(*name));
  }
  facts.create_type = (*info)->room_type;
  facts.joined_members = (*info)->joined_members;
  facts.favourite = (*info)->tags.contains("m.favourite");
  facts.low_priority = (*info)->tags.contains("m.lowpriority");
  return facts;
}

rooms::StateEvent SnapshotAccount::state_event(const std::string& room_id, const std::string& type,
                                               const std::string& state_key) {
  return rooms::StoreState(store()).state_event(room_id, type, state_key);
}

rooms::StateEvents SnapshotAccount::state_events(const std::string& room_id, const std::string& type) {
  return rooms::StoreState(store()).state_events(room_id, type);
}

Result<std::vector<snapshot::MemberFacts>> SnapshotAccount::members(
    const std::string& room_id, const std::vector<std::string>& memberships) {
  auto records = store().members(room_id, memberships);
  if (!records) {
    // Passed on rather than turned into an empty list, so that a failed read is not taken for a
    // room without members.
    return fail(records.error());
  }
  std::vector<snapshot::MemberFacts> members;
  members.reserve(records->size());
  for (auto& record : *records) {
    // A member without a display name keeps none; no name is made up from the user id here.
    if (record.display_name) {
      record.display_name = shown_name(std::move(*record.display_name));
    }
    members.push_back(
        {std::move(record.user_id), std::move(record.display_name), std::move(record.avatar_url)});
  }
  return members;
}

bool SnapshotAccount::marked_direct(const std::string& room_id) {
  return matrix::store::marked_direct(store(), room_id);
}

std::vector<snapshot::InviteFacts> SnapshotAccount::invites() {
  std::vector<snapshot::InviteFacts> out;
  auto rooms = store().rooms("invite");
  if (!rooms) {
    return out;
  }
  for (const auto& room : *rooms) {
    auto info = room_info(store(), room.room_id, own_user_id_);
    if (!info || !*info) {
      // One unreadable invitation is left out and the rest are still listed.
      continue;
    }
    snapshot::InviteFacts invite;
    invite.room_id = room.room_id;
    // The room's name comes first, then its canonical alias; with neither, the name stays unset.
    invite.name = (*info)->name ? (*info)->name : (*info)->canonical_alias;
    if (invite.name) {
      invite.name = shown_name(std::move(*invite.name));
    }
    invite.inviter = (*info)->inviter;
    if (invite.inviter) {
      // An invited user has only the stripped state that came with the invitation, so the
      // inviter's member event is looked up in that form. If it is absent, the inviter's id is
      // still given without a name.
      if (auto member =
              store().state_event(room.room_id, "m.room.member", *invite.inviter, StateForm::stripped);
          member && *member) {
        invite.inviter_name = json_read::string_at(**member, "content", "displayname");
        if (invite.inviter_name) {
          invite.inviter_name = shown_name(std::move(*invite.inviter_name));
        }
      }
    }
    invite.is_space = (*info)->room_type == "m.space";
    invite.is_direct = (*info)->direct_user.has_value();
    out.push_back(std::move(invite));
  }
  return out;
}

std::string SnapshotAccount::recovery_state() {
  // Calling an empty std::function would throw, so an account made without the callback answers
  // "unknown".
  return recovery_state_ ? recovery_state_() : "unknown";
}

rt::Task<Result<std::string>> SnapshotAccount::fetch_thumbnail(std::string mxc_uri, int size) {
  // `size` is both width and height, so the picture asked for is a square. The uri is a by-value
  // parameter and so lives in the coroutine's frame, but the account itself must outlive the task.
  auto response = co_await client_->thumbnail(std::move(mxc_uri), size, size, "crop");
  if (!response) {
    co_return fail(response.error());
  }
  // Any answer outside 200 to 299 is an error, so an error page's body is never returned as a
  // picture.
  if (response->status < 200 || response->status >= 300) {
    co_return fail("thumbnail: HTTP " + std::to_string(response->status));
  }
  // The body is copied by its range, so zero bytes within the image survive.
  co_return std::string(response->body.begin(), response->body.end());
}

}  // namespace brelk::snapshot
