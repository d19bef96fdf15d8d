/*
 * Turns the locale variables of the environment into web language tags, in the user's order of
 * preference.
 */
#include "platform/shell/languages.h"

#include <sstream>

#include "base/env/env.h"

namespace brelk::shell {
namespace {

// "ru_RU.UTF-8@euro" → "ru-RU"; "C" and "POSIX" name no language.
std::string web_tag(std::string locale) {
  // Cuts at the first "." or "@", whichever comes first; with neither, the whole text stays. This
  // goes before the test for "C", so that "C.UTF-8" is dropped too.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") {
    return {};
  }
  for (char& c : locale) {
    if (c == '_') {
      c = '-';
    }
  }
  return locale;
}

}  // namespace

std::vector<std::string> preferred_languages() {
  std::vector<std::string> tags;
  if (auto list = env::get("LANGUAGE"); list && !list->empty()) {
    std::istringstream in(*list);
    for (std::string item; std::getline(in, item, ':');) {
      if (auto tag = web_tag(item); !tag.empty()) {
        tags.push_back(tag);
      }
    }
    // A LANGUAGE list without a usable tag falls through to the locale variables.
    if (!tags.empty()) {
      return tags;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = env::get(name); value && !value->empty()) {
      if (auto tag = web_tag(*value); !tag.empty()) {
        tags.push_back(tag);
      }
      // The first variable that is set decides, even when it names no language: LC_ALL=C hides
      // LANG=ru_RU.
      break;
    }
  }
  return tags;
}

}  // namespace brelk::shell
