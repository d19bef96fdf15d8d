/*
 * Wraps the minisign command-line tool for tests. A signer creates a key pair in its own temporary
 * folder, then signs by writing the data there, running the tool and reading the signature back.
 * The process and file helpers are shared by these steps, and a failed step aborts the process
 * rather than returning an error.
 */
#include "testing/updates/signing.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/text/base64.h"

extern char** environ;

namespace brelk::testing_updates {
namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "test signer: %s\n", what.c_str());
  std::abort();
}

}  // namespace

// argv must hold at least the program name, which is looked up on PATH. The pointers in args refer
// to the caller's strings, which outlive the call, and the list must end with a null pointer.
int run_quietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With input from /dev/null, a program that prompts sees end of file instead of waiting on the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return -1;
  }
  int status = 0;
  // A signal can interrupt waitpid and make it return a negative value, so it is tried again.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child ended by a signal gives -1 as well, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string, with no error.
std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole_file(const std::filesystem::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) {
    die("cannot write " + path.string());
  }
}

TestSigner::TestSigner() {
  // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "brelk-signer-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    die("cannot make a temporary folder");
  }
  dir_ = pattern;
  auto pub = (dir_ / "key.pub").string();
  auto sec = (dir_ / "key.sec").string();
  // -W creates the key without a password, so neither this step nor later signing has to ask for
  // one.
  if (run_quietly({"minisign", "-G", "-W", "-p", pub, "-s", sec}) != 0) {
    die("minisign -G failed (is minisign installed?)");
  }
  public_key_file_ = read_whole_file(pub);
}

TestSigner::~TestSigner() {
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TestSigner::public_key_setting() const {
  std::string padded = base64::encode_unpadded(base64::as_bytes(public_key_file_));
  while (padded.size() % 4 != 0) {
    padded += '=';
  }
  return padded;
}

// Each call uses the same two file names in dir_, so calls on one signer must not overlap. The
// trusted comment is passed as a single argument without a shell, so its tabs and spaces arrive
// unchanged.
std::string TestSigner::sign(std::string_view data, std::string_view trusted_comment, bool legacy) const {
  auto file = dir_ / "payload";
  auto sig = dir_ / "payload.minisig";
  write_whole_file(file, data);
  std::vector<std::string> argv{
      "minisign", "-S",         "-s", (dir_ / "key.sec").string(), "-m", file.string(),
      "-x",       sig.string(), "-t", std::string(trusted_comment)};
  if (legacy) {
    argv.push_back("-l");
  }
  if (run_quietly(argv) != 0) {
    die("minisign -S failed");
  }
  auto text = read_whole_file(sig);
  // Removing the signature means a later call cannot pick up this one's result.
  std::filesystem::remove(sig);
  return text;
}

}  // namespace brelk::testing_updates
