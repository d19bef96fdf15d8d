#include "testing/homeserver/world_file.h"

#include "base/fs/atomic_file.h"
#include "base/fs/private_folder.h"

namespace brelk::homeserver {

Result<bool> WorldFile::load(World& world) {
  std::error_code error;
  const bool exists = std::filesystem::exists(path_, error);
  if (error)
    return fail("cannot look for the saved world " + path_.string() + ": " + error.message());
  if (!exists)
    return false;
  auto text = fs::read_file(path_);
  if (!text)
    return fail(text.error().context("cannot read the saved world " + path_.string()));
  const json saved = json::parse(*text, nullptr, false);
  if (saved.is_discarded())
    return fail("the saved world " + path_.string() + " is not JSON");
  if (auto restored = world.restore(saved); !restored)
    return fail(restored.error().context("cannot restore the saved world " + path_.string()));
  last_text_ = world.snapshot().dump(-1, ' ', false, json::error_handler_t::replace);
  return true;
}

Result<void> WorldFile::save(const World& world) {
  std::string text = world.snapshot().dump(-1, ' ', false, json::error_handler_t::replace);
  if (text == last_text_)
    return {};
  if (path_.has_parent_path()) {
    if (auto error = fs::create_private_folder(path_.parent_path()))
      return fail("cannot make the folder of " + path_.string() + ": " + error.message());
  }
  if (auto written = fs::write_file_atomic(path_, text); !written)
    return fail(written.error().context("cannot save the world to " + path_.string()));
  last_text_ = std::move(text);
  return {};
}

}  // namespace brelk::homeserver
