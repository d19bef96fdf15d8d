/*
 * Finds embedded files by key and hands out their bytes as fresh strings, decoding those that were
 * compressed. The compression side and its size rule stand here too, so that what the packer
 * writes and what a lookup reads stay in step. A lookup copies or decodes first and only then
 * gives up the memory pages of the embedded bytes.
 */
#include "platform/shell/asset_table.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/shell/resident_pages.h"

namespace brelk::shell {

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) {
    return std::nullopt;
  }
  std::string out;
  // Only a starting size; the string grows when the output is longer.
  out.reserve(compressed.size());
  std::array<std::uint8_t, 4096> buffer{};
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  // Each round offers an empty 4096-byte buffer and appends what was filled. A full buffer is no
  // error: the loop goes round again with the input position kept in next_in and available_in.
  while (true) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                                &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes left over after the end of the stream make the whole input invalid.
      return available_in == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
    }
    // Wanting more input when none is left means the stream was cut short; without this test the
    // loop would never end.
    if (result == BROTLI_DECODER_RESULT_ERROR ||
        (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available_in == 0)) {
      return std::nullopt;
    }
  }
}

std::vector<std::uint8_t> brotli_compress(std::string_view bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  // Capacity on the way in, compressed length on the way out.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
    // Empty means failure: even empty input compresses to at least one byte.
    return {};
  }
  out.resize(size);
  return out;
}

bool worth_compressing(std::size_t original, std::size_t compressed) {
  // For 800 bytes the result must be below 700. Under 8 bytes the division gives 0, so saving one
  // byte is enough.
  return compressed < original - original / 8;
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
  auto found = std::ranges::find(entries, key, &AssetEntry::key);
  if (found == entries.end()) {
    return std::nullopt;
  }
  auto bytes = found->stored ? std::optional<std::string>(std::in_place, found->bytes.begin(), found->bytes.end())
                             : brotli_decompress(found->bytes);
  // A file is served once per page load: its embedded bytes need not stay in memory meanwhile (the
  // emoji font alone is 11 MB of them).
  release_resident_pages(found->bytes);
  return bytes;
}

std::vector<std::string_view> AssetTable::hashes_for(std::string_view page) const {
  // The views point into the table's own data and are valid only as long as that is.
  std::vector<std::string_view> hashes;
  auto found = std::ranges::find(page_hashes, page, &PageHashes::page);
  if (found != page_hashes.end()) {
    hashes.assign(found->hashes.begin(), found->hashes.end());
  }
  hashes.insert(hashes.end(), global_script_hashes.begin(), global_script_hashes.end());
  return hashes;
}

}  // namespace brelk::shell
