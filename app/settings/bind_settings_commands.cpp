/*
 * Binds the account and settings commands: sessions, password, profile, status, ignore list,
 * roaming settings, resource usage and device verification. Most handlers take the signed-in
 * client from the shared state, pass its error on if there is none, and leave the work to a
 * function in `settings`. Those that change what the page shows then publish, some after a quick
 * sync. The state lock is taken in short blocks that end before the next network call or publish,
 * so a slow server does not hold up other users of the state.
 */
#include "app/settings/bind_settings_commands.h"

#include "app/commands/args/account_args.h"
#include "base/text/json_read.h"
#include "core/account/session/key_recovery.h"
#include "core/audio/engine_shared.h"
#include "core/session/quick_sync.h"
#include "core/settings/account_security.h"
#include "core/settings/current_call.h"
#include "core/settings/device_sessions.h"
#include "core/settings/ignore_list.h"
#include "core/settings/own_profile.h"
#include "core/settings/profile_extra.h"
#include "core/settings/roaming_settings.h"
#include "core/settings/verification_commands.h"
#include "core/state/app_files.h"
#include "core/state/tray_refresh.h"
#include "platform/matrix/encryption.h"
#include "platform/os/process_usage.h"

namespace brelk::app {
namespace {

using namespace commands;
using nlohmann::json;
// The return type of the coroutine handlers: either the command's answer or the error that rejects
// it.
template <class T>
using Handler = rt::Task<Result<T>>;
using ClientPtr = std::shared_ptr<matrix::Client>;

// The account data type under which the roaming settings are both read and written. Changing it
// would leave settings that are already stored out of reach.
constexpr std::string_view kRoamingSettings = "org.zorv.brelk.settings";

// Publishing after a change is best effort: the change itself has happened.
rt::Task<void> refresh(const ClientPtr& client, state::Publisher& publisher) {
  (void)co_await session::quick_sync(*client);
  // Reached whether or not the sync worked, as its result is dropped. The sync goes first so that
  // the update can include what it brought in.
  co_await publisher.publish();
}

// The own profile as the settings pages read it.
rt::Task<OwnProfile> own_profile(state::Brelk brelk, ClientPtr client) {
  // Gathers the profile from the server, the thumbnail cache and the encryption state. None of
  // these parts can fail the whole: a missing one leaves its field empty or false, so the settings
  // page still gets an answer.
  const std::string me = client->user_id().value_or("");
  auto profile = co_await client->profile(me);
  // A failed profile request is treated like a profile with no fields.
  json fields = profile ? *profile : json::object();
  const std::string avatar_url = json_read::text_at(fields, "avatar_url");
  std::string avatar;
  {
    // The picture comes from the cache alone and nothing is downloaded here. With an uncached
    // avatar the answer has `avatar_url` but no `avatar`. The block frees the lock before the
    // encryption calls below.
    auto state = co_await brelk->lock();
    if (auto found = state->mxc_thumbnails.find(avatar_url); found != state->mxc_thumbnails.end()) {
      avatar = found->second;
    }
  }
  // Can be null, hence the check. `verified` becomes true only if the lookup succeeded and said
  // yes; a failed lookup counts as unverified.
  auto encryption = matrix::device_encryption(client);
  bool verified = false;
  if (encryption) {
    auto own = co_await encryption->device_is_verified(me, encryption->device_id());
    verified = own && *own;
  }
  // Called without encryption too, so the null handle is passed on and the answer still has a
  // recovery text.
  std::string recovery = co_await account::recovery_state_text(encryption);
  // Turns an empty text into no value, so the page sees an absent avatar and not an empty address.
  auto given = [](std::string text) { return text.empty() ? std::nullopt : std::optional(std::move(text)); };
  co_return OwnProfile{.user_id = me,
                       .display_name = json_read::text_at(fields, "displayname"),
                       .avatar_url = given(avatar_url),
                       .avatar = given(std::move(avatar)),
                       .verified = verified,
                       .recovery = std::move(recovery)};
}

}  // namespace

// The handlers run long after this function has returned, so they copy the state handle and the
// audio pointer. The publisher and the blocking pool are held as plain pointers and have to
// outlive the table. A handler that is a coroutine reads its captures through the closure, which
// therefore has to stay alive until its task is done.
Result<void> bind_settings_commands(CommandTable& table, SettingsCommandDeps deps) {
  auto brelk = deps.brelk;
  state::Publisher* publisher = &deps.publisher;
  rt::BlockingPool* blocking = &deps.blocking;
  auto audio = deps.audio;
  // The list is built in full before `all_bound` looks at it, so a bind that returns an error does
  // not keep the later ones from being tried.
  return all_bound({
      // Sessions and new sign-ins.
      table.bind<SessionsArgs>(
          [brelk](CallContext, SessionsArgs) -> Handler<std::vector<settings::SessionDevice>> {
            // The result shares ownership of the client, which keeps it alive across the awaits
            // below even if the state drops it meanwhile. The other handlers rely on this too.
            auto client = co_await state::logged_in_client(brelk);
            if (!client) {
              co_return fail(client.error());
            }
            // Kept in a local because the listing works through `*keys` until its await has
            // finished.
            auto keys = settings::encryption_keys_lookup(matrix::device_encryption(*client));
            co_return co_await settings::list_sessions(**client, *keys);
          }),
      table.bind<RenameSessionArgs>([brelk](CallContext, RenameSessionArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return co_await settings::rename_session(**client, std::move(args.device_id),
                                                    std::move(args.name));
      }),
      table.bind<SignOutSessionsArgs>([brelk, publisher](CallContext,
                                                         SignOutSessionsArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // The ids are passed without a move because they are needed again below, while the
        // password is used once and moved. If the sign-out fails, the new-device notices stay and
        // nothing is published.
        auto done = co_await settings::sign_out_sessions(**client, args.device_ids, std::move(args.password));
        if (!done) {
          co_return fail(done.error());
        }
        {
          // The devices just signed out need no notice any more. The lock ends with this block,
          // before the publish.
          auto state = co_await brelk->lock();
          settings::forget_new_devices(*state, args.device_ids);
        }
        co_await publisher->publish();
        co_return Result<void>{};
      }),
      table.bind<AckDeviceArgs>([brelk, publisher](CallContext, AckDeviceArgs args) -> Handler<void> {
        {
          // Changes local state only, so there is no client lookup and a notice can be dismissed
          // while signed out.
          auto state = co_await brelk->lock();
          settings::forget_new_devices(*state, {args.device_id});
        }
        co_await publisher->publish();
        co_return Result<void>{};
      }),

      // Password, deletion and the recovery key.
      table.bind<ChangePasswordArgs>([brelk](CallContext, ChangePasswordArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return co_await settings::change_password(**client, std::move(args.old_password),
                                                     std::move(args.new_password), args.logout_others);
      }),
      table.bind<DeactivateAccountArgs>([brelk](CallContext, DeactivateAccountArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return co_await settings::deactivate_account(**client, std::move(args.password));
      }),
      table.bind<NewRecoveryKeyArgs>([brelk](CallContext, NewRecoveryKeyArgs args) -> Handler<std::string> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // Handed on without a null check, so a device without encryption is left for
        // `new_recovery_key` to answer.
        auto encryption = matrix::device_encryption(*client);
        co_return co_await settings::new_recovery_key(*client, std::move(encryption),
                                                      std::move(args.password));
      }),

      // The own profile and status.
      table.bind<ProfileArgs>([brelk](CallContext, ProfileArgs) -> Handler<OwnProfile> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return co_await own_profile(brelk, *client);
      }),
      table.bind<SetDisplayNameArgs>(
          [brelk, publisher](CallContext, SetDisplayNameArgs args) -> Handler<void> {
            auto client = co_await state::logged_in_client(brelk);
            if (!client) {
              co_return fail(client.error());
            }
            // Nothing is synced or published unless the server took the name. Once it has, the
            // command succeeds even if the sync in `refresh` fails.
            if (auto set = co_await settings::set_display_name(**client, std::move(args.name)); !set) {
              co_return fail(set.error());
            }
            co_await refresh(*client, *publisher);
            co_return Result<void>{};
          }),
      table.bind<SetAvatarArgs>([brelk, publisher](CallContext, SetAvatarArgs args) -> Handler<std::string> {
        // The picture is checked first, but its error is held back until the sign-in is known: a
        // bad picture from a signed-out user is answered with the sign-in error.
        auto picture = settings::checked_avatar(args.data, std::move(args.mime));
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        if (!picture) {
          co_return fail(picture.error());
        }
        auto mxc = co_await settings::set_avatar(**client, *picture);
        if (!mxc) {
          co_return fail(mxc.error());
        }
        {
          // Remembered under its new address before `refresh` publishes, so that the update
          // already finds the picture in the state.
          auto state = co_await brelk->lock();
          settings::remember_uploaded_avatar(*state, *mxc, *picture);
        }
        co_await refresh(*client, *publisher);
        co_return std::move(*mxc);
      }),
      table.bind<RemoveAvatarArgs>([brelk, publisher](CallContext, RemoveAvatarArgs) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // As with the display name, a refusal returns before the refresh.
        if (auto removed = co_await settings::remove_avatar(**client); !removed) {
          co_return fail(removed.error());
        }
        co_await refresh(*client, *publisher);
        co_return Result<void>{};
      }),
      table.bind<SetStatusArgs>([brelk, publisher](CallContext, SetStatusArgs args) -> Handler<void> {
        ClientPtr client;
        {
          // One lock covers the status, the do-not-disturb preference, the sync flag and the tray,
          // so nobody sees them disagree. For example, "dnd" sets the preference and clears the
          // flag, "invisible" does the reverse, and any other status clears both.
          auto state = co_await brelk->lock();
          state->own_status = args.status;
          state->prefs.dnd = args.status == "dnd";
          // There may be no sync running, and then there is no flag to set.
          if (state->sync_task) {
            state->sync_task->invisible->store(args.status == "invisible");
          }
          state::refresh_tray(*state);
          // Copied out so that the request below runs without the lock. It is null when signed
          // out, which is no error here: the status is then kept on this device only.
          client = state->client;
        }
        if (client) {
          // A refusal ends the command here, so the status file is written only after the server
          // has accepted the status or when there is no client to ask.
          if (auto published = co_await settings::set_presence_status(*client, args.status); !published) {
            co_return fail(published.error());
          }
        }
        state::write_status_file(args.status);
        co_await publisher->publish();
        co_return Result<void>{};
      }),
      table.bind<ProfileExtraArgs>(
          [brelk](CallContext, ProfileExtraArgs args) -> Handler<settings::ProfileExtra> {
            auto client = co_await state::logged_in_client(brelk);
            if (!client) {
              co_return fail(client.error());
            }
            // Reads the user named in the arguments, who need not be the signed-in one.
            co_return co_await settings::read_profile_extra(**client, std::move(args.user_id));
          }),
      table.bind<ProfileExtraSetArgs>([brelk](CallContext, ProfileExtraSetArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // Designated initializers have to follow the order in which the struct declares its
        // fields, so a new field goes in at its declared place. All the fields travel in one
        // change.
        settings::ProfileExtraChange change{.about = std::move(args.about),
                                            .status = std::move(args.status),
                                            .banner = std::move(args.banner),
                                            .accent = std::move(args.accent),
                                            .name_color = std::move(args.name_color),
                                            .join_sound = std::move(args.join_sound),
                                            .name_style = std::move(args.name_style)};
        co_return co_await settings::write_profile_extra(**client, std::move(change));
      }),

