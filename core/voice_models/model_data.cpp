/*
 * Turns embedded model data back into bytes with zlib, libarchive and the base64 decoder. Failures
 * come back as error text, and no partial result is returned with them.
 */
#include "core/voice_models/model_data.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cctype>
#include <memory>

#include "base/text/base64.h"

namespace brelk::voice_models {

std::expected<Bytes, std::string> decode_base64_lines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    // isspace is undefined for negative values, which a plain char can hold, hence the cast.
    if (!std::isspace(static_cast<unsigned char>(c))) {
      joined.push_back(c);
    }
  }
  auto decoded = base64::decode(joined);
  if (!decoded) {
    return std::unexpected(std::string("the embedded model is not base64"));
  }
  return std::move(*decoded);
}

std::expected<Bytes, std::string> gunzip(std::span<const std::uint8_t> compressed) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    return std::unexpected(std::string("gzip: cannot start"));
  }
  // Made only once the start has succeeded, so every return below frees the inflate state.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = const_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  Bytes out;
  constexpr std::size_t kStep = 32 * 1024;
  for (;;) {
    std::size_t had = out.size();
    // Each pass adds 32768 bytes of room and then trims what inflate left unused. For 40000 bytes
    // of output, the second pass fills 7232 and the size ends at 40000. next_out is set again each
    // time because resize may move the buffer.
    out.resize(had + kStep);
    z.next_out = out.data() + had;
    z.avail_out = kStep;
    int rc = inflate(&z, Z_NO_FLUSH);
    out.resize(had + kStep - z.avail_out);
    if (rc == Z_STREAM_END) {
      return out;
    }
    if (rc != Z_OK) {
      return std::unexpected(std::string("gzip: ") + (z.msg != nullptr ? z.msg : "corrupt stream"));
    }
    // Room left over with no input remaining means the stream stopped before its end mark. With
    // the output full instead, more may be pending, so the loop goes on.
    if (z.avail_in == 0 && z.avail_out != 0) {
      return std::unexpected(std::string("gzip: truncated stream"));
    }
  }
}

std::expected<std::map<std::string, Bytes>, std::string> read_tar_gz(std::span<const std::uint8_t> archive) {
  std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), archive.data(), archive.size()) != ARCHIVE_OK) {
    return std::unexpected(std::string("archive: ") + archive_error_string(a.get()));
  }
  std::map<std::string, Bytes> files;
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) {
      return files;
    }
    if (rc != ARCHIVE_OK) {
      const char* why = archive_error_string(a.get());
      return std::unexpected(std::string("archive: ") + (why != nullptr ? why : "corrupt"));
    }
    if (archive_entry_filetype(entry) != AE_IFREG) {
      continue;
    }
    Bytes content(static_cast<std::size_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)));
    la_ssize_t got = archive_read_data(a.get(), content.data(), content.size());
    if (got < 0 || static_cast<std::size_t>(got) != content.size()) {
      return std::unexpected(std::string("archive: short member"));
    }
    // A name that occurs twice keeps the later member's content.
    files[archive_entry_pathname(entry)] = std::move(content);
  }
}

}  // namespace brelk::voice_models
