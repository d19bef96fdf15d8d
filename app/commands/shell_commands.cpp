/*
 * Links are vetted and handed to the launcher here, and the shell and frame commands are bound
 * into the command table. The shell handlers share one set of dependencies and return their result
 * directly; the frame handlers are coroutines, since polling for a frame may suspend. A link
 * passes the prefix, length and UTF-8 checks before its code points are decoded, and the decoder
 * relies on that order.
 */
#include "app/commands/shell_commands.h"

#include "app/commands/args/shell_args.h"
#include "app/commands/args/video_args.h"
#include "platform/shell/text.h"

namespace brelk::commands {
namespace {

// Decodes one UTF-8 code point at `i`; false when the bytes are not valid UTF-8.
bool next_code_point(std::string_view text, std::size_t& i, char32_t& point) {
  auto byte = static_cast<unsigned char>(text[i]);
  int length = byte < 0x80           ? 1
               : (byte >> 5) == 0x6  ? 2
               : (byte >> 4) == 0xE  ? 3
               : (byte >> 3) == 0x1E ? 4
                                     : 0;
  // The lead byte alone gives the length, and a stray continuation byte gives 0. The bytes after
  // the lead are not checked, so the caller validates the whole text first.
  if (length == 0 || i + length > text.size()) {
    return false;
  }
  // The shifted mask keeps the lead byte's payload bits. For C2 A0 the length is 2, so C2 & 1F
  // gives 2, and the next byte makes (2 << 6) | 20 = A0, the no-break space.
  point = length == 1 ? byte : byte & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += length;
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

bool is_supported_link(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return false;
  }
  if (url.size() > 4095 || !shell::is_valid_utf8(url)) {
    return false;
  }
  std::size_t i = 0;
  while (i < url.size()) {
    char32_t point = 0;
    if (!next_code_point(url, i, point) || is_white_space(point) || is_control(point)) {
      return false;
    }
  }
  return true;
}

Result<void> open_or_reveal(const std::optional<std::string>& url, const std::optional<std::string>& reveal,
                            os::Launcher& launcher) {
  // An empty `url` still counts as present: it fails as an unsupported link and does not fall
  // through to `reveal`.
  if (url) {
    if (!is_supported_link(*url)) {
      return fail("unsupported link");
    }
    return launcher.open_url(*url);
  }
  if (reveal) {
    std::error_code error;
    std::filesystem::path path(*reveal);
    // symlink_status does not follow a link, so one whose target is gone can still be revealed.
    // With `error` passed nothing is thrown here, and a status that cannot be read counts as no
    // file.
    if (reveal->empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
      return fail("no such file");
    }
    return launcher.reveal(path);
  }
  return fail("nothing to open");
}

Result<void> bind_shell_commands(CommandTable& table, ShellCommandDeps deps) {
  auto shared = std::make_shared<ShellCommandDeps>(std::move(deps));
  return all_bound({
      table.bind<LogPathArgs>([shared](const CallContext&, LogPathArgs) -> Result<std::string> {
        return shell::utf8_lossy(shared->log_file_path().string());
      }),
      table.bind<UiReadyArgs>([shared](const CallContext& context, UiReadyArgs) -> Result<void> {
        shared->flags->splash_ui_ready = true;
        // The call may come without an app, and `finish_splash` may be empty; the flag is set and
        // the command succeeds all the same.
        if (shared->flags->splash_may_finish() && shared->finish_splash && context.app != nullptr) {
          shared->finish_splash(*context.app);
        }
        return {};
      }),
      table.bind<OpenArgs>([shared](const CallContext&, OpenArgs args) -> Result<void> {
        return open_or_reveal(args.url, args.reveal, *shared->launcher);
      }),
  });
}

Result<void> bind_frame_commands(CommandTable& table, std::shared_ptr<FrameMailboxes> mailboxes,
                                 rt::Clock& clock) {
  // The handlers share ownership of the mailboxes, but `clock` is held by reference and must
  // outlive the frame handler.
  return all_bound({
      table.bind<FrameArgs>(
          [mailboxes, &clock](CallContext, FrameArgs args) -> boost::asio::awaitable<Result<Answer>> {
            auto frame = co_await poll_frame(*mailboxes, args.id, args.after, clock);
            if (!frame) {
              co_return fail(frame.error());
            }
            co_return Answer::bytes(std::move(*frame));
          }),
      table.bind<FrameCloseArgs>(
          [mailboxes](CallContext, FrameCloseArgs args) -> boost::asio::awaitable<Result<void>> {
            mailboxes->close(args.id);
            co_return Result<void>();
          }),
  });
}

}  // namespace brelk::commands
