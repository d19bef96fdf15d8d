/*
 * Pushes payloads through the two steps that stand before a typed handler, and handler results
 * back out through to_answer, comparing exact texts in both directions. Small records declared
 * here play the commands: decode turns one into its CommandSpec, has Args check the payload
 * against it, then has read_record fill the members. The answer tests hand to_answer a Result
 * directly and need no payload. The sample records are passed as template arguments and not looked
 * up by name; the table from command_specs() is read by one test, which compares chosen rows with
 * copies written out here.
 */
#include "app/commands/command_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/commands/args/message_args.h"
#include "base/records/account.h"

namespace brelk::commands {
namespace {

using nlohmann::json;

// One member of every kind a record can hold.
struct SampleArgs {
  static constexpr CommandRow row{"brelk_sample", 0, Mode::task, kNone};
  std::string room_id;
  std::optional<bool> on;
  // Shares the key type unsigned_integer with std::uint64_t, so the table cannot express the
  // width. ArgCodec enforces it with std::in_range, and a value that is too wide fails as "invalid
  // value", not "invalid type".
  std::optional<std::uint32_t> limit;
  std::optional<std::int32_t> offset;
  std::optional<double> volume;
  std::optional<std::vector<std::string>> tags;
  // Takes a value of any JSON type, yet null still leaves it empty: a null key counts as missing
  // before the codec is asked.
  std::optional<json> extra;
  // This member and purpose go through the same codec, which asks for an object for a record and a
  // string for a named enumeration, then leaves the contents to records::read_value.
  std::optional<records::EmailSession> session;
  std::optional<records::EmailPurpose> purpose;
  // The order here becomes the order of the spec's keys and of the reads in read_record. Moving an
  // entry changes the key list expected below and which of two bad arguments is reported.
  static constexpr auto fields() {
    return std::tuple{field("roomId", &SampleArgs::room_id), field("on", &SampleArgs::on),
                      field("limit", &SampleArgs::limit),    field("offset", &SampleArgs::offset),
                      field("volume", &SampleArgs::volume),  field("tags", &SampleArgs::tags),
                      field("extra", &SampleArgs::extra),    field("session", &SampleArgs::session),
                      field("purpose", &SampleArgs::purpose)};
  }
};

// Has no fields(), so record_fields gives an empty tuple. With a body other than Body::json,
// check_body refuses to compile the record unless it has a RawRequest member called raw and takes
// no keys.
struct UploadArgs {
  static constexpr CommandRow row{"brelk_sample_upload", 0, Mode::task, kNone, Body::raw};
  RawRequest raw;
};

// What the dispatcher does before a typed handler runs: the table's check, then the record.
template <CommandRecord R>
std::expected<R, std::string> decode(Payload payload) {
  // Built once for each R on the first call and kept until the program ends, so it outlives the
  // Args checked against it.
  static const CommandSpec spec = spec_of<R>();
  // Either step can refuse. A payload that is not a map fails here, before a key is read; a number
  // too large for its member, such as 4294967296 for limit, can only fail in read_record, because
  // the spec does not know the member's width.
  auto args = Args::decode(spec, std::move(payload));
  if (!args) {
    return std::unexpected(args.error());
  }
  return read_record<R>(*args);
}

// A payload that is accepted gives the text "decoded", so a case that should have been refused
// shows up as a plain mismatch instead of reading an error that is not there.
std::string error_of(const json& payload) {
  auto decoded = decode<SampleArgs>(payload);
  return decoded ? std::string("decoded") : decoded.error();
}

TEST(CommandRecord, KeysComeFromTheMembers) {
  // The optional flag comes from the std::optional wrapper, which detail::KeyValue strips before
  // the codec is chosen: std::optional<bool> gives an optional boolean key, while the bare
  // std::string gives a required one.
  EXPECT_EQ(spec_of<SampleArgs>().keys, (std::vector<KeySpec>{{"roomId", false, ArgType::string},
                                                              {"on", true, ArgType::boolean},
                                                              {"limit", true, ArgType::unsigned_integer},
                                                              {"offset", true, ArgType::integer},
                                                              {"volume", true, ArgType::number},
                                                              {"tags", true, ArgType::array},
                                                              {"extra", true, ArgType::any},
                                                              {"session", true, ArgType::object},
                                                              {"purpose", true, ArgType::string}}));
}

TEST(CommandRecord, ReadsEveryKindOfMember) {
  json session = {
      {"purpose", "register"}, {"email", "a@b.c"}, {"client_secret", "s"}, {"sid", "1"}, {"send_attempt", 2}};
  // Two values sit on an edge: 4294967295 is the largest a std::uint32_t holds, and volume is sent
  // as the integer 5, which a floating-point member must accept and read as 5.0.
  auto args = decode<SampleArgs>(json{{"roomId", "!r:x"},
                                      {"on", true},
                                      {"limit", 4294967295u},
                                      {"offset", -3},
                                      {"volume", 5},
                                      {"tags", {"a", "b"}},
                                      {"extra", {{"any", 1}}},
                                      {"session", session},
                                      {"purpose", "add_to_account"}});
  // Must stop the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args->room_id, "!r:x");
  EXPECT_EQ(args->on, true);
  EXPECT_EQ(args->limit, 4294967295u);
  EXPECT_EQ(args->offset, -3);
  EXPECT_EQ(args->volume, 5.0);
  EXPECT_EQ(args->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(args->extra, (json{{"any", 1}}));
  ASSERT_TRUE(args->session);
  EXPECT_EQ(args->session->send_attempt, 2u);
  EXPECT_EQ(args->purpose, records::EmailPurpose::add_to_account);
}

TEST(CommandRecord, MissingAndNullOptionalKeysReadAsNone) {
  // The first payload leaves the optional keys out, the second sends null for five of them; both
  // must give the same record.
  for (const json& payload : {json{{"roomId", "!r"}}, json{{"roomId", "!r"},
                                                           {"on", nullptr},
                                                           {"limit", nullptr},
                                                           {"tags", nullptr},
                                                           {"extra", nullptr},
                                                           {"session", nullptr}}}) {
    auto args = decode<SampleArgs>(payload);
    ASSERT_TRUE(args) << args.error();
    // Each operand asks whether the optional holds a value, not what the value is, so a stored
    // false for on would also fail here.
    EXPECT_FALSE(args->on || args->limit || args->tags || args->extra || args->session) << payload;
  }
}

TEST(CommandRecord, ErrorTexts) {
  // Ends with the opening backtick of the key, so each expected text below starts with the key's
  // name and closes the quote itself.
  const std::string prefix = "invalid args `";
  struct Case {
    json payload;
    std::string error;
  };
  // For limit, 4294967296 is one past the top of the range and fails on value, while -1 and 1.5
  // already fail on type. For offset, 3000000000 is an integer but exceeds 2147483647. A null
  // inside tags is not a missing key: it reaches the element's codec and is refused as not a
  // string.
  const std::vector<Case> cases = {
      {json::object(), "roomId` for command `brelk_sample`: missing required key roomId"},
      {{{"roomId", nullptr}}, "roomId` for command `brelk_sample`: missing required key roomId"},
      {{{"roomId", 5}}, "roomId` for command `brelk_sample`: invalid type: integer `5`, expected a string"},
      {{{"roomId", "!r"}, {"on", "yes"}},
       "on` for command `brelk_sample`: invalid type: string \"yes\", expected a boolean"},
      {{{"roomId", "!r"}, {"limit", 4294967296u}},
       "limit` for command `brelk_sample`: invalid value: integer `4294967296`"},
      {{{"roomId", "!r"}, {"limit", -1}},
       "limit` for command `brelk_sample`: invalid type: integer `-1`, expected u64"},
      {{{"roomId", "!r"}, {"limit", 1.5}},
       "limit` for command `brelk_sample`: invalid type: floating point `1.5`, expected u64"},
      {{{"roomId", "!r"}, {"offset", 3000000000u}},
       "offset` for command `brelk_sample`: invalid value: integer `3000000000`"},
      {{{"roomId", "!r"}, {"volume", "loud"}},
       "volume` for command `brelk_sample`: invalid type: string \"loud\", expected f64"},
      {{{"roomId", "!r"}, {"tags", "a"}},
       "tags` for command `brelk_sample`: invalid type: string \"a\", expected a sequence"},
      {{{"roomId", "!r"}, {"tags", {"a", 1}}},
       "tags` for command `brelk_sample`: invalid type: integer `1`, expected a string"},
      {{{"roomId", "!r"}, {"tags", {nullptr}}},
       "tags` for command `brelk_sample`: invalid type: null, expected a string"},
      {{{"roomId", "!r"}, {"session", {1, 2}}},
       "session` for command `brelk_sample`: invalid type: sequence, expected a map"},
      {{{"roomId", "!r"}, {"session", {{"purpose", "register"}}}},
       "session` for command `brelk_sample`: missing field `email`"},
      {{{"roomId", "!r"}, {"purpose", 1}},
       "purpose` for command `brelk_sample`: invalid type: integer `1`, expected a string"},
      {{{"roomId", "!r"}, {"purpose", "reset"}},
       "purpose` for command `brelk_sample`: unknown variant `reset`, expected one of `register`, "
       "`password_reset`, `add_to_account`"},
      // The first failing key in declared order names the error.
      {{{"roomId", "!r"}, {"tags", {1}}, {"on", 1}},
       "on` for command `brelk_sample`: invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.payload), prefix + c.error) << c.payload;
  }
  // Compared without the prefix, because a payload that is not a map is refused as a whole and the
  // text names no key.
  EXPECT_EQ(error_of(json::array()),
            "invalid args for command `brelk_sample`: expected a map, found sequence");
}

struct LevelsArgs {
  static constexpr CommandRow row{"brelk_sample_levels", 0, Mode::task, kNone};
  // Not wrapped in std::optional, so the key is required; the names inside the object are free and
  // only their values are typed.
  std::map<std::string, std::int64_t> levels;
  static constexpr auto fields() { return std::tuple{field("levels", &LevelsArgs::levels)}; }
};

TEST(CommandRecord, AnObjectOfValuesReadsAsAMapWhoseEveryValueIsChecked) {
  EXPECT_EQ(spec_of<LevelsArgs>().keys, (std::vector<KeySpec>{{"levels", false, ArgType::object}}));
  auto read = decode<LevelsArgs>(json{{"levels", {{"ban", 70}, {"kick", -1}}}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->levels, (std::map<std::string, std::int64_t>{{"ban", 70}, {"kick", -1}}));
  const std::string prefix = "invalid args `levels` for command `brelk_sample_levels`: ";
  // The errors name levels even when the value under ban is at fault, because the map's codec
  // passes its own place on to the element's codec. The last case, 9223372036854775808, is one
  // more than std::int64_t can hold: it passes as an integer and then fails the range check.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::array(), "invalid type: sequence, expected a map"},
      {{{"ban", "70"}}, "invalid type: string \"70\", expected i64"},
      {{{"ban", 1.5}}, "invalid type: floating point `1.5`, expected i64"},
      {{{"ban", 9223372036854775808u}}, "invalid value: integer `9223372036854775808`"},
  };
  for (const auto& [levels, error] : cases) {
    auto refused = decode<LevelsArgs>(json{{"levels", levels}});
    ASSERT_FALSE(refused) << levels;
    EXPECT_EQ(refused.error(), prefix + error) << levels;
  }
}

// The poll takes any value and keeps only the draft it reads from it, never the value's tree.
TEST(CommandRecord, APollReadsAnyValueAsItsDraft) {
  struct Case {
    json poll;
    records::PollDraft draft;
  };
  // In the first case the number 5 among the answers becomes an empty text and keeps its position,
  // and the unknown key x is dropped. An array or a text in place of the object is no error and
  // gives an empty draft.
  for (const auto& c : std::vector<Case>{
           {{{"q", "Lunch?"}, {"a", {"pizza", 5}}, {"multi", true}, {"x", {{"y", {1}}}}},
            {"Lunch?", {"pizza", ""}, true}},
           {json::array({1, 2}), {}},
           {json("text"), {}},
       }) {
    auto decoded = decode<SendPollArgs>(json{{"roomId", "!r:hs"}, {"poll", c.poll}});
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->poll, c.draft) << c.poll.dump();
  }
  // Tolerance ends at absence: the key is still required, whatever its value may be.
  EXPECT_EQ(decode<SendPollArgs>(json{{"roomId", "!r:hs"}}).error(),
            "invalid args `poll` for command `brelk_send_poll`: missing required key poll");
}

TEST(CommandRecord, RawBodiesTravelInTheRecord) {
  EXPECT_TRUE(spec_of<UploadArgs>().keys.empty());
  EXPECT_EQ(spec_of<UploadArgs>().body, Body::raw);
  // The header is stored as x-name and asked for as X-Name, so the lookup has to ignore case.
  auto upload = decode<UploadArgs>(RawRequest{{1, 2}, {{"x-name", "a"}}});
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->raw.body, (Bytes{1, 2}));
  EXPECT_EQ(upload->raw.header("X-Name"), "a");
  // JSON is refused for a raw command, even an empty object that carries no keys.
  EXPECT_FALSE(decode<UploadArgs>(json::object()));
}

// Rows of the table as it was written by hand before the records, with the types their handlers
// narrowed at binding.
TEST(CommandRecord, GeneratedRowsMatchTheFormerTable) {
  // The rows are compared whole, including the order of their keys, so a deliberate change to one
  // of these commands has to be made here as well.
  const std::vector<CommandSpec> former = {
      {"brelk_send",
       4,
       Mode::task,
       kApp | kState,
       {{"roomId", false, ArgType::string},
        {"text", false, ArgType::string},
        {"replyTo", true, ArgType::string},
        {"mentions", true, ArgType::array},
        {"thread", true, ArgType::string}},
       Body::json,
       AnswerKind::json},
      {"brelk_open",
       1,
       Mode::sync,
       kNone,
       {{"url", true, ArgType::string}, {"reveal", true, ArgType::string}},
       Body::json,
       AnswerKind::json},
      {"brelk_frame",
       16,
       Mode::task,
       kNone,
       {{"id", false, ArgType::unsigned_integer}, {"after", false, ArgType::unsigned_integer}},
       Body::json,
       AnswerKind::bytes},
      {"brelk_core_prefs",
       22,
       Mode::task,
       kApp | kState,
       {{"prefs", false, ArgType::object}},
       Body::json,
       AnswerKind::json},
      {"brelk_sound_bytes",
       10,
       Mode::task,
       kState,
       {{"mxc", false, ArgType::string}},
       Body::json,
       AnswerKind::bytes},
      {"brelk_space_avatar", 10, Mode::task, kApp | kState, {}, Body::raw_or_empty, AnswerKind::json},
      {"brelk_play_pcm", 13, Mode::sync, kNone, {}, Body::raw, AnswerKind::json},
      {"brelk_voice_join",
       12,
       Mode::task,
       kApp | kState,
       {{"roomId", false, ArgType::string},
        {"mic", true, ArgType::string},
        {"speaker", true, ArgType::string},
        {"startMuted", true, ArgType::boolean}},
       Body::json,
       AnswerKind::json},
      {"brelk_change_password",
       21,
       Mode::task,
       kState,
       {{"old", false, ArgType::string},
        {"new", false, ArgType::string},
        {"logoutOthers", false, ArgType::boolean}},
       Body::json,
       AnswerKind::json},
      {"brelk_usage", 21, Mode::sync, kNone, {}, Body::json, AnswerKind::json},
  };
  auto specs = command_specs();
  for (const CommandSpec& row : former) {
    // Found by name, so a row's position in the table does not matter. A name that is gone must
    // end the test before the iterator is dereferenced.
    auto found = std::ranges::find(specs, row.name, &CommandSpec::name);
    ASSERT_NE(found, specs.end()) << row.name;
    EXPECT_EQ(*found, row) << row.name;
  }
}

struct Found {
  std::string id{};
  std::optional<std::uint32_t> count{};
  // Appears in the problem texts of the shape check, as in "not declared in Found" below.
  static constexpr std::string_view record_name = "Found";
  static constexpr auto fields() {
    return std::tuple{records::required("id", &Found::id), records::optional("count", &Found::count)};
  }
};

struct FindArgs {
  static constexpr CommandRow row{"brelk_sample_find", 0, Mode::task, kNone};
  using answer = std::vector<Found>;
};

// Declares the same answer as FindArgs and differs in the flag, so the two show what the flag
// alone changes.
struct ListArgs {
  static constexpr CommandRow row{"brelk_sample_list", 0, Mode::task, kNone};
  using answer = std::vector<Found>;
  static constexpr bool answer_shape_tested = true;
};

struct ForgetArgs {
  static constexpr CommandRow row{"brelk_sample_forget", 0, Mode::task, kNone};
  using answer = void;
};

// Expects a successful answer to hold a json value; std::get throws if it holds another
// alternative. The dump lists keys alphabetically, which is why count comes before id in the
// expected texts although Found declares id first.
std::string answer_text(const Result<Answer>& answer) {
  return answer ? std::get<json>(answer->value).dump() : answer.error().message();
}

TEST(CommandAnswer, ADeclaredAnswerIsWrittenByTheRecordLayer) {
  // The second element has no count, and the record layer writes that as null rather than leaving
  // the key out.
  EXPECT_EQ(answer_text(to_answer<FindArgs>(Result<std::vector<Found>>{{Found{"a", 2}, Found{"b", {}}}})),
            R"([{"count":2,"id":"a"},{"count":null,"id":"b"}])");
  EXPECT_EQ(answer_text(to_answer<ForgetArgs>(Result<void>{})), "null");
  // An error passes through to_answer unchanged, before the declared answer type plays a part.
  EXPECT_EQ(answer_text(to_answer<FindArgs>(Result<std::vector<Found>>{fail("gone")})), "gone");
}

#ifndef NDEBUG
// A handler that still writes its JSON itself is held to the declaration in builds with checks.
TEST(CommandAnswer, AnAnswerBuiltByHandIsHeldToTheDeclaration) {
  // Wrapping the value as Result<Answer> selects the branch of to_answer that walks the JSON. That
  // walk is compiled only without NDEBUG, hence the guard around this test.
  const auto checked = [](json value) {
    return answer_text(to_answer<FindArgs>(Result<Answer>{Answer::json(value)}));
  };
  EXPECT_EQ(checked(json::parse(R"([{"id":"a","count":null}])")), R"([{"count":null,"id":"a"}])");
  // The text gives the path to the first problem found, here key extra of element 0; to_answer
  // reports no further ones.
  EXPECT_EQ(checked(json::parse(R"([{"id":"a","count":null,"extra":1}])")),
            "brelk_sample_find: the answer does not fit its declaration: [0].extra: not declared in Found");
  EXPECT_EQ(checked(json::parse(R"([{"count":1}])")),
            "brelk_sample_find: the answer does not fit its declaration: [0].id: missing");
  EXPECT_EQ(
      answer_text(to_answer<ForgetArgs>(Result<Answer>{Answer::json(true)})),
      "brelk_sample_forget: the answer does not fit its declaration: (top): expected null, found boolean");
  EXPECT_EQ(answer_text(to_answer<SampleArgs>(Result<Answer>{Answer::json(true)})), "true")
      << "an answer not declared yet passes as it is";
  // The same value was refused above for FindArgs because id is missing.
  EXPECT_EQ(answer_text(to_answer<ListArgs>(Result<Answer>{Answer::json(json::parse(R"([{"count":1}])"))})),
            R"([{"count":1}])")
      << "an answer its writer's tests hold to the declaration is not walked on every call";
}
#endif

}  // namespace
}  // namespace brelk::commands
