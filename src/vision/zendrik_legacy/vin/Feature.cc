/*
 * Scores a gray patch with a float or an int8 network as a one-stage cascade feature. Both classes
 * turn the patch into an input map with createImage, pass it to the network in netActivity and
 * scale the answer by factorE. activity adds a patch-size check, and evaluate passes the activity
 * to the shared step of vin_NetFeatureFields, which updates the opinion. The anonymous helpers
 * hold what the two classes share: pixel walking, size and network checks, and the no-network
 * cases. Records go through fieldsOf, and the int8 reader replaces a float network with its int8
 * conversion after reading.
 */
#include "vision/zendrik_legacy/vin/Feature.h"

#include <cmath>

#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Net.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// The byte value of a pixel relative to mid gray.
inline int32 centred(uint8 pixelA) { return static_cast<int32>(pixelA) - 128; }

// Visits the patch's pixels row by row: visitA(x, y, pixel).
template <class Visit>
void forEachPixel(const vlf_Patch& patchA, Visit visitA) {
  // The patch is a window into a wider image, so each row starts imgWidth() bytes after the
  // previous one while only width() pixels of it are visited.
  const uint8* row = patchA.pixelPtr();
  for (int32 y = 0; y < patchA.height(); ++y, row += patchA.imgWidth()) {
    for (int32 x = 0; x < patchA.width(); ++x) visitA(x, y, row[x]);
  }
}

// functionA becomes the message prefix, so the caller's name appears in the error.
void checkPatchSize(const vin_NetFeatureFields& featureA, const vlf_Patch& patchA,
                    const char* functionA) {
  if (patchA.width() != featureA.patchWidthE || patchA.height() != featureA.patchHeightE) {
    throw ert_Error("%s:\npatch size mismatch", functionA);
  }
}

// The checks of checkIntegrity on a network whose areas are fAreaA and
// rAreaA.
void checkAreas(const vin_NetFeatureFields& featureA, const vin_ImageSize& fAreaA,
                const vin_ImageSize& rAreaA, const char* functionA) {
  if (fAreaA.wE != featureA.patchWidthE || fAreaA.hE != featureA.patchHeightE) {
    throw ert_Error("%s:\nnetwork front area (%ix%i) differs from patch size (%ix%i).", functionA,
                    fAreaA.wE, fAreaA.hE, featureA.patchWidthE, featureA.patchHeightE);
  }
  // A result area that is empty in either dimension is refused as well.
  if (rAreaA.wE == 0 || rAreaA.hE == 0) throw ert_Error("%s:\nnetwork has no output", functionA);
}

// Gives the feature's network as Net when it matches rowA, and throws when the reference is empty
// or holds another class, naming both classes, as in "incorrect network (vin_ImageSize); vin_Net
// expected.".
template <class Net>
const Net& checkedNet(const vin_NetFeatureFields& featureA, const ebs_ClassId& rowA,
                      const char* functionA) {
  const ebs_Object* net = featureA.netE.ptr();
  if (net == nullptr) throw ert_Error("%s:\nnetwork is missing", functionA);
  const Net* typed = ebs_objectAs<Net>(*net, rowA);
  if (typed == nullptr) {
    throw ert_Error("%s:\nincorrect network (%s); %s expected.", functionA, net->pid().name(),
                    rowA.name());
  }
  return *typed;
}

// The feature's activity (0 without a network; a patch of another size
// is refused, naming functionA) and its cascade step (status 0 and nothing
// else without a network).
template <class Feature>
float activityOf(const Feature& featureA, const vlf_Patch& patchA, const char* functionA) {
  // Without a network the activity is 0 before the size check, so a patch of any size is accepted.
  if (featureA.netE.empty()) return 0.0f;
  checkPatchSize(featureA, patchA, functionA);
  return featureA.netActivity(patchA);
}

template <class Feature>
int32 evaluateOf(const Feature& featureA, const vlf_Patch& patchA, vlf_Opinion& opinionA) {
  // Without a network the stage passes while activity, stage and stages of the opinion stay as
  // they were.
  if (featureA.netE.empty()) {
    opinionA.statusE = 0;
    return 0;
  }
  return featureA.step(featureA.netActivity(patchA), opinionA);
}

// Function names used as the prefix of each class's checkIntegrity messages.
const char* const kFloatCheck = "void vin_Feature::checkIntegrity() const";
const char* const kInt8Check = "void vin_Int8Feature::checkIntegrity() const";

}  // namespace

