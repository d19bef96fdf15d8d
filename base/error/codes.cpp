/*
 * Builds the errors whose sentence is known only at run time and gives the list of codes. The
 * builders hand their sentence to Error::coded, which puts the code in front, so the page can
 * recognise the failure whatever the rest says. They only make the error; deciding that something
 * failed, and passing the error on, is up to the caller. The list is separate from the builders
 * and kept by hand, so the two have to be changed together.
 */
#include "base/error/codes.h"

#include <fmt/format.h>

namespace brelk::codes {

// Puts the detail after the fixed sentence, so the message reads "code:", the code, the sentence
// and the detail, each parted by ": ". The code itself stays the same for every detail, and the
// detail is added as it comes, even when empty.
Error DetailedCode::make(std::string_view detail) const {
  return Error::coded(std::string(code), fmt::format("{}: {}", sentence, detail));
}

Error server_refused(int status, std::optional<std::string_view> errcode) {
  // Status 403 with M_FORBIDDEN ends in "(403, M_FORBIDDEN)", without an errcode in "(403)". Only
  // a missing errcode takes the short form; one that is present but empty would leave "(403, )".
  std::string sentence = errcode ? fmt::format("ошибка сервера ({}, {})", status, *errcode)
                                 : fmt::format("ошибка сервера ({})", status);
  return Error::coded("server_refused", std::move(sentence));
}

// The limit goes into the text alone: nothing is counted or compared here, so the caller passes
// the same number it checked against.
Error share_limit(int limit) {
  return Error::coded("share_limit",
                      fmt::format("одновременно можно показывать не больше {} экранов", limit));
}

// Every call returns the same vector, so callers may keep the reference, and the views in it,
// while the program runs. The order is that of the list below; it is not sorted, so a search has
// to go through it from the start.
const std::vector<std::string_view>& all_codes() {
  // Filled on the first call and not again; the language makes other threads wait if they call
  // during that time.
  static const std::vector<std::string_view> codes = [] {
    // "server_refused" and "share_limit" are spelled out because their errors come from the
    // functions above, which spell them out too: a change in one place must be made in the other.
    // The compiler does not notice a code that is left out here; it would just be absent from the
    // result.
    std::vector<std::string_view> list{invite_invalid.code,
                                       invite_required.code,
                                       register_email_required.code,
                                       register_unsupported.code,
                                       register_incomplete.code,
                                       register_closed.code,
                                       register_failed.code,
                                       email_required.code,
                                       email_not_confirmed.code,
                                       email_invalid.code,
                                       email_unsupported.code,
                                       email_in_use.code,
                                       email_denied.code,
                                       email_not_found.code,
                                       email_unavailable.code,
                                       email_link_in_browser.code,
                                       email_code_missing.code,
                                       email_code_wrong.code,
                                       username_taken.code,
                                       username_invalid.code,
                                       password_weak.code,
                                       password_short.code,
                                       rate_limited.code,
                                       access_denied.code,
                                       "server_refused",
                                       cross_signing_failed.code,
                                       key_backup_failed.code,
                                       recovery_key_wrong.code,
                                       link_forbidden.code,
                                       link_gone.code,
                                       bad_link.code,
                                       links_closed.code,
                                       invite_quota.code,
                                       community_closed.code,
                                       discord_template_bad.code,
                                       discord_template_busy.code,
                                       discord_template_not_found.code,
                                       discord_template_unavailable.code,
                                       timeout_forbidden.code,
                                       emoji_name.code,
                                       emoji_too_large.code,
                                       emoji_full.code,
                                       sticker_too_large.code,
                                       stickers_full.code,
                                       sound_too_large.code,
                                       sounds_full.code,
                                       file_too_large.code,
                                       pack_name.code,
                                       packs_full.code,
                                       pack_full.code,
                                       pack_unknown.code,
                                       stickers_busy.code,
                                       stickers_failed.code,
                                       gifs_off.code,
                                       gifs_rate.code,
                                       recording_busy.code,
                                       mic_silent.code,
                                       voice_test_empty.code,
                                       voice_test_bad_kind.code,
                                       voice_test_settings_changed.code,
                                       voice_test_cancelled.code,
                                       denoise_not_ready.code,
                                       denoise_too_slow.code,
                                       camera_in_call.code,
                                       "share_limit",
                                       share_not_ready.code,
                                       share_quality_failed.code,
                                       no_such_stream.code,
                                       capture_no_frames.code,
                                       update_none.code,
                                       update_tampered.code,
                                       update_unavailable.code,
                                       update_unreachable.code,
                                       update_failed.code,
                                       update_write_failed.code,
                                       busy.code};
    return list;
  }();
  return codes;
}

}  // namespace brelk::codes
