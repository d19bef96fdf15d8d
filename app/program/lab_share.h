#pragma once

#include "app/program/lab_flow.h"
#include "app/screen/share_commands.h"

namespace brelk::app {

// The test lab's screen share, started as the share command starts one.
class LabShareByCommands final : public LabShareStart {
 public:
  explicit LabShareByCommands(ShareCommands& shares) : shares_(shares) {}

  rt::Task<Result<std::string>> start_screen_share(LabShare share) override {
    auto options = screen::share_options(share.source_id, share.window, share.fps, share.title,
                                         share.max_height, share.text, share.audio);
    auto sid = co_await shares_.start_share(std::move(options));
    co_return sid;
  }

 private:
  ShareCommands& shares_;
};

}  // namespace brelk::app
