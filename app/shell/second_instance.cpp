#include "app/shell/second_instance.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "app/shell/app_context.h"
#include "app/shell/windows.h"
#include "base/log/log.h"
#include "platform/shell/deep_link.h"

namespace brelk::app {
namespace {
constexpr std::string_view kLogTarget = "zorv_brelk::instance";
}

std::optional<std::string> first_scheme_argument(const std::vector<std::string>& args) {
  std::string prefix = std::string(kDeepLinkScheme) + ":";
  for (const auto& arg : args) {
    if (arg.starts_with(prefix)) {
      return arg;
    }
  }
  return std::nullopt;
}

std::optional<std::string> deep_link_of_second_start(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return std::nullopt;
  }
  return shell::match_scheme_link(args[1], {std::string(kDeepLinkScheme)});
}

std::optional<std::string> first_url_of_payload(const std::string& payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (value.is_discarded() || !value.is_array() || value.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> first;
  for (const auto& element : value) {
    if (!element.is_string()) {
      return std::nullopt;
    }
    const std::string& text = element.get_ref<const std::string&>();
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) {
      return std::nullopt;
    }
    if (!first) {
      boost::urls::url url(*parsed);
      url.normalize_scheme();
      first = std::string(url.buffer());
    }
  }
  return first;
}

void on_second_instance(shell::AppHandle& app, StartupFlags& flags, const std::vector<std::string>& args,
                        const JoinLinkHandler& handle_join_link) {
  if (auto link = deep_link_of_second_start(args)) {
    app.emit("deep-link://new-url", nlohmann::json::array({*link}));
  }
  focus_main_window(app, flags);
  if (auto link = first_scheme_argument(args)) {
    if (handle_join_link) {
      handle_join_link(app, *link);
    } else {
      LOG_INFO("deep link: a link arrived, but links cannot be joined yet");
    }
  }
}

void listen_for_deep_links(shell::AppHandle& app, JoinLinkHandler handle_join_link) {
  app.listen("deep-link://new-url", [&app, handle = std::move(handle_join_link)](const std::string& payload) {
    auto url = first_url_of_payload(payload);
    if (url && handle) {
      handle(app, *url);
    }
  });
}

}  // namespace brelk::app