// ---------------------------------------------------------------------------
// vin_NetFeatureFields

void vin_NetFeatureFields::rawInit() {
  // specsE and netE keep what their own constructors give them; factor 1 leaves the network's
  // answer unscaled.
  patchWidthE = 0;
  patchHeightE = 0;
  groundVarianceE = 0.0f;
  minVarianceE = 0.0f;
  factorE = 1.0f;
  rejThrE = 0.0f;
  normalizeVarianceE = false;
  classicConfidenceE = true;
}

int32 vin_NetFeatureFields::step(float aA, vlf_Opinion& opinionA) const {
  // Worked: a running activity of 1 and aA 1 give act 2. With rejThrE 1.5, d is 0.5, status is 0
  // and confidence grows by 0.5 (classic) or 1.5. With rejThrE 2, d is 0, status is -1 and
  // confidence grows by 0 or 1.
  const float act = opinionA.activityE + aA;
  const float d = act - rejThrE;
  opinionA.stageE += 1;
  opinionA.stagesE += 1;
  opinionA.activityE = act;
  // Status 0 needs d strictly above 0, so an activity equal to the threshold rejects.
  opinionA.statusE = d > 0.0f ? 0 : -1;
  if (classicConfidenceE) {
    // Classic mode adds only a positive margin and nothing on rejection.
    opinionA.confidenceE += d < 0.0f ? 0.0f : d;
  } else {
    const double dd = d;
    // The other mode adds d + 1 above the threshold and 1 / (1 - d) at or below it. Each stage
    // therefore adds a positive amount, in (0, 1] on rejection, and the sum is taken in double.
    opinionA.confidenceE += static_cast<float>(d > 0.0f ? dd + 1.0 : 1.0 / (1.0 - dd));
  }
  return opinionA.statusE;
}

// ---------------------------------------------------------------------------
// vin_Feature

vin_Feature::vin_Feature(const vin_Feature& featureA)
    : ert_RefCounter(), vlf_Feature(featureA), vin_NetFeatureFields(featureA) {}

