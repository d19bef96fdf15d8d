#include "core/state/thumbnails.h"

namespace brelk::state {

void Thumbnails::put(const std::string& uri, std::string data_url) {
  urls_[uri] = std::move(data_url);
  ++revision_;
}

void Thumbnails::erase(const std::string& uri) {
  if (urls_.erase(uri) != 0) {
    ++revision_;
  }
}

}  // namespace brelk::state
