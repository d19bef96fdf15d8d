#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/matrix/store/requested_work.h"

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
  int fd_ = -1;
  std::optional<RequestedWork> flushes_;  // only where the file is open
};

}  // namespace brelk::matrix::store
