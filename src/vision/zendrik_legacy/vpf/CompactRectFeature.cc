/*
 * Packs a rectangle-feature cascade into one int16 array and scores patches from an integral image
 * using integer arithmetic. The array starts with a deviation-scale word and a stage count. Then,
 * per stage, comes a classifier count, and per classifier a rectangle count, five words per
 * rectangle (x0, y0, width, height, weight), a threshold word and tableSizeE table words.
 * Conversion from vpf_RectFeature and read both validate a temporary with checkIntegrity before
 * assigning it. After that, activity, forEachRect and the rotations and mirrors walk the layout
 * without checks.
 */
#include "vision/zendrik_legacy/vpf/CompactRectFeature.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"

namespace {

const ebs_ClassId& compactRow() { return vpf_classIdArrG[18]; }

constexpr int32 kCompactRectFeatureVersion = 101;
constexpr char kCompaction[] =
    "vpf_CompactRectFeature& vpf_CompactRectFeature::operator=( const vpf_RectFeature& "
    "rectFeatureA )";

// A scaled value as a 16-bit word; ert_Error with the value's name when it
// lies beyond 32767 in magnitude.
int16 word(float valueA, const char* nameA) {
  // The test is written as !(<=) so that NaN also fails and is refused along with out-of-range
  // values.
  if (!(std::fabs(valueA) <= 32767.0f)) {
    throw ert_Error("%s:%s (%f) out of range", kCompaction, nameA, static_cast<double>(valueA));
  }
  return static_cast<int16>(ebs_roundEvenToInt32(valueA));
}

}  // namespace

vpf_CompactRectFeature::vpf_CompactRectFeature(const vpf_CompactRectFeature& featureA)
    : ert_RefCounter(), vpf_Feature(featureA) {
  *this = featureA;
}

vpf_CompactRectFeature::vpf_CompactRectFeature(const ebs_Object& objectA)
    : vpf_CompactRectFeature() {
  *this = objectA;
}

// A compact source is copied as is, a vpf_RectFeature is compacted by the rect overload, and any
// other class is handed to ebs_refuseConversion.
ebs_Object& vpf_CompactRectFeature::operator=(const ebs_Object& objectA) {
  if (const vpf_CompactRectFeature* compact =
          ebs_objectAs<vpf_CompactRectFeature>(objectA, compactRow())) {
    return operator=(*compact);
  }
  if (const vpf_RectFeature* rect = ebs_objectAs<vpf_RectFeature>(objectA, vpf_rectRow())) {
    return operator=(*rect);
  }
  ebs_refuseConversion(
      "ebs_Object& vpf_CompactRectFeature::operator=( const ebs_Object& objectA ) ",
      objectA.pid(), compactRow());
}

vpf_Feature& vpf_CompactRectFeature::operator=(const vpf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_CompactRectFeature& vpf_CompactRectFeature::operator=(
    const vpf_CompactRectFeature& featureA) {
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  tableSizeE = featureA.tableSizeE;
  dataE = featureA.dataE;
  actAdjustE = featureA.actAdjustE;
  return *this;
}

const ebs_ClassId& vpf_CompactRectFeature::pid() const { return compactRow(); }

esm_OutStream& vpf_CompactRectFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCompactRectFeatureVersion, true);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "tbl size =     ", tableSizeE);
  ebs_writeField(outA, "data =         ", dataE);
  ebs_writeField(outA, "act adjust =   ", actAdjustE);
  return outA;
}

esm_InStream& vpf_CompactRectFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kCompactRectFeatureVersion, true);
  // Fields are read into a temporary that must pass checkIntegrity before it is assigned, so a
  // read that throws leaves this object as it was.
  vpf_CompactRectFeature in;
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "tbl size =", in.tableSizeE);
  ebs_readField(inA, "data =", in.dataE);
  ebs_readField(inA, "act adjust =", in.actAdjustE);
  in.checkIntegrity("esm_InStream& vpf_CompactRectFeature::read( esm_InStream& inA )");
  *this = in;
  return inA;
}

