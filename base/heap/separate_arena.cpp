#include "base/heap/separate_arena.h"

#include <array>
#include <cstddef>

// jemalloc's control calls. They resolve only where jemalloc is the process's heap (the program and the
// benches link it); libraries link this into tests that run on the C library's heap or a sanitizer's.
extern "C" {
int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value, std::size_t new_size)
    __attribute__((weak));
int mallctlnametomib(const char* name, std::size_t* mib, std::size_t* length) __attribute__((weak));
int mallctlbymib(const std::size_t* mib, std::size_t length, void* old_value, std::size_t* old_size,
                 void* new_value, std::size_t new_size) __attribute__((weak));
}

namespace brelk::heap {
namespace {

// The separate arena and the key of the thread's arena setting, made once; none where the heap has no arenas.
struct SeparateArena {
  unsigned arena = 0;
  std::array<std::size_t, 2> thread_arena_key{};
  bool made = false;
};

const SeparateArena& separate_arena() {
  static const SeparateArena made = [] {
    SeparateArena separate;
    if (mallctl == nullptr || mallctlnametomib == nullptr || mallctlbymib == nullptr)
      return separate;
    std::size_t size = sizeof(separate.arena);
    std::size_t key_length = separate.thread_arena_key.size();
    separate.made = mallctl("arenas.create", &separate.arena, &size, nullptr, 0) == 0 &&
                    mallctlnametomib("thread.arena", separate.thread_arena_key.data(), &key_length) == 0;
    return separate;
  }();
  return made;
}

}  // namespace

SeparateArenaScope::SeparateArenaScope() {
  const SeparateArena& separate = separate_arena();
  if (!separate.made)
    return;
  unsigned arena = separate.arena;
  std::size_t size = sizeof(previous_);
  switched_ = mallctlbymib(separate.thread_arena_key.data(), separate.thread_arena_key.size(), &previous_,
                           &size, &arena, sizeof(arena)) == 0;
}

SeparateArenaScope::~SeparateArenaScope() {
  if (!switched_)
    return;
  const SeparateArena& separate = separate_arena();
  mallctlbymib(separate.thread_arena_key.data(), separate.thread_arena_key.size(), nullptr, nullptr,
               &previous_, sizeof(previous_));
}

}  // namespace brelk::heap
