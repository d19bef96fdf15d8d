#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/records/kept_texts.h"
#include "core/snapshot/channel_entry.h"
#include "core/snapshot/dm_view.h"
#include "core/snapshot/kept_in_order.h"
#include "core/snapshot/server_entry.h"
#include "core/snapshot/user_stub.h"

namespace brelk::snapshot {

// A server stands for another while it shares the same kept parts and its own keys write the same.
struct SameServer {
  bool operator()(const ServerEntry& a, const ServerEntry& b) const;
};
struct SameDmView {
  bool operator()(const DmView& a, const DmView& b) const;
};

// The texts of the record's pieces, kept from one writing of a record to the next: its channel entries by
// list, its servers, direct chats and users. From one record to the next most pieces of a large account
// stay, and only the ones that changed are written again. Pieces and lists no writing wrote are not kept
// past it. One writing at a time uses them; one that finds them in use writes every piece itself rather
// than wait.
class KeptRecordTexts {
 public:
  using Entries = records::KeptTexts<ChannelEntry>;
  using Servers = records::KeptTexts<ServerEntry, SameServer>;
  using Dms = records::KeptTexts<DmView, SameDmView>;
  using Users = records::KeptTexts<UserEntry>;

  KeptRecordTexts() = default;
  KeptRecordTexts(const KeptRecordTexts&) = delete;
  KeptRecordTexts& operator=(const KeptRecordTexts&) = delete;

  // Drops everything kept, as when nobody is signed in any more.
  void forget();
  // Channel entries, and pieces of every kind, written so far rather than kept.
  std::uint64_t entries_written() const;
  std::uint64_t pieces_written() const;

  // One record's writing: its kept texts when they are free, else none (each piece is written).
  class Writing {
   public:
    explicit Writing(KeptRecordTexts* kept);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    Entries* entries(std::string_view list_id);
    Servers* servers() { return kept_ != nullptr ? &kept_->servers_ : nullptr; }
    Dms* dms() { return kept_ != nullptr ? &kept_->dms_ : nullptr; }
    Users* users() { return kept_ != nullptr ? &kept_->users_ : nullptr; }

   private:
    std::unique_lock<std::mutex> turn_;
    KeptRecordTexts* kept_;
    std::optional<KeptInOrder<std::unique_ptr<Entries>>::Pass> lists_;
  };

 private:
  mutable std::mutex mutex_;
  KeptInOrder<std::unique_ptr<Entries>> lists_;  // by list id, each made as it is first asked for
  std::uint64_t dropped_entries_written_ = 0;    // by lists no longer kept
  Servers servers_;
  Dms dms_;
  Users users_;
};

}  // namespace brelk::snapshot
