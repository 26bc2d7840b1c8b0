/*
 * Builds summed-area (integral) patches and evaluates boosted rectangle features on them; it also
 * edits, turns, mirrors and serialises those features. A feature is a set of parallel arrays: four
 * corner indices and a weight per rectangle, and a rectangle count, threshold and tableSizeE-entry
 * table per classifier, plus an optional rejection value per classifier. Activity comes from a
 * window of a larger table, from a (W + 1)-wide integral patch, or from a byte patch turned into
 * one. Each edit ends in changed(), which drops the cached corner table and stages so the next
 * window call rebuilds them.
 */
#include "vision/zendrik_legacy/vpf/RectFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"

namespace {

// Written as the record version; read() still accepts older records and reads the four rate fields
// only from version 101 on.
constexpr int32 kRectFeatureVersion = 101;

// A corner index as stored (an unsigned 16-bit value).
inline int32 corner(const ebs_ShortArr& idxA, int32 iA) { return static_cast<uint16>(idxA[iA]); }

// The sum of a rectangle of a table from its four corner entries.
inline float rectSum(const uint32* pA, int32 c0A, int32 c1A, int32 c2A, int32 c3A) {
  // Top-left plus bottom-right minus top-right and bottom-left, in unsigned arithmetic: an
  // intermediate that wraps below zero is cancelled by the later terms, so the result is the true
  // sum whenever it fits in 32 bits (10 + 40 - 20 - 25 = 5).
  return static_cast<float>(pA[c0A] + pA[c3A] - pA[c1A] - pA[c2A]);
}

// Grows targetA by countA and copies sourceA[firstA, firstA + countA) into the new tail; nothing
// here checks the range, so callers keep it inside sourceA.
template <class T>
void appendRange(T& targetA, const T& sourceA, int32 firstA, int32 countA) {
  int32 size = targetA.size();
  targetA.size(size + countA, true);
  for (int32 i = 0; i < countA; ++i) targetA[size + i] = sourceA[firstA + i];
}

}  // namespace

void vpf_createIntegralPatch(const uint8* dataA, int32 strideA, int32 widthA, int32 heightA,
                             uint32* outA) {
  // The row offset r * rowLength is computed in int64, so large tables do not overflow int32
  // offsets.
  int64 rowLength = static_cast<int64>(widthA) + 1;
  // Row 0 is zero, so a rectangle touching the top edge needs no special case; column 0 of each
  // row is zeroed below for the left edge.
  for (int32 c = 0; c <= widthA; ++c) outA[c] = 0;
  for (int32 r = 0; r < heightA; ++r) {
    const uint8* row = dataA + static_cast<int64>(r) * strideA;
    const uint32* above = outA + r * rowLength;
    uint32* out = outA + (r + 1) * rowLength;
    out[0] = 0;
    uint32 a = 0;
    for (int32 c = 0; c < widthA; ++c) {
      // Each entry is this row's running sum plus the entry above it: pixel rows {1, 2} and {3, 4}
      // give table rows {0, 0, 0}, {0, 1, 3} and {0, 4, 10}.
      a += row[c];
      out[c + 1] = a + above[c + 1];
    }
  }
}

// An empty feature: no patch and no classifiers (activity 0), false-positive rates 1 and
// false-negative rates 0, and no corner table (stride -1).
vpf_RectFeature::vpf_RectFeature()
    : widthE(0),
      heightE(0),
      tableSizeE(0),
      trainFprE(1.0f),
      trainFnrE(0.0f),
      testFprE(1.0f),
      testFnrE(0.0f),
      cornerStrideE(-1),
      stagesBuiltE(false) {}

// vpf_Feature copies its own part; the typed assignment then copies every field, caches included.
vpf_RectFeature::vpf_RectFeature(const vpf_RectFeature& featureA)
    : ert_RefCounter(), vpf_Feature(featureA) {
  *this = featureA;
}

// Delegates to the default constructor so every field starts defined before the assignment from
// objectA.
vpf_RectFeature::vpf_RectFeature(const ebs_Object& objectA) : vpf_RectFeature() {
  *this = objectA;
}

ebs_Object& vpf_RectFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vpf_rectRow(),
                      "ebs_Object& vpf_RectFeature::operator=( const ebs_Object& objectA ) ");
}

