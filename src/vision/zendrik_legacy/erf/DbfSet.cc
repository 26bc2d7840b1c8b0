/*
 * Evaluates rectangle-pair features on integral images: each feature compares the means of two
 * rectangles and votes its normalised weight towards the brighter one. erf_RectPairs holds the
 * patch size, four corner values per rectangle, and the raw and normalised weights. erf_DbfSet
 * sums every vote, while erf_DbfCentipede stops once the running sum leaves a corridor of
 * per-feature bounds. Window evaluation goes through window(), which rebuilds cached corner
 * offsets, normalisers and the scaled bounding box whenever the stride, scale or mirror changes;
 * windowMean then reads four corners per rectangle. Patch evaluation reads the corners straight
 * from the patch, and reads fill a temporary that is checked before it replaces the held data.
 */
#include "vision/zendrik_legacy/erf/DbfSet.h"

#include <algorithm>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"
#include "vision/zendrik_legacy/erf/Functions.h"

namespace {

constexpr int32 kDbfVersion = 100;

// A corner coordinate times the scale, rounded (ties to even) to its low 16
// bits.
int32 scaled(int64 valueA, float scaleA) {
  // Ties go to the even integer, so 5 × 0.5 = 2.5 gives 2 and 7 × 0.5 = 3.5 gives 4; the int16
  // cast then keeps only the low 16 bits.
  return static_cast<int16>(ebs_roundEvenToInt32(static_cast<float>(valueA) * scaleA));
}

// 0xFFFFFF / area in unsigned 32 bits, 0 for an empty area.
uint32 normaliser(int32 x0A, int32 y0A, int32 x1A, int32 y1A) {
  // The area is formed in 64 bits and then cast to 32 bits. A 2 x 3 rectangle has area 6, which
  // gives 0xFFFFFF / 6 = 2796202.
  uint32 area = static_cast<uint32>((static_cast<int64>(y1A) - y0A) * (static_cast<int64>(x1A) - x0A));
  return area == 0 ? 0 : 0xFFFFFFu / area;
}

// The mean of a rectangle from its four corner values and its normaliser.
uint32 mean(uint32 i0A, uint32 i1A, uint32 i2A, uint32 i3A, uint32 normA) {
  // The four corners are top left, top right, bottom left and bottom right, so i0 + i3 - i1 - i2
  // is the box sum; unsigned wrapping keeps that difference right even when the integral values
  // wrap. The product with normA stays within 32 bits while the mean is below 256. As an example,
  // a box sum of 600 over area 6 gives 600 × 2796202 >> 24 = 99, one below the exact 100, because
  // the normaliser rounds down.
  return ((i0A + i3A - i1A - i2A) * normA) >> 24;
}

float vote(uint32 meanAA, uint32 meanBA, float weightA) {
  // The vote is +weight when the first rectangle is brighter, -weight when it is darker, and 0 on
  // a tie.
  return meanAA > meanBA ? weightA : meanAA < meanBA ? -weightA : 0.0f;
}

// The summed votes of a set, meanA(i) giving rectangle i's mean.
template <class Mean>
float setActivity(const erf_RectPairs& pairsA, Mean meanA) {
  float sum = 0.0f;
  // Feature k owns rectangles 2k and 2k+1 and their weight ffcArrE[k].
  for (int32 k = 0; k < pairsA.features(); ++k) {
    sum += vote(meanA(2 * k), meanA(2 * k + 1), pairsA.ffcArrE[k]);
  }
  return sum;
}

// The centipede's corridor walk over the same votes.
template <class Mean>
float centipedeActivity(const erf_RectPairs& pairsA, const ebs_FloatArr& upperA,
                        const ebs_FloatArr& lowerA, Mean meanA) {
  float sum = 0.0f;
  for (int32 k = 0; k < pairsA.features(); ++k) {
    sum += vote(meanA(2 * k), meanA(2 * k + 1), pairsA.ffcArrE[k]);
    // The bounds are checked after every vote, so the walk can end early. With weights 1/3 and 2/3
    // and bounds 0.5 and -0.5, two votes of +1 reach 1 > 0.5 and return 1 - 0.5 + 0.5 = 1. An exit
    // above always returns more than 0.5, and an exit below always returns less than -0.5.
    if (sum > upperA[k]) return sum - upperA[k] + 0.5f;
    if (sum < lowerA[k]) return sum - lowerA[k] - 0.5f;
  }
  // A walk that stays inside the corridor returns half its sum; for example, +1/3 followed by -2/3
  // gives -1/6.
  return 0.5f * sum;
}

// A feature of weight 1 (and corridor 1, -1).
void addOneSet(erf_DbfSet& setA, const ebs_IntArr& rectsA) { setA.add(rectsA, 1.0f); }

// A single feature has normalised weight 1, so its vote of ±1 never passes the bound 1 or -1
// strictly, and the walk always ends at half the vote: 0.5, -0.5 or 0.
void addOneCentipede(erf_DbfCentipede& centipedeA, const ebs_IntArr& rectsA) {
  centipedeA.add(rectsA, 1.0f, 1.0f, -1.0f);
}

}  // namespace

