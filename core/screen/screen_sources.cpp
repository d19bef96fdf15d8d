/*
 * Builds the screen picker's list and its thumbnails. collect lists one kind of source and
 * remembers it in listed_; thumb later turns an id back into a source through that memory, so an
 * uncached id must have been listed first. Both look in the cache before grabbing.
 */
#include "core/screen/screen_sources.h"

#include <algorithm>

namespace brelk::screen {

std::vector<records::PickerSource> ScreenSources::collect(bool window,
                                                          const std::vector<std::uint64_t>& live_ids,
                                                          bool thumbs) {
  const std::vector<CaptureSource> sources = list_capture_sources(platform_, window);
  {
    std::lock_guard lock(listed_mutex_);
    // Only this kind is replaced, so listing windows keeps the remembered screens. The lock ends
    // before thumbnails are grabbed, which can be slow.
    std::erase_if(listed_, [&](const auto& entry) { return entry.first.first == window; });
    for (const CaptureSource& source : sources) {
      listed_.insert_or_assign({window, source.id}, source);
    }
  }
  std::vector<records::PickerSource> listed;
  listed.reserve(sources.size());
  for (const CaptureSource& source : sources) {
    std::optional<std::string> thumb;
    // The outer optional says whether an entry exists, the inner one whether it holds a picture: a
    // remembered failure gives no thumbnail and is not retried here.
    if (auto cached = thumbs_.cached(window, source.id)) {
      thumb = std::move(*cached);
    } else if (thumbs) {
      thumb = make_thumb(source);
    }
    listed.push_back({capture_source_record(source), std::move(thumb),
                      std::ranges::find(live_ids, source.id) != live_ids.end()});
  }
  return listed;
}

std::optional<std::string> ScreenSources::thumb(bool window, std::uint64_t id) {
  if (auto cached = thumbs_.cached(window, id)) {
    return std::move(*cached);
  }
  auto source = listed(window, id);
  if (!source) {
    return std::nullopt;
  }
  return make_thumb(*source);
}

std::optional<std::string> ScreenSources::make_thumb(const CaptureSource& source) {
  std::optional<std::string> thumb;
  if (auto jpeg = source_thumbnail(platform_, clock_, source, kThumbWidth)) {
    thumb = thumbnail_text(*jpeg);
  }
  // Failures are stored too, so a source without a picture is not grabbed again on each request.
  thumbs_.store(source.window, source.id, thumb);
  return thumb;
}

std::optional<CaptureSource> ScreenSources::listed(bool window, std::uint64_t id) const {
  std::lock_guard lock(listed_mutex_);
  auto found = listed_.find({window, id});
  if (found == listed_.end()) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace brelk::screen
