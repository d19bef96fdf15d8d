#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelk::records {

// The member of a record that gives some of its lists and maps in part: for each of their keys, an object of
// the pieces that changed, by the list's index or the map's key, each replacing the one held there.
inline constexpr std::string_view kChangedParts = "changedParts";

// A record's JSON text kept as its top-level members, each value's text made of shared pieces: a record made
// from the last one's kept texts shares them, so the members that stayed are told apart from those that
// changed without comparing their texts, and a record of some members only is written without the others.
class RecordParts {
 public:
  // A stretch of a value's text: `before` (brackets, commas and keys) then the shared `text`.
  struct Piece {
    std::string before;
    std::shared_ptr<const std::string> text;
  };
  struct Member {
    std::string key;
    std::vector<Piece> pieces;
    std::string after;  // what closes the value
  };

  // Members go in the order they are to be written: keys in byte order.
  void add(std::string key, std::shared_ptr<const std::string> value);
  // An object of named shared texts, in the order given.
  void add_object(
      std::string key,
      const std::vector<std::pair<std::string_view, std::shared_ptr<const std::string>>>& members);

  // A list of shared texts, in the order given.
  void add_array(std::string key, std::vector<std::shared_ptr<const std::string>> items);
  // A member as another record holds it.
  void add(Member member);

  const std::vector<Member>& members() const { return members_; }
  const Member* find(std::string_view key) const;

  // The whole record's text.
  std::string text() const;
  // The text of a record of the members `take(member)` is true for.
  template <class Take>
  std::string text_of(Take&& take) const {
    std::string out;
    out.reserve(size_of(take));
    out.push_back('{');
    for (const Member& member : members_) {
      if (take(member)) {
        append(out, member);
      }
    }
    out.push_back('}');
    return out;
  }

 private:
  template <class Take>
  std::size_t size_of(Take& take) const {
    std::size_t bytes = 2;
    for (const Member& member : members_) {
      if (take(member)) {
        bytes += size_of(member);
      }
    }
    return bytes;
  }
  static std::size_t size_of(const Member& member);
  static void append(std::string& out, const Member& member);

  std::vector<Member> members_;
};

// Whether both values are written as the same text: pieces that are the same shared texts are not read.
bool same_text(const RecordParts::Member& a, const RecordParts::Member& b);

// The pieces of `now`, a list or map, whose texts differ from those of any of `held`, as the text of an
// object of them by the list's index or the map's key (see kChangedParts). None when `now` is neither, or
// when one of `held` lays its pieces out otherwise (another length, other keys or another order): then only
// the whole value says what changed.
std::optional<std::string> changed_pieces(const RecordParts::Member& now,
                                          const std::vector<const RecordParts::Member*>& held);

// The top-level members of a JSON object's text, each as the text of its key (quoted, as written) and of its
// value; none when the text is not one object. Scans without decoding: for records this program wrote.
struct MemberText {
  std::string_view key;
  std::string_view value;
};
std::optional<std::vector<MemberText>> object_members(std::string_view text);

// A record's text that a page merging records key by key (each top-level key given replaces its own) takes
// as it would take `older` and then `newer`: the members of `newer`, and those of `older` whose keys `newer`
// lacks. None when either text is not one object, or when `older` gives parts (kChangedParts): they land on
// what the page holds, which a later whole value would then have to be put together with.
std::optional<std::string> merged_record(std::string_view older, std::string_view newer);

}  // namespace brelk::records
