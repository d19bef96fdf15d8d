#include "core/attachments/web_fetch.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace brelk::attachments {

std::string status_text(int status) {
  const std::string_view reason = http::canonical_reason(status);
  return std::to_string(status) + " " +
         (reason.empty() ? std::string("<unknown status code>") : std::string(reason));
}

std::string redirect_target(const http::Response& response, std::string_view from) {
  if (response.status < 300 || response.status > 399) {
    return {};
  }
  auto location = response.header("location");
  if (!location) {
    return {};
  }
  auto base = boost::urls::parse_uri(from);
  auto reference = boost::urls::parse_uri_reference(*location);
  if (!base || !reference) {
    return {};
  }
  boost::urls::url target;
  if (!boost::urls::resolve(*base, *reference, target)) {
    return {};
  }
  return std::string(target.buffer());
}

std::string url_host(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority()) {
    return {};
  }
  std::string host = parsed->host();
  while (!host.empty() && host.back() == '.') {
    host.pop_back();
  }
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return host;
}

}  // namespace brelk::attachments
