#include "app/shell/ipc_bridge.h"

#include <boost/asio/post.hpp>

#include "base/error/coded.h"
#include "base/error/codes.h"

namespace brelk::app {

std::expected<commands::Payload, std::string> payload_of(const shell::IpcRequest& request) {
  if (request.content_type.starts_with("application/json")) {
    if (request.body.empty()) {
      return commands::Payload(nlohmann::json::object());
    }
    const std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    auto value = commands::read_json_body(request.command, text);
    if (!value) {
      return std::unexpected(std::move(value.error()));
    }
    return commands::Payload(std::move(*value));
  }
  commands::RawRequest raw{request.body, {}};
  for (const auto& header : request.headers) {
    raw.headers.push_back({header.name, header.value});
  }
  return commands::Payload(std::move(raw));
}

shell::IpcResponse response_of(const commands::Outcome& outcome) {
  if (!outcome) {
    return {400, "text/plain; charset=utf-8", outcome.error()};
  }
  if (const auto* bytes = std::get_if<commands::Bytes>(&outcome->value)) {
    return {200, "application/octet-stream", std::string(bytes->begin(), bytes->end())};
  }
  if (const auto* text = std::get_if<commands::JsonText>(&outcome->value)) {
    return {200, "application/json", text->text};
  }
  return {200, "application/json",
          std::get<nlohmann::json>(outcome->value)
              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

namespace {

bool hand_over(commands::Dispatcher& dispatcher, shell::IpcRequest request, shell::IpcRespond respond) {
  auto payload = payload_of(request);
  if (!payload) {
    respond(response_of(std::unexpected(payload.error())));
    return true;
  }
  commands::Invocation invocation{request.command, std::move(*payload),
                                  [respond](commands::Outcome outcome) { respond(response_of(outcome)); },
                                  request.window_label};
  return dispatcher.dispatch(std::move(invocation));
}

}  // namespace

bool invoke_command(commands::Dispatcher& dispatcher, CommandsInFlight& in_flight, shell::IpcRequest request,
                    shell::IpcRespond respond) {
  if (!dispatcher.knows(request.command)) {
    return false;
  }
  // The main thread parses only what a synchronous command needs; a task's body, which may be large or
  // deep, is parsed where the task runs.
  if (dispatcher.runs_as_task(request.command)) {
    auto slot = in_flight.try_take();
    if (!slot) {
      respond(response_of(std::unexpected(coded_error(codes::busy.code, codes::busy.sentence))));
      return true;
    }
    respond = [slot = std::make_shared<InFlightSlot>(std::move(*slot)),
               answer = std::move(respond)](shell::IpcResponse response) {
      slot->release();
      answer(std::move(response));
    };
    boost::asio::post(dispatcher.executor(),
                      [&dispatcher, request = std::move(request), respond = std::move(respond)]() mutable {
                        hand_over(dispatcher, std::move(request), std::move(respond));
                      });
    return true;
  }
  return hand_over(dispatcher, std::move(request), std::move(respond));
}

}  // namespace brelk::app
