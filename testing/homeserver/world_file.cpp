/*
 * Keeps a world on disk as a journal: a header line, then one JSON line per changed piece, which
 * replayed in order give back the snapshot that `World::restore` takes. Media bytes lie in files
 * of their own in a folder beside it. `load` replays the journal and primes `written_`, the memory
 * of what the file holds; `save` then appends just the lines that differ from it. Once dead lines
 * outweigh live ones, or after a failed append, `compact` writes the whole file anew. Media files
 * are written before the journal that names them.
 */
#include "testing/homeserver/world_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fs/atomic_file.h"
#include "base/fs/private_folder.h"
#include "base/text/base64.h"

namespace brelk::homeserver {

namespace {

// Counts the journal's own layout. The snapshot's "format" is separate: it travels inside the
// journal as one of the parts, and `World::restore` checks it.
constexpr int kJournalFormat = 1;
// The journal is rewritten once it holds this much more than its live lines: now and then, and then it
// costs what the changes since the last rewrite wrote, spread over them.
constexpr std::uint64_t kRewriteFactor = 4;
// Keeps small worlds from being rewritten all the time: with next to nothing live, the journal may
// still grow to about 1 MiB.
constexpr std::uint64_t kRewriteSlack = 1024 * 1024;

json journal_header(const World& world) {
  return json{{"journal", kJournalFormat}, {"server_name", world.server_name()}};
}

// A plain snapshot has no top-level "journal" key, which is what tells the two formats apart;
// `World::snapshot` must never gain one.
bool is_journal_header(const json& line) {
  return line.is_object() && line.contains("journal");
}

// Ids are the server's own, but a file name must hold no separator whatever the id.
std::string media_file_name(const std::string& id) {
  // The URL-safe alphabet has no slash or dot: the id "a/b" becomes "YS9i".
  return base64::encode_url_unpadded(base64::as_bytes(id));
}

}  // namespace

WorldFile::WorldFile(std::filesystem::path path) : path_(std::move(path)) {}

std::filesystem::path WorldFile::media_folder() const {
  std::filesystem::path folder = path_;
  // `+=` extends the name itself, where `/=` would go below the file: "world.json" gives
  // "world.json.media".
  folder += ".media";
  return folder;
}

// Answers false when there is no file yet, true once the world is restored, and an error for a
// file that exists but cannot be used.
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
  const std::string_view first_line = std::string_view(*text).substr(0, text->find('\n'));
  // Parses without exceptions; bad JSON gives a discarded value. If the text has no newline, the
  // first line is the whole text, and the older format below reuses this result instead of parsing
  // twice.
  const json header = json::parse(first_line, nullptr, false);
  if (is_journal_header(header))
    return load_journal(world, *text);

  // The older format: the whole world in one text, read once and written again as a journal.
  const json saved = header.is_discarded() || first_line.size() != text->size()
                         ? json::parse(*text, nullptr, false)
                         : header;
  if (saved.is_discarded())
    return fail("the saved world " + path_.string() + " is not JSON");
  if (auto restored = world.restore(saved); !restored)
    return fail(restored.error().context("cannot restore the saved world " + path_.string()));
  // Writes the media, inline in the older format, to their files and replaces the single text with
  // a journal, so later saves can append.
  if (auto moved = compact(world); !moved)
    return fail(moved.error().context("cannot move the saved world to its new format"));
  return true;
}

// Expects a first line that `is_journal_header` accepted: `value` throws on anything but an
// object.
Result<bool> WorldFile::load_journal(World& world, const std::string& text) {
  const auto damaged = [&](std::size_t line, const std::string& why) {
    return fail("the saved world " + path_.string() + " is damaged at line " + std::to_string(line) + ": " +
                why);
  };
  const json header = json::parse(std::string_view(text).substr(0, text.find('\n')), nullptr, false);
  if (header.value("journal", json()) != kJournalFormat || text.find('\n') == std::string::npos)
    return fail("the saved world " + path_.string() + " is a journal of another format");
  if (header.value("server_name", json()) != world.server_name())
    return fail("the saved world " + path_.string() + " belongs to the server name " +
                header.value("server_name", json()).dump() + ", not \"" + world.server_name() + "\"");

  json parts = json::object();
  // The end of the last line known to be good. It moves only after a line was applied, so it ends
  // up where a torn last line begins.
  std::size_t good_end = text.find('\n') + 1;
  std::size_t number = 1;
  while (good_end < text.size()) {
    ++number;
    const std::size_t end = text.find('\n', good_end);
    const std::string_view line = std::string_view(text).substr(
        good_end, end == std::string::npos ? std::string::npos : end - good_end);
    // Each change's lines end with their newline: a last line without one was cut short when the run
    // ended mid-write, and is dropped; anything else unreadable is damage.
    if (end == std::string::npos)
      break;
    const json parsed = json::parse(line, nullptr, false);
    if (parsed.is_discarded())
      return damaged(number, "not JSON");
    if (auto applied = apply_journal_line(parsed, parts); !applied)
      return damaged(number, applied.error().message());
    good_end = end + 1;
  }

  std::map<std::string, std::string> media_bytes;
  if (parts.contains("media") && parts["media"].is_object()) {
    // The journal holds only type and name of each media, so a missing file fails the load instead
    // of restoring media without bytes.
    for (const auto& [id, described] : parts["media"].items()) {
      auto bytes = fs::read_file(media_folder() / media_file_name(id));
      if (!bytes)
        return fail(bytes.error().context("the saved world " + path_.string() + " lost the media " + id));
      media_bytes.emplace(id, std::move(*bytes));
    }
  }
  if (auto restored = world.restore(parts, media_bytes); !restored)
    return fail(restored.error().context("cannot restore the saved world " + path_.string()));

  // Cuts the torn end off, since the next append would otherwise join its first line to it and
  // make it unreadable. If 80 of 87 bytes are good, the file shrinks to 80. This waits until the
  // restore succeeded, so a refused file stays unchanged.
  if (good_end < text.size()) {
    std::error_code error;
    std::filesystem::resize_file(path_, good_end, error);
    if (error)
      return fail("cannot drop the torn end of " + path_.string() + ": " + error.message());
  }
  (void)written_.lines_to(parts);
  // These files count as written, so the next save adds only media that came later.
  for (const auto& [id, bytes] : media_bytes)
    media_on_disk_.insert(id);
  journal_size_ = good_end;
  rewrite_ = false;
  return true;
}

