#include "platform/matrix/store/account_stores.h"

#include <exception>
#include <optional>
#include <string>

#include "base/runtime/thread_name.h"

namespace brelk::matrix::store {

Result<std::unique_ptr<AccountStores>> AccountStores::open(const std::filesystem::path& folder,
                                                           std::string_view passphrase) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return fail("the account folder could not be made: " + ec.message());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  std::unique_ptr<AccountStores> stores(new AccountStores());
  stores->folder_ = folder;
  // The state store is opened first: with a wrong passphrase it fails before the others are created.
  auto state = StateStore::open(folder / "state.db", passphrase);
  if (!state)
    return fail(state.error());
  stores->state_ = std::move(*state);
  auto events = EventCache::open(folder / "events.db", passphrase);
  if (!events)
    return fail(events.error());
  stores->events_ = std::move(*events);
  auto media = MediaCache::open(folder / "media.db", passphrase);
  if (!media)
    return fail(media.error());
  stores->media_ = std::move(*media);
  return stores;
}

Result<void> AccountStores::apply_sync(const json& response) {
  // The two files are written at the same time; the state commits only after the timelines did.
  std::optional<Result<void>> timelines;
  rt::NamedThread writer("brelk-store-timelines", [&] {
    // What would have reached the caller on its own thread must not end the program here.
    try {
      timelines = events_->apply_sync(response);
    } catch (const std::exception& error) {
      timelines = fail(std::string("the timelines could not be stored: ") + error.what());
    }
  });
  return state_->apply_sync(response, [&]() -> Result<void> {
    writer.join();
    return *timelines;
  });
}

}  // namespace brelk::matrix::store
