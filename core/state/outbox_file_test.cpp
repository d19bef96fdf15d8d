/*
 * Runs OutboxFiles against a real folder under the system's temporary directory: items are saved
 * and then read back, mostly through a fresh OutboxFiles, so that nothing the writer holds in
 * memory can answer for the disk. The fixture points XDG_CONFIG_HOME at a folder named after the
 * process and the test, and the tests look into that folder directly or plant files of their own
 * there. Together they pin the JSON text, which items come back and in what status, when a save
 * writes, the file modes, and what is readable after the writer was killed.
 */
#include "core/state/outbox_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"

namespace brelk::state {
namespace {

namespace stdfs = std::filesystem;

class OutboxFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = stdfs::temp_directory_path() / ("brelk-outbox-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder from an earlier run that never reached TearDown may bear
    // this very name; its files would be loaded as if this test had saved them.
    stdfs::remove_all(root_);
    // Names other than XDG_CONFIG_HOME read as unset through this source, which keeps the
    // machine's own settings out of the results. The lambda holds its own copy of the path.
    env_.emplace([root = root_](std::string_view name) -> std::optional<std::string> {
      if (name == "XDG_CONFIG_HOME") {
        return root.string();
      }
      return std::nullopt;
    });
  }
  void TearDown() override { stdfs::remove_all(root_); }

  // "_alice_hs" is user_ with "@" and ":" each replaced by "_"; the two have to change together.
  stdfs::path folder() const { return root_ / "org.zorv.brelk" / "outbox" / "_alice_hs"; }

  // The id of the program's form that stands for a short name in these tests.
  static std::string local(std::string_view name) {
    std::string hex;
    for (unsigned char c : name)
      hex += fmt::format("{:02x}", c);
    // Two hex digits per byte, padded to 16: "a" gives "brelk1" + "0000000000000061", that is one
    // digit of time and 16 of chance, the shortest form is_local_id accepts. A name may have at
    // most 8 bytes; with 9 the subtraction wraps around and std::string throws.
    return "brelk1" + std::string(16 - hex.size(), '0') + hex;
  }
  static std::string copy_of(std::string_view name) { return local(name) + ".bin"; }

  static OutboxItem item(std::string_view name, OutboxStatus status,
                         std::optional<std::uint64_t> file_size = {}) {
    OutboxItem out;
    out.id = local(name);
    out.room = "!room:hs";
    out.text = "text of " + out.id;
    out.status = status;
    out.ts = 1700000000000;
    // Set on each item so that the restoring test can show they are dropped.
    out.reply_to = "$reply";
    out.mentions = {"@bob:hs"};
    if (file_size) {
      // The content is three bytes whatever `file_size` says; the size goes into the description
      // alone. That lets the limit test name a size above kMaxSavedAttachment without allocating
      // it.
      auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
      out.file = OutboxFile{records::FileMeta{"a.png", *file_size, "image/png", "image", nullptr}, bytes};
    }
    return out;
  }