// Walks the layout using the counts it finds and accepts it only if the walk ends exactly on the
// last word. For example, one stage with one classifier, one rectangle and tableSizeE 4 needs 2 +
// 1 + 1 + 5 + 1 + 4 = 14 words. Rectangles must lie inside the patch, but weights and table values
// are not checked.
void vpf_CompactRectFeature::checkIntegrity(const char* functionA) const {
  const int16* d = dataE.arrPtr();
  int32 size = dataE.size();
  if (widthE < 0 || heightE < 0 || tableSizeE < 1) {
    throw ert_Error("%s:\npatch of %i x %i, table of %i entries", functionA, widthE, heightE,
                    tableSizeE);
  }
  if (size < 2 || d[1] < 1) throw ert_Error("%s:\nthe packed cascade holds no stage", functionA);
  int64 pos = 2;
  // Reads the next word as a count; a negative count or the end of the data
  // is refused.
  auto count = [&]() {
    if (pos >= size || d[pos] < 0) {
      throw ert_Error("%s:\ninvalid count at word %lli of %i", functionA,
                      static_cast<long long>(pos), size);
    }
    return static_cast<int32>(d[pos++]);
  };
  for (int32 s = 0, stages = d[1]; s < stages; ++s) {
    for (int32 c = 0, classifiers = count(); c < classifiers; ++c) {
      for (int32 r = 0, rects = count(); r < rects; ++r) {
        // A rectangle group cut short by the end of the data stops this loop. A later count() or
        // the final size test then refuses the data.
        if (pos + 5 > size) break;
        int32 x0 = d[pos];
        int32 y0 = d[pos + 1];
        int32 w = d[pos + 2];
        int32 h = d[pos + 3];
        if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || x0 + w > widthE || y0 + h > heightE) {
          throw ert_Error("%s:\nrectangle (%i, %i, %i, %i) outside the %i x %i patch", functionA,
                          x0, y0, w, h, widthE, heightE);
        }
        pos += 5;
      }
      pos += 1 + tableSizeE;
      if (pos > size) break;
    }
  }
  if (pos != size) {
    throw ert_Error("%s:\nthe counts ask for %lli words, the data holds %i", functionA,
                    static_cast<long long>(pos), size);
  }
}

// Calls opA with a pointer to each rectangle's x0 word, in storage order. Only empty data is
// checked, so the layout must be one that checkIntegrity accepts.
template <class Op>
void vpf_CompactRectFeature::forEachRect(const char* functionA, Op opA) {
  if (dataE.size() == 0) throw ert_Error("%s:\nFeature is empty", functionA);
  int16* d = dataE.arrPtr();
  int32 pos = 2;
  for (int32 s = 0; s < d[1]; ++s) {
    int32 classifiers = d[pos++];
    for (int32 c = 0; c < classifiers; ++c) {
      int32 rects = d[pos++];
      for (int32 r = 0; r < rects; ++r, pos += 5) opA(d + pos);
      pos += 1 + tableSizeE;
    }
  }
}

// Each classifier turns its weighted rectangle sums into a table bin and adds that bin's value to
// a running total that carries across stages. If a stage ends with a negative total, the patch is
// rejected at once. Otherwise the stage totals are summed, divided by the stage count and scaled
// by actAdjustE.
float vpf_CompactRectFeature::activity(const uint32* iPatchA, int32 iWidthA,
                                       float invDevA) const {
  if (dataE.size() == 0) {
    throw ert_Error("%s:\nFeature is empty",
                    "float vpf_CompactRectFeature::activity( const uint32* iPatchA, int32 "
                    "iWidthA, float invDevA ) const");
  }
  const int16* d = dataE.arrPtr();
  int32 k = static_cast<int16>(ebs_roundEvenToInt32(invDevA * static_cast<float>(d[0])));
  int32 stages = d[1];
  int32 pos = 2;
  uint32 stride = static_cast<uint32>(iWidthA);
  int32 total = 0;
  int32 sum = 0;
  for (int32 s = 0; s < stages; ++s) {
    int32 classifiers = d[pos++];
    for (int32 c = 0; c < classifiers; ++c) {
      int32 rects = d[pos++];
      uint32 f = 0;
      for (int32 r = 0; r < rects; ++r, pos += 5) {
        uint32 x0 = static_cast<uint32>(d[pos]);
        uint32 y0 = static_cast<uint32>(d[pos + 1]);
        uint32 x1 = x0 + static_cast<uint32>(d[pos + 2]);
        uint32 y1 = y0 + static_cast<uint32>(d[pos + 3]);
        uint32 rect = iPatchA[x0 + stride * y0] + iPatchA[x1 + stride * y1] -
                      iPatchA[x1 + stride * y0] - iPatchA[x0 + stride * y1];
        f += rect * static_cast<uint32>(static_cast<int32>(d[pos + 4]));
      }
      int32 threshold = d[pos++];
      // The arithmetic is unsigned so that products wrap instead of overflowing int32. Weights are
      // stored as w * factor * 1024, d[0] is near 16384 / factor, and thresholds are stored as t *
      // 1024 - 512. That makes g about (invDevA * weighted sum - t) * 2^24 + 2^23, so g >> 24
      // rounds the difference to an integer.
      int32 g = static_cast<int32>(static_cast<uint32>(k) * f -
                                   static_cast<uint32>(threshold) * 16384u);
      // Negative differences read bin 0 and large ones read the last bin. For example, a
      // difference of 9 with tableSizeE 4 reads bin 3.
      int32 bin = g < 0 ? 0 : g >> 24;
      if (bin > tableSizeE - 1) bin = tableSizeE - 1;
      total = static_cast<int32>(static_cast<uint32>(total) + static_cast<uint32>(d[pos + bin]));
      pos += tableSizeE;
    }
    // Stages with no classifier skip this test. A rejection in stage 0 returns -1, and one in
    // stage 2 returns -1/3.
    if (classifiers > 0 && total < 0) return static_cast<float>(-1.0 / (s + 1));
    sum = static_cast<int32>(static_cast<uint32>(sum) + static_cast<uint32>(total));
  }
  return static_cast<float>(sum / stages) * actAdjustE;
}

