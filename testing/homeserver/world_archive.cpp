// The world's lasting content to and from JSON, for a double that keeps its world across restarts.

#include <utility>

#include "base/text/base64.h"
#include "testing/homeserver/world.h"

namespace brelk::homeserver {

namespace {

// The number `snapshot` writes as "format" and the sole one `restore` takes, so a change to the
// saved layout that older files cannot satisfy needs a new number here.
constexpr int kFormat = 1;

// An empty optional becomes an explicit null, so its key is still present in the saved object. The
// parentheses in `json(*value)` matter when T is json itself: braces could wrap the value in a
// one-element array.
template <class T>
json optional_to_json(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// The reverse of `optional_to_json`: a missing key and a null both read as empty. Any other value
// must convert to T, or `get` throws a json exception, which `restore` turns into an error.
template <class T>
std::optional<T> optional_from_json(const json& object, const char* key) {
  // `contains` has to come first, because `at` throws on a missing key.
  if (!object.contains(key) || object.at(key).is_null())
    return std::nullopt;
  return object.at(key).get<T>();
}

}  // namespace

// The macros list the fields by name, and the names become the JSON keys. Reading uses `at`, so a
// saved object lacking a listed field throws, and a field added to a struct but not listed here is
// silently lost over a restart. Maps with string keys become JSON objects; other maps, such as
// `Room::state` with its pair key, become arrays of pairs, for example [["m.room.member",
// "@bob:x"], 4]. All converters stand outside the anonymous namespaces because the library finds
// them by argument-dependent lookup in the namespace of the type.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PasswordHash, salt, hash)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Session, user_id, device_id)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Event, data, position)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Room, id, version, timeline, state, receipts, receipts_position, typing,
                                   typing_position, aliases, published)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(User, id, password, emails, profile, account_data, room_account_data,
                                   presence, presence_position, filters, devices, device_names,
                                   device_last_seen, deactivated)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(EmailVerification, sid, client_secret, email, purpose, code, token,
                                   send_attempt, validated)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ShortLink, payload, expires, owner)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Mail, to, sid, code, link, lang)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ToDevice, event, position)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PendingMedia, owner, expires_at)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(DelayedEvent, id, room_id, sender, type, state_key, content, delay_ms,
                                   fires_at_ms)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(FallbackKey, key_id, key, used)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(DeviceKeyState, device_keys, one_time, fallback)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(KeyBackup, version, algorithm, auth_data, sessions, etag, deleted)

// Media bytes are any bytes, which a JSON text cannot hold as they are.
void to_json(json& out, const Media& media) {
  out = json{{"content_type", media.content_type},
             {"bytes", base64::encode_unpadded(base64::as_bytes(media.bytes))},
             {"file_name", media.file_name}};
}

// Without "bytes" the bytes are kept elsewhere: `restore` fills them in.
void from_json(const json& in, Media& media) {
  // When the key is missing, `media.bytes` stays as it was, which is empty for the fresh Media the
  // library makes while reading a map.
  if (in.contains("bytes")) {
    const auto bytes = base64::decode(in.at("bytes").get<std::string>());
    // This is no json exception, which is why `restore` has a second catch for
    // `std::invalid_argument`.
    if (!bytes)
      throw std::invalid_argument("media bytes are not base64");
    media.bytes.assign(bytes->begin(), bytes->end());
  }
  media.content_type = in.at("content_type").get<std::string>();
  media.file_name = in.at("file_name").get<std::string>();
}

namespace {

// The `MediaBytes::left_out` form of the media map: the same ids and keys as the full form, minus
// "bytes", so that `from_json` reads both.
json described_media(const std::map<std::string, Media>& media) {
  // Starting from an object makes a world without media save {}. A default json would be null, and
  // reading null into a map throws.
  json out = json::object();
  for (const auto& [id, item] : media)
    out[id] = json{{"content_type", item.content_type}, {"file_name", item.file_name}};
  return out;
}

}  // namespace

void to_json(json& out, const ContentReport& report) {
  out = json{{"room_id", report.room_id},
             {"event_id", report.event_id},
             {"reporter", report.reporter},
             {"reason", optional_to_json(report.reason)}};
}

// Written by hand, like the pair for `UserKeyState`, because the optional fields go through the
// null helpers above.
void from_json(const json& in, ContentReport& report) {
  report.room_id = in.at("room_id").get<std::string>();
  report.event_id = in.at("event_id").get<std::string>();
  report.reporter = in.at("reporter").get<std::string>();
  // With T = json the reason keeps whatever JSON type it was sent with: a string, a number or an
  // object.
  report.reason = optional_from_json<json>(in, "reason");
}

