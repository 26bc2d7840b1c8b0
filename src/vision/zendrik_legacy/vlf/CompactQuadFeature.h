// vlf_CompactQuadFeature (class id 0x425009): the gray cascade feature whose
// items are 4 x 4 sign grids. Each item (vlf_CompactQuadData) sums a patch
// region of 4 x 4 equal cells with a sign per cell, divides by N times the
// region's own standard deviation (N the region's pixel count), and maps
// the result through fifteen learned thresholds to one of sixteen quantised
// activations; the activations are added item by item to the running
// activity, which meets each stage's rejection threshold. It shares the
// container, stage handling, integrity test, roll and mirror of the compact
// rectangle feature.
//
// Item record (no class header, no version): text "x = ", " y = ", " w = ",
// " h = ", " sig = " on one line; "arg weight = ", " arg offset = " on the
// next; "thr arr = (" fifteen values ")"; "act arr = (" sixteen values ")";
// "act shift = "; binary x, y, w, h (bytes), sig (uint16), arg weight, arg
// offset (floats), fifteen threshold bytes, sixteen activation bytes and
// act shift.
//
// Feature record (version 1.00, number only): "patch width =    ",
// "patch height =   ", "min variance =   ", "stage size arr = ",
// "rej thr arr =    ", "fpr arr =        ", "specs =          ",
// "active stages = ", one field a line, then every item followed by a line
// feed; binary the same values. Reading ends with checkIntegrity().
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_QUAD_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_QUAD_FEATURE_H_

#include "vision/zendrik_legacy/vlf/CompactBins.h"
#include "vision/zendrik_legacy/vlf/CompactContainer.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

// The sign grid that the gray and colour quad items share: a region of 4 x 4
// cells of w x h pixels at (x, y) with sign bit (4 row + col) of sig set for
// +1 and clear for -1, and the 25 corner coefficients derived from the
// signs.
class vlf_QuadCells : public vlf_BinnedItem {
 public:
  // Every field 0.
  void rawInit();
  // +1 or -1 for the cell's sign, 0 outside rows and columns 0 .. 3.
  int32 sign(int32 rowA, int32 colA) const;
  // Corner (r, c) gets s(r, c) - s(r, c-1) - s(r-1, c) + s(r-1, c-1).
  void createCoeffArr();
  // Bit 4 row + col of the mask; a row or column outside 0 .. 3 raises "%s:\nrow
  // or column out of range" naming functionA.
  static bool sigBit(const uint16* sigA, int32 rowA, int32 colA, const char* functionA);
  static void sigBit(uint16* sigA, int32 rowA, int32 colA, bool valA, const char* functionA);
  // Stores position, cell size and signs, clears the thresholds and
  // activations, rebuilds the coefficients and returns inside().
  bool place(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
             uint16 sigA);
  // x + 4w <= patchWidthA and y + 4h <= patchHeightA.
  bool inside(int32 patchWidthA, int32 patchHeightA) const;
  // Raises "%s:\nIntegrity test failed" naming functionA for a grid outside
  // the patch, and refuses cells without width or height.
  void checkCells(int32 patchWidthA, int32 patchHeightA, const char* functionA) const;
  // The normalised response: the signed cell sum divided by N times the
  // standard deviation of the grid region, 0 for a region whose variance
  // does not exceed minVarianceA (or is not positive). integralA and
  // squaredA point at the grid's corner entry on the item's channel,
  // stepA is the number of table entries per pixel column.
  float response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA, uint32 stepA,
                 float minVarianceA) const;
  // Re-placed for a turned or mirrored patch, the signs permuted with it.
  void rotateRight(int32 patchHeightA);
  void rotateLeft(int32 patchWidthA);
  void mirrorX(int32 patchWidthA);
  void mirrorY(int32 patchHeightA);

  // Text "x = ", " y = ", " w = ", " h = ", " sig = " (no line feed);
  // binary four bytes and the uint16.
  void writeGrid(esm_OutStream& outA) const;
  void readGrid(esm_InStream& inA);

  uint8 xE;
  uint8 yE;
  uint8 wE;
  uint8 hE;
  uint16 sigE;
  int8 coeffArrE[25];

 private:
  // The signs rearranged: new sign (row, col) = old sign at mapA(row, col).
  template <class Map>
  void permuteSigns(Map mapA);
};

