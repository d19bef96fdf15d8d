/*
 * Checks reading of attachment descriptions, transport answers and template lists, along with the
 * kind chosen from a media type. The first two are read from text, so their errors end in a line
 * and column. Template lists are read from a parsed value, so theirs do not. Both error suites
 * share one row type, and the expected messages are compared in full, position included.
 */
#include "base/records/attachment.h"

#include <gtest/gtest.h>

#include "base/records/server_template.h"

namespace brelk::records {
namespace {

TEST(FileMeta, NullIsAMessageWithoutAttachment) {
  // Two layers are checked: the outer result says that reading worked, the inner optional that
  // there is no attachment. A null is therefore a success, not an error.
  auto r = read_file_meta("null");
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->has_value());
}

TEST(FileMeta, ExtraIsNullWhenAbsentAndKeptAsItCame) {
  auto plain = read_file_meta(R"({"name":"a.png","size":10,"mime":"image/png","kind":"image"})");
  // Both layers must hold a value before the double dereference below, so the test stops here if
  // either is empty.
  ASSERT_TRUE(plain.has_value() && plain->has_value());
  EXPECT_TRUE((*plain)->extra.is_null());

  auto extra = read_file_meta(
      R"({"name":"a","size":1,"mime":"m","kind":"file","extra":{"z":[1,2.5],"a":{"b":null}}})");
  ASSERT_TRUE(extra.has_value() && extra->has_value());
  // Values are kept as they came, but not key order: the JSON object sorts its keys, so `a` is
  // dumped before `z` although the input had them the other way round.
  EXPECT_EQ(dump((*extra)->extra), R"({"a":{"b":null},"z":[1,2.5]})");
}

TEST(FileMeta, KeyOrderAndUnknownKeysDoNotMatter) {
  auto ordered = read_file_meta(R"({"name":"n","size":5,"mime":"video/mp4","kind":"video"})");
  // The unknown key `x` holds a nested value, so the reader must skip a whole subtree and go on
  // with the next key.
  auto shuffled = read_file_meta(R"({"kind":"video","x":[{}],"mime":"video/mp4","size":5,"name":"n"})");
  // Four elements are enough for five fields, because the last one, `extra`, has a default and may
  // be left off the end.
  auto array = read_file_meta(R"(["n",5,"video/mp4","video"])");
  ASSERT_TRUE(ordered && shuffled && array);
  // One star unwraps the result, the second the optional. The comparison covers all fields, so it
  // also shows that `extra` ends up the same in both forms.
  EXPECT_EQ(**ordered, **shuffled);
  EXPECT_EQ(**ordered, **array);
}

struct Case {
  const char* input;
  const char* error;
};

class FileMetaErrors : public testing::TestWithParam<Case> {};
TEST_P(FileMetaErrors, AreTheReaderMessages) {
  auto r = read_file_meta(GetParam().input);
  ASSERT_FALSE(r.has_value()) << GetParam().input;
  EXPECT_EQ(r.error().message(), GetParam().error);
}
// Columns count from 1 and mark where the reader noticed the fault. A missing field shows only at
// the closing brace, column 32 in the first row; a duplicate shows at the end of the second key,
// 12 characters up to the comma plus 6 for the quoted name, so 18. Too short an array names all 5
// fields, even though 4 elements would do.
INSTANTIATE_TEST_SUITE_P(
    Table, FileMetaErrors,
    testing::Values(
        Case{R"({"name":"a","size":1,"mime":"m"})", "missing field `kind` at line 1 column 32"},
        Case{R"({"kind":"k"})", "missing field `name` at line 1 column 12"},
        Case{R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
        Case{R"({"name":"a","size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 21"},
        Case{R"({"name":"a","size":1.5})",
             "invalid type: floating point `1.5`, expected u64 at line 1 column 22"},
        Case{R"({"name":"a","size":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 22"},
        Case{R"(["a",1,"m"])",
             "invalid length 3, expected struct FileMeta with 5 elements at line 1 column 11"},
        Case{R"(["a",1,"m","k",null,6])",
             "invalid length 6, expected fewer elements in array at line 1 column 22"}));

TEST(AttachmentKind, FollowsTheMediaType) {
  EXPECT_EQ(attachment_kind("image/png"), "image");
  EXPECT_EQ(attachment_kind("video/webm"), "video");
  EXPECT_EQ(attachment_kind("audio/ogg"), "audio");
  EXPECT_EQ(attachment_kind("application/pdf"), "file");
}

TEST(Transports, KeepsTheTransportsAsRawValues) {
  // The second element is a plain 7: the elements are not checked for shape, so code that uses
  // them must test the type itself.
  auto r = read_transports(R"({"rtc_transports":[{"type":"livekit","livekit_service_url":"https://x"},7]})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_EQ(r->rtc_transports.size(), 2u);
  EXPECT_EQ(dump(r->rtc_transports[0]), R"({"livekit_service_url":"https://x","type":"livekit"})");
}

TEST(Transports, EmptyListAndTrailingBlanksRead) {
  // This is an ordinary string, not a raw one, so that the escapes become real line breaks and
  // tabs after the value.
  auto r = read_transports("{\"rtc_transports\":[]}\n \t\r\n");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->rtc_transports.empty());
  // The outer array stands for the record and the inner one for its only field, so the result is
  // one transport, not a list in a list.
  auto array = read_transports(R"([[{"type":"livekit"}]])");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->rtc_transports.size(), 1u);
}

class TransportsErrors : public testing::TestWithParam<Case> {};
TEST_P(TransportsErrors, AreTheReaderMessages) {
  auto r = read_transports(GetParam().input);
  ASSERT_FALSE(r.has_value()) << GetParam().input;
  EXPECT_EQ(r.error().message(), GetParam().error);
}
// In the first row the object ends at column 21, and the second opening brace at 22 is the first
// character that may not follow. The map row reports 18, the colon, so a wrong container type is
// noticed before its opening brace at 19 is consumed.
INSTANTIATE_TEST_SUITE_P(
    Table, TransportsErrors,
    testing::Values(
        Case{R"({"rtc_transports":[]}{})", "trailing characters at line 1 column 22"},
        Case{"[]", "invalid length 0, expected struct Transports with 1 element at line 1 column 2"},
        Case{"{}", "missing field `rtc_transports` at line 1 column 2"},
        Case{R"({"rtc_transports":{}})", "invalid type: map, expected a sequence at line 1 column 18"},
        Case{R"({"rtc_transports":[],"rtc_transports":[]})",
             "duplicate field `rtc_transports` at line 1 column 37"}));

TEST(TemplateLists, NullOrAbsentMeansNone) {
  nlohmann::json null_arg = nullptr;
  // A null pointer stands for an absent argument, the pointer on the next line for one that is
  // present but holds JSON null. Both must give an empty list and no error.
  EXPECT_TRUE(read_template_list<TemplateRole>(nullptr)->empty());
  EXPECT_TRUE(read_template_list<TemplateRole>(&null_arg)->empty());
}

TEST(TemplateLists, ABadElementFailsTheWholeList) {
  // The first role is valid and the second is not. The list is all or nothing, so the caller gets
  // the error and not the one good role.
  auto roles = nlohmann::json::parse(R"([{"name":"Helper","level":20},{"name":"Bad","level":"high"}])");
  auto r = read_template_list<TemplateRole>(&roles);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "invalid type: string \"high\", expected i64");
}

TEST(TemplateLists, AnythingButAnArrayFails) {
  // Parentheses make this a JSON string. With braces the library may take the text as a list and
  // build a one-element array, which would test something else.
  auto text = nlohmann::json("x");
  auto r = read_template_list<TemplateCategory>(&text);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "invalid type: string \"x\", expected a sequence");
}

}  // namespace
}  // namespace brelk::records
