#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/matrix/client.h"

namespace brelk::matrix {

// Where an event came from in a sync response.
enum class EventKind {
  timeline,
  state,
  stripped_state,  // invite and knock state
  ephemeral,       // typing, receipts
  room_account_data,
  global_account_data,
  to_device,
  presence,
};

struct EventContext {
  EventKind kind;
  std::string room_id;     // empty outside rooms
  std::string membership;  // "join", "invite", "knock", "leave" for room events
  // For a timeline event that arrived encrypted and was decrypted: {sender_key, device_id, session_id,
  // authenticated}. Null for everything else, including encrypted events that could not be read.
  const json* encryption = nullptr;
  // The event came encrypted and was decrypted.
  bool encrypted() const { return encryption != nullptr; }
};

// Where a timeline event sits in a sync answer: its rooms section ("join", "leave"), its room, and its
// index in that room's timeline.
struct TimelinePlace {
  std::string membership;
  std::string room_id;
  std::size_t index = 0;
  auto operator<=>(const TimelinePlace&) const = default;
};

// Encryption info of decrypted timeline events, by where they sit. Not by event id: the server picks the
// ids, and a plain event that reuses a decrypted one's id must not pass as encrypted.
using EncryptionInfos = std::map<TimelinePlace, json>;

using EventHandler = std::function<void(const json& event, const EventContext& context)>;

// Handlers by kind and event type ("" takes every type of that kind).
class EventHandlers {
 public:
  void add(EventKind kind, std::string type, EventHandler handler);
  // Calls the handlers for every event of a sync response, rooms in response order. Timeline events
  // listed in `encryption` are handed over with their encryption info.
  void dispatch(const json& response, const EncryptionInfos& encryption = {}) const;

 private:
  void deliver(const json& event, const EventContext& context) const;
  std::multimap<std::pair<EventKind, std::string>, EventHandler> handlers_;
};

// What end-to-end encryption needs from the sync loop. Called before the stores and handlers see a
// response, so room keys that arrive with it can decrypt its timeline.
class CryptoSeam {
 public:
  virtual ~CryptoSeam() = default;
  virtual Task<Result<void>> receive_to_device(const json& events) = 0;
  virtual Task<Result<void>> device_lists(const json& changed, const json& left) = 0;
  virtual Task<Result<void>> one_time_key_counts(const json& counts) = 0;
  // A room's m.room.encryption state as seen in this response.
  virtual Task<Result<void>> room_encryption(const std::string& room_id, const json& content) = 0;

  struct Decrypted {
    json event;       // the sync event with the decrypted type and content
    json encryption;  // as EventContext::encryption
  };
  // An m.room.encrypted timeline event as the event it carries; nullopt when it cannot be read (yet).
  virtual Task<std::optional<Decrypted>> decrypt_timeline_event(const std::string& room_id,
                                                                const json& event) {
    (void)room_id;
    (void)event;
    co_return std::nullopt;
  }
};

// Where processed sync responses are kept; the state store implements it.
class SyncSink {
 public:
  virtual ~SyncSink() = default;
  virtual Result<std::optional<std::string>> since_token() = 0;
  // Applies a response and stores its next_batch, together.
  virtual Result<void> apply_sync(const json& response) = 0;
};

// The longest sync token taken from an answer.
inline constexpr std::size_t kMaxSyncTokenBytes = 4096;

struct SyncLoopOptions {
  std::chrono::milliseconds timeout{30'000};
  std::optional<std::string> filter{};
  std::optional<std::string> set_presence{};
};

// One sync request from `since` (none: the first, which waits for nothing): the answer, checked to carry
// a next_batch the next request can send.
Task<Result<json>> request_sync(Client& client, std::optional<std::string> since, SyncLoopOptions options,
                                bool full_state = false);

// One sync at a time from the stored since token: crypto first, then the store, then the handlers. The
// store keeps encrypted events as they came; handlers see them decrypted where the keys allow.
class Syncer {
 public:
  Syncer(Client& client, SyncSink& sink, const EventHandlers& handlers, CryptoSeam* crypto = nullptr);

  // One request and its processing; returns the response's next_batch.
  Task<Result<std::string>> sync_once(SyncLoopOptions options, bool full_state = false);

  // The request alone, from `since`: the checked answer.
  Task<Result<json>> request(std::optional<std::string> since, SyncLoopOptions options,
                             bool full_state = false);
  // Processing alone: crypto, the stores (with the token), the handlers. Returns next_batch. The
  // timelines are left decrypted in place where the keys allow.
  Task<Result<std::string>> process(json& response);

 private:
  Client& client_;
  SyncSink& sink_;
  const EventHandlers& handlers_;
  CryptoSeam* crypto_;
};

}  // namespace brelk::matrix
