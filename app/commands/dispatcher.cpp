/*
 * Holds the command table and carries an invocation from its name to its reply. The constructor
 * fills the table from the command rows, binding attaches handlers to existing entries, and
 * dispatch looks the name up and either runs the command at once or spawns a task. Both paths
 * decode the arguments before they look for a handler, and both turn errors and handler exceptions
 * into an outcome for the reply.
 */
#include "app/commands/dispatcher.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <exception>

#include "base/env/env.h"
#include "base/error/coded.h"
#include "platform/shell/text.h"

namespace brelk::commands {
namespace {

using shell::is_valid_utf8;

// This command is answered inside run_sync without a handler, so prepare refuses to bind it and
// unbound_names leaves it out.
constexpr std::string_view kDefaultServer = "brelk_default_server";

Outcome to_outcome(Result<Answer> result) {
  if (result) {
    return std::move(*result);
  }
  return std::unexpected(ui_error_text(result.error()));
}

std::string not_available(std::string_view name) {
  return std::string(name) + ": not available yet";
}

// The homeserver the sign-in form starts with: the variable as set (even empty), or null when it
// is unset or not valid text.
Answer default_server() {
  auto value = env::get("BRELK_HOMESERVER");
  if (!value) {
    return Answer::null();
  }
  if (!is_valid_utf8(*value)) {
    return Answer::null();
  }
  return Answer::json(*value);
}

// Decoding comes first, so a malformed payload gets the same refusal whether the command is built
// in, bound or still unbound.
Outcome run_sync(const CommandTable::Entry& entry, const CallContext& context, Payload payload) {
  auto args = Args::decode(entry.spec, std::move(payload));
  if (!args) {
    return std::unexpected(std::move(args.error()));
  }
  if (entry.spec.name == kDefaultServer) {
    return default_server();
  }
  if (!entry.sync) {
    return std::unexpected(not_available(entry.spec.name));
  }
  try {
    return to_outcome(entry.sync(context, *args));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(entry.spec.name) + " failed: " + error.what());
  }
}

// The entry points into the table, which must therefore outlive the task. The context and the
// invocation are taken by value because dispatch has returned by the time a suspended task
// resumes.
boost::asio::awaitable<void> run_task(const CommandTable::Entry* entry, CallContext context,
                                      Invocation invocation) {
  Outcome outcome;
  auto args = Args::decode(entry->spec, std::move(invocation.payload));
  if (!args) {
    outcome = std::unexpected(std::move(args.error()));
  } else if (!entry->task) {
    outcome = std::unexpected(not_available(entry->spec.name));
  } else {
    try {
      outcome = to_outcome(co_await entry->task(context, std::move(*args)));
    } catch (const std::exception& error) {
      outcome = std::unexpected(std::string(entry->spec.name) + " failed: " + error.what());
    }
  }
  // The branches above only set the outcome, which leaves this as the single place where a task
  // replies.
  invocation.reply(std::move(outcome));
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

CommandTable::CommandTable() {
  for (const CommandSpec& spec : command_specs()) {
    entries_.push_back(Entry{spec, {}, {}});
  }
  // The index holds positions rather than pointers. It is filled after the entries are complete,
  // and emplace would keep the first of two equal names.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    index_.emplace(entries_[i].spec.name, i);
  }
}

// The pointer handed back stays valid because entries_ gets no new elements after the constructor.
Result<CommandTable::Entry*> CommandTable::prepare(std::string_view name, Mode mode) {
  auto found = index_.find(name);
  if (found == index_.end()) {
    return fail("unknown command " + std::string(name));
  }
  Entry& entry = entries_[found->second];
  if (entry.spec.mode != mode) {
    return fail("command " + std::string(name) + " is bound with the wrong execution mode");
  }
  if (entry.bound() || name == kDefaultServer) {
    return fail("command " + std::string(name) + " is already bound");
  }
  return &entry;
}

Result<void> CommandTable::bind_sync(std::string_view name, SyncHandler handler) {
  auto entry = prepare(name, Mode::sync);
  if (!entry) {
    return fail(entry.error());
  }
  (*entry)->sync = std::move(handler);
  return {};
}

Result<void> CommandTable::bind_task(std::string_view name, TaskHandler handler) {
  auto entry = prepare(name, Mode::task);
  if (!entry) {
    return fail(entry.error());
  }
  (*entry)->task = std::move(handler);
  return {};
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : &entries_[found->second];
}

std::vector<std::string_view> CommandTable::unbound_names() const {
  std::vector<std::string_view> names;
  for (const Entry& entry : entries_) {
    if (!entry.bound() && entry.spec.name != kDefaultServer) {
      names.push_back(entry.spec.name);
    }
  }
  return names;
}

// The bindings have all been attempted before this runs, since the list is evaluated first: if the
// second of three fails, the first and third stay bound.
Result<void> all_bound(std::initializer_list<Result<void>> bindings) {
  for (const auto& bound : bindings) {
    if (!bound) {
      return bound;
    }
  }
  return {};
}

Dispatcher::Dispatcher(const CommandTable& table, boost::asio::any_io_executor executor, CallContext context)
    : table_(table), executor_(std::move(executor)), context_(context) {}

bool Dispatcher::dispatch(Invocation invocation) {
  const CommandTable::Entry* entry = table_.find(invocation.name);
  if (entry == nullptr) {
    return false;
  }
  // The window label goes into a copy, so one call's label doesn't carry over to the next.
  CallContext context = context_;
  context.window = invocation.window_label;
  if (entry->spec.mode == Mode::sync) {
    Outcome outcome = run_sync(*entry, context, std::move(invocation.payload));
    invocation.reply(std::move(outcome));
    return true;
  }
  // The detached token ignores how the coroutine completes, so the result gets out through the
  // reply in run_task.
  boost::asio::co_spawn(executor_, run_task(entry, std::move(context), std::move(invocation)),
                        boost::asio::detached);
  return true;
}

}  // namespace brelk::commands
