// CPU per 10 ms frame of the model-based noise suppression, as a share of one core (real-time factor),
// beside the capture chain's own total with pass-through stages: RNNoise with either weight set, and the
// DeepFilterNet 3 pipeline on OpenCV DNN with three networks of the published model's size (about 2.1
// million weights, recurrent cells written out), made by the tests' model script.
// Usage: brelk_voice_models_bench [seconds of audio] [rnnoise|dfn]

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "core/audio/capture_chain.h"
#include "core/audio/engine_shared.h"
#include "core/voice_models/dfn_loader.h"
#include "core/voice_models/rnnoise.h"

namespace {

using namespace brelk::voice_models;

// CPU time used so far by the calling thread, in microseconds. Time spent waiting, or work done on
// other threads, is not in it, so callers take the difference of two readings around their loop.
double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Speech-like harmonics with pauses over steady noise, in the 16-bit range.
std::vector<float> microphone(int seconds) {
  // Mono at 48 kHz, so 30 seconds make 1,440,000 samples.
  std::vector<float> out(static_cast<std::size_t>(seconds) * 48000);
  // The fixed seed gives the same noise on each run, so the figures of two runs come from the same
  // input.
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / 48000;
    double voice = 0;
    for (int h = 1; h <= 12; ++h) {
      voice += std::sin(2 * std::numbers::pi * 140 * h * t) / h;
    }
    seed = seed * 1664525 + 1013904223;
    // The top 24 bits of the seed become a value from 0 up to 1, then noise of at most 0.025 of
    // full scale either way.
    double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.05;
    // The voice sounds for the first 1.2 s of each 2 s and the noise goes on through the pause, so
    // the models get both speech and noise alone.
    out[i] = static_cast<float>(32767 * ((std::fmod(t, 2.0) < 1.2 ? 0.2 * voice : 0) + noise));
  }
  return out;
}

// Both times are microseconds per frame, and a frame lasts 10,000 us: 500 us gives RTF 0.050, and
// with a chain of 100 us it is 0.060.
void report(const char* name, double us, double chain_us) {
  std::printf("%-44s %8.1f us per 10 ms frame = RTF %.3f (capture chain %.1f us, with it RTF %.3f)\n", name,
              us, us / 10000.0, chain_us, (us + chain_us) / 10000.0);
}

double rnnoise_us(RnnoiseWeights weights, const std::vector<float>& mic) {
  auto r = Rnnoise::create(weights);
  std::array<float, kFrame> out{};
  // Whole frames only; a remainder shorter than a frame is left out.
  std::size_t frames = mic.size() / kFrame;
  // Read after the weights are set up, so only the per-frame work is counted.
  double start = thread_cpu_us();
  for (std::size_t f = 0; f < frames; ++f) {
    r->process(std::span<const float, kFrame>(mic.data() + f * kFrame, kFrame), out);
  }
  return (thread_cpu_us() - start) / static_cast<double>(frames);
}

// Makes the networks with the script, loads them and times one instance over the whole signal. Any
// step that fails ends the program with status 1, so no figure is printed for it.
double dfn_us(const std::vector<float>& mic) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("brelk-dfn-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string command = std::string(BRELK_PYTHON) + " " + BRELK_MODEL_SCRIPTS +
                        "/make_models.py dfn_published_size " + dir.string();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the bench models\n");
    std::exit(1);
  }
  std::ifstream in(dir / "dfn_bench.tar.gz", std::ios::binary);
  // The whole archive is read into memory, as its folder is removed before the model is loaded
  // from these bytes.
  std::vector<std::uint8_t> archive{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(dir);
  auto model = load_dfn_model(*opencv_engine(), archive, DfnThresholds{});
  if (!model) {
    std::fprintf(stderr, "DeepFilterNet: %s\n", model.error().c_str());
    std::exit(1);
  }
  auto instance = (*model)->instance();
  (*instance)->set_atten_limit(24);
  (*instance)->set_hf_floor(0.708F);
  std::array<float, kFrame> frame{};
  std::array<float, kFrame> out{};
  std::size_t frames = mic.size() / kFrame;
  double start = thread_cpu_us();
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t i = 0; i < kFrame; ++i) {
      // This pipeline is fed samples scaled to between -1 and 1, while RNNoise above gets them in
      // the 16-bit range.
      frame[i] = mic[f * kFrame + i] / 32768.0F;
    }
    if (!(*instance)->process(frame, out)) {
      std::fprintf(stderr, "DeepFilterNet frame failed\n");
      std::exit(1);
    }
  }
  return (thread_cpu_us() - start) / static_cast<double>(frames);
}

double chain_us(const std::vector<float>& mic) {
  using namespace brelk::audio_engine;
  EngineShared shared(brelk::rt::real_clock(), pass_through_stages());
  std::size_t frames = mic.size() / kFrame;
  double start = thread_cpu_us();
  for (std::size_t f = 0; f < frames; ++f) {
    Frame frame{};
    // The chain takes integer samples; this rounding falls inside the timed part.
    for (std::size_t i = 0; i < kFrame; ++i) {
      frame[i] = round_to_i16(mic[f * kFrame + i]);
    }
    process_capture_frame(shared, frame);
  }
  return (thread_cpu_us() - start) / static_cast<double>(frames);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  std::vector<float> mic = microphone(seconds);
  std::string only = argc > 2 ? argv[2] : "";
  // Measured once and set beside each model's figure.
  double chain = chain_us(mic);
  // Each name switches off the other model, so without a second argument, or with some other word,
  // both are run.
  if (only != "dfn") {
    report("RNNoise, small weights (limit RTF 0.10)", rnnoise_us(RnnoiseWeights::small, mic), chain);
    report("RNNoise, large weights", rnnoise_us(RnnoiseWeights::large, mic), chain);
  }
  if (only != "rnnoise") {
    report("DeepFilterNet 3 pipeline (limit RTF 0.10)", dfn_us(mic), chain);
  }
  return 0;
}
