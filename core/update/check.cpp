/*
 * Builds an updater from settings and environment, asks the feed for an update, and chooses
 * between the answer and one stored earlier. A check that gets no answer may be repeated once with
 * a second updater built with proxies off. Failures travel inside CheckOutcome, so choose_update
 * can still fall back to the stored update.
 */
#include "core/update/check.h"

#include <boost/url/parse.hpp>

#include "base/env/env.h"
#include "base/error/codes.h"
#include "base/log/log.h"
#include "core/update/utf8.h"

namespace brelk::update {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::update";

}  // namespace

Result<std::shared_ptr<Updater>> build_updater(const UpdaterSettings& settings,
                                               std::string_view current_version,
                                               const TransportFactory& transports,
                                               std::shared_ptr<Installer> installer, bool proxies_off) {
  std::string endpoint = settings.feed_url;
  // A value that is not UTF-8 is ignored and the configured feed stays in use.
  if (auto url = env::get("BRELK_UPDATE_URL"); url && is_utf8(*url)) {
    endpoint = *url;
  }
  if (auto parsed = boost::urls::parse_absolute_uri(endpoint); !parsed) {
    return fail(parsed.error().message());
  }
  // The variable is read only when the settings allow an override; otherwise it has no effect.
  auto override_key = settings.key_override ? env::get("BRELK_UPDATE_PUBKEY") : std::nullopt;
  auto key = parse_public_key(override_key.value_or(settings.public_key));
  if (!key) {
    return fail("invalid updater public key: " + key.error().message);
  }
  auto current = parse_version(current_version);
  if (!current) {
    return fail(current.error());
  }
  if (!transports) {
    return fail("this build cannot reach the update feed");
  }
  auto keys = this_platform_keys();
  UpdaterConfig config{{endpoint}, *key, *current, {keys.begin(), keys.end()}};
  return std::make_shared<Updater>(std::move(config), transports(proxies_off), std::move(installer));
}

Task<CheckOutcome> check_for_update(const UpdaterBuilder& build) {
  auto updater = build(false);
  if (!updater) {
    co_return BuildFailure{updater.error().chain_text()};
  }
  auto found = co_await (*updater)->check();
  // Other kinds of failure are returned without a second try.
  bool no_server = !found && (found.error().kind == FailureKind::transport ||
                              found.error().kind == FailureKind::download_status);
  if (no_server && !env::get("BRELK_UPDATE_URL")) {
    LOG_WARN("updater: no answer, trying without the local proxy");
    auto direct = build(true);
    if (!direct) {
      co_return BuildFailure{direct.error().chain_text()};
    }
    // Replaces the first result, so a second failure is the one reported.
    found = co_await (*direct)->check();
  }
  if (!found) {
    co_return found.error();
  }
  if (!*found) {
    co_return NoUpdate{};
  }
  co_return std::move(**found);
}

Result<Update> choose_update(std::optional<Update> stored, CheckOutcome fresh) {
  // A build failure is returned even when an update is stored.
  if (auto* build_failure = std::get_if<BuildFailure>(&fresh)) {
    return fail(build_failure->text);
  }
  if (auto* found = std::get_if<Update>(&fresh)) {
    if (!stored) {
      return std::move(*found);
    }
    auto found_version = parse_version(found->version);
    auto stored_version = parse_version(stored->version);
    // A tie goes to the fresh update: 1.2.0 found replaces 1.2.0 stored. If either version cannot
    // be parsed, the stored one is kept.
    if (found_version && stored_version && *found_version >= *stored_version) {
      return std::move(*found);
    }
    return std::move(*stored);
  }
  // Reached when the feed had no update or the check failed; both give the stored update if there
  // is one.
  if (stored) {
    return std::move(*stored);
  }
  return fail(codes::update_none.make());
}

}  // namespace brelk::update
