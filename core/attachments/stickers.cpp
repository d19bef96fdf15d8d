/*
 * Passes one request at a time to the sticker-pack service and turns its answer into JSON or a
 * coded error. sticker_api checks the client, the path and the session before anything is sent,
 * and adds the account's token only for a matching host. is_sticker_path limits what may be
 * appended to the service's address, and refusal picks the error for any status other than 200.
 * Nothing is kept between calls.
 */
#include "core/attachments/stickers.h"

#include <array>
#include <chrono>
#include <vector>

#include "base/error/coded.h"
#include "core/attachments/web_fetch.h"
#include "platform/matrix/client.h"

namespace brelk::attachments {
namespace {

constexpr std::chrono::seconds kTimeout{20};
constexpr std::size_t kPackIdLength = 10;
constexpr std::array<std::string_view, 5> kPackActions = {"add", "item", "remove", "delete", "report"};

// Empty parts are kept, so there is at least one: "" gives one empty part, and "pack/abcdefghij/"
// gives three, the last of which matches no action.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto slash = text.find('/', start);
    parts.push_back(text.substr(start, slash - start));
    if (slash == std::string_view::npos) {
      return parts;
    }
    start = slash + 1;
  }
}

struct Refusal {
  std::string_view errcode;
  std::string_view code;
  std::string_view sentence;
};
constexpr std::array<Refusal, 3> kRefusals = {{
    {"M_Zorv_Sticker_Name", "pack_name", "Введите название набора"},
    {"M_Zorv_Sticker_Pack_Full", "pack_full", "В наборе уже 120 стикеров"},
    {"M_Zorv_Sticker_Packs_Full", "packs_full", "У вас уже 20 наборов — удалите ненужный"},
}};

std::string refusal(int status, const nlohmann::json& reply) {
  if (auto errcode = reply.is_object() ? reply.find("errcode") : reply.end();
      reply.is_object() && errcode != reply.end() && errcode->is_string()) {
    // A known errcode decides before the status does; a reply that is not an object goes straight
    // to the status.
    for (const auto& known : kRefusals) {
      if (*errcode == known.errcode) {
        return coded_error(known.code, known.sentence);
      }
    }
  }
  if (status == 404) {
    return coded_error("pack_unknown", "Такого набора нет — возможно, автор его удалил");
  }
  if (status == 429) {
    return coded_error("stickers_busy", "Слишком много попыток — подождите немного");
  }
  return coded_error("stickers_failed", "Не получилось — попробуйте ещё раз");
}

}  // namespace

bool is_sticker_pack_id(std::string_view id) {
  if (id.size() != kPackIdLength) {
    return false;
  }
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

bool is_sticker_path(std::string_view path) {
  const auto parts = split(path);
  if (parts.size() == 1) {
    return parts[0] == "my" || parts[0] == "pack";
  }
  // At least two parts exist here, so parts[1] can be read.
  if (parts[0] != "pack" || parts.size() > 3 || !is_sticker_pack_id(parts[1])) {
    return false;
  }
  return parts.size() == 2 || std::ranges::find(kPackActions, parts[2]) != kPackActions.end();
}

rt::Task<Result<nlohmann::json>> sticker_api(http::Sender& http, std::string service_base,
                                             std::shared_ptr<matrix::Client> client, std::string path,
                                             std::optional<nlohmann::json> body) {
  if (!client) {
    co_return fail("not logged in");
  }
  // The path is appended to the base as it stands, so "pack/../admin" has to fail here: ".." is
  // not a pack id.
  if (!is_sticker_path(path)) {
    co_return fail("bad path");
  }
  auto session = client->session();
  if (!session || session->access_token.empty()) {
    co_return fail("not logged in");
  }
  http::Request request{.url = service_base + path, .timeout = kTimeout};
  // A JSON null counts as no body and stays a GET, while {} makes a POST.
  if (body && !body->is_null()) {
    request.method = "POST";
    request.body = body->dump();
    request.headers.emplace_back("Content-Type", "application/json");
  }
  const std::string service_host = url_host(service_base);
  // Without the check for empty, two addresses without a host would count as equal and the token
  // would be sent.
  if (!service_host.empty() && service_host == url_host(client->homeserver())) {
    request.headers.emplace_back("Authorization", "Bearer " + session->access_token);
  }
  auto response = co_await http.send(std::move(request));
  if (!response) {
    co_return fail(std::move(response.error()).context("stickers"));
  }
  // With exceptions off, text that is not JSON gives a discarded value; it becomes null, which
  // refusal and the caller can handle.
  auto reply = nlohmann::json::parse(response->body, nullptr, false);
  if (reply.is_discarded()) {
    reply = nullptr;
  }
  if (response->status != 200) {
    co_return fail(refusal(response->status, reply));
  }
  co_return reply;
}

}  // namespace brelk::attachments
