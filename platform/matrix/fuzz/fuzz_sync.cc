// libFuzzer target over sync processing: whatever a server answers goes through the room-update reader,
// the event handlers and the account's stores without a crash, and an answer with a text next_batch is
// always kept together with its token.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/text/json_read.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/matrix/sync_context.h"

namespace {

using brelk::matrix::EventContext;
using brelk::matrix::EventHandlers;
using brelk::matrix::EventKind;
using nlohmann::json;
namespace json_read = brelk::json_read;

void check(bool ok) {
  if (!ok)
    __builtin_trap();
}

// The stores of one account in a folder of their own, removed when the run ends.
struct Account {
  std::filesystem::path folder;
  std::unique_ptr<brelk::matrix::store::AccountStores> stores;

  Account() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brelk-sync-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    auto opened = brelk::matrix::store::AccountStores::open(folder / "account", "fuzz");
    check(opened.has_value());
    stores = std::move(*opened);
  }
  ~Account() {
    stores.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// Handlers that read what the program's handlers read, the lenient way.
EventHandlers make_handlers() {
  EventHandlers handlers;
  for (auto kind : {EventKind::state, EventKind::timeline, EventKind::stripped_state, EventKind::ephemeral,
                    EventKind::room_account_data, EventKind::global_account_data, EventKind::presence,
                    EventKind::to_device}) {
    handlers.add(kind, "", [](const json& event, const EventContext& context) {
      (void)json_read::text_at(event, "sender");
      (void)json_read::text_at(event, "content", "body");
      (void)json_read::text_at(event, "content", "membership");
      (void)json_read::strings_of(json_read::at(event, "content", "user_ids"));
      (void)json_read::nonneg_i64_at(event, "origin_server_ts");
      (void)context.room_id.size();
    });
  }
  return handlers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Account account;
  static const EventHandlers handlers = make_handlers();
  json response = json::parse(data, data + size, nullptr, false);
  if (response.is_discarded()) {
    return 0;
  }
  handlers.dispatch(response);
  auto applied = account.stores->apply_sync(response);
  if (auto next = json_read::string_at(response, "next_batch")) {
    check(applied.has_value());
    auto kept = account.stores->since_token();
    check(kept.has_value() && *kept == std::optional<std::string>(*next));
  }
  // As a sync does: the room updates take the timelines out of the answer once it is processed.
  (void)brelk::matrix::take_room_updates(response);
  return 0;
}
