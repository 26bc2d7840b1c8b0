// Test helpers shared by the gray and colour scanning detectors' tests:
// a planted step pattern and its feature, pose channels and angle maps.
#ifndef VISION_ZENDRIK_LEGACY_VLF_DETECTOR_TEST_UTIL_H_
#define VISION_ZENDRIK_LEGACY_VLF_DETECTOR_TEST_UTIL_H_

#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

// A one-stage cascade on 4 x 4 patches whose single two-cell item (left half
// minus right half) reaches its top bin, the only one worth +1, only on an
// exact step (left bright, right dark); threshold thresholdA. With graded
// set, bin i is worth i - 8 instead.
inline vlf_CompactRectFeature vlf_stepFeature(float thresholdA = 0.0f, bool gradedA = false) {
  vlf_CompactRectFeature f;
  f.dataE.patchWidthE = 4;
  f.dataE.patchHeightE = 4;
  f.invAreaE = 1.0f / 16.0f;
  f.dataE.stageSizeArrE.size(1, false);
  f.dataE.rejThrArrE.size(1, false);
  f.dataE.itemsE.size(1, false);
  f.dataE.stageSizeArrE[0] = 1;
  f.dataE.rejThrArrE[0] = thresholdA;
  EXPECT_TRUE(f.dataE.itemsE[0].create(4, 4, 0, 0, 2, 4, 0));
  ebs_FloatArr acts;
  acts.size(16, false);
  for (int32 i = 0; i < 16; ++i) {
    acts[i] = gradedA ? static_cast<float>(i - 8) : i == 15 ? 1.0f : -1.0f;
  }
  f.dataE.itemsE[0].actArr(acts);
  f.dataE.specsE.rollDevE = 20.0f;
  f.dataE.specsE.transDevE = 0.5f;  // stride 1
  f.resetActiveStages();
  return f;
}

// Grey 128 with the step (columns 200, 200, 50, 50) planted at (x, y),
// enlarged sizeA / 4 times.
inline eim_ByteImage vlf_stepPicture(int32 widthA, int32 heightA, int32 xA, int32 yA, int32 sizeA = 4) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 i = 0; i < widthA * heightA; ++i) image.pixels()[i] = 128;
  for (int32 r = yA; r < yA + sizeA; ++r) {
    for (int32 c = xA; c < xA + sizeA; ++c) {
      image.pixels()[r * widthA + c] = c < xA + sizeA / 2 ? 200 : 50;
    }
  }
  return image;
}

// The detector with its main channels replaced by the feature posed at pan
// 20 and tilt -60 (channel 0; its mirror, pan -20, follows) and every
// window a detection of its own (no two overlap by more than 2).
template <class ChannelArr, class Detector, class Feature>
Detector vlf_posedDetector(const Detector& detectorA, Feature featureA) {
  Detector posed = detectorA;
  posed.overlapThr(2.0f);
  posed.mainChannels() = ChannelArr();
  featureA.dataE.specsE.panE = 20.0f;
  featureA.dataE.specsE.tiltE = -60.0f;
  posed.mainChannels().addFeature(featureA);
  return posed;
}

// The detector read back from its text record with a pan map and a tilt
// map of the one anchor 40 -> 10 (so 20 -> 5 and 60 -> 10 + 0.4 x 80 = 42,
// odd).
template <class AngleMap, class Detector>
Detector vlf_withAngleMaps(const Detector& detectorA) {
  ebs_FloatArr src;
  src.size(1, false);
  src[0] = 40.0f;
  ebs_FloatArr dst;
  dst.size(1, false);
  dst[0] = 10.0f;
  const std::string map = ebs_recordOf(AngleMap(src, dst), esm_IO_ASCII);
  std::string record = ebs_recordOf(detectorA, esm_IO_ASCII);
  for (const char* key : {"pan map =                     ", "tilt map =                    "}) {
    const std::string from = std::string(key) + "ebs_ObjectRef to NULL";
    record.replace(record.find(from), from.size(), std::string(key) + "ebs_ObjectRef to " + map);
  }
  Detector mapped;
  ebs_readRecord(mapped, record, esm_IO_ASCII);
  return mapped;
}

// The poses of a posed detector's detections: channel 0 (found at xA only)
// pan 20, its mirror -20, tilt -60; through the maps 5, -5 and -42.
inline void vlf_expectPoses(const vde_DetInfoArr& foundA, bool mappedA, float xA) {
  for (int32 i = 0; i < foundA.size(); ++i) {
    EXPECT_EQ(foundA[i].gdxE == 0, foundA[i].ulsE.xE == xA);
    const float sign = foundA[i].gdxE == 0 ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(foundA[i].panE, sign * (mappedA ? 5.0f : 20.0f));
    EXPECT_FLOAT_EQ(foundA[i].tiltE, mappedA ? -42.0f : -60.0f);
  }
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_DETECTOR_TEST_UTIL_H_
