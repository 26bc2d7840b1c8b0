// The scan state that the gray scanning detectors (the advanced and the
// channel detector) share: the region copied into a level image, the
// power-of-two pyramid that brings it near each scan scale (enlarging by
// interpolation, shrinking by 2 x 2 averages), the fixed-point resampling
// into a work image with a soft border, and the integral and squared
// integral tables over the work image (all rows, or a band of section
// height rows that moves down with the scan). It also re-evaluates a
// feature on a warped window of the input picture to refine a detection's
// roll.
//
// The owner sets the settings before assign; messages name the owner's
// class (settings' class name), except the section update's, whose function
// text is the same for every detector.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SCAN_PYRAMID_H_
#define VISION_ZENDRIK_LEGACY_VLF_SCAN_PYRAMID_H_

#include <string>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"

struct vlf_ScanSettings {
  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  int32 borderWidthE = 0;
  int32 borderHeightE = 0;
  float borderSofteningE = 0.0f;
  bool useBorderInEffMaxScaleE = false;
  int32 sectionHeightE = 0;
  // The detector class that messages name.
  const char* classNameE = "";
};

// Raises ert_Error naming functionA for negative patch sizes, borders or
// section height, a border height of 32 or more and a softening outside
// [0, 1].
void vlf_checkScanSettings(const vlf_ScanSettings& settingsA, const char* functionA);
// The same for settings read from a stream, whose border height of 32 or
// more is refused in the words of the data.
void vlf_checkReadScanSettings(const vlf_ScanSettings& settingsA, const char* functionA);

class vlf_ScanPyramid {
 public:
  vlf_ScanSettings settingsE;

  // The level image becomes the region of the picture (an empty region:
  // the whole picture), the scale minScaleA and the largest scale the one
  // at which a patch still fits (at most maxScaleA when that is not
  // negative); then the pyramid level, the work image and the tables of
  // the first scale.
  void assign(const eim_ByteImage& imageA, const ets_IntRect& regionA, float minScaleA,
              float maxScaleA);
  // The next scale (scale x stepA) when it stays below the largest; false
  // at the end.
  bool nextScale(float stepA);
  // One pyramid step of the level image.
  void upscale();
  void downscale();
  void createWorkImage();
  void createIntImages();
  // Moves the table band so that rows firstRowA .. firstRowA + rowCountA -
  // 1 of the work image lie in it (whole tables: nothing to do).
  void updateIntImageSection(int32 firstRowA, int32 rowCountA);
  // A patch of the patch size over the current work image and tables, at
  // (xA, yA).
  const vlf_Patch& patchAt(int32 xA, int32 yA);

  // The feature's opinion of the window of the input picture at the
  // corner and scale of positionA, turned by rollA about its centre.
  vlf_Opinion opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                      const ets_Float3DVec& positionA, float rollA);
  // Re-evaluates the feature at five rotations around the detection's roll
  // (steps of 0.4 x the feature's roll dev) and keeps the best.
  vde_DetInfo refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                     const vde_DetInfo& detectionA);

  const eim_ByteImage& levelImage() const { return levelE; }
  const eim_ByteImage& workImage() const { return workE; }
  int32 level() const { return levelNumberE; }
  float scale() const { return scaleE; }
  float effMaxScale() const { return effMaxScaleE; }

 private:
  std::string functionText(const char* formA) const;
  void createFullIntImages();
  void createSectionIntImages();
  void moveIntImageSection(int32 shiftA);
  // Table rows fromA .. toA - 1 filled from the work rows first + t.
  void fillTableRows(int32 fromA, int32 toA);

  eim_ByteImage levelE;
  eim_ByteImage scratchE;
  eim_ByteImage workE;
  eim_IntImage integralE;
  eim_IntImage squaredE;
  int32 sectionOffsetE = 0;
  ebs_ShortArr rowBufferE;
  eim_ByteImage refinePatchE;
  ebs_IntArr refineIntE;
  ebs_IntArr refineSqrE;
  ebs_ByteArr warpBufferE;
  int32 levelNumberE = 0;
  float scaleE = 0.0f;
  float effMaxScaleE = 0.0f;
  vlf_Patch patchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_SCAN_PYRAMID_H_
