#pragma once

// A real client library from npm as the other end of a conformance test: one of this folder's node
// scripts in a process of its own (no shell between), its output read line by line, ended with the test.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" char** environ;

namespace brelk::conformance {

class NodePeer {
 public:
  // `environment` entries are "NAME=value", added to this process's environment.
  NodePeer(std::string script, const std::vector<std::string>& environment) {
    int out[2];
    if (pipe(out) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, BRELK_CONFORMANCE_DIR);
    std::vector<std::string> added = environment;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      env.push_back(*e);
    for (auto& e : added)
      env.push_back(e.data());
    env.push_back(nullptr);
    std::string node = BRELK_NODE;
    char* argv[] = {node.data(), script.data(), nullptr};
    if (posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv, env.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~NodePeer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_)
      fclose(out_);
  }
  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;

  // The rest of the first line the peer printed that starts with `prefix`, whenever it came; nullopt
  // when the peer ended without printing one.
  std::optional<std::string> line_starting(std::string_view prefix) {
    for (std::size_t i = 0;; ++i) {
      if (i == lines_.size() && !read_line())
        return std::nullopt;
      if (lines_[i].starts_with(prefix))
        return lines_[i].substr(prefix.size());
    }
  }

  // The rest of the `n`-th line (from 0) the peer printed that starts with `prefix`, whenever it came;
  // nullopt when the peer ended before printing it.
  std::optional<std::string> nth_line_starting(std::string_view prefix, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0;; ++i) {
      if (i == lines_.size() && !read_line())
        return std::nullopt;
      if (lines_[i].starts_with(prefix) && seen++ == n)
        return lines_[i].substr(prefix.size());
    }
  }

  // The rest of every line read so far that starts with `prefix`, in order.
  std::vector<std::string> lines_starting(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines_) {
      if (line.starts_with(prefix))
        found.push_back(line.substr(prefix.size()));
    }
    return found;
  }

 private:
  bool read_line() {
    char buffer[4096];
    if (!out_ || !std::fgets(buffer, sizeof buffer, out_))
      return false;
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    lines_.push_back(std::move(line));
    return true;
  }

  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace brelk::conformance
