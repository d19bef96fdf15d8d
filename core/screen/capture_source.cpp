/*
 * Turns the monitors or windows reported by the capture platform into one common source type, and
 * that type into the record sent to the page. Both listings go through X11 and mark their entries
 * with that backend.
 */
#include "core/screen/capture_source.h"

namespace brelk::screen {

std::vector<CaptureSource> list_capture_sources(capture::CapturePlatform& platform, bool window) {
  std::vector<CaptureSource> sources;
  if (!window) {
    auto monitors = platform.monitors();
    // A failed listing looks the same to the caller as an empty one: no sources.
    if (!monitors) {
      return sources;
    }
    for (const capture::MonitorEntry& monitor : *monitors) {
      sources.push_back({.id = monitor.index,
                         .title = monitor.name,
                         .window = false,
                         .width = monitor.width,
                         .height = monitor.height,
                         .primary = monitor.primary,
                         .backend = kX11Backend});
    }
    return sources;
  }
  auto windows = platform.windows();
  if (!windows) {
    return sources;
  }
  for (const capture::WindowEntry& entry : *windows) {
    // The argument is built before push_back inserts it, so sources.empty() is true for the first
    // window only: three windows get primary true, false, false.
    sources.push_back({.id = entry.id,
                       .title = entry.title,
                       .window = true,
                       .width = entry.width,
                       .height = entry.height,
                       .primary = sources.empty(),
                       .backend = kX11Backend});
  }
  return sources;
}

// Copies field by field, so a field added to CaptureSource reaches the page only once it is added
// here too.
records::CaptureSource capture_source_record(const CaptureSource& source) {
  return {.id = source.id,
          .title = source.title,
          .window = source.window,
          .width = source.width,
          .height = source.height,
          .primary = source.primary,
          .backend = source.backend};
}

}  // namespace brelk::screen