// The cascade of a compact quad feature: the items' contributions are added
// one by one to the running activity, which meets each stage's rejection
// threshold; there is no patch-level flatness test (flat item regions
// answer 0). Types describes the feature class: Feature, Item, Specs, Patch,
// Opinion and the signatures its errors name (kEvaluate, kCheckIntegrity,
// kRoll, kMirror, kRead). The member definitions are in
// CompactCascadeImpl.h.
template <class Types>
class vlf_QuadCascade
    : public vlf_CompactFeatureT<typename Types::Feature, typename Types::Item,
                                 typename Types::Specs> {
 public:
  using Patch = typename Types::Patch;
  using Opinion = typename Types::Opinion;

  // Every item inside the patch and with cells; at most as many active
  // stages as stages; a rejection threshold for every stage; the items the
  // stages hold.
  void checkIntegrity() const override;
  // The contributions of the items of the active stages, without
  // thresholds.
  float activity(const Patch& patchA) const override;
  // The stage loop on the caller's opinion, item by item.
  int32 evaluate(const Patch& patchA, Opinion& opinionA) const override;
  using Types::Feature::evaluate;
  // Multiples of 90 from -270 to 270; other angles raise.
  void roll(float angleA) override;
  // 0 left-right, 90 upside-down; other angles raise.
  void mirror(float angleA) override;

 protected:
  // The fields after the version header: "patch width =    ",
  // "patch height =   ", "min variance =   ", "stage size arr = ",
  // "rej thr arr =    ", "fpr arr =        ", "specs =          ",
  // "active stages = ", then the items; reading ends with checkIntegrity().
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA);
};

class vlf_CompactQuadData : public vlf_QuadCells {
 public:
  vlf_CompactQuadData() { rawInit(); }
  vlf_CompactQuadData(const vlf_CompactQuadData& dataA) : vlf_QuadCells(dataA) {}
  virtual ~vlf_CompactQuadData() {}

  virtual vlf_CompactQuadData& operator=(const vlf_CompactQuadData& dataA);
  // The row 0x425008 of the gray class table (a record, not an object).
  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // The coefficients are rebuilt from the signs read.
  virtual esm_InStream& read(esm_InStream& inA);

  // Places a grid (arg weight, arg offset and act shift kept); false when it
  // lies outside the patch.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
              uint16 sigA);
  // Raises ert_Error for a grid outside the patch or without cells.
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const;
  bool getSig(const uint16* sigPtrA, int32 rowA, int32 colA) const;
  void setSig(uint16* sigPtrA, int32 rowA, int32 colA, bool valA) const;
  // Fifteen thresholds (vlf_BinnedItem::setThresholds); another count raises.
  void thrArr(const ebs_FloatArr& thrArrA);
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA);
  // Sixteen activations quantised; another count raises.
  void actArr(const ebs_FloatArr& actArrA);
  // The normalised response on a gray patch whose top-left table entries
  // are integralA and squaredA.
  float response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA,
                 float minVarianceA) const;
};

struct vlf_GrayQuadTypes {
  using Feature = vlf_Feature;
  using Item = vlf_CompactQuadData;
  using Specs = vlf_Specs;
  using Patch = vlf_Patch;
  using Opinion = vlf_Opinion;
  static constexpr const char* kEvaluate =
      "int32 vlf_CompactQuadFeature::evaluate( const vlf_Patch& patchA, vlf_Opinion& opinionA ) "
      "const";
  static constexpr const char* kCheckIntegrity =
      "void vlf_CompactQuadFeature::checkIntegrity() const";
  static constexpr const char* kRoll = "void vlf_CompactQuadFeature::roll( float angleA )";
  static constexpr const char* kMirror = "void vlf_CompactQuadFeature::mirror( float angleA )";
  static constexpr const char* kRead =
      "esm_InStream& vlf_CompactQuadFeature::read( esm_InStream& inA )";
};

extern template class vlf_QuadCascade<vlf_GrayQuadTypes>;

class vlf_CompactQuadFeature : public vlf_QuadCascade<vlf_GrayQuadTypes> {
 public:
  vlf_CompactQuadFeature() {}
  vlf_CompactQuadFeature(const vlf_CompactQuadFeature& featureA);
  explicit vlf_CompactQuadFeature(const ebs_Object& objectA);
  ~vlf_CompactQuadFeature() override {}

  // Accepts vlf_CompactQuadFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vlf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  virtual vlf_CompactQuadFeature& operator=(const vlf_CompactQuadFeature& featureA);
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_QUAD_FEATURE_H_
