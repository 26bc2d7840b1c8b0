// vlf_CompactWaveFeature (class id 0x42500B): the gray cascade feature whose
// items are small plane-wave filters. Each item (vlf_CompactWaveData)
// covers a square grid of cols x cols cells, removes the mean cell sum,
// multiplies the cells by a complex wave of integer wave vector (kx, ky)
// (phases in units of 2 pi / 256) under an optional separable Gaussian
// window, and takes the energy of the result relative to the region's
// variance; the energy goes through fifteen thresholds to one of sixteen
// quantised activations, as in the quad items. Beside the rejection
// threshold every stage has an acceptance threshold: a running activity
// above it ends the cascade early with acceptance (status +1).
//
// Item record (no class header, no version): text "x = ", " y = ", " w = ",
// " h = ", " kx = ", " ky = " on one line; "gauss start = ", " gauss step = ",
// " arg weight = ", " arg offset = " on the next; "thr arr = (" fifteen
// values ")"; "act arr = (" sixteen values ")"; "act shift = "; binary x, y,
// w, h, kx, ky, gauss start, gauss step (bytes), arg weight, arg offset
// (floats), fifteen threshold bytes, sixteen activation bytes and act shift.
//
// Feature record (version 1.00, number only): "patch width =    ",
// "patch height =   ", "min variance =   ", "cols =           ",
// "stage size arr = ", "acc thr arr =    ", "rej thr arr =    ",
// "fpr arr = ", "specs =   ", "active stages = ", one field a line, then
// every item followed by a line feed; binary the same values. An empty acc
// thr arr reads as one of the stages' count holding the largest float (no
// early acceptance). Reading ends with checkIntegrity().
#ifndef VISION_ZENDRIK_LEGACY_VLF_COMPACT_WAVE_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VLF_COMPACT_WAVE_FEATURE_H_

#include "vision/zendrik_legacy/vlf/CompactBins.h"
#include "vision/zendrik_legacy/vlf/CompactContainer.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

// sin(2 pi k / 256) to nine decimals (entry 128 holds 1.22515e-16); the
// cosine of phase p is entry (p + 64) mod 256.
extern const float vlf_sin256TblG[256];
// exp(-9 ((k - 128) / 128)^2) to nine decimals, 1 at entry 128.
extern const float vlf_gauss257TblG[257];

// The wave grid that the gray and colour wave items share: cols x cols cells
// of w x h pixels at (x, y), the wave vector (kx, ky), and the window
// samples gauss start + j gauss step (j = 0 .. cols - 1) of the Gaussian
// table, no window when gauss step is 0.
class vlf_WaveCells : public vlf_BinnedItem {
 public:
  // Every field 0.
  void rawInit();
  // The grid of colsA x colsA cells lies inside the patch.
  bool inside(int32 patchWidthA, int32 patchHeightA, int32 colsA) const;
  // Raises ert_Error naming functionA for a grid outside the patch
  // ("%s:\nIntegrity test failed"), cells without width or height, a cols
  // below 1 or a window whose samples would pass the table's last entry.
  void checkCells(int32 patchWidthA, int32 patchHeightA, int32 colsA,
                  const char* functionA) const;
  // Builds an item for the wave number kA (radians per cell), the direction
  // angleA (radians) and the window width sigmaA, with arg weight 1 and
  // cleared bins, and returns inside(). kx and ky out of -128 .. 127 and
  // windows that leave the table raise naming functionA; a cols below 1
  // gives false.
  bool place(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
             int32 colsA, float kA, float angleA, float sigmaA, const char* functionA);
  // The wave energy: the squared magnitude of the window-weighted,
  // mean-free wave correlation of the cell sums over N^2 times the region's
  // variance (N its pixel count); 0 for a region whose variance does not
  // exceed minVarianceA (or is not positive). integralA and squaredA point
  // at the grid's corner entry on the item's channel, stepA is the number of
  // table entries per pixel column; meanFactorA is 1 / (cols cols).
  float response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA, uint32 stepA,
                 int32 colsA, float minVarianceA, float meanFactorA, const float* sinTblA,
                 const float* gaussTblA) const;
  // Re-placed for a turned or mirrored patch, the wave vector turned or
  // mirrored with it (8-bit negation); the window stays.
  void rotateRight(int32 patchHeightA, int32 colsA);
  void rotateLeft(int32 patchWidthA, int32 colsA);
  void mirrorX(int32 patchWidthA, int32 colsA);
  void mirrorY(int32 patchHeightA, int32 colsA);

  // Text "x = ", " y = ", " w = ", " h = ", " kx = ", " ky = ", a line feed,
  // "gauss start = ", " gauss step = " and a blank; binary eight bytes.
  void writeGrid(esm_OutStream& outA) const;
  void readGrid(esm_InStream& inA);

  uint8 xE;
  uint8 yE;
  uint8 wE;
  uint8 hE;
  int8 kxE;
  int8 kyE;
  uint8 gaussStartE;
  uint8 gaussStepE;
};

// 1 / (colsA colsA), taken in double precision and rounded to float.
float vlf_waveMeanFactor(int32 colsA);

// Re-places a wave item through its turns and mirrors with the feature's
// cols.
struct vlf_MoveWaveItem {
  int32 colsE;
  template <class Item>
  void operator()(Item& itemA, vlf_ItemMove moveA, int32 sizeA) const {
    switch (moveA) {
      case vlf_ROTATE_RIGHT:
        itemA.rotateRight(sizeA, colsE);
        break;
      case vlf_ROTATE_LEFT:
        itemA.rotateLeft(sizeA, colsE);
        break;
      case vlf_MIRROR_X:
        itemA.mirrorX(sizeA, colsE);
        break;
      case vlf_MIRROR_Y:
        itemA.mirrorY(sizeA, colsE);
        break;
    }
  }
};

