/*
 * Keeps a server's fields in up to four layers and reads or writes them as if they were one
 * object. KeptFields turns each value into text when it is made, and write_server puts that text
 * out again instead of serializing the value anew. server_field and write_server go through the
 * layers in the same order, which must stay so for a lookup to agree with what is written.
 */
#include "core/snapshot/server_entry.h"

namespace brelk::snapshot {

KeptFields::KeptFields(nlohmann::json values) : values_(std::move(values)) {
  texts_.reserve(values_.size());
  // The texts are matched to the keys by position alone, so both must come from the same walk over
  // the object.
  for (const auto& [key, value] : values_.items()) {
    records::TextWriter out;
    out.value(value);
    texts_.push_back(out.take());
  }
}

const nlohmann::json* server_field(const ServerEntry& entry, std::string_view key) {
  if (auto found = entry.own.find(key); found != entry.own.end()) {
    return &*found;
  }
  for (const KeptFields* fields : {entry.pictures.get(), entry.listed.get(), entry.kept.get()}) {
    if (fields == nullptr) {
      continue;
    }
    const nlohmann::json& values = fields->values();
    if (auto found = values.find(key); found != values.end()) {
      return &*found;
    }
  }
  return nullptr;
}

namespace {

// One source's keys in byte order, with each value's kept text where it has one.
struct Keys {
  nlohmann::json::object_t::const_iterator at, end;
  const std::string* text = nullptr;  // of `at`; none for `own`

  bool done() const { return at == end; }
  void next() {
    ++at;
    if (text != nullptr) {
      ++text;
    }
  }
};

Keys keys_of(const nlohmann::json& values) {
  const auto& object = values.get_ref<const nlohmann::json::object_t&>();
  return {object.begin(), object.end()};
}

Keys keys_of(const KeptFields* fields) {
  // A missing layer is read as an empty object. It is static because the returned iterators must
  // outlive this call.
  static const KeptFields kNone(nlohmann::json::object());
  const KeptFields& kept = fields != nullptr ? *fields : kNone;
  Keys keys = keys_of(kept.values());
  keys.text = kept.texts().data();
  return keys;
}

}  // namespace

void write_server(records::TextWriter& out, const ServerEntry& entry) {
  Keys sources[] = {keys_of(entry.own), keys_of(entry.pictures.get()), keys_of(entry.listed.get()),
                    keys_of(entry.kept.get())};
  out.begin_object();
  while (true) {
    Keys* first = nullptr;  // of the smallest key, the first source that has it
    for (Keys& source : sources) {
      // The strict comparison leaves the earlier source in place on equal keys, which gives the
      // layers their precedence: with "b" as 1 in `own` and 9 in `kept`, 1 is written.
      if (!source.done() && (first == nullptr || source.at->first < first->at->first)) {
        first = &source;
      }
    }
    if (first == nullptr) {
      break;
    }
    // The view refers to the key stored in the object, not to the iterator, so it stays valid
    // while the loop below moves `first` itself on.
    const std::string_view key = first->at->first;
    out.key(key);
    if (first->text != nullptr) {
      out.value_text(*first->text);
    } else {
      out.value(first->at->second);
    }
    // Each source with this key moves on, or the key would be written a second time from a later
    // layer.
    for (Keys& source : sources) {
      if (!source.done() && source.at->first == key) {
        source.next();  // the first stands for it
      }
    }
  }
  out.end_object();
}

}  // namespace brelk::snapshot
