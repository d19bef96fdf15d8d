#include <jemalloc/jemalloc.h>

#include <string>

#include "base/heap/heap.h"

// Read by jemalloc as it starts. Two arenas for the whole process: with one per busy thread (sync, pools,
// audio), memory a thread freed after a large sync stays with its arena. Each of the program's seventy
// threads caches freed blocks of up to 4 KiB rather than 32, and at most 20 of each small size rather
// than up to 200: a thread gone idle keeps what its cache holds, some 3 MB over all threads at rest with
// the larger caches. Freed pages go back to the system a fifth of a second after they fall free rather
// than ten: what one burst of a sign-in (an answer's tree) freed is mostly given back before the next (the
// first build's reads) grows, some 10 MB less at the peak of a 5,000-room sign-in, at no cost in time.
// With no delay at all the peak falls twice as far, but the sign-in takes a tenth longer.
extern "C" {
const char* malloc_conf =
    "narenas:2,tcache_max:4096,tcache_nslots_small_max:20,dirty_decay_ms:200,muzzy_decay_ms:0";
}

namespace brelk::heap {

void give_back_free_memory() {
  mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
  const std::string purge_all = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
  mallctl(purge_all.c_str(), nullptr, nullptr, nullptr, 0);
}

}  // namespace brelk::heap