vin_Feature::vin_Feature(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vin_Feature::operator=(const ebs_Object& objectA) {
  // ebs_assignAs gets the class row to test objectA against and this function's name for its error
  // message.
  return ebs_assignAs(*this, objectA, vin_featureRow(),
                      "ebs_Object& vin_Feature::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_Feature::pid() const { return vin_featureRow(); }

vlf_Feature& vin_Feature::operator=(const vlf_Feature& featureA) {
  // A vlf_Feature is routed through the ebs_Object assignment so that its class is tested the same
  // way.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vin_Feature& vin_Feature::operator=(const vin_Feature& featureA) {
  // Only the shared network fields are assigned, and assigning a feature to itself is skipped.
  if (this != &featureA) vin_NetFeatureFields::operator=(featureA);
  return *this;
}

esm_OutStream& vin_Feature::write(esm_OutStream& outA) const {
  // fieldsOf lists the fields in record order, and the same list drives both writing and reading.
  return vin_writeRecord(outA, *this, [](auto& fA, auto fieldA) { fieldsOf(fA, fieldA); });
}

esm_InStream& vin_Feature::read(esm_InStream& inA) {
  // The last lambda runs after reading; a float feature needs no conversion, so it does nothing.
  return vin_readRecord(
      inA, *this, [](auto& fA, auto fieldA) { fieldsOf(fA, fieldA); }, [](const vin_Feature&) {});
}

void vin_Feature::checkIntegrity() const {
  // The network must be a vin_Net whose front area equals the patch size and whose result area is
  // not empty.
  const vin_Net& net = checkedNet<vin_Net>(*this, vin_netRow(), kFloatCheck);
  checkAreas(*this, net.fArea(), net.rArea(), kFloatCheck);
}

vin_Image& vin_Feature::createImage(const vlf_Patch& patchA, vin_Image& mapA) const {
  const int32 w = patchA.width();
  const int32 h = patchA.height();
  mapA.size(w, h);
  float* out = mapA.pixels();
  // Plain map: each pixel is centred on 128 and scaled by 0.0078, so 200 gives 72 * 0.0078 =
  // 0.5616.
  if (!normalizeVarianceE) {
    forEachPixel(patchA, [&](int32 xA, int32 yA, uint8 pA) {
      out[yA * w + xA] = static_cast<float>(centred(pA)) * 0.0078f;
    });
    return mapA;
  }
  // Normalised map: raw pixels are stored while their sum and sum of squares are gathered, then
  // rescaled in place.
  float sum = 0.0f;
  float sq = 0.0f;
  forEachPixel(patchA, [&](int32 xA, int32 yA, uint8 pA) {
    const float p = pA;
    out[yA * w + xA] = p;
    sum += p;
    sq += p * p;
  });
  const int64 n = static_cast<int64>(w) * h;
  // n is taken in int64, and an empty patch returns before it is divided by.
  if (n == 0) return mapA;
  const float inv = static_cast<float>(1.0 / static_cast<double>(n));
  const float mean = sum * inv;
  // groundVarianceE is added and minVarianceE acts as a floor. A variance still not positive gives
  // scale 0 and an all-zero map. Example: pixels 0 and 2 give mean 1, variance 1 and values -1 and
  // 1.
  const float var = (sq * inv + groundVarianceE) - mean * mean;
  const float v = var < minVarianceE ? minVarianceE : var;
  const float s = v > 0.0f ? 1.0f / std::sqrt(v) : 0.0f;
  // The map holds n values row by row at width w, so a flat index reaches each one.
  for (int64 i = 0; i < n; ++i) out[i] = (out[i] - mean) * s;
  return mapA;
}

float vin_Feature::netActivity(const vlf_Patch& patchA) const {
  // The reference dynamic_cast throws std::bad_cast when the held object is not a vin_Net.
  const vin_Net& net = dynamic_cast<const vin_Net&>(netE.object(vin_netRow()));
  // A fresh map for each call means no state is kept between evaluations.
  vin_Image map;
  createImage(patchA, map);
  return factorE * net.activity(map);
}

float vin_Feature::activity(const vlf_Patch& patchA) const {
  // The quoted name becomes the prefix of the size-mismatch message.
  return activityOf(*this, patchA, "float vin_Feature::activity( const vlf_Patch& patchA ) const");
}

int32 vin_Feature::evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const {
  return evaluateOf(*this, patchA, opinionA);
}

void vin_Feature::roll(float) {
  // Always throws: a network feature can be neither rolled nor mirrored.
  throw ert_Error("%s:\nFunction is not implemented", "void vin_Feature::roll( float angleA )");
}

void vin_Feature::mirror(float) {
  throw ert_Error("%s:\nFunction is not implemented", "void vin_Feature::mirror( float angleA )");
}

// ---------------------------------------------------------------------------
// vin_Int8Feature

vin_Int8Feature::vin_Int8Feature(const vin_Int8Feature& featureA)
    : ert_RefCounter(), vlf_Feature(featureA), vin_NetFeatureFields(featureA) {}

vin_Int8Feature::vin_Int8Feature(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vin_Int8Feature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_int8FeatureRow(),
                      "ebs_Object& vin_Int8Feature::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_Int8Feature::pid() const { return vin_int8FeatureRow(); }

vlf_Feature& vin_Int8Feature::operator=(const vlf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vin_Int8Feature& vin_Int8Feature::operator=(const vin_Int8Feature& featureA) {
  if (this != &featureA) vin_NetFeatureFields::operator=(featureA);
  return *this;
}

esm_OutStream& vin_Int8Feature::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& fA, auto fieldA) { fieldsOf(fA, fieldA); });
}

esm_InStream& vin_Int8Feature::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& fA, auto fieldA) { fieldsOf(fA, fieldA); },
      [](vin_Int8Feature& featureA) {
        // After reading, a missing network, or one already of the int8 class, is kept as it is.
        const ebs_Object* net = featureA.netE.ptr();
        if (net == nullptr || net->pid().is(vin_int8NetRow())) return;
        // Any other class must be a float network; anything else, such as a vin_ImageSize, is
        // refused with its class name.
        const vin_Net* floatNet = ebs_objectAs<vin_Net>(*net, vin_netRow());
        if (floatNet == nullptr) {
          throw ert_Error("%s:\ninvalid network (%s)",
                          "esm_InStream& vin_Int8Feature::read( esm_InStream& inA )",
                          net->pid().name());
        }
        // The converted network is swapped into netE, so the feature ends up holding only the int8
        // version.
        ebs_ObjectRef twin = floatNet->convertToInt8();
        featureA.netE.swap(twin);
      });
}

