#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace brelk::state {

// Which keys of a table were written since a revision: every write counts one, so a reader that kept what
// it made of the table at a revision makes again only what the keys written since concern.
class KeyChanges {
 public:
  void written(const std::string& key);
  // Every key, as when the table is cleared.
  void all_written();
  std::uint64_t revision() const { return revision_; }

  struct Since {
    bool everything = false;  // any key may have been: `keys` says nothing
    std::vector<std::string> keys;
  };
  Since since(std::uint64_t revision) const;

 private:
  std::uint64_t revision_ = 0;
  std::uint64_t everything_at_ = 0;
  std::map<std::string, std::uint64_t, std::less<>> at_;  // each key's last write
  std::map<std::uint64_t, const std::string*> keys_;      // the key of each last write, held by `at_`
};

}  // namespace brelk::state
