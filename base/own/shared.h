#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace brelk {

// A shared owner that is never empty: the handle a bundle of dependencies holds for a part that several
// owners keep alive. It has no default value, so a bundle that leaves it out does not compile; an empty
// pointer handed to it is a wiring fault and throws at once rather than failing at the first use.
// Copies only: a moved-from handle stays usable.
template <typename T>
class Shared {
 public:
  template <typename U>
  requires std::convertible_to<U*, T*> Shared(std::shared_ptr<U> owner) : owner_(std::move(owner)) {
    if (!owner_) {
      throw std::invalid_argument("a required shared dependency is empty");
    }
  }
  Shared(std::nullptr_t) = delete;
  template <typename U>
  requires std::convertible_to<U*, T*> Shared(const Shared<U>& other) : owner_(other.shared()) {}
  Shared(const Shared&) = default;
  Shared& operator=(const Shared&) = default;
  ~Shared() = default;

  T& operator*() const { return *owner_; }
  T* operator->() const { return owner_.get(); }
  T* get() const { return owner_.get(); }
  const std::shared_ptr<T>& shared() const { return owner_; }
  template <typename U>
  requires std::convertible_to<T*, U*>
  operator std::shared_ptr<U>() const { return owner_; }

 private:
  std::shared_ptr<T> owner_;
};

}  // namespace brelk
