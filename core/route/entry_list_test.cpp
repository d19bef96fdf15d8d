#include "core/route/entry_list.h"

#include <gtest/gtest.h>

namespace brelk::route {
namespace {

struct ListCase {
  const char* name;
  const char* text;
  std::vector<Entry> expected;  // empty: refused
  const char* refusal = "";
};

class EntryListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(EntryListTest, ReadsOrRefusesTheWholeList) {
  const auto& param = GetParam();
  auto entries = parse_entry_list(param.text);
  if (param.expected.empty()) {
    ASSERT_FALSE(entries) << param.text;
    EXPECT_EQ(entries.error().chain_text(), param.refusal);
  } else {
    ASSERT_TRUE(entries) << entries.error().chain_text();
    EXPECT_EQ(*entries, param.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, EntryListTest,
    ::testing::Values(
        ListCase{
            "NamesAndPorts",
            R"({"entries":["e1.example.org:8443","e2.example.org","[2001:db8::1]:443","203.0.113.7:443"]})",
            {{"e1.example.org", 8443}, {"e2.example.org", 443}, {"2001:db8::1", 443}, {"203.0.113.7", 443}}},
        ListCase{
            "RepeatsOnce", R"({"entries":["e.example.org","e.example.org:443"]})", {{"e.example.org", 443}}},
        ListCase{"Garbage", "<html>blocked</html>", {}, "not JSON"},
        ListCase{"NoList", R"({"servers":["e.example.org"]})", {}, "no \"entries\" list"},
        ListCase{"Empty", R"({"entries":[]})", {}, "the list is empty"},
        ListCase{"NotText", R"({"entries":[443]})", {}, "an entry is not a text"},
        ListCase{"BadPort",
                 R"({"entries":["e.example.org:70000"]})",
                 {},
                 "\"e.example.org:70000\" has no valid port"},
        ListCase{"Loopback",
                 R"({"entries":["e.example.org","127.0.0.1:443"]})",
                 {},
                 "\"127.0.0.1\" is not a public address"},
        ListCase{"Private10", R"({"entries":["10.1.2.3"]})", {}, "\"10.1.2.3\" is not a public address"},
        ListCase{"Private172", R"({"entries":["172.20.0.1"]})", {}, "\"172.20.0.1\" is not a public address"},
        ListCase{
            "Private192", R"({"entries":["192.168.1.1"]})", {}, "\"192.168.1.1\" is not a public address"},
        ListCase{"LinkLocal",
                 R"({"entries":["169.254.169.254"]})",
                 {},
                 "\"169.254.169.254\" is not a public address"},
        ListCase{"SharedNat", R"({"entries":["100.64.0.1"]})", {}, "\"100.64.0.1\" is not a public address"},
        ListCase{"Unspecified", R"({"entries":["0.0.0.0"]})", {}, "\"0.0.0.0\" is not a public address"},
        ListCase{"V6Loopback", R"({"entries":["[::1]:443"]})", {}, "\"::1\" is not a public address"},
        ListCase{"V6UniqueLocal", R"({"entries":["[fd00::1]"]})", {}, "\"fd00::1\" is not a public address"},
        ListCase{"V6LinkLocal", R"({"entries":["[fe80::1]"]})", {}, "\"fe80::1\" is not a public address"},
        ListCase{"V4Mapped",
                 R"({"entries":["[::ffff:192.168.0.1]"]})",
                 {},
                 "\"::ffff:192.168.0.1\" is not a public address"},
        ListCase{"LocalhostName", R"({"entries":["LocalHost:443"]})", {}, "\"LocalHost\" names this machine"},
        ListCase{"LocalhostSubdomain",
                 R"({"entries":["a.localhost."]})",
                 {},
                 "\"a.localhost.\" names this machine"},
        ListCase{"PathInName",
                 R"({"entries":["e.example.org/x:443"]})",
                 {},
                 "\"e.example.org/x:443\" is not host:port"},
        ListCase{"UnbracketedV6", R"({"entries":["::1"]})", {}, "\"::1\" is not host:port"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(EntryList, WritesWhatItReads) {
  const std::vector<Entry> entries = {{"e1.example.org", 8443}, {"2001:db8::1", 443}};
  auto again = parse_entry_list(entry_list_text(entries));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, entries);
}

}  // namespace
}  // namespace brelk::route
