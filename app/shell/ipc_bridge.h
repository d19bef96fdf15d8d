#pragma once

#include "app/commands/dispatcher.h"
#include "app/shell/commands_in_flight.h"
#include "platform/shell/shell.h"

namespace brelk::app {

// The payload of a page's request: a JSON object for "application/json", otherwise the raw body
// with the request's headers. Fails on a JSON body that does not parse or nests too deeply (the error
// names the argument the deep value was given for).
std::expected<commands::Payload, std::string> payload_of(const shell::IpcRequest& request);

// The HTTP answer of a command's outcome: JSON, bytes, or the error text with a failure status.
shell::IpcResponse response_of(const commands::Outcome& outcome);

// Hands a page's command call to the dispatcher; false for an unknown name. A task command holds a place
// in `in_flight` until it answers; with none left it is answered "busy" at once.
bool invoke_command(commands::Dispatcher& dispatcher, CommandsInFlight& in_flight, shell::IpcRequest request,
                    shell::IpcRespond respond);

}  // namespace brelk::app
