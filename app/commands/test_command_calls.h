#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/commands/args.h"
#include "app/commands/dispatcher.h"
#include "base/runtime/task.h"

// Commands of a table called as the shell calls them, on a test's thread pool.
namespace brelk::commands::testing {

template <class T>
T run_on(boost::asio::thread_pool& pool, rt::Task<T> task) {
  return boost::asio::co_spawn(pool, std::move(task), boost::asio::use_future).get();
}

// The command's answer, or its argument or run failure.
inline Result<Answer> call_command(const CommandTable& table, boost::asio::thread_pool& pool,
                                   std::string_view name, nlohmann::json payload = nlohmann::json::object(),
                                   std::string window = "main") {
  const auto* entry = table.find(name);
  auto args = Args::decode(entry->spec, std::move(payload));
  if (!args) {
    return fail(args.error());
  }
  return run_on(pool, entry->task(CallContext{.app = nullptr, .window = std::move(window)}, *args));
}

// The JSON answer of a command expected to succeed (null, with the failure reported, when it does not).
inline nlohmann::json answer_of(const CommandTable& table, boost::asio::thread_pool& pool,
                                std::string_view name, nlohmann::json payload = nlohmann::json::object(),
                                std::string window = "main") {
  auto got = call_command(table, pool, name, std::move(payload), std::move(window));
  EXPECT_TRUE(got) << name << ": " << (got ? "" : got.error().chain_text());
  if (!got) {
    return nlohmann::json();
  }
  if (const auto* text = std::get_if<JsonText>(&got->value)) {
    return nlohmann::json::parse(text->text);
  }
  return std::get<nlohmann::json>(got->value);
}

}  // namespace brelk::commands::testing
