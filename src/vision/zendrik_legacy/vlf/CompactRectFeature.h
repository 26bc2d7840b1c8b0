// vlf_CompactRectFeature (class id 0x425007): the gray cascade feature built
// from integer rectangle items. Each item (vlf_CompactRectData) computes one
// of 19 fixed rectangle patterns on the patch's integral table, scales the
// sum by the patch's inverse standard deviation in fixed point, maps it to
// one of 16 bins and looks up a small signed activation; a stage sums its
// items' activations, and the running sum over the stages meets each
// stage's rejection threshold.
//
// Patterns (cells of w x h pixels from the item's corner, weights row by
// row): 0 "+1 -1", 1 "+1 -2 +1", 2 "+1 -1 -1 +1" (one row); 3, 4, 5 the same
// as one column; 6 "+1 +1 +1 / +1 -8 +1 / +1 +1 +1"; 7 "+1 -1 / -1 +1";
// 8 "+1 -3 / +1 +1"; 9 "+1 +1 / +1 -3"; 10 "+1 +1 / -3 +1"; 11 "-3 +1 / +1 +1";
// 12 "+1 -5 +1 / +1 +1 +1"; 13 "+1 +1 +1 / +1 -5 +1"; 14 "+1 +1 / +1 -5 / +1 +1";
// 15 "+1 +1 / -5 +1 / +1 +1"; 16 "+1 -1 +1 / -1 +1 -1"; 17 "+1 -1 / -1 +1 / +1 -1";
// 18 "+1".
//
// Item record (no class header, no version): text "x = ", "y = ", "w = ",
// "h = ", "type = " on one line; "arg offset = ", "arg weight = " on the
// next; "act arr = (" sixteen values separated by "," and ")"; "act shift = ";
// binary x, y, w, h, type (bytes), arg offset (int32), arg weight (uint16),
// the sixteen activation bytes and act shift.
//
// Feature record (version 1.01, number only): "patch width =     ",
// "patch height =    ", "inv area =        ", "ground variance = ",
// "min variance =    ", "stage size arr =  ", "rej thr arr =     ",
// "fpr arr = ", "specs =   ", "active stages = ", one field a line, then
// every item followed by a line feed; binary the same values. Version 1.00
// has no ground variance. Reading ends with checkIntegrity().
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_RECT_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_RECT_FEATURE_H_

#include "vision/zendrik_legacy/vlf/CompactContainer.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/RectCells.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

// The gray rectangle item: one channel, the type is the pattern.
struct vlf_GrayRectKind {
  static constexpr int kColorBits = 0;
  static constexpr bool kEmptyCells = false;
  static constexpr const char* kInside =
      "bool vlf_CompactRectData::inside( int32 patchWidthA, int32 patchHeightA ) const";
  static constexpr const char* kSetWgtOffs =
      "void vlf_CompactRectData::setWgtOffs( float wgtA, float offsA )";
  static constexpr const char* kCheckIntegrity =
      "void vlf_CompactRectData::checkIntegrity( int32 patchWidthA, int32 patchHeightA ) const";
  static constexpr const char* kActArr =
      "void vlf_CompactRectData::actArr( const ebs_FloatArr& actArrA )";
  static constexpr const char* kRotateRight =
      "void vlf_CompactRectData::rotateRight( int32 patchHeightA )";
  static constexpr const char* kRotateLeft =
      "void vlf_CompactRectData::rotateLeft( int32 patchWidthA )";
  static constexpr const char* kMirrorX = "void vlf_CompactRectData::mirrorX( int32 patchWidthA )";
  static constexpr const char* kMirrorY =
      "void vlf_CompactRectData::mirrorY( vlf_RFRect& rectA, int32 patchHeightA )";
};

extern template class vlf_RectCells<vlf_GrayRectKind>;

class vlf_CompactRectData : public vlf_RectCells<vlf_GrayRectKind> {
 public:
  vlf_CompactRectData() { rawInit(); }
  vlf_CompactRectData(const vlf_CompactRectData& dataA) : vlf_RectCells(dataA) {}
  virtual ~vlf_CompactRectData() {}

  virtual vlf_CompactRectData& operator=(const vlf_CompactRectData& dataA);
  // The row 0x425006 of the gray class table (a record, not an object).
  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
};

class vlf_CompactRectFeature;

struct vlf_GrayRectTypes {
  using Feature = vlf_Feature;
  using Item = vlf_CompactRectData;
  using Specs = vlf_Specs;
  using Patch = vlf_Patch;
  using Opinion = vlf_Opinion;
  static constexpr bool kDoubleStages = true;
  static constexpr const char* kEvaluate =
      "int32 vlf_CompactRectFeature::evaluate( const vlf_Patch& patchA ) const";
  static constexpr const char* kCheckIntegrity =
      "void vlf_CompactRectFeature::checkIntegrity() const";
  static constexpr const char* kRoll = "void vlf_CompactRectFeature::roll( float angleA )";
  static constexpr const char* kMirror = "void vlf_CompactRectFeature::mirror( float angleA )";
};

extern template class vlf_RectCascade<vlf_GrayRectTypes>;

class vlf_CompactRectFeature : public vlf_RectCascade<vlf_GrayRectTypes> {
 public:
  vlf_CompactRectFeature() {}
  vlf_CompactRectFeature(const vlf_CompactRectFeature& featureA);
  explicit vlf_CompactRectFeature(const ebs_Object& objectA);
  ~vlf_CompactRectFeature() override {}

  // Accepts vlf_CompactRectFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vlf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  virtual vlf_CompactRectFeature& operator=(const vlf_CompactRectFeature& featureA);
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_RECT_FEATURE_H_
