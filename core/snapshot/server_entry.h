#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/text_writer.h"

namespace brelk::snapshot {

// Fields kept from one build to the next, each value's text written once with them.
class KeptFields {
 public:
  explicit KeptFields(nlohmann::json values);  // an object
  const nlohmann::json& values() const { return values_; }
  const std::vector<std::string>& texts() const { return texts_; }  // in the key order of `values`

 private:
  nlohmann::json values_;
  std::vector<std::string> texts_;
};

// A server of the snapshot's list. What it shows of its space's state alone is kept with the space's reads,
// what its room and layout give with its channel list, and its pictures with what they were looked up for,
// each shared by the builds instead of copied into each; the rest (its id, time-outs and marks) each build
// writes into `own`.
struct ServerEntry {
  nlohmann::json own = nlohmann::json::object();
  std::shared_ptr<const KeptFields> kept{};      // none for a server without community keys
  std::shared_ptr<const KeptFields> listed{};    // none for a server whose keys are all its own
  std::shared_ptr<const KeptFields> pictures{};  // none for a server with no picture cached or its own
};

// The key's value in `own`, else in `pictures`, `listed` or `kept`, in that order; null when none has it.
const nlohmann::json* server_field(const ServerEntry& entry, std::string_view key);

// One object of all four, keys in byte order, the value of the first (`own`, `pictures`, `listed`, `kept`)
// that has the key.
void write_server(records::TextWriter& out, const ServerEntry& entry);

}  // namespace brelk::snapshot