  stdfs::path root_;
  std::optional<env::ScopedSource> env_;
  OutboxFiles files_;
  const std::string user_ = "@alice:hs";
};

TEST(OutboxNames, LocalIdAndFolderName) {
  // 1'700'000'000'000 is 18bcfe56800 in hex: eleven digits of time, followed by the 1 padded to
  // sixteen.
  EXPECT_EQ(new_local_id(1'700'000'000'000, 1), "brelk18bcfe568000000000000000001");
  // A negative time is written as 0, so one digit of time remains and the id still has the 17
  // digits is_local_id asks for.
  EXPECT_EQ(new_local_id(-5, 0xabc),
            "brelk0"
            "0000000000000abc");
  // Both calls may fall into the same millisecond; then the random part alone tells the ids apart.
  EXPECT_NE(new_local_id(), new_local_id());
}

TEST_F(OutboxFilesTest, FolderNameReplacesEverythingButLettersDigitsDashAndDot) {
  EXPECT_EQ(outbox_dir("@alice.b-c:hs")->filename(), "_alice.b-c_hs");
  // The two Cyrillic letters take two bytes each in UTF-8, so replacing byte by byte would give
  // six underscores instead of four.
  EXPECT_EQ(outbox_dir("@ёж:hs")->filename(), "____hs");  // one "_" per character, however many bytes
}

TEST_F(OutboxFilesTest, SavesCompactJsonAndRestoresItems) {
  files_.save(user_, "DEV", {item("a", OutboxStatus::queued, 3), item("b", OutboxStatus::failed)});
  auto text = fs::read_file(folder() / "outbox.json");
  ASSERT_TRUE(text);
  // The whole text is compared, so key order, the missing whitespace and the null for an item
  // without a file all count. A doubled brace is fmt's escape for a single one.
  EXPECT_EQ(
      *text,
      fmt::format(
          R"({{"device":"DEV","items":[{{"id":"{0}","room":"!room:hs","text":"text of {0}","file":{{"name":"a.png",)"
          R"("size":3,"mime":"image/png","kind":"image","extra":null}},"status":"queued","error":"","ts":1700000000000}},)"
          R"({{"id":"{1}","room":"!room:hs","text":"text of {1}","file":null,"status":"failed","error":"","ts":1700000000000}}]}})",
          local("a"), local("b")));
  EXPECT_TRUE(stdfs::exists(folder() / copy_of("a")));

  std::vector<OutboxItem> restored;
  EXPECT_EQ(OutboxFiles().load(user_, "DEV", restored), 2u);
  ASSERT_EQ(restored.size(), 2u);
  // The JSON describes the file but does not hold its bytes, so these three came from the copy
  // beside it.
  EXPECT_EQ(restored[0].file->content->size(), 3u);
  EXPECT_FALSE(restored[0].reply_to);  // replies, threads and mentions are not kept
  EXPECT_TRUE(restored[0].mentions.empty());
  EXPECT_EQ(restored[1].status, OutboxStatus::failed);
}

// The item's id doubles as the Matrix transaction id, which a server matches per device. A repeat
// from DEV can thus be recognised as the same message, while one from OTHER would be a second
// message.
TEST_F(OutboxFilesTest, SendingItemsComeBackQueuedOnThisDeviceAndFailedElsewhere) {
  files_.save(user_, "DEV", {item("a", OutboxStatus::sending), item("q", OutboxStatus::queued)});
  std::vector<OutboxItem> here;
  OutboxFiles().load(user_, "DEV", here);
  EXPECT_EQ(here[0].status, OutboxStatus::queued);
  EXPECT_EQ(here[0].error, "");
  std::vector<OutboxItem> elsewhere;
  OutboxFiles().load(user_, "OTHER", elsewhere);
  EXPECT_EQ(elsewhere[0].status, OutboxStatus::failed);
  EXPECT_EQ(elsewhere[0].error, "interrupted: Brelk closed while sending");
  // A queued item was not on its way when it was saved, so it stays queued on another device too.
  EXPECT_EQ(elsewhere[1].status, OutboxStatus::queued);
}

TEST_F(OutboxFilesTest, AttachmentsAboveTheLimitStayInMemoryOnly) {
  // "at" names exactly the limit and "over" one byte more: the limit itself is still saved.
  files_.save(
      user_, "DEV",
      {item("at", OutboxStatus::queued, kMaxSavedAttachment),
       item("over", OutboxStatus::queued, kMaxSavedAttachment + 1), item("plain", OutboxStatus::queued)});
  EXPECT_TRUE(stdfs::exists(folder() / copy_of("at")));
  EXPECT_FALSE(stdfs::exists(folder() / copy_of("over")));
  std::vector<OutboxItem> restored;
  EXPECT_EQ(OutboxFiles().load(user_, "DEV", restored), 2u);
  // "over" is left out altogether instead of coming back without its file, which moves "plain" up
  // to index 1.
  EXPECT_EQ(restored[1].id, local("plain"));
}

TEST_F(OutboxFilesTest, SavesOnlyOnChangeAndCleansUp) {
  files_.save(user_, "DEV", {item("a", OutboxStatus::queued, 3), item("b", OutboxStatus::queued, 3)});
  // The stray file is the probe for whether a save did its work: a save that writes clears it
  // away, a skipped one leaves it.
  fs::write_file_atomic(folder() / "stray.tmp", std::string_view("x")).value();
  // Same ids, statuses and error lengths: nothing is written.
  auto same = std::vector{item("a", OutboxStatus::queued, 3), item("b", OutboxStatus::queued, 3)};
  // A different text alone does not count as a change, so this edit stays off the disk.
  same[0].text = "edited";
  files_.save(user_, "DEV", same);
  EXPECT_TRUE(stdfs::exists(folder() / "stray.tmp"));
  // Discarding one rewrites the file and removes its copy and strays.
  files_.save(user_, "DEV", {item("b", OutboxStatus::queued, 3)});
  EXPECT_FALSE(stdfs::exists(folder() / copy_of("a")));
  EXPECT_FALSE(stdfs::exists(folder() / "stray.tmp"));
  EXPECT_TRUE(stdfs::exists(folder() / copy_of("b")));
  // Discarding the last removes the folder.
  files_.save(user_, "DEV", {});
  EXPECT_FALSE(stdfs::exists(folder()));
}

// Saving runs on the event pump under the state lock: a folder that cannot be made must neither throw
// nor leave the unchanged outbox marked as written.
TEST_F(OutboxFilesTest, AFailedSaveNeitherThrowsNorCountsAsDone) {
  // Makes the folders down to "org.zorv.brelk"; the next step puts a plain file where the "outbox"
  // folder belongs, so the user's folder cannot be created beneath it.
  stdfs::create_directories(folder().parent_path().parent_path());
  { std::ofstream(folder().parent_path()) << "in the way"; }
  std::vector<OutboxItem> items = {item("a", OutboxStatus::queued)};
  EXPECT_NO_THROW(files_.save(user_, "DEV", items));
  EXPECT_FALSE(stdfs::exists(folder() / "outbox.json"));

  stdfs::remove(folder().parent_path());
  // The same object and the same items as in the failed attempt: had that one been remembered as
  // written, this call would be skipped and the load below would find 0.
  files_.save(user_, "DEV", items);
  std::vector<OutboxItem> loaded;
  EXPECT_EQ(files_.load(user_, "DEV", loaded), 1u);
}

TEST_F(OutboxFilesTest, LoadSkipsKnownIdsAndItemsWhoseCopyIsMissing) {
  files_.save(
      user_, "DEV",
      {item("a", OutboxStatus::queued, 3), item("b", OutboxStatus::queued), item("c", OutboxStatus::queued)});
  // The JSON still names "a" with a file, but without the copy there is nothing to send, so the
  // item is not restored. With "b" known already, "c" is the one item counted.
  stdfs::remove(folder() / copy_of("a"));
  // Saved as queued but failed in memory, so the status shows which of the two survived the load.
  std::vector<OutboxItem> present = {item("b", OutboxStatus::failed)};
  EXPECT_EQ(OutboxFiles().load(user_, "DEV", present), 1u);
  ASSERT_EQ(present.size(), 2u);
  EXPECT_EQ(present[0].status, OutboxStatus::failed);  // the one in memory is left as it is
  EXPECT_EQ(present[1].id, local("c"));
}

TEST_F(OutboxFilesTest, UnreadableFilesLoadNothing) {
  stdfs::create_directories(folder());
  const std::string id = local("a");
  const std::string item_text =
      R"({"id":")" + id + R"(","room":"!r:hs","text":"t","status":"queued","ts":1})";
  struct Case {
    std::string text;
    std::size_t loaded;
  };
  // A missing "file" is as good as null, and unknown keys are passed over. A missing or negative
  // time, a key given twice, or text after the closing brace loads nothing. Each file holds at
  // most one item, so these cases do not tell a dropped item from a refused file.
  for (const auto& [text, loaded] : {
           Case{R"({"device":"D","items":[)" + item_text + "]}", 1},
           Case{R"({"device":"D","items":[{"id":")" + id +
                    R"(","room":"!r:hs","text":"t","file":null,"status":"queued","ts":1,"new":5}],"x":1})",
                1},
           Case{R"({"device":"D","items":[{"id":")" + id +
                    R"(","room":"!r:hs","text":"t","status":"queued"}]})",
                0},
           Case{R"({"device":"D","items":[{"id":")" + id +
                    R"(","room":"!r:hs","text":"t","status":"queued","ts":-1}]})",
                0},
           Case{R"({"device":"D","device":"E","items":[]})", 0},
           Case{R"({"device":"D","items":[]} x)", 0},
           Case{"not json", 0},
       }) {
    fs::write_file_atomic(folder() / "outbox.json", std::string_view(text)).value();
    std::vector<OutboxItem> restored;
    EXPECT_EQ(OutboxFiles().load(user_, "D", restored), loaded) << text;
  }
}

