/*
 * Declares the account commands as plain structs: a row with name and needs, the answer type, the
 * arguments as members, and fields() pairing each JSON key with its member. AccountCommandList at
 * the end gathers them, and visit_command_lists hands that list on, so a new struct takes effect
 * there only once it is listed. Structs and list share one order: the rows numbered 5, then those
 * numbered 21, each group alphabetical by command name. The quoted keys are what the page sends,
 * so a member can be renamed freely but a key cannot. Several commands form chains, with the
 * answer of one being an argument of the next, as with e-mail sessions and verification flows.
 */
#pragma once

// The commands of the account: signing in and up, e-mail, key recovery, profile, sessions, verification.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/commands/answers/account_answers.h"
#include "app/commands/command_record.h"
#include "base/records/account.h"
#include "base/records/audio_call.h"
#include "core/settings/roaming_settings.h"
#include "core/snapshot/page_snapshot.h"

namespace brelk::commands {

// Takes the EmailSession that brelk_email_request answered. No homeserver is passed, unlike in the
// request and submit steps, because the address is added to the account held in the state.
struct EmailAddArgs {
  static constexpr CommandRow row{"brelk_email_add", 5, Mode::task, kState};
  using answer = void;
  records::EmailSession session;
  std::string password;
  static constexpr auto fields() {
    return std::tuple{field("session", &EmailAddArgs::session), field("password", &EmailAddArgs::password)};
  }
};

struct EmailRemoveArgs {
  static constexpr CommandRow row{"brelk_email_remove", 5, Mode::task, kState};
  using answer = void;
  std::string email;
  static constexpr auto fields() { return std::tuple{field("email", &EmailRemoveArgs::email)}; }
};

// First step of the e-mail chain: the EmailSession answered here goes to brelk_email_submit
// together with the code, and then to brelk_email_add, brelk_password_reset or brelk_register,
// whichever the address was meant for.
struct EmailRequestArgs {
  static constexpr CommandRow row{"brelk_email_request", 5, Mode::task, kState};
  using answer = records::EmailSession;
  std::string homeserver;
  records::EmailPurpose purpose;
  std::string email;
  // Holds the session of an earlier request when there was one; a first request leaves it empty.
  std::optional<records::EmailSession> previous;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &EmailRequestArgs::homeserver),
                      field("purpose", &EmailRequestArgs::purpose), field("email", &EmailRequestArgs::email),
                      field("previous", &EmailRequestArgs::previous)};
  }
};

// Answers nothing new: the caller keeps the session it passed in and hands the same one to the
// command that follows.
struct EmailSubmitArgs {
  static constexpr CommandRow row{"brelk_email_submit", 5, Mode::task, kState};
  using answer = void;
  // Named explicitly because the session may serve a registration or a password reset, and those
  // commands name their homeserver as well.
  std::string homeserver;
  records::EmailSession session;
  std::string code;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &EmailSubmitArgs::homeserver),
                      field("session", &EmailSubmitArgs::session), field("code", &EmailSubmitArgs::code)};
  }
};

// A command without arguments leaves out fields(). With no declared keys, Args::decode accepts a
// null payload as well as an object.
struct EmailsArgs {
  static constexpr CommandRow row{"brelk_emails", 5, Mode::task, kState};
  using answer = std::vector<std::string>;
};

// The answer has three outcomes: true, false and none. A caller must test for none first, since an
// optional holding false is itself truthy in a condition.
struct InviteValidArgs {
  static constexpr CommandRow row{"brelk_invite_valid", 5, Mode::task, kNone};
  using answer = std::optional<bool>;
  std::string homeserver;
  std::string invite;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &InviteValidArgs::homeserver),
                      field("invite", &InviteValidArgs::invite)};
  }
};