void to_json(json& out, const UserKeyState& keys) {
  out = json{{"devices", keys.devices},
             {"master_key", optional_to_json(keys.master_key)},
             {"self_signing_key", optional_to_json(keys.self_signing_key)},
             {"user_signing_key", optional_to_json(keys.user_signing_key)},
             {"changed_position", keys.changed_position}};
}

// The three keys may each be null, but "devices" and "changed_position" must be present with the
// right type, or the whole restore is refused.
void from_json(const json& in, UserKeyState& keys) {
  keys.devices = in.at("devices").get<std::map<std::string, DeviceKeyState>>();
  keys.master_key = optional_from_json<json>(in, "master_key");
  keys.self_signing_key = optional_from_json<json>(in, "self_signing_key");
  keys.user_signing_key = optional_from_json<json>(in, "user_signing_key");
  keys.changed_position = in.at("changed_position").get<std::uint64_t>();
}

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(KeyStore, users, backups)

json World::snapshot(MediaBytes media_bytes) const {
  // Every key here except "format" and "server_name" fills the member of the same name in
  // `restore`, which requires them all. A new lasting member therefore needs a line here, a read
  // and a move there. `relations_` is left out on purpose of the layout: it follows from the
  // events and `restore` rebuilds it.
  return json{{"format", kFormat},
              {"server_name", server_name_},
              {"position", position_},
              {"counter", counter_},
              {"users", users_},
              {"tokens", tokens_},
              {"soft_logged_out", soft_logged_out_},
              {"rooms", rooms_},
              {"events", events_},
              {"event_index", event_index_},
              {"aliases", aliases_},
              {"transactions", transactions_},
              {"event_transactions", event_transactions_},
              {"to_device", to_device_},
              {"media", media_bytes == MediaBytes::inline_base64 ? json(media_) : described_media(media_)},
              {"pending_media", pending_media_},
              {"sticker_packs", sticker_packs_},
              {"delayed", delayed_},
              {"uia_sessions", uia_sessions_},
              {"openid_tokens", openid_tokens_},
              {"keys", keys_},
              {"registration_tokens", registration_tokens_},
              {"email_verifications", email_verifications_},
              {"mails", mails_},
              {"reports", reports_},
              {"short_links", short_links_},
              {"discord_templates", discord_templates_},
              {"newcomer_codes_drawn", newcomer_codes_drawn_}};
}

