#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

// Transforms on FFTW (single precision), unnormalised both ways. FFTW's planner is one per process and
// not thread-safe: every plan of the program is made and destroyed under one lock here; running a plan
// is safe on any one thread per object.
namespace brelk::fft {

// An unnormalised complex FFT of one size, planned once, working in place on its own buffer. Not for
// concurrent use; separate objects may run on separate threads.
class ComplexFft {
 public:
  explicit ComplexFft(std::size_t size);
  ~ComplexFft();
  ComplexFft(const ComplexFft&) = delete;
  ComplexFft& operator=(const ComplexFft&) = delete;

  std::span<std::complex<float>> buffer() { return {data_, size_}; }
  void forward();
  void inverse();

 private:
  std::size_t size_;
  std::complex<float>* data_;
  void* forward_plan_;
  void* inverse_plan_;
};

// A real transform of one size: size samples in, size / 2 + 1 bins out and back.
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

}  // namespace brelk::fft
