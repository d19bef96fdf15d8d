#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace brelk::commands {

// The objects the shell hands to commands as supplied arguments (`t` = the application state,
// `slot` = the pending update), one per type, registered before the first page loads.
class ManagedObjects {
 public:
  template <typename T>
  void manage(std::shared_ptr<T> object) {
    objects_[std::type_index(typeid(T))] = std::move(object);
  }

  template <typename T>
  std::shared_ptr<T> get() const {
    auto found = objects_.find(std::type_index(typeid(T)));
    if (found == objects_.end()) {
      return nullptr;
    }
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace brelk::commands