struct LoginArgs {
  static constexpr CommandRow row{"brelk_login", 5, Mode::task, kApp | kState};
  using answer = records::SessionStart;
  std::string homeserver;
  std::string user;
  std::string password;
  // Has no initializer, so code that builds a LoginArgs by hand must set it or use braces;
  // otherwise its value is indeterminate.
  bool remember;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &LoginArgs::homeserver), field("user", &LoginArgs::user),
                      field("password", &LoginArgs::password), field("remember", &LoginArgs::remember)};
  }
};

// Carries no device id, as it ends the session of this program; other sessions go through
// brelk_sign_out_sessions.
struct LogoutArgs {
  static constexpr CommandRow row{"brelk_logout", 5, Mode::task, kApp | kState};
  using answer = void;
};

// No old password is asked for: the e-mail session stands in as the proof of ownership. The row
// lists kNone, so homeserver, session and new password all travel with the call.
struct PasswordResetArgs {
  static constexpr CommandRow row{"brelk_password_reset", 5, Mode::task, kNone};
  using answer = void;
  std::string homeserver;
  records::EmailSession session;
  std::string password;
  bool logout_devices;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &PasswordResetArgs::homeserver),
                      field("session", &PasswordResetArgs::session),
                      field("password", &PasswordResetArgs::password),
                      field("logoutDevices", &PasswordResetArgs::logout_devices)};
  }
};

// Takes a recovery key such as brelk_setup_recovery or brelk_new_recovery_key answers.
struct RecoverArgs {
  static constexpr CommandRow row{"brelk_recover", 5, Mode::task, kState};
  // The state of key recovery afterwards.
  using answer = std::string;
  std::string key;
  static constexpr auto fields() { return std::tuple{field("key", &RecoverArgs::key)}; }
};

// The optional invite and email tell an absent value from an empty string or a blank session, so a
// handler should test for presence rather than for emptiness.
struct RegisterArgs {
  static constexpr CommandRow row{"brelk_register", 5, Mode::task, kApp | kState};
  using answer = records::SessionStart;
  std::string homeserver;
  std::string user;
  std::string password;
  // The code that brelk_invite_valid can check beforehand.
  std::optional<std::string> invite;
  std::optional<records::EmailSession> email;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &RegisterArgs::homeserver), field("user", &RegisterArgs::user),
                      field("password", &RegisterArgs::password), field("invite", &RegisterArgs::invite),
                      field("email", &RegisterArgs::email)};
  }
};

// Needs just the homeserver, so a page can ask it before there is any account to register.
struct RegistrationInfoArgs {
  static constexpr CommandRow row{"brelk_registration_info", 5, Mode::task, kNone};
  using answer = records::RegistrationInfo;
  std::string homeserver;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &RegistrationInfoArgs::homeserver)};
  }
};

// An empty answer is a regular result and not an error, whereas brelk_login and brelk_register
// answer a SessionStart or fail.
struct RestoreArgs {
  static constexpr CommandRow row{"brelk_restore", 5, Mode::task, kApp | kState};
  using answer = std::optional<records::SessionStart>;
};

// The one row here that lists kApp without kState, which is why the key and the user name come as
// arguments instead of being looked up in the account.
struct SaveRecoveryKeyArgs {
  static constexpr CommandRow row{"brelk_save_recovery_key", 5, Mode::task, kApp};
  // The path of the saved file.
  using answer = std::string;
  std::string key;
  std::string user;
  static constexpr auto fields() {
    return std::tuple{field("key", &SaveRecoveryKeyArgs::key), field("user", &SaveRecoveryKeyArgs::user)};
  }
};

// The answered key is the secret the user must keep. This command does not write it to a file;
// brelk_save_recovery_key does that when it is given the key.
struct SetupRecoveryArgs {
  static constexpr CommandRow row{"brelk_setup_recovery", 5, Mode::task, kState};
  // The new recovery key.
  using answer = std::string;
  std::string password;
  static constexpr auto fields() { return std::tuple{field("password", &SetupRecoveryArgs::password)}; }
};