vpf_Feature& vpf_RectFeature::operator=(const vpf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

// Self-assignment returns at once. The caches are copied with the arrays, so a copy keeps a corner
// table that still matches its own corners.
vpf_RectFeature& vpf_RectFeature::operator=(const vpf_RectFeature& featureA) {
  if (this == &featureA) return *this;
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  tableSizeE = featureA.tableSizeE;
  idxArrE = featureA.idxArrE;
  cntArrE = featureA.cntArrE;
  wgtArrE = featureA.wgtArrE;
  thrArrE = featureA.thrArrE;
  actArrE = featureA.actArrE;
  rejArrE = featureA.rejArrE;
  trainFprE = featureA.trainFprE;
  trainFnrE = featureA.trainFnrE;
  testFprE = featureA.testFprE;
  testFnrE = featureA.testFnrE;
  cornersE = featureA.cornersE;
  cornerStrideE = featureA.cornerStrideE;
  stageSizesE = featureA.stageSizesE;
  stageThrE = featureA.stageThrE;
  stagesBuiltE = featureA.stagesBuiltE;
  scratchE = featureA.scratchE;
  return *this;
}

const ebs_ClassId& vpf_RectFeature::pid() const { return vpf_rectRow(); }

esm_OutStream& vpf_RectFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRectFeatureVersion, true);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "tbl size =     ", tableSizeE);
  ebs_writeField(outA, "idx arr =      ", idxArrE);
  ebs_writeField(outA, "cnt arr =      ", cntArrE);
  ebs_writeField(outA, "wgt arr =      ", wgtArrE);
  ebs_writeField(outA, "thr arr =      ", thrArrE);
  ebs_writeField(outA, "act arr =      ", actArrE);
  ebs_writeField(outA, "rej arr =      ", rejArrE);
  ebs_writeField(outA, "prp trn fpr = ", trainFprE);
  ebs_writeField(outA, "prp trn fnr = ", trainFnrE);
  ebs_writeField(outA, "prp tst fpr = ", testFprE);
  ebs_writeField(outA, "prp tst fnr = ", testFnrE);
  return outA;
}

esm_InStream& vpf_RectFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kRectFeatureVersion, true);
  // The fields are read into a copy, so a record refused by checkIntegrity leaves this feature as
  // it was. A version 1.00 record keeps this feature's current rate values, because the copy
  // starts from them.
  vpf_RectFeature in(*this);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "tbl size =", in.tableSizeE);
  ebs_readField(inA, "idx arr =", in.idxArrE);
  ebs_readField(inA, "cnt arr =", in.cntArrE);
  ebs_readField(inA, "wgt arr =", in.wgtArrE);
  ebs_readField(inA, "thr arr =", in.thrArrE);
  ebs_readField(inA, "act arr =", in.actArrE);
  ebs_readField(inA, "rej arr =", in.rejArrE);
  if (version >= 101) {
    ebs_readField(inA, "prp trn fpr =", in.trainFprE);
    ebs_readField(inA, "prp trn fnr =", in.trainFnrE);
    ebs_readField(inA, "prp tst fpr =", in.testFprE);
    ebs_readField(inA, "prp tst fnr =", in.testFnrE);
  }
  in.checkIntegrity("esm_InStream& vpf_RectFeature::read( esm_InStream& inA )");
  // The copied corner table and stages belong to the old arrays; changed() drops them before the
  // copy replaces this feature.
  in.changed();
  *this = in;
  return inA;
}

