/*
 * Wraps FFTW plans for both directions over one buffer that the object owns. The plans are bound
 * to that buffer, so callers fill it, execute and read the result from the same place.
 */
#include "core/voice_processing/fft.h"

#include <fftw3.h>

namespace brelk::voice_processing {

std::mutex& fftw_planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

ComplexFft::ComplexFft(std::size_t size) : size_(size) {
  std::lock_guard lock(fftw_planner_mutex());
  data_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(size));
  auto* raw = reinterpret_cast<fftwf_complex*>(data_);
  forward_plan_ = fftwf_plan_dft_1d(static_cast<int>(size), raw, raw, FFTW_FORWARD, FFTW_ESTIMATE);
  inverse_plan_ = fftwf_plan_dft_1d(static_cast<int>(size), raw, raw, FFTW_BACKWARD, FFTW_ESTIMATE);
  // The allocation comes uninitialised; without this, a transform before the first fill would read
  // indeterminate values.
  for (std::size_t i = 0; i < size; ++i) {
    data_[i] = 0;
  }
}

ComplexFft::~ComplexFft() {
  std::lock_guard lock(fftw_planner_mutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(forward_plan_));
  fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_plan_));
  fftwf_free(data_);
}

void ComplexFft::forward() {
  fftwf_execute(static_cast<fftwf_plan>(forward_plan_));
}

void ComplexFft::inverse() {
  fftwf_execute(static_cast<fftwf_plan>(inverse_plan_));
}

}  // namespace brelk::voice_processing
