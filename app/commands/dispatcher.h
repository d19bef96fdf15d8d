#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/commands/args.h"
#include "app/commands/command_record.h"
#include "app/commands/command_spec.h"
#include "app/commands/invocation.h"
#include "base/error/error.h"

namespace brelk::shell {
class AppHandle;
}

namespace brelk::commands {

// The supplied argument of every command: the application it was called from. What else a command
// needs, its area gives it when the command is bound.
struct CallContext {
  shell::AppHandle* app = nullptr;
  std::string window{};  // the label of the calling window
};

using SyncHandler = std::function<Result<Answer>(const CallContext&, const Args&)>;
using TaskHandler = std::function<boost::asio::awaitable<Result<Answer>>(CallContext, Args)>;

// The closed vocabulary with the handlers that subsystems bind to it. Every name of
// `command_specs()` is known from the start; a name nobody has bound yet answers
// "<name>: not available yet" after its arguments are checked. Bind before the shell runs.
class CommandTable {
 public:
  struct Entry {
    CommandSpec spec;
    SyncHandler sync;
    TaskHandler task;
    bool bound() const { return sync || task; }
  };

  CommandTable();

  // Binds the command of record R. The handler takes the record, read before it runs:
  // `Result<A>(const CallContext&, R)` for a synchronous command, otherwise
  // `boost::asio::awaitable<Result<A>>(CallContext, R)`, where A is the command's declared answer or
  // `Answer` (see `to_answer`).
  template <CommandRecord R, class Handler>
  Result<void> bind(Handler handler);

  // Binds a handler that reads the checked arguments itself.
  Result<void> bind_sync(std::string_view name, SyncHandler handler);
  Result<void> bind_task(std::string_view name, TaskHandler handler);

  // Exact, case-sensitive lookup.
  const Entry* find(std::string_view name) const;

  std::size_t size() const { return entries_.size(); }
  std::vector<std::string_view> unbound_names() const;

 private:
  Result<Entry*> prepare(std::string_view name, Mode mode);

  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

template <CommandRecord R, class Handler>
Result<void> CommandTable::bind(Handler handler) {
  if constexpr (R::row.mode == Mode::sync) {
    static_assert(std::is_invocable_v<const Handler&, const CallContext&, R>,
                  "a synchronous command's handler answers at once");
    return bind_sync(
        R::row.name,
        [handler = std::move(handler)](const CallContext& context, const Args& args) -> Result<Answer> {
          auto record = read_record<R>(args);
          if (!record) {
            return fail(std::move(record.error()));
          }
          return to_answer<R>(handler(context, std::move(*record)));
        });
  } else {
    static_assert(std::is_invocable_v<const Handler&, CallContext, R>,
                  "a task command's handler is a coroutine");
    return bind_task(R::row.name,
                     [handler = std::move(handler)](CallContext context,
                                                    Args args) -> boost::asio::awaitable<Result<Answer>> {
                       auto record = read_record<R>(args);
                       if (!record) {
                         co_return fail(std::move(record.error()));
                       }
                       co_return to_answer<R>(co_await handler(context, std::move(*record)));
                     });
  }
}

// The first failure among several bindings.
Result<void> all_bound(std::initializer_list<Result<void>> bindings);

// Routes every invocation of a page to its command: synchronous commands run on the calling
// (main) thread, all others as detached tasks on the runtime, each answering exactly once.
class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, boost::asio::any_io_executor executor, CallContext context);

  // False for an unknown name (the invocation is dropped unanswered: the shell answers it with
  // its not-found error); true when the dispatcher has taken over the reply.
  bool dispatch(Invocation invocation);

  bool knows(std::string_view name) const { return table_.find(name) != nullptr; }
  // The command runs as a task on the runtime rather than on the calling thread.
  bool runs_as_task(std::string_view name) const {
    const auto* entry = table_.find(name);
    return entry != nullptr && entry->spec.mode == Mode::task;
  }
  const boost::asio::any_io_executor& executor() const { return executor_; }

 private:
  const CommandTable& table_;
  boost::asio::any_io_executor executor_;
  CallContext context_;
};

// The shell's text for a name the dispatcher does not know.
std::string command_not_found(std::string_view name);

}  // namespace brelk::commands
