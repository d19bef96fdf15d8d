// libFuzzer target over the record readers: every reader must either read or fail with a message,
// never crash, and what it reads must survive a write and a second read unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/records/account.h"
#include "base/records/attachment.h"
#include "base/records/json_text.h"
#include "base/records/link_payload.h"
#include "base/records/notify_rules.h"
#include "base/records/server_template.h"
#include "base/records/settings_args.h"

namespace {

using namespace brelk::records;

void check(bool ok) {
  if (!ok)
    __builtin_trap();
}

// Reads `text` as T; what was read must be written and read back to the same record.
template <class T>
void read_and_round_trip(std::string_view text) {
  auto r = read_text<T>(text);
  if (!r) {
    check(!r.error().message().empty());
    return;
  }
  auto again = read_text<T>(write_text(*r));
  check(again.has_value() && *again == *r);
}

template <class T>
void read_only(std::string_view text) {
  auto r = read_text<T>(text);
  if (!r)
    check(!r.error().message().empty());
}

template <class T>
void read_parsed(const nlohmann::json& value) {
  auto r = read_value<T>(value);
  if (!r)
    check(!r.error().message().empty());
}

void shortest_forms(const std::uint8_t* data, std::size_t size) {
  if (size >= 8) {
    double d;
    std::memcpy(&d, data, 8);
    if (std::isfinite(d)) {
      std::string text;
      append_f64(text, d);
      check(std::strtod(text.c_str(), nullptr) == d);
      float_for_message(d);
    }
  }
  if (size >= 4) {
    float f;
    std::memcpy(&f, data, 4);
    if (std::isfinite(f)) {
      std::string text;
      append_f32(text, f);
      check(std::strtof(text.c_str(), nullptr) == f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::uint8_t selector = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 12) {
    case 0:
      read_and_round_trip<LinkPayload>(text);
      break;
    case 1:
      read_only<std::optional<FileMeta>>(text);
      break;
    case 2:
      read_only<Transports>(text);
      break;
    case 3:
      read_and_round_trip<Rules>(text);
      break;
    case 4:
      read_and_round_trip<EmailSession>(text);
      break;
    case 5:
      read_and_round_trip<PrefsPatch>(text);
      break;
    case 6:
      read_and_round_trip<Hotkeys>(text);
      break;
    case 7: {
      auto r = read_text<AudioSettings>(text);
      if (r && std::isfinite(r->vad_threshold)) {
        auto again = read_text<AudioSettings>(write_text(*r));
        check(again.has_value() && *again == *r);
      }
      break;
    }
    case 8:
      read_and_round_trip<std::vector<TemplateCategory>>(text);
      break;
    case 9:
      read_and_round_trip<std::vector<TemplateRole>>(text);
      break;
    case 10: {
      // Our parser agrees with nlohmann's on what is JSON, apart from the limits it adds.
      auto node = parse_text(text);
      if (node) {
        check(nlohmann::json::accept(text));
      } else {
        const std::string& m = node.error().message;
        check(node.error().offset <= text.size());
        check(!nlohmann::json::accept(text) || m == "recursion limit exceeded" || m == "number out of range");
      }
      // The same document through the parsed-value path.
      auto value = nlohmann::json::parse(text, nullptr, false);
      if (value.is_discarded())
        break;
      read_parsed<AudioSettings>(value);
      read_parsed<PrefsPatch>(value);
      read_parsed<Rules>(value);
      read_parsed<EmailSession>(value);
      read_parsed<std::vector<TemplateCategory>>(value);
      break;
    }
    default:
      shortest_forms(data + 1, size - 1);
      break;
  }
  return 0;
}
