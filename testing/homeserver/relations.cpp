// Relations between events: the /relations and /threads endpoints and the aggregations bundled into
// served events (thread summaries, the latest edit, references).

#include <algorithm>

#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

constexpr std::size_t kDefaultPage = 5;
constexpr std::size_t kMaxPage = 1000;
constexpr int kMaxRecursion = 3;

// Missing keys, values of other types and non-objects all give an empty string, so an event
// lacking a field simply fails the comparisons below.
std::string text_of(const json& value, const char* key) {
  const json* found = value.is_object() && value.contains(key) ? &value.at(key) : nullptr;
  return found && found->is_string() ? found->get<std::string>() : "";
}

// Returns a reference into the event itself, or to a static empty object, so the result is valid
// as long as the event is.
const json& relates_to(const json& event) {
  static const json none = json::object();
  if (!event.is_object() || !event.contains("content") || !event["content"].is_object())
    return none;
  const json& content = event["content"];
  auto found = content.find("m.relates_to");
  return found != content.end() && found->is_object() ? *found : none;
}

// Those who left or were banned still pass, while an invited user or a stranger doesn't.
bool readable(const std::string& membership) {
  return membership == "join" || membership == "leave" || membership == "ban";
}

// A page size from the query: the default when absent, refused when not a positive number.
std::optional<std::size_t> page_limit(const std::map<std::string, std::string>& query) {
  auto found = query.find("limit");
  if (found == query.end())
    return kDefaultPage;
  const std::string& text = found->second;
  // At most nine digits are let through, so the largest value, 999999999, fits even a 32-bit
  // unsigned long and stoul can't throw. A limit of 5000 is valid and is cut to 1000.
  if (text.empty() || text.size() > 9 ||
      !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto value = static_cast<std::size_t>(std::stoul(text));
  if (value == 0)
    return std::nullopt;
  return std::min(value, kMaxPage);
}

// Of several edits the latest wins: by origin_server_ts, then by the larger event id.
bool later_edit(const json& a, const json& b) {
  // An event without a timestamp counts as 0 and so loses to one with a positive timestamp.
  const auto ts_a = a.value("origin_server_ts", std::int64_t{0});
  const auto ts_b = b.value("origin_server_ts", std::int64_t{0});
  if (ts_a != ts_b)
    return ts_a > ts_b;
  return text_of(a, "event_id") > text_of(b, "event_id");
}

}  // namespace

// Gives indexes into the world's events, in the order the relation index lists them. Callers take
// the last one as the newest, so that order matters. An empty rel_type matches every relation.
std::vector<std::size_t> Handlers::children(const std::string& event_id, std::string_view rel_type) const {
  std::vector<std::size_t> found;
  auto parent = w_.event_index_.find(event_id);
  auto listed = w_.relations_.find(event_id);
  if (parent == w_.event_index_.end() || listed == w_.relations_.end())
    return found;
  for (std::size_t index : listed->second) {
    const json& child = w_.events_[index].data;
    const json& relation = relates_to(child);  // gone once the child is redacted
    // The index may still list a child whose relation is gone, so the event itself is checked
    // again. A child in another room than its parent is left out as well.
    if (text_of(relation, "event_id") != event_id || text_of(child, "room_id") != parent->second.first)
      continue;
    if (!rel_type.empty() && text_of(relation, "rel_type") != rel_type)
      continue;
    found.push_back(index);
  }
  return found;
}

