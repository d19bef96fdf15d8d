/*
 * Gives free heap memory back through malloc_trim, keeping no extra padding.
 */
#include <malloc.h>

#include "base/heap/heap.h"

namespace brelk::heap {

void give_back_free_memory() {
  malloc_trim(0);
}

}  // namespace brelk::heap
