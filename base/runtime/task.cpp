#include "base/runtime/task.h"

#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>

#include "base/log/log.h"
#include "base/runtime/detail/completion.h"

namespace brelk::rt {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
constexpr std::string_view kLogTarget = "brelk_core::runtime";
}

namespace detail {

struct TaskState : std::enable_shared_from_this<TaskState> {
  TaskState(std::string task_name, Executor task_strand)
      : name(std::move(task_name)), strand(std::move(task_strand)) {}

  void abort() {
    abort_requested.store(true);
    std::optional<Executor> target;
    {
      std::lock_guard lock(mutex);
      target = strand;
    }
    if (!target) {
      return;  // Already ended.
    }
    // The signal and the slots it reaches belong to the task's strand.
    asio::post(*target, [self = shared_from_this()] {
      if (!self->finished.load()) {
        self->signal.emit(asio::cancellation_type::all);
      }
    });
  }

  // The task has ended: it completed, or its context dropped it unfinished. Lets the strand go, so a
  // handle may outlive the context.
  void finish() {
    std::map<std::uint64_t, Completion<error_code>> waiting;
    std::optional<Executor> released;
    {
      std::lock_guard lock(mutex);
      if (finished.load()) {
        return;
      }
      finished.store(true);
      waiting.swap(joiners);
      released.swap(strand);
    }
    // The cancellation handler co_spawn left in the signal holds the strand too. Safe here: this runs
    // on the strand, or while the context drops the task, and no emit can follow a finish.
    signal.slot().clear();
    ended.notify_all();
    for (auto& [id, joiner] : waiting) {
      joiner.complete(error_code());
    }
  }

  void report(const std::exception_ptr& failure) const {
    try {
      std::rethrow_exception(failure);
    } catch (const boost::system::system_error& error) {
      if (error.code() == asio::error::operation_aborted && abort_requested.load()) {
        LOG_DEBUG("runtime: task {} aborted", name);
      } else {
        LOG_ERROR("runtime: task {} failed: {}", name, error.what());
      }
    } catch (const std::exception& error) {
      LOG_ERROR("runtime: task {} failed: {}", name, error.what());
    } catch (...) {
      LOG_ERROR("runtime: task {} failed with an unknown exception", name);
    }
  }

  // Owns the state, so the wait stays valid after every handle is gone.
  static Task<void> join(std::shared_ptr<TaskState> state) {
    if (!state) {
      co_return;
    }
    auto start = [self = std::move(state)](auto handler) {
      std::unique_lock lock(self->mutex);
      if (self->finished.load()) {
        lock.unlock();
        Completion<error_code>(std::move(handler)).complete(error_code());
        return;
      }
      const std::uint64_t id = self->next_joiner++;
      on_cancel(handler, [weak = std::weak_ptr(self), id] {
        if (auto alive = weak.lock()) {
          alive->cancel_join(id);
        }
      });
      self->joiners.emplace(id, Completion<error_code>(std::move(handler)));
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code)>(std::move(start),
                                                                                    asio::use_awaitable);
  }

  void cancel_join(std::uint64_t id) {
    Completion<error_code> joiner;
    {
      std::lock_guard lock(mutex);
      auto it = joiners.find(id);
      if (it == joiners.end()) {
        return;
      }
      joiner = std::move(it->second);
      joiners.erase(it);
    }
    joiner.complete(asio::error::operation_aborted);
  }

  const std::string name;
  asio::cancellation_signal signal;
  std::atomic<bool> abort_requested{false};
  std::atomic<bool> finished{false};

  std::mutex mutex;
  std::optional<Executor> strand;  // Until the task has ended.
  std::condition_variable ended;
  std::uint64_t next_joiner = 0;
  std::map<std::uint64_t, Completion<error_code>> joiners;
};

// Travels with the task's completion handler; its end, wherever the handler ends (run, or dropped with
// the context), is the end of the task.
class EndOfTask {
 public:
  explicit EndOfTask(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
  EndOfTask(EndOfTask&& other) noexcept = default;
  EndOfTask& operator=(EndOfTask&&) = delete;
  ~EndOfTask() {
    if (state_) {
      state_->finish();
    }
  }

  void operator()(const std::exception_ptr& failure) const {
    if (failure) {
      state_->report(failure);
    }
  }

 private:
  std::shared_ptr<TaskState> state_;
};

}  // namespace detail

TaskHandle spawn(Executor executor, Task<void> task, std::string name) {
  // A strand per task: the cancellation signal may only be emitted where the task runs. A task spawned
  // from a task gets a strand of its own beside its parent's, not one nested in it, so the two run in
  // parallel.
  if (const auto* parent = executor.target<asio::strand<Executor>>()) {
    executor = parent->get_inner_executor();
  }
  Executor strand = asio::make_strand(std::move(executor));
  auto state = std::make_shared<detail::TaskState>(std::move(name), strand);
  asio::co_spawn(strand, std::move(task),
                 asio::bind_cancellation_slot(state->signal.slot(), detail::EndOfTask(state)));
  return TaskHandle(std::move(state));
}

void TaskHandle::abort() const {
  if (state_) {
    state_->abort();
  }
}

bool TaskHandle::finished() const {
  return !state_ || state_->finished.load();
}

Task<void> TaskHandle::join() const {
  return detail::TaskState::join(state_);
}

void TaskHandle::join_blocking() const {
  if (state_) {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [&] { return state_->finished.load(); });
  }
}

const std::string& TaskHandle::name() const {
  static const std::string kEmpty;
  return state_ ? state_->name : kEmpty;
}

TaskSet::~TaskSet() {
  abort_all();
}

TaskHandle TaskSet::spawn(Executor executor, Task<void> task, std::string name) {
  TaskHandle handle = rt::spawn(std::move(executor), std::move(task), std::move(name));
  std::lock_guard lock(mutex_);
  std::erase_if(tasks_, [](const TaskHandle& t) { return t.finished(); });
  tasks_.push_back(handle);
  return handle;
}

void TaskSet::abort_all() {
  std::lock_guard lock(mutex_);
  for (const auto& task : tasks_) {
    task.abort();
  }
}

namespace {
Task<void> join_each(std::vector<TaskHandle> tasks) {
  for (const auto& task : tasks) {
    co_await task.join();
  }
}
}  // namespace

Task<void> TaskSet::join_all() {
  std::lock_guard lock(mutex_);
  return join_each(tasks_);
}

std::size_t TaskSet::size() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const TaskHandle& t) { return !t.finished(); }));
}

}  // namespace brelk::rt
