/*
 * Exercises the audio settings and the voice test through their commands and reports each step as
 * JSON. A table of its own is bound and called as the `main` window would call it, first going
 * through the noise modes and back, then recording, playing, saving and reading the saved files.
 * Most failures are written into the report and the run goes on; a failed binding or recording
 * ends it with an error. `pass` joins the outcomes into one flag.
 */
#include "app/program/audio_settings_selftest.h"

#include <algorithm>
#include <filesystem>

#include "base/records/audio_call.h"
#include "core/audio/bench_wav.h"

namespace brelk::app {
namespace {

using nlohmann::json;

// The length the voice test records at least.
constexpr std::uint32_t kRecordSeconds = 5;

// Calls the commands of one table the way the dispatcher does: arguments checked, answers as JSON.
class CommandCaller {
 public:
  CommandCaller(const commands::CommandTable& table, commands::CallContext context)
      : table_(table), context_(std::move(context)) {}

  rt::Task<Result<json>> call(std::string_view name, json args = json::object()) const {
    const auto* entry = table_.find(name);
    // A table may hold an entry that has no handler yet, so finding the name is not enough.
    if (entry == nullptr || !entry->bound()) {
      co_return fail(std::string(name) + ": not bound");
    }
    auto decoded = commands::Args::decode(entry->spec, commands::Payload{std::move(args)});
    if (!decoded) {
      co_return fail(decoded.error());
    }
    // No co_await inside a conditional expression: g++ 12 destroys its result too early there.
    Result<commands::Answer> answer = fail("not answered");
    // An entry with a `task` is awaited and takes the arguments over; the other kind answers
    // directly and only reads them.
    if (entry->task) {
      answer = co_await entry->task(context_, std::move(*decoded));
    } else {
      answer = entry->sync(context_, *decoded);
    }
    if (!answer) {
      co_return fail(std::move(answer.error()));
    }
    if (const auto* value = std::get_if<json>(&answer->value)) {
      co_return *value;
    }
    // With exceptions off, text that is not JSON comes back as a discarded value and not as an
    // error.
    if (const auto* text = std::get_if<commands::JsonText>(&answer->value)) {
      co_return json::parse(text->text, nullptr, false);
    }
    co_return fail(std::string(name) + ": answered bytes");
  }

 private:
  const commands::CommandTable& table_;
  commands::CallContext context_;
};

// One named argument; built outside the coroutine, whose frame cannot hold the literals' arrays.
json argument(std::string_view key, json value) {
  json args = json::object();
  args[std::string(key)] = std::move(value);
  return args;
}

// True for a step that succeeded, else its error text.
json step_outcome(const Result<json>& outcome) {
  return outcome ? json(true) : json(outcome.error().chain_text());
}

// A file that cannot be read counts as zero samples, which later keeps `pass` false.
std::size_t samples_in(const std::filesystem::path& wav) {
  auto samples = audio_engine::read_bench_wav(wav.string());
  return samples ? samples->size() : 0;
}

// Tells a silent recording from a real one: samples 0, 3, 0, -1 give 2, while a long file of zeros
// gives 0.
std::size_t nonzero_in(const std::filesystem::path& wav) {
  auto samples = audio_engine::read_bench_wav(wav.string());
  return samples ? static_cast<std::size_t>(std::ranges::count_if(*samples, [](auto s) { return s != 0; }))
                 : 0;
}

}  // namespace

// `app` must live until the task ends, because the context given to each command keeps its
// address.
rt::Task<Result<json>> AudioSettingsSelftest::run_settings_selftest(shell::AppHandle& app) {
  commands::CommandTable table;
  if (auto bound = audio_.bind_commands(table, capture_); !bound) {
    co_return fail(std::move(bound.error()));
  }
  const CommandCaller commands{table, commands::CallContext{.app = &app, .window = "main"}};
  auto engine = audio_.engine();
  const records::AudioSettings before = engine->audio_settings();

  json report = json::object();
  report["noise"] = records::noise_mode_to_json(before.noise);
  bool every_mode = true;
  json modes = json::object();
  // Each round starts from `before`, so only the noise mode differs. The cast needs the names to
  // stand in the order of the enum's values, counted from zero.
  for (std::size_t i = 0; i < records::EnumNames<records::NoiseMode>::names.size(); ++i) {
    auto settings = before;
    settings.noise = static_cast<records::NoiseMode>(i);
    auto status =
        co_await commands.call("brelk_audio_settings", argument("settings", records::to_value(settings)));
    // The command has already run at this point, so a failed mode does not keep the later ones
    // from being tried.
    every_mode = every_mode && status.has_value();
    modes[std::string(records::EnumNames<records::NoiseMode>::names[i])] =
        status ? status->value("denoise", json()) : json(status.error().chain_text());
  }
  report["modes"] = std::move(modes);
  auto restored =
      co_await commands.call("brelk_audio_settings", argument("settings", records::to_value(before)));
  // Compares what the engine itself holds, so a command that reports success without restoring the
  // settings is still noticed.
  const bool unchanged = restored && engine->audio_settings() == before;
  report["unchanged"] = unchanged;

  // The counter keeps running across recordings, so only the difference counts: 1000 before and
  // 1500 after mean 500 captured frames.
  const auto frames_before = engine->frame_counters().frames;
  auto recorded = co_await commands.call("brelk_voice_test_record", argument("secs", kRecordSeconds));
  // The later steps play and save this recording, so there is no point in going on without it.
  if (!recorded) {
    co_return fail(recorded.error().context("the voice test recorded nothing"));
  }
  const auto capture_frames = engine->frame_counters().frames - frames_before;
  report["captureFrames"] = capture_frames;

  auto raw = co_await commands.call("brelk_voice_test_play", argument("kind", "raw"));
  auto heard = co_await commands.call("brelk_voice_test_play", argument("kind", "heard"));
  report["raw"] = step_outcome(raw);
  report["heard"] = step_outcome(heard);

  auto saved = co_await commands.call("brelk_voice_test_save");
  std::size_t raw_samples = 0;
  std::size_t heard_samples = 0;
  std::size_t nonzero = 0;
  // The save answers with the folder it wrote to. With any other answer the three counts stay at
  // zero and the test cannot pass.
  if (saved && saved->is_string()) {
    const std::filesystem::path folder = saved->get<std::string>();
    raw_samples = samples_in(folder / "microphone.wav");
    heard_samples = samples_in(folder / "heard.wav");
    nonzero = nonzero_in(folder / "microphone.wav");
    report["saved"] = *saved;
  } else {
    report["saved"] = saved ? json() : json(saved.error().chain_text());
  }
  report["rawSamples"] = raw_samples;
  report["heardSamples"] = heard_samples;
  report["nonzero"] = nonzero;

  auto status = co_await commands.call("brelk_audio_status");
  report["status"] = status ? *status : json(status.error().chain_text());
  // Every exit of the voice test gives back the recording and the level events.
  const bool recording_flag = audio_.checks().recording();
  const auto level_users = audio_.checks().level_listeners();
  report["recordingFlag"] = recording_flag;
  report["levelUsers"] = level_users;

  // A step counts here by having succeeded, whatever it answered. The sample counts catch a save
  // that succeeded but left empty or silent files.
  report["pass"] = every_mode && unchanged && capture_frames > 0 && raw && heard && saved &&
                   raw_samples > 0 && heard_samples > 0 && nonzero > 0 && status && !recording_flag &&
                   level_users == 0;
  co_return report;
}

}  // namespace brelk::app
