#include "core/snapshot/snapshot_record.h"

#include <string_view>

namespace brelk::snapshot {

std::string Snapshot::text() const {
  constexpr std::string_view kChannels = "channels";
  records::TextWriter out;
  out.begin_object();
  bool channels_written = false;
  const auto write_channels = [&] {
    out.key(kChannels);
    write_channel_lists(out, channels);
    channels_written = true;
  };
  for (const auto& [key, value] : record.items()) {
    if (key == kChannels) {
      continue;  // the typed lists stand for it
    }
    if (!channels_written && key > kChannels) {
      write_channels();
    }
    out.key(key);
    out.value(value);
  }
  if (!channels_written) {
    write_channels();
  }
  out.end_object();
  return out.take();
}

nlohmann::json snapshot_json(const Snapshot& snapshot) {
  return nlohmann::json::parse(snapshot.text());
}

}  // namespace brelk::snapshot
