/*
 * Makes the decisions that come before a stream is opened: whether its format is acceptable, how
 * much to buffer, which source to record from and which role to carry. Questions to the server
 * follow one pattern: start an operation whose callback fills a struct on the caller's stack, then
 * block in `Loop::wait()` until the answer is complete. This works only with the loop's lock held
 * and outside the event thread, which has to stay free to run the callbacks. The choices carry a
 * text that explains their outcome.
 */
#include "platform/audio/pulse/stream_setup.h"

#include <algorithm>
#include <sstream>

#include "platform/audio/pulse/device_info.h"

namespace brelk::audio::pulse {

namespace {

// Filters are rarely stacked more than twice; the limit only guards against a loop of names.
constexpr int kMaxFilterDepth = 8;

struct SourceLookup {
  const Loop* loop;
  bool found = false;
  std::optional<std::string> master;
};

// Two kinds of failure stay apart: nullopt means the query itself failed, while a result with
// `found` false means the server answered but knows no such source.
std::optional<SourceLookup> lookup_source(const Loop& loop, const std::string& name) {
  SourceLookup lookup{&loop, false, std::nullopt};
  pa_operation* op = pa_context_get_source_info_by_name(
      loop.context(), name.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* l = static_cast<SourceLookup*>(data);
        // The callback runs once with the source and once more with `eol` set to end the list; for
        // an unknown name only the ending call comes, so `found` stays false.
        if (eol == 0 && info != nullptr) {
          l->found = true;
          const char* master = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE);
          if (master != nullptr && *master != '\0') {
            l->master = master;
          }
        }
        l->loop->signal();
      },
      &lookup);
  if (!loop.wait(op)) {
    return std::nullopt;
  }
  return lookup;
}

}  // namespace

Result<void> check_config(const StreamConfig& config) {
  if (!is_stream_format(config.format)) {
    return fail("stream format " + std::string(format_name(config.format)) + " is not supported");
  }
  // Rates must be multiples of 100, which makes 10 ms a whole number of frames: 44100 passes with
  // 441 frames, 22050 is refused.
  if (config.rate < 8000 || config.rate > PA_RATE_MAX || config.rate % 100 != 0) {
    return fail("sample rate " + std::to_string(config.rate) + " Hz is not supported");
  }
  if (config.channels < 1 || config.channels > PA_CHANNELS_MAX) {
    return fail("channel count " + std::to_string(config.channels) + " is not supported");
  }
  return {};
}

pa_buffer_attr buffer_attr(Direction direction, std::size_t period_bytes) {
  constexpr auto kServerChooses = static_cast<std::uint32_t>(-1);
  // Voice latency: everything queued for playback is time the listener waits. The server keeps at least
  // twice the request size queued beyond its own latency, so requests come per half period and one
  // period is queued: a callback may come half a period late.
  const auto period = static_cast<std::uint32_t>(period_bytes);
  // All five fields start as "server chooses", and only those that matter for the direction are
  // replaced. For 1920-byte periods, playback gets `tlength` 1920 and `minreq` 960, capture gets
  // `fragsize` 1920.
  pa_buffer_attr attr{kServerChooses, kServerChooses, kServerChooses, kServerChooses, kServerChooses};
  if (direction == Direction::input) {
    attr.fragsize = period;
  } else {
    attr.tlength = period;
    attr.minreq = period / 2;
  }
  return attr;
}

std::optional<std::string> default_capture_source(const Loop& loop) {
  // The client's own default (PULSE_SOURCE, client.conf) may differ from the server's: only a stream
  // connected without a device name says which source this client's default streams really get.
  pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
  pa_stream* probe = pa_stream_new(loop.context(), "default source", &spec, nullptr);
  if (probe == nullptr) {
    return std::nullopt;
  }
  pa_stream_set_state_callback(
      probe, [](pa_stream*, void* data) { static_cast<const Loop*>(data)->signal(); }, loop.self());
  std::optional<std::string> name;
  // Starting corked keeps audio from flowing through the probe. The name can be read only once the
  // stream is ready, as the server picks the source while connecting.
  if (pa_stream_connect_record(probe, nullptr, nullptr, PA_STREAM_START_CORKED) == 0 &&
      wait_ready(loop, probe)) {
    if (const char* opened = pa_stream_get_device_name(probe); opened != nullptr && *opened != '\0') {
      name = opened;
    }
  }
  // Disconnecting changes the stream's state, so the callback is removed first.
  pa_stream_set_state_callback(probe, nullptr, nullptr);
  pa_stream_disconnect(probe);
  pa_stream_unref(probe);
  return name;
}

