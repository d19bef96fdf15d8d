#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records/record.h"
#include "core/snapshot/page_common.h"

// The page's snapshot: the messages of each room (`messages`), pending sends among them.
namespace brelk::snapshot::page {

using records::defaulted;
using records::omit_when_default;
using records::optional;
using records::required;

// An attachment: its description, then what the sender's extras tell of it.
struct FileView {
  std::string name{};
  std::string size{};  // always "": the size in bytes is `bytes`
  std::uint64_t bytes = 0;
  std::string kind{};  // image, video, audio or file
  std::string mime{};
  std::optional<double> progress{};  // a pending send's share uploaded
  std::string album{};
  std::uint64_t duration = 0;  // seconds
  std::string geo_uri{};
  std::uint64_t h = 0;
  bool note = false;  // a video note
  bool sticker = false;
  bool voice = false;  // a voice message
  std::uint64_t w = 0;
  std::vector<std::uint32_t> waveform{};

  static constexpr std::string_view record_name = "FileView";
  static constexpr auto fields() {
    using F = FileView;
    return std::tuple{required("name", &F::name),
                      required("size", &F::size),
                      required("bytes", &F::bytes),
                      required("kind", &F::kind),
                      required("mime", &F::mime),
                      omit_when_default(optional("progress", &F::progress)),
                      omit_when_default(defaulted("album", &F::album)),
                      omit_when_default(defaulted("duration", &F::duration)),
                      omit_when_default(defaulted("geo_uri", &F::geo_uri)),
                      omit_when_default(defaulted("h", &F::h)),
                      omit_when_default(defaulted("note", &F::note)),
                      omit_when_default(defaulted("sticker", &F::sticker)),
                      omit_when_default(defaulted("voice", &F::voice)),
                      omit_when_default(defaulted("w", &F::w)),
                      omit_when_default(defaulted("waveform", &F::waveform))};
  }
};

struct ReactionView {
  std::string emoji{};
  std::uint64_t count = 0;
  bool mine = false;
  std::vector<std::string> who{};  // the first 20 distinct senders

  static constexpr std::string_view record_name = "ReactionView";
  static constexpr auto fields() {
    using R = ReactionView;
    return std::tuple{required("emoji", &R::emoji), required("count", &R::count), required("mine", &R::mine),
                      required("who", &R::who)};
  }
};

// The message a reply answers: its author and the start of its text, or, when it is not among the room's
// messages, no author and "an earlier message".
struct ReplyView {
  std::string author{};
  std::string id{};
  ShownText text{};

  static constexpr std::string_view record_name = "ReplyView";
  static constexpr auto fields() {
    return std::tuple{required("author", &ReplyView::author), required("id", &ReplyView::id),
                      required("text", &ReplyView::text)};
  }
};

struct MessageView {
  std::string id{};
  std::string author{};
  std::string time{};  // "HH:MM" of `ts` in UTC
  std::string text{};
  std::uint64_t ts = 0;
  bool deleted = false;
  bool edited = false;
  std::uint64_t edited_ts = 0;
  std::string error{};  // a pending send's last failure
  std::optional<FileView> file{};
  std::string fwd{};              // the sender it was forwarded from
  std::string html{};             // the text's formatting, as this program renders it
  bool local = false;             // a pending send
  bool ping = false;              // the user is named in its mentions
  nlohmann::json poll = nullptr;  // as the event carried it
  std::vector<ReactionView> reactions{};
  std::optional<ReplyView> reply{};
  std::string reply_to{};
  std::string status{};  // own messages: sent or read; pending sends: their outbox word
  std::string thread{};
  bool utd = false;  // not decrypted (yet)
  bool utd_final = false;

  static constexpr std::string_view record_name = "MessageView";
  static constexpr auto fields() {
    using M = MessageView;
    return std::tuple{required("id", &M::id),
                      required("author", &M::author),
                      required("time", &M::time),
                      required("text", &M::text),
                      required("ts", &M::ts),
                      omit_when_default(defaulted("deleted", &M::deleted)),
                      omit_when_default(defaulted("edited", &M::edited)),
                      omit_when_default(defaulted("editedTs", &M::edited_ts)),
                      omit_when_default(defaulted("error", &M::error)),
                      omit_when_default(optional("file", &M::file)),
                      omit_when_default(defaulted("fwd", &M::fwd)),
                      omit_when_default(defaulted("html", &M::html)),
                      omit_when_default(defaulted("local", &M::local)),
                      omit_when_default(defaulted("ping", &M::ping)),
                      omit_when_default(defaulted("poll", &M::poll)),
                      omit_when_default(defaulted("reactions", &M::reactions)),
                      omit_when_default(optional("reply", &M::reply)),
                      omit_when_default(defaulted("replyTo", &M::reply_to)),
                      omit_when_default(defaulted("status", &M::status)),
                      omit_when_default(defaulted("thread", &M::thread)),
                      omit_when_default(defaulted("utd", &M::utd)),
                      omit_when_default(defaulted("utdFinal", &M::utd_final))};
  }
};

}  // namespace brelk::snapshot::page
