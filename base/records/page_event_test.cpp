/*
 * Sends one event with a payload and one without through both kinds of outlet, an object with an
 * emit method and a plain function, and expects the same names and JSON from each.
 */
#include "base/records/page_event.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brelk::records {
namespace {

using Sent = std::vector<std::pair<std::string, nlohmann::json>>;

struct Ping {
  std::uint32_t n = 0;
  static constexpr std::string_view record_name = "Ping";
  static constexpr auto fields() { return std::tuple{required("n", &Ping::n)}; }
};
struct PingEvent {
  static constexpr std::string_view name = "brelk://ping";
  using payload = Ping;
};
// A void payload selects the emit_event overload that takes no payload argument and sends null.
struct DoneEvent {
  static constexpr std::string_view name = "brelk://done";
  using payload = void;
};

struct Sink {
  Sent sent;
  void emit(std::string_view name, const nlohmann::json& payload) { sent.emplace_back(name, payload); }
};

TEST(PageEvents, GoThroughAnOutletOrAFunctionAndAnEmptyOneIsNull) {
  Sink sink;
  emit_event<PingEvent>(sink, {.n = 3});
  emit_event<DoneEvent>(sink);
  Sent called;
  // A lambda has no emit member, so send_event falls back to calling it with the name and the
  // JSON.
  auto function = [&](std::string_view name, const nlohmann::json& payload) {
    called.emplace_back(name, payload);
  };
  emit_event<PingEvent>(function, {.n = 4});
  emit_event<DoneEvent>(function);
  EXPECT_EQ(sink.sent, (Sent{{"brelk://ping", {{"n", 3}}}, {"brelk://done", nullptr}}));
  EXPECT_EQ(called, (Sent{{"brelk://ping", {{"n", 4}}}, {"brelk://done", nullptr}}));
}

}  // namespace
}  // namespace brelk::records