// Works in three stages: read all values into locals, check that the indexes fit together, then
// move the locals into the members. Failures in the first two stages return before any member is
// touched, which is how the old world survives a bad snapshot.
Result<void> World::restore(const json& saved, const std::map<std::string, std::string>& media_bytes) {
  // `is_object` guards the `value` call, which throws on anything but an object and stands outside
  // the try block. A missing "format" yields null, which differs from the number and is refused
  // too.
  if (!saved.is_object() || saved.value("format", json()) != kFormat)
    return fail("not a saved world of this double (no format " + std::to_string(kFormat) + ")");
  // User ids, room ids and the like carry the server name, so a world is bound to it. When the key
  // is missing, the message shows null as the saved name.
  if (saved.value("server_name", json()) != server_name_)
    return fail("the saved world belongs to the server name " + saved.value("server_name", json()).dump() +
                ", not \"" + server_name_ + "\"");
  try {
    // Everything is read before anything is replaced, so a bad value leaves the world as it was.
    auto users = saved.at("users").get<decltype(users_)>();
    // `decltype` ties each read to the type of its member, so changing a member's type changes the
    // read with it. A missing key or a wrong type throws and ends in the catch blocks below.
    auto tokens = saved.at("tokens").get<decltype(tokens_)>();
    auto soft_logged_out = saved.at("soft_logged_out").get<decltype(soft_logged_out_)>();
    auto rooms = saved.at("rooms").get<decltype(rooms_)>();
    auto events = saved.at("events").get<decltype(events_)>();
    auto event_index = saved.at("event_index").get<decltype(event_index_)>();
    auto aliases = saved.at("aliases").get<decltype(aliases_)>();
    auto transactions = saved.at("transactions").get<decltype(transactions_)>();
    auto event_transactions = saved.at("event_transactions").get<decltype(event_transactions_)>();
    auto to_device = saved.at("to_device").get<decltype(to_device_)>();
    auto media = saved.at("media").get<decltype(media_)>();
    // Completes the media that were saved without their bytes. Bytes inside the snapshot win over
    // an entry in `media_bytes`.
    for (auto& [id, item] : media) {
      // Asks the saved JSON rather than testing `item.bytes` for emptiness, since a stored file of
      // zero bytes is valid and must not be looked up elsewhere.
      if (saved.at("media").at(id).contains("bytes"))
        continue;
      const auto kept = media_bytes.find(id);
      if (kept == media_bytes.end())
        return fail("the saved world has no bytes for the media " + id);
      item.bytes = kept->second;
    }
    auto pending_media = saved.at("pending_media").get<decltype(pending_media_)>();
    auto sticker_packs = saved.at("sticker_packs").get<decltype(sticker_packs_)>();
    auto delayed = saved.at("delayed").get<decltype(delayed_)>();
    auto uia_sessions = saved.at("uia_sessions").get<decltype(uia_sessions_)>();
    auto openid_tokens = saved.at("openid_tokens").get<decltype(openid_tokens_)>();
    auto keys = saved.at("keys").get<decltype(keys_)>();
    auto registration_tokens = saved.at("registration_tokens").get<decltype(registration_tokens_)>();
    auto email_verifications = saved.at("email_verifications").get<decltype(email_verifications_)>();
    auto mails = saved.at("mails").get<decltype(mails_)>();
    auto reports = saved.at("reports").get<decltype(reports_)>();
    auto short_links = saved.at("short_links").get<decltype(short_links_)>();
    auto discord_templates = saved.at("discord_templates").get<decltype(discord_templates_)>();
    auto newcomer_codes_drawn = saved.at("newcomer_codes_drawn").get<decltype(newcomer_codes_drawn_)>();
    const auto position = saved.at("position").get<std::uint64_t>();
    const auto counter = saved.at("counter").get<std::uint64_t>();
    // Indexes into the event list must point into it, or the first request that follows one crashes.
    for (const auto& [id, room] : rooms) {
      // With 3 events the valid indexes are 0 to 2, so a timeline holding 3 is refused.
      for (auto index : room.timeline)
        if (index >= events.size())
          return fail("room " + id + " names an event the saved world does not hold");
      for (const auto& [key, index] : room.state)
        if (index >= events.size())
          return fail("room " + id + " names a state event the saved world does not hold");
    }
    // An entry must name both an event in the list and a room in the snapshot, as lookups by event
    // id go on to use either.
    for (const auto& [id, place] : event_index)
      if (place.second >= events.size() || !rooms.contains(place.first))
        return fail("event " + id + " is indexed outside the saved world");

    // From here on the members are replaced, so any new check belongs above this line.
    users_ = std::move(users);
    tokens_ = std::move(tokens);
    soft_logged_out_ = std::move(soft_logged_out);
    rooms_ = std::move(rooms);
    events_ = std::move(events);
    event_index_ = std::move(event_index);
    aliases_ = std::move(aliases);
    transactions_ = std::move(transactions);
    event_transactions_ = std::move(event_transactions);
    to_device_ = std::move(to_device);
    media_ = std::move(media);
    pending_media_ = std::move(pending_media);
    sticker_packs_ = std::move(sticker_packs);
    delayed_ = std::move(delayed);
    uia_sessions_ = std::move(uia_sessions);
    openid_tokens_ = std::move(openid_tokens);
    keys_ = std::move(keys);
    registration_tokens_ = std::move(registration_tokens);
    email_verifications_ = std::move(email_verifications);
    mails_ = std::move(mails);
    reports_ = std::move(reports);
    short_links_ = std::move(short_links);
    discord_templates_ = std::move(discord_templates);
    newcomer_codes_drawn_ = std::move(newcomer_codes_drawn);
    // Both counters must come back with the content: `next_position` counts on from `position_`,
    // and starting again from 0 would hand out positions that restored events already have.
    position_ = position;
    counter_ = counter;
    // Drops the relations of the replaced world, whose indexes refer to the old event list. Going
    // through the events in ascending order then keeps the children of each parent oldest first.
    relations_.clear();
    for (std::size_t index = 0; index < events_.size(); ++index) {
      const json& data = events_[index].data;
      // Event data may be any JSON value, because `append_raw` takes it as given. What is not an
      // object, or has no "event_id", gets a null id and is passed over.
      const json id = data.is_object() ? data.value("event_id", json()) : json();
      // The index must point back to this very event. If event 0 is indexed as "$a" and a raw
      // event at 2 carries "$a" as well, the index says 0, so 2 is not recorded as a relation.
      if (id.is_string() && event_index_.contains(id.get<std::string>()) &&
          event_index_.at(id.get<std::string>()).second == index)
        index_relation(index);
    }
  } catch (const json::exception& error) {
    return fail(std::string("the saved world is malformed: ") + error.what());
  } catch (const std::invalid_argument& error) {
    return fail(std::string("the saved world is malformed: ") + error.what());
  }
  // Reached only after a full restore; the error returns above leave without announcing a change.
  changed();
  return {};
}

}  // namespace brelk::homeserver
