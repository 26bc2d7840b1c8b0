/*
 * Implements three weak patch features and their serialisation. Each activity walks the patch row
 * by row, reading pixel (x, y) at patchA + y strideA + x, and adds a per-pixel contribution from
 * the feature's own tables. The pixel and NDP features normalise each pixel with avgA and invDevA
 * first; the logistic feature works on raw bytes and removes the mean afterwards. write emits the
 * base part, a version header and the fields. read fills a temporary, checks its sizes with
 * checkPixels and only then assigns it, so a failed check leaves the feature's own fields
 * unchanged.
 */
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"

namespace {

// The class rows that identify the three features to pid and to the assignment checks.
const ebs_ClassId& logisticRow() { return vpf_classIdArrG[3]; }
const ebs_ClassId& pixelRow() { return vpf_classIdArrG[7]; }
const ebs_ClassId& ndpRow() { return vpf_classIdArrG[8]; }

constexpr int32 kPatchFeatureVersion = 100;

std::string readFunction(const ebs_ClassId& classA) {
  return std::string("esm_InStream& ") + classA.name() + "::read( esm_InStream& inA )";
}

// Raises ert_Error naming functionA unless the sizes are not negative and
// the array holds perPixelA entries for every pixel.
void checkPixels(int32 widthA, int32 heightA, int32 sizeA, int64 perPixelA, const char* nameA,
                 const std::string& functionA) {
  if (widthA < 0 || heightA < 0) {
    throw ert_Error("%s:\npatch of %i x %i", functionA.c_str(), widthA, heightA);
  }
  // Width x height fits 64 bits; a per-pixel count from a record may not
  // fit beside it, and no array holds what would overflow.
  int64 needed = 0;
  // A 3 x 2 NDP patch with 4 bins needs 6 · 4 = 24 entries. An overflowing product becomes the
  // int64 maximum, which no int32 size reaches, so such a patch is refused.
  if (__builtin_mul_overflow(static_cast<int64>(widthA) * heightA, perPixelA, &needed)) {
    needed = std::numeric_limits<int64>::max();
  }
  if (sizeA < needed) {
    throw ert_Error("%s:\n%s holds %i entries, the patch needs %lli", functionA.c_str(), nameA,
                    sizeA, static_cast<long long>(needed));
  }
}

// The normalised value of a pixel.
float normalized(uint8 pixelA, float avgA, float invDevA) {
  return (static_cast<float>(pixelA) - avgA) * invDevA;
}

}  // namespace

int32 vpf_binOf(float tA, int32 tableSizeA) {
  // The int16 cast keeps the low 16 bits, and the clamps then apply in order. With 8 bins, 9.6
  // rounds to 10 and becomes 7, -3 becomes 0, and 2.5 rounds to 2. A table size of 0 also ends at
  // 0, because the lower clamp comes last.
  int32 bin = static_cast<int16>(ebs_roundEvenToInt32(tA));
  if (bin >= tableSizeA - 1) bin = tableSizeA - 1;
  if (bin <= 0) bin = 0;
  return bin;
}

std::string vpf_assignFunction(const ebs_ClassId& classA) {
  return std::string("ebs_Object& ") + classA.name() + "::operator=( const ebs_Object& objectA ) ";
}

// ---------------------------------------------------------------------------
// vpf_PixelFeature

vpf_PixelFeature::vpf_PixelFeature(const vpf_PixelFeature& featureA)
    : ert_RefCounter(), vpf_Feature(featureA) {
  // rawInit gives width and height defined values before operator= copies the other feature's
  // fields over them.
  rawInit();
  *this = featureA;
}

vpf_PixelFeature::vpf_PixelFeature(const ebs_Object& objectA) : vpf_PixelFeature() {
  *this = objectA;
}

ebs_Object& vpf_PixelFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pixelRow(), vpf_assignFunction(pixelRow()).c_str());
}

vpf_Feature& vpf_PixelFeature::operator=(const vpf_Feature& featureA) {
  // Routing through the ebs_Object assignment applies the same class check as that assignment.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_PixelFeature& vpf_PixelFeature::operator=(const vpf_PixelFeature& featureA) {
  if (this == &featureA) return *this;
  thrArrE = featureA.thrArrE;
  wgtArrE = featureA.wgtArrE;
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  return *this;
}

