#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/records/id_places.h"
#include "base/records/text_writer.h"

namespace brelk::records {

// True when both values are written as the same text: the same types throughout (1 and 1.0 are equal
// values but not the same text), floats bit for bit (0.0 and -0.0 too), keys in the same order.
bool writes_same(const nlohmann::json& a, const nlohmann::json& b);

// The written texts of a list's pieces (a list's entries, an object's members), kept from one writing of the
// list to the next: a piece the same as the one kept under its id gets the kept text spliced in, and only
// the pieces that changed are written again. `Same` says when a kept piece stands for a new one; equality,
// or the identity of a shared immutable part, so that a piece kept by identity costs no comparison of its
// contents. Pieces a writing did not ask for are dropped as it ends. Not for two writings at once.
template <class Piece, class Same = std::equal_to<Piece>>
class KeptTexts {
 public:
  // One writing of the list: asks for every piece in the list's order, then drops what it did not ask for.
  class Writing {
   public:
    explicit Writing(KeptTexts& kept) : kept_(kept) {}
    ~Writing() { kept_.end_writing(); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    // The text of `piece`, kept under `id`; written by `write(writer, piece)` when nothing kept stands for
    // it. The reference is valid until the next call; the text it holds never changes.
    template <class Write>
    const std::shared_ptr<const std::string>& text(std::string_view id, const Piece& piece, Write&& write) {
      kept_.whole_.reset();
      kept_.asked_pieces_ = true;
      return kept_.text(id, piece, write);
    }

    // The whole list's text as its last writing made it, while each of `members` (an id and a piece, by
    // `id_of` and `piece_of`) is the piece kept in its place: the very text, not a copy of it. Otherwise
    // none, and the pieces before the first that changed are not compared again as the same members are
    // asked for next.
    template <class Members, class IdOf, class PieceOf>
    std::shared_ptr<const std::string> unchanged(const Members& members, IdOf&& id_of, PieceOf&& piece_of) {
      return kept_.unchanged(members, id_of, piece_of);
    }
    // The whole list's text as its last writing made it, while the list is the one `token` stood for then
    // (a shared list that no one changes while it is shared): no piece is compared. Otherwise none.
    std::shared_ptr<const std::string> unchanged(const std::shared_ptr<const void>& token) {
      return kept_.unchanged_list(token);
    }
    // Notes `text` as the whole list's, made of the pieces just asked for in their order, and `token` as
    // what stands for the list.
    std::shared_ptr<const std::string> keep_whole(std::string text, std::shared_ptr<const void> token) {
      kept_.whole_ = std::make_shared<const std::string>(std::move(text));
      kept_.whole_token_ = std::move(token);
      return kept_.whole_;
    }
    // Notes the whole list's text, as kept, as the text of the list `token` stands for.
    void keep_token(std::shared_ptr<const void> token) { kept_.whole_token_ = std::move(token); }

   private:
    KeptTexts& kept_;
  };

  // Pieces written so far rather than kept.
  std::uint64_t written() const { return written_.load(); }
  void clear() {
    slots_.clear();
    places_.clear();
    whole_.reset();
    whole_token_.reset();
    asked_ = 0;
    asked_pieces_ = false;
    same_before_ = 0;
    in_order_ = true;
  }

 private:
  struct Slot {
    std::string id;
    Piece piece;
    std::shared_ptr<const std::string> text;
    std::size_t asked_at = 0;  // the place in the last writing that asked for it; npos when none did
  };
  static constexpr std::size_t kNotAsked = static_cast<std::size_t>(-1);

  template <class Write>
  const std::shared_ptr<const std::string>& text(std::string_view id, const Piece& piece, Write& write) {
    const std::size_t at = asked_++;
    Slot* slot = nullptr;
    // A list mostly comes in the order of the last writing: its pieces are found without a search.
    bool known_same = false;
    if (in_order_ && at < slots_.size() && slots_[at].id == id) {
      slot = &slots_[at];
      known_same = at < same_before_;
    } else {
      in_order_ = false;
      slot = &find_or_add(id, piece);
    }
    if (slot->asked_at != kNotAsked) {
      // An id given twice in one writing: the second piece is written on its own and not kept.
      TextWriter own;
      write(own, piece);
      twice_ = std::make_shared<const std::string>(own.take());
      ++written_;
      return twice_;
    }
    const bool fresh = !slot->text;
    if (fresh || (!known_same && !Same{}(slot->piece, piece))) {
      TextWriter own;
      write(own, piece);
      if (!fresh) {
        slot->piece = piece;
      }
      slot->text = std::make_shared<const std::string>(own.take());
      ++written_;
    }
    slot->asked_at = at;
    return slot->text;
  }

  Slot& find_or_add(std::string_view id, const Piece& piece) {
    if (auto place = places_.find(slots_, id)) {
      return slots_[*place];
    }
    places_.add(id, slots_.size());
    return slots_.emplace_back(Slot{std::string(id), piece, nullptr, kNotAsked});
  }

  template <class Members, class IdOf, class PieceOf>
  std::shared_ptr<const std::string> unchanged(const Members& members, IdOf& id_of, PieceOf& piece_of) {
    if (!whole_ || !in_order_ || asked_ != 0 || std::size(members) != slots_.size()) {
      return nullptr;
    }
    std::size_t at = 0;
    for (const auto& member : members) {
      const Slot& slot = slots_[at];
      if (slot.id != std::string_view(std::invoke(id_of, member)) ||
          !Same{}(slot.piece, std::invoke(piece_of, member))) {
        same_before_ = at;  // the writing of the pieces that follows compares none of these again
        return nullptr;
      }
      ++at;
    }
    asked_ = slots_.size();  // each piece asked for in its place
    return whole_;
  }