TEST_F(OutboxFilesTest, OnlyIdsOfTheProgramsFormAreTakenBack) {
  // An id becomes a file name when the attachment's copy is opened, so an id read from disk has to
  // have the form of new_local_id before it is used in a path.
  stdfs::create_directories(folder());
  // Three levels above the outbox folder is root_, so "../../../secret" with ".bin" added names
  // exactly this file. It exists, hence a missing copy is not what keeps that item out.
  fs::write_file_atomic(root_ / "secret.bin", std::string_view("outside")).value();
  // The ids fail in different ways: too few digits, a wrong or upper-case letter, a slash, a
  // trailing newline, or 33 digits where 16 of time and 16 of chance allow 32.
  const std::vector<std::string> refused = {"../../../secret",
                                            "a",
                                            "brelk",
                                            "brelk1",
                                            "brelk1/../../x",
                                            "brelk10000000000000000G",
                                            "BRELK1000000000000000000",
                                            "brelk" + std::string(33, '1'),
                                            "brelk1000000000000000/x",
                                            "brelk10000000000000000\n"};
  std::string items;
  for (const auto& id : refused) {
    items += (items.empty() ? "" : ",") +
             nlohmann::json{
                 {"id", id},
                 {"room", "!r:hs"},
                 {"text", "t"},
                 {"file", {{"name", "n"}, {"size", 1}, {"mime", "m"}, {"kind", "file"}, {"extra", nullptr}}},
                 {"status", "queued"},
                 {"ts", 1}}
                 .dump();
  }
  // One well-formed item at the end shows that the refused ones are dropped singly and do not
  // spoil the rest of the file.
  items +=
      "," +
      nlohmann::json{{"id", local("ok")}, {"room", "!r:hs"}, {"text", "t"}, {"status", "queued"}, {"ts", 1}}
          .dump();
  fs::write_file_atomic(folder() / "outbox.json", R"({"device":"D","items":[)" + items + "]}").value();
  std::vector<OutboxItem> restored;
  EXPECT_EQ(OutboxFiles().load(user_, "D", restored), 1u);
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].id, local("ok"));
}

