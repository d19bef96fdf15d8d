/*
 * Takes an update from the feed to verified bytes and hands those to an installer. check asks the
 * endpoints in order, download fetches a package and returns it once verify_package has accepted
 * it, and install passes its arguments on without a check of its own, so it should be given the
 * bytes that download returned for the same Update. The coroutines use members and the `update`
 * reference after suspending, so the Updater and that Update must live until the task has
 * finished.
 */
#include "core/update/updater.h"

#include <fmt/format.h>

#include "base/text/base64.h"
#include "core/update/utf8.h"

namespace brelk::update {
namespace {

std::string status_text(const FetchAnswer& answer) {
  return answer.reason.empty() ? std::to_string(answer.status)
                               : fmt::format("{} {}", answer.status, answer.reason);
}

}  // namespace

Updater::Updater(UpdaterConfig config, std::shared_ptr<Transport> transport,
                 std::shared_ptr<Installer> installer)
    : config_(std::move(config)), transport_(std::move(transport)), installer_(std::move(installer)) {}

Task<Outcome<std::optional<Update>>> Updater::check() {
  // Holds the failure of the latest endpoint and is returned when none gave a usable answer. If
  // the first is unreachable and the second answers 503, the caller sees kind `other`, not
  // `transport`.
  std::optional<Failure> last;
  for (const auto& endpoint : config_.endpoints) {
    auto answer = co_await transport_->get(endpoint, {});
    if (!answer) {
      last = Failure{FailureKind::transport, answer.error().chain_text()};
      continue;
    }
    // Must come before the range test: 204 lies within 200 to 299, and its empty body would
    // otherwise go to parse_release.
    if (answer->status == 204) {
      co_return std::optional<Update>{};
    }
    if (answer->status < 200 || answer->status > 299) {
      last = Failure{FailureKind::other,
                     fmt::format("could not fetch a valid release document from the feed (status {})",
                                 status_text(*answer))};
      continue;
    }
    auto release = parse_release(answer->body);
    if (!release) {
      // A success status with an unreadable document ends the search; later endpoints are not
      // asked.
      co_return std::unexpected(release.error());
    }
    co_return offered_update(*release, config_.current, config_.platform_keys);
  }
  // A round that does not return sets `last`, so it is empty here only when the endpoint list is
  // empty.
  if (!last) {
    last = Failure{FailureKind::other, "no update feed endpoints are configured"};
  }
  co_return std::unexpected(*last);
}

Task<Outcome<std::string>> Updater::download(const Update& update, ChunkFn on_chunk) {
  // Progress is reported while the body arrives, before verification, so a full count does not
  // mean the package was accepted.
  auto answer = co_await transport_->get(update.url, std::move(on_chunk));
  if (!answer) {
    co_return failure(FailureKind::transport, answer.error().chain_text());
  }
  if (answer->status < 200 || answer->status > 299) {
    co_return failure(FailureKind::download_status,
                      "Download request failed with status: " + status_text(*answer));
  }
  if (auto verified = verify_package(config_.public_key, update, answer->body); !verified) {
    co_return std::unexpected(verified.error());
  }
  co_return std::move(answer->body);
}

Outcome<void> Updater::install(const Update& update, std::string_view package) {
  // The installer may be null; checking and downloading work without one.
  if (!installer_) {
    return failure(FailureKind::other, "this build cannot install updates");
  }
  return installer_->install(update, package);
}

Outcome<void> verify_package(const PublicKey& key, const Update& update, std::string_view package) {
  auto decoded = base64::decode(update.signature);
  if (!decoded) {
    return failure(FailureKind::signature, "the package signature is not valid base64");
  }
  std::string text(decoded->begin(), decoded->end());
  if (!is_utf8(text)) {
    return failure(FailureKind::signature, "the package signature is not valid UTF-8");
  }
  auto signature = parse_signature(text);
  if (!signature) {
    return std::unexpected(signature.error());
  }
  // Has to pass before the trusted comment is read below, since it is what proves that comment.
  if (auto ok = verify(key, *signature, base64::as_bytes(package)); !ok) {
    return ok;
  }
  // A valid signature of an older package must not pass for the version the feed announces.
  auto signed_version = trusted_comment_field(signature->trusted_comment, "version");
  if (signed_version.empty()) {
    return failure(FailureKind::signature,
                   "the package signature does not state the version it was made for");
  }
  // Compares the texts exactly, not by version precedence, so even a difference in build metadata
  // is refused.
  if (signed_version != update.version) {
    return failure(FailureKind::signature, fmt::format("the package was signed for version {}, not for {}",
                                                       signed_version, update.version));
  }
  return {};
}

}  // namespace brelk::update
