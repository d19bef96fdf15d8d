/*
 * Move-only holder that gives one libolm object its own heap buffer, so that the classes using it
 * can be returned by value.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace brelk::matrix::crypto {

// Owns the memory of one libolm object and wipes it (the library's clear function) when dropped.
template <typename T, std::size_t (*Size)(), T* (*Init)(void*), std::size_t (*Clear)(T*)>
class OlmObject {
 public:
  // memory_ is declared before object_, so the buffer already exists when Init builds the object
  // inside it.
  OlmObject() : memory_(std::make_unique<std::byte[]>(Size())), object_(Init(memory_.get())) {}
  ~OlmObject() {
    if (object_ != nullptr) {
      Clear(object_);
    }
  }
  // Moving the buffer keeps its address, so object_ stays valid; nulling the source stops its
  // destructor from clearing the object.
  OlmObject(OlmObject&& other) noexcept
      : memory_(std::move(other.memory_)), object_(std::exchange(other.object_, nullptr)) {}
  OlmObject& operator=(OlmObject&& other) noexcept {
    if (this != &other) {
      // Clear must run before memory_ is replaced, because that assignment frees the old buffer.
      if (object_ != nullptr) {
        Clear(object_);
      }
      memory_ = std::move(other.memory_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  OlmObject(const OlmObject&) = delete;
  OlmObject& operator=(const OlmObject&) = delete;

  T* get() const { return object_; }

 private:
  std::unique_ptr<std::byte[]> memory_;
  T* object_;
};

}  // namespace brelk::matrix::crypto
