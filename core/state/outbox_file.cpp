/*
 * Mirrors an account's outbox to a folder and reads it back. save compares a short signature with
 * the last one, writes the attachment copies, then the outbox.json that refers to them, and last
 * removes files no longer referred to. load goes the other way and decides for each item, by its
 * saved status and device, whether it waits again or shows as failed. The signature, under its own
 * mutex, is the only state kept between calls.
 */
#include "core/state/outbox_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "base/fs/atomic_file.h"
#include "base/fs/known_folders.h"
#include "base/fs/private_folder.h"
#include "base/records/record.h"

namespace brelk::state {
namespace {

using records::defaulted;
using records::optional;
using records::required;

constexpr std::string_view kInterrupted = "interrupted: Brelk closed while sending";

// One item as outbox.json holds it. `file` carries only the metadata; the bytes lie beside it
// under copy_name(id).
struct SavedOut {
  std::string id;
  std::string room;
  std::string text;
  std::optional<records::FileMeta> file;
  std::string status;
  std::string error;
  std::uint64_t ts = 0;

  static constexpr std::string_view record_name = "SavedOut";
  static constexpr auto fields() {
    return std::tuple{required("id", &SavedOut::id),         required("room", &SavedOut::room),
                      required("text", &SavedOut::text),     optional("file", &SavedOut::file),
                      required("status", &SavedOut::status), defaulted("error", &SavedOut::error),
                      required("ts", &SavedOut::ts)};
  }
};

struct SavedOutbox {
  std::string device;
  std::vector<SavedOut> items;