struct SnapshotArgs {
  static constexpr CommandRow row{"brelk_snapshot", 5, Mode::task, kState};
  using answer = snapshot::page::Snapshot;
  // A walk of the whole account on every answer weighs on a large account; the snapshot's tests hold its
  // writer to the record.
  static constexpr bool answer_shape_tested = true;
};

// The answer holds for the moment of asking: someone else can take the name before brelk_register
// runs, so registration must still cope with a refusal.
struct UsernameAvailableArgs {
  static constexpr CommandRow row{"brelk_username_available", 5, Mode::task, kNone};
  using answer = bool;
  std::string homeserver;
  std::string user;
  static constexpr auto fields() {
    return std::tuple{field("homeserver", &UsernameAvailableArgs::homeserver),
                      field("user", &UsernameAvailableArgs::user)};
  }
};

// Reads the settings back as a typed RoamingSettings, while brelk_set_account_settings takes loose
// JSON members.
struct AccountSettingsArgs {
  static constexpr CommandRow row{"brelk_account_settings", 21, Mode::task, kState};
  // The roaming settings the page keeps in the account, none before it stored any.
  using answer = std::optional<settings::RoamingSettings>;
};

struct AckDeviceArgs {
  static constexpr CommandRow row{"brelk_ack_device", 21, Mode::task, kApp | kState};
  using answer = void;
  std::string device_id;
  static constexpr auto fields() { return std::tuple{field("deviceId", &AckDeviceArgs::device_id)}; }
};

// Unlike brelk_password_reset, this proves ownership with the old password and works on the
// account in the state.
struct ChangePasswordArgs {
  static constexpr CommandRow row{"brelk_change_password", 21, Mode::task, kState};
  using answer = void;
  // The keys are `old` and `new`, but `new` is a reserved word in C++, so the members have longer
  // names.
  std::string old_password;
  std::string new_password;
  // False unless set, so a ChangePasswordArgs built without it leaves the other sessions signed
  // in.
  bool logout_others = false;
  static constexpr auto fields() {
    return std::tuple{field("old", &ChangePasswordArgs::old_password),
                      field("new", &ChangePasswordArgs::new_password),
                      field("logoutOthers", &ChangePasswordArgs::logout_others)};
  }
};

struct DeactivateAccountArgs {
  static constexpr CommandRow row{"brelk_deactivate_account", 21, Mode::task, kState};
  using answer = void;
  std::string password;
  static constexpr auto fields() { return std::tuple{field("password", &DeactivateAccountArgs::password)}; }
};

// Takes a name as typed, which still has to be resolved. The caller should keep the answered id,
// because brelk_unignore takes a user id and not a typed name.
struct IgnoreArgs {
  static constexpr CommandRow row{"brelk_ignore", 21, Mode::task, kState};
  // The user id the typed name resolved to.
  using answer = std::string;
  std::string who;
  static constexpr auto fields() { return std::tuple{field("who", &IgnoreArgs::who)}; }
};

struct IgnoredArgs {
  static constexpr CommandRow row{"brelk_ignored", 21, Mode::task, kState};
  using answer = std::vector<std::string>;
};

struct NewRecoveryKeyArgs {
  static constexpr CommandRow row{"brelk_new_recovery_key", 21, Mode::task, kState};
  // The new recovery key.
  using answer = std::string;
  std::string password;
  static constexpr auto fields() { return std::tuple{field("password", &NewRecoveryKeyArgs::password)}; }
};

// Covers the own account, so it takes no user id; brelk_profile_extra does, and can be asked about
// others.
struct ProfileArgs {
  static constexpr CommandRow row{"brelk_profile", 21, Mode::task, kState};
  using answer = OwnProfile;
};

struct ProfileExtraArgs {
  static constexpr CommandRow row{"brelk_profile_extra", 21, Mode::task, kState};
  using answer = records::ProfileExtra;
  std::string user_id;
  static constexpr auto fields() { return std::tuple{field("userId", &ProfileExtraArgs::user_id)}; }
};

