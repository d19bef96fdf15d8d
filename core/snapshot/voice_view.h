#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/runtime/clock.h"
#include "core/snapshot/call_facts.h"
#include "core/snapshot/user_stub.h"
#include "core/state/app_state.h"

// The snapshot's `voice`: the call the user is in, its members and its streams.
namespace brelk::snapshot {

// Frames per second of a cumulative counter, sampled at most every 0.9 s (a new key reads 0).
std::uint32_t counter_rate_per_second(std::map<std::string, state::RateSample>& samples,
                                      const std::string& key, std::uint64_t count, const rt::Clock& clock);

struct VoiceInputs {
  const CallFacts* call = nullptr;
  const AudioFacts* audio = nullptr;
  std::string own_user_id;
  std::string voice_server_id;
};

// Null unless the state holds both the call's room and its session (state lock held; writes the rate
// samples). Adds user stubs for members and stream owners to `users`.
nlohmann::json build_voice_view(state::AppState& state, const VoiceInputs& inputs, const rt::Clock& clock,
                                UserTable& users);

}  // namespace brelk::snapshot
