// Link previews of pages served by the homeserver double as local web sites, with an address policy
// that lets the tests reach them and nothing else local.
#include "core/attachments/link_preview.h"

#include <gtest/gtest.h>

#include "base/text/base64.h"
#include "core/attachments/test_world.h"
#include "platform/picture/fit.h"
#include "platform/picture/test_pictures.h"

namespace brelk::attachments {
namespace {

using homeserver::SitePage;
using nlohmann::json;

// An 8 by 8 picture is small enough to pass through the preview untouched, so tests can compare
// whole data URLs with kPngUrl. kPngUrl is built from kPng and must stay below it, because globals
// of one file are initialised in the order of their definitions.
const std::string kPng = picture::testing::saved(8, 8, "png");
const std::string kPngUrl = "data:image/png;base64," + base64::encode_padded(base64::as_bytes(kPng));

// The sites of the tests live under site.localhost on 127.0.0.1; everything else follows the real rules.
AddressPolicy test_sites() {
  // Both lambdas hold their own copy of the real policy, so the returned one stays usable after
  // this function ends.
  auto real = public_sites_only();
  return AddressPolicy{
      .host = [real](std::string_view host) { return host.ends_with("site.localhost") || real.host(host); },
      .address =
          [real](std::string_view address) { return address == "127.0.0.1" || real.address(address); }};
}

// Runs link_preview against pages put into the homeserver double. Host names differ between tests,
// but they all lead to the same port and the same set of pages, so a redirect from one host to
// another needs no second server.
class LinkPreviewTest : public testing::WebWorld {
 protected:
  std::string url(const std::string& host, const std::string& page) {
    return "http://" + host + ":" + std::to_string(server_.port()) + "/site/" + page;
  }
  void serve(const std::string& name, SitePage page) {
    server_.with_world([&](homeserver::World& world) {
      world.add_site_page(name, page);
      return 0;
    });
  }
  // The null client leaves out the homeserver's own preview, so the page is fetched directly.
  // link_preview takes the policy by reference; the default one is a temporary that lives until
  // the whole call expression ends, and run() blocks until the task is done, so the reference
  // holds throughout.
  Result<LinkPreview> preview(const std::string& link, const AddressPolicy& policy = test_sites()) {
    return run(link_preview(*http_, policy, nullptr, link));
  }
};

TEST_F(LinkPreviewTest, APageAfterRedirectsGivesItsCardAndPicture) {
  serve("page", {.body = "<html><head><META PROPERTY=\"og:title\" content=\"Cats &amp; dogs\">"
                         "<meta name=description content='A  page\n about pets'>"
                         "<meta property=og:image content=\"pic\"><title>ignored</title></head></html>"});
  serve("pic", {.content_type = "image/png", .body = kPng});
  serve("hop2", {.status = 302, .location = url("www.www.last.site.localhost", "page")});
  serve("hop1", {.status = 301, .location = url("mid.site.localhost", "hop2")});

  auto card = preview(url("first.site.localhost", "hop1"));
  ASSERT_TRUE(card) << card.error().message();
  EXPECT_EQ(records::to_value(*card), (json{{"title", "Cats & dogs"},
                                            {"desc", "A page about pets"},
                                            {"site", "last.site.localhost"},
                                            {"image", kPngUrl}}));
}

TEST_F(LinkPreviewTest, RedirectsStopAtFourAndAtLocalAddresses) {
  serve("page", {.body = "<title>end</title>"});
  std::string next = url("a.site.localhost", "page");
  // Built from the end, because each hop needs the address of the next one: hop4 gets the page,
  // then hop3 gets hop4, until hop1 gets hop2.
  for (int i = 4; i >= 1; --i) {  // hop1 -> hop2 -> hop3 -> hop4 -> page
    const std::string name = "hop" + std::to_string(i);
    serve(name, {.status = 302, .location = next});
    next = url("a.site.localhost", name);
  }
  EXPECT_EQ(preview(url("a.site.localhost", "hop1"))->title, "end");  // four redirects
  // One more hop in front makes five redirects. The one over kPreviewVisitLimit is not followed,
  // and its own status becomes the error.
  serve("hop0", {.status = 302, .location = url("a.site.localhost", "hop1")});
  EXPECT_EQ(preview(url("a.site.localhost", "hop0")).error().message(), "http 302 Found");  // a fifth

  // A private address, loopback written as a mapped IPv6 address, a local name and a scheme other
  // than http. A refused redirect target is reported as the status of the redirect, unlike a
  // refused first link, which gives "this link can't be previewed".
  for (const std::string target :
       {"http://10.1.2.3/", "http://[::ffff:127.0.0.1]/", "http://printer.local/", "file:///etc/passwd"}) {
    serve("away", {.status = 302, .location = target});
    EXPECT_EQ(preview(url("a.site.localhost", "away")).error().message(), "http 302 Found") << target;
  }
}

TEST_F(LinkPreviewTest, PicturesLargerThanTheLimitAreLeftOutNeverCut) {
  // A real picture with 1,048,576 bytes after it, so it exceeds the limit by exactly the size of
  // kPng. Its beginning is still a proper PNG, so a cut copy could pass for a picture; only
  // leaving it out satisfies the test.
  const std::string big = kPng + std::string(kPreviewPictureBytes, 'p');
  serve("big.png", {.content_type = "image/png", .body = big});
  serve("small.png", {.content_type = "image/png; name=x", .body = kPng});
  // The header's text must not reach the data URL: whatever follows the bare type is dropped, and
  // the result equals kPngUrl just as for "image/png; name=x".
  serve("odd.png", {.content_type = "image/png\"><script>", .body = kPng});
  serve("svg", {.content_type = "image/svg+xml", .body = "<svg/>"});
  serve("with-big", {.body = "<meta property=og:title content=Big><meta property=og:image content=big.png>"});
  serve("with-svg", {.body = "<meta property=og:title content=Svg><meta property=og:image content=svg>"});

  // A link straight to a picture gives a card titled with the last part of its path. The card
  // survives even when the picture itself is left out.
  auto direct = preview(url("s.site.localhost", "big.png"));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->title, "big.png");
  EXPECT_FALSE(direct->image);
  EXPECT_EQ(preview(url("s.site.localhost", "small.png"))->image, kPngUrl);
  EXPECT_EQ(preview(url("s.site.localhost", "odd.png"))->image, kPngUrl);
  // A picture that is too large or of a type not accepted costs the card only its image, not its
  // title.
  for (const char* page : {"with-big", "with-svg"}) {
    auto card = preview(url("s.site.localhost", page));
    ASSERT_TRUE(card) << page;
    EXPECT_FALSE(card->title.empty());
    EXPECT_FALSE(card->image) << page;
  }
}

TEST_F(LinkPreviewTest, PicturesAreCheckedByTheirHeaderAndScaledToTheCard) {
  // 16384 by 16384 is 268,435,456 pixels, and such a picture is left out both as the link itself
  // and as a page's og:image.
  serve("huge.gif", {.content_type = "image/gif", .body = picture::testing::gif_of(16384, 16384)});
  serve("wide.png", {.content_type = "image/png", .body = picture::testing::saved(1000, 500, "png")});
  serve("with-huge",
        {.body = "<meta property=og:title content=Huge><meta property=og:image content=huge.gif>"});

  EXPECT_FALSE(preview(url("s.site.localhost", "huge.gif"))->image);
  auto card = preview(url("s.site.localhost", "with-huge"));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->title, "Huge");
  EXPECT_FALSE(card->image);

