// vpf_CompactRectFeature (class id 0x41C012): the fixed-point form of a
// cascaded rectangle feature. Weights, thresholds and tables are packed into
// one array of signed 16-bit words, and a summed-area window is evaluated
// with integer arithmetic apart from one multiplication of the inverse
// deviation. Assigning a vpf_RectFeature compacts it.
//
// Packed cascade: B (scale of the inverse deviation), S (stages); per stage
// its classifier count, per classifier its rectangle count R, R groups
// (x0, y0, w, h, weight), the threshold and the T table words.
//
// Record (version 1.01, number only): "patch width =  ", "patch height = ",
// "tbl size =     " (int32), "data =         " (short array),
// "act adjust =   " (float), one a line; binary the same values. A record
// whose packed length disagrees with its own counts, whose rectangles leave
// the patch or that holds no stage is refused.
#ifndef VISION_ZENDRIK_LEGACY_VPF_COMPACT_RECT_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VPF_COMPACT_RECT_FEATURE_H_

#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"

class vpf_CompactRectFeature : public vpf_Feature {
 public:
  vpf_CompactRectFeature() : widthE(0), heightE(0), tableSizeE(0), actAdjustE(0.0f) {}
  vpf_CompactRectFeature(const vpf_CompactRectFeature& featureA);
  // Copies a compact feature or compacts a rectangle feature.
  explicit vpf_CompactRectFeature(const ebs_Object& objectA);
  ~vpf_CompactRectFeature() override {}

  // Accepts vpf_CompactRectFeature (copied) and vpf_RectFeature (compacted)
  // and their derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  // The mean stage margin in integer arithmetic times act adjust; a
  // rejection in stage s gives -1 / (s + 1). A feature without data raises
  // ert_Error.
  float activity(const uint32* iPatchA, int32 iWidthA, float invDevA) const override;
  // Not available on byte patches (raises ert_Error).
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  using vpf_Feature::activity;
  void rotateRight90() override;
  void rotateLeft90() override;
  void mirrorX() override;
  void mirrorY() override;

  virtual vpf_CompactRectFeature& operator=(const vpf_CompactRectFeature& featureA);
  // Compacts a rectangle feature with rejection values. A feature without
  // them, a largest weight of 62 or more, or a scaled value beyond 16 bits
  // is refused, and the target keeps its former content.
  virtual vpf_CompactRectFeature& operator=(const vpf_RectFeature& rectFeatureA);

  int32 tableSize() const { return tableSizeE; }
  const ebs_ShortArr& data() const { return dataE; }
  float actAdjust() const { return actAdjustE; }

 private:
  // Raises ert_Error naming functionA unless the packed data fit the
  // patch and table sizes.
  void checkIntegrity(const char* functionA) const;
  // Applies opA to every rectangle (x0, y0, w, h) of the data.
  template <class Op>
  void forEachRect(const char* functionA, Op opA);

  int32 widthE;
  int32 heightE;
  int32 tableSizeE;
  ebs_ShortArr dataE;
  float actAdjustE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_COMPACT_RECT_FEATURE_H_
