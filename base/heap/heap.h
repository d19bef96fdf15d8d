#pragma once

// The process's heap: the allocator the program runs on, set up by linking this library.
namespace brelk::heap {

// Hands the pages the heap holds free back to the system, as after a burst of work.
void give_back_free_memory();

}  // namespace brelk::heap