void vpf_RectFeature::checkIntegrity(const char* functionA) const {
  if (widthE < 0 || heightE < 0 || widthE > 32767 || heightE > 32767) {
    throw ert_Error("%s:\npatch of %i x %i", functionA, widthE, heightE);
  }
  if (tableSizeE < 1) throw ert_Error("%s:\ntable size %i", functionA, tableSizeE);
  // The rectangle total is kept in int64, so the size comparisons below cannot overflow.
  int64 rects = 0;
  for (int32 j = 0; j < cntArrE.size(); ++j) {
    if (cntArrE[j] < 0) throw ert_Error("%s:\nclassifier %i has %i rectangles", functionA, j,
                                        cntArrE[j]);
    rects += cntArrE[j];
  }
  int64 n = cntArrE.size();
  // There are four corners and one weight per rectangle, one threshold per classifier and a table
  // of tableSizeE values per classifier. For example, three classifiers of two rectangles with T 8
  // need 24 corners, 6 weights, 3 thresholds and 24 table values.
  if (idxArrE.size() != 4 * rects || wgtArrE.size() != rects || thrArrE.size() != n ||
      actArrE.size() != n * tableSizeE) {
    throw ert_Error("%s:\n%lli classifiers of %lli rectangles do not fit %i corners, %i weights, "
                    "%i thresholds and %i table values",
                    functionA, static_cast<long long>(n), static_cast<long long>(rects),
                    idxArrE.size(), wgtArrE.size(), thrArrE.size(), actArrE.size());
  }
  // An 8 x 6 patch has 9 x 7 = 63 corners, so valid indices run from 0 to 62.
  int64 corners = (static_cast<int64>(widthE) + 1) * (heightE + 1);
  for (int32 i = 0; i < idxArrE.size(); ++i) {
    if (corner(idxArrE, i) >= corners) {
      throw ert_Error("%s:\ncorner index %i outside the %i x %i patch", functionA,
                      corner(idxArrE, i), widthE, heightE);
    }
  }
  // Rejection values are all or none, and the last one must close a stage so that buildStages()
  // leaves no classifier outside a stage.
  if (rejArrE.size() != 0 && (rejArrE.size() != n || !vpf_closesStage(rejArrE[rejArrE.size() - 1]))) {
    throw ert_Error("%s:\nthe rejection array of %i values does not close the %lli classifiers",
                    functionA, rejArrE.size(), static_cast<long long>(n));
  }
}

// Called after every change to the sizes or corners; activity() rebuilds the stride-specific
// corner table and the stage lists on its next call.
void vpf_RectFeature::changed() {
  cornerStrideE = -1;
  stagesBuiltE = false;
}

// Each closing value ends a stage made of the classifiers counted since the previous one. {-1.6,
// -1e20, -4} gives sizes {1, 2} and thresholds {-1.6, -4}; -1e20f is not above -1e20 in double, so
// it leaves its stage open.
void vpf_RectFeature::buildStages() const {
  stageSizesE.clear();
  stageThrE.clear();
  int32 count = 0;
  for (int32 j = 0; j < rejArrE.size(); ++j) {
    ++count;
    if (vpf_closesStage(rejArrE[j])) {
      stageSizesE.push_back(count);
      stageThrE.push_back(rejArrE[j]);
      count = 0;
    }
  }
  stagesBuiltE = true;
}

float vpf_RectFeature::contribution(int32 jA, float xA) const {
  // Rounds half to even (2.5 to 2, 3.5 to 4), keeps the low 16 bits as int16 and clamps to [0, T -
  // 1]. So 70000 becomes 4464 and then clamps to 3999 in a 4000-entry table, while 40000 turns
  // negative and lands in bin 0.
  int32 bin = static_cast<int16>(ebs_roundEvenToInt32(xA));
  if (bin > tableSizeE - 1) bin = tableSizeE - 1;
  if (bin < 0) bin = 0;
  return actArrE[jA * tableSizeE + bin];
}

float vpf_RectFeature::activity(const uint32* iPatchA, int32 iWidthA, float invDevA) const {
  int32 n = cntArrE.size();
  if (n == 0) return 0.0f;
  // The corner table is rebuilt only when the row stride changes. Index c at row c / (W + 1),
  // column c % (W + 1) moves to row * iWidthA + column; on an 8-wide patch with stride 21, corner
  // 20 (row 2, column 2) becomes 44.
  if (iWidthA != cornerStrideE) {
    cornersE.resize(static_cast<size_t>(idxArrE.size()));
    for (int32 i = 0; i < idxArrE.size(); ++i) {
      int32 c = corner(idxArrE, i);
      cornersE[static_cast<size_t>(i)] = c / (widthE + 1) * iWidthA + c % (widthE + 1);
    }
    cornerStrideE = iWidthA;
  }
  const int32* corners = cornersE.data();
  // Without rejection values every classifier counts, and invDevA scales each rectangle sum.
  if (rejArrE.size() == 0) {
    float a = 0.0f;
    int32 r = 0;
    for (int32 j = 0; j < n; ++j) {
      float x = 0.0f;
      for (int32 k = 0; k < cntArrE[j]; ++k, ++r) {
        const int32* c = corners + 4 * r;
        x += rectSum(iPatchA, c[0], c[1], c[2], c[3]) * wgtArrE[r] * invDevA;
      }
      a += contribution(j, x - thrArrE[j]);
    }
    return a;
  }
  if (!stagesBuiltE) buildStages();
  float a = 0.0f;
  float m = 0.0f;
  int32 j = 0;
  int32 r = 0;
  int32 stages = static_cast<int32>(stageSizesE.size());
  // The running sum a is not reset between stages. Each stage compares it with its threshold and
  // adds the margin a - threshold to m. On a zero window of the cascade test, a is -1.5 against
  // -1.6 (m 0.1), then -5 against -4, giving -1 / 2.
  for (int32 s = 0; s < stages; ++s) {
    for (int32 i = 0; i < stageSizesE[static_cast<size_t>(s)]; ++i, ++j) {
      float sum = 0.0f;
      for (int32 k = 0; k < cntArrE[j]; ++k, ++r) {
        const int32* c = corners + 4 * r;
        sum += rectSum(iPatchA, c[0], c[1], c[2], c[3]) * wgtArrE[r];
      }
      a += contribution(j, sum * invDevA - thrArrE[j]);
    }
    float threshold = stageThrE[static_cast<size_t>(s)];
    if (threshold > a) return static_cast<float>(-1.0 / (s + 1));
    m += a - threshold;
  }
  // The mean margin over all stages; each margin is at least 0 for a window that passed.
  return m / static_cast<float>(stages);
}