// The cascade of a compact wave feature: the items' contributions are
// added one by one to the running activity, which meets each stage's
// rejection threshold and then its acceptance threshold (an activity above
// it ends the walk with +1). Types describes the feature class: Feature,
// Item, Specs, Patch, Opinion, the signatures its errors name (kEvaluate,
// kCheckIntegrity, kRoll, kMirror, kRead) and the keys that differ between
// the modules (kFprKey, kSpecsKey, kActiveStagesKey). Item provides
// response(integral, squared, int width, cols, min variance, mean factor).
// The member definitions are in CompactCascadeImpl.h.
template <class Types>
class vlf_WaveCascade
    : public vlf_CompactFeatureT<typename Types::Feature, typename Types::Item,
                                 typename Types::Specs> {
 public:
  using Patch = typename Types::Patch;
  using Opinion = typename Types::Opinion;

  vlf_WaveCascade() : colsE(0) {}
  vlf_WaveCascade(const vlf_WaveCascade& cascadeA);

  // Every item inside the patch with the feature's cols, with cells and a
  // window inside the table; at most as many active stages as stages; a
  // rejection and an acceptance threshold for every stage; the items the
  // stages hold.
  void checkIntegrity() const override;
  // The contributions of the items of the active stages, without
  // thresholds.
  float activity(const Patch& patchA) const override;
  // The stage loop on the caller's opinion, item by item, ending early with
  // +1 when a stage's acceptance threshold is exceeded.
  int32 evaluate(const Patch& patchA, Opinion& opinionA) const override;
  using Types::Feature::evaluate;
  // Multiples of 90 from -270 to 270; other angles raise.
  void roll(float angleA) override;
  // 0 left-right, 90 upside-down; other angles raise.
  void mirror(float angleA) override;

  // Patch size, min variance, cols and active stages 0.
  void rawInit();

  int32 colsE;
  ebs_FloatArr accThrArrE;

 protected:
  void assignCascade(const vlf_WaveCascade& cascadeA);
  // The fields after the version header: "patch width =    ",
  // "patch height =   ", "min variance =   ", "cols =           ",
  // "stage size arr = ", "acc thr arr =    ", "rej thr arr =    ", the fpr,
  // specs and active stages keys of Types, then the items. Reading replaces
  // an empty acc thr arr by one of the rejection thresholds' count holding
  // the largest float and ends with checkIntegrity().
  void writeFields(esm_OutStream& outA) const;
  void readFields(esm_InStream& inA);
};

class vlf_CompactWaveData : public vlf_WaveCells {
 public:
  vlf_CompactWaveData() { rawInit(); }
  vlf_CompactWaveData(const vlf_CompactWaveData& dataA) : vlf_WaveCells(dataA) {}
  virtual ~vlf_CompactWaveData() {}

  virtual vlf_CompactWaveData& operator=(const vlf_CompactWaveData& dataA);
  // The row 0x42500A of the gray class table (a record, not an object).
  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);

  // See vlf_WaveCells::place.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA, int32 hA,
              int32 colsA, float kA, float angleA, float sigmaA);
  // Raises ert_Error for a grid outside the patch, without cells, or with a
  // window beyond the table.
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA, int32 colsA) const;
  // Fifteen thresholds (vlf_BinnedItem::setThresholds); another count raises.
  void thrArr(const ebs_FloatArr& thrArrA);
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA);
  // Sixteen activations quantised; another count raises.
  void actArr(const ebs_FloatArr& actArrA);
  // The wave energy on a gray patch whose top-left table entries are
  // integralA and squaredA.
  float response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA, int32 colsA,
                 float minVarianceA, float meanFactorA) const;
};

struct vlf_GrayWaveTypes {
  using Feature = vlf_Feature;
  using Item = vlf_CompactWaveData;
  using Specs = vlf_Specs;
  using Patch = vlf_Patch;
  using Opinion = vlf_Opinion;
  static constexpr const char* kEvaluate =
      "int32 vlf_CompactWaveFeature::evaluate( const vlf_Patch& patchA, vlf_Opinion& opinionA ) "
      "const";
  static constexpr const char* kCheckIntegrity =
      "void vlf_CompactWaveFeature::checkIntegrity() const";
  static constexpr const char* kRoll = "void vlf_CompactWaveFeature::roll( float angleA )";
  static constexpr const char* kMirror = "void vlf_CompactWaveFeature::mirror( float angleA )";
  static constexpr const char* kRead =
      "esm_InStream& vlf_CompactWaveFeature::read( esm_InStream& inA )";
  static constexpr const char* kFprKey = "fpr arr = ";
  static constexpr const char* kSpecsKey = "specs =   ";
  static constexpr const char* kActiveStagesKey = "active stages = ";
};

extern template class vlf_WaveCascade<vlf_GrayWaveTypes>;

class vlf_CompactWaveFeature : public vlf_WaveCascade<vlf_GrayWaveTypes> {
 public:
  vlf_CompactWaveFeature() {}
  vlf_CompactWaveFeature(const vlf_CompactWaveFeature& featureA);
  explicit vlf_CompactWaveFeature(const ebs_Object& objectA);
  ~vlf_CompactWaveFeature() override {}

  // Accepts vlf_CompactWaveFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vlf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  virtual vlf_CompactWaveFeature& operator=(const vlf_CompactWaveFeature& featureA);
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_COMPACT_WAVE_FEATURE_H_
