#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "core/attachments/address_policy.h"
#include "core/attachments/link_card.h"
#include "platform/http/client.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::attachments {

inline constexpr std::size_t kPreviewPageBytes = 524'288;
inline constexpr std::size_t kPreviewPictureBytes = 1'048'576;
inline constexpr int kPreviewVisitLimit = 4;

// The site's name for a URL: its host without leading "www."; empty without a host.
std::string site_of(std::string_view url);

// `brelk_link_preview`: the homeserver's URL preview when it names a title or a description, else the
// page fetched directly (6 s a request, at most four redirects, 512 KiB of page and 1 MiB of picture),
// reaching only what `policy` allows at every hop. Pictures come back as data: URLs of bare types; one
// larger than the limit is left out, never cut. Fails with "bad url", "this link can't be previewed",
// "fetch", "http <status>" or "not a web page".
rt::Task<Result<LinkPreview>> link_preview(http::Sender& http, const AddressPolicy& policy,
                                           std::shared_ptr<matrix::Client> client, std::string url);

}  // namespace brelk::attachments