// Reads corners straight from idxArrE, so patchA must be a (W + 1)-wide integral patch of exactly
// this feature's size.
float vpf_RectFeature::activity(const uint32* patchA, float invDevA) const {
  int32 n = cntArrE.size();
  if (n == 0) return 0.0f;
  bool cascade = rejArrE.size() != 0;
  float a = 0.0f;
  int32 r = 0;
  for (int32 j = 0; j < n; ++j) {
    float x = 0.0f;
    for (int32 k = 0; k < cntArrE[j]; ++k, ++r) {
      x += rectSum(patchA, corner(idxArrE, 4 * r), corner(idxArrE, 4 * r + 1),
                   corner(idxArrE, 4 * r + 2), corner(idxArrE, 4 * r + 3)) *
           wgtArrE[r] * invDevA;
    }
    a += contribution(j, x - thrArrE[j]);
    // Here every classifier is its own check against its rejection value, and a -1e20 entry
    // rejects only below -1e20. The result therefore differs from the stage form: the same zero
    // window gives -1 / 3 after classifier 2.
    if (cascade && rejArrE[j] > a) return static_cast<float>(-1.0 / (j + 1));
  }
  // With rejection values, the result is the margin over the last value per classifier: (-5 + 6) /
  // 3 when the last value is -6.
  return cascade ? (a - rejArrE[n - 1]) / static_cast<float>(n) : a;
}

float vpf_RectFeature::activity(const uint8* patchA, int32 imageWidthA, float,
                                float invDevA) const {
  if (cntArrE.size() == 0) return 0.0f;
  // avgA is unused. The W x H pixels, whose rows lie imageWidthA bytes apart, become an integral
  // patch in the mutable scratchE.
  scratchE.resize(static_cast<size_t>((widthE + 1) * (heightE + 1)));
  vpf_createIntegralPatch(patchA, imageWidthA, widthE, heightE, scratchE.data());
  return activity(scratchE.data(), invDevA);
}

void vpf_RectFeature::rotateRight90() {
  int32 w1 = widthE + 1;
  int32 h1 = heightE + 1;
  for (int32 r = 0; r < idxArrE.size() / 4; ++r) {
    int32 moved[4];
    for (int32 k = 0; k < 4; ++k) {
      int32 c = corner(idxArrE, 4 * r + k);
      // Corner (row y, column x) goes to row x, column H - y of the (H + 1)-wide turned grid: on 8
      // x 6, corner 20 at (2, 2) becomes 2 * 7 + 4 = 18.
      moved[k] = (heightE - c / w1) + (c % w1) * h1;
    }
    // A right turn sends the old bottom-left corner to top-left, top-left to top-right,
    // bottom-right to bottom-left and top-right to bottom-right, so the four slots are refilled in
    // that order.
    idxArrE[4 * r] = static_cast<int16>(moved[2]);
    idxArrE[4 * r + 1] = static_cast<int16>(moved[0]);
    idxArrE[4 * r + 2] = static_cast<int16>(moved[3]);
    idxArrE[4 * r + 3] = static_cast<int16>(moved[1]);
  }
  // Width and height swap only after the corners have been mapped with the old sizes.
  int32 width = widthE;
  widthE = heightE;
  heightE = width;
  changed();
}

