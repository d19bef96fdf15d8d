/*
 * Drives the whole program through its command table, as a page would, against a homeserver double
 * and a recording shell. The base fixture builds the program in SetUp from what outside() returns;
 * the second fixture overrides outside() to put the connection router, a TLS front and an entry
 * server in between. Commands go through the dispatcher on the pool while the test thread waits,
 * and results are checked in the answers, the program's locked state, the recorded shell events
 * and bob's view of the rooms.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/commands/shell_commands.h"
#include "app/program/program.h"
#include "base/log/test_temp_dir.h"
#include "core/account/session/saved_session.h"
#include "core/chat/test_support.h"
#include "core/route/router.h"
#include "platform/matrix/sync_context.h"
#include "platform/os/credentials/credential_store.h"
#include "testing/entryserver/tls_servers.h"

namespace brelk::app {
namespace {

using nlohmann::json;

// The shell's launcher, which these sessions never reach.
class NoLauncher final : public os::Launcher {
 public:
  // Both answers are errors, so a test that did get here would see a failure rather than open
  // something on the machine.
  Result<void> open_url(const std::string&) override { return fail("no launcher here"); }
  Result<void> reveal(const std::filesystem::path&) override { return fail("no launcher here"); }
};

// The program's subsystems around a recording shell, the account's outside world swapped for the
// homeserver double on loopback and an in-memory keyring.
class ProgramSession : public chat::testing::ChatWorld {
 protected:
  // Where the program's account reaches its homeserver, and the connection router it is given.
  struct Outside {
    std::shared_ptr<http::Client> matrix_http;
    http::ClientOptions http_options;
    std::string homeserver;
    std::shared_ptr<route::RouteStatus> route;
  };
  // The variation point between the two fixtures. It is called from SetUp and not from a
  // constructor, where a derived override would not yet be used. The null route means the router
  // is off.
  virtual Outside outside() { return {http_, {}, server_.base_url(), nullptr}; }

  void SetUp() override {
    // Runs first, so that outside() and the program find the base world ready.
    ChatWorld::SetUp();
    const Outside world = outside();
    ProgramParts parts{
        .account =
            [this, world](account::StartSession start, account::LeaveVoice leave_voice,
                          state::RouterLink& router) {
              // The enclosing lambda holds world by copy, because the local one is gone when SetUp
              // returns. The leave and start functions come from the program itself, so sign-in
              // here runs the real session start.
              return AccountCommandDeps{.context = {.keyring = keyring_,
                                                    .matrix_http = world.matrix_http,
                                                    .account_http =
                                                        [this, options = world.http_options] {
                                                          // A factory: each call makes a new client. It copies
                                                          // the options, so it doesn't depend on the closure
                                                          // that created it.
                                                          return std::make_shared<http::Client>(
                                                              pool_.get_executor(), options);
                                                        },
                                                    .start_session = std::move(start),
                                                    .leave_voice = std::move(leave_voice),
                                                    .default_homeserver = world.homeserver,
                                                    .router = router}};
            },
        .route = world.route};
    // The program is optional only because its parts are not known until now; the tests may use it
    // without a check after SetUp.
    program_.emplace(StartUp{}, pool_.get_executor(), std::move(parts));
  }

  // Binds the program's commands as the shell does; a name bound twice fails the binding.
  Result<void> bind_program(commands::CommandTable& table) {
    // Each binding runs only if the one before it succeeded, so the first error is the one
    // returned.
    auto bound =
        commands::bind_shell_commands(table, {{}, std::make_shared<NoLauncher>(), program_->flags(), {}});
    if (bound) {
      bound = commands::bind_frame_commands(table, std::make_shared<commands::FrameMailboxes>());
    }
    return bound ? program_->bind_commands(table) : bound;
  }

  // Blocks until the reply arrives from the pool. The reply callback refers to the promise on this
  // stack, which is why the function waits for the outcome before it returns.
  commands::Outcome call(std::string name, json payload) {
    std::promise<commands::Outcome> answered;
    auto outcome = answered.get_future();
    EXPECT_TRUE(dispatcher_.dispatch(commands::Invocation{
        std::move(name), std::move(payload),
        [&answered](commands::Outcome o) { answered.set_value(std::move(o)); }, "main"}));
    return outcome.get();
  }

  state::Brelk program_state() { return program_->state(); }
  // Runs the action under the state's lock and returns its result by value. The action must not
  // wait for a command that needs the same lock.
  template <class F>
  auto in_program_state(F action) {
    // The coroutine gets brelk and the action as parameters, which are copied into its frame.
    // Captures would stay in the temporary closure, which is gone at the end of the full
    // expression.
    return run([](state::Brelk brelk, F act) -> rt::Task<std::invoke_result_t<F, state::AppState&>> {
      auto state = co_await brelk->lock();
      co_return act(*state);
    }(program_state(), std::move(action)));
  }

  // A message bob sends now reaches the signed-in device through its live sync.
  bool bobs_message_arrives() {
    // A failed send is reported at once instead of waiting out the poll.
    if (!run(bob_->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "hello"}}))) {
      return false;
    }
    return chat::testing::eventually([&] {
      // A room missing from unread, or counted 0, keeps the poll going; a count of 1 ends it. It
      // proves an arrival only if the room had no unread messages before. The lock is taken anew
      // on each try, so the sync can update the state in between.
      return in_program_state([&](state::AppState& state) {
        auto found = state.unread.find(room_);
        return found != state.unread.end() && found->second.count > 0;
      });
    });
  }

  std::shared_ptr<os::MemoryCredentialStore> keyring_ = std::make_shared<os::MemoryCredentialStore>();
  // Declared before the table and the dispatcher, so both are destroyed first and no bound command
  // outlives the program it works on.
  std::optional<Program> program_;
  commands::CommandTable table_;
  commands::Dispatcher dispatcher_{table_, pool_.get_executor(), commands::CallContext{&app_}};
};

TEST_F(ProgramSession, EveryCommandIsBoundOnceAndTheOutboxByTheMessageCommands) {
  auto bound = bind_program(table_);
  ASSERT_TRUE(bound) << bound.error().chain_text();
  for (auto name : {"brelk_send", "brelk_retry_send", "brelk_discard", "brelk_conn_retry", "brelk_login",
                    "brelk_logout", "brelk_snapshot", "brelk_core_prefs"}) {
    // Fatal, because the next line dereferences the entry.
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_TRUE(table_.find(name)->bound()) << name;
  }
}

TEST_F(ProgramSession, SignInStartsASessionThatSyncsAndSignOutEndsIt) {
  ASSERT_TRUE(bind_program(table_));
  // No shell runs the set-up hook in these tests, so each calls the steps it needs itself.
  program_->setup_steps().start_update_pump(app_);

  auto signed_in = call(
      "brelk_login",
      {{"homeserver", server_.base_url()}, {"user", "alice"}, {"password", "alice-pw"}, {"remember", false}});
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_EQ(std::get<json>(signed_in->value).value("userId", ""), "@alice:localhost");

  // Copied out under the lock: the task set is examined after the sign-out, when the state may no
  // longer hold it.
  auto session = in_program_state([](state::AppState& state) {
    return std::tuple{state.client, state.session_tasks, state.account != nullptr};
  });
  auto [client, tasks, has_account] = session;
  ASSERT_TRUE(client);
  ASSERT_TRUE(tasks);
  EXPECT_TRUE(has_account);
  ASSERT_TRUE(client->sync_context());

  // A message bob sends after the start reaches the new device through its live sync.
  EXPECT_TRUE(bobs_message_arrives());

  ASSERT_TRUE(call("brelk_logout", json::object()));
  // The set must be marked ended by the time the logout answers, while its tasks may still be
  // unwinding on the pool; hence a direct check here and a poll for the running count.
  EXPECT_TRUE(tasks->ended());
  EXPECT_TRUE(chat::testing::eventually([&] { return tasks->running() == 0; }));
  EXPECT_FALSE(in_program_state([](state::AppState& state) { return state.client != nullptr; }));
  // The outer value() stands for a read that worked, the nullopt for no entry found, so a keyring
  // error can't pass as an empty one.
  EXPECT_EQ(keyring_->read(account::kCredentialService, account::kCredentialAccount).value(), std::nullopt);
}

TEST_F(ProgramSession, WhoCanInviteMeChangedMidSessionDecidesTheNextInvitation) {
  ASSERT_TRUE(bind_program(table_));
  ASSERT_TRUE(call("brelk_login", {{"homeserver", server_.base_url()},
                                   {"user", "alice"},
                                   {"password", "alice-pw"},
                                   {"remember", false}}));
  // Alice's membership as the homeserver tells it to bob. A failed request and a missing member
  // event both give an empty string, which matches no expected membership.
  auto alice_in = [&](const std::string& room) {
    auto member = run(bob_->get_state(room, "m.room.member", "@alice:localhost"));
    return member && *member ? (**member).value("membership", "") : std::string();
  };
  auto invite_alice = [&](std::string name) {
    auto room =
        run(bob_->create_room(json{{"name", name}, {"is_direct", true}, {"invite", {"@alice:localhost"}}}));
    // Not an ASSERT, which would return nothing from a lambda that returns a string. After a
    // failure the empty room id makes the later poll fail as well.
    EXPECT_TRUE(room);
    return room.value_or("");
  };
  // The session started with "everyone"; the change decides the very next invitation.
  ASSERT_TRUE(call("brelk_core_prefs", {{"prefs", {{"invites", "nobody"}}}}));
  const std::string room = invite_alice("Invited after the change");
  // Creating the room makes alice's membership "invite"; it turns to "leave" when her session
  // declines. That happens in her sync, after the room was created, so it is polled.
  EXPECT_TRUE(chat::testing::eventually([&] { return alice_in(room) == "leave"; }));
  ASSERT_TRUE(call("brelk_logout", json::object()));
}

TEST_F(ProgramSession, TheSnapshotShowsRecoveryAsSoonAsItIsSetUp) {
  ASSERT_TRUE(bind_program(table_));
  ASSERT_TRUE(call("brelk_login", {{"homeserver", server_.base_url()},
                                   {"user", "alice"},
                                   {"password", "alice-pw"},
                                   {"remember", false}}));
  // The snapshot arrives as serialized text and is parsed here. A failed call returns its error
  // text, which then shows up in the failed comparison.
  auto recovery = [&] {
    auto snapshot = call("brelk_snapshot", json::object());
    return snapshot ? json::parse(std::get<commands::JsonText>(snapshot->value).text).value("recovery", "")
                    : snapshot.error();
  };
  // Read once, without polling: the recovery state has to be known by the time the login answers.
  EXPECT_EQ(recovery(), "disabled");

  auto key = call("brelk_setup_recovery", {{"password", "alice-pw"}});
  ASSERT_TRUE(key) << key.error();
  // Again no poll and no new login: the snapshot asks the live encryption each time, so the set-up
  // must show in the very next one.
  EXPECT_EQ(recovery(), "enabled");
  ASSERT_TRUE(call("brelk_logout", json::object()));
}

TEST_F(ProgramSession, ANotificationClickBringsTheWindowAndLeavesItsRoomForThePage) {
  ASSERT_TRUE(bind_program(table_));
  program_->setup_steps().register_notification_click(app_);
  program_->setup_steps().start_update_pump(app_);
  // Fatal, as the handler is called next and an empty function would throw.
  ASSERT_TRUE(app_.notification_click);

  app_.notification_click(json{{"room", room_}});
  // The page is asked last, after the room is kept and the window brought up.
  ASSERT_TRUE(chat::testing::eventually([&] { return !app_.events("brelk://open-room").empty(); }));
  EXPECT_EQ(app_.events("brelk://open-room").front().second, room_);
  EXPECT_EQ(app_.calls.back(), "front main");
  // The room stays available to a command after the event was sent, so taking it does not depend
  // on the event's payload.
  auto taken = call("brelk_take_open_room", json::object());
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(std::get<json>(taken->value), room_);
}

// The same program with its connection router: the homeserver double behind TLS as "hs.test", an entry
// server as "entry.test", every name on loopback, and the probe of the direct path refused.
class ProgramSessionThroughRouter : public ProgramSession {
 protected:
  Outside outside() override {
    // Only the probe's path is dropped. Sign-in and sync end at this same server after passing the
    // tunnel and must still be answered.
    server_.add_fault(homeserver::Fault{
        .kind = homeserver::Fault::Kind::drop, .path_contains = "/_zorv/probe", .times = -1});
    // The list, like the fault above, is in place before the router starts, so its first look at
    // the homeserver already meets both. The pieces join into an object whose entries array holds
    // one authority, that of entry_.
    server_.with_world([&](homeserver::World& world) {
      world.set_entry_list(R"({"entries":[")" + entry_.authority() + R"("]})");
      return 0;
    });
    auto router =
        route::Router::start(route::RouterSetup{.state_folder = folder_.path(),
                                                .dialer = std::make_shared<entryserver::LoopbackDialer>(),
                                                .extra_roots = certificates_.roots_file(),
                                                .clock = rt::real_clock()});
    // ADD_FAILURE records the failure and goes on, as this function has to return a value; the
    // direct world lets SetUp still build a program.
    if (!router) {
      ADD_FAILURE() << router.error().chain_text();
      return ProgramSession::outside();
    }
    router_ = std::move(*router);
    // Stored before the clients are made, so a lookup of HTTPS_PROXY from here on finds the
    // running router.
    proxy_ = router_->proxy_url();
    return {std::make_shared<http::Client>(pool_.get_executor(), tls_options()), tls_options(), homeserver(),
            router_->status()};
  }
  // Both TLS doubles are built from certificates_, which a client accepts only with this roots
  // file.
  http::ClientOptions tls_options() const { return {.trusted_roots = certificates_.roots_file()}; }
  std::string homeserver() const { return "https://" + front_.authority(); }

  // The whole payload has to match: a route notice with detour false, or with a further argument,
  // doesn't count.
  bool detour_notice_seen() const {
    for (const auto& [name, payload] : app_.events("brelk://notice")) {
      if (payload == json{{"code", "route"}, {"args", {{"detour", true}}}}) {
        return true;
      }
    }
    return false;
  }

  // The order matters: the certificates are written to the folder, and both servers need the
  // certificates. The front also reads server_.port() while the fixture is constructed, before
  // SetUp, so the homeserver double must have its port by then.
  log::testing_support::TempDir folder_;
  entryserver::TestCertificates certificates_{folder_.path()};
  entryserver::TlsFront front_{certificates_, "hs.test", server_.port()};
  entryserver::EntryServer entry_{certificates_, "entry.test"};
  std::unique_ptr<route::Router> router_;
  std::string proxy_;
  // The process's variables as the router leaves them.
  env::ScopedSource routed_env_{[this](std::string_view name) -> std::optional<std::string> {
    if (name == "HTTPS_PROXY") {
      return proxy_;
    }
    if (name == "NO_PROXY") {
      return "localhost,127.0.0.1,::1";
    }
    if (name == "BRELK_HOMESERVER") {
      return homeserver();
    }
    return name == "XDG_CONFIG_HOME" ? std::optional(root_.string()) : std::nullopt;
  }};
};

TEST_F(ProgramSessionThroughRouter, SignsInAndSyncsThroughAnEntryServerWhenTheDirectPathIsBlocked) {
  ASSERT_TRUE(bind_program(table_));
  program_->setup_steps().watch_route_detour(app_);
  program_->setup_steps().start_update_pump(app_);

  // The program has the router watch its default homeserver from the start; the probe of it is refused.
  ASSERT_TRUE(chat::testing::eventually([&] { return detour_notice_seen(); }));
  EXPECT_EQ(router_->status()->watched(), (route::WatchedHost{front_.authority(), true}));

  auto signed_in =
      call("brelk_login",
           {{"homeserver", homeserver()}, {"user", "alice"}, {"password", "alice-pw"}, {"remember", false}});
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_EQ(router_->status()->label(), "entry server " + entry_.authority());
  // The label above is the router's own word; the tunnel list is the entry server's record that
  // traffic did pass through it. The check for an empty list guards front() below.
  ASSERT_FALSE(entry_.tunnels().empty());
  EXPECT_EQ(entry_.tunnels().front(), front_.authority());

  // bob's message reaches the new device through its live sync, inside the tunnel.
  EXPECT_TRUE(bobs_message_arrives());
  // The router and both TLS servers belong to the derived fixture and are destroyed before the
  // base's program_, so the session is ended while they still answer.
  ASSERT_TRUE(call("brelk_logout", json::object()));
}

}  // namespace
}  // namespace brelk::app
