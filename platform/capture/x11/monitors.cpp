/*
 * Lists the active monitors of the X desktop through RandR, with place, size, names and refresh
 * rate. Each call opens its own display and closes it on return, so nothing is shared between
 * calls. The monitor list is required and its absence fails the call, while output details are
 * extras: without them an entry keeps a refresh rate it was never given and takes the monitor's
 * name as device name.
 */
#include "platform/capture/monitors.h"

#include <X11/extensions/Xrandr.h>

#include <memory>

#include "platform/capture/x11/display.h"

namespace brelk::capture {

namespace {

struct FreeMonitors {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};
struct FreeResources {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct FreeOutput {
  void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct FreeCrtc {
  void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};

std::string atom_name(Display* display, Atom atom) {
  if (atom == None) {
    return {};
  }
  x11::XPtr<char> name(XGetAtomName(display, atom));
  return name ? std::string(name.get()) : std::string();
}

// Pixels per second divided by pixels per full scan, blanking included, rounded to the nearest
// whole number: 148500000 / (2200 * 1125) is 60. Modes with a zero total are passed over to avoid
// dividing by zero, and 0 means no rate was found.
std::uint32_t refresh_of(const XRRScreenResources& resources, RRMode mode) {
  for (int i = 0; i < resources.nmode; ++i) {
    const XRRModeInfo& info = resources.modes[i];
    if (info.id == mode && info.hTotal != 0 && info.vTotal != 0) {
      const double rate = static_cast<double>(info.dotClock) / (double(info.hTotal) * double(info.vTotal));
      return static_cast<std::uint32_t>(rate + 0.5);
    }
  }
  return 0;
}

// The first output of the monitor: its name and the refresh rate of the mode it shows.
void describe_output(Display* display, XRRScreenResources* resources, RROutput output, MonitorEntry& entry) {
  if (resources == nullptr) {
    return;
  }
  std::unique_ptr<XRROutputInfo, FreeOutput> info(XRRGetOutputInfo(display, resources, output));
  if (!info) {
    return;
  }
  // Set before the CRTC is looked at, so an output that shows no mode still gets its name.
  entry.device_name.assign(info->name, static_cast<std::size_t>(info->nameLen));
  if (info->crtc == None) {
    return;
  }
  std::unique_ptr<XRRCrtcInfo, FreeCrtc> crtc(XRRGetCrtcInfo(display, resources, info->crtc));
  if (crtc) {
    entry.refresh_rate = refresh_of(*resources, crtc->mode);
  }
}

}  // namespace

Result<std::vector<MonitorEntry>> list_monitors() {
  auto display = x11::XDisplay::open();
  if (!display) {
    return fail(display.error().context("monitors"));
  }
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(*display, &event_base, &error_base)) {
    return fail("monitors: the display server has no RandR");
  }
  // Lives through the loop below, so an output that disappears between requests doesn't reach the
  // process's error handler. The display is declared earlier and so outlives the trap, whose
  // destructor still syncs on it.
  x11::ErrorTrap trap(*display);
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, FreeMonitors> monitors(
      XRRGetMonitors(*display, display->root(), True, &count));
  if (!monitors || trap.sync()) {
    return fail("monitors: the display server did not list its monitors");
  }
  // Takes the configuration the server already holds, without having it probe the hardware. A null
  // result is allowed; describe_output then does nothing.
  std::unique_ptr<XRRScreenResources, FreeResources> resources(
      XRRGetScreenResourcesCurrent(*display, display->root()));
  std::vector<MonitorEntry> entries;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& monitor = monitors.get()[i];
    MonitorEntry entry;
    entry.name = atom_name(*display, monitor.name);
    // Counted from 1 in the server's order; the screen capturer uses it as the source id.
    entry.index = static_cast<std::uint64_t>(i) + 1;
    entry.x = monitor.x;
    entry.y = monitor.y;
    entry.width = static_cast<std::uint32_t>(monitor.width);
    entry.height = static_cast<std::uint32_t>(monitor.height);
    // Primary here is the monitor that covers desktop point 0,0, whatever RandR's own primary flag
    // says. One at x 0 and 1920 wide passes the horizontal test; its neighbour at x 1920 doesn't.
    entry.primary =
        monitor.x <= 0 && monitor.y <= 0 && monitor.x + monitor.width > 0 && monitor.y + monitor.height > 0;
    if (monitor.noutput > 0) {
      describe_output(*display, resources.get(), monitor.outputs[0], entry);
    }
    if (entry.device_name.empty()) {
      entry.device_name = entry.name;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace brelk::capture
