// Mouth to ear: a click played into alice's microphone to the click coming out of bob's speaker, through
// two call sessions, each with its own audio engine on the sound server (capture chain on its default
// settings), the homeserver double and the media-server double on loopback with frame encryption on.
// Each person speaks into a null sink of their own and hears from another; bob's output is the null sink
// whose monitor the bench records. On loopback a program's microphone is its null sink's monitor itself;
// through devices it is a remap source over that monitor, as an echo-cancel or noise filter source is the
// microphone on many desktops, once with pass-through processing stages and once with the program's own.
// The bench records both monitors the same way, so their capture delay cancels out. Prints the median and
// 95th percentile over 100 clicks in milliseconds for each run of each route, with the sound server's
// overflows and underflows of the programs' streams, and under it how long after the mouth the clicks
// passed each hand-over of the way (alice's microphone callback, her processed frames into the call,
// bob's decoded frames into his mixer, his renders to the device), so a route that holds the sound longer
// shows where; then the routes side by side (median of the runs' medians and their spread), and once more
// on loopback with 30 ms of jitter on the media server's forwarded audio, with the share of packets that
// came too late to be played and the mixer's underruns.
// Run it under scripts/with-test-services (it needs the test sound server).
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/program_stages.h"
#include "bench/voice/call_world.h"
#include "bench/voice/hand_overs.h"
#include "core/audio/blocking.h"
#include "core/audio/click_train.h"
#include "core/audio/engine.h"
#include "core/voice/engine_call_audio.h"
#include "platform/audio/pulse/test_support.h"
#include "platform/audio/pulse_audio.h"

namespace {

using namespace std::chrono_literals;
namespace voice = brelk::voice;
using brelk::bench::percentile;
using brelk::bench::wait_until;
namespace audio = brelk::audio;
namespace engine = brelk::audio_engine;

constexpr std::size_t kDefaultClicks = 100;
constexpr std::size_t kDefaultRuns = 3;
constexpr std::size_t kRate = 48'000;
constexpr std::size_t kLeadIn = kRate * 2;  // the call settles (gate, jitter buffer) before clicks count
// Of full scale, well below what the program's processing leaves of a click: its gain control brings a
// loud voice down to peaks of about 0.12 (-18 dBFS), where a threshold of 0.1 lost some clicks.
constexpr double kDetect = 0.02;
constexpr std::size_t kQuietBefore = kRate * 100 / 1000;

using brelk::bench::Onsets;

Onsets click_onsets() {
  return Onsets(kRate, kDetect, kQuietBefore);
}

void feed_recording(Onsets& onsets, const audio::SampleBlock& block) {
  onsets.feed(block.samples<const std::int16_t>(), block.channels, Onsets::Dating::arrived);
}

// Latencies of the clicks heard: each mouth onset paired with the first ear onset after it, before the
// next click.
std::vector<double> pair_up(const std::vector<brelk::bench::OnsetClock::time_point>& mouth,
                            const std::vector<brelk::bench::OnsetClock::time_point>& ear) {
  std::vector<double> out;
  const auto window =
      std::chrono::duration<double>(static_cast<double>(engine::testing::kClickGapMin) / kRate);
  for (const auto& said : mouth) {
    auto heard = std::lower_bound(ear.begin(), ear.end(), said);
    if (heard != ear.end() && *heard - said < window) {
      out.push_back(std::chrono::duration<double, std::milli>(*heard - said).count());
    }
  }
  return out;
}

// `devices_program_processing`: through devices, with the program's own processing stages in place of
// the pass-through ones, as a user's program runs its default voice processing.
enum class Route { loopback, devices, devices_program_processing };

const char* route_name(Route route) {
  switch (route) {
    case Route::loopback:
      return "loopback";
    case Route::devices:
      return "through devices";
    case Route::devices_program_processing:
      return "through devices, program's processing";
  }
  return "";
}

brelk::Result<std::unique_ptr<audio::CaptureStream>> record(audio::AudioDevices& devices,
                                                            const std::string& device, Onsets& onsets) {
  audio::StreamOptions options;
  options.device_id = device;
  options.config = {kRate, 1, audio::SampleFormat::i16};
  options.stream_name = "bench recorder";
  auto stream = devices.open_capture(
      options, {[&onsets](const audio::SampleBlock& block) { feed_recording(onsets, block); }, {}});
  if (stream) {
    if (auto started = (*stream)->start(); !started) {
      return brelk::fail(std::move(started.error()));
    }
  }
  return stream;
}

std::shared_ptr<engine::AudioEngine> engine_on(audio::AudioDevices& devices, const std::string& input,
                                               const std::string& output, Route route) {
  auto made = std::make_shared<engine::AudioEngine>(devices, brelk::rt::real_clock(),
                                                    route == Route::devices_program_processing
                                                        ? brelk::app::program_processing_stages()
                                                        : engine::pass_through_stages());
  brelk::records::AudioSettings settings;
  settings.input = input;
  settings.output = output;
  made->apply_engine_settings(settings);
  return made;
}

// The hand-overs of one person's sound, in the order a click passes them.
struct Waypoints {
  Onsets captured = click_onsets();  // the microphone's callbacks
  Onsets sent = click_onsets();      // processed frames into the call
  Onsets received = click_onsets();  // decoded frames into the mixer
  Onsets rendered = click_onsets();  // renders handed to the output device
};

// One person's sound devices: a null sink they speak into, one they hear from, and the microphone their
// program opens: the first sink's monitor on loopback, a remap source over it through devices. The
// modules go with the person, and so do the waypoints their program's sound passes.
struct Person {
  Person(Route route, audio::AudioDevices& devices) : timed(devices, waypoints.captured, waypoints.rendered) {
    if (route != Route::loopback) {
      remap.emplace("module-remap-source",
                    std::vector<std::string>{"source_name=" + remap_name, "master=" + mouth.monitor()});
    }
  }
  bool ready() const {
    return mouth.module.loaded() && speaker.module.loaded() && (!remap || remap->loaded());
  }
  std::string microphone() const { return remap ? remap_name : mouth.monitor(); }
  std::shared_ptr<voice::CallAudio> call_audio(std::shared_ptr<engine::AudioEngine> engine,
                                               engine::BlockingPool& blocking) {
    return std::make_shared<brelk::bench::TimedCallAudio>(
        std::make_shared<voice::EngineCallAudio>(std::move(engine), blocking), waypoints.sent,
        waypoints.received);
  }