TEST_F(OutboxFilesTest, KeepsItsFilesToTheOwner) {
  files_.save(user_, "DEV", {item("a", OutboxStatus::queued, 3)});
  for (const auto& [path, mode] : {std::pair{folder(), 0700}, std::pair{folder() / "outbox.json", 0600},
                                   std::pair{folder() / copy_of("a"), 0600}}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    // st_mode also carries the file type, so the mask is needed before comparing permissions.
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode)) << path;
  }
}

TEST_F(OutboxFilesTest, FirstSaveWithAnEmptyOutboxRemovesAnOldFolder) {
  stdfs::create_directories(folder());
  fs::write_file_atomic(folder() / "outbox.json", std::string_view("garbage")).value();
  // This object has not saved yet, so an empty list must not pass for "unchanged": the first save
  // has to clear what an earlier run left.
  files_.save(user_, "DEV", {});
  EXPECT_FALSE(stdfs::exists(folder()));
  // Deleting when nothing is there still reports success.
  EXPECT_TRUE(delete_outbox_file(user_));
}

TEST_F(OutboxFilesTest, AKilledProgramLeavesAWholeOutbox) {
  // Both lists end with "b", and "two" has "a" besides. Switching between them changes the JSON
  // and adds or removes a copy each time, which gives the kill steps to land between.
  const std::vector<OutboxItem> one = {item("b", OutboxStatus::queued, 3)};
  const std::vector<OutboxItem> two = {item("a", OutboxStatus::failed, 3),
                                       item("b", OutboxStatus::queued, 3)};
  files_.save(user_, "DEV", two);
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      OutboxFiles writer;
      // The child never leaves this loop, so it does not return into the test framework or run
      // TearDown on the folder it shares with the parent; the kill ends it.
      for (int i = 0;; ++i) {
        writer.save(user_, "DEV", i % 2 ? one : two);
        // Reports once five saves are done and goes on saving, so the kill comes at an arbitrary
        // point of a later one.
        if (i == 4) {
          (void)::write(ready[1], "x", 1);
        }
      }
    }
    ::close(ready[1]);
    char byte = 0;
    // Waits for those five saves. Since the parent has closed its own write end, a child that died
    // early makes this return 0 and fail instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    std::vector<OutboxItem> restored;
    std::size_t count = OutboxFiles().load(user_, "DEV", restored);
    // Either list may be the one found on disk. A count of 0 would mean that the JSON was torn or
    // that the copy for "b" was lost.
    ASSERT_TRUE(count == 1 || count == 2) << count;
    // "b" is last in both lists, so this holds whichever was found.
    EXPECT_EQ(restored.back().id, local("b"));
    for (const auto& restored_item : restored) {
      ASSERT_TRUE(restored_item.file);
      EXPECT_EQ(restored_item.file->content->size(), 3u);
    }
  }
}

}  // namespace
}  // namespace brelk::state
