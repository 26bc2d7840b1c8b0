// Gabor jets: the complex responses of a bank of oriented band-pass kernels
// at one point of an image patch, and the phase-based displacement estimate
// between two jets.
//
// The bank has `levels` x `directions` kernels, level-major; level 0 has the
// highest wave number. Kernels are stored as 16-bit integers with a float
// scale, and responses are integer dot products. Responses are taken on the
// patch tiled 2 x 2 (so that windows wrap around the patch border without
// bounds tests), and low-frequency kernels run on halved copies of the patch
// with a phase correction for the lost resolution.
//
// Phases follow the image axes with y downwards: a pattern moved by
// (dx, dy) changes the phase of the kernel with wave vector (u, v) by
// u dx - v dy.
#ifndef VISION_HUMAN_SENSING_TSN_GABOR_FEATURES_H_
#define VISION_HUMAN_SENSING_TSN_GABOR_FEATURES_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/types/span.h"
#include "util/task/status.h"
#include "vision/human_sensing/tsn/byte_image.h"
#include "vision/human_sensing/tsn/tracker_config.pb.h"
#include "vision/human_sensing/tsn/vector.h"

namespace human_sensing {
namespace tsn {

// A complex number as magnitude and phase (radians in [-pi, pi]).
struct PolarComplexNumber {
  // Sets magnitude and phase from re + i im (the phase by a polynomial
  // arctangent, within about 2e-4 rad); returns re^2 + im^2.
  float FromCartesian(float re, float im);

  float magnitude = 0;
  float phase = 0;
};

// The patch tiled 2 x 2 (level 0) and the tiled halvings of the patch.
using DupImagePyramid = std::vector<std::unique_ptr<ResizableByteImage>>;

// Working memory of jet extraction, sized on first use.
struct GaborScratch {
  std::vector<int16_t> window;
  std::vector<float> real;
  std::vector<float> imaginary;
};

class GaborKernel {
 public:
  // The kernel of wave vector (u, v) (radians per pixel) for patches of
  // side `max_size`: a Gaussian envelope of width `sigma` wavelengths times
  // the complex wave, of odd side below max_size (kernel_extent sets the
  // side relative to the envelope), with its mean removed so that a
  // constant patch gives no response. Kernels whose doubled wave number
  // still lies below the sampling limit run on the patch halved (at most
  // `max_shrink_exp` times). INVALID_ARGUMENT for a wave vector or sigma
  // that is not positive and finite, max_size below 1, or a kernel that
  // cannot be scaled to integers.
  util::Status Init(float u, float v, float sigma, float extent, int max_size,
                    int max_shrink_exp);

  // re + i im = scale x (window . kernel) for an n x n int16 window.
  void Convolve(const int16_t* window, float* re, float* im) const;

  // Multiplies re + i im by the phase of the position (x, y) within one
  // halved pixel and, when `subpixel` and (dx, dy) is not zero, by the
  // phase of the sub-pixel offset: exp(i (dx u - dy v)).
  void ApplyPhaseCorrection(int x, int y, float dx, float dy, bool subpixel, float* re,
                            float* im) const;

  float u() const { return u_; }
  float v() const { return v_; }
  // Odd side of the square window.
  int size() const { return size_; }
  // Halvings of the patch the kernel runs on.
  int shrink() const { return shrink_; }
  float scale() const { return scale_; }
  // Row-major n x n values; within a row x decreases (x = n / 2 - column),
  // down the rows y increases.
  const std::vector<int16_t>& real() const { return real_; }
  const std::vector<int16_t>& imaginary() const { return imaginary_; }

 private:
  float u_ = 0;
  float v_ = 0;
  int size_ = 0;
  int shrink_ = 0;
  std::vector<int16_t> real_;
  std::vector<int16_t> imaginary_;
  float scale_ = 0;
  std::vector<float> x_cos_;
  std::vector<float> x_sin_;
  std::vector<float> y_cos_;
  std::vector<float> y_sin_;
};

class GaborFeatureExtractor {
 public:
  // Builds the bank of `config` for patches of side `max_size`.
  // INVALID_ARGUMENT, with nothing built, for levels or directions below 1
  // or more than 1024 kernels, a wave number, wave-number factor, sigma or
  // kernel size factor that is not positive and finite, max_size outside
  // 8 .. 1024, kernels of more than 2^22 coefficients together, or a kernel
  // that Init refuses; FAILED_PRECONDITION when the bank was already built.
  util::Status Initialize(const GaborFeatureExtractorProto& config, int max_size);

  // Builds the tiled pyramid of `patch` in `images` (kept and reused),
  // halving `patch` in place. False when the patch is empty or a level
  // cannot be made.
  bool CreateDupImagePyramid(ByteImage* patch, DupImagePyramid* images) const;

  // The jet at patch point (x, y) (taken at the nearest pixel, wrapped into
  // the patch, with a sub-pixel phase correction) into `jet`, kernel_count()
  // entries, magnitudes normalised to unit length unless all are zero.
  // Responses of a pyramid that does not fit the bank are zero.
  void ExtractGaborJets(const DupImagePyramid& images, float x, float y, PolarComplexNumber* jet,
                        GaborScratch* scratch) const;
  // The jets of all points, point i at jets + i x kernel_count().
  void ExtractGaborJets(const DupImagePyramid& images, absl::Span<const Vector2D<float>> points,
                        PolarComplexNumber* jets, GaborScratch* scratch) const;

  // The displacement (dx, dy) that moves the point where `b` was taken
  // towards the point of `a`, estimated level by level from the lowest wave
  // number up, and the similarity of the jets given that displacement (the
  // sum of squared magnitudes for identical jets; at most 1 for unit jets).
  // A bank of fewer than two kernels gives 0 and (0, 0).
  float ComputeDisparity(const PolarComplexNumber* a, const PolarComplexNumber* b, float* dx,
                         float* dy) const;

  int levels() const { return levels_; }
  int directions() const { return directions_; }
  int kernel_count() const { return static_cast<int>(kernels_.size()); }
  int max_shrink() const { return max_shrink_; }
  const GaborKernel& kernel(int i) const { return kernels_[i]; }

 private:
  std::vector<GaborKernel> kernels_;
  int levels_ = 0;
  int directions_ = 0;
  int max_shrink_ = 0;
  int window_area_ = 0;
  std::vector<float> u_vector_;
  std::vector<float> v_vector_;
  std::vector<float> frequencies_;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_GABOR_FEATURES_H_
