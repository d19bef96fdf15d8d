#include "platform/matrix/store/account_stores.h"

#include <exception>
#include <future>
#include <optional>
#include <string>

#include "base/runtime/thread_name.h"

namespace brelk::matrix::store {

namespace {

// Opens one store on a thread of its own. What would have reached the caller on its own thread must not
// end the program there.
template <class Store>
rt::NamedThread open_apart(std::optional<Result<std::unique_ptr<Store>>>& into,
                           const std::filesystem::path& file, std::string_view passphrase) {
  return rt::NamedThread("brelk-store-open", [&into, &file, passphrase] {
    try {
      into = Store::open(file, passphrase);
    } catch (const std::exception& error) {
      into = fail(file.filename().string() + " could not be opened: " + error.what());
    }
  });
}

}  // namespace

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
  const auto state_file = folder / "state.db";
  const auto events_file = folder / "events.db";
  const auto media_file = folder / "media.db";
  // Unlocking a file stretches its passphrase (some 60 ms each, on the way to the main window): files that
  // are all there already, or all new, are unlocked side by side. Where only some are there, the state
  // store is opened first: with a wrong passphrase it fails before the others are created.
  const auto there = [&](const std::filesystem::path& file) { return std::filesystem::exists(file, ec); };
  const bool all_there = there(state_file) && there(events_file) && there(media_file);
  const bool none_there = !there(state_file) && !there(events_file) && !there(media_file);
  const bool side_by_side = all_there || none_there;
  std::optional<Result<std::unique_ptr<EventCache>>> events;
  std::optional<Result<std::unique_ptr<MediaCache>>> media;
  {
    rt::NamedThread events_opener;
    rt::NamedThread media_opener;
    if (side_by_side) {
      events_opener = open_apart(events, events_file, passphrase);
      media_opener = open_apart(media, media_file, passphrase);
    }
    auto state = StateStore::open(state_file, passphrase);
    if (events_opener.joinable())
      events_opener.join();
    if (media_opener.joinable())
      media_opener.join();
    if (!state)
      return fail(state.error());
    stores->state_ = std::move(*state);
  }
  if (!events)
    events = EventCache::open(events_file, passphrase);
  if (!*events)
    return fail(events->error());
  stores->events_ = std::move(**events);
  if (!media)
    media = MediaCache::open(media_file, passphrase);
  if (!*media)
    return fail(media->error());
  stores->media_ = std::move(**media);
  return stores;
}

void AccountStores::wait_until_idle() {
  state_->wait_until_idle();
  events_->wait_until_idle();
}

Result<void> AccountStores::apply_sync(const json& response) {
  // The two files are written at the same time; the state commits only once the timelines are on the disk,
  // while the timelines' index commits.
  std::promise<Result<void>> timelines;
  auto kept = timelines.get_future();
  rt::NamedThread writer("brelk-store-timelines", [&] {
    bool heard = false;
    // What would have reached the caller on its own thread must not end the program here.
    try {
      auto stored = events_->apply_sync(response, [&] {
        heard = true;
        timelines.set_value({});
      });
      if (!heard)
        timelines.set_value(std::move(stored));
    } catch (const std::exception& error) {
      if (!heard)
        timelines.set_value(fail(std::string("the timelines could not be stored: ") + error.what()));
    }
  });
  return state_->apply_sync(response, [&]() -> Result<void> { return kept.get(); });
}

}  // namespace brelk::matrix::store
