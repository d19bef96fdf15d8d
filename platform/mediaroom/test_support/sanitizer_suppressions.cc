// Linked into our test programs. Silenced: a buffer GLib allocates in a library constructor and never
// frees, OpenSSL state the engine's DTLS element keeps past its connections, blocks the SCTP stack built into
// the engine's data-channel element still holds when the process ends, a small block the SRT library
// (loaded with the engine's plugins) keeps, and the timing queries GStreamer's PulseAudio source and sink
// leave in the sound server's client library when their streams close. The media libraries have no frame
// pointers, so their leak stacks end inside them: the suppressions name the libraries. (Slow unwinding would
// reach the callers, but makes every allocation of the media engine crawl.)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:libglib-2.0.so\nleak:libcrypto.so\nleak:libgstdtls.so\n"
         "leak:libgstsctp.so\nleak:libsrt-gnutls.so\nleak:libpulse.so.0\n";
}

// The thread checker cannot see GLib's and GStreamer's own synchronisation (their atomics and slice
// allocator are not instrumented): reports that involve those libraries, and the libraries the engine
// calls under its own locks (SRTP among them), are silenced.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so.0\n"
         "race:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libgio-2.0.so\nrace:libgst\nrace:libnice.so\n"
         "race:libssl.so\nrace:libcrypto.so\nrace:libusrsctp.so\nrace:libnspr4.so\nrace:libsrtp2.so\n"
         "mutex:libgstsctp.so\nthread:libglib-2.0.so\nthread:libgst\n";
}
