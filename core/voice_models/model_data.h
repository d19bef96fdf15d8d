#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Unpacking of the models' embedded forms: base64 text broken into lines, gzip streams, tar archives.
namespace brelk::voice_models {

using Bytes = std::vector<std::uint8_t>;

// The text with its whitespace removed, decoded.
std::expected<Bytes, std::string> decode_base64_lines(std::string_view text);
// A whole gzip stream, read in 32 KiB steps.
std::expected<Bytes, std::string> gunzip(std::span<const std::uint8_t> compressed);
// The regular files of a (gzip-compressed) tar archive by member name.
std::expected<std::map<std::string, Bytes>, std::string> read_tar_gz(std::span<const std::uint8_t> archive);

}  // namespace brelk::voice_models
