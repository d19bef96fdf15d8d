/*
 * Assembles logging at start: it opens the log file, builds the filter, joins both in a Subscriber
 * and installs that for the process.
 */
#include "base/log/setup.h"

#include <unistd.h>

#include <cstdio>

#include "base/log/filter.h"
#include "base/log/log_file.h"
#include "base/log/subscriber.h"
#include "base/log/writer.h"

namespace brelk::log {

Result<LoggingSetUp> set_up_logging() {
  LoggingSetUp result{log_file_path(), false};
  std::optional<LogFile> file = prepare_log_file(result.path);
  result.to_file = file.has_value();
  // The filter is parsed before this subscriber is installed, so complaints go straight to
  // standard error.
  Filter filter = Filter::from_environment(
      [](const std::string& report) { std::fprintf(stderr, "%s\n", report.c_str()); });
  auto writer = std::make_shared<LogWriter>(STDERR_FILENO, std::move(file));
  auto installed = install_global(std::make_unique<Subscriber>(std::move(filter), std::move(writer)));
  if (!installed) {
    return fail(std::move(installed.error()));
  }
  return result;
}

}  // namespace brelk::log
