#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/startup_flags.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

using JoinLinkHandler = std::function<void(shell::AppHandle&, std::string link)>;

// The first argument (the executable included) that begins with "zorv-brelk:", exactly as typed.
std::optional<std::string> first_scheme_argument(const std::vector<std::string>& args);

// The link the deep-link component takes from a second start: exactly one argument after the
// executable that parses as a link of the scheme (normalised).
std::optional<std::string> deep_link_of_second_start(const std::vector<std::string>& args);

// The first URL of a "deep-link://new-url" payload (a JSON array of URLs), normalised.
std::optional<std::string> first_url_of_payload(const std::string& payload);

// A second start handed its arguments over: the deep-link event, the main window to the front,
// the first link of the scheme to the join-link handling.
void on_second_instance(shell::AppHandle& app, StartupFlags& flags, const std::vector<std::string>& args,
                        const JoinLinkHandler& handle_join_link);

// Listens for "deep-link://new-url" and hands the first URL to the join-link handling.
void listen_for_deep_links(shell::AppHandle& app, JoinLinkHandler handle_join_link);

}  // namespace brelk::app
