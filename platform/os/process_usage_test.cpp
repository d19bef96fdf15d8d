/*
 * Runs the sampler on a made-up process table with known figures, on a path that does not exist,
 * and on the real /proc with a child started for the purpose. The made-up table uses the real id
 * of the test process, because the sampler looks itself up by that id.
 */
#include "platform/os/process_usage.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace brelk::os {
namespace {

namespace fs = std::filesystem;

// A process table of our own: this process, then `children` direct descendants with odd names.
class FakeProc {
 public:
  explicit FakeProc(int children) {
    add(::getpid(), 1, 3000);
    for (int i = 0; i < children; ++i) {
      add(100000 + i, ::getpid(), 10);
    }
  }
  ~FakeProc() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  // Writes the three files the sampler reads for a process. In stat the parent is the second field
  // after the name and the ticks are the 12th and 13th. Pss is half of Rss, so a mix-up of the two
  // would show in the results.
  void add(int pid, int parent, int rss_kib) {
    const fs::path dir = root_ / std::to_string(pid);
    fs::create_directories(dir);
    // A name with blanks and parentheses, as a program may give itself; ticks 150 + 50.
    std::ofstream(dir / "stat") << pid << " (web (process) 1) S " << parent
                                << " 0 0 0 0 0 0 0 0 0 150 50 0 0 20 0 4 0\n";
    std::ofstream(dir / "status") << "Name:\tx\nVmRSS:\t" << rss_kib << " kB\nThreads:\t4\n";
    std::ofstream(dir / "smaps_rollup") << "Rss:  " << rss_kib << " kB\nPss:  " << rss_kib / 2 << " kB\n";
  }
  fs::path root_ = fs::temp_directory_path() / ("brelk-proc-" + std::to_string(::getpid()));
};

TEST(ProcessUsage, CountsDescendantsBreadthFirstUpToSixtyFourProcesses) {
  FakeProc proc(100);
  auto usage = sample_process_usage(proc.root());
  const std::uint64_t ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  EXPECT_EQ(usage.rss_kib, 3000u);
  EXPECT_EQ(usage.pss_kib, 1500u);
  // The sampler divides by the machine's own tick rate, so the expected value does too; at 100
  // ticks a second it is 2000 ms.
  EXPECT_EQ(usage.cpu_ms, 200 * 1000 / ticks);
  EXPECT_EQ(usage.threads, 4u);
  EXPECT_EQ(usage.ui_processes, 63u);  // this process makes the 64th
  // Each child has an Rss of 10 and so a Pss of 5: the sum is 315, where resident sizes would give
  // 630.
  EXPECT_EQ(usage.ui_rss_kib, 63u * 5);
  EXPECT_GE(usage.cpus, 1u);
}

TEST(ProcessUsage, WithoutAProcessTableOnlyTheOwnFiguresAreMeasured) {
  auto usage = sample_process_usage("/nonexistent-proc");
  EXPECT_EQ(usage.rss_kib, 0u);
  EXPECT_EQ(usage.threads, 0u);
  EXPECT_EQ(usage.ui_processes, 0u);
  EXPECT_GE(usage.cpus, 1u);
}

TEST(ProcessUsage, TheRealTableFindsAChildProcess) {
  pid_t child = 0;
  char sleep_name[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_name, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  // The sample is taken while the child sleeps. The child is then killed and reaped before the
  // expectations, so a failed one leaves no process behind.
  auto usage = sample_process_usage();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_GT(usage.rss_kib, 0u);
  EXPECT_GT(usage.threads, 0u);
  EXPECT_GE(usage.ui_processes, 1u);
  EXPECT_TRUE(records::write_text(usage).starts_with(R"({"rss_kib":)"));
}

}  // namespace
}  // namespace brelk::os