Result<void> WorldFile::save(const World& world) {
  // Media go first: a journal naming media without a file could not be loaded again.
  if (auto written = write_new_media(world); !written)
    return written;
  if (rewrite_)
    return compact(world);
  const std::string lines = written_.lines_to(world.snapshot(World::MediaBytes::left_out));
  if (lines.empty())
    return {};
  if (auto appended = append(lines); !appended) {
    // `written_` has already taken these lines as saved, so a later comparison would leave them
    // out.
    rewrite_ = true;  // whatever reached the file, the next save writes all of it again
    return appended;
  }
  // With 300,000 live bytes the rewrite comes once the journal exceeds 4 * 300,000 + 1,048,576 =
  // 2,248,576 bytes.
  if (journal_size_ > kRewriteFactor * written_.live_size() + kRewriteSlack)
    return compact(world);
  return {};
}

Result<void> WorldFile::write_new_media(const World& world) {
  const auto& media = world.stored_media();
  if (media.size() == media_on_disk_.size())
    return {};
  const auto folder = media_folder();
  if (auto error = fs::create_private_folder(folder))
    return fail("cannot make the folder of " + folder.string() + ": " + error.message());
  for (const auto& [id, item] : media) {
    if (media_on_disk_.contains(id))
      continue;
    if (auto written = fs::write_file_atomic(folder / media_file_name(id), item.bytes); !written)
      return fail(written.error().context("cannot save the media " + id));
    // Noted file by file, so after a failure the next save goes on with those still to be written.
    media_on_disk_.insert(id);
  }
  // The world never drops media today; should it, the files of dropped media go too.
  for (auto kept = media_on_disk_.begin(); kept != media_on_disk_.end();) {
    if (media.contains(*kept)) {
      ++kept;
      continue;
    }
    std::error_code error;
    std::filesystem::remove(folder / media_file_name(*kept), error);
    // `erase` returns the next element; the erased iterator must not be advanced.
    kept = media_on_disk_.erase(kept);
  }
  return {};
}

Result<void> WorldFile::compact(const World& world) {
  // A bare file name has no parent, and there is no folder to make for it.
  if (path_.has_parent_path()) {
    if (auto error = fs::create_private_folder(path_.parent_path()))
      return fail("cannot make the folder of " + path_.string() + ": " + error.message());
  }
  if (auto written = write_new_media(world); !written)
    return written;
  // A separate memory, moved into `written_` only after the file is in place, so a failed write
  // leaves `written_` as it was.
  JournalMemory fresh;
  std::string text = journal_header(world).dump() + "\n";
  text += fresh.lines_to(world.snapshot(World::MediaBytes::left_out));
  if (auto written = fs::write_file_atomic(path_, text); !written)
    return fail(written.error().context("cannot save the world to " + path_.string()));
  written_ = std::move(fresh);
  journal_size_ = text.size();
  rewrite_ = false;
  return {};
}

// Opens without O_CREAT, so the journal must already exist, from a load or from `compact`.
Result<void> WorldFile::append(const std::string& lines) {
  struct Descriptor {
    int fd;
    // Closes the file on every way out, including the error returns.
    ~Descriptor() {
      if (fd >= 0)
        ::close(fd);
    }
  } file{::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)};
  if (file.fd < 0)
    return fail("cannot open " + path_.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < lines.size()) {
    // `write` may take less than asked: if 60 of 100 bytes go out, the next round sends the other
    // 40. An interrupted call is simply repeated.
    const ssize_t n = ::write(file.fd, lines.data() + done, lines.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail("cannot write to " + path_.string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  journal_size_ += lines.size();
  return {};
}

}  // namespace brelk::homeserver
