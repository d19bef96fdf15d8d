#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/build_info.h"
#include "base/error/error.h"
#include "core/update/updater.h"

namespace brelk::update {

// Where the program looks for updates and which key must have signed them. Both belong to whoever signs
// the packages; BRELK_UPDATE_URL overrides the feed, and BRELK_UPDATE_PUBKEY the key where allowed.
struct UpdaterSettings {
  std::string feed_url = "https://brelk.zorv.org/brelk-updates/latest.json";
  std::string public_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0FERTI0MDM3QjhEQUUxOQpSV1Facm8xN0F5VGV5cUtJaDZaTH"
      "RGZG14WWZz"
      "UVhpK1hkbllJRC92SWQ2a01zV0w5M1pkWVVKVQo=";
  // A shipped program trusts its own key alone; only builds for tests take another from the environment.
  bool key_override = build::kTestBuild;
};

// Builds the component from the settings. A BRELK_UPDATE_URL that is valid UTF-8 becomes the only feed
// endpoint; one that does not parse as a URL fails with the URL parser's message (no code).
Result<std::shared_ptr<Updater>> build_updater(const UpdaterSettings& settings,
                                               std::string_view current_version,
                                               const TransportFactory& transports,
                                               std::shared_ptr<Installer> installer, bool proxies_off);

using UpdaterBuilder = std::function<Result<std::shared_ptr<Updater>>(bool proxies_off)>;

struct BuildFailure {
  std::string text;
};
struct NoUpdate {};
using CheckOutcome = std::variant<BuildFailure, Failure, NoUpdate, Update>;

// One feed request; when it finds no server (transport failure, or the status failure kind) and
// BRELK_UPDATE_URL is not set, one more without proxies, whose answer is final.
Task<CheckOutcome> check_for_update(const UpdaterBuilder& build);

// The update an install uses: the fresh one when it is at least as new as the stored one (both must
// parse), else the stored one; `update_none` when neither exists. A build failure fails with its text.
Result<Update> choose_update(std::optional<Update> stored, CheckOutcome fresh);

}  // namespace brelk::update