// With currentE false and stride 0, the first call to window() always builds the cache.
erf_RectPairs::erf_RectPairs()
    : widthE(0),
      heightE(0),
      currentE(false),
      scaleE(1.0f),
      mirrorE(0),
      strideE(0),
      minXE(0),
      minYE(0),
      maxXE(0),
      maxYE(0) {}

erf_RectPairs::erf_RectPairs(const erf_RectPairs& pairsA) : erf_RectPairs() { *this = pairsA; }

// Only the persistent fields are copied. The caches are invalidated so that the copy rebuilds its
// own offsets on its first window call.
erf_RectPairs& erf_RectPairs::operator=(const erf_RectPairs& pairsA) {
  if (this == &pairsA) return *this;
  widthE = pairsA.widthE;
  heightE = pairsA.heightE;
  rctArrE = pairsA.rctArrE;
  ffcArrE = pairsA.ffcArrE;
  rawFfcArrE = pairsA.rawFfcArrE;
  invalidate();
  return *this;
}

// Clearing currentE alone forces update(); stride and scale go back to their constructed values.
void erf_RectPairs::invalidate() {
  currentE = false;
  strideE = 0;
  scaleE = 1.0f;
}

void erf_RectPairs::add(const ebs_IntArr& rectsA, float rawWeightA, const char* errorA) {
  // The first feature needs a patch size. Once features exist, no size check is made here.
  if (ffcArrE.size() == 0 && (widthE == 0 || heightE == 0)) {
    throw ert_Error("%s:\nPatch size not specified", errorA);
  }
  erf_add(rctArrE, rectsA);
  erf_add(rawFfcArrE, rawWeightA);
  // Every normalised weight is recomputed from the raw ones so that the set sums to 1; raw weights
  // 1 and 2 become 1/3 and 2/3.
  float factor = 1.0f / rawFfcArrE.sum();
  ffcArrE.size(rawFfcArrE.size(), false);
  for (int32 i = 0; i < ffcArrE.size(); ++i) ffcArrE[i] = rawFfcArrE[i] * factor;
  invalidate();
}

ebs_IntArr erf_RectPairs::rectArr(const ebs_IntArr& indexArrA) const {
  ebs_IntArr result;
  result.size(4 * indexArrA.size(), false);
  for (int32 i = 0; i < indexArrA.size(); ++i) {
    int32 r = indexArrA[i];
    // The index counts rectangles, four values each, not features.
    if (r < 0 || r >= rctArrE.size() / 4) {
      throw ert_Error("%s:\nrectangle index %i is outside the %i rectangles",
                      "ebs_IntArr erf_DbfSet::rectArr( const ebs_IntArr& indexArrA ) const", r,
                      rctArrE.size() / 4);
    }
    for (int32 j = 0; j < 4; ++j) result[4 * i + j] = rctArrE[4 * r + j];
  }
  return result;
}

ebs_IntArr erf_RectPairs::featureRects(int32 indexA, const char* functionA) const {
  // The count is checked against the weights, and the rectangle array is checked to hold all eight
  // values, computed in 64 bits.
  if (indexA < 0 || indexA >= features() || 8 * static_cast<int64>(indexA) + 8 > rctArrE.size()) {
    throw ert_Error("%s:\nindexA exceeds feature size", functionA);
  }
  ebs_IntArr result;
  result.size(8, false);
  for (int32 j = 0; j < 8; ++j) result[j] = rctArrE[8 * indexA + j];
  return result;
}

