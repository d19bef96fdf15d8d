// Linked into our test programs. GLib allocates a buffer in a library constructor and never frees it,
// which the leak checker reports at exit: only allocations made while libraries load are silenced. The
// media libraries have no frame pointers, so leak stacks are unwound the slow way to reach that frame.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\n";
}
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0";
}
