#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/update/feed.h"
#include "core/update/installer.h"
#include "core/update/minisign.h"
#include "core/update/semver.h"
#include "core/update/transport.h"

namespace brelk::update {

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  PublicKey public_key;
  Version current;
  std::vector<std::string> platform_keys;
};

// The update component: asks the feed, downloads and verifies packages, hands them to the installer.
class Updater {
 public:
  Updater(UpdaterConfig config, std::shared_ptr<Transport> transport, std::shared_ptr<Installer> installer);

  // One request per endpoint until one answers with a release; 204 means no update.
  Task<Outcome<std::optional<Update>>> check();

  // The package bytes, returned only after their signature verified against the configured key and its
  // trusted comment named the offered version.
  Task<Outcome<std::string>> download(const Update& update, ChunkFn on_chunk);

  Outcome<void> install(const Update& update, std::string_view package);

 private:
  UpdaterConfig config_;
  std::shared_ptr<Transport> transport_;
  std::shared_ptr<Installer> installer_;
};

// Checks a downloaded package against the feed's signature text (base64 of the .minisig text).
Outcome<void> verify_package(const PublicKey& key, const Update& update, std::string_view package);

}  // namespace brelk::update