// Each part is optional on its own, so a call can carry just the parts it is about. Args::find
// gives nullptr both for a key left out and for an explicit null, so those two look alike, while
// an empty string arrives as a value.
struct ProfileExtraSetArgs {
  static constexpr CommandRow row{"brelk_profile_extra_set", 21, Mode::task, kState};
  using answer = void;
  std::optional<std::string> about;
  std::optional<std::string> status;
  std::optional<std::string> banner;
  std::optional<std::string> accent;
  std::optional<std::string> name_color;
  std::optional<std::string> join_sound;
  std::optional<std::string> name_style;
  static constexpr auto fields() {
    return std::tuple{field("about", &ProfileExtraSetArgs::about),
                      field("status", &ProfileExtraSetArgs::status),
                      field("banner", &ProfileExtraSetArgs::banner),
                      field("accent", &ProfileExtraSetArgs::accent),
                      field("nameColor", &ProfileExtraSetArgs::name_color),
                      field("joinSound", &ProfileExtraSetArgs::join_sound),
                      field("nameStyle", &ProfileExtraSetArgs::name_style)};
  }
};

// Clearing the picture has its own command, so brelk_set_avatar needs no special value for having
// none.
struct RemoveAvatarArgs {
  static constexpr CommandRow row{"brelk_remove_avatar", 21, Mode::task, kApp | kState};
  using answer = void;
};

// The session is picked by its Matrix device id; the name is just a label and does not identify
// it.
struct RenameSessionArgs {
  static constexpr CommandRow row{"brelk_rename_session", 21, Mode::task, kState};
  using answer = void;
  std::string device_id;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{field("deviceId", &RenameSessionArgs::device_id),
                      field("name", &RenameSessionArgs::name)};
  }
};

struct SessionsArgs {
  static constexpr CommandRow row{"brelk_sessions", 21, Mode::task, kState};
  using answer = std::vector<records::SessionDevice>;
};

struct SetAccountSettingsArgs {
  static constexpr CommandRow row{"brelk_set_account_settings", 21, Mode::task, kState};
  using answer = void;
  // The whole object is one argument. The payload {"value": {"a": 1, "b": true}} gives a map of
  // two entries, a and b, whose values stay untyped JSON. An array or a string in place of the
  // object does not fit the map.
  std::map<std::string, nlohmann::json> value;
  static constexpr auto fields() { return std::tuple{field("value", &SetAccountSettingsArgs::value)}; }
};

// The picture travels as a string member of the JSON body, not as a raw upload, so the MIME type
// has to come beside it.
struct SetAvatarArgs {
  static constexpr CommandRow row{"brelk_set_avatar", 21, Mode::task, kApp | kState};
  // The mxc URI of the new picture.
  using answer = std::string;
  std::string data;
  std::string mime;
  static constexpr auto fields() {
    return std::tuple{field("data", &SetAvatarArgs::data), field("mime", &SetAvatarArgs::mime)};
  }
};

struct SetDisplayNameArgs {
  static constexpr CommandRow row{"brelk_set_display_name", 21, Mode::task, kApp | kState};
  using answer = void;
  std::string name;
  static constexpr auto fields() { return std::tuple{field("name", &SetDisplayNameArgs::name)}; }
};

// Here the status is a plain string, so an empty text is a value to set. In ProfileExtraSetArgs
// the same part is optional and can be left out.
struct SetStatusArgs {
  static constexpr CommandRow row{"brelk_set_status", 21, Mode::task, kApp | kState};
  using answer = void;
  std::string status;
  static constexpr auto fields() { return std::tuple{field("status", &SetStatusArgs::status)}; }
};

// Several devices go in one call so that a single password covers them all; Matrix asks the user
// to authenticate again before devices are deleted.
struct SignOutSessionsArgs {
  static constexpr CommandRow row{"brelk_sign_out_sessions", 21, Mode::task, kApp | kState};
  using answer = void;
  std::vector<std::string> device_ids;
  std::string password;
  static constexpr auto fields() {
    return std::tuple{field("deviceIds", &SignOutSessionsArgs::device_ids),
                      field("password", &SignOutSessionsArgs::password)};
  }
};

