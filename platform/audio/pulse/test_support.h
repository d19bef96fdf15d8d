#pragma once

// Helpers for tests that run against the real sound server started by scripts/with-test-services.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace brelk::audio::testing {

using namespace std::chrono_literals;

inline constexpr auto kDeadline = 10s;

struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs a program (no shell) and collects its standard output.
inline CommandResult run(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  CommandResult result;
  if (rc != 0) {
    close(pipe_fds[0]);
    return result;
  }
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// Names no other test process uses at the same time on the shared server.
inline std::string unique_name(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// A server module loaded for one test and unloaded after it (unless the test unloads it itself).
class ScopedModule {
 public:
  ScopedModule(const std::string& name, const std::vector<std::string>& arguments) {
    std::vector<std::string> args{"pactl", "load-module", name};
    args.insert(args.end(), arguments.begin(), arguments.end());
    auto result = run(args);
    if (result.status == 0) {
      index_ = trimmed(result.out);
    }
  }
  ~ScopedModule() { unload(); }
  ScopedModule(const ScopedModule&) = delete;
  ScopedModule& operator=(const ScopedModule&) = delete;

  bool loaded() const { return !index_.empty(); }
  bool unload() {
    if (index_.empty()) {
      return false;
    }
    bool ok = run({"pactl", "unload-module", index_}).status == 0;
    index_.clear();
    return ok;
  }

 private:
  std::string index_;
};

// A null sink of the test's own at 48 kHz: nobody else plays into it or records from it.
struct TestSink {
  std::string name = unique_name("brelk_test_sink");
  ScopedModule module{"module-null-sink", {"sink_name=" + name, "rate=48000", "channels=2"}};
  std::string monitor() const { return name + ".monitor"; }
};

// Collects values from callbacks on other threads; tests wait for what they expect with a deadline.
template <typename T>
class Collector {
 public:
  void add(T value) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(value));
    }
    changed_.notify_all();
  }
  template <typename Pred>
  bool wait_until(Pred pred, std::chrono::steady_clock::duration timeout = kDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pred(items_); });
  }
  std::vector<T> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> items_;
};

// Goertzel power of one frequency relative to the signal's total power (0..1 for a pure tone).
inline double tone_share(const std::vector<double>& samples, double frequency, double rate) {
  if (samples.empty()) {
    return 0;
  }
  double w = 2 * std::numbers::pi * frequency / rate;
  double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (double x : samples) {
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
    energy += x * x;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  if (energy <= 0) {
    return 0;
  }
  return 2 * power / (energy * static_cast<double>(samples.size()));
}

// Share of periods in which the tone stands alone (judged one 10 ms period at a time, so a late
// callback on a loaded machine, which shifts the phase, does not count against the tone).
inline double periods_with_tone(const std::vector<std::vector<double>>& periods, double frequency,
                                double rate, double share = 0.9) {
  if (periods.empty()) {
    return 0;
  }
  std::size_t with = 0;
  for (const auto& p : periods) {
    with += tone_share(p, frequency, rate) > share ? 1 : 0;
  }
  return static_cast<double>(with) / static_cast<double>(periods.size());
}

inline double mean_share(const std::vector<std::vector<double>>& periods, double frequency, double rate) {
  double sum = 0;
  for (const auto& p : periods) {
    sum += tone_share(p, frequency, rate);
  }
  return periods.empty() ? 0 : sum / static_cast<double>(periods.size());
}

inline double rms_dbfs(const std::vector<double>& samples) {
  double sum = 0;
  for (double x : samples) {
    sum += x * x;
  }
  double rms = samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

// A separate process playing a sine into a sink (pacat fed through a pipe), so that it has a process
// id of its own. With `through_shell`, pacat runs as the child of a shell whose id is the one returned.
class TonePlayer {
 public:
  TonePlayer(const std::string& sink, double frequency, bool through_shell = false) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    std::string pacat = "pacat --playback --raw --device=" + sink +
                        " --format=s16le --rate=48000 --channels=1 --latency-msec=100";
    std::vector<std::string> args;
    if (through_shell) {
      args = {"sh", "-c", pacat + "; true"};
    } else {
      args = {"pacat",          "--playback",   "--raw",        "--device=" + sink,
              "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=100"};
    }
    std::vector<char*> argv;
    for (auto& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    fd_ = pipe_fds[1];
    writer_ = std::thread([this, frequency] { feed(frequency); });
  }

  // The player goes first, so a writer blocked on the full pipe gets an error and ends.
  ~TonePlayer() {
    stop_ = true;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (writer_.joinable()) {
      writer_.join();
    }
    if (fd_ >= 0) {
      close(fd_);
    }
  }

  pid_t pid() const { return pid_; }

 private:
  // Pipe writes block while pacat does not read, which paces the writer at the sink's speed.
  void feed(double frequency) {
    std::vector<std::int16_t> block(480);
    std::size_t t = 0;
    signal(SIGPIPE, SIG_IGN);
    while (!stop_) {
      for (auto& s : block) {
        s = static_cast<std::int16_t>(
            16000 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(t++) / 48000));
      }
      if (write(fd_, block.data(), block.size() * sizeof(std::int16_t)) < 0) {
        return;
      }
    }
  }

  pid_t pid_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace brelk::audio::testing