float vpf_CompactRectFeature::activity(const uint8*, int32, float, float) const {
  throw ert_Error("%s:\nfunction is not available",
                  "float vpf_CompactRectFeature::activity( const uint8* patchA,\tint32 "
                  "imageWidthA, float avgA, float invDevA ) const");
}

// Turns each rectangle with the patch, then swaps the patch sides, keeping the old height for
// widthE. In a 24 x 20 patch, (2, 3, 4, 5) becomes (12, 2, 5, 4) in a 20 x 24 patch.
void vpf_CompactRectFeature::rotateRight90() {
  int32 height = heightE;
  forEachRect("void vpf_CompactRectFeature::rotateRight90()", [height](int16* rA) {
    int16 x0 = rA[0];
    rA[0] = static_cast<int16>(height - rA[1] - rA[3]);
    rA[1] = x0;
    int16 w = rA[2];
    rA[2] = rA[3];
    rA[3] = w;
  });
  heightE = widthE;
  widthE = height;
}

// This is the opposite turn: (2, 3, 4, 5) in a 24 x 20 patch becomes (3, 18, 5, 4) in a 20 x 24
// patch.
void vpf_CompactRectFeature::rotateLeft90() {
  int32 width = widthE;
  forEachRect("void vpf_CompactRectFeature::rotateLeft90()", [width](int16* rA) {
    int16 y0 = rA[1];
    rA[1] = static_cast<int16>(width - rA[0] - rA[2]);
    rA[0] = y0;
    int16 w = rA[2];
    rA[2] = rA[3];
    rA[3] = w;
  });
  widthE = heightE;
  heightE = width;
}

// With width 24, x0 2 and w 4 give a new x0 of 18, the same distance from the other edge. Weights
// and tables stay as they are.
void vpf_CompactRectFeature::mirrorX() {
  int32 width = widthE;
  forEachRect("void vpf_CompactRectFeature::mirrorX()",
              [width](int16* rA) { rA[0] = static_cast<int16>(width - rA[0] - rA[2]); });
}

void vpf_CompactRectFeature::mirrorY() {
  int32 height = heightE;
  forEachRect("void vpf_CompactRectFeature::mirrorY()",
              [height](int16* rA) { rA[1] = static_cast<int16>(height - rA[1] - rA[3]); });
}

