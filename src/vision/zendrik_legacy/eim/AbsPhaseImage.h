// eim_AbsPhaseImage (class id 0x4001): one polar value (float magnitude,
// 16-bit phase) per pixel, the form in which the Gabor cues keep filter
// responses.
//
// It converts from byte images, float images (absolute values at phase 0)
// and complex images (magnitude and table phase), multiplies pixel by pixel
// (magnitudes multiply, phases add round the turn; a real source only
// scales), reports the range of one real component, copies sections with
// edge replication (a section beside the image only warns) and mirrors.
// Magnitudes compare within 1e-4 of the larger, phases within 9 steps. It
// has no sum, difference, painting or geometry (the eim_Image bodies
// apply). Record: see ValueImage.h; pixels in text as "m exp( pPI i ) ", in
// binary as the float and the int16 phase.
#ifndef VISION_ZENDRIK_LEGACY_EIM_ABS_PHASE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_ABS_PHASE_IMAGE_H_

#include "vision/zendrik_legacy/eim/ValueImage.h"

class eim_AbsPhaseImage
    : public eim_ValueImage<eim_AbsPhaseImage, ebs_AbsPhase, eim_ABS_PHASE_IMAGE> {
 public:
  eim_AbsPhaseImage() {}
  eim_AbsPhaseImage(const eim_AbsPhaseImage& imageA);
  explicit eim_AbsPhaseImage(const eim_Image& imageA);
  explicit eim_AbsPhaseImage(const ebs_Object& objectA);
  // widthA x heightA pixels (not initialised) with the shrink flag.
  eim_AbsPhaseImage(int32 widthA, int32 heightA, bool shrinkA);
  ~eim_AbsPhaseImage() override {}
  void rawInit() {}

  using eim_ValueImage<eim_AbsPhaseImage, ebs_AbsPhase, eim_ABS_PHASE_IMAGE>::operator=;
  eim_AbsPhaseImage& operator=(const eim_AbsPhaseImage& imageA);
  // From byte, float, complex and magnitude/phase images; another type
  // raises ert_Error and leaves the image as it was.
  eim_Image& operator=(const eim_Image& imageA) override;
  const ebs_ClassId& pid() const override;

  bool operator==(const eim_AbsPhaseImage& imageA) const;
  bool operator==(const eim_Image& imageA) const override;
  using eim_ValueImage<eim_AbsPhaseImage, ebs_AbsPhase, eim_ABS_PHASE_IMAGE>::operator==;

  // Pixel by pixel with the value of a byte, float, complex or
  // magnitude/phase image of the same width and height.
  eim_Image& operator*=(const eim_Image& imageA) override;
  eim_AbsPhaseImage operator*(const eim_Image& imageA) const;
  eim_AbsPhaseImage& operator*=(const ebs_AbsPhase& valueA);
  eim_AbsPhaseImage operator*(const ebs_AbsPhase& valueA) const;

  // The extremes of one component (1 real, 2 imaginary, 3 magnitude); an
  // empty image or another component warns and gives 0 (range: sets both
  // to 0 for an empty image, nothing for another component).
  float max(ebs_CmplConvType typeA) const;
  float min(ebs_CmplConvType typeA) const;
  void range(ebs_CmplConvType typeA, float& minA, float& maxA) const;

  eim_Image& mirrorX() override;
  eim_Image& mirrorY() override;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_ABS_PHASE_IMAGE_H_
