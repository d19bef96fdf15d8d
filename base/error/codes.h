/*
 * Pairs machine-readable codes with Russian sentences and turns a pair into an Error value.
 * Calling code picks a constant and calls make(), which goes through Error::coded, so the result
 * carries the code on its own and again inside its message. Where the text depends on a number, a
 * function builds the Error instead of a constant. Some constants share one code and differ only
 * in wording, so the code alone does not identify the constant. The constants are immutable, so
 * they can be used in any order and from any thread.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

// Every coded failure the back end reports, with the Russian sentence the user sees. The page recognises
// the "code:<code>: " prefix and shows its own English text for the codes it knows.
namespace brelk::codes {

// A code with a fixed sentence.
struct Code {
  // Both members are views and own nothing. The constants point them at string literals, which
  // live as long as the program; a Code built over a temporary string would dangle. Both have the
  // same type and are filled by position, so swapping code and sentence would still compile.
  std::string_view code;
  std::string_view sentence;

  // Copies both views into owned strings, so the Error does not depend on this object.
  // file_too_large.make() gives the code "file_too_large" and the message "code:file_too_large:
  // Файл больше 12 МБ".
  Error make() const { return Error::coded(std::string(code), std::string(sentence)); }
};

// A code whose sentence may carry the underlying failure: sentence + ": " + detail.
struct DetailedCode {
  // The code stays the same whether or not a detail is given, so the page can match on it without
  // looking at the rest of the text.
  std::string_view code;
  std::string_view sentence;

  // With no detail the sentence ends the message and no ": " is left hanging:
  // cross_signing_failed.make() gives "code:cross_signing_failed: кросс-подпись".
  Error make() const { return Error::coded(std::string(code), std::string(sentence)); }
  // The detail becomes part of the message itself and is not recorded as a cause:
  // register_failed.make("M_UNKNOWN: boom") gives "code:register_failed: регистрация: M_UNKNOWN:
  // boom". A detail may contain ": " too, so only the first ": " in the message marks the end of
  // the code prefix.
  Error make(std::string_view detail) const;
};

// Sign-in, registration, e-mail and recovery.
inline constexpr Code invite_invalid{"invite_invalid",
                                     "код приглашения не подошёл (истёк или уже использован)"};
inline constexpr Code invite_required{"invite_required",
                                      "нужно приглашение: на этом сервере регистрация только по коду"};
inline constexpr Code register_email_required{"register_email_required",
                                              "на этом сервере регистрация с подтверждением почты"};
inline constexpr Code register_unsupported{
    "register_unsupported", "сервер требует способ регистрации, который Brelk пока не поддерживает"};
inline constexpr Code register_incomplete{"register_incomplete", "регистрация не завершилась"};
inline constexpr Code register_closed{"register_closed", "регистрация на этом сервере закрыта"};
// The sentence only names the step that failed and is written to be followed by a detail. Without
// one the user learns where it failed but not why.
inline constexpr DetailedCode register_failed{"register_failed", "регистрация"};
inline constexpr Code email_required{"email_required", "нужна почта"};
inline constexpr Code email_not_confirmed{
    "email_not_confirmed",
    "почта ещё не подтверждена — введите код из письма или нажмите в письме «Подтвердить»"};
inline constexpr Code email_invalid{"email_invalid", "адрес почты выглядит неправильно"};
inline constexpr Code email_unsupported{"email_unsupported",
                                        "сервер пока не поддерживает регистрацию по почте"};
inline constexpr Code email_in_use{"email_in_use", "эта почта уже привязана к другой учётной записи"};
inline constexpr Code email_denied{"email_denied", "эту почту использовать нельзя"};
inline constexpr Code email_not_found{"email_not_found", "нет учётной записи с такой почтой"};
inline constexpr Code email_unavailable{"email_unavailable",
                                        "отправка писем временно не работает — попробуйте позже"};
// The sentence promises a code of 6 digits, so it has to change together with the format of the
// code in the letter.
inline constexpr Code email_link_in_browser{
    "email_link_in_browser", "эту ссылку откройте в браузере — или введите сюда 6 цифр из письма"};
inline constexpr Code email_code_missing{"email_code_missing", "введите код из письма"};
// The short-code check answered 400.
inline constexpr Code email_code_wrong{
    "email_code_wrong", "код неверный или устарел — проверьте цифры или запросите письмо ещё раз"};
// The link-token check answered outside 200 to 399.
inline constexpr Code email_code_wrong_link{"email_code_wrong",
                                            "код не подошёл или устарел — запросите письмо ещё раз"};
inline constexpr Code username_taken{"username_taken", "это имя уже занято"};
inline constexpr Code username_invalid{"username_invalid",
                                       "имя может содержать только латинские буквы, цифры и . _ = - /"};
inline constexpr Code password_weak{"password_weak", "пароль слишком простой"};
// The 8 is plain text inside the literal. It does not follow a change of the length limit by
// itself.
inline constexpr Code password_short{"password_short", "пароль — минимум 8 символов"};
inline constexpr Code rate_limited{"rate_limited",
                                   "слишком часто — подождите несколько минут и попробуйте снова"};
inline constexpr Code access_denied{"access_denied", "доступ запрещён (неверный пароль?)"};
// "ошибка сервера (" status [", " errcode] ")".
Error server_refused(int status, std::optional<std::string_view> errcode = std::nullopt);
// Has the same code as server_refused() above, so the page cannot tell the two apart by code, only
// by the sentence. It needs its own name because a constant and a function cannot share one in the
// same namespace.
inline constexpr Code server_refused_no_sid{"server_refused", "сервер не вернул sid"};
inline constexpr DetailedCode cross_signing_failed{"cross_signing_failed", "кросс-подпись"};
inline constexpr DetailedCode key_backup_failed{"key_backup_failed", "резервная копия ключей"};
// Used with the reason from the key check as detail: make("bad MAC") ends in "ключ восстановления
// не подошёл: bad MAC".
inline constexpr DetailedCode recovery_key_wrong{"recovery_key_wrong", "ключ восстановления не подошёл"};

// Invites and joining.
inline constexpr Code link_forbidden{"link_forbidden",
                                     "Ссылка больше не действует или вас заблокировали на этом сервере"};
inline constexpr Code link_gone{"link_gone", "Ссылка не найдена — возможно, её отозвали или срок истёк"};
inline constexpr Code bad_link{"bad_link", "Это не ссылка-приглашение Brelk"};
// The change of the join rule was refused.
inline constexpr Code links_closed_join_rule{
    "links_closed", "Ссылки на этот сервер пока может создавать только владелец или модератор"};
// The link record could not be written.
inline constexpr Code links_closed{"links_closed",
                                   "Ссылки на этот сервер может создавать только владелец или модератор"};
// The two adjacent literals join into one sentence text, and the space at the end of the first
// keeps the sentences apart. The quota numbers 3 and 5 are part of the text.
inline constexpr Code invite_quota{"invite_quota",
                                   "Лимит кодов для новых людей: не больше 3 действующих и 5 в неделю. "
                                   "Старые неиспользованные можно отозвать."};
inline constexpr Code community_closed{"community_closed",
                                       "Этот сервер больше не открыт для входа или вас забанили"};
inline constexpr Code discord_template_bad{"discord_template_bad", "Это не ссылка на шаблон Discord"};
inline constexpr Code discord_template_busy{"discord_template_busy",
                                            "Слишком много попыток — подождите пару минут"};
inline constexpr Code discord_template_not_found{
    "discord_template_not_found", "Шаблон не найден: проверьте ссылку — возможно, его удалили в Discord"};
inline constexpr Code discord_template_unavailable{"discord_template_unavailable",
                                                   "Discord сейчас не отвечает — попробуйте позже"};

// Moderation and community assets.
inline constexpr Code timeout_forbidden{"timeout_forbidden",
                                        "Нельзя дать тайм-аут тому, у кого роль не ниже вашей"};
// The sentence states the whole rule for a name: Latin letters, digits and underscore, 2 to 32
// characters. A change to that rule has to be repeated here.
inline constexpr Code emoji_name{"emoji_name", "Имя эмодзи — латиница, цифры и _, от 2 до 32 знаков"};
// This and the size and count sentences below spell their limits out as text: 256 KB and 50 for
// emoji, 512 KB and 60 for stickers, 1 MB and 24 for sounds. The user is told a wrong limit if one
// of them changes without its sentence.
inline constexpr Code emoji_too_large{"emoji_too_large", "Картинка больше 256 КБ"};
inline constexpr Code emoji_full{"emoji_full", "На сервере уже 50 эмодзи — удалите какой-нибудь"};
inline constexpr Code sticker_too_large{"sticker_too_large", "Стикер больше 512 КБ"};
inline constexpr Code stickers_full{"stickers_full", "На сервере уже 60 стикеров — удалите какой-нибудь"};
inline constexpr Code sound_too_large{"sound_too_large", "Звук больше 1 МБ"};
inline constexpr Code sounds_full{"sounds_full", "На сервере уже 24 звука — удалите какой-нибудь"};

// Attachments, sticker packs and GIFs.
inline constexpr Code file_too_large{"file_too_large", "Файл больше 12 МБ"};
inline constexpr Code pack_name{"pack_name", "Введите название набора"};
// The limits on packs are separate: 20 packs for one user here, and 120 stickers within one pack
// in the next code.
inline constexpr Code packs_full{"packs_full", "У вас уже 20 наборов — удалите ненужный"};
inline constexpr Code pack_full{"pack_full", "В наборе уже 120 стикеров"};
inline constexpr Code pack_unknown{"pack_unknown", "Такого набора нет — возможно, автор его удалил"};
inline constexpr Code stickers_busy{"stickers_busy", "Слишком много попыток — подождите немного"};
inline constexpr Code stickers_failed{"stickers_failed", "Не получилось — попробуйте ещё раз"};
inline constexpr Code gifs_off{"gifs_off", "Поиск GIF на сервере Brelk ещё не подключён"};
inline constexpr Code gifs_rate{"gifs_rate", "Слишком часто — подождите немного"};

// Audio and the voice test.
inline constexpr Code recording_busy{"recording_busy", "запись уже идёт"};
inline constexpr Code mic_silent{"mic_silent", "микрофон не дал звука — проверьте устройство"};
inline constexpr Code voice_test_empty{"voice_test_empty", "сначала запишите голос"};
inline constexpr Code voice_test_bad_kind{"voice_test_bad_kind", "неизвестный вариант"};
inline constexpr Code voice_test_settings_changed{"voice_test_settings_changed",
                                                  "настройки изменились — запишите голос ещё раз"};
inline constexpr Code voice_test_cancelled{"voice_test_cancelled", "проверка отменена"};
inline constexpr Code denoise_not_ready{"denoise_not_ready",
                                        "выбранный шумодав пока не готов — попробуйте более лёгкий вариант"};
inline constexpr Code denoise_too_slow{"denoise_too_slow",
                                       "выбранный шумодав не успевает — попробуйте более лёгкий вариант"};

// Camera and screen sharing.
inline constexpr Code camera_in_call{"camera_in_call",
                                     "Камера уже включена в звонке — выключите её, чтобы проверить другую"};
// "одновременно можно показывать не больше <limit> экранов".
Error share_limit(int limit);
inline constexpr Code share_not_ready{"share_not_ready", "кодировщик трансляции ещё не готов"};
// The detail is the name of the encoder's error: make("InvalidModification") ends in "качество
// кодировщика: InvalidModification".
inline constexpr DetailedCode share_quality_failed{"share_quality_failed", "качество кодировщика"};
inline constexpr Code no_such_stream{"no_such_stream", "нет такой трансляции"};
inline constexpr Code capture_no_frames{"capture_no_frames",
                                        "захват экрана не дал кадров (нет доступа или выбор отменён)"};

// Updates.
inline constexpr Code update_none{"update_none", "обновлений нет"};
// The sentence tells the user that nothing was installed, so it is true only when the failure is
// reported before any installation step.
inline constexpr Code update_tampered{
    "update_tampered", "файл обновления повреждён или подменён — ничего не установлено. Попробуйте позже"};
inline constexpr Code update_unavailable{"update_unavailable", "для вашей системы обновления пока нет"};
// Differs from update_unavailable in what the user can do: here the connection is at fault and a
// retry may help, there no update exists for the system.
inline constexpr Code update_unreachable{"update_unreachable",
                                         "нет связи с сервером обновлений — проверьте интернет"};
// The general update failure. It takes a detail because its sentence gives no reason, unlike the
// fixed update codes around it.
inline constexpr DetailedCode update_failed{"update_failed", "не удалось обновиться"};
inline constexpr Code update_write_failed{"update_write_failed",
                                          "не удалось записать файл обновления (место на диске?)"};

// The bridge: too many of the page's calls wait for their answers.
inline constexpr Code busy{"busy", "Brelk перегружен запросами — повторите через несколько секунд"};

// Every code above once, for checks that a text carries a known code.
const std::vector<std::string_view>& all_codes();

}  // namespace brelk::codes