// Builds into a local feature and assigns it only after the word tally and checkIntegrity pass, so
// a failed conversion leaves this object as it was.
vpf_CompactRectFeature& vpf_CompactRectFeature::operator=(const vpf_RectFeature& rectFeatureA) {
  const vpf_RectFeature& f = rectFeatureA;
  int32 n = f.size();
  int32 t = f.tableSize();
  if (f.rejArr().size() != n || n == 0) {
    throw ert_Error("%s:\nthe feature has no rejection values", kCompaction);
  }
  // Stages: classifiers per closed stage.
  std::vector<int32> stageSizes;
  // A stage ends at each classifier whose rejection value closes one, and classifiers after the
  // last such one are dropped. With n = 6 closing at j = 2 and j = 4, the stage sizes are 3 and 2,
  // open is 1 and closed is 5.
  int32 open = 0;
  for (int32 j = 0; j < n; ++j) {
    ++open;
    if (vpf_closesStage(f.rejArr()[j])) {
      stageSizes.push_back(open);
      open = 0;
    }
  }
  if (stageSizes.empty()) throw ert_Error("%s:\nthe feature has no closed stage", kCompaction);
  int32 closed = n - open;

  float largest = 0.0f;
  for (int32 r = 0; r < f.wgtArr().size(); ++r) {
    float w = std::fabs(f.wgtArr()[r]);
    if (w > largest) largest = w;
  }
  // Weights are shrunk so the largest becomes 31, keeping w * 1024 within int16, and scale grows
  // by the same ratio. A largest weight of 40 gives factor 0.775 and scale 21140.6. A largest
  // weight above about 62 pushes scale past 32767 and is refused.
  float factor = largest > 31.0f ? 31.0f / largest : 1.0f;
  float scale = largest > 31.0f ? largest / 31.0f * 16384.0f : 16384.0f;
  if (!(scale <= 32767.0f)) {
    throw ert_Error("%s:\nthe largest weight (%f) is too large for the deviation scale",
                    kCompaction, static_cast<double>(largest));
  }

  // Folds each stage's rejection into its closing classifier's table, so the running total in
  // activity is negative exactly where the unshifted total is below the rejection. For example,
  // closing rejections of 1.0 then 3.0 shift those tables by -1.0 and by -3.0 - (-1.0) = -2.0.
  std::vector<float> folded(f.actArr().arrPtr(), f.actArr().arrPtr() + f.actArr().size());
  float carried = 0.0f;
  float top = 0.0f;
  for (int32 j = 0; j < closed; ++j) {
    float rejection = f.rejArr()[j];
    if (vpf_closesStage(rejection)) {
      float shift = -rejection - carried;
      for (int32 b = 0; b < t; ++b) folded[static_cast<size_t>(j * t + b)] += shift;
      carried = -rejection;
    }
    for (int32 b = 0; b < t; ++b) {
      float value = std::fabs(folded[static_cast<size_t>(j * t + b)]);
      if (value > top) top = value;
    }
  }
  // The largest packed table value is scaled to magnitude 32000; for example, a top of 8 gives a
  // tableScale of 4000. actAdjustE undoes this scaling in activity.
  float tableScale = top > 0.0f ? 32000.0f / top : 1.0f;

  vpf_CompactRectFeature out;
  out.widthE = f.patchWidth();
  out.heightE = f.patchHeight();
  out.tableSizeE = t;
  out.actAdjustE = 1.0f / tableScale;
  std::vector<int16> data;
  data.push_back(static_cast<int16>(ebs_roundEvenToInt32(scale)));
  data.push_back(static_cast<int16>(stageSizes.size()));
  int64 expected = 2;
  int32 w1 = f.patchWidth() + 1;
  int32 j = 0;
  int32 r = 0;
  for (int32 stageSize : stageSizes) {
    data.push_back(static_cast<int16>(stageSize));
    expected += 1;
    for (int32 i = 0; i < stageSize; ++i, ++j) {
      int32 rects = f.cntArr()[j];
      data.push_back(static_cast<int16>(rects));
      expected += 5 * rects + t + 2;
      for (int32 k = 0; k < rects; ++k, ++r) {
        // Three of the four offsets per rectangle point into an integral image with row length
        // patchWidth + 1, and they give the corner, width and height. With w1 25, c0 53, c1 58 and
        // c2 153, the result is x0 3, y0 2, width 5 and height 4.
        int32 c0 = static_cast<uint16>(f.idxArr()[4 * r]);
        int32 c1 = static_cast<uint16>(f.idxArr()[4 * r + 1]);
        int32 c2 = static_cast<uint16>(f.idxArr()[4 * r + 2]);
        data.push_back(static_cast<int16>(c0 % w1));
        data.push_back(static_cast<int16>(c0 / w1));
        data.push_back(static_cast<int16>(c1 - c0));
        data.push_back(static_cast<int16>((c2 - c0) / w1));
        data.push_back(word(f.wgtArr()[r] * factor * 1024.0f, "weight"));
      }
      data.push_back(word(f.thrArr()[j] * 1024.0f - 512.0f, "threshold"));
      for (int32 b = 0; b < t; ++b) {
        data.push_back(word(folded[static_cast<size_t>(j * t + b)] * tableScale, "activity"));
      }
    }
  }
  if (static_cast<int64>(data.size()) != expected) {
    throw ert_Error("%s:data size mismatch", kCompaction);
  }
  out.dataE.size(static_cast<int32>(data.size()), false);
  for (size_t i = 0; i < data.size(); ++i) out.dataE[static_cast<int32>(i)] = data[i];
  out.checkIntegrity(kCompaction);
  *this = out;
  return *this;
}
