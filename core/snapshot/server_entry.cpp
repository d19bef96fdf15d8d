#include "core/snapshot/server_entry.h"

namespace brelk::snapshot {

KeptFields::KeptFields(nlohmann::json values) : values_(std::move(values)) {
  texts_.reserve(values_.size());
  for (const auto& [key, value] : values_.items()) {
    records::TextWriter out;
    out.value(value);
    texts_.push_back(out.take());
  }
}

const nlohmann::json* server_field(const ServerEntry& entry, std::string_view key) {
  if (auto found = entry.own.find(key); found != entry.own.end()) {
    return &*found;
  }
  if (entry.kept) {
    const nlohmann::json& kept = entry.kept->values();
    if (auto found = kept.find(key); found != kept.end()) {
      return &*found;
    }
  }
  return nullptr;
}

void write_server(records::TextWriter& out, const ServerEntry& entry) {
  static const KeptFields kNone(nlohmann::json::object());
  const KeptFields& kept = entry.kept ? *entry.kept : kNone;
  const nlohmann::json::object_t& own = entry.own.get_ref<const nlohmann::json::object_t&>();
  const nlohmann::json::object_t& shared = kept.values().get_ref<const nlohmann::json::object_t&>();
  out.begin_object();
  auto mine = own.begin();
  auto theirs = shared.begin();
  auto text = kept.texts().begin();
  while (mine != own.end() || theirs != shared.end()) {
    if (theirs == shared.end() || (mine != own.end() && mine->first <= theirs->first)) {
      if (theirs != shared.end() && theirs->first == mine->first) {
        ++theirs;  // `own` stands for it
        ++text;
      }
      out.key(mine->first);
      out.value(mine->second);
      ++mine;
    } else {
      out.key(theirs->first);
      out.value_text(*text);
      ++theirs;
      ++text;
    }
  }
  out.end_object();
}

}  // namespace brelk::snapshot