// Lists every rectangle whose width lies in [minWidthA, widthA) and whose height lies in
// [minHeightA, heightA), at each origin where the far corner stays below the patch size. Each
// rectangle gets one zero weight, and the raw weights are left untouched. For a 3 x 2 patch with
// minimum 1 x 1 this gives two 1 x 1 rectangles and one 2 x 1 rectangle. The 4 x 3 patch with
// minimum 4 x 3 gives none.
void erf_RectPairs::createRawSet(int32 widthA, int32 heightA, int32 minWidthA, int32 minHeightA) {
  widthE = widthA;
  heightE = heightA;
  rctArrE.size(0, false);
  ffcArrE.size(0, false);
  for (int32 h = minHeightA; h < heightA; ++h) {
    for (int32 w = minWidthA; w < widthA; ++w) {
      for (int32 y = 0; y < heightA - h; ++y) {
        for (int32 x = 0; x < widthA - w; ++x) {
          erf_add(rctArrE, x);
          erf_add(rctArrE, y);
          erf_add(rctArrE, x + w);
          erf_add(rctArrE, y + h);
        }
      }
    }
  }
  ffcArrE.size(rctArrE.size() / 4, false);
  ffcArrE.init(0.0f);
  invalidate();
}

void erf_RectPairs::checkPatch(const eim_IntImage& patchA, int32 rectsA,
                               const char* functionA) const {
  if (rctArrE.size() < 4 * static_cast<int64>(rectsA)) {
    throw ert_Error("%s:\n%i rectangle values do not make up %i rectangles", functionA,
                    rctArrE.size(), rectsA);
  }
  if (patchA.width() < widthE || patchA.height() < heightE) {
    throw ert_Error("%s:\nthe %i x %i image does not hold the %i x %i patch", functionA,
                    patchA.width(), patchA.height(), widthE, heightE);
  }
  // The loop walks the values two at a time, so both corners of each rectangle must lie within [0,
  // width) × [0, height).
  for (int32 i = 0; i < 4 * rectsA; i += 2) {
    if (rctArrE[i] < 0 || rctArrE[i] >= widthE || rctArrE[i + 1] < 0 || rctArrE[i + 1] >= heightE) {
      throw ert_Error("%s:\nrectangle %i leaves the %i x %i patch", functionA, i / 4, widthE,
                      heightE);
    }
  }
}

uint32 erf_RectPairs::patchMean(const eim_IntImage& patchA, int32 iA, float scaleA) const {
  const int32* r = rctArrE.arrPtr() + 4 * iA;
  const uint32* p = reinterpret_cast<const uint32*>(patchA.pixels());
  // Corners are read unscaled, with the patch width as the row stride; only the normaliser uses
  // the scaled corners.
  const int64 w = widthE;
  uint32 norm = normaliser(scaled(r[0], scaleA), scaled(r[1], scaleA), scaled(r[2], scaleA),
                           scaled(r[3], scaleA));
  return mean(p[r[0] + w * r[1]], p[r[2] + w * r[1]], p[r[0] + w * r[3]], p[r[2] + w * r[3]],
              norm);
}

void erf_RectPairs::rawActivityArr(const eim_IntImage& patchA, float scaleA,
                                   ebs_ByteArr& meansA) const {
  // One mean is taken per weight, because a raw set holds one weight per rectangle; each mean is
  // kept to its low 8 bits.
  const int32 n = ffcArrE.size();
  checkPatch(patchA, n,
             "void erf_DbfSet::rawActivityArr( const eim_IntImage& patchA, float scaleA, "
             "ebs_ByteArr& activityArrA ) const");
  meansA.size(n, false);
  for (int32 i = 0; i < n; ++i) meansA[i] = static_cast<uint8>(patchMean(patchA, i, scaleA));
}

void erf_RectPairs::paint(eim_FloatImage& imageA) const {
  imageA.size(widthE, heightE);
  // The image is cleared before the rectangle count is checked.
  imageA.init(0.0f);
  float* out = imageA.pixels();
  const int32 n = features();
  if (rctArrE.size() < 8 * static_cast<int64>(n)) {
    throw ert_Error("%s:\n%i rectangle values do not make up %i features",
                    "void erf_DbfSet::paint( eim_FloatImage& imageA ) const", rctArrE.size(), n);
  }
  for (int32 y = 0; y < heightE; ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      float value = 0.0f;
      for (int32 k = 0; k < n; ++k) {
        const int32* a = rctArrE.arrPtr() + 8 * k;
        const int32* b = a + 4;
        // Rectangles are half-open here, so x0 <= x < x1. The first rectangle of a pair adds the
        // weight and the second subtracts it.
        if (a[0] <= x && x < a[2] && a[1] <= y && y < a[3]) value += ffcArrE[k];
        if (b[0] <= x && x < b[2] && b[1] <= y && y < b[3]) value -= ffcArrE[k];
      }
      out[static_cast<int64>(y) * widthE + x] = value;
    }
  }
}

