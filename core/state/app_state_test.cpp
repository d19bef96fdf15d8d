/*
 * Covers the defaults of a fresh state, times before 1970, what sign-out clears and keeps, and
 * when logged_in_client has a client to answer with. The sign-out test fills preference and
 * session fields alike, calls sign_out_state once, then looks at the value it hands back, at the
 * state and at the recorded tray drawing. The client test drives coroutines to their end on a
 * local io_context, before, during and after a session on the same shared state.
 */
#include "core/state/app_state.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/state/test_client.h"
#include "core/state/test_views.h"

namespace brelk::state {
namespace {

using FakeTray = testing::RecordingTray;
class FakeVoice final : public VoiceSessionHandle {};

TEST(AppState, NewRecordDefaults) {
  auto state = new_app_state();
  EXPECT_EQ(state->ui_prefs.alone_leave_min, 10u);
  EXPECT_EQ(state->ui_prefs.invites, records::InvitePolicy::everyone);
  EXPECT_FALSE(state->client);
  EXPECT_EQ(state->join_gen, 0u);
  EXPECT_TRUE(state->outbox.empty());
}

TEST(AppState, NowIsZeroBefore1970) {
  using namespace std::chrono_literals;
  // Five seconds before the epoch is -5000 ms, which an unsigned count cannot hold; the answer has
  // to be 0, not a huge wrapped number.
  EXPECT_EQ(now_ms(std::chrono::system_clock::time_point(-5s)), 0u);
  EXPECT_EQ(now_ms(std::chrono::system_clock::time_point(1'700'000'000'123ms)), 1'700'000'000'123u);
}

TEST(AppState, SignOutKeepsTrayAndPreferencesAndBumpsTheJoinGeneration) {
  AppState state;
  auto tray = std::make_shared<FakeTray>();
  state.tray = tray;
  state.prefs.dnd = true;
  state.ui_prefs.voice_sounds = false;
  state.client = std::make_shared<matrix::Client>();
  state.voice = std::make_shared<FakeVoice>();
  // Starting from 4 shows that sign-out adds one to the generation rather than setting it to a
  // fixed value.
  state.join_gen = 4;
  state.outbox.emplace_back().id = "x";
  state.unread["!r:hs"] = {3, 1};
  state.profiles["@a:hs"] = {.id = "@a:hs", .name = "A"};
  // An older signature is in place here; the last expectation shows that the redraw replaced it
  // with that of the new look.
  state.tray_signature.set("busy");

  SignedOut taken = sign_out_state(state);
  EXPECT_TRUE(taken.client);
  EXPECT_TRUE(taken.voice);
  EXPECT_EQ(state.tray, tray);
  EXPECT_TRUE(state.prefs.dnd);
  EXPECT_FALSE(state.ui_prefs.voice_sounds);
  EXPECT_EQ(state.join_gen, 5u);
  EXPECT_FALSE(state.client);
  EXPECT_FALSE(state.voice);
  EXPECT_TRUE(state.outbox.empty());
  EXPECT_TRUE(state.unread.empty());
  EXPECT_TRUE(state.profiles.empty());
  // The tray is redrawn at once with the idle look of a signed-out user.
  ASSERT_EQ(tray->drawn.size(), 1u);
  EXPECT_EQ(tray->drawn[0], (TrayLook{.dnd = true, .lang = state.prefs.lang}));
  EXPECT_EQ(state.tray_signature.get(), tray_signature(tray->drawn[0]));
}

TEST(AppState, LoggedInClientNeedsASignedInClient) {
  boost::asio::io_context io;
  Brelk brelk = make_brelk();
  auto before = rt::testing::run_to_end(io, logged_in_client(brelk)).value();
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().message(), "not logged in");

  auto client = std::make_shared<matrix::Client>();
  // The lock lives only until the end of this statement, so it is free when logged_in_client runs
  // next.
  brelk->try_lock().value()->client = client;
  auto after = rt::testing::run_to_end(io, logged_in_client(brelk)).value();
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, client);
  {
    // The inner scope gives the lock back before the last logged_in_client call.
    auto state = brelk->try_lock();
    ASSERT_TRUE(state);
    sign_out_state(**state);
  }
  EXPECT_FALSE(rt::testing::run_to_end(io, logged_in_client(brelk)).value());
}

}  // namespace
}  // namespace brelk::state