  audio::testing::TestSink mouth;
  audio::testing::TestSink speaker;
  std::string remap_name = audio::testing::unique_name("brelk_bench_mic");
  std::optional<audio::testing::ScopedModule> remap;
  Waypoints waypoints;
  brelk::bench::TimedDevices timed;
};

// Where the clicks were on their way, as medians after the mouth, and what the sender's capture chain
// took per frame: the part of the way that holds a click shows as the step that grew.
void print_hand_overs(const std::vector<brelk::bench::OnsetClock::time_point>& said, Person& alice,
                      Person& bob, const std::vector<brelk::bench::OnsetClock::time_point>& heard,
                      const engine::AudioEngine& sender) {
  const auto median = [&](const std::vector<brelk::bench::OnsetClock::time_point>& at) {
    const auto latencies = pair_up(said, at);
    return latencies.empty() ? 0.0 : percentile(latencies, 0.5);
  };
  const auto status = sender.audio_status();
  std::printf(
      "  hand-overs, median ms after the mouth: microphone callback %.1f, into the call %.1f, into the "
      "mixer %.1f, rendered %.1f, ear %.1f; capture chain per frame p99 %.1f ms, max %.1f ms\n",
      median(alice.waypoints.captured.taken()), median(alice.waypoints.sent.taken()),
      median(bob.waypoints.received.taken()), median(bob.waypoints.rendered.taken()), median(heard),
      static_cast<double>(status.capture_p99_ms), static_cast<double>(status.capture_max_ms));
}

struct RunFigures {
  double median = 0;
  double p95 = 0;
};

// One call through the media-server double, its forwarded audio held back by up to `jitter`; prints the
// figures under `label`. None when the clicks did not come through.
std::optional<RunFigures> measure(audio::AudioDevices& devices, std::size_t clicks_wanted, Route route,
                                  std::chrono::milliseconds jitter, const std::string& label) {
  Person alice_devices(route, devices);  // alice speaks into her mouth sink
  Person bob_devices(route, devices);    // bob says nothing; his speaker is the ear
  if (!alice_devices.ready() || !bob_devices.ready()) {
    std::fprintf(stderr, "mouth_to_ear: the sound devices could not be made\n");
    return std::nullopt;
  }
  const audio::testing::TestSink& mouth = alice_devices.mouth;
  const audio::testing::TestSink& ear = bob_devices.speaker;

  // Before the world: the calls' last work on the world's pool waits on it, and the world's end waits for
  // that.
  engine::BlockingPool blocking;
  auto world = brelk::bench::start_call_world("mouth_to_ear", jitter);
  if (!world) {
    return std::nullopt;
  }
  std::optional<RunFigures> figures;
  {
    auto alice_engine =
        engine_on(alice_devices.timed, alice_devices.microphone(), alice_devices.speaker.name, route);
    auto bob_engine = engine_on(bob_devices.timed, bob_devices.microphone(), ear.name, route);
    voice::testing::CallDevice alice(world->server, world->pool, world->http, world->folder, "alice");
    voice::testing::CallDevice bob(world->server, world->pool, world->http, world->folder, "bob");
    auto room = brelk::bench::shared_encrypted_room(alice, bob);
    if (!room) {
      std::fprintf(stderr, "mouth_to_ear: no room\n");
      return std::nullopt;
    }
    alice.use_audio(alice_devices.call_audio(alice_engine, blocking));
    bob.use_audio(bob_devices.call_audio(bob_engine, blocking));
    auto alice_call = alice.join(*room, voice::EngineAudio{});
    auto bob_call = bob.join(*room, voice::EngineAudio{});
    if (!alice_call || !bob_call ||
        !wait_until([&] { return bob.known_keys().contains(alice.identity()); }, 30s)) {
      std::fprintf(stderr, "mouth_to_ear: the call did not come up\n");
      return std::nullopt;
    }

    Onsets said = click_onsets();
    Onsets heard = click_onsets();
    auto mouth_recorder = record(devices, mouth.monitor(), said);
    auto ear_recorder = record(devices, ear.monitor(), heard);
    if (!mouth_recorder || !ear_recorder) {
      std::fprintf(stderr, "mouth_to_ear: cannot record the monitors\n");
      return std::nullopt;
    }
    const auto underruns_before = bob_engine->shared().mixer.underruns();
    const auto glitches = [&] {
      const auto a = alice_engine->device_glitches();
      const auto b = bob_engine->device_glitches();
      return engine::AudioEngine::DeviceGlitches{a.capture_overflows + b.capture_overflows,
                                                 a.playback_underflows + b.playback_underflows};
    };
    const auto glitches_before = glitches();
    // Short voiced bursts, each of its own pitch and after its own pause; a few more than counted, as the
    // last ones are still on their way when the count is reached.
    const engine::testing::ClickTrain train = engine::testing::voiced_click_train(clicks_wanted + 5, kLeadIn);
    std::atomic<std::size_t> played{0};
    audio::StreamOptions options;
    options.device_id = mouth.name;
    options.config = {kRate, 1, audio::SampleFormat::i16};
    options.stream_name = "bench clicks";
    const auto play = [&played, &train](const audio::MutableSampleBlock& block) {
      auto out = block.samples<std::int16_t>();
      for (std::size_t i = 0; i < block.frames; ++i) {
        const std::size_t n = played++;
        if (n < train.samples.size()) {
          out[i] = train.samples[n];
        }
      }
    };
    auto clicks = devices.open_playback(options, {play, {}});
    if (!clicks || !(*clicks)->start()) {
      std::fprintf(stderr, "mouth_to_ear: cannot play the clicks\n");
      return std::nullopt;
    }
    wait_until([&] { return said.taken().size() >= clicks_wanted + 1; }, 120s);
    std::this_thread::sleep_for(500ms);  // the last click's way through the call
    clicks->reset();
    auto latencies = pair_up(said.taken(), heard.taken());
    if (latencies.size() > clicks_wanted) {
      latencies.resize(clicks_wanted);
    }
    const auto playout = bob.run(bob_call->collect_call_diagnostics()).audio_playout;
    const auto underruns = bob_engine->shared().mixer.underruns() - underruns_before;
    const auto glitches_after = glitches();
    if (latencies.size() < clicks_wanted * 9 / 10) {
      std::fprintf(stderr, "mouth_to_ear: only %zu of %zu clicks heard (%zu said, %zu onsets heard)\n",
                   latencies.size(), clicks_wanted, said.taken().size(), heard.taken().size());
    } else {
      const auto share = [&](std::uint64_t part) {
        return playout.packets_received == 0
                   ? 0.0
                   : 100.0 * static_cast<double>(part) / static_cast<double>(playout.packets_received + part);
      };
      figures = RunFigures{percentile(latencies, 0.5), percentile(latencies, 0.95)};
      std::printf(
          "voice mouth to ear, engine to engine, %s (%zu clicks): median %.1f ms, p95 %.1f ms; late packets "
          "lost %.2f %% (%llu), packets lost %.2f %%, mixer underruns %llu, device overflows %llu, device "
          "underflows %llu\n",
          label.c_str(), latencies.size(), figures->median, figures->p95, share(playout.discarded_packets),
          static_cast<unsigned long long>(playout.discarded_packets), share(playout.packets_lost),
          static_cast<unsigned long long>(underruns),
          static_cast<unsigned long long>(glitches_after.capture_overflows -
                                          glitches_before.capture_overflows),
          static_cast<unsigned long long>(glitches_after.playback_underflows -
                                          glitches_before.playback_underflows));
      print_hand_overs(said.taken(), alice_devices, bob_devices, heard.taken(), *alice_engine);
      std::fflush(stdout);
    }
    mouth_recorder->reset();
    ear_recorder->reset();
    (void)alice.run(alice_call->leave_voice());
    (void)bob.run(bob_call->leave_voice());
  }
  return figures;
}

// Each route's median of its runs' medians and their spread, side by side; a route without a complete run
// says so.
void print_routes(const std::array<std::vector<double>, 3>& medians, std::size_t runs) {
  std::string line = "voice mouth to ear over " + std::to_string(runs) + " runs:";
  std::array<double, 3> middle{};
  for (std::size_t route = 0; route < medians.size(); ++route) {
    const auto& values = medians[route];
    line += std::string(route == 0 ? " " : "; ") + route_name(static_cast<Route>(route));
    if (values.empty()) {
      line += " no complete run";
      continue;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    middle[route] = percentile(values, 0.5);
    char figures[96];
    std::snprintf(figures, sizeof figures, " median %.1f ms (%zu runs %.1f-%.1f)", middle[route],
                  values.size(), *low, *high);
    line += figures;
  }
  if (!medians[0].empty() && !medians[1].empty()) {
    char added[48];
    std::snprintf(added, sizeof added, "; devices add %.1f ms", middle[1] - middle[0]);
    line += added;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

// Usage: brelk_bench_mouth_to_ear [clicks [runs]]
int main(int argc, char** argv) {
  const std::size_t clicks_wanted = brelk::bench::count_argument(argc, argv, kDefaultClicks);
  const std::size_t runs = brelk::bench::count_argument(argc - 1, argv + 1, kDefaultRuns);
  if (clicks_wanted == 0 || runs == 0) {
    std::fprintf(stderr, "mouth_to_ear: the numbers of clicks and runs must be positive numbers\n");
    return 2;
  }
  auto devices = audio::connect_pulse_audio("brelk mouth-to-ear bench");
  if (!devices) {
    std::fprintf(stderr, "mouth_to_ear: no sound server: %s\n", devices.error().chain_text().c_str());
    return 1;
  }
  // The routes take turns, so a change in the machine's load falls on both.
  // A run whose clicks did not come through is left out of its route's figures; the others go on.
  std::array<std::vector<double>, 3> medians;  // by route
  bool complete = true;
  for (std::size_t run = 1; run <= runs; ++run) {
    for (const Route route : {Route::loopback, Route::devices, Route::devices_program_processing}) {
      const std::string label = std::string(route_name(route)) + ", run " + std::to_string(run);
      if (const auto figures = measure(**devices, clicks_wanted, route, 0ms, label)) {
        medians[static_cast<std::size_t>(route)].push_back(figures->median);
      } else {
        complete = false;
      }
    }
  }
  print_routes(medians, runs);
  complete = measure(**devices, clicks_wanted, Route::loopback, 30ms, "loopback, 30 ms jitter") && complete;
  return complete ? 0 : 1;
}