// Builds the window cache for one stride, scale and mirror: four corner offsets from the window
// origin, the normaliser, and the bounding box of all scaled corners.
void erf_RectPairs::update(int32 strideA, float scaleA, uint32 mirrorA) const {
  strideE = strideA;
  scaleE = scaleA;
  mirrorE = mirrorA;
  const int32 rects = rctArrE.size() / 4;
  offsetsE.resize(4 * static_cast<size_t>(rects));
  normE.resize(static_cast<size_t>(rects));
  const int64 w1 = static_cast<int64>(widthE) - 1;
  const int64 h1 = static_cast<int64>(heightE) - 1;
  minXE = minYE = INT32_MAX;
  maxXE = maxYE = INT32_MIN;
  for (int32 i = 0; i < rects; ++i) {
    const int64 x0 = rctArrE[4 * i];
    const int64 y0 = rctArrE[4 * i + 1];
    const int64 x1 = rctArrE[4 * i + 2];
    const int64 y1 = rctArrE[4 * i + 3];
    int64 c[4];
    // Cases 1 to 3 flip within the patch horizontally, vertically or both. Cases 4 to 7 swap the
    // axes, combined with those flips. A flip keeps x0 < x1; in a 4-wide patch (w1 = 3), x from 0
    // to 1 becomes 2 to 3 under mirror 1.
    switch (mirrorA & 7) {
      case 0: c[0] = x0; c[1] = y0; c[2] = x1; c[3] = y1; break;
      case 1: c[0] = w1 - x1; c[1] = y0; c[2] = w1 - x0; c[3] = y1; break;
      case 2: c[0] = x0; c[1] = h1 - y1; c[2] = x1; c[3] = h1 - y0; break;
      case 3: c[0] = w1 - x1; c[1] = h1 - y1; c[2] = w1 - x0; c[3] = h1 - y0; break;
      case 4: c[0] = y0; c[1] = x0; c[2] = y1; c[3] = x1; break;
      case 5: c[0] = y0; c[1] = w1 - x1; c[2] = y1; c[3] = w1 - x0; break;
      case 6: c[0] = h1 - y1; c[1] = x0; c[2] = h1 - y0; c[3] = x1; break;
      default: c[0] = h1 - y1; c[1] = w1 - x1; c[2] = h1 - y0; c[3] = w1 - x0; break;
    }
    const int32 X0 = scaled(c[0], scaleA);
    const int32 Y0 = scaled(c[1], scaleA);
    const int32 X1 = scaled(c[2], scaleA);
    const int32 Y1 = scaled(c[3], scaleA);
    int64* o = offsetsE.data() + 4 * static_cast<size_t>(i);
    o[0] = X0 + static_cast<int64>(strideA) * Y0;
    o[1] = X1 + static_cast<int64>(strideA) * Y0;
    o[2] = X0 + static_cast<int64>(strideA) * Y1;
    o[3] = X1 + static_cast<int64>(strideA) * Y1;
    normE[static_cast<size_t>(i)] = normaliser(X0, Y0, X1, Y1);
    // The box of scaled corners lets window() test a whole window with four comparisons. An empty
    // rectangle list leaves the box inverted.
    minXE = std::min({minXE, X0, X1});
    maxXE = std::max({maxXE, X0, X1});
    minYE = std::min({minYE, Y0, Y1});
    maxYE = std::max({maxYE, Y0, Y1});
  }
  currentE = true;
}