const ebs_ClassId& vpf_PixelFeature::pid() const { return pixelRow(); }

void vpf_PixelFeature::init(int32 widthA, int32 heightA) {
  // Both arrays get one entry per pixel at index y width + x. They are cleared to 0, so an unset
  // pixel adds a weight of 0 whichever way it votes.
  thrArrE.size(widthA * heightA, false);
  wgtArrE.size(widthA * heightA, false);
  thrArrE.init(0.0f);
  wgtArrE.init(0.0f);
  widthE = widthA;
  heightE = heightA;
}

void vpf_PixelFeature::set(int32 indexA, float thresholdA, float weightA) {
  thrArrE[indexA] = thresholdA;
  wgtArrE[indexA] = weightA;
}

float vpf_PixelFeature::activity(const uint8* patchA, int32 strideA, float avgA,
                                 float invDevA) const {
  float sum = 0.0f;
  for (int32 y = 0; y < heightE; ++y) {
    const uint8* row = patchA + static_cast<int64>(y) * strideA;
    for (int32 x = 0; x < widthE; ++x) {
      int32 i = y * widthE + x;
      float z = normalized(row[x], avgA, invDevA);
      // The comparison is strict. With threshold 0.5 and weight 2, z = 0.7 adds 2, while z = 0.5
      // adds -2, and so does a z that is not a number.
      sum += thrArrE[i] < z ? wgtArrE[i] : -wgtArrE[i];
    }
  }
  return sum;
}

esm_OutStream& vpf_PixelFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchFeatureVersion, true);
  ebs_writeField(outA, "thr arr = ", thrArrE);
  ebs_writeField(outA, "wgt arr = ", wgtArrE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  return outA;
}

esm_InStream& vpf_PixelFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchFeatureVersion, true);
  // Reading into a temporary means a failed size check throws before this feature's fields change.
  vpf_PixelFeature in;
  ebs_readField(inA, "thr arr =", in.thrArrE);
  ebs_readField(inA, "wgt arr =", in.wgtArrE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  const std::string function = readFunction(pid());
  // Each array needs at least one entry per pixel; longer arrays are accepted.
  checkPixels(in.widthE, in.heightE, in.thrArrE.size(), 1, "thr arr", function);
  checkPixels(in.widthE, in.heightE, in.wgtArrE.size(), 1, "wgt arr", function);
  *this = in;
  return inA;
}

// ---------------------------------------------------------------------------
// vpf_NdpFeature

vpf_NdpFeature::vpf_NdpFeature(const vpf_NdpFeature& featureA)
    : ert_RefCounter(), vpf_Feature(featureA) {
  rawInit();
  *this = featureA;
}

vpf_NdpFeature::vpf_NdpFeature(const ebs_Object& objectA) : vpf_NdpFeature() { *this = objectA; }

ebs_Object& vpf_NdpFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ndpRow(), vpf_assignFunction(ndpRow()).c_str());
}

vpf_Feature& vpf_NdpFeature::operator=(const vpf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_NdpFeature& vpf_NdpFeature::operator=(const vpf_NdpFeature& featureA) {
  if (this == &featureA) return *this;
  binCountE = featureA.binCountE;
  thrE = featureA.thrE;
  facE = featureA.facE;
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  wgtArrE = featureA.wgtArrE;
  return *this;
}

const ebs_ClassId& vpf_NdpFeature::pid() const { return ndpRow(); }

void vpf_NdpFeature::rawInit() {
  binCountE = 0;
  thrE = 0.0f;
  facE = 0.0f;
  widthE = 0;
  heightE = 0;
}

void vpf_NdpFeature::init(int32 widthA, int32 heightA, int32 binCountA, float thrA, float facA) {
  // Weights are laid out pixel by pixel: the bins of pixel i occupy i·H through i·H + H - 1.
  wgtArrE.size(widthA * heightA * binCountA, false);
  wgtArrE.init(0.0f);
  widthE = widthA;
  heightE = heightA;
  binCountE = binCountA;
  thrE = thrA;
  facE = facA;
}

void vpf_NdpFeature::set(int32 indexA, const ebs_FloatArr& rowA) {
  // The H bins of pixel indexA start at indexA·H, the same layout activity reads.
  for (int32 b = 0; b < binCountE; ++b) wgtArrE[indexA * binCountE + b] = rowA[b];
}

float vpf_NdpFeature::activity(const uint8* patchA, int32 strideA, float avgA,
                               float invDevA) const {
  float sum = 0.0f;
  for (int32 y = 0; y < heightE; ++y) {
    const uint8* row = patchA + static_cast<int64>(y) * strideA;
    for (int32 x = 0; x < widthE; ++x) {
      // With thr 0, fac 2 and z = 1.3, t = 2.6 selects bin 3 of the pixel's table. Any negative t
      // lands in bin 0, and t at or above H - 1 lands in the last bin.
      float t = (normalized(row[x], avgA, invDevA) - thrE) * facE;
      sum += wgtArrE[(y * widthE + x) * binCountE + vpf_binOf(t, binCountE)];
    }
  }
  return sum;
}

esm_OutStream& vpf_NdpFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchFeatureVersion, true);
  ebs_writeField(outA, "h size =       ", binCountE);
  ebs_writeField(outA, "thr =          ", thrE);
  ebs_writeField(outA, "fac =          ", facE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "wgt arr =      ", wgtArrE);
  return outA;
}