void vpf_RectFeature::rotateLeft90() {
  int32 w1 = widthE + 1;
  int32 h1 = heightE + 1;
  for (int32 r = 0; r < idxArrE.size() / 4; ++r) {
    int32 moved[4];
    for (int32 k = 0; k < 4; ++k) {
      int32 c = corner(idxArrE, 4 * r + k);
      // Corner (row y, column x) goes to row W - x, column y: on 8 x 6, corner 20 becomes 6 * 7 +
      // 2 = 44.
      moved[k] = c / w1 + (widthE - c % w1) * h1;
    }
    // Old top-right becomes top-left, bottom-right becomes top-right, top-left becomes bottom-left
    // and bottom-left becomes bottom-right.
    idxArrE[4 * r] = static_cast<int16>(moved[1]);
    idxArrE[4 * r + 1] = static_cast<int16>(moved[3]);
    idxArrE[4 * r + 2] = static_cast<int16>(moved[0]);
    idxArrE[4 * r + 3] = static_cast<int16>(moved[2]);
  }
  int32 width = widthE;
  widthE = heightE;
  heightE = width;
  changed();
}

void vpf_RectFeature::mirrorX() {
  // A feature with no rectangles is left alone, caches included.
  if (idxArrE.size() < 4) return;
  int32 w1 = widthE + 1;
  for (int32 r = 0; r < idxArrE.size() / 4; ++r) {
    int32 c[4];
    for (int32 k = 0; k < 4; ++k) c[k] = corner(idxArrE, 4 * r + k);
    // Each new corner keeps the row of the slot it fills and takes column W - x of its horizontal
    // partner, so left and right trade places: on width 8, columns 0 to 4 become 4 to 8.
    auto mirrored = [&](int32 fromA, int32 rowOfA) {
      return static_cast<int16>((rowOfA / w1) * w1 + widthE - fromA % w1);
    };
    idxArrE[4 * r] = mirrored(c[1], c[0]);
    idxArrE[4 * r + 1] = mirrored(c[0], c[1]);
    idxArrE[4 * r + 2] = mirrored(c[3], c[2]);
    idxArrE[4 * r + 3] = mirrored(c[2], c[3]);
  }
  changed();
}

void vpf_RectFeature::mirrorY() {
  if (idxArrE.size() < 4) return;
  int32 w1 = widthE + 1;
  for (int32 r = 0; r < idxArrE.size() / 4; ++r) {
    int32 c[4];
    for (int32 k = 0; k < 4; ++k) c[k] = corner(idxArrE, 4 * r + k);
    // Rows flip to H - y and columns stay, so top and bottom corners trade slots.
    auto flipped = [&](int32 fromA, int32 columnOfA) {
      return static_cast<int16>((heightE - fromA / w1) * w1 + columnOfA % w1);
    };
    idxArrE[4 * r] = flipped(c[2], c[0]);
    idxArrE[4 * r + 1] = flipped(c[3], c[1]);
    idxArrE[4 * r + 2] = flipped(c[0], c[2]);
    idxArrE[4 * r + 3] = flipped(c[1], c[3]);
  }
  changed();
}

// Sets the sizes only and keeps any classifiers already present; the callers in this file use it
// on fresh features.
void vpf_RectFeature::init(int32 widthA, int32 heightA, int32 tableSizeA) {
  widthE = widthA;
  heightE = heightA;
  tableSizeE = tableSizeA;
  changed();
}

void vpf_RectFeature::add(int32 rectsA, const ebs_ShortArr& idxArrA, const ebs_FloatArr& wgtArrA,
                          float thrA, const ebs_FloatArr& actArrA) {
  const char* function =
      "void vpf_RectFeature::add( int32 rectsA, ebs_ShortArr idxArrA, ebs_FloatArr wgtArrA, "
      "ebs_FloatArr actArrA )";
  // A negative rectsA is refused too, and the int64 product keeps a huge rectsA from wrapping.
  if (idxArrA.size() != 4 * static_cast<int64>(rectsA) || rectsA < 0) {
    throw ert_Error("%s:\nidxArrA has wrong size", function);
  }
  if (wgtArrA.size() != rectsA) throw ert_Error("%s:\nwgtArrA has wrong size", function);
  if (actArrA.size() != tableSizeE) throw ert_Error("%s:\nactArrA has wrong size", function);
  // add() takes no rejection value, and a feature with rejection values needs one per classifier.
  if (rejArrE.size() != 0) throw ert_Error("%s:\nthe feature has rejection values", function);
  int64 corners = (static_cast<int64>(widthE) + 1) * (heightE + 1);
  for (int32 i = 0; i < idxArrA.size(); ++i) {
    if (corner(idxArrA, i) >= corners) {
      throw ert_Error("%s:\ncorner index %i outside the %i x %i patch", function,
                      corner(idxArrA, i), widthE, heightE);
    }
  }
  // All checks come before the first append, so a refused call leaves the arrays untouched.
  appendRange(idxArrE, idxArrA, 0, idxArrA.size());
  cntArrE.size(cntArrE.size() + 1, true);
  cntArrE[cntArrE.size() - 1] = static_cast<int16>(rectsA);
  appendRange(wgtArrE, wgtArrA, 0, rectsA);
  thrArrE.size(thrArrE.size() + 1, true);
  thrArrE[thrArrE.size() - 1] = thrA;
  appendRange(actArrE, actArrA, 0, tableSizeE);
  changed();
}

