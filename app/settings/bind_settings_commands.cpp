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
#include "core/settings/verification_commands.h"
#include "core/state/app_files.h"
#include "core/state/tray_refresh.h"
#include "platform/matrix/encryption.h"
#include "platform/os/process_usage.h"

namespace brelk::app {
namespace {

using namespace commands;
using nlohmann::json;
using Handler = boost::asio::awaitable<Result<Answer>>;
using ClientPtr = std::shared_ptr<matrix::Client>;

constexpr std::string_view kRoamingSettings = "org.zorv.brelk.settings";

Result<Answer> answer(Result<void> done) {
  if (!done) {
    return fail(std::move(done.error()));
  }
  return Answer::null();
}

// Publishing after a change is best effort: the change itself has happened.
rt::Task<void> refresh(const ClientPtr& client, state::Publisher& publisher) {
  (void)co_await session::quick_sync(*client);
  co_await publisher.publish();
}

// The own profile as the settings pages read it.
rt::Task<Result<json>> own_profile(state::Brelk brelk, ClientPtr client) {
  const std::string me = client->user_id().value_or("");
  auto profile = co_await client->profile(me);
  json fields = profile ? *profile : json::object();
  const std::string avatar_url = json_read::text_at(fields, "avatar_url");
  std::string avatar;
  {
    auto state = co_await brelk->lock();
    if (auto found = state->mxc_thumbnails.find(avatar_url); found != state->mxc_thumbnails.end()) {
      avatar = found->second;
    }
  }
  auto encryption = matrix::device_encryption(client);
  bool verified = false;
  if (encryption) {
    auto own = co_await encryption->device_is_verified(me, encryption->device_id());
    verified = own && *own;
  }
  const std::string recovery = co_await account::recovery_state_text(encryption);
  json record = {{"userId", me},
                 {"displayName", json_read::text_at(fields, "displayname")},
                 {"avatarUrl", avatar_url.empty() ? json() : json(avatar_url)},
                 {"avatar", avatar.empty() ? json() : json(avatar)},
                 {"verified", verified},
                 {"recovery", recovery}};
  co_return record;
}

}  // namespace

Result<void> bind_settings_commands(CommandTable& table, SettingsCommandDeps deps) {
  auto brelk = deps.brelk;
  state::Publisher* publisher = &deps.publisher;
  rt::BlockingPool* blocking = &deps.blocking;
  auto audio = deps.audio;
  return all_bound({
      // Sessions and new sign-ins.
      table.bind<SessionsArgs>([brelk](CallContext, SessionsArgs) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto keys = settings::encryption_keys_lookup(matrix::device_encryption(*client));
        auto sessions = co_await settings::list_sessions(**client, *keys);
        if (!sessions) {
          co_return fail(sessions.error());
        }
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& device : *sessions) {
          list.push_back(settings::to_json(device));
        }
        co_return Answer::json(json::parse(list.dump()));
      }),
      table.bind<RenameSessionArgs>([brelk](CallContext, RenameSessionArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return answer(
            co_await settings::rename_session(**client, std::move(args.device_id), std::move(args.name)));
      }),
      table.bind<SignOutSessionsArgs>([brelk, publisher](CallContext, SignOutSessionsArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto done = co_await settings::sign_out_sessions(**client, args.device_ids, std::move(args.password));
        if (!done) {
          co_return fail(done.error());
        }
        {
          auto state = co_await brelk->lock();
          settings::forget_new_devices(*state, args.device_ids);
        }
        co_await publisher->publish();
        co_return Answer::null();
      }),
      table.bind<AckDeviceArgs>([brelk, publisher](CallContext, AckDeviceArgs args) -> Handler {
        {
          auto state = co_await brelk->lock();
          settings::forget_new_devices(*state, {args.device_id});
        }
        co_await publisher->publish();
        co_return Answer::null();
      }),

      // Password, deletion and the recovery key.
      table.bind<ChangePasswordArgs>([brelk](CallContext, ChangePasswordArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return answer(co_await settings::change_password(
            **client, std::move(args.old_password), std::move(args.new_password), args.logout_others));
      }),
      table.bind<DeactivateAccountArgs>([brelk](CallContext, DeactivateAccountArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return answer(co_await settings::deactivate_account(**client, std::move(args.password)));
      }),
      table.bind<NewRecoveryKeyArgs>([brelk](CallContext, NewRecoveryKeyArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto encryption = matrix::device_encryption(*client);
        auto key =
            co_await settings::new_recovery_key(*client, std::move(encryption), std::move(args.password));
        if (!key) {
          co_return fail(key.error());
        }
        co_return Answer::json(*key);
      }),

      // The own profile and status.
      table.bind<ProfileArgs>([brelk](CallContext, ProfileArgs) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto profile = co_await own_profile(brelk, *client);
        if (!profile) {
          co_return fail(profile.error());
        }
        co_return Answer::json(std::move(*profile));
      }),
      table.bind<SetDisplayNameArgs>([brelk, publisher](CallContext, SetDisplayNameArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        if (auto set = co_await settings::set_display_name(**client, std::move(args.name)); !set) {
          co_return fail(set.error());
        }
        co_await refresh(*client, *publisher);
        co_return Answer::null();
      }),
      table.bind<SetAvatarArgs>([brelk, publisher](CallContext, SetAvatarArgs args) -> Handler {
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
          auto state = co_await brelk->lock();
          settings::remember_uploaded_avatar(*state, *mxc, *picture);
        }
        co_await refresh(*client, *publisher);
        co_return Answer::json(*mxc);
      }),
      table.bind<RemoveAvatarArgs>([brelk, publisher](CallContext, RemoveAvatarArgs) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        if (auto removed = co_await settings::remove_avatar(**client); !removed) {
          co_return fail(removed.error());
        }
        co_await refresh(*client, *publisher);
        co_return Answer::null();
      }),
      table.bind<SetStatusArgs>([brelk, publisher](CallContext, SetStatusArgs args) -> Handler {
        ClientPtr client;
        {
          auto state = co_await brelk->lock();
          state->own_status = args.status;
          state->prefs.dnd = args.status == "dnd";
          if (state->sync_task) {
            state->sync_task->invisible->store(args.status == "invisible");
          }
          state::refresh_tray(*state);
          client = state->client;
        }
        if (client) {
          if (auto published = co_await settings::set_presence_status(*client, args.status); !published) {
            co_return fail(published.error());
          }
        }
        state::write_status_file(args.status);
        co_await publisher->publish();
        co_return Answer::null();
      }),
      table.bind<ProfileExtraArgs>([brelk](CallContext, ProfileExtraArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto extra = co_await settings::read_profile_extra(**client, std::move(args.user_id));
        if (!extra) {
          co_return fail(extra.error());
        }
        co_return Answer::json(json::parse(settings::to_json(*extra).dump()));
      }),
      table.bind<ProfileExtraSetArgs>([brelk](CallContext, ProfileExtraSetArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        settings::ProfileExtraChange change{.about = std::move(args.about),
                                            .status = std::move(args.status),
                                            .banner = std::move(args.banner),
                                            .accent = std::move(args.accent),
                                            .name_color = std::move(args.name_color),
                                            .join_sound = std::move(args.join_sound),
                                            .name_style = std::move(args.name_style)};
        co_return answer(co_await settings::write_profile_extra(**client, std::move(change)));
      }),

      // The ignore list.
      table.bind<IgnoreArgs>([brelk](CallContext, IgnoreArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto ignored = co_await settings::ignore_user(**client, std::move(args.who));
        if (!ignored) {
          co_return fail(ignored.error());
        }
        (void)co_await session::quick_sync(**client);
        co_return Answer::json(*ignored);
      }),
      table.bind<UnignoreArgs>([brelk](CallContext, UnignoreArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        if (auto done = co_await settings::unignore_user(**client, std::move(args.user_id)); !done) {
          co_return fail(done.error());
        }
        (void)co_await session::quick_sync(**client);
        co_return Answer::null();
      }),
      table.bind<IgnoredArgs>([brelk](CallContext, IgnoredArgs) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto ids = co_await settings::ignored_users(**client);
        if (!ids) {
          co_return fail(ids.error());
        }
        co_return Answer::json(json(*ids));
      }),

      // The roaming settings the page keeps in the account.
      table.bind<AccountSettingsArgs>([brelk](CallContext, AccountSettingsArgs) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto stored = co_await (*client)->account_data(std::string(kRoamingSettings));
        if (!stored) {
          co_return fail(stored.error());
        }
        co_return Answer::json(stored->value_or(json()));
      }),
      table.bind<SetAccountSettingsArgs>([brelk](CallContext, SetAccountSettingsArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        if (!args.value.is_object()) {
          co_return fail("account settings: the value must be an object");
        }
        co_return answer(
            co_await (*client)->set_account_data(std::string(kRoamingSettings), std::move(args.value)));
      }),

      // Resource usage.
      table.bind<UsageArgs>([](const CallContext&, const UsageArgs&) -> Result<Answer> {
        return Answer::json(json::parse(os::to_json(os::sample_process_usage()).dump()));
      }),
      table.bind<UsageFullArgs>([brelk, blocking, audio](CallContext, UsageFullArgs) -> Handler {
        auto measure = [] { return os::sample_process_usage(); };
        const os::ResourceUsage usage = co_await rt::run_blocking(*blocking, measure);
        std::optional<json> net;
        {
          auto state = co_await brelk->lock();
          net = settings::current_call_stats(*state);
        }
        const auto& shared = audio->shared();
        json record = {{"usage", json::parse(os::to_json(usage).dump())},
                       {"net", net ? std::move(*net) : json()},
                       {"inVoice", net.has_value()},
                       {"audio",
                        {{"framesIn", shared.frames_in.load()},
                         {"framesSent", shared.frames_sent.load()},
                         {"framesOut", shared.rendered_frames.load()},
                         {"gate", shared.gated_frames.load()}}}};
        co_return Answer::json(std::move(record));
      }),

      // Device verification.
      table.bind<VerifyThisDeviceArgs>([brelk](CallContext, VerifyThisDeviceArgs) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto flow = co_await settings::verify_this_device(**client, matrix::device_encryption(*client));
        if (!flow) {
          co_return fail(flow.error());
        }
        co_return Answer::json(*flow);
      }),
      table.bind<VerifyDeviceArgs>([brelk](CallContext, VerifyDeviceArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        auto flow =
            co_await settings::verify_device(matrix::device_encryption(*client), std::move(args.device_id));
        if (!flow) {
          co_return fail(flow.error());
        }
        co_return Answer::json(*flow);
      }),
      table.bind<VerifyConfirmArgs>([brelk](CallContext, VerifyConfirmArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return answer(co_await settings::verify_confirm(matrix::device_encryption(*client),
                                                           std::move(args.flow_id), args.matches));
      }),
      table.bind<VerifyAcceptArgs>([brelk](CallContext, VerifyAcceptArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (!client) {
          co_return fail(client.error());
        }
        co_return answer(
            co_await settings::verify_accept(matrix::device_encryption(*client), std::move(args.flow_id)));
      }),
      table.bind<VerifyCancelArgs>([brelk](CallContext, VerifyCancelArgs args) -> Handler {
        auto client = co_await state::logged_in_client(brelk);
        if (client) {
          co_await settings::verify_cancel(matrix::device_encryption(*client), std::move(args.flow_id));
        }
        co_return Answer::null();
      }),
  });
}

}  // namespace brelk::app