  std::shared_ptr<const std::string> unchanged_list(const std::shared_ptr<const void>& token) {
    if (!whole_ || !token || token != whole_token_ || !in_order_ || asked_ != 0) {
      return nullptr;
    }
    asked_ = slots_.size();  // each piece asked for in its place
    return whole_;
  }

  void end_writing() {
    const bool all_in_place = in_order_ && asked_ == slots_.size();
    if (!all_in_place) {
      std::erase_if(slots_, [](const Slot& slot) { return slot.asked_at == kNotAsked; });
      std::ranges::sort(slots_, {}, &Slot::asked_at);
      places_.clear();
    }
    if (asked_pieces_) {
      for (Slot& slot : slots_) {
        slot.asked_at = kNotAsked;
      }
    }
    asked_pieces_ = false;
    asked_ = 0;
    same_before_ = 0;
    in_order_ = true;
  }

  std::vector<Slot> slots_;  // in the order of the last writing
  IdPlaces places_;
  std::size_t asked_ = 0;
  bool asked_pieces_ = false;  // this writing asked for pieces one by one, not only for the whole list
  bool in_order_ = true;
  std::shared_ptr<const std::string> twice_;
  // The list's text as last written, made of the slots' texts in their order; none while a writing asks for
  // its pieces.
  std::shared_ptr<const std::string> whole_;
  std::shared_ptr<const void> whole_token_;  // what stood for the list whose text `whole_` is
  std::size_t same_before_ = 0;  // this writing's pieces before this place are the kept ones in their places
  std::atomic<std::uint64_t> written_ = 0;
};

// The text `{"key":text,...}` of `members` (pairs of a key and a piece, in the order to write), each piece's
// text kept in `kept` under its key; with no `kept` every piece is written. While the members are those of
// the last writing it is that writing's very text; a `token` that stands for the members spares comparing
// them while they are the list of the last writing (see `kept_array_text`).
template <class Members, class Piece, class Same, class Write>
std::shared_ptr<const std::string> kept_object_text(const Members& members, KeptTexts<Piece, Same>* kept,
                                                    Write&& write,
                                                    const std::shared_ptr<const void>& token = nullptr) {
  TextWriter out;
  if (kept == nullptr) {
    out.begin_object();
    for (const auto& [key, piece] : members) {
      out.key(key);
      write(out, piece);
    }
    out.end_object();
    return std::make_shared<const std::string>(out.take());
  }
  typename KeptTexts<Piece, Same>::Writing writing(*kept);
  if (auto whole = writing.unchanged(token)) {
    return whole;
  }
  const auto key_of = [](const auto& member) -> std::string_view { return member.first; };
  const auto piece_of = [](const auto& member) -> const Piece& { return member.second; };
  if (auto whole = writing.unchanged(members, key_of, piece_of)) {
    writing.keep_token(token);
    return whole;
  }
  out.begin_object();
  for (const auto& [key, piece] : members) {
    out.key(key);
    out.value_text(*writing.text(key, piece, write));
  }
  out.end_object();
  return writing.keep_whole(out.take(), token);
}

// The text `[text,...]` of `pieces`, each piece's text kept in `kept` under `id_of(piece)`; with no `kept`
// every piece is written. While the pieces are those of the last writing it is that writing's very text; a
// `token` that stands for the pieces (see `KeptTexts::Writing::unchanged`) spares comparing them while they
// are the list of the last writing.
template <class Pieces, class Piece, class Same, class IdOf, class Write>
std::shared_ptr<const std::string> kept_array_text(const Pieces& pieces, KeptTexts<Piece, Same>* kept,
                                                   IdOf&& id_of, Write&& write,
                                                   const std::shared_ptr<const void>& token = nullptr) {
  TextWriter out;
  if (kept == nullptr) {
    out.begin_array();
    for (const Piece& piece : pieces) {
      write(out, piece);
    }
    out.end_array();
    return std::make_shared<const std::string>(out.take());
  }
  typename KeptTexts<Piece, Same>::Writing writing(*kept);
  if (auto whole = writing.unchanged(token)) {
    return whole;
  }
  const auto piece_of = [](const Piece& piece) -> const Piece& { return piece; };
  if (auto whole = writing.unchanged(pieces, id_of, piece_of)) {
    writing.keep_token(token);
    return whole;
  }
  out.begin_array();
  for (const Piece& piece : pieces) {
    out.value_text(*writing.text(std::invoke(id_of, piece), piece, write));
  }
  out.end_array();
  return writing.keep_whole(out.take(), token);
}

// The texts of `pieces` in their order, each kept in `kept` under `id_of(piece)` as `kept_array_text` keeps
// them; with no `kept` every piece is written. For a list spliced where it is read, piece by piece, so that
// no text of the whole list is made.
template <class Pieces, class Piece, class Same, class IdOf, class Write>
std::vector<std::shared_ptr<const std::string>> kept_array_pieces(const Pieces& pieces,
                                                                  KeptTexts<Piece, Same>* kept, IdOf&& id_of,
                                                                  Write&& write) {
  std::vector<std::shared_ptr<const std::string>> texts;
  texts.reserve(std::size(pieces));
  if (kept == nullptr) {
    for (const Piece& piece : pieces) {
      TextWriter out;
      write(out, piece);
      texts.push_back(std::make_shared<const std::string>(out.take()));
    }
    return texts;
  }
  typename KeptTexts<Piece, Same>::Writing writing(*kept);
  for (const Piece& piece : pieces) {
    texts.push_back(writing.text(std::invoke(id_of, piece), piece, write));
  }
  return texts;
}

}  // namespace brelk::records
