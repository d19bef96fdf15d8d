/*
 * Keeps each thread's full name in thread-local storage and gives the kernel a shortened copy; a
 * thread not named here reads the kernel's name once and caches it.
 */
#include "base/runtime/thread_name.h"

#include <pthread.h>

#include <array>

namespace brelk::rt {
namespace {

thread_local std::string t_full_name;
thread_local bool t_name_known = false;

bool is_continuation_byte(char c) {
  // UTF-8 continuation bytes have the form 10xxxxxx.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string truncate_thread_name(std::string_view full, std::size_t max_bytes) {
  // A NUL would end the name for the kernel anyway.
  full = full.substr(0, full.find('\0'));
  if (full.size() <= max_bytes) {
    return std::string(full);
  }
  // full[cut] is the first byte dropped; while it continues a character, the cut moves back. With
  // 14 ASCII bytes before D0 B6, index 15 holds B6, so the cut becomes 14.
  std::size_t cut = max_bytes;
  while (cut > 0 && is_continuation_byte(full[cut])) {
    --cut;
  }
  return std::string(full.substr(0, cut));
}

void set_current_thread_name(std::string_view full) {
  t_full_name = std::string(full);
  t_name_known = true;
  const std::string kernel_name = truncate_thread_name(full);
  pthread_setname_np(pthread_self(), kernel_name.c_str());
}

std::string_view current_thread_name() {
  if (!t_name_known) {
    std::array<char, kKernelThreadNameBytes + 1> buffer{};
    if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) == 0) {
      t_full_name = buffer.data();
    }
    t_name_known = true;
  }
  // The view points into thread-local storage, so it lasts until this thread is renamed or ends.
  return t_full_name;
}

}  // namespace brelk::rt
