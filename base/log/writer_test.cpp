#include "base/log/writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "base/log/subscriber.h"
#include "base/log/test_temp_dir.h"

namespace brelk::log {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

TEST(LogWriter, LinesFromManyThreadsStayWholeInTheFile) {
  TempDir dir;
  auto writer =
      std::make_shared<LogWriter>(-1 /* refuses every write */, LogFile::open(dir.path() / "brelk.log"));
  Subscriber subscriber(Filter::parse("info", {}), writer);
  const std::string payload(3000, 'x');  // longer than one pipe-sized write would keep atomic
  constexpr int kThreads = 8;
  constexpr int kLines = 100;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          subscriber.write(Level::info, "brelk_core::test", payload, {{"thread", std::to_string(t)}});
        }
      });
    }
  }
  std::istringstream lines(read_file(dir.path() / "brelk.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_NE(line.find(" INFO brelk_core::test: " + payload + " thread="), std::string::npos) << line.size();
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace brelk::log
