#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "core/snapshot/call_facts.h"
#include "core/snapshot/kept_calls.h"
#include "core/snapshot/kept_dms.h"
#include "core/snapshot/kept_messages.h"
#include "core/snapshot/kept_servers.h"
#include "core/snapshot/kept_users.h"
#include "core/snapshot/memo_account.h"
#include "core/snapshot/people_view.h"
#include "core/snapshot/pictures.h"
#include "core/snapshot/snapshot_record.h"
#include "core/state/app_state.h"

// The snapshot the page renders: one whole record, built anew on every call.
namespace brelk::snapshot {

struct BuildOptions {
  rt::Clock* clock = &rt::real_clock();
  std::string gate_user;  // empty: the setting
  // The audio engine's part of the voice view; defaults when absent.
  std::function<AudioFacts()> audio;
  // The people module's state and presence, copied once per build; nothing known when absent.
  std::function<PeopleFacts()> people;
  // Where avatar thumbnail fetches run, and how they ask for a publish once stored; no fetch without it.
  std::optional<rt::Executor> fetch_executor;
  std::function<void()> request_update;
  // Failed picture fetches and when each may be tried again; the publisher keeps one across builds.
  std::shared_ptr<PictureBackoff> pictures = std::make_shared<PictureBackoff>();
  // What earlier builds read of the account's rooms; the publisher keeps one across builds.
  std::shared_ptr<KeptReads> reads = std::make_shared<KeptReads>();
  // The rooms' message lists earlier builds wrote; the publisher keeps one across builds.
  std::shared_ptr<KeptMessages> messages = std::make_shared<KeptMessages>();
  // The servers' lists and entries earlier builds made; the publisher keeps one across builds.
  std::shared_ptr<KeptServers> servers = std::make_shared<KeptServers>();
  // The texts of the pieces earlier records wrote; the publisher keeps one across builds.
  std::shared_ptr<KeptRecordTexts> texts = std::make_shared<KeptRecordTexts>();
  // Who was in the rooms' calls as earlier builds worked it out; the publisher keeps one across builds.
  std::shared_ptr<KeptCalls> calls = std::make_shared<KeptCalls>();
  // The record's users as earlier builds made them; the publisher keeps one across builds.
  std::shared_ptr<KeptUsers> users = std::make_shared<KeptUsers>();
  // The direct chats' list as earlier builds made and marked it; the publisher keeps one across builds.
  std::shared_ptr<KeptDms> dms = std::make_shared<KeptDms>();
};

// The record, or "not logged in". The state lock is held only to copy what the build needs and, at the
// end, for the in-memory steps that read or write the state; every store read runs without it. A build
// whose account was signed out meanwhile answers "not logged in" rather than the old account's record.
// Pass `options` as a named value: g++ 12 may destroy a temporary argument of a coroutine called inside
// co_await twice.
rt::Task<Result<Snapshot>> build_snapshot(state::Brelk brelk, BuildOptions options);

}  // namespace brelk::snapshot