const uint32* erf_RectPairs::window(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                                    const uint32* mirrorA, const char* functionA) const {
  const int32 width = imageA.width();
  if (mirrorA == nullptr) {
    // The comparison is written as !(scaleE == scaleA), so a NaN scale never matches the cache and
    // always triggers a rebuild.
    if (!currentE || strideE != width || !(scaleE == scaleA)) update(width, scaleA, 0);
  } else if (!currentE || strideE != width || !(scaleE == scaleA) || mirrorE != *mirrorA) {
    update(width, scaleA, *mirrorA);
  }
  if (rctArrE.size() < 8 * static_cast<int64>(features())) {
    throw ert_Error("%s:\n%i rectangle values do not make up %i features", functionA,
                    rctArrE.size(), features());
  }
  const uint32* pixels = reinterpret_cast<const uint32*>(imageA.pixels());
  // With no rectangles nothing is read, so no bounds test is needed.
  if (rctArrE.size() == 0) return pixels;
  // The sums are taken in 64 bits. With maxXE 3 at xA 5 in an 8-wide image, 5 + 3 = 8 reaches past
  // the last column, so the window is refused.
  if (static_cast<int64>(xA) + minXE < 0 || static_cast<int64>(yA) + minYE < 0 ||
      static_cast<int64>(xA) + maxXE >= width ||
      static_cast<int64>(yA) + maxYE >= imageA.height()) {
    throw ert_Error("%s:\nthe window at (%i, %i) of scale %g reaches outside the %i x %i image",
                    functionA, xA, yA, static_cast<double>(scaleA), width, imageA.height());
  }
  // The cached offsets are added to this origin pointer.
  return pixels + static_cast<int64>(strideE) * yA + xA;
}

uint32 erf_RectPairs::windowMean(const uint32* baseA, int32 iA) const {
  const int64* o = offsetsE.data() + 4 * static_cast<size_t>(iA);
  return mean(baseA[o[0]], baseA[o[1]], baseA[o[2]], baseA[o[3]], normE[static_cast<size_t>(iA)]);
}

// The field order here must match the order read() expects.
void erf_RectPairs::write(esm_OutStream& outA) const {
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "rct arr = ", rctArrE);
  ebs_writeField(outA, "ffc arr = ", ffcArrE);
  ebs_writeField(outA, "raw ffc arr = ", rawFfcArrE);
}

// No validation happens here; callers run check() before they use the result.
void erf_RectPairs::read(esm_InStream& inA) {
  ebs_readField(inA, "patch width =", widthE);
  ebs_readField(inA, "patch height =", heightE);
  ebs_readField(inA, "rct arr =", rctArrE);
  ebs_readField(inA, "ffc arr =", ffcArrE);
  ebs_readField(inA, "raw ffc arr =", rawFfcArrE);
  invalidate();
}

// Requires eight rectangle values and one raw weight per weight, and strictly ordered corners
// inside the patch. In a 4 x 3 patch, (1, 0, 2, 2) passes and (0, 0, 4, 1) fails, because 4 is not
// below 4.
void erf_RectPairs::check(const char* functionA) const {
  const int32 n = ffcArrE.size();
  if (widthE < 0 || heightE < 0) {
    throw ert_Error("%s:\npatch size %i x %i", functionA, widthE, heightE);
  }
  if (rctArrE.size() != 8 * static_cast<int64>(n) || rawFfcArrE.size() != n) {
    throw ert_Error("%s:\n%i rectangle values and %i raw weights do not fit %i features",
                    functionA, rctArrE.size(), rawFfcArrE.size(), n);
  }
  for (int32 i = 0; i < rctArrE.size(); i += 4) {
    const int32* r = rctArrE.arrPtr() + i;
    if (!(0 <= r[0] && r[0] < r[2] && r[2] < widthE && 0 <= r[1] && r[1] < r[3] &&
          r[3] < heightE)) {
      throw ert_Error("%s:\nrectangle (%i, %i, %i, %i) is not inside the %i x %i patch",
                      functionA, r[0], r[1], r[2], r[3], widthE, heightE);
    }
  }
}

// erf_DbfSet

void erf_RectPairFeature::rawInit() {
  // Only the patch size is cleared and the cache invalidated; rectangles and weights remain.
  pairsE.widthE = 0;
  pairsE.heightE = 0;
  pairsE.invalidate();
}

// erf_DbfSet

erf_DbfSet::erf_DbfSet(const erf_DbfSet& setA)
    : ert_RefCounter(), ebs_Object(setA), erf_RectPairFeature(setA) {
  *this = setA;
}

// Goes through the object assignment, which accepts only this class.
erf_DbfSet::erf_DbfSet(const ebs_Object& objectA) { *this = objectA; }

erf_DbfSet& erf_DbfSet::operator=(const erf_DbfSet& setA) {
  pairsE = setA.pairsE;
  return *this;
}

