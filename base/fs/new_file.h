#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::fs {

// The longest file name the file systems in use take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A name a sender chose made safe to save: quotation marks, `*/:<>?\|` and control characters (C0, DEL
// and C1) become "_"; a blank name or one starting with "." gets the prefix "brelk-".
std::string safe_file_name(std::string_view offered);

// The name's stem and extension: split at its last dot unless that dot starts the name.
std::pair<std::string, std::string> split_extension(const std::string& name);

// The `counter`-th candidate for `name` (0: the name itself, n: "stem (n).ext"), cut to fit
// `kMaxFileNameBytes` at a character boundary; the stem gives way first so the extension stays.
std::string numbered_name(const std::string& name, std::uint64_t counter);

// Writes `bytes` to a new file in `folder`, never replacing or following anything that exists there: the
// first of the numbered names of `name` that can be created exclusively. A partly written file is removed.
// The full path of the file.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, const std::string& name,
                                             std::string_view bytes);

}  // namespace brelk::fs
