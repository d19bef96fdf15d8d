#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>

namespace brelk::voice_processing {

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

// FFTW's planner is one object for the whole process and not thread-safe (executing plans is): every
// FFTW plan of the program is made and destroyed under this lock.
std::mutex& fftw_planner_mutex();

}  // namespace brelk::voice_processing
