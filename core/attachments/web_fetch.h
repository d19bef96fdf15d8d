#pragma once

#include <string>
#include <string_view>

#include "platform/http/message.h"

// What the rich-content commands share about the web services they reach.
namespace brelk::attachments {

// "<code> <reason>" as an error text reads a status: the standard phrase, or "<unknown status code>".
std::string status_text(int status);

// The URL a redirect answer points at, resolved against the URL that answered; empty when there is none
// or it does not resolve.
std::string redirect_target(const http::Response& response, std::string_view from);

// The host of a URL, lower-cased, trailing dots removed; empty when it has none or does not parse.
std::string url_host(std::string_view url);

}  // namespace brelk::attachments
