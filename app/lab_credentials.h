#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/records/record.h"

namespace brelk::app {

// A test account the lab may sign in with.
struct LabAccount {
  std::string password{};
  std::optional<std::string> user_id{};

  static constexpr std::string_view record_name = "LabAccount";
  static constexpr auto fields() {
    return std::tuple{records::required("password", &LabAccount::password),
                      records::optional("user_id", &LabAccount::user_id)};
  }
};

// The test machine's lab file: where the lab signs in and with which accounts. The program never writes it.
struct Lab {
  std::string homeserver{};
  std::optional<std::string> livekit{};  // kept as read; nothing uses it
  std::map<std::string, LabAccount> accounts{};
  std::optional<std::string> registration_secret{};  // kept as read; nothing uses it

  static constexpr std::string_view record_name = "Lab";
  static constexpr auto fields() {
    return std::tuple{records::required("homeserver", &Lab::homeserver),
                      records::optional("livekit", &Lab::livekit),
                      records::required("accounts", &Lab::accounts),
                      records::optional("registration_secret", &Lab::registration_secret)};
  }
};

// The environment: a variable's value, none when unset.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// BRELK_LAB_CREDENTIALS as given (even empty), else "brelk-lab/credentials.json" under HOME (relative to
// the working folder when HOME is unset or not UTF-8).
std::filesystem::path lab_credentials_path(const EnvLookup& env);

// Reads the lab file afresh: the file system's error as it is, or the decoding error under
// "credentials.json".
Result<Lab> load_lab_credentials(const EnvLookup& env);

}  // namespace brelk::app
