// Linked into our test programs. Silenced: a buffer GLib allocates in a library constructor and never
// frees, and OpenSSL state the engine's DTLS element keeps past its connections. The media libraries
// have no frame pointers, so leak stacks are unwound the slow way to reach those frames.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:libgstdtls.so\n";
}
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0";
}
