#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::shell {

// One embedded front-end file: its path ("/assets/x.js") and its bytes, brotli-compressed unless stored
// as they are.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> bytes;
  // Compression would have saved too little to pay for its decoding at every page load (pictures,
  // the emoji font).
  bool stored = false;
};

// The packer stores a file as it is when brotli takes off less than an eighth of its size.
bool worth_compressing(std::size_t original, std::size_t compressed);

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// The front-end built into the executable: read-only data, nothing read from disk at run time.
struct AssetTable {
  std::span<const AssetEntry> entries;
  // Content-security sources ("'sha256-...'") every served page allows as scripts.
  std::span<const std::string_view> global_script_hashes;
  std::span<const PageHashes> page_hashes;

  // The entry's bytes, decompressed anew where compressed; nothing when the key is unknown or does not decompress.
  std::optional<std::string> lookup(std::string_view key) const;

  // The page's own hashes followed by the global script hashes.
  std::vector<std::string_view> hashes_for(std::string_view page) const;
};

// Brotli round trip used by the build-time packer and by lookups.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);
std::vector<std::uint8_t> brotli_compress(std::string_view bytes);

}  // namespace brelk::shell
