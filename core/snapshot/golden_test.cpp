// The snapshot's exact bytes for one fixed, rich world. A change of the expected file is a change of what
// the page receives: review the written actual output before taking it over. The same world, and a few
// variations of it, fill every key the page's declaration names but the few listed with their owners.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/records/shape.h"
#include "base/runtime/test_support.h"
#include "core/rooms/call_members.h"
#include "core/snapshot/build.h"
#include "core/snapshot/fake_account.h"
#include "core/snapshot/page_snapshot.h"
#include "core/snapshot/user_stub.h"
#include "core/state/apply_client_event.h"

namespace brelk::snapshot {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeAccount;

// The build has to define the macro as a string literal naming the test data directory.
const std::filesystem::path kExpected =
    std::filesystem::path(BRELK_SNAPSHOT_TESTDATA) / "golden_snapshot.json";

// Returns the same facts however often it is asked, so the snapshot can describe a call without
// any media connection behind it.
class CallInProgress final : public state::VoiceSessionHandle {
 public:
  explicit CallInProgress(CallFacts facts) : facts_(std::move(facts)) {}
  CallFacts call_facts() const override { return facts_; }

 private:
  CallFacts facts_;
};

// The account's store: two servers with channels of every kind, hidden rooms, rooms outside servers,
// members with names and avatars, marks and invites.
void build_account(FakeAccount& a) {
  // The members differ in what is known of them: a name without an avatar, both, a name of one
  // blank with an avatar, and an id alone. The last one is the id that build_world passes as
  // gate_user.
  a.add_room("!home:x", "m.space", "Zorv Home").members = {{"@me:x", "Me", std::nullopt},
                                                           {"@ann:x", "Ann A", "mxc://x/ann"},
                                                           {"@bob:x", " ", "mxc://x/bob"},
                                                           {"@brelk-gate:x"}};
  // Put whole to give the server a creation time and a creator. The club below is older, 50
  // against 100, though it is added second, so order of creation and order of adding disagree.
  a.put_event("!home:x", "m.room.create", "", {{"origin_server_ts", 100}, {"sender", "@me:x"}});
  a.add_room("!club:x", "m.space", "book club").members = {{"@me:x"}, {"@cat:x", "Cat", std::nullopt}};
  a.put_event("!club:x", "m.room.create", "", {{"origin_server_ts", 50}, {"sender", "@cat:x"}});
  a.add_room("!general:x", std::nullopt, "general").facts.favourite = true;
  a.add_room("!random:x", std::nullopt, "Random");
  a.add_room("!lounge:x", "org.zorv.brelk.voice", "Lounge");
  a.add_room("!forum:x", std::nullopt, "Ideas");
  a.add_room("!staff:x", std::nullopt, "staff").facts.favourite = true;
  a.add_room("!reading:x", std::nullopt, "Reading");
  a.add_room("!dm-ann:x", std::nullopt, "Ann A");
  a.add_room("!dm-bob:x", std::nullopt, "Bob");
  a.add_room("!old:x", std::nullopt, "Old");
  a.add_room("!misc:x", std::nullopt, "Misc").facts.low_priority = true;
  a.add_room("!hall:x", "org.zorv.brelk.voice", "Hall");
  // Call members as their devices wrote them: the own user's other device and the own call's participant
  // are left out, and a member of two calls counts in the one written last.
  const std::uint64_t now = state::now_ms(rt::VirtualClock().system_now());
  // Writes one device's membership under the key derived from the same user and device. `age_ms`
  // says how long ago it was written. It lasts 900000 ms, or 15 minutes, and the oldest here is 6
  // seconds old, so none has run out. This relies on a new VirtualClock starting at the same
  // moment as the one in build_world.
  auto call_member = [&](const std::string& room, const std::string& user, std::uint64_t age_ms, json block) {
    const std::string key = rooms::call_member_state_key(user, "DEV");
    a.put_event(room, std::string(rooms::kCallMemberType), key,
                {{"sender", user},
                 {"state_key", key},
                 {"content",
                  {{"application", "m.call"},
                   {"device_id", "DEV"},
                   {"created_ts", now - age_ms},
                   {"expires", 900000},
                   {"org.zorv.brelk", std::move(block)}}}});
  };
  // cat is in two calls, here written 5000 ms ago and in the lounge 6000 ms ago, so this is the
  // later one. The ages decide it, not the order of these lines.
  call_member("!hall:x", "@cat:x", 5000, {{"muted", true}, {"camera", true}});
  call_member("!hall:x", "@me:x", 4000, json::object());
  call_member("!hall:x", "@ann:x", 3000, json::object());
  call_member("!hall:x", "@bob:x", 2000, {{"live", true}});
  call_member("!hall:x", "@eve:x", 2500, {{"live", true}});
  call_member("!lounge:x", "@cat:x", 6000, json::object());
  call_member("!lounge:x", "@dan:x", 1000, {{"muted", true}});
  // Calls in a direct chat and in a group the user is not in; they are their members' latest.
  call_member("!dm-bob:x", "@bob:x", 200, {{"live", true}});
  // The group is added to the account further down. This write already creates its entry, and
  // add_room keeps the state it finds there.
  call_member("!crew:x", "@ann:x", 100, {{"camera", true}});

  a.add_child("!home:x", "!general:x", "a");
  // These children have no order key at all, unlike the one above. The direct chat with ann is
  // among them, so one room is both a server's child and a direct chat.
  for (const char* child : {"!random:x", "!lounge:x", "!forum:x", "!staff:x", "!dm-ann:x"}) {
    a.add_child("!home:x", child);
  }
  a.add_child("!club:x", "!reading:x");
  // The same channel hangs under both servers.
  a.add_child("!club:x", "!general:x");
  // The second category has no channel, and the lounge and the staff room are in no category.
  a.put_state("!home:x", "org.zorv.brelk.categories", "",
              {{"list", {{{"id", "c1"}, {"name", "Talk"}}, {{"id", "c2"}, {"name", "Empty"}}}},
               {"of", {{"!random:x", "c1"}, {"!forum:x", "c1"}}}});
  // The community keys of the home server, and a moderator's mute in the own call.
  a.put_state("!home:x", "m.room.topic", "", {{"topic", "Our place"}});
  a.put_state("!home:x", "m.room.avatar", "", {{"url", "mxc://x/home"}});
  a.put_state("!home:x", "m.room.join_rules", "", {{"join_rule", "invite"}});
  // ann's level is exactly the one needed to invite.
  a.put_state("!home:x", "m.room.power_levels", "",
              {{"users", {{"@me:x", 100}, {"@ann:x", 50}, {"@brelk-links:x", 60}}}, {"invite", 50}});
  a.put_state("!home:x", "org.zorv.brelk.roles", "",
              {{"list",
                {{{"id", "r1"}, {"name", "Helper"}, {"level", 20}},
                 {{"id", "r2"}, {"name", "Host"}, {"level", 40}, {"color", "#e91e63"}}}}});
  // The additional braces make the list an array with one object in it. Without them the name and
  // the address would be read as keys of the list itself.
  a.put_state("!home:x", "org.zorv.brelk.emoji", "",
              {{"list", {{{"name", "wave"}, {"mxc", "mxc://x/wave"}}}}});
  a.put_state(
      "!home:x", "org.zorv.brelk.stickers", "",
      {{"list", {{{"name", "cat"}, {"mxc", "mxc://x/cat"}, {"w", 128}, {"h", 96}, {"mime", "image/webp"}}}}});
  a.put_state("!home:x", "org.zorv.brelk.sounds", "",
              {{"list", {{{"id", "s1"}, {"name", "horn"}, {"emoji", "📯"}, {"mxc", "mxc://x/horn"}}}}});
  // One timeout still has a minute to run and the other ended a millisecond before the build's
  // clock, so the pair covers both sides of the limit. The state key is the user id after "u:".
  a.put_state("!home:x", "org.zorv.brelk.timeout", "u:@bob:x", {{"until", now + 60000}, {"reason", "spam"}});
  a.put_state("!home:x", "org.zorv.brelk.timeout", "u:@me:x", {{"until", now - 1}, {"reason", "flood"}});
  a.put_state("!lounge:x", "org.zorv.brelk.voice_mute", "u:@ann:x", {{"muted", true}});
  a.put_state("!lounge:x", "org.zorv.brelk.voice_status", "", {{"status", "Chill"}});
  a.put_state("!lounge:x", "org.zorv.brelk.voice_limit", "", {{"limit", 5}});
  a.put_state("!hall:x", "org.zorv.brelk.voice_limit", "", {{"limit", 500}});
  a.put_state("!forum:x", "org.zorv.brelk.forum", "", {{"on", true}});
  a.put_state("!staff:x", "org.zorv.brelk.channel_access", "", {{"private", true}, {"min_level", 70}});
  // Sending needs level 50 here while a member without an own entry has 0. The own user is listed
  // with 100 and is above the bar.
  a.put_state("!staff:x", "m.room.power_levels", "",
              {{"users", {{"@me:x", 100}}}, {"events_default", 50}, {"users_default", 0}});
  // Nobody is listed, so the own user too has level -1, below the 0 that Matrix asks for sending
  // when the event names no other level.
  a.put_state("!random:x", "m.room.power_levels", "", {{"users_default", -1}});
  // The two direct chats are marked in different ways: ann's by the account's list of direct
  // rooms, bob's by the content of its create event.
  a.direct = {"!dm-ann:x"};
  a.put_state("!dm-ann:x", "m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}});
  a.put_event("!dm-bob:x", "m.room.create", "", {{"content", {{"org.zorv.brelk.dm", "friend"}}}});
  // The direct chats' members and the friendship with bob.
  for (const auto& [room, partner] : {std::pair{"!dm-ann:x", "@ann:x"}, std::pair{"!dm-bob:x", "@bob:x"}}) {
    a.put_state(room, "m.room.member", "@me:x", {{"membership", "join"}});
    a.put_state(room, "m.room.member", partner, {{"membership", "join"}});
  }
  // Both sides have a friendly marker, which friend_state takes as friends, with the own marker's
  // time of 10.
  for (const auto& [key, ts] : {std::pair{"@me:x", 10}, std::pair{"@bob:x", 20}}) {
    a.put_event("!dm-bob:x", "org.zorv.brelk.friend", key,
                {{"state_key", key}, {"origin_server_ts", ts}, {"content", {{"friend", true}}}});
  }
  // A friend request to cat that cat has not taken up yet.
  a.add_room("!dm-cat:x", std::nullopt, "Cat");
  a.put_event("!dm-cat:x", "m.room.create", "", {{"content", {{"org.zorv.brelk.dm", "friend"}}}});
  a.put_state("!dm-cat:x", "m.room.member", "@me:x", {{"membership", "join"}});
  // With the partner still invited, the own marker below is an ask without an answer, the relation
  // 2 of friend_state.
  a.put_state("!dm-cat:x", "m.room.member", "@cat:x", {{"membership", "invite"}});
  a.put_event("!dm-cat:x", "org.zorv.brelk.friend", "@me:x",
              {{"state_key", "@me:x"}, {"origin_server_ts", 30}, {"content", {{"friend", true}}}});
  a.put_state("!old:x", "m.room.power_levels", "", {{"users", {{"@owner:x", 100}}}});
  // Sent by put_state's default sender, the same user the power levels above give 100.
  a.put_state("!old:x", "org.zorv.brelk.deleted", "", {{"by", "@owner:x"}});
  // Both pinned ids are among the messages that cache_messages puts into this room, the first a
  // text and the second a photo.
  a.put_state("!general:x", "m.room.pinned_events", "", {{"pinned", {"$g1", "$g4"}}});
  // The entries differ in their two flags, in an absent or an empty name and in an absent inviter.
  // The last one becomes a group's invitation through the state put for it below.
  a.pending_invites = {{"!guild:x", "Guild", "@dan:x", "Dan", true, false},
                       {"!guild-chat:x", "chat", "@dan:x", "Dan", false, false},
                       {"!dm-eve:x", std::nullopt, "@eve:x", "Eve", false, true},
                       {"!blank:x", "", std::nullopt, std::nullopt, false, false},
                       {"!party:x", "Party", "@dan:x", "Dan", false, false}};
  // A group chat and the notes room.
  a.add_room("!crew:x", std::nullopt, "Crew").members = {{"@me:x"}, {"@ann:x"}, {"@cat:x"}};
  // A group is marked by a state event of its own type, while a direct chat carries the same key
  // inside its create event.
  a.put_state("!crew:x", "org.zorv.brelk.dm", "", {{"kind", "group"}});
  a.put_state("!crew:x", "m.room.avatar", "", {{"url", "mxc://x/crew"}});
  a.add_room("!notes:x", std::nullopt, "Notes").members = {{"@me:x"}};
  a.put_state("!notes:x", "org.zorv.brelk.dm", "", {{"kind", "group"}, {"saved", true}});
  // Names the own user as the creator; the create event from add_room has the default sender.
  a.put_state("!notes:x", "m.room.create", "", {{"origin_server_ts", 0}}, "@me:x");
  a.put_state("!notes:x", "m.room.name", "", {{"name", "Notes"}});
  // An invitation to a group, known from its stripped state.
  a.put_state("!party:x", "org.zorv.brelk.dm", "", {{"kind", "group"}});
  // This room is never added, so it has state without being among the joined ones, as fits a room
  // the user is merely invited to.
  a.put_state("!party:x", "m.room.name", "", {{"name", "Party"}});
  a.put_event("!party:x", "m.room.member", "@me:x",
              {{"sender", "@dan:x"},
               {"state_key", "@me:x"},
               {"origin_server_ts", 800},
               {"content", {{"membership", "invite"}}}});
  // The stripped state of the direct-chat invitation names its inviter.
  a.put_event("!dm-eve:x", "m.room.member", "@eve:x",
              {{"sender", "@eve:x"}, {"state_key", "@eve:x"}, {"content", {{"membership", "join"}}}});
  // Put whole so that the invitation has a time, 700. The inviter's event above has none.
  a.put_event("!dm-eve:x", "m.room.member", "@me:x",
              {{"sender", "@eve:x"},
               {"state_key", "@me:x"},
               {"origin_server_ts", 700},
               {"content", {{"membership", "invite"}}}});
  a.recovery = "incomplete";
}

// Sets what every message here has; the callers add the rest to the record they have just pushed.
state::MessageRecord message(const std::string& id, const std::string& author, const std::string& text,
                             std::uint64_t ts) {
  return {.id = id, .author = author, .text = text, .ts = ts};
}

// The cached messages as the session leaves them: plain, own, files, edits, deletions, undecryptable
// placeholders, forwards, polls, threads, mentions and replies to every kind of target.
void cache_messages(state::AppState& s) {
  // The tail is Cyrillic, two bytes a letter in UTF-8: 164 bytes in all but 149 characters. Code
  // that shortens the text by bytes can therefore cut a letter in half, and a count of bytes
  // differs from a count of characters.
  const std::string long_text = std::string(130, 'x') + "ёжик в тумане, ёжик";
  // As a photo event's content describes it: one of an album, with the place it was taken.
  const records::FileMeta photo{"photo.png",
                                2048,
                                "image/png",
                                "image",
                                {{"w", 640}, {"h", 480}, {"album", "trip"}, {"geo_uri", "geo:52.5,13.4"}}};
  const records::FileMeta sticker{"cat.webp", 300, "image/webp", "image", {{"sticker", true}}};
  const records::FileMeta voice_note{
      "voice.ogg", 900, "audio/ogg", "audio", {{"voice", true}, {"duration", 3}, {"waveform", {1, 5, 1024}}}};

  // general.back() is the message pushed last, so the lines that decorate a message have to follow
  // its push directly. The ids and times matter elsewhere: reactions, pins, read marks and the
  // outbox refer to them.
  std::vector<state::MessageRecord> general;
  general.push_back(message("$g1", "@ann:x", "Hello there", 1'000'000));
  general.push_back(message("$g2", "@me:x", "Hi Ann", 2'000'000));
  general.back().reply_to = "$g1";
  general.push_back(message("$g3", "@me:x", "a *later* one", 3'000'000));
  general.push_back(message("$g4", "@bob:x", "", 4'000'000));
  general.back().file = photo;
  general.push_back(message("$g5", "@ann:x", "fixed typo", 5'000'000));
  general.back().ping = true;
  general.back().edited_ts = 5'500'000;
  general.push_back(message("$g6", "@me:x", "", 6'000'000));
  general.back().deleted = true;
  general.push_back(message("$g7", "@eve:x", "", 7'000'000));
  general.back().decryption = state::Decryption::failed;
  general.push_back(message("$g8", "@bob:x", "", 8'000'000));
  general.back().decryption = state::Decryption::waiting;
  general.push_back(message("$g9", "@ann:x", "Which day?", 9'000'000));
  general.back().fwd = "@bob:x";
  general.back().thread = "$g1";
  general.back().poll = json{{"q", "Day?"}, {"a", {"Mon", "Tue"}}};
  general.push_back(message("$g10", "@bob:x", "", 10'000'000));
  general.back().file = sticker;
  // No message has this id, so the reply's target cannot be found in the cache.
  general.back().reply_to = "$gone";
  // One reply each to a photo, a deleted message, one that could not be decrypted, a sticker and
  // the long text. All five share one time, so their order cannot come from the time alone. The
  // long text is pushed after its reply and is newer than it.
  for (const auto& [id, target] : std::initializer_list<std::pair<const char*, const char*>>{
           {"$r4", "$g4"}, {"$r6", "$g6"}, {"$r7", "$g7"}, {"$r10", "$g10"}, {"$r11", "$g11"}}) {
    general.push_back(message(id, "@ann:x", "re", 11'000'000));
    general.back().reply_to = target;
  }
  general.push_back(message("$g11", "@cat:x", long_text, 12'000'000));
  general.push_back(message("$g12", "@me:x", "", 13'000'000));
  general.back().file = voice_note;
  general.back().edited_ts = 13'000'500;
  // The records are moved into the cache one by one in this order, and `general` is not used
  // afterwards.
  for (auto& record : general) {
    state::add_cached_message(s, "!general:x", std::move(record));
  }

  state::add_cached_message(s, "!dm-ann:x", message("$d1", "@ann:x", "psst", 500'000));
  state::add_cached_message(s, "!dm-ann:x", message("$d2", "@me:x", "yes?", 600'000));
  // Added last but older than the two before it, so the order of arrival and the order of time
  // differ.
  state::add_cached_message(s, "!dm-ann:x", message("$d0", "@ann:x", "came late", 450'000));
  // The room gets an empty list, which is another case than a room without an entry.
  s.messages.try_emplace("!random:x");
  state::add_cached_message(s, "!crew:x", message("$c1", "@ann:x", "see you", 700'000));
  state::add_cached_message(s, "!notes:x", message("$n1", "@me:x", "milk", 800'000));
}

// The four items cover the three statuses and show a reply, a mention, a thread and files. Two of
// them are in rooms other than the one with the cached messages.
void queue_outbox(state::AppState& s) {
  state::OutboxItem queued;
  queued.id = "brelk1";
  queued.room = "!general:x";
  queued.text = "on my way";
  queued.ts = 14'000'000;
  queued.status = state::OutboxStatus::queued;
  queued.reply_to = "$g1";
  queued.mentions = {"@ann:x"};
  s.outbox.push_back(queued);

  state::OutboxItem sending;
  sending.id = "brelk2";
  sending.room = "!random:x";
  sending.text = "in a thread";
  sending.ts = 14'100'000;
  sending.status = state::OutboxStatus::sending;
  sending.thread = "$t1";
  sending.file = state::OutboxFile{records::FileMeta{"a.txt", 10, "text/plain", "file", nullptr}, nullptr};
  s.outbox.push_back(sending);

  state::OutboxItem failed;
  failed.id = "brelk3";
  // The account has no such room, so the item belongs to a room known from the outbox alone.
  failed.room = "!new:x";
  failed.text = "";
  failed.ts = 14'200'000;
  failed.status = state::OutboxStatus::failed;
  failed.error = "offline";
  failed.file = state::OutboxFile{
      records::FileMeta{
          "clip.webm", 3000, "video/webm", "video", {{"note", true}, {"duration", 2}, {"w", 240}}},
      nullptr};
  // A third of the upload was through when it failed; the total is the size given in the file's
  // description.
  failed.sent = 1000;
  failed.total = 3000;
  s.outbox.push_back(failed);

  state::OutboxItem reply;
  reply.id = "brelk4";
  reply.room = "!general:x";
  reply.text = "answering the queued one";
  reply.ts = 14'300'000;
  reply.status = state::OutboxStatus::sending;
  // Answers an item that is itself still queued. The target is an outbox id, as no event id exists
  // for it yet.
  reply.reply_to = "brelk1";
  s.outbox.push_back(reply);
}

// The world's call and the group call in variations() both start from these facts. Most numbers
// differ from one another, so two fields swapped by mistake would change the output.
CallFacts call_facts() {
  CallFacts call;
  call.local_audio = true;
  call.local_identity = "me-dev";
  call.local_quality = "excellent";
  call.stats = records::VoiceDiagnostics{.frames_rx = 480,
                                         .samples_rx = 460'800,
                                         .rms = 0.02,
                                         .freq_rx = 440,
                                         .frames_tx = 500,
                                         .decrypt_errors = 1,
                                         .missing_key = 2,
                                         .e2ee_ok_events = 3,
                                         .remote_participants = 2,
                                         .connected = true,
                                         .e2ee_enabled = true,
                                         .video_frames_rx = 90,
                                         .video_size = {1280, 720},
                                         .video_luma = 12.5,
                                         .speakers = {"ann-dev"},
                                         .ptt_presses = 4,
                                         .mic_error = false,
                                         .stream_frames_rx = 60,
                                         .stream_rms = 0.01,
                                         .stream_freq_rx = 220};
  // fill_state maps the first identity to a user and leaves the second without one. The names here
  // have to match the keys of participant_states, or a participant has no state.
  call.remote_participants = {"ann-dev", "ghost-identity-42"};
  call.participant_states["ann-dev"] = {"good", 16000, false, false};
  call.participant_states["ghost-identity-42"] = {"poor", 8000, true, true};
  // The first share has sound and the second has an error in place of it. Only the first appears
  // among the viewers below, so the other has no entry to read.
  call.shares = {{"share-1", "Screen 1", std::nullopt, "all", 1920, 1080, 0, 1080, 30, true},
                 {"share-2", "Player", "no sound device", "app", 1280, 720, 0, 720, 60, false}};
  call.camera = CameraFacts{"cam-1", "Webcam", 0, 640, 480};
  RemoteStreamFacts stream;
  stream.id = "ann-screen";
  // The stream belongs to the participant with the same identity, and through it to ann.
  stream.identity = "ann-dev";
  stream.title = "Ann's screen";
  stream.width = 1280;
  stream.height = 720;
  stream.fps = 24;
  stream.audio = true;
  stream.audio_volume = 60;
  stream.audio_muted = true;
  stream.local_watchers = 1;
  call.remote_streams = {stream};
  call.viewers = {{"share-1", 2}};
  return call;
}

void fill_state(state::AppState& s) {
  cache_messages(s);
  queue_outbox(s);
  // Three users get a profile and one of them a name; cat and dan have none, though they write
  // messages, invite or take part in calls.
  for (const char* user : {"@ann:x", "@bob:x", "@eve:x"}) {
    s.profiles[user] = user_stub(user);
  }
  s.profiles["@eve:x"].name = "Eve";
  s.verified_users = {"@ann:x"};
  // Not each address in the account has its picture here: bob's avatar is missing. The fake
  // account holds no thumbnails in this test, so fetching one would fail.
  s.mxc_thumbnails.put("mxc://x/ann", "data:image/png;base64,AAAA");
  s.mxc_thumbnails.put("mxc://x/crew", "data:image/png;base64,CREW");
  s.mxc_thumbnails.put("mxc://x/home", "data:image/png;base64,HOME");
  s.mxc_thumbnails.put("mxc://x/wave", "data:image/png;base64,WAVE");
  s.mxc_thumbnails.put("mxc://x/cat", "data:image/webp;base64,CAT");
  // Falls between the second message, at 2'000'000, and the third, at 3'000'000. The direct chat's
  // mark below equals the time of its newest message, so nothing there is later than it.
  s.read_up_to["!general:x"] = 2'500'000;
  s.read_up_to["!dm-ann:x"] = 600'000;
  s.unread["!general:x"] = {3, 1};
  s.unread["!random:x"] = {2, 0};
  s.unread["!lounge:x"] = {1, 0};
  s.unread["!misc:x"] = {4, 2};
  s.unread["!reading:x"] = {5, 0};
  s.unread["!dm-ann:x"] = {2, 0};
  s.unread["!crew:x"] = {6, 0};
  s.unread["!notes:x"] = {1, 0};
  // The rules cover an endless mute, a mute with an end, and levels without a mute, on channels, a
  // server, direct chats, a group and the notes room.
  s.notify_rules["!random:x"] = records::Rule{.muted_until = records::kMutedForever};
  s.notify_rules["!club:x"] = records::Rule{.level = records::Level::mentions, .suppress_everyone = true};
  s.notify_rules["!misc:x"] = records::Rule{.muted_until = 1};
  s.notify_rules["!dm-ann:x"] = records::Rule{.level = records::Level::nothing};
  s.notify_rules["!dm-bob:x"] = records::Rule{.muted_until = records::kMutedForever};
  s.notify_rules["!crew:x"] = records::Rule{.muted_until = records::kMutedForever};
  s.notify_rules["!notes:x"] = records::Rule{.level = records::Level::mentions};
  // Names the first message after the read mark set above.
  s.marked_unread["!general:x"] = "$g3";
  // Two channels are favourites but only one has a place, so the other has to be sorted without
  // one.
  s.favourite_order = {{"!staff:x", 0.5}};
  // Earlier than the oldest message of that chat, at 450'000, so all of its messages are newer
  // than the clearing.
  s.cleared_at["!dm-ann:x"] = 400'000;
  // The first message has one emoji from three users, the own one among them, with another emoji
  // in between. Counting them therefore cannot rely on equal ones being neighbours. The last
  // reaction is on an item still in the outbox.
  for (const auto& [target, key, sender] :
       std::initializer_list<std::tuple<const char*, const char*, const char*>>{{"$g1", "👍", "@ann:x"},
                                                                                {"$g1", "👍", "@me:x"},
                                                                                {"$g1", "🎉", "@bob:x"},
                                                                                {"$g1", "👍", "@bob:x"},
                                                                                {"$g4", "❤", "@me:x"},
                                                                                {"brelk1", "👀", "@ann:x"}}) {
    // The id is joined from target, emoji and sender, which together differ for each entry.
    s.room_reactions["!general:x"].push_back(
        {std::string("$react-") + target + key + sender, target, key, sender});
  }
  s.typing["!general:x"] = {"@ann:x", "@bob:x"};
  s.typing["!dm-ann:x"] = {"@ann:x"};
  s.presence["@ann:x"] = "idle";
  s.own_status = "idle";
  s.sync_status = records::SyncStatus{"slow", 0, 2, "took 9 s", false};
  s.voice_conn = records::VoiceConnState{false, "good", std::nullopt, "sfu.x"};
  s.new_devices = {{"NEWDEV", "Laptop"}};
  s.prefs.dnd = true;

  // The same room that holds the moderator's mute on ann, so the mute applies to someone in the
  // own call.
  s.voice_room = "!lounge:x";
  s.voice = std::make_shared<CallInProgress>(call_facts());
  s.participant_user_ids = {{"ann-dev", "@ann:x"}};
  s.user_volumes["@ann:x"] = {80, false};
  // The identity without a user id has its volume under a key with the first eight characters of
  // that identity, "ghost-id".
  s.user_volumes["@ghost-id:livekit"] = {100, true};
  s.voice_ping = 42;
  s.voice_loss = 0.5F;
  s.call_stats = state::CallStats{.rtt_ms = 42,
                                  .rtt_now_ms = 40,
                                  .loss_pct = 0.5F,
                                  .jitter_ms = 2.25F,
                                  .route = "relay",
                                  .relay_proto = "udp",
                                  .relay_host = "turn.x",
                                  .network = "wifi",
                                  .history = {38, 41, 40}};
  // Ties the numbers to this call by its handle, so it has to come after `voice` is set; earlier
  // it would copy an empty handle.
  s.call_stats_of = s.voice;
  s.mic_muted = false;
  s.deafened = false;
}

// The longer speaking window is left at its default here, and the group call of variations() sets
// it.
AudioFacts audio_facts() {
  AudioFacts audio;
  audio.noise = records::NoiseMode::standard;
  audio.status.input_name = "Mic";
  audio.status.output_name = "Speakers";
  audio.mic_permission = "ok";
  audio.spoke_within_400ms = true;
  audio.monitoring = false;
  return audio;
}

// Binary mode keeps line ends as they are in the file, which a comparison of bytes needs. A
// missing file gives an empty text, so the golden test then fails and writes its actual output.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a variation of the fixed world changes before its build.
struct Variation {
  // The defaults do nothing, so a variation names just what it changes and the calls need no check
  // for an empty function, which would throw.
  std::function<void(state::AppState&)> state = [](state::AppState&) {};
  std::function<void(PeopleFacts&)> people = [](PeopleFacts&) {};
  std::function<void(AudioFacts&)> audio = [](AudioFacts&) {};
};

// The record of the fixed world, or of a variation of it.
json build_world(const Variation& variation = {}) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  state::Brelk brelk = state::make_brelk();
  auto account = std::make_shared<FakeAccount>("@me:x");
  build_account(*account);
  {
    // The block ends the lock before the build starts, so the build can take the state itself. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    auto s = brelk->try_lock();
    EXPECT_TRUE(s);
    (*s)->account = account;
    fill_state(**s);
    (*s)->alone_since = clock.now() - 95s;
    // Comes after the fixed world is filled in, so that its values win.
    variation.state(**s);
  }
  BuildOptions options;
  // The options hold a plain pointer and the callbacks hold references to locals. That works
  // because the build is run to its end before this function returns.
  options.clock = &clock;
  options.gate_user = "@brelk-gate:x";
  options.audio = [&variation] {
    AudioFacts audio = audio_facts();
    variation.audio(audio);
    return audio;
  };
  // The variation changes the facts after the fixed ones are set, as with the state and the audio.
  // The fixed call comes in from ann's direct chat, while the own user is in the lounge's call.
  options.people = [&clock, &variation] {
    PeopleFacts people;
    people.state.presence_known = true;
    people.state.call = people::CallRecord{.room = "!dm-ann:x",
                                           .peer = "@ann:x",
                                           .call_id = "call1",
                                           .since = 42,
                                           .incoming = true,
                                           .video = true};
    // ann was last active a minute before the build's clock, and bob has no such time.
    people.presence = {
        {"@ann:x", {"unavailable", "Playing chess", state::now_ms(clock.system_now()) - 60000, false}},
        {"@bob:x", {"online", "dnd", std::nullopt, true}}};
    variation.people(people);
    return people;
  };
  auto built = rt::testing::run_to_end(io, build_snapshot(brelk, options));
  // Two things can go wrong: the outer value is missing when the build did not finish, and the
  // inner one holds a failure. Both give a null record, which the golden test stops at before it
  // compares anything.
  EXPECT_TRUE(built && *built) << "the build did not finish or failed";
  return built && *built ? snapshot_json(**built) : json();
}

TEST(GoldenSnapshot, AFixedWorldGivesTheExpectedBytes) {
  const json record = build_world();
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(records::shape_problems<page::Snapshot>(record), std::vector<std::string>{});

  // Serialised as the shell sends events, indented so a difference reads line by line.
  const std::string actual = record.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
  // The expected file has to end with a line break, because one is added to the actual text.
  const std::string expected = read_file(kExpected);
  if (actual != expected) {
    // The written file holds the exact bytes compared, so it can be copied over the expected one
    // when the change is wanted. The stream is a temporary and closes at the end of its statement,
    // before the failure names the path.
    const auto written = std::filesystem::temp_directory_path() / "golden_snapshot.actual.json";
    std::ofstream(written, std::ios::binary) << actual;
    FAIL() << "the snapshot differs from " << kExpected << "; the actual output is in " << written;
  }
}

// Declared keys that no code fills yet, each with who fills it.
struct Unfilled {
  // The type and the key joined by a dot, as the coverage reports them.
  std::string key;
  std::string owner;
};

// The states one record cannot show at once.
std::vector<Variation> variations() {
  // In the call of a group, muted while speaking, the media connection moving to another server, a
  // moderator's mute on the user; the sync connection down, the home server muted.
  Variation group_call{
      .state =
          [](state::AppState& s) {
            // The voice room, the people's call and the muted room below all name the same group.
            // They have to be changed together for the variation to stay one call.
            s.voice_room = "!crew:x";
            s.mic_muted = true;
            s.voice_conn = records::VoiceConnState{true, "poor", "sfu-a.x", "sfu-b.x"};
            s.sync_status = records::SyncStatus{"offline", 5000, 3, "unreachable", true};
            s.notify_rules["!home:x"] = records::Rule{.muted_until = records::kMutedForever};
            // Starts from the fixed call and turns on the microphone error, so the rest of the
            // facts stay as they were.
            CallFacts call = call_facts();
            call.stats.mic_error = true;
            // Replaces the handle but not `call_stats_of`, so the statistics still belong to the
            // earlier call and not to this one.
            s.voice = std::make_shared<CallInProgress>(call);
          },
      .people =
          [](PeopleFacts& people) {
            people.state.call = people::CallRecord{
                .room = "!crew:x", .peer = "@ann:x", .call_id = "call2", .group = "Crew", .since = 7};
            people.state.server_muted_room = "!crew:x";
          },
      .audio =
          [](AudioFacts& audio) {
            audio.spoke_within_1500ms = true;
            audio.monitoring = true;
          }};
  // In a direct call, deafened.
  Variation direct_call{.state = [](state::AppState& s) {
    // The people's facts stay the fixed ones, whose call is in this very room, so here the own
    // voice room and the call record agree.
    s.voice_room = "!dm-ann:x";
    s.deafened = true;
  }};
  return {group_call, direct_call};
}

TEST(GoldenSnapshot, EveryDeclaredKeyIsFilledSomewhere) {
  const std::vector<Unfilled> unfilled{
      {"FileView.size", "always the empty text: the page reads the byte count from `bytes`"},
      {"PendingInvite.is_direct", "invitations to direct chats show among friends.incoming instead"},
  };
  // Collects over several records: a key counts as filled once any of them has filled it, so each
  // variation needs to bring only what the fixed world cannot show.
  records::ShapeCoverage coverage;
  EXPECT_EQ(coverage.add<page::Snapshot>(build_world()), std::vector<std::string>{});
  for (const Variation& variation : variations()) {
    EXPECT_EQ(coverage.add<page::Snapshot>(build_world(variation)), std::vector<std::string>{});
  }
  std::vector<std::string> expected;
  for (const Unfilled& entry : unfilled) {
    expected.push_back(entry.key);
  }
  // Compares in both directions and in order. A declared key that no world fills fails here, and
  // so does a listed key that has come to be filled and should leave the list.
  EXPECT_EQ(coverage.never_filled(), expected);
}

}  // namespace
}  // namespace brelk::snapshot
