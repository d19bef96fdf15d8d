/*
 * Builds the default preferences from the environment and writes connection states into a page
 * snapshot. LANG is checked as UTF-8 before its prefix picks the language.
 */
#include "base/records/connection.h"

#include "base/env/env.h"

namespace brelk::records {

namespace {

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size())
      return false;
    // Keeps the payload bits of the lead byte: for two bytes the mask is 0x7F >> 2 = 0x1F.
    std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

NotifyPrefs default_core_prefs() {
  NotifyPrefs prefs;
  auto lang = env::get("LANG");
  prefs.lang = lang && valid_utf8(*lang) && lang->starts_with("ru") ? "ru" : "en";
  return prefs;
}

nlohmann::json serialize_sync_status(const SyncStatus& status) {
  return to_value(status);
}

nlohmann::json serialize_voice_conn_state(const VoiceConnState& state) {
  return to_value(state);
}

void annotate_connection(nlohmann::json& snapshot, const std::optional<SyncStatus>& sync,
                         const std::optional<VoiceConnState>& voice_net) {
  // The snapshot must be an object or null, as a string key on any other JSON type throws.
  snapshot["conn"] = serialize_sync_status(sync.value_or(SyncStatus{}));
  if (!voice_net)
    return;
  auto voice = snapshot.find("voice");
  // A missing or null `voice` stays as it is, so no call appears where there is none.
  if (voice != snapshot.end() && voice->is_object())
    (*voice)["net"] = serialize_voice_conn_state(*voice_net);
}

}  // namespace brelk::records