  // 1000 by 500 is scaled by 0.64 to 640 by 320, which keeps the proportions.
  auto wide = preview(url("s.site.localhost", "wide.png"));
  ASSERT_TRUE(wide && wide->image);
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(wide->image->starts_with(prefix));
  auto bytes = base64::decode(wide->image->substr(prefix.size()));
  ASSERT_TRUE(bytes);
  // Opening the returned bytes again gives the size of the picture itself rather than one stated
  // beside it.
  auto shown = picture::fit_picture(std::string(bytes->begin(), bytes->end()), 4096);
  ASSERT_TRUE(shown) << shown.error().chain_text();
  EXPECT_EQ((std::pair{shown->width, shown->height}), (std::pair{640, 320}));
}

TEST_F(LinkPreviewTest, OversizedPagesAreReadFromTheirStart) {
  // The first tag takes 38 bytes and the blanks 600,000, so the description starts beyond the
  // 524,288 bytes that are read. Unlike a picture, a page that is too long is cut and still gives
  // a card; what lies past the cut is simply absent.
  serve("long", {.body = "<meta property=og:title content=Start>" + std::string(600'000, ' ') +
                         "<meta property=og:description content=Lost>"});
  auto card = preview(url("s.site.localhost", "long"));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->title, "Start");
  EXPECT_EQ(card->desc, "");
}