// Collects what is served under m.relations for one event, or nothing when there is neither a
// thread, an edit nor a reference. The thread part depends on the session's user, so a bundle
// can't be shared between users.
std::optional<json> Handlers::bundled_relations(std::size_t index, bool with_thread) const {
  const json& event = w_.events_[index].data;
  const std::string event_id = text_of(event, "event_id");
  if (event_id.empty() || !w_.event_index_.contains(event_id) || event.contains("state_key"))
    return std::nullopt;
  json bundle = json::object();

  if (with_thread) {
    const auto thread = children(event_id, "m.thread");
    if (!thread.empty()) {
      // Writing the root counts as taking part, even without a reply.
      bool participated = text_of(event, "sender") == session_.user_id;
      for (std::size_t reply : thread)
        participated = participated || text_of(w_.events_[reply].data, "sender") == session_.user_id;
      // The latest reply is taken without its bundle and then given one built with with_thread
      // off. That keeps its edit and references but stops the nesting at one level.
      json latest = present_unbundled(thread.back());
      if (auto own = bundled_relations(thread.back(), false))
        latest["unsigned"]["m.relations"] = std::move(*own);
      bundle["m.thread"] = {{"latest_event", std::move(latest)},
                            {"count", thread.size()},
                            {"current_user_participated", participated}};
    }
  }

  // An edit counts when its sender and type are the original's and the original is no edit itself; a
  // redacted original shows no edit.
  const bool editable = text_of(relates_to(event), "rel_type") != "m.replace" &&
                        !(event.contains("unsigned") && event["unsigned"].contains("redacted_because"));
  if (editable) {
    // Points into the world's events and is copied into the bundle only once the winner is known.
    const json* latest_edit = nullptr;
    for (std::size_t edit : children(event_id, "m.replace")) {
      const json& candidate = w_.events_[edit].data;
      if (candidate.contains("state_key") || text_of(candidate, "sender") != text_of(event, "sender") ||
          text_of(candidate, "type") != text_of(event, "type"))
        continue;
      // An encrypted edit carries its new content inside the ciphertext, where the server can't
      // look for it, so only plain edits must show an m.new_content object.
      if (text_of(candidate, "type") != "m.room.encrypted" &&
          !(candidate["content"].contains("m.new_content") &&
            candidate["content"]["m.new_content"].is_object()))
        continue;
      if (!latest_edit || later_edit(candidate, *latest_edit))
        latest_edit = &candidate;
    }
    if (latest_edit)
      bundle["m.replace"] = *latest_edit;
  }

  // References are listed by id alone and, unlike edits, from any sender and of any event type.
  json references = json::array();
  for (std::size_t reference : children(event_id, "m.reference"))
    references.push_back({{"event_id", w_.events_[reference].data["event_id"]}});
  if (!references.empty())
    bundle["m.reference"] = {{"chunk", std::move(references)}};

  if (bundle.empty())
    return std::nullopt;
  return bundle;
}

// Access is checked before the event is looked up, so an outsider gets 403 whether or not the
// event exists. The matching children are then gathered in full, sorted and cut to the page.
Reply Handlers::relations(const std::string& room_id, const std::string& event_id,
                          const std::string& rel_type, const std::string& event_type) {
  Room* room = find_room(room_id);
  if (!room || !readable(membership(*room, session_.user_id)))
    return error_reply(403, "M_FORBIDDEN", "You aren't a member of the room");
  auto parent = w_.event_index_.find(event_id);
  if (parent == w_.event_index_.end() || parent->second.first != room_id)
    return error_reply(404, "M_NOT_FOUND", "Event not found");
  const auto& query = call_.query;
  const std::string dir = query.contains("dir") ? query.at("dir") : "b";
  if (dir != "b" && dir != "f")
    return error_reply(400, "M_INVALID_PARAM", "Unknown dir");
  const auto limit = page_limit(query);
  if (!limit)
    return error_reply(400, "M_INVALID_PARAM", "Invalid limit");
  std::optional<std::uint64_t> from;
  std::optional<std::uint64_t> to;
  // The pointers let one loop fill both bounds. An absent token leaves its bound empty, which
  // in_range treats as open.
  for (auto [key, token] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
    if (!query.contains(key))
      continue;
    *token = parse_stream_token(query.at(key));
    if (!*token)
      return error_reply(400, "M_INVALID_PARAM", std::string("Invalid ") + key + " token");
  }
  const bool recurse = query.contains("recurse") && query.at("recurse") == "true";
  if (query.contains("recurse") && query.at("recurse") != "true" && query.at("recurse") != "false")
    return error_reply(400, "M_INVALID_PARAM", "recurse must be true or false");

  // The matching children, and with `recurse` theirs in turn (at most three levels down).
  std::vector<std::size_t> found;
  int depth = 0;
  std::vector<std::string> level{event_id};
  // Walks level by level: the ids found in one round are the parents of the next. Without recurse
  // there is one round, and a level without children ends the walk early.
  for (int generation = 1; generation <= (recurse ? kMaxRecursion : 1) && !level.empty(); ++generation) {
    std::vector<std::string> next;
    for (const auto& id : level) {
      for (std::size_t index : children(id, rel_type)) {
        const json& child = w_.events_[index].data;
        // The id is queued before the event type is tested, so a child of another type is left out
        // of the answer but its own children are still visited. A rel_type, in contrast, limits
        // the walk itself.
        next.push_back(text_of(child, "event_id"));
        if (!event_type.empty() && text_of(child, "type") != event_type)
          continue;
        found.push_back(index);
        // Holds the deepest level that gave a match, counted before paging, so it may exceed what
        // this page shows.
        depth = generation;
      }
    }
    level = std::move(next);
  }
  // Levels don't follow stream order: an edit of the first reply, found in round two, may be older
  // than the second reply, found in round one.
  std::ranges::sort(
      found, [&](std::size_t a, std::size_t b) { return w_.events_[a].position < w_.events_[b].position; });
  if (dir == "b")
    std::ranges::reverse(found);

  // Tokens are stream positions: backwards a page holds what lies before `from`, forwards what lies at or
  // after it; `to` bounds the other end the same way.
  auto in_range = [&](std::uint64_t position) {
    if (dir == "b")
      return (!from || position < *from) && (!to || position >= *to);
    return (!from || position >= *from) && (!to || position < *to);
  };
  json chunk = json::array();
  std::optional<std::string> next_batch;
  for (std::size_t index : found) {
    const auto position = w_.events_[index].position;
    if (!in_range(position))
      continue;
    // Tested before adding, so next_batch is set only when at least one more event is in range. A
    // last page that is exactly full gets none.
    if (chunk.size() == *limit) {
      // The token must let the next page start with this very event. Backwards the bound is
      // exclusive, hence the extra 1: an event at position 5 gives token 6, and 5 is less than 6.
      // Forwards the bound is inclusive and 5 itself will do.
      next_batch = stream_token(dir == "b" ? w_.events_[index].position + 1 : position);
      break;
    }
    chunk.push_back(present(index));
  }
  json body = {{"chunk", std::move(chunk)}};
  if (next_batch)
    body["next_batch"] = *next_batch;
  if (query.contains("from"))
    body["prev_batch"] = query.at("from");
  if (recurse)
    body["recursion_depth"] = depth;
  return Reply{.body = std::move(body)};
}

