#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace brelk::snapshot {

// A list's entries, shared with the builds that keep them: a copy costs a pointer, and a step that
// changes an entry makes its own copy of the list first, so no kept list ever changes.
template <class Entry>
class SharedList {
 public:
  using const_iterator = typename std::vector<Entry>::const_iterator;

  SharedList() = default;
  SharedList(std::vector<Entry> entries)  // NOLINT(google-explicit-constructor): a list is its entries
      : entries_(std::make_shared<std::vector<Entry>>(std::move(entries))) {}
  SharedList(std::initializer_list<Entry> entries) : SharedList(std::vector<Entry>(entries)) {}

  const_iterator begin() const { return entries().begin(); }
  const_iterator end() const { return entries().end(); }
  std::size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }
  const Entry& operator[](std::size_t at) const { return entries()[at]; }

  const std::vector<Entry>& entries() const {
    static const std::vector<Entry> kNone;
    return entries_ ? *entries_ : kNone;
  }
  // The entries to change: this list's alone from now on.
  std::vector<Entry>& edit() {
    if (!entries_ || entries_.use_count() != 1) {
      entries_ = std::make_shared<std::vector<Entry>>(entries());
    }
    return *entries_;
  }
  // Stays the same object while the list does (and is not edited); null for a list of no entries.
  std::shared_ptr<const void> token() const { return entries_; }
  // Whether both are the one list, shared.
  bool shares(const SharedList& other) const { return entries_ == other.entries_; }

  bool operator==(const SharedList& other) const { return shares(other) || entries() == other.entries(); }

 private:
  std::shared_ptr<std::vector<Entry>> entries_;  // null: none
};

}  // namespace brelk::snapshot
