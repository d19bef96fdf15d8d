/*
 * Wraps FFTW plans that are made once per object and run on buffers the object owns. ComplexFft
 * lets the caller write into its buffer, while RealFft copies data in and out. Forward then
 * inverse multiplies by the size: at size 4, {1,0,0,0} becomes {1,1,1,1} and then {4,0,0,0}.
 */
#include "core/fft/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace brelk::fft {
namespace {

// A function-local static is initialised on first use, even when threads race for it.
std::mutex& fftw_planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

ComplexFft::ComplexFft(std::size_t size) : size_(size) {
  std::lock_guard lock(fftw_planner_mutex());
  data_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(size));
  auto* raw = reinterpret_cast<fftwf_complex*>(data_);
  forward_plan_ = fftwf_plan_dft_1d(static_cast<int>(size), raw, raw, FFTW_FORWARD, FFTW_ESTIMATE);
  inverse_plan_ = fftwf_plan_dft_1d(static_cast<int>(size), raw, raw, FFTW_BACKWARD, FFTW_ESTIMATE);
  // FFTW's allocation leaves the memory uninitialised; zeroing makes buffer() readable from the
  // start.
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

struct RealFft::Plans {
  float* real = nullptr;
  fftwf_complex* bins = nullptr;
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
};

RealFft::RealFft(std::size_t size) : size_(size), plans_(std::make_unique<Plans>()) {
  std::lock_guard lock(fftw_planner_mutex());
  plans_->real = fftwf_alloc_real(size);
  // Size 8 needs 5 bins, 0 to 4.
  plans_->bins = fftwf_alloc_complex(size / 2 + 1);
  int n = static_cast<int>(size);
  plans_->forward = fftwf_plan_dft_r2c_1d(n, plans_->real, plans_->bins, FFTW_ESTIMATE);
  plans_->inverse = fftwf_plan_dft_c2r_1d(n, plans_->bins, plans_->real, FFTW_ESTIMATE);
}

RealFft::~RealFft() {
  std::lock_guard lock(fftw_planner_mutex());
  fftwf_destroy_plan(plans_->forward);
  fftwf_destroy_plan(plans_->inverse);
  fftwf_free(plans_->real);
  fftwf_free(plans_->bins);
}

// The spans aren't checked: `in` must hold at least size_ samples and `bins` at least size_ / 2 +
// 1.
void RealFft::forward(std::span<const float> in, std::span<std::complex<float>> bins) {
  std::copy_n(in.begin(), size_, plans_->real);
  fftwf_execute(plans_->forward);
  for (std::size_t k = 0; k <= size_ / 2; ++k) {
    bins[k] = {plans_->bins[k][0], plans_->bins[k][1]};
  }
}

void RealFft::inverse(std::span<const std::complex<float>> bins, std::span<float> out) {
  for (std::size_t k = 0; k <= size_ / 2; ++k) {
    plans_->bins[k][0] = bins[k].real();
    plans_->bins[k][1] = bins[k].imag();
  }
  // FFTW's complex-to-real transform may overwrite its input, so it runs on the private copy and
  // the caller's bins stay intact.
  fftwf_execute(plans_->inverse);
  std::copy_n(plans_->real, size_, out.begin());
}

}  // namespace brelk::fft
