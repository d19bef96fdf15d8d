#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

// A real transform of one size on FFTW (single precision), unnormalised both ways. Plans are made once
// per object; running them is safe on any one thread per object.
namespace brelk::voice_models {

class RealFft {
 public:
  explicit RealFft(std::size_t size);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t size() const { return size_; }
  // size real samples in, size / 2 + 1 bins out.
  void forward(std::span<const float> in, std::span<std::complex<float>> bins);
  // size / 2 + 1 bins (the rest follows by conjugate symmetry) in, size real samples out.
  void inverse(std::span<const std::complex<float>> bins, std::span<float> out);

 private:
  struct Plans;
  std::size_t size_;
  std::unique_ptr<Plans> plans_;
};

}  // namespace brelk::voice_models