// Builds the whole list of the room's threads on each request and then cuts out a page, so `from`
// refers to a thread's activity and not to its root's position.
Reply Handlers::threads(const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room || !readable(membership(*room, session_.user_id)))
    return error_reply(403, "M_FORBIDDEN", "You aren't a member of the room");
  const auto& query = call_.query;
  const std::string include = query.contains("include") ? query.at("include") : "all";
  if (include != "all" && include != "participated")
    return error_reply(400, "M_INVALID_PARAM", "include must be all or participated");
  const auto limit = page_limit(query);
  if (!limit)
    return error_reply(400, "M_INVALID_PARAM", "Invalid limit");
  std::optional<std::uint64_t> from;
  if (query.contains("from")) {
    from = parse_stream_token(query.at("from"));
    if (!from)
      return error_reply(400, "M_INVALID_PARAM", "Invalid from token");
  }

  // Thread roots by their latest activity, the most recent first.
  struct Thread {
    std::size_t root;
    std::uint64_t activity;
  };
  std::vector<Thread> found;
  for (std::size_t index : room->timeline) {
    const json& event = w_.events_[index].data;
    const std::string id = text_of(event, "event_id");
    // A quick way past events nothing relates to; children() then decides whether any relation is
    // a thread reply.
    if (id.empty() || !w_.relations_.contains(id))
      continue;
    const auto replies = children(id, "m.thread");
    if (replies.empty())
      continue;
    if (include == "participated") {
      bool participated = text_of(event, "sender") == session_.user_id;
      for (std::size_t reply : replies)
        participated = participated || text_of(w_.events_[reply].data, "sender") == session_.user_id;
      if (!participated)
        continue;
    }
    // The last reply's position stands for the thread's activity. Edits and reactions aren't
    // thread children and don't move it up.
    found.push_back({index, w_.events_[replies.back()].position});
  }
  std::ranges::sort(found, [](const Thread& a, const Thread& b) { return a.activity > b.activity; });

  json chunk = json::array();
  std::optional<std::string> next_batch;
  for (const Thread& thread : found) {
    // A thread that gets a new reply between two requests moves to or above the bound and is
    // skipped here.
    if (from && thread.activity >= *from)
      continue;
    if (chunk.size() == *limit) {
      // The bound is exclusive, so a next thread with activity 7 gives token 8 and opens the
      // following page.
      next_batch = stream_token(thread.activity + 1);
      break;
    }
    chunk.push_back(present(thread.root));
  }
  json body = {{"chunk", std::move(chunk)}};
  if (next_batch)
    body["next_batch"] = *next_batch;
  return Reply{.body = std::move(body)};
}

}  // namespace brelk::homeserver
