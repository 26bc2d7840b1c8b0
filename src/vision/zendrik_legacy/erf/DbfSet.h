// Boosted sets of two-rectangle comparison features.
//
// An elementary feature compares the mean grey levels of two rectangles of
// the window (side A and side B) and votes with its weight for the brighter
// side: +w when A is brighter, -w when B is, 0 for equal means. Rectangles
// are four ints x0, y0, x1, y1, corners of the patch's inclusive integral
// image (x0 < x1, y0 < y1, both inside the patch); feature k is made of
// rectangles 2k and 2k + 1. A mean is the rectangle sum times 0xFFFFFF /
// area, shifted right by 24, in unsigned 32-bit arithmetic: the mean grey
// level truncated to 0 .. 255.
//
// erf_DbfSet (class id 0x1F009) sums the votes. erf_DbfCentipede (0x1F007)
// accumulates them one by one and leaves a per-feature corridor early: past
// upper bound u it scores s - u + 0.5, below lower bound l it scores
// s - l - 0.5; a sum that stays inside scores s / 2.
//
// Scaling, orientation and row stride turn the rectangles into corner
// offsets once per image width, scale and orientation; a scan reuses them
// for every window of a scale. A window whose scaled rectangles reach outside
// the integral image is refused with ert_Error.
//
// Records (version 1.00): "patch width =  ", "patch height = " (int32),
// "rct arr = " (ebs_IntArr), "ffc arr = " (the weights divided by their
// sum), "raw ffc arr = " (the weights as given), and for the centipede
// "uth arr = ", "lth arr = " (the bounds); binary the same values. A record
// whose counts do not fit its features (8 ints, one weight, raw weight and
// bound each) or whose rectangles leave the patch is refused.
#ifndef VISION_ZENDRIK_LEGACY_ERF_DBF_SET_H_
#define VISION_ZENDRIK_LEGACY_ERF_DBF_SET_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/erf/Feature.h"

// What the two classes share: the patch size, the rectangles, the weights
// and the geometry cache.
class erf_RectPairs {
 public:
  erf_RectPairs();
  // Copies the stored values; the copy computes its own geometry.
  erf_RectPairs(const erf_RectPairs& pairsA);
  erf_RectPairs& operator=(const erf_RectPairs& pairsA);

  int32 features() const { return ffcArrE.size(); }
  // Appends rectangles and a raw weight and renormalises the weights;
  // before a patch size is known (or weights exist) raises errorA.
  void add(const ebs_IntArr& rectsA, float rawWeightA, const char* errorA);
  // The four ints of each named rectangle.
  ebs_IntArr rectArr(const ebs_IntArr& indexArrA) const;
  // The eight ints of feature indexA (checked; functionA names the caller).
  ebs_IntArr featureRects(int32 indexA, const char* functionA) const;
  void createRawSet(int32 widthA, int32 heightA, int32 minWidthA, int32 minHeightA);
  void rawActivityArr(const eim_IntImage& patchA, float scaleA, ebs_ByteArr& meansA) const;
  void paint(eim_FloatImage& imageA) const;
  // Forgets the geometry (the next window recomputes it).
  void invalidate();
  // The geometry for the key, recomputed as the four-argument activity or
  // (with a mirror code) the oriented activity decides.
  void update(int32 strideA, float scaleA, uint32 mirrorA) const;

  // The first pixel of a window; refreshes the geometry (mirrorA null: by
  // width and scale only) and raises ert_Error naming functionA when the
  // rectangles do not make up the features (as in a raw set) or reach
  // outside the image.
  const uint32* window(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                       const uint32* mirrorA, const char* functionA) const;
  // The mean of rectangle iA at a window.
  uint32 windowMean(const uint32* baseA, int32 iA) const;
  // Raises ert_Error naming functionA when the patch image does not hold
  // the patch or one of the first rectsA rectangles is missing or leaves it.
  void checkPatch(const eim_IntImage& patchA, int32 rectsA, const char* functionA) const;
  // The mean of rectangle iA on a patch-sized integral image, with the
  // normaliser of the rectangle scaled by scaleA.
  uint32 patchMean(const eim_IntImage& patchA, int32 iA, float scaleA) const;

  void write(esm_OutStream& outA) const;
  void read(esm_InStream& inA);
  // Raises ert_Error naming functionA unless the counts fit the features
  // and every rectangle lies inside the patch.
  void check(const char* functionA) const;

  int32 widthE;
  int32 heightE;
  ebs_IntArr rctArrE;
  ebs_FloatArr ffcArrE;
  ebs_FloatArr rawFfcArrE;

 private:
  // The cache key; the geometry is current only after an update.
  mutable bool currentE;
  mutable float scaleE;
  mutable uint32 mirrorE;
  mutable int32 strideE;
  mutable std::vector<int64> offsetsE;  // four corner offsets a rectangle
  mutable std::vector<uint32> normE;    // one normaliser a rectangle
  // The extent of the scaled corners relative to the window.
  mutable int32 minXE;
  mutable int32 minYE;
  mutable int32 maxXE;
  mutable int32 maxYE;
};

