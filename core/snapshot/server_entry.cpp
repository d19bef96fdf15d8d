#include "core/snapshot/server_entry.h"

namespace brelk::snapshot {

const nlohmann::json* server_field(const ServerEntry& entry, std::string_view key) {
  if (auto found = entry.own.find(key); found != entry.own.end()) {
    return &*found;
  }
  if (entry.kept) {
    if (auto found = entry.kept->find(key); found != entry.kept->end()) {
      return &*found;
    }
  }
  return nullptr;
}

void write_server(records::TextWriter& out, const ServerEntry& entry) {
  static const nlohmann::json kNone = nlohmann::json::object();
  const nlohmann::json::object_t& own = entry.own.get_ref<const nlohmann::json::object_t&>();
  const nlohmann::json::object_t& kept =
      (entry.kept ? *entry.kept : kNone).get_ref<const nlohmann::json::object_t&>();
  out.begin_object();
  auto mine = own.begin();
  auto shared = kept.begin();
  while (mine != own.end() || shared != kept.end()) {
    const bool take_mine = shared == kept.end() || (mine != own.end() && mine->first <= shared->first);
    const auto& [key, value] = take_mine ? *mine : *shared;
    if (take_mine && shared != kept.end() && shared->first == mine->first) {
      ++shared;  // `own` stands for it
    }
    out.key(key);
    out.value(value);
    take_mine ? ++mine : ++shared;
  }
  out.end_object();
}

}  // namespace brelk::snapshot