// Walks from filter to master until a source has none. With `remap` sitting on `mic`, the first
// round skips `remap`, the second finds no master for `mic`, and the outcome is `bypassed` with
// `mic` as the device. If a lookup fails on the way, the original `source` is returned, never a
// device halfway down the chain.
RawChoice resolve_raw_source(const Loop& loop, const std::string& source) {
  RawChoice choice{source, RawOutcome::no_filter, {}};
  std::vector<std::string> skipped;
  std::string current = source;
  for (int depth = 0; depth < kMaxFilterDepth; ++depth) {
    auto found = lookup_source(loop, current);
    if (!found || !found->found) {
      choice.outcome = RawOutcome::unavailable;
      choice.text = "the source «" + current + "» is not known to the sound server";
      choice.device_id = source;
      return choice;
    }
    if (!found->master) {
      break;
    }
    // Ends a circle of names: if a sits on b and b on a, the walk stops at b. The comparison with
    // `source` catches a source that names itself while `skipped` is still empty.
    if (std::find(skipped.begin(), skipped.end(), *found->master) != skipped.end() ||
        *found->master == source) {
      break;
    }
    // The master is looked up before stepping onto it, so `current` stays on a source the server
    // has confirmed.
    auto master = lookup_source(loop, *found->master);
    if (!master || !master->found) {
      choice.outcome = RawOutcome::unavailable;
      choice.text = "the filter «" + current + "» sits on «" + *found->master +
                    "», which the sound server does not show; opened through the filter";
      choice.device_id = source;
      return choice;
    }
    skipped.push_back(current);
    current = *found->master;
  }
  choice.device_id = current;
  if (skipped.empty()) {
    choice.text = "no processing filter of the sound server on «" + source + "»; opened as it is";
    return choice;
  }
  choice.outcome = RawOutcome::bypassed;
  std::string chain;
  for (const auto& name : skipped) {
    chain += (chain.empty() ? "«" : ", «") + name + "»";
  }
  choice.text = "skipped the processing filter " + chain + "; opened «" + current + "» directly";
  return choice;
}

// Splits the argument at whitespace and reads the words that begin with the key.
// `trigger_roles="phone,alert/event"` gives phone, alert and event, since quotes are dropped and a
// slash separates like a comma. A key with an empty value gives no roles; the default applies only
// when the key is absent.
std::vector<std::string> trigger_roles(const std::string& module_argument) {
  std::vector<std::string> roles;
  std::istringstream words(module_argument);
  std::string word;
  bool given = false;
  while (words >> word) {
    constexpr std::string_view key = "trigger_roles=";
    if (word.rfind(key, 0) != 0) {
      continue;
    }
    given = true;
    std::string value = word.substr(key.size());
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    std::replace(value.begin(), value.end(), '/', ',');
    std::istringstream parts(value);
    std::string role;
    while (std::getline(parts, role, ',')) {
      if (!role.empty()) {
        roles.push_back(role);
      }
    }
  }
  if (!given) {
    roles.push_back("phone");  // the modules' own default
  }
  return roles;
}

DuckingChoice decide_ducking(const Loop& loop, bool duck_others) {
  struct Modules {
    const Loop* loop;
    std::vector<std::string> names;
    std::vector<std::string> roles;
  } modules{&loop, {}, {}};
  pa_operation* op = pa_context_get_module_info_list(
      loop.context(),
      [](pa_context*, const pa_module_info* info, int eol, void* data) {
        auto* m = static_cast<Modules*>(data);
        if (eol != 0 || info == nullptr) {
          m->loop->signal();
          return;
        }
        std::string name = info->name != nullptr ? info->name : "";
        if (name == "module-role-ducking" || name == "module-role-cork") {
          m->names.push_back(name);
          for (auto& role : trigger_roles(info->argument != nullptr ? info->argument : "")) {
            m->roles.push_back(std::move(role));
          }
        }
      },
      &modules);
  // Waits even when `duck_others` makes the answer irrelevant, because the callback writes into
  // the local `modules`.
  bool listed = loop.wait(op);

  DuckingChoice choice;
  if (duck_others) {
    choice.role = "phone";
    choice.outcome = DuckingOutcome::ducks_others;
    choice.text = "the stream carries the communication role \"phone\"";
    return choice;
  }
  // This and the other returns that set only a text keep the default outcome, `opted_out`.
  if (!listed) {
    choice.text = "the stream carries no role; the server's modules could not be read";
    return choice;
  }
  if (modules.names.empty()) {
    choice.text = "the stream carries no role; the sound server runs no role-based ducking";
    return choice;
  }
  // These two names make a module react to streams that carry no role, so leaving the role out
  // cannot prevent ducking.
  bool every_stream = std::any_of(modules.roles.begin(), modules.roles.end(),
                                  [](const std::string& r) { return r == "no_role" || r == "any_role"; });
  std::string list;
  for (const auto& r : modules.roles) {
    list += (list.empty() ? "" : ",") + r;
  }
  if (every_stream) {
    choice.outcome = DuckingOutcome::not_possible;
    choice.text = "the sound server's ducking reacts to streams without a role (" + list + ")";
    return choice;
  }
  choice.text = "the stream carries no role that the server's ducking reacts to (" + list + ")";
  return choice;
}

// Call this only after the stream has begun connecting, because an unconnected stream counts as
// failed. The stream also needs a state callback that signals the loop, or the wait would not wake
// when it becomes ready.
Result<void> wait_ready(const Loop& loop, pa_stream* stream) {
  for (;;) {
    pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
      return {};
    }
    if (!PA_STREAM_IS_GOOD(state)) {
      return fail(stream_error(loop));
    }
    loop.wait_signal();
  }
}

std::string stream_error(const Loop& loop) {
  // A lost connection takes its streams down with it, so it is checked first and named as the
  // cause.
  if (!loop.context_alive()) {
    return "sound server connection lost: " + loop.last_error();
  }
  return loop.last_error();
}

}  // namespace brelk::audio::pulse