esm_InStream& vpf_NdpFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchFeatureVersion, true);
  vpf_NdpFeature in;
  ebs_readField(inA, "h size =", in.binCountE);
  ebs_readField(inA, "thr =", in.thrE);
  ebs_readField(inA, "fac =", in.facE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "wgt arr =", in.wgtArrE);
  const std::string function = readFunction(pid());
  // A bin count below 1 is allowed only for an empty patch, where no bin is ever read. checkPixels
  // alone would pass it, because the product of pixels and bins would then be 0 or negative.
  if (in.binCountE < 1 && static_cast<int64>(in.widthE) * in.heightE > 0) {
    throw ert_Error("%s:\nh size %i is below 1", function.c_str(), in.binCountE);
  }
  checkPixels(in.widthE, in.heightE, in.wgtArrE.size(), in.binCountE, "wgt arr", function);
  *this = in;
  return inA;
}

// ---------------------------------------------------------------------------
// vpf_LogisticFeature

vpf_LogisticFeature::vpf_LogisticFeature(ets_FloatVec& vecA, float thrA, float postFacA,
                                         int32 widthA, int32 heightA)
    : vpf_LogisticFeature() {
  create(vecA, thrA, postFacA, widthA, heightA);
}

vpf_LogisticFeature::vpf_LogisticFeature(const vpf_LogisticFeature& featureA)
    : ert_RefCounter(), vpf_Feature(featureA) {
  rawInit();
  *this = featureA;
}

vpf_LogisticFeature::vpf_LogisticFeature(const ebs_Object& objectA) : vpf_LogisticFeature() {
  *this = objectA;
}

ebs_Object& vpf_LogisticFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, logisticRow(), vpf_assignFunction(logisticRow()).c_str());
}

vpf_Feature& vpf_LogisticFeature::operator=(const vpf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_LogisticFeature& vpf_LogisticFeature::operator=(const vpf_LogisticFeature& featureA) {
  if (this == &featureA) return *this;
  dataE = featureA.dataE;
  ffcE = featureA.ffcE;
  sumE = featureA.sumE;
  thrE = featureA.thrE;
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  postFacE = featureA.postFacE;
  return *this;
}

const ebs_ClassId& vpf_LogisticFeature::pid() const { return logisticRow(); }

void vpf_LogisticFeature::rawInit() {
  ffcE = 0.0f;
  sumE = 0.0f;
  thrE = 0.0f;
  widthE = 0;
  heightE = 0;
  postFacE = 1.0f;
}

void vpf_LogisticFeature::create(ets_FloatVec& vecA, float thrA, float postFacA, int32 widthA,
                                 int32 heightA) {
  const char* function =
      "void vpf_LogisticFeature::create( ets_FloatVec& vecA, float thrA, int32 patchWidthA, "
      "int32 patchHeightA )";
  // The vector must hold exactly one weight per pixel, and the int64 product keeps width · height
  // from overflowing.
  if (widthA < 0 || heightA < 0 || static_cast<int64>(widthA) * heightA != vecA.size()) {
    throw ert_Error("%s:\nVector size mismatch", function);
  }
  int32 n = vecA.size();
  float lo = 0.0f;
  float hi = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    if (i == 0 || vecA[i] < lo) lo = vecA[i];
    if (i == 0 || vecA[i] > hi) hi = vecA[i];
  }
  // Without a range the unit would be infinite and every score undefined.
  if (!(lo < hi)) throw ert_Error("%s:\nthe weights are constant", function);
  // q maps the weight range onto 256 steps. Weights from -1 to 1 give q = 128, so -1 becomes byte
  // 0, 0 becomes 128, and 1 becomes 256, which is then limited to 255.
  float q = 256.0f / (hi - lo);
  ebs_ByteArr bytes;
  bytes.size(n, false);
  float byteSum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    int32 value = ebs_truncToInt32((vecA[i] - lo) * q);
    bytes[i] = static_cast<uint8>(value > 255 ? 255 : value);
    byteSum += static_cast<float>(bytes[i]);
  }
  // The members change only after both checks have passed, so a refused vector leaves the feature
  // as it was.
  dataE = bytes;
  // ffc is the weight that one byte step stands for, and sumE is the bytes' total in weight units,
  // which activity uses to remove the mean.
  ffcE = 1.0f / q;
  sumE = ffcE * byteSum;
  thrE = thrA;
  postFacE = postFacA;
  widthE = widthA;
  heightE = heightA;
}