// What the set and the centipede offer alike; the class table knows only
// the two classes.
class erf_RectPairFeature : public erf_Feature {
 public:
  int32 patchWidth() const override { return pairsE.widthE; }
  int32 patchHeight() const override { return pairsE.heightE; }
  // Pixel (x, y) of a patch-sized image: the weights of the features whose
  // side A holds it (x0 <= x < x1, y0 <= y < y1) less those whose side B
  // does.
  void paint(eim_FloatImage& imageA) const override { pairsE.paint(imageA); }
  using erf_Feature::activity;

  ebs_IntArr rectArr(const ebs_IntArr& indexArrA) const { return pairsE.rectArr(indexArrA); }
  // The mean of every rectangle of the set on a patch (as the patch
  // activity), one per weight.
  void rawActivityArr(const eim_IntImage& patchA, float scaleA, ebs_ByteArr& meansA) const {
    pairsE.rawActivityArr(patchA, scaleA, meansA);
  }
  // The geometry cache for a stride, scale and orientation.
  void update(int32 strideA, float scaleA) const { pairsE.update(strideA, scaleA, 0); }
  void update(int32 strideA, float scaleA, uint32 mirrorA) const {
    pairsE.update(strideA, scaleA, mirrorA);
  }

  int32 features() const { return pairsE.features(); }
  const ebs_IntArr& rctArr() const { return pairsE.rctArrE; }
  const ebs_FloatArr& ffcArr() const { return pairsE.ffcArrE; }
  const ebs_FloatArr& rawFfcArr() const { return pairsE.rawFfcArrE; }

  void rawInit();

 protected:
  erf_RectPairFeature() {}
  erf_RectPairFeature(const erf_RectPairFeature& featureA)
      : ert_RefCounter(), ebs_Object(featureA), erf_Feature(featureA) {}

  // A new feature of the same patch size holding the given rectangles, made
  // by addA(result, rectangles).
  template <class Feature, class Add>
  Feature single(const ebs_IntArr& rectsA, Add addA) const {
    Feature result;
    result.pairsE.widthE = pairsE.widthE;
    result.pairsE.heightE = pairsE.heightE;
    addA(result, rectsA);
    return result;
  }

  erf_RectPairs pairsE;
};

class erf_DbfSet : public erf_RectPairFeature {
 public:
  erf_DbfSet() {}
  erf_DbfSet(const erf_DbfSet& setA);
  explicit erf_DbfSet(const ebs_Object& objectA);
  ~erf_DbfSet() override {}

  erf_DbfSet& operator=(const erf_DbfSet& setA);
  // Accepts erf_DbfSet and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  // On a patch-sized integral image (its rows patch width apart): the sums
  // at the unscaled corners, the normalisers of the scaled ones.
  float activity(const eim_IntImage& patchA, float scaleA) const override;

  // Appends a feature (its 8 ints) with a raw weight; the weights are
  // renormalised. Raises ert_Error before a patch size or weight exists.
  void add(const ebs_IntArr& rectsA, float rawWeightA);
  // A set of the same patch size holding only feature indexA (weight 1).
  erf_DbfSet feature(int32 indexA) const;
  // A set of the same patch size holding one feature made of the named
  // rectangles (weight 1).
  erf_DbfSet feature(const ebs_IntArr& indexArrA) const;
  // Makes this object the raw set of every rectangle (x, y, x + w, y + h) of
  // a widthA x heightA patch with w, h at least the minimum (h outermost, x
  // innermost), with weight 0 each, and returns a copy.
  erf_DbfSet createRawSet(int32 widthA, int32 heightA, int32 minWidthA, int32 minHeightA);
};

class erf_DbfCentipede : public erf_RectPairFeature {
 public:
  erf_DbfCentipede() {}
  erf_DbfCentipede(const erf_DbfCentipede& centipedeA);
  explicit erf_DbfCentipede(const ebs_Object& objectA);
  ~erf_DbfCentipede() override {}

  erf_DbfCentipede& operator=(const erf_DbfCentipede& centipedeA);
  // Accepts erf_DbfCentipede and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  float activity(const eim_IntImage& patchA, float scaleA) const override;

  // Appends a feature with its raw weight and its corridor.
  void add(const ebs_IntArr& rectsA, float rawWeightA, float upperA, float lowerA);
  // One-feature centipedes (weight 1, corridor 1 and -1).
  erf_DbfCentipede feature(int32 indexA) const;
  erf_DbfCentipede feature(const ebs_IntArr& indexArrA) const;
  // The raw set as erf_DbfSet makes it; the bounds stay.
  erf_DbfCentipede createRawSet(int32 widthA, int32 heightA, int32 minWidthA, int32 minHeightA);

  const ebs_FloatArr& uthArr() const { return uthArrE; }
  const ebs_FloatArr& lthArr() const { return lthArrE; }

 private:
  void check(const char* functionA) const;

  ebs_FloatArr uthArrE;
  ebs_FloatArr lthArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERF_DBF_SET_H_
