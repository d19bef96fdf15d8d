/*
 * Opens a window for a stream in three steps: take a number, build the configuration from it, and
 * post the creation to the shell. The coroutine then waits on a one-shot channel for the posted
 * job's answer, so the command reports whether the window was really made.
 */
#include "app/screen/popout_windows.h"

#include <memory>
#include <optional>

#include "app/commands/args/video_args.h"
#include "base/runtime/channel.h"

namespace brelk::app {

namespace {

bool unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

// Works byte by byte, so a letter of several UTF-8 bytes gives several escapes. A space, 0x20, has
// the halves 2 and 0 and becomes "%20".
std::string percent_encode_unreserved(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte such as 0xD0 is negative, and its shifted value could not index
    // kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

shell::WindowConfig popout_window_config(std::uint32_t number, std::string_view sid, std::string_view title) {
  shell::WindowConfig config;
  config.label = "stream-" + std::to_string(number);
  config.url =
      "/index.html?popout=" + percent_encode_unreserved(sid) + "&title=" + percent_encode_unreserved(title);
  // The fallback is for the window's own title; the query keeps the empty one.
  config.title = title.empty() ? std::string("Brelk") : std::string(title);
  config.width = 1280;
  config.height = 760;
  config.transparent = true;
  config.decorations = false;
  config.center = false;  // placed by the system
  return config;
}

rt::Task<Result<void>> PopoutWindows::open(shell::AppHandle& app, std::string sid, std::string title) {
  // Used up even when the window cannot be made: a label never comes twice in a run.
  const std::uint32_t number = next_number_.fetch_add(1, std::memory_order_relaxed);
  auto config = popout_window_config(number, sid, title);
  // An empty optional means the window was made, a string is the shell's error.
  auto [sender, receiver] = rt::oneshot<std::optional<std::string>>();
  // The job runs later, so it owns its configuration and sender; app is held by reference and must
  // still exist then.
  app.post([&app, config = std::move(config),
            answer = std::make_shared<rt::OneshotSender<std::optional<std::string>>>(std::move(sender))] {
    auto created = app.create_window(config);
    answer->send(created ? std::nullopt : std::optional(created.error().chain_text()));
  });
  auto created = co_await receiver.receive();
  // Empty here means the sender went away without answering, which is different from an answer
  // that holds no error.
  if (!created) {
    co_return fail("the window shell stopped before the pop-out window was made");
  }
  if (*created) {
    co_return fail(std::move(**created));
  }
  co_return Result<void>();
}

// The handler captures this, so the object must outlive the table's use of the command.
Result<void> PopoutWindows::bind(commands::CommandTable& table) {
  return table.bind<commands::PopoutArgs>(
      [this](commands::CallContext context, commands::PopoutArgs args) -> rt::Task<Result<void>> {
        if (context.app == nullptr) {
          co_return fail("no window shell");
        }
        co_return co_await open(*context.app, std::move(args.sid), std::move(args.title));
      });
}

}  // namespace brelk::app