TEST_F(LinkPreviewTest, WhatIsNotAPage) {
  serve("text", {.content_type = "text/plain", .body = "hello"});
  // A reply without a content type is read as a page, while one that states another type is
  // refused.
  serve("untyped", {.content_type = std::nullopt, .body = "<title>Untyped</title>"});
  EXPECT_EQ(preview(url("s.site.localhost", "text")).error().message(), "not a web page");
  EXPECT_EQ(preview(url("s.site.localhost", "untyped"))->title, "Untyped");
  // No page of this name was served, so the double answers 404.
  EXPECT_EQ(preview(url("s.site.localhost", "missing")).error().message(), "http 404 Not Found");
  EXPECT_EQ(preview("not a url").error().message(), "bad url");
}

TEST_F(LinkPreviewTest, LocalLinksAreRefusedByTheirTextAndByTheAddressReached) {
  const auto real = public_sites_only();
  // Each of these fails on the link's text under the real rules: a scheme other than http,
  // loopback, private and shared ranges, a mapped private address, a name without a dot and a
  // .local name.
  for (const std::string link : {"ftp://example.com/", "http://localhost:8080/", "http://10.0.0.1/",
                                 "http://192.168.1.1/", "http://[::1]/", "http://[::ffff:10.0.0.1]/",
                                 "http://intranet/", "http://nas.local/", "http://100.64.0.1/"}) {
    EXPECT_EQ(preview(link, real).error().message(), "this link can't be previewed") << link;
  }
  // A name that passes by its text but resolves to loopback is refused at the connection.
  serve("page", {.body = "<title>secret</title>"});
  const AddressPolicy name_passes{.host = [](std::string_view) { return true; }, .address = real.address};
  EXPECT_EQ(preview(url("innocent.site.localhost", "page"), name_passes).error().message(), "fetch");
}

TEST_F(LinkPreviewTest, SignedInWithoutAServerPreviewThePageIsFetched) {
  serve("page", {.body = "<title>Direct</title>"});
  // The one test here that passes a signed-in client. The title is the page's own, which shows the
  // fallback to a direct fetch.
  auto card = run(link_preview(*http_, test_sites(), alice_, url("s.site.localhost", "page")));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->title, "Direct");
  EXPECT_EQ(card->site, "s.site.localhost");
}

TEST(AddressTable, LocalAddresses) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0.0.0.0", true},
      {"0.1.2.3", true},
      {"10.9.8.7", true},
      {"100.64.0.1", true},
      {"100.127.255.255", true},
      {"100.128.0.1", false},
      {"127.0.0.2", true},
      {"169.254.1.1", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"192.168.0.1", true},
      {"255.255.255.255", true},
      {"8.8.8.8", false},
      {"::", true},
      {"::1", true},
      {"fc00::1", true},
      {"fdff::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"2001:4860::8888", false},
      {"[::1]", true},
      {"not an address", true},
  };
  for (const auto& [address, local] : cases) {
    EXPECT_EQ(is_local_address(address), local) << address;
  }
  // Case and a final dot make no difference to a name. An empty host and a name without dots count
  // as local.
  const std::vector<std::pair<std::string, bool>> hosts = {
      {"example.com", false},         {"EXAMPLE.COM.", false},  {"localhost", true}, {"a.localhost", true},
      {"printer.local", true},        {"svc.internal", true},   {"intranet", true},  {"", true},
      {"[::ffff:192.168.0.1]", true}, {"93.184.216.34", false},
  };
  for (const auto& [host, local] : hosts) {
    EXPECT_EQ(is_local_host(host), local) << host;
  }
}

}  // namespace
}  // namespace brelk::attachments
