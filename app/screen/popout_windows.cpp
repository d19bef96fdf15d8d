#include "app/screen/popout_windows.h"

#include <memory>
#include <optional>

#include "app/commands/args.h"
#include "app/commands/args/video_args.h"
#include "base/runtime/channel.h"

namespace brelk::app {

using commands::Answer;

namespace {

bool unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

Result<std::string> text_argument(std::string_view key, const nlohmann::json& value) {
  if (!value.is_string()) {
    return fail(commands::type_error("brelk_popout", key, value, commands::ArgType::string));
  }
  return value.get<std::string>();
}

}  // namespace

std::string percent_encode_unreserved(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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
  config.title = title.empty() ? std::string("Brelk") : std::string(title);
  config.width = 1280;
  config.height = 760;
  config.transparent = true;
  config.decorations = false;
  config.center = false;  // placed by the system
  return config;
}

rt::Task<Result<Answer>> PopoutWindows::open(shell::AppHandle& app, std::string sid, std::string title) {
  // Used up even when the window cannot be made: a label never comes twice in a run.
  const std::uint32_t number = next_number_.fetch_add(1, std::memory_order_relaxed);
  auto config = popout_window_config(number, sid, title);
  auto [sender, receiver] = rt::oneshot<std::optional<std::string>>();
  app.post([&app, config = std::move(config),
            answer = std::make_shared<rt::OneshotSender<std::optional<std::string>>>(std::move(sender))] {
    auto created = app.create_window(config);
    answer->send(created ? std::nullopt : std::optional(created.error().chain_text()));
  });
  auto created = co_await receiver.receive();
  if (!created) {
    co_return fail("the window shell stopped before the pop-out window was made");
  }
  if (*created) {
    co_return fail(std::move(**created));
  }
  co_return Answer::null();
}

Result<void> PopoutWindows::bind(commands::CommandTable& table) {
  return table.bind<commands::PopoutArgs>(
      [this](commands::CallContext context, commands::PopoutArgs args) -> rt::Task<Result<Answer>> {
        auto sid = text_argument("sid", args.sid);
        if (!sid) {
          co_return fail(std::move(sid.error()));
        }
        auto title = text_argument("title", args.title);
        if (!title) {
          co_return fail(std::move(title.error()));
        }
        if (context.app == nullptr) {
          co_return fail("no window shell");
        }
        auto opened = co_await open(*context.app, std::move(*sid), std::move(*title));
        co_return opened;
      });
}

}  // namespace brelk::app