      // The ignore list.
      table.bind<IgnoreArgs>([brelk](CallContext, IgnoreArgs args) -> Handler<std::string> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // The answer is the text `ignore_user` returns, which need not equal the `who` that was
        // typed. The sync that follows is best effort, and no publish is made here.
        auto ignored = co_await settings::ignore_user(**client, std::move(args.who));
        if (!ignored) {
          co_return fail(ignored.error());
        }
        (void)co_await session::quick_sync(**client);
        co_return std::move(*ignored);
      }),
      table.bind<UnignoreArgs>([brelk](CallContext, UnignoreArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // The sync runs only after the list has changed, and its failure does not turn the command
        // into an error.
        if (auto done = co_await settings::unignore_user(**client, std::move(args.user_id)); !done) {
          co_return fail(done.error());
        }
        (void)co_await session::quick_sync(**client);
        co_return Result<void>{};
      }),
      table.bind<IgnoredArgs>([brelk](CallContext, IgnoredArgs) -> Handler<std::vector<std::string>> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return co_await settings::ignored_users(**client);
      }),

      // The roaming settings the page keeps in the account.
      table.bind<AccountSettingsArgs>(
          [brelk](CallContext, AccountSettingsArgs) -> Handler<std::optional<settings::RoamingSettings>> {
            auto client = co_await state::logged_in_client(brelk);
            if (!client) {
              co_return fail(client.error());
            }
            // There are three outcomes: a failed read is an error, settings never stored give an
            // empty optional, and stored ones are parsed. The page can thus tell "nothing saved
            // yet" from "could not ask".
            auto stored = co_await (*client)->account_data(std::string(kRoamingSettings));
            if (!stored) {
              co_return fail(stored.error());
            }
            // The result wraps an optional, so the first star opens the result and the test is on
            // the optional inside.
            if (!*stored) {
              co_return std::optional<settings::RoamingSettings>{};
            }
            co_return settings::read_roaming_settings(**stored);
          }),
      table.bind<SetAccountSettingsArgs>([brelk](CallContext, SetAccountSettingsArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // Account data is replaced as a whole and not merged, so the page has to send its complete
        // settings each time.
        co_return co_await (*client)->set_account_data(std::string(kRoamingSettings),
                                                       json(std::move(args.value)));
      }),

      // Resource usage.
      table.bind<UsageArgs>([](const CallContext&, const UsageArgs&) -> Result<os::ResourceUsage> {
        // Answers directly, without a coroutine, so the sample is taken on the calling thread.
        return os::sample_process_usage();
      }),
      table.bind<UsageFullArgs>(
          [brelk, blocking, audio](CallContext, UsageFullArgs) -> Handler<records::UsageFull> {
            // Unlike the plain usage command, this one samples on the blocking pool and leaves the
            // handler's thread free meanwhile. No client is needed, so it also works signed out.
            auto measure = [] { return os::sample_process_usage(); };
            records::UsageFull full;
            full.usage = co_await rt::run_blocking(*blocking, measure);
            {
              // Locked only once the sample is in, so the state is not held during the
              // measurement.
              auto state = co_await brelk->lock();
              full.net = settings::current_call_stats(*state);
            }
            // Being in a call is derived from having call statistics, so the two fields cannot
            // contradict each other.
            full.in_voice = full.net.has_value();
            // The counters are loaded one after another while audio may be running, so the four
            // values need not belong to exactly the same moment.
            const auto& shared = audio->shared();
            full.audio = records::AudioCounters{.frames_in = shared.frames_in.load(),
                                                .frames_sent = shared.frames_sent.load(),
                                                .frames_out = shared.rendered_frames.load(),
                                                .gated = shared.gated_frames.load()};
            co_return full;
          }),

      // Device verification.
      table.bind<VerifyThisDeviceArgs>([brelk](CallContext, VerifyThisDeviceArgs) -> Handler<std::string> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // Takes the client as well as the encryption handle; the verification commands below work
        // from the handle alone.
        co_return co_await settings::verify_this_device(**client, matrix::device_encryption(*client));
      }),
      table.bind<VerifyDeviceArgs>([brelk](CallContext, VerifyDeviceArgs args) -> Handler<std::string> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return co_await settings::verify_device(matrix::device_encryption(*client),
                                                   std::move(args.device_id));
      }),
      table.bind<VerifyConfirmArgs>([brelk](CallContext, VerifyConfirmArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        // Both answers are passed on: a `matches` of false also reaches `verify_confirm`, which
        // has to deal with the mismatch.
        co_return co_await settings::verify_confirm(matrix::device_encryption(*client),
                                                    std::move(args.flow_id), args.matches);
      }),
      table.bind<VerifyAcceptArgs>([brelk](CallContext, VerifyAcceptArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return co_await settings::verify_accept(matrix::device_encryption(*client),
                                                   std::move(args.flow_id));
      }),
      table.bind<VerifyCancelArgs>([brelk](CallContext, VerifyCancelArgs args) -> Handler<void> {
        auto client = co_await state::logged_in_client(brelk);
        // The one verification command that does not treat a missing sign-in as an error: without
        // a client it skips the cancel and still answers success, so the page can close its dialog
        // either way.
        if (client) {
          co_await settings::verify_cancel(matrix::device_encryption(*client), std::move(args.flow_id));
        }
        co_return Result<void>{};
      }),
  });
}

}  // namespace brelk::app