float vpf_LogisticFeature::activity(const uint8* patchA, int32 strideA, float avgA,
                                    float invDevA) const {
  // The products of weight bytes and raw pixel bytes are summed as integers; scaling and mean
  // removal follow in floating point.
  uint32 dot = 0;
  for (int32 y = 0; y < heightE; ++y) {
    const uint8* row = patchA + static_cast<int64>(y) * strideA;
    const uint8* weights = dataE.arrPtr() + static_cast<int64>(y) * widthE;
    for (int32 x = 0; x < widthE; ++x) dot += static_cast<uint32>(weights[x]) * row[x];
  }
  // Each weight is lo + byte · ffc, so its dot product with (v - avg) is ffc · dot - avg · sum
  // plus a lo term. That lo term vanishes when avgA is the patch mean, and invDev then scales the
  // result to the normalised patch.
  float meanSum = avgA * sumE;
  float x = static_cast<float>(static_cast<double>(invDevA) *
                               (static_cast<double>(ffcE) * dot - static_cast<double>(meanSum))) -
            thrE;
  double half;
  // With e = exp(-x), (1 - e) / (1 + e) equals tanh(x / 2). Choosing the branch by sign keeps the
  // exponent at or below 0, so e stays within (0, 1] for any large |x|. For example, x = 0 gives
  // 0, and a large positive x approaches postFac.
  if (x > 0.0f) {
    double e = std::exp(-static_cast<double>(x));
    half = (1.0 - e) / (1.0 + e);
  } else {
    double e = std::exp(static_cast<double>(x));
    half = (e - 1.0) / (e + 1.0);
  }
  return static_cast<float>(postFacE * half);
}

void vpf_LogisticFeature::writeImage(const char* fileA) const {
  eim_ByteImage image(widthE, heightE, true);
  // The bytes are copied row by row into the image, and an empty feature skips the copy.
  if (dataE.size() > 0) std::memcpy(image.arrPtr(), dataE.arrPtr(), dataE.size());
  image.write(fileA, esm_IO_BMP);
}

esm_OutStream& vpf_LogisticFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchFeatureVersion, true);
  ebs_writeField(outA, "data =         ", dataE);
  ebs_writeField(outA, "ffc =          ", ffcE);
  ebs_writeField(outA, "sum =          ", sumE);
  ebs_writeField(outA, "thr =          ", thrE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "post fac =     ", postFacE);
  return outA;
}

esm_InStream& vpf_LogisticFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchFeatureVersion, true);
  vpf_LogisticFeature in;
  ebs_readField(inA, "data =", in.dataE);
  ebs_readField(inA, "ffc =", in.ffcE);
  ebs_readField(inA, "sum =", in.sumE);
  ebs_readField(inA, "thr =", in.thrE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "post fac =", in.postFacE);
  // Only the data array is checked against the patch, at one byte per pixel; ffc, sum and thr are
  // kept as read.
  checkPixels(in.widthE, in.heightE, in.dataE.size(), 1, "data", readFunction(pid()));
  *this = in;
  return inA;
}