ebs_Object& erf_DbfSet::operator=(const ebs_Object& objectA) {
  // ebs_assignAs checks the source's class against the row and refuses other classes with a
  // "cannot convert class" message.
  return ebs_assignAs(*this, objectA, erf_dbfSetRow(),
                      "ebs_Object& erf_DbfSet::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_DbfSet::operator=(const erf_Feature& featureA) {
  // Feature assignment is routed through the object path so the same class check applies.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

const ebs_ClassId& erf_DbfSet::pid() const { return erf_dbfSetRow(); }

esm_OutStream& erf_DbfSet::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kDbfVersion, false);
  pairsE.write(outA);
  return outA;
}

// The held pairs are replaced only after the record passes check().
esm_InStream& erf_DbfSet::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kDbfVersion, false);
  erf_RectPairs in;
  in.read(inA);
  in.check("esm_InStream& erf_DbfSet::read( esm_InStream& inA )");
  pairsE = in;
  return inA;
}

float erf_DbfSet::activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                           uint32 mirrorA) const {
  const uint32* base = pairsE.window(imageA, xA, yA, scaleA, &mirrorA,
                                     "float erf_DbfSet::activity( const eim_IntImage& imageA, "
                                     "int32 xA, int32 yA, float scaleA, uint32 mirrorA ) const");
  return setActivity(pairsE, [&](int32 iA) { return pairsE.windowMean(base, iA); });
}

float erf_DbfSet::activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const {
  const uint32* base = pairsE.window(imageA, xA, yA, scaleA, nullptr,
                                     "float erf_DbfSet::activity( const eim_IntImage& imageA, "
                                     "int32 xA, int32 yA, float scaleA ) const");
  return setActivity(pairsE, [&](int32 iA) { return pairsE.windowMean(base, iA); });
}

// Both rectangles of every feature must fit the patch before any corner is read.
float erf_DbfSet::activity(const eim_IntImage& patchA, float scaleA) const {
  pairsE.checkPatch(patchA, 2 * pairsE.features(),
                    "float erf_DbfSet::activity( const eim_IntImage& patchA, float scaleA ) const");
  return setActivity(pairsE, [&](int32 iA) { return pairsE.patchMean(patchA, iA, scaleA); });
}

void erf_DbfSet::add(const ebs_IntArr& rectsA, float rawWeightA) {
  pairsE.add(rectsA, rawWeightA, "void erf_DbfSet::add( const ebs_ObjectArr& featureA, float ffcA )");
}

// Builds a set holding feature indexA alone, through single and addOneSet, so its weight is 1.
erf_DbfSet erf_DbfSet::feature(int32 indexA) const {
  return single<erf_DbfSet>(
      pairsE.featureRects(indexA, "erf_DbfSet erf_DbfSet::feature( int32 indexA ) const"),
      addOneSet);
}

erf_DbfSet erf_DbfSet::feature(const ebs_IntArr& indexArrA) const {
  return single<erf_DbfSet>(rectArr(indexArrA), addOneSet);
}

// Fills this set and returns a copy of it, so a temporary can be filled and kept in one
// expression.
erf_DbfSet erf_DbfSet::createRawSet(int32 widthA, int32 heightA, int32 minWidthA,
                                    int32 minHeightA) {
  pairsE.createRawSet(widthA, heightA, minWidthA, minHeightA);
  return *this;
}

// erf_DbfCentipede

erf_DbfCentipede::erf_DbfCentipede(const erf_DbfCentipede& centipedeA)
    : ert_RefCounter(), ebs_Object(centipedeA), erf_RectPairFeature(centipedeA) {
  *this = centipedeA;
}

erf_DbfCentipede::erf_DbfCentipede(const ebs_Object& objectA) { *this = objectA; }

erf_DbfCentipede& erf_DbfCentipede::operator=(const erf_DbfCentipede& centipedeA) {
  pairsE = centipedeA.pairsE;
  uthArrE = centipedeA.uthArrE;
  lthArrE = centipedeA.lthArrE;
  return *this;
}

ebs_Object& erf_DbfCentipede::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, erf_centipedeRow(),
                      "ebs_Object& erf_DbfCentipede::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_DbfCentipede::operator=(const erf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

const ebs_ClassId& erf_DbfCentipede::pid() const { return erf_centipedeRow(); }