void vpf_RectFeature::remove(int32 indexA) {
  const char* function = "void vpf_RectFeature::remove( int32 indexA )";
  if (indexA < 0 || indexA >= cntArrE.size()) {
    throw ert_Error("%s:\nindexA is out of range", function);
  }
  if (rejArrE.size() != 0) throw ert_Error("%s:\nthe feature has rejection values", function);
  // Rebuilds the arrays from the classifiers before and after indexA: removing 2 of 3 keeps 0 and
  // 1. The rates and sizes stay.
  vpf_RectFeature kept;
  kept.init(widthE, heightE, tableSizeE);
  kept.copyClassifiers(*this, 0, indexA);
  kept.copyClassifiers(*this, indexA + 1, cntArrE.size() - indexA - 1);
  idxArrE = kept.idxArrE;
  cntArrE = kept.cntArrE;
  wgtArrE = kept.wgtArrE;
  thrArrE = kept.thrArrE;
  actArrE = kept.actArrE;
  changed();
}

void vpf_RectFeature::copyClassifiers(const vpf_RectFeature& featureA, int32 firstA,
                                      int32 countA) {
  // The first rectangle of classifier firstA is the sum of the counts before it. Ranges are not
  // checked here; the public callers check them.
  int32 firstRect = 0;
  for (int32 j = 0; j < firstA; ++j) firstRect += featureA.cntArrE[j];
  int32 rects = 0;
  for (int32 j = firstA; j < firstA + countA; ++j) rects += featureA.cntArrE[j];
  appendRange(idxArrE, featureA.idxArrE, 4 * firstRect, 4 * rects);
  appendRange(cntArrE, featureA.cntArrE, firstA, countA);
  appendRange(wgtArrE, featureA.wgtArrE, firstRect, rects);
  appendRange(thrArrE, featureA.thrArrE, firstA, countA);
  appendRange(actArrE, featureA.actArrE, firstA * featureA.tableSizeE,
              countA * featureA.tableSizeE);
  // Rejection values come along only when the source has them, so the copy has one per classifier
  // or none.
  if (featureA.rejArrE.size() != 0) appendRange(rejArrE, featureA.rejArrE, firstA, countA);
}

void vpf_RectFeature::subFeature(const vpf_RectFeature& featureA, int32 sizeA) {
  const char* function =
      "void vpf_RectFeature::subFeature( const vpf_RectFeature& featueA, int32 sizeA )";
  if (sizeA > featureA.size()) throw ert_Error("%s:\nsizeA > featueA.size()", function);
  if (sizeA < 0) throw ert_Error("%s:\nsizeA < 0", function);
  // The result is built in a separate feature and assigned at the end, so featureA may be this
  // feature itself. The rates return to their defaults, and sizeA 0 gives an empty feature with
  // the same sizes.
  vpf_RectFeature part;
  part.init(featureA.widthE, featureA.heightE, featureA.tableSizeE);
  part.copyClassifiers(featureA, 0, sizeA);
  *this = part;
}

void vpf_RectFeature::singleFeature(const vpf_RectFeature& featureA, int32 indexA) {
  if (indexA < 0 || indexA >= featureA.size()) {
    throw ert_Error("%s:\nindexA %i is outside the %i classifiers",
                    "void vpf_RectFeature::singleFeature( const vpf_RectFeature& featureA, "
                    "int32 indexA )",
                    indexA, featureA.size());
  }
  // As in subFeature(), featureA may be this feature, and the classifier's rejection value comes
  // along if featureA has any.
  vpf_RectFeature single;
  single.init(featureA.widthE, featureA.heightE, featureA.tableSizeE);
  single.copyClassifiers(featureA, indexA, 1);
  *this = single;
}