  static constexpr std::string_view record_name = "SavedOutbox";
  static constexpr auto fields() {
    return std::tuple{required("device", &SavedOutbox::device), required("items", &SavedOutbox::items)};
  }
};

// Covers the user and, in list order, each item's id, status and error length. Progress counters
// are left out, so a change in them alone causes no write.
std::string outbox_signature(const std::string& user_id, const std::vector<OutboxItem>& items) {
  std::string signature = user_id + "|";
  for (const auto& item : items) {
    signature += fmt::format("{}:{}:{};", item.id, status_word(item.status), item.error.size());
  }
  return signature;
}

std::string copy_name(const std::string& id) {
  return id + ".bin";
}

}  // namespace

std::optional<std::filesystem::path> outbox_dir(std::string_view user_id) {
  auto base = fs::app_data_dir();
  if (!base) {
    return std::nullopt;
  }
  std::string name;
  // Walks by UTF-8 character, not by byte, so a two-byte letter becomes one '_' and not two:
  // "@a:hs" gives "_a_hs".
  for (std::size_t i = 0; i < user_id.size();) {
    unsigned char c = static_cast<unsigned char>(user_id[i]);
    // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A stray
    // continuation byte such as 0x80 counts as one.
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool keep = length == 1 && (std::isalnum(c) || c == '-' || c == '.');
    name += keep ? static_cast<char>(c) : '_';
    i += length;
  }
  return *base / "outbox" / name;
}

void OutboxFiles::reset() {
  std::lock_guard lock(signature_mutex_);
  signature_.clear();
}

void OutboxFiles::save(const std::string& user_id, const std::string& device_id,
                       const std::vector<OutboxItem>& items) {
  {
    std::string signature = outbox_signature(user_id, items);
    // Held for this block only: reset() below takes the same mutex, which is not recursive, so
    // holding it longer would deadlock.
    std::lock_guard lock(signature_mutex_);
    if (signature == signature_) {
      return;
    }
    signature_ = std::move(signature);
  }
  auto dir = outbox_dir(user_id);
  if (!dir) {
    return;
  }
  // Runs under the state lock on the event pump: only the forms that report errors instead of throwing.
  std::error_code ignored;
  // An empty outbox is stored as no folder at all; load then finds no file and adds nothing.
  if (items.empty()) {
    std::filesystem::remove_all(*dir, ignored);
    return;
  }
  if (fs::create_private_folder(*dir)) {
    reset();  // nothing was written: the next save tries again
    return;
  }

  // Names the cleanup at the end must spare.
  std::set<std::string> kept = {"outbox.json"};
  SavedOutbox saved{device_id, {}};
  for (const auto& item : items) {
    SavedOut out{item.id,    item.room, item.text, std::nullopt, std::string(status_word(item.status)),
                 item.error, item.ts};
    if (item.file) {
      // Exactly 104'857'600 bytes is still saved; one byte more and the item is left out of
      // outbox.json too.
      if (item.file->meta.size > kMaxSavedAttachment) {
        continue;  // kept in memory only
      }
      std::string name = copy_name(item.id);
      // A copy already on disk is kept, so a mere status change does not write the attachment
      // again.
      if (!std::filesystem::exists(*dir / name, ignored)) {
        static const std::vector<std::uint8_t> kEmpty;
        const auto& bytes = item.file->content ? *item.file->content : kEmpty;
        if (!fs::write_file_atomic(*dir / name, std::span<const std::uint8_t>(bytes))) {
          continue;
        }
      }
      kept.insert(name);
      out.file = item.file->meta;
    }
    saved.items.push_back(std::move(out));
  }
  // Written after the copies, so the files it names are there before it refers to them.
  if (!fs::write_file_atomic(*dir / "outbox.json", std::string_view(records::write_text(saved)))) {
    reset();
    return;
  }

  // Removal waits until the new outbox.json is in place, so the old list never loses a copy it
  // names. Paths are collected first because changing a directory during the walk leaves it
  // unspecified what the iterator sees.
  std::vector<std::filesystem::path> stale;
  for (auto it = std::filesystem::directory_iterator(*dir, ignored);
       !ignored && it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    if (!kept.contains(it->path().filename().string())) {
      stale.push_back(it->path());
    }
  }
  for (const auto& path : stale) {
    std::filesystem::remove_all(path, ignored);
  }
}

std::size_t OutboxFiles::load(const std::string& user_id, const std::string& device_id,
                              std::vector<OutboxItem>& items) const {
  auto dir = outbox_dir(user_id);
  if (!dir) {
    return 0;
  }
  auto text = fs::read_file(*dir / "outbox.json");
  if (!text) {
    return 0;
  }
  auto saved = records::read_text<SavedOutbox>(*text);
  if (!saved) {
    return 0;
  }
  // An empty device id never matches, not even an empty saved one.
  const bool this_device = !device_id.empty() && device_id == saved->device;
  std::size_t count = 0;
  for (auto& out : saved->items) {
    // The id names the item's file: only ids of the form this program makes are taken.
    if (!is_local_id(out.id)) {
      continue;
    }
    // Accepted items go into the same list, so this also drops an id repeated within the file.
    if (std::any_of(items.begin(), items.end(), [&](const OutboxItem& item) { return item.id == out.id; })) {
      continue;
    }
    OutboxItem item;
    if (out.file) {
      auto bytes = fs::read_file(*dir / copy_name(out.id));
      // An item whose attachment cannot be read is dropped, not restored without its file.
      if (!bytes) {
        continue;
      }
      item.file = OutboxFile{std::move(*out.file),
                             std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end())};
    }
    auto status = status_from_word(out.status);
    // Queued and failed items return as saved. With another status, such as sending, the device
    // that saved the item queues it again, while a different device marks it failed.
    if (status == OutboxStatus::queued || status == OutboxStatus::failed) {
      item.status = *status;
      item.error = std::move(out.error);
    } else if (this_device) {
      item.status = OutboxStatus::queued;
    } else {
      item.status = OutboxStatus::failed;
      item.error = kInterrupted;
    }
    item.id = std::move(out.id);
    item.room = std::move(out.room);
    item.text = std::move(out.text);
    item.ts = out.ts;
    items.push_back(std::move(item));
    ++count;
  }
  return count;
}

Result<void> delete_outbox_file(std::string_view user_id) {
  auto dir = outbox_dir(user_id);
  if (!dir) {
    return {};
  }
  std::error_code error;
  // A folder that does not exist is no error for remove_all, so deleting twice succeeds.
  std::filesystem::remove_all(*dir, error);
  if (error) {
    return fail("cannot remove " + dir->string() + ": " + error.message());
  }
  return {};
}

}  // namespace brelk::state
