#include "app/lab_credentials.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/log/filter.h"

namespace brelk::app {

std::filesystem::path lab_credentials_path(const EnvLookup& env) {
  if (auto given = env("BRELK_LAB_CREDENTIALS")) {
    return *given;
  }
  auto home = env("HOME");
  if (!home || !log::is_valid_utf8(*home)) {
    home = "";
  }
  return std::filesystem::path(*home) / "brelk-lab" / "credentials.json";
}

namespace {

// The file's bytes, or the system's own words for why not.
Result<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return fail(std::error_code(errno, std::generic_category()).message());
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    return fail(std::error_code(errno, std::generic_category()).message());
  }
  return std::move(content).str();
}

}  // namespace

Result<Lab> load_lab_credentials(const EnvLookup& env) {
  auto text = read_whole(lab_credentials_path(env));
  if (!text) {
    return fail(std::move(text.error()));
  }
  auto lab = records::read_text<Lab>(*text);
  if (!lab) {
    return fail(std::move(lab.error()).context("credentials.json"));
  }
  return std::move(*lab);
}

}  // namespace brelk::app
