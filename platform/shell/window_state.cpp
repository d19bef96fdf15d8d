/*
 * Keeps window geometry in one JSON file, keyed by window label. Reading treats a missing,
 * malformed or non-object file alike, as no state. Saving reads the whole object, changes one
 * member and swaps in the new file by rename.
 */
#include "platform/shell/window_state.h"

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace brelk::shell {
namespace {

// Parsing with exceptions turned off yields a discarded value on bad JSON, which is turned into
// nullopt here.
std::optional<nlohmann::json> read_object(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    return std::nullopt;
  }
  auto value = nlohmann::json::parse(in, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool has_window_state(const std::filesystem::path& file, std::string_view label) {
  auto object = read_object(file);
  return object && object->contains(label);
}

std::optional<SavedGeometry> load_window_state(const std::filesystem::path& file, std::string_view label) {
  auto object = read_object(file);
  if (!object || !object->contains(label)) {
    return std::nullopt;
  }
  const auto& entry = (*object)[std::string(label)];
  // A member can exist and still not load: {"main":{}} lacks "x", so at() throws and the result is
  // nullopt. Only "maximized" may be absent, and then reads as false.
  try {
    return SavedGeometry{entry.at("x").get<int>(), entry.at("y").get<int>(), entry.at("width").get<int>(),
                         entry.at("height").get<int>(), entry.value("maximized", false)};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

Result<void> save_window_state(const std::filesystem::path& file, std::string_view label,
                               const SavedGeometry& geometry) {
  // With no readable object on disk, saving starts from an empty one.
  nlohmann::json object = read_object(file).value_or(nlohmann::json::object());
  object[std::string(label)] = {{"x", geometry.x},
                                {"y", geometry.y},
                                {"width", geometry.width},
                                {"height", geometry.height},
                                {"maximized", geometry.maximized}};
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // The temporary sits beside the target, so the rename stays within one file system. The process
  // id keeps two processes from writing the same temporary.
  auto temporary = file;
  temporary += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << object.dump();
    if (!out.flush()) {
      return fail("cannot write " + temporary.string());
    }
  }
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return fail("cannot replace " + file.string());
  }
  return {};
}

}  // namespace brelk::shell
