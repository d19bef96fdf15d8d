/*
 * Wraps libolm's short-authentication-string object and turns its derived bytes into emoji or
 * numbers. A key agreement is created with fresh randomness and exposes its public key; once the
 * other side's key is set, it can generate shared bytes and MACs. The two display functions are
 * pure bit slicing and depend on both sides passing identical bytes.
 */
#include "platform/matrix/crypto/sas.h"

#include <olm/olm.h>

namespace brelk::matrix::crypto {
namespace {

bool failed(std::size_t result) {
  return result == olm_error();
}

// The position is the value of a six-bit group, so order matters as much as content: both devices
// must use the same table or users would see different emoji for equal bytes.
constexpr std::array<SasEmoji, 64> kEmoji = {{
    {"🐶", "Dog"},          {"🐱", "Cat"},
    {"🦁", "Lion"},      {"🐎", "Horse"},
    {"🦄", "Unicorn"},   {"🐷", "Pig"},
    {"🐘", "Elephant"},     {"🐰", "Rabbit"},
    {"🐼", "Panda"},        {"🐓", "Rooster"},
    {"🐧", "Penguin"},      {"🐢", "Turtle"},
    {"🐟", "Fish"},         {"🐙", "Octopus"},
    {"🦋", "Butterfly"}, {"🌷", "Flower"},
    {"🌳", "Tree"},         {"🌵", "Cactus"},
    {"🍄", "Mushroom"},     {"🌏", "Globe"},
    {"🌙", "Moon"},         {"☁️", "Cloud"},
    {"🔥", "Fire"},         {"🍌", "Banana"},
    {"🍎", "Apple"},        {"🍓", "Strawberry"},
    {"🌽", "Corn"},         {"🍕", "Pizza"},
    {"🎂", "Cake"},         {"❤️", "Heart"},
    {"😀", "Smiley"},       {"🤖", "Robot"},
    {"🎩", "Hat"},          {"👓", "Glasses"},
    {"🔧", "Spanner"},      {"🎅", "Santa"},
    {"👍", "Thumbs Up"},    {"☂️", "Umbrella"},
    {"⌛", "Hourglass"},    {"⏰", "Clock"},
    {"🎁", "Gift"},         {"💡", "Light Bulb"},
    {"📕", "Book"},         {"✏️", "Pencil"},
    {"📎", "Paperclip"},    {"✂️", "Scissors"},
    {"🔒", "Lock"},         {"🔑", "Key"},
    {"🔨", "Hammer"},       {"☎️", "Telephone"},
    {"🏁", "Flag"},         {"🚂", "Train"},
    {"🚲", "Bicycle"},      {"✈️", "Aeroplane"},
    {"🚀", "Rocket"},       {"🏆", "Trophy"},
    {"⚽", "Ball"},         {"🎸", "Guitar"},
    {"🎺", "Trumpet"},      {"🔔", "Bell"},
    {"⚓", "Anchor"},       {"🎧", "Headphones"},
    {"📁", "Folder"},       {"📌", "Pin"},
}};

}  // namespace

// Packs the 6 bytes into 48 bits, first byte highest, and uses the top 42 as seven groups; the
// lowest 6 bits are ignored. A first byte of 0x04 starts with 000001, so the first emoji is entry
// 1, Cat.
std::array<SasEmoji, 7> sas_emoji(std::span<const std::uint8_t, 6> bytes) {
  std::uint64_t bits = 0;
  for (std::uint8_t b : bytes) {
    bits = (bits << 8) | b;
  }
  std::array<SasEmoji, 7> out{};
  for (int i = 0; i < 7; ++i) {
    out[i] = kEmoji[(bits >> (42 - 6 * i)) & 63];
  }
  return out;
}

// Takes three 13-bit groups from the top of 40 bits and leaves the last bit unused. Adding 1000
// gives a range of 1000 to 9191, so each number has four digits. Bytes 00 08 00 00 00 give 1001,
// 1000, 1000.
std::array<int, 3> sas_decimals(std::span<const std::uint8_t, 5> bytes) {
  std::uint64_t bits = 0;
  for (std::uint8_t b : bytes) {
    bits = (bits << 8) | b;
  }
  return {static_cast<int>((bits >> 27) & 0x1fff) + 1000, static_cast<int>((bits >> 14) & 0x1fff) + 1000,
          static_cast<int>((bits >> 1) & 0x1fff) + 1000};
}

Error SasKeyAgreement::last_error(std::string_view what) const {
  return Error(std::string(what) + ": " + olm_sas_last_error(object_.get()));
}

Result<SasKeyAgreement> SasKeyAgreement::create() {
  SasKeyAgreement sas;
  // libolm takes its randomness from the caller and states how much it needs.
  auto random = random_bytes(olm_create_sas_random_length(sas.object_.get()));
  if (!random) {
    return fail(random.error());
  }
  if (failed(olm_create_sas(sas.object_.get(), random->data(), random->size()))) {
    return fail(sas.last_error("sas"));
  }
  std::string key(olm_sas_pubkey_length(sas.object_.get()), '\0');
  if (failed(olm_sas_get_pubkey(sas.object_.get(), key.data(), key.size()))) {
    return fail(sas.last_error("sas"));
  }
  sas.public_key_ = std::move(key);
  return sas;
}

Result<void> SasKeyAgreement::set_their_key(std::string_view their_key) {
  // libolm takes a mutable buffer and overwrites it, so it gets a copy and the caller's text stays
  // intact.
  std::string key(their_key);
  if (failed(olm_sas_set_their_key(object_.get(), key.data(), key.size()))) {
    return fail(last_error("sas"));
  }
  return {};
}

// Needs set_their_key first. Both sides get the same bytes only if they pass the same info and
// count.
Result<Bytes> SasKeyAgreement::generate_bytes(std::string_view info, std::size_t count) {
  Bytes out(count);
  if (failed(olm_sas_generate_bytes(object_.get(), info.data(), info.size(), out.data(), out.size()))) {
    return fail(last_error("sas"));
  }
  return out;
}

// The receiver verifies by computing the same MAC itself, so input and info must match the
// sender's byte for byte.
Result<std::string> SasKeyAgreement::mac(std::string_view input, std::string_view info) {
  std::string out(olm_sas_mac_length(object_.get()), '\0');
  if (failed(olm_sas_calculate_mac_fixed_base64(object_.get(), input.data(), input.size(), info.data(),
                                                info.size(), out.data(), out.size()))) {
    return fail(last_error("sas mac"));
  }
  return out;
}

}  // namespace brelk::matrix::crypto
