/*
 * Sorts media types into four kinds by their prefix, and hands outbox and transport JSON to the
 * generic text reader, where the target type selects the field table.
 */
#include "base/records/attachment.h"

namespace brelk::records {

// The slash is part of the prefix, so a bare "image" or an empty string falls through to "file".
std::string attachment_kind(std::string_view mime) {
  if (mime.starts_with("image/"))
    return "image";
  if (mime.starts_with("video/"))
    return "video";
  if (mime.starts_with("audio/"))
    return "audio";
  return "file";
}

Result<std::optional<FileMeta>> read_file_meta(std::string_view json_text) {
  return read_text<std::optional<FileMeta>>(json_text);
}

Result<Transports> read_transports(std::string_view body) {
  return read_text<Transports>(body);
}

}  // namespace brelk::records
