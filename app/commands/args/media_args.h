#pragma once

// The commands of attachments, pictures, stickers and GIFs.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>

#include "app/commands/command_record.h"
#include "core/attachments/link_card.h"

namespace brelk::commands {

struct FileBytesArgs {
  static constexpr CommandRow row{"brelk_file_bytes", 15, Mode::task, kState, Body::json, AnswerKind::bytes};
  std::string room_id;
  std::string event_id;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &FileBytesArgs::room_id), field("eventId", &FileBytesArgs::event_id)};
  }
};

struct GifFetchArgs {
  static constexpr CommandRow row{"brelk_gif_fetch", 15, Mode::task, kNone, Body::json, AnswerKind::bytes};
  std::string url;
  static constexpr auto fields() { return std::tuple{field("url", &GifFetchArgs::url)}; }
};

struct GifSearchArgs {
  static constexpr CommandRow row{"brelk_gif_search", 15, Mode::task, kState};
  // The GIF service's reply as it came.
  using answer = nlohmann::json;
  std::string query;
  std::optional<std::string> pos;
  static constexpr auto fields() {
    return std::tuple{field("q", &GifSearchArgs::query), field("pos", &GifSearchArgs::pos)};
  }
};

struct ImageArgs {
  static constexpr CommandRow row{"brelk_image", 15, Mode::task, kState};
  // A data: URL.
  using answer = std::string;
  std::string room_id;
  std::string event_id;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ImageArgs::room_id), field("eventId", &ImageArgs::event_id)};
  }
};

struct LinkPreviewArgs {
  static constexpr CommandRow row{"brelk_link_preview", 15, Mode::task, kState};
  using answer = attachments::LinkPreview;
  std::string url;
  static constexpr auto fields() { return std::tuple{field("url", &LinkPreviewArgs::url)}; }
};

struct MediaUploadArgs {
  static constexpr CommandRow row{"brelk_media_upload", 15, Mode::task, kState, Body::raw, AnswerKind::json};
  // The mxc URI of the upload.
  using answer = std::string;
  RawRequest raw;
};

struct SendFileArgs {
  static constexpr CommandRow row{"brelk_send_file", 15,        Mode::task,
                                  kApp | kState,     Body::raw, AnswerKind::json};
  // The local id of the queued message.
  using answer = std::string;
  RawRequest raw;
};

struct StickerApiArgs {
  static constexpr CommandRow row{"brelk_sticker_api", 15, Mode::task, kState};
  // The sticker service's reply as it came.
  using answer = nlohmann::json;
  std::string path;
  // Any JSON value, sent to the service as it is.
  std::optional<nlohmann::json> body;
  static constexpr auto fields() {
    return std::tuple{field("path", &StickerApiArgs::path), field("body", &StickerApiArgs::body)};
  }
};

struct UploadLimitArgs {
  static constexpr CommandRow row{"brelk_upload_limit", 15, Mode::task, kState};
  // Bytes; 0 when the server does not say.
  using answer = std::uint64_t;
};

using MediaCommandList = CommandList<FileBytesArgs, GifFetchArgs, GifSearchArgs, ImageArgs, LinkPreviewArgs,
                                     MediaUploadArgs, SendFileArgs, StickerApiArgs, UploadLimitArgs>;

}  // namespace brelk::commands
