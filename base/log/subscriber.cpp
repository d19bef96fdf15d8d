/*
 * Connects the free logging functions to one process-wide Subscriber, reached through an atomic
 * pointer. Callers ask enabled first and then write, which renders the event with the thread's
 * open spans and passes it to the sink.
 */
#include "base/log/subscriber.h"

#include <atomic>
#include <vector>

#include "base/log/line_format.h"

namespace brelk::log {
namespace {

// Outermost span first, the order render_event expects. Being per thread, it needs no lock, and
// spans do not carry over to other threads.
thread_local std::vector<std::string> open_spans;

// Deliberately never destroyed: threads still running while the process exits may log.
std::atomic<const Subscriber*> global_subscriber{nullptr};

}  // namespace

Subscriber::Subscriber(Filter filter, std::shared_ptr<spdlog::sinks::sink> output, Clock clock)
    : filter_(std::move(filter)), output_(std::move(output)), clock_(std::move(clock)) {}

void Subscriber::write(Level level, std::string_view target, std::string_view message,
                       std::initializer_list<Field> fields) const {
  try {
    std::string payload = render_event(open_spans, target, message, fields);
    // The record only refers to the payload text, so payload must outlive the log call.
    spdlog::details::log_msg msg(clock_(), spdlog::source_loc{}, target, to_spdlog(level), payload);
    output_->log(msg);
  } catch (...) {
    // Logging never fails its caller.
  }
}

Result<void> install_global(std::unique_ptr<Subscriber> subscriber) {
  const Subscriber* expected = nullptr;
  // Succeeds only while the pointer is null. On failure the unique_ptr still owns the rejected
  // subscriber and destroys it.
  if (!global_subscriber.compare_exchange_strong(expected, subscriber.get(), std::memory_order_acq_rel)) {
    return fail("a global subscriber is already installed");
  }
  subscriber.release();  // owned by global_subscriber from now on
  return {};
}

bool enabled(Level level, std::string_view target) {
  const Subscriber* subscriber = global_subscriber.load(std::memory_order_acquire);
  return subscriber != nullptr && subscriber->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  if (const Subscriber* subscriber = global_subscriber.load(std::memory_order_acquire)) {
    subscriber->write(level, target, message, fields);
  }
}

Span::Span(std::string name, std::initializer_list<Field> fields) {
  open_spans.push_back(render_span(name, fields));
}

// Removes the newest entry, whichever span it belongs to, so guards must end in reverse order on
// the thread that created them.
Span::~Span() {
  open_spans.pop_back();
}

}  // namespace brelk::log
