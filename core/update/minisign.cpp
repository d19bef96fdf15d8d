/*
 * Turns minisign key and signature text into fixed-size arrays and checks data against them with
 * libsodium. Both parsers work on the views from split_lines and test the decoded length before
 * they copy from fixed offsets, so a returned key or signature has its arrays filled. verify then
 * compares the key ids, checks the signature of the data, and last checks the signature over the
 * trusted comment. Until verify has succeeded the trusted comment is just input text, so its
 * fields should be read after that call.
 */
#include "core/update/minisign.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text/base64.h"

namespace brelk::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The blank after the colon belongs to the prefix: parse_signature cuts it off too, so the signed
// comment bytes start right after it.
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init returns 1 when the library is already set up, so a negative result is the one
// failure and repeated calls are fine.
Outcome<void> sodium_ready() {
  if (sodium_init() < 0) {
    return failure(FailureKind::signature, "the signature library cannot be initialised");
  }
  return {};
}

// The views point into `text`, which must outlive them. A final line break adds no empty line:
// "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (nl == text.npos) {
      break;
    }
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

Outcome<PublicKey> parse_key_line(std::string_view line) {
  auto bytes = base64::decode(line);
  // 42 bytes: a two-letter algorithm mark, the key id and the key. The indexing and copies below
  // rely on this length.
  if (!bytes || bytes->size() != 2 + 8 + 32) {
    return failure(FailureKind::signature, "the public key is not a valid minisign key");
  }
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return failure(FailureKind::signature, "the public key uses an unsupported signature algorithm");
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Outcome<PublicKey> parse_key_text(std::string_view text) {
  for (auto line : split_lines(text)) {
    if (line.empty() || starts_with(line, kUntrusted)) {
      continue;
    }
    return parse_key_line(line);
  }
  return failure(FailureKind::signature, "the public key text holds no key");
}

}  // namespace

// Walks from the last byte to the first, so the first byte ends up lowest: bytes 34 12 followed by
// zeros print as 1234.
std::string PublicKey::key_id_text() const {
  std::uint64_t id = 0;
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    id = (id << 8) | *it;
  }
  return fmt::format("{:X}", id);
}

Outcome<PublicKey> parse_public_key(std::string_view text) {
  if (text.find('\n') == text.npos && !starts_with(text, kUntrusted)) {
    // One line: either the bare key line or the base64 of the whole file text.
    if (auto key = parse_key_line(text)) {
      return key;
    }
    // The encoded file text is longer than 42 bytes once decoded, so parse_key_line has refused it
    // and it is read here as a whole file.
    auto decoded = base64::decode(text);
    if (!decoded) {
      return failure(FailureKind::signature, "the public key is not valid base64");
    }
    std::string file_text(decoded->begin(), decoded->end());
    return parse_key_text(file_text);
  }
  return parse_key_text(text);
}

Outcome<Signature> parse_signature(std::string_view text) {
  auto lines = split_lines(text);
  // Trailing blank lines are allowed; anything else must be the four lines.
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  if (lines.size() != 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted)) {
    return failure(FailureKind::signature, "the signature is not a minisign signature file");
  }
  auto sig = base64::decode(lines[1]);
  if (!sig || sig->size() != 2 + 8 + 64) {
    return failure(FailureKind::signature, "the signature line is not a valid minisign signature");
  }
  Signature out;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    out.prehashed = true;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    out.prehashed = false;
  } else {
    return failure(FailureKind::signature, "the signature uses an unsupported algorithm");
  }
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64::decode(lines[3]);
  if (!global || global->size() != 64) {
    return failure(FailureKind::signature, "the trusted comment signature is not valid");
  }
  std::copy_n(global->begin(), 64, out.global_signature.begin());
  return out;
}

Outcome<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
  if (auto ready = sodium_ready(); !ready) {
    return ready;
  }
  // The id is not covered by either signature. Comparing it first gives a message that names both
  // keys; a relabelled id still has to pass the check below.
  if (key.key_id != signature.key_id) {
    PublicKey signer{signature.key_id, {}};
    return failure(FailureKind::signature,
                   fmt::format("the signature was made with key {}, not with the trusted key {}",
                               signer.key_id_text(), key.key_id_text()));
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = data;
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0) {
    return failure(FailureKind::signature, "the package does not match its signature");
  }
  // The second signature covers the 64 signature bytes followed by the comment without its prefix,
  // which ties the comment to this package signature: "version:1.0.0" makes 77 bytes.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return failure(FailureKind::signature, "the trusted comment does not match its signature");
  }
  return {};
}

std::string trusted_comment_field(std::string_view comment, std::string_view name) {
  std::size_t pos = 0;
  while (pos < comment.size()) {
    auto end = comment.find_first_of("\t ", pos);
    auto field = comment.substr(pos, end == comment.npos ? comment.npos : end - pos);
    // The size test keeps the index of the colon in range. "version:" has 8 characters against a
    // name of 7, so it matches and yields an empty value, the same result as a missing field.
    if (field.size() > name.size() && starts_with(field, name) && field[name.size()] == ':') {
      return std::string(field.substr(name.size() + 1));
    }
    if (end == comment.npos) {
      break;
    }
    pos = end + 1;
  }
  return {};
}

}  // namespace brelk::update
