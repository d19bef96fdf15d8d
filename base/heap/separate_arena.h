#pragma once

namespace brelk::heap {

// While one lives, the calling thread's allocations come from an arena of the heap that nothing else uses:
// for blocks made and freed in bursts between values that last. Freed together, they leave whole pages to
// give back rather than holes between long-lived blocks. A block is freed to the arena it came from, whatever
// thread frees it. Where the process's heap has no arenas (the C library's, a sanitizer's), nothing changes.
class SeparateArenaScope {
 public:
  SeparateArenaScope();
  ~SeparateArenaScope();
  SeparateArenaScope(const SeparateArenaScope&) = delete;
  SeparateArenaScope& operator=(const SeparateArenaScope&) = delete;

 private:
  unsigned previous_ = 0;
  bool switched_ = false;
};

}  // namespace brelk::heap
