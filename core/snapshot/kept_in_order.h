#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/records/id_places.h"

namespace brelk::snapshot {

// Values kept under ids from one pass over a list to the next (one per server, say), held in the order
// the last pass asked for them: a pass that asks in that order, as a list that stays does, finds each
// value in the next place, without a search and without chasing a node per id. Values a pass did not ask
// for are dropped as it ends. One pass at a time.
template <class Value>
class KeptInOrder {
 public:
  // One pass over the list.
  class Pass {
   public:
    explicit Pass(KeptInOrder& kept) : kept_(kept) { ++kept_.passes_; }
    ~Pass() { kept_.end_pass(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // The value kept under `id`, made by `Value{}` when none is; asked twice, the same value. It stays where
    // it is until the pass ends.
    Value& at(std::string_view id) {
      return kept_.at(id, [](const Value&) { return false; });
    }
    // The same, where `known(value)` true for the value in the next place means that value is the one kept
    // under `id` (a pointer both share, say): its id is not compared.
    template <class Known>
    Value& at(std::string_view id, Known&& known) {
      return kept_.at(id, known);
    }
    // Calls `f` with each value this pass has not asked for so far: those it drops as it ends.
    template <class F>
    void for_each_unasked(F&& f) {
      if (kept_.each_asked_in_place()) {
        return;
      }
      for (Slot& slot : kept_.slots_) {
        if (slot.pass != kept_.passes_) {
          f(slot.value);
        }
      }
    }

   private:
    KeptInOrder& kept_;
  };

  std::size_t size() const { return slots_.size(); }
  template <class F>
  void for_each(F&& f) const {
    for (const Slot& slot : slots_) {
      f(slot.value);
    }
  }
  void clear() {
    slots_.clear();
    places_.clear();
    asked_ = 0;
    in_order_ = true;
  }

 private:
  struct Slot {
    std::string id;
    Value value{};
    std::uint64_t pass = 0;    // the last that asked for it
    std::size_t asked_at = 0;  // its place in that pass
  };

  template <class Known>
  Value& at(std::string_view id, const Known& known) {
    const std::size_t at = asked_++;
    Slot* slot = nullptr;
    if (in_order_ && at < slots_.size() && (known(std::as_const(slots_[at].value)) || slots_[at].id == id)) {
      slot = &slots_[at];
    } else {
      in_order_ = false;
      slot = &find_or_add(id);
    }
    if (slot->pass != passes_) {
      slot->pass = passes_;
      slot->asked_at = at;
    }
    return slot->value;
  }

  Slot& find_or_add(std::string_view id) {
    if (auto place = places_.find(slots_, id)) {
      return slots_[*place];
    }
    places_.add(id, slots_.size());
    return slots_.emplace_back(Slot{std::string(id)});
  }

  // This pass asked for every slot, each in its place: it drops none and moves none.
  bool each_asked_in_place() const { return in_order_ && asked_ == slots_.size(); }

  void end_pass() {
    if (!each_asked_in_place()) {
      std::erase_if(slots_, [&](const Slot& slot) { return slot.pass != passes_; });
      std::ranges::sort(slots_, {}, &Slot::asked_at);
      places_.clear();
    }
    asked_ = 0;
    in_order_ = true;
  }

  std::deque<Slot> slots_;  // in the order of the last pass; a deque keeps values in place as it grows
  records::IdPlaces places_;
  std::uint64_t passes_ = 0;
  std::size_t asked_ = 0;
  bool in_order_ = true;
};

}  // namespace brelk::snapshot
