#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/http/client.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::attachments {

// The maker's sticker-pack service; it stays on the maker's host whatever homeserver the user is on.
inline constexpr std::string_view kStickerServiceBase = "https://matrix.zorv.org/_zorv/stickers/";

// A pack id as the service writes it: 10 characters from "a" to "z" and "0" to "9".
bool is_sticker_pack_id(std::string_view id);

// "my", "pack", "pack/<id>" and "pack/<id>/" + add, item, remove, delete or report.
bool is_sticker_path(std::string_view path);

// `brelk_sticker_api`: forwards one request to the service (POST with the body as JSON, GET without
// one), with the account's token only when the service lives on the account's homeserver; a 200 reply
// is answered as JSON (null when it is not JSON). Fails with "not logged in", "bad path", "stickers: ..."
// for a transport failure, or a coded refusal by errcode, then by status.
rt::Task<Result<nlohmann::json>> sticker_api(http::Sender& http, std::string service_base,
                                             std::shared_ptr<matrix::Client> client, std::string path,
                                             std::optional<nlohmann::json> body);

}  // namespace brelk::attachments
