#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "base/runtime/thread_name.h"

namespace brelk::matrix::store {

// Writes a file's data out to the disk on a thread of its own while its writer goes on, so that the commit
// that waits for the disk later finds little left to write. It adds flushes and takes none away: how durable
// a commit is stays as its writer set it. A file that cannot be opened is simply not flushed early.
class LogFlusher {
 public:
  explicit LogFlusher(const std::filesystem::path& file);
  ~LogFlusher();
  LogFlusher(const LogFlusher&) = delete;
  LogFlusher& operator=(const LogFlusher&) = delete;

  // Has what is written to the file so far go out to the disk soon; requests made while a flush runs are
  // served by one more.
  void flush_soon();
  // Returns once no flush is asked for or running.
  void wait_until_idle();
  // Flushes so far that reached the disk.
  std::uint64_t flushed();

 private:
  void run(std::stop_token stop);

  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  bool requested_ = false;
  bool running_ = false;
  std::uint64_t flushed_ = 0;
  rt::NamedThread thread_;  // last: it ends before the members it uses
};

}  // namespace brelk::matrix::store
