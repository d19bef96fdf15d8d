#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/matrix/store/database.h"
#include "platform/matrix/store/requested_work.h"

namespace brelk::matrix::store {

// Keeps a store's write-ahead log short without making its commits wait for it. The writer's commits no
// longer copy the log into the file; once a commit leaves the log past `threshold_pages`, a connection and
// thread of the checkpointer's own copy it without blocking anyone. A checkpoint that fails or stops short
// is logged and tried again after the next commit; the log is emptied when the checkpointer ends.
// `writer` must outlive the checkpointer.
class WalCheckpointer {
 public:
  // SQLite's own threshold for the commits' checkpoints.
  static constexpr int kDefaultThresholdPages = 1000;

  // The connection is opened on the checkpointer's thread, with the writer's passphrase, so that the store
  // opens no slower for it.
  WalCheckpointer(Database& writer, std::filesystem::path file, std::string_view passphrase,
                  int threshold_pages = kDefaultThresholdPages);
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Returns once no checkpoint is asked for or running.
  void wait_until_idle();
  // Checkpoints so far that copied the whole log.
  std::uint64_t completed();

 private:
  void committed(int log_pages);
  bool open_own(std::string& passphrase);
  bool checkpoint();

  Database& writer_;
  const std::filesystem::path file_;
  const int threshold_pages_;
  std::optional<Database> own_;            // touched only by the work's thread, then by the destructor
  std::optional<RequestedWork> requests_;  // made once the writer's commits ask for it
};

}  // namespace brelk::matrix::store
