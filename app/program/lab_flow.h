#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/lab_args.h"
#include "app/lab_credentials.h"
#include "base/error/error.h"
#include "base/runtime/task.h"

namespace brelk::app {

// A screen share as the test lab starts it: the whole default screen, 15 frames per second, for text.
struct LabShare {
  std::optional<std::uint64_t> source_id{};
  bool window = false;
  std::optional<std::uint32_t> fps = 15;
  std::optional<std::string> title = "lab";
  std::optional<std::uint32_t> max_height{};
  bool text = true;
  bool audio = false;
};

// The call's screen share start, as the lab asks for it: the new share's id, or the error text.
class LabShareStart {
 public:
  virtual ~LabShareStart() = default;
  virtual rt::Task<Result<std::string>> start_screen_share(LabShare share) = 0;
};

// What the lab flow drives: the program's own sign-in, voice join and screen share.
class LabSteps {
 public:
  virtual ~LabSteps() = default;
  virtual Result<Lab> credentials() = 0;
  // Signs in on a new device; the store passphrase is the steps' own.
  virtual rt::Task<Result<void>> log_in(std::string homeserver, std::string user, std::string password) = 0;
  // The signed-in client's device id, empty without a client.
  virtual rt::Task<std::string> device_id() = 0;
  virtual rt::Task<Result<void>> join_voice(std::string room_id) = 0;
  virtual rt::Task<Result<std::string>> share_screen(LabShare share) = 0;
  // `brelk://ready` to every window.
  virtual void emit_ready() = 0;
  // One line on standard error.
  virtual void line(std::string_view text) = 0;
};

// Signs the named test account in, joins the voice room and shares the screen when asked, reporting
// each step on standard error; ends with `brelk://ready` unless the sign-in never happened.
rt::Task<void> run_lab_flow(LabSteps& steps, LabArgs lab, bool share_audio);

}  // namespace brelk::app