esm_OutStream& erf_DbfCentipede::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kDbfVersion, false);
  pairsE.write(outA);
  ebs_writeField(outA, "uth arr = ", uthArrE);
  ebs_writeField(outA, "lth arr = ", lthArrE);
  return outA;
}

esm_InStream& erf_DbfCentipede::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kDbfVersion, false);
  // The pairs and both bound arrays are read into a temporary. Their counts must equal the feature
  // count exactly before *this changes.
  erf_DbfCentipede in;
  in.pairsE.read(inA);
  ebs_readField(inA, "uth arr =", in.uthArrE);
  ebs_readField(inA, "lth arr =", in.lthArrE);
  const char* function = "esm_InStream& erf_DbfCentipede::read( esm_InStream& inA )";
  in.pairsE.check(function);
  if (in.uthArrE.size() != in.features() || in.lthArrE.size() != in.features()) {
    throw ert_Error("%s:\n%i upper and %i lower bounds do not fit %i features", function,
                    in.uthArrE.size(), in.lthArrE.size(), in.features());
  }
  *this = in;
  return inA;
}

// Unlike read(), this allows more bounds than features; the corridor walk indexes the bounds by
// feature, so fewer bounds are refused.
void erf_DbfCentipede::check(const char* functionA) const {
  if (uthArrE.size() < features() || lthArrE.size() < features()) {
    throw ert_Error("%s:\n%i upper and %i lower bounds do not fit %i features", functionA,
                    uthArrE.size(), lthArrE.size(), features());
  }
}

float erf_DbfCentipede::activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                                 uint32 mirrorA) const {
  const char* function =
      "float erf_DbfCentipede::activity( const eim_IntImage& imageA, int32 xA, int32 yA, float "
      "scaleA, uint32 mirrorA ) const";
  // The bounds are checked before the window, so a short bound array is refused even when the
  // window would fit.
  check(function);
  const uint32* base = pairsE.window(imageA, xA, yA, scaleA, &mirrorA, function);
  return centipedeActivity(pairsE, uthArrE, lthArrE,
                           [&](int32 iA) { return pairsE.windowMean(base, iA); });
}

float erf_DbfCentipede::activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                 float scaleA) const {
  const char* function =
      "float erf_DbfCentipede::activity( const eim_IntImage& imageA, int32 xA, int32 yA, float "
      "scaleA ) const";
  check(function);
  const uint32* base = pairsE.window(imageA, xA, yA, scaleA, nullptr, function);
  return centipedeActivity(pairsE, uthArrE, lthArrE,
                           [&](int32 iA) { return pairsE.windowMean(base, iA); });
}

float erf_DbfCentipede::activity(const eim_IntImage& patchA, float scaleA) const {
  const char* function =
      "float erf_DbfCentipede::activity( const eim_IntImage& patchA, float scaleA ) const";
  check(function);
  pairsE.checkPatch(patchA, 2 * pairsE.features(), function);
  return centipedeActivity(pairsE, uthArrE, lthArrE,
                           [&](int32 iA) { return pairsE.patchMean(patchA, iA, scaleA); });
}

void erf_DbfCentipede::add(const ebs_IntArr& rectsA, float rawWeightA, float upperA,
                           float lowerA) {
  // If pairsE.add refuses the feature, no bounds are appended, so the bound counts stay equal to
  // the feature count.
  pairsE.add(rectsA, rawWeightA,
             "void erf_DbfCentipede::add( const ebs_ObjectArr& featureA, float ffcA )");
  erf_add(uthArrE, upperA);
  erf_add(lthArrE, lowerA);
}

erf_DbfCentipede erf_DbfCentipede::feature(int32 indexA) const {
  return single<erf_DbfCentipede>(
      pairsE.featureRects(indexA,
                          "erf_DbfCentipede erf_DbfCentipede::feature( int32 indexA ) const"),
      addOneCentipede);
}

erf_DbfCentipede erf_DbfCentipede::feature(const ebs_IntArr& indexArrA) const {
  return single<erf_DbfCentipede>(rectArr(indexArrA), addOneCentipede);
}

// Leaves the bound arrays as they were; only the rectangles, weights and patch size change.
erf_DbfCentipede erf_DbfCentipede::createRawSet(int32 widthA, int32 heightA, int32 minWidthA,
                                                int32 minHeightA) {
  pairsE.createRawSet(widthA, heightA, minWidthA, minHeightA);
  return *this;
}