struct UnignoreArgs {
  static constexpr CommandRow row{"brelk_unignore", 21, Mode::task, kState};
  using answer = void;
  std::string user_id;
  static constexpr auto fields() { return std::tuple{field("userId", &UnignoreArgs::user_id)}; }
};

// The one row in this list with Mode::sync, and it lists no managed object. The fuller figures of
// brelk_usage_full come from a task row that lists kState.
struct UsageArgs {
  static constexpr CommandRow row{"brelk_usage", 21, Mode::sync, kNone};
  using answer = records::ResourceUsage;
};

struct UsageFullArgs {
  static constexpr CommandRow row{"brelk_usage_full", 21, Mode::task, kState};
  using answer = records::UsageFull;
};

// The flow id ties accept, confirm and cancel to one running verification, so the page has to hold
// on to it until that flow ends.
struct VerifyAcceptArgs {
  static constexpr CommandRow row{"brelk_verify_accept", 21, Mode::task, kState};
  using answer = void;
  std::string flow_id;
  static constexpr auto fields() { return std::tuple{field("flowId", &VerifyAcceptArgs::flow_id)}; }
};

struct VerifyCancelArgs {
  static constexpr CommandRow row{"brelk_verify_cancel", 21, Mode::task, kState};
  using answer = void;
  std::string flow_id;
  static constexpr auto fields() { return std::tuple{field("flowId", &VerifyCancelArgs::flow_id)}; }
};

struct VerifyConfirmArgs {
  static constexpr CommandRow row{"brelk_verify_confirm", 21, Mode::task, kState};
  using answer = void;
  std::string flow_id;
  // Starts as false, so a flag that was never set reads as a mismatch and cannot confirm a device
  // by accident.
  bool matches = false;
  static constexpr auto fields() {
    return std::tuple{field("flowId", &VerifyConfirmArgs::flow_id),
                      field("matches", &VerifyConfirmArgs::matches)};
  }
};

// Starts the chain for another session: the answered flow id is what confirm and cancel take as
// `flowId`.
struct VerifyDeviceArgs {
  static constexpr CommandRow row{"brelk_verify_device", 21, Mode::task, kState};
  // The id of the verification flow it started.
  using answer = std::string;
  std::string device_id;
  static constexpr auto fields() { return std::tuple{field("deviceId", &VerifyDeviceArgs::device_id)}; }
};

// Takes no device id, since the session being verified is the program's own.
struct VerifyThisDeviceArgs {
  static constexpr CommandRow row{"brelk_verify_this_device", 21, Mode::task, kState};
  // The id of the verification flow it started.
  using answer = std::string;
};

using AccountCommandList =
    CommandList<EmailAddArgs, EmailRemoveArgs, EmailRequestArgs, EmailSubmitArgs, EmailsArgs, InviteValidArgs,
                LoginArgs, LogoutArgs, PasswordResetArgs, RecoverArgs, RegisterArgs, RegistrationInfoArgs,
                RestoreArgs, SaveRecoveryKeyArgs, SetupRecoveryArgs, SnapshotArgs, UsernameAvailableArgs,
                AccountSettingsArgs, AckDeviceArgs, ChangePasswordArgs, DeactivateAccountArgs, IgnoreArgs,
                IgnoredArgs, NewRecoveryKeyArgs, ProfileArgs, ProfileExtraArgs, ProfileExtraSetArgs,
                RemoveAvatarArgs, RenameSessionArgs, SessionsArgs, SetAccountSettingsArgs, SetAvatarArgs,
                SetDisplayNameArgs, SetStatusArgs, SignOutSessionsArgs, UnignoreArgs, UsageArgs,
                UsageFullArgs, VerifyAcceptArgs, VerifyCancelArgs, VerifyConfirmArgs, VerifyDeviceArgs,
                VerifyThisDeviceArgs>;

}  // namespace brelk::commands
