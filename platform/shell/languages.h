#pragma once

#include <string>
#include <vector>

namespace brelk::shell {

// The user's languages as web language tags ("ru-RU"), from LANGUAGE, else LC_ALL, LC_MESSAGES, LANG;
// empty when the environment names none (the web view then keeps its own default). The page reads
// them through navigator.languages to pick its language.
std::vector<std::string> preferred_languages();

}  // namespace brelk::shell