void vin_Int8Feature::checkIntegrity() const {
  // These are the float feature's checks, made against vin_int8NetRow() with this class's message
  // prefix.
  const vin_Int8Net& net = checkedNet<vin_Int8Net>(*this, vin_int8NetRow(), kInt8Check);
  checkAreas(*this, net.fArea(), net.rArea(), kInt8Check);
}

vin_Int8Image& vin_Int8Feature::createImage(const vlf_Patch& patchA, vin_Int8Image& mapA) const {
  const int32 w = patchA.width();
  const int32 h = patchA.height();
  mapA.size(w, h);
  // A stored value v at exponent e stands for v * 2^e, so at -7 a centred pixel fits int8
  // directly: 200 is stored as 72.
  mapA.expE = -7;
  int8* out = mapA.pixels();
  int64 sum = 0;
  int64 squares = 0;
  forEachPixel(patchA, [&](int32 xA, int32 yA, uint8 pA) {
    const int32 c = centred(pA);
    out[yA * w + xA] = static_cast<int8>(c);
    sum += c;
    squares += c * c;
  });
  // Without normalisation, the centred values at exponent -7 are the result.
  if (!normalizeVarianceE) return mapA;
  const int64 n = static_cast<int64>(w) * h;
  if (n == 0) return mapA;
  const float count = static_cast<float>(n);
  // Mean and variance come from the centred values; the offset of 128 cancels in the variance and
  // in c - mean.
  const float mean = static_cast<float>(sum) / count;
  const float msq = static_cast<float>(squares) / count;
  const float v = (msq + groundVarianceE) - mean * mean;
  const float s0 = v > 0.0f ? 1.0f / std::sqrt(v) : 0.0f;
  // A flat (or undefined) patch has no scale to normalise by: it is zero at
  // any exponent.
  if (!(s0 > 0.0f) || std::isinf(s0)) {
    mapA.init(0, -7);
    return mapA;
  }
  float s = s0;
  int32 e = 0;
  // The scale is split as s * 2^e with s in (0.25, 0.5]. Small scales are doubled to at least 0.5,
  // and a scale above 0.5 is halved down to 0.5 or below. Example: 0.1 becomes 0.8 at e = -3, then
  // 0.4 at e = -2.
  while (s < 0.5f) {
    s *= 2.0f;
    --e;
  }
  while (s > 0.5f) {
    s *= 0.5f;
    ++e;
  }
  // The int8 layers take no positive exponent: a patch of variance below 4
  // is taken at exponent 0, where its values saturate.
  if (e > 0) {
    e = 0;
    // Example: v = 1 gives s0 = 1, which would be 0.5 at e = 1; it stays 1 at e = 0, so pixels 127
    // and 129 become -1 and 1.
    s = s0;
  }
  // Because s * 2^e equals s0, the value stored for c stands for (c - mean) * s0: with mean 128, c
  // = 153 is stored as 25 * 0.4 = 10 at e = -2, which stands for 2.5.
  mapA.expE = e;
  for (int64 i = 0; i < n; ++i) {
    const float t = (static_cast<float>(out[i]) - mean) * s;
    // With s at most 0.5, |c - mean| below 256 keeps t within 127.5, so the clamps catch the
    // rounding edge and the saturated exponent-0 case. Other values round under the current
    // rounding mode.
    if (t < -128.0f) {
      out[i] = -128;
    } else if (t > 127.0f) {
      out[i] = 127;
    } else {
      out[i] = static_cast<int8>(std::nearbyint(t));
    }
  }
  return mapA;
}

float vin_Int8Feature::netActivity(const vlf_Patch& patchA) const {
  // The reference dynamic_cast throws std::bad_cast when the held object is not a vin_Int8Net.
  const vin_Int8Net& net = dynamic_cast<const vin_Int8Net&>(netE.object(vin_int8NetRow()));
  vin_Int8Image map;
  createImage(patchA, map);
  return factorE * net.activity(map);
}

float vin_Int8Feature::activity(const vlf_Patch& patchA) const {
  return activityOf(*this, patchA, "float vin_Int8Feature::activity( const vlf_Patch& patchA ) const");
}

int32 vin_Int8Feature::evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const {
  return evaluateOf(*this, patchA, opinionA);
}

void vin_Int8Feature::roll(float) {
  throw ert_Error("%s:\nFunction is not implemented", "void vin_Int8Feature::roll( float angleA )");
}

// Always throws, as roll does.
void vin_Int8Feature::mirror(float) {
  throw ert_Error("%s:\nFunction is not implemented",
                  "void vin_Int8Feature::mirror( float angleA )");
}
