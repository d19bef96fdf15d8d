#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/records/record.h"

// What the declarations of the page's snapshot share.
namespace brelk::snapshot::page {

// A text in both languages of the page: [Russian, English].
using TextPair = std::pair<std::string, std::string>;
// A text shown as it is, or one the page picks in its language.
using ShownText = std::variant<std::string, TextPair>;
// The value of a key that may also be left out: present, it may be null.
template <class T>
using Nullable = std::optional<T>;

}  // namespace brelk::snapshot::page
