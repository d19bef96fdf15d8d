/*
 * Changes the thumbnails and logs each URI written; erasing an absent URI logs nothing, so earlier
 * lookups stand.
 */
#include "core/state/thumbnails.h"

namespace brelk::state {

void Thumbnails::put(const std::string& uri, std::string data_url) {
  urls_[uri] = std::move(data_url);
  changes_.written(uri);
}

void Thumbnails::erase(const std::string& uri) {
  if (urls_.erase(uri) != 0) {
    changes_.written(uri);
  }
}

}  // namespace brelk::state
