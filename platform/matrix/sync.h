#pragma once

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

// A timeline event that the crypto layer decrypted carries this member (its encryption details) in its
// clear form; handlers see it as `EventContext::encrypted`.
inline constexpr const char* kDecryptedMember = "brelk_decrypted";

struct EventContext {
  EventKind kind;
  std::string room_id;     // empty outside rooms
  std::string membership;  // "join", "invite", "knock", "leave" for room events
  bool encrypted = false;  // the event came encrypted and was decrypted
};

using EventHandler = std::function<void(const json& event, const EventContext& context)>;

// Handlers by kind and event type ("" takes every type of that kind).
class EventHandlers {
 public:
  void add(EventKind kind, std::string type, EventHandler handler);
  // Calls the handlers for every event of a sync response, rooms in response order.
  void dispatch(const json& response) const;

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
};

// Where processed sync responses are kept; the state store implements it.
class SyncSink {
 public:
  virtual ~SyncSink() = default;
  virtual Result<std::optional<std::string>> since_token() = 0;
  // Applies a response and stores its next_batch, together.
  virtual Result<void> apply_sync(const json& response) = 0;
};

struct SyncLoopOptions {
  std::chrono::milliseconds timeout{30'000};
  std::optional<std::string> filter{};
  std::optional<std::string> set_presence{};
};

// One sync at a time from the stored since token: crypto first, then the store, then the handlers.
class Syncer {
 public:
  Syncer(Client& client, SyncSink& sink, const EventHandlers& handlers, CryptoSeam* crypto = nullptr);

  // One request and its processing; returns the response's next_batch.
  Task<Result<std::string>> sync_once(SyncLoopOptions options, bool full_state = false);

  // The request alone, from `since`: the checked answer.
  Task<Result<json>> request(std::optional<std::string> since, SyncLoopOptions options,
                             bool full_state = false);
  // Processing alone: crypto, the stores (with the token), the handlers. Returns next_batch.
  Task<Result<std::string>> process(json response);

 private:
  Client& client_;
  SyncSink& sink_;
  const EventHandlers& handlers_;
  CryptoSeam* crypto_;
};

}  // namespace brelk::matrix
