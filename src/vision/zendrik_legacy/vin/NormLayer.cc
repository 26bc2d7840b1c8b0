/*
 * Implements the float and int8 bundled normalisation layers. Each bundle of f bundle consecutive
 * values in a row is scaled by one over sqrt(sum of squares + ground). Both classes keep a
 * vin_NormShape. normFields gives the one key order used by both write and read, and
 * checkNormShape validates on init and after read. eachBundle checks both maps before calling a
 * per-bundle body. The float layer works in float; the int8 layer computes a fixed-point factor
 * per bundle with int8Factor and always marks its result at exponent -7. convertToInt8 copies the
 * shape into a new int8 layer.
 */
#include "vision/zendrik_legacy/vin/NormLayer.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/LayerChecks.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// With c = 2^(23+e)/d, (c*v) >> 16 equals 128 * (v*2^e)/d, so a result at exponent -7 holds the
// normalised real value.
constexpr int32 kNormResultExp = -7;

// Function signatures that name the caller in fit and exponent errors.
const char* const kNormFloatFwdMap =
    "void vin_BundledNormLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
    "const vin_Image& fImgA, vin_Image& rImgA ) const";
const char* const kNormInt8FwdMap =
    "void vin_BundledNormInt8Layer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
    "const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) const";

// One key/field list serves both write and read, so the order of fields in a record is the same in
// both directions.
template <class Shape, class Field>
void normFields(Shape& shapeA, Field fieldA) {
  fieldA("r area =    ", shapeA.rAreaE);
  fieldA("f bundle =  ", shapeA.fBundleE);
  fieldA("ground =    ", shapeA.groundE);
  fieldA("x bundles = ", shapeA.xBundlesE);
}

// No negative size or count; a ground below 0 (or not a number) would take
// the root of a negative number.
void checkNormShape(const vin_NormShape& shapeA, const char* functionA) {
  vin_checkNotNegative(shapeA.rAreaE, "r area", functionA);
  vin_checkNotNegative(shapeA.fBundleE, "f bundle", functionA);
  vin_checkNotNegative(shapeA.xBundlesE, "x bundles", functionA);
  // Written as !(>= 0) so that NaN fails the test as well as negative values.
  if (!(shapeA.groundE >= 0.0f)) {
    throw ert_Error("%s:\nground %g is negative or not a number", functionA,
                    static_cast<double>(shapeA.groundE));
  }
}

// Before a forward map writes: the rows of x bundles bundles lie in both
// maps, else the fit error naming functionA. Then bodyA(in, out) for every
// bundle, row by row.
template <class T, class Body>
void eachBundle(const vin_NormShape& shapeA, const vin_Offset& fOffA, const vin_Offset& rOffA,
                const eim_TmplImage<T>& fImgA, eim_TmplImage<T>& rImgA, const char* functionA,
                Body bodyA) {
  const int32 bundle = shapeA.fBundleE;
  // The product is taken in int64 so a large count times a large bundle cannot overflow int32
  // before the fit check.
  const int64 rowElements = static_cast<int64>(shapeA.xBundlesE) * bundle;
  const int32 rows = shapeA.rAreaE.hE;
  // With no elements or no rows it returns before the checks, so even an out-of-range offset is
  // accepted and nothing is written.
  if (rowElements == 0 || rows == 0) return;
  // Both maps are checked before the loop, so a failing fit throws with rImgA still untouched.
  vin_checkBlock(fImgA, fOffA, rowElements, rows, functionA);
  vin_checkBlock(rImgA, rOffA, rowElements, rows, functionA);
  for (int32 i = 0; i < rows; ++i) {
    const T* in = vin_at(fImgA, fOffA.xE, fOffA.yE + i);
    T* out = vin_at(rImgA, rOffA.xE, rOffA.yE + i);
    for (int32 j = 0; j < shapeA.xBundlesE; ++j) bodyA(in + j * bundle, out + j * bundle);
  }
}

// The int8 factor 2^(23 + e) / d rounded to nearest (ties to even) and
// saturated to the int32 range; 0 where d is not positive.
int64 int8Factor(int32 sumsqA, int32 expA, float groundA) {
  // 2^(2e) turns the integer sum of squares into the real one. For example, (64, 0) at -7 gives
  // 4096 / 16384 = 0.25, then d = sqrt(0.26) = 0.5099.
  const float square = std::ldexp(1.0f, 2 * expA);
  const double d = std::sqrt(static_cast<double>(static_cast<float>(sumsqA) * square + groundA));
  // Also catches a NaN d, which fails the comparison, giving a factor of 0 and so zero outputs.
  if (!(d > 0.0)) return 0;
  // 8388608 is 2^23; dividing by 2^-e gives 2^(23+e). This requires e in [-30, 0] so the shift
  // stays in range, which the int8 forward map checks first. For the example, 2^16 / 0.5099 =
  // 128525.
  const double c = std::nearbyint(8388608.0 / static_cast<double>(int32(1) << -expA) / d);
  // A tiny d (for example ground 1e-30 at exponent 0) makes c exceed int32; only the upper bound
  // is needed, since c is never negative here.
  if (c >= 2147483647.0) return 2147483647;
  return static_cast<int64>(c);
}

// The defaults of every field but the area.
void resetNormFields(vin_NormShape& shapeA) {
  // Values come from a default-constructed shape; rAreaE is deliberately left as it is.
  const vin_NormShape defaults;
  shapeA.fBundleE = defaults.fBundleE;
  shapeA.groundE = defaults.groundE;
  shapeA.xBundlesE = defaults.xBundlesE;
}

// Clamps to [-128, 127]; used after the rounding shift of the int8 forward map.
int8 saturatedByte(int64 vA) { return static_cast<int8>(vA < -128 ? -128 : (vA > 127 ? 127 : vA)); }

}  // namespace

// ---------------------------------------------------------------------------
// vin_BundledNormLayer

ebs_Object& vin_BundledNormLayer::operator=(const ebs_Object& objectA) {
  // The class row and the signature string drive the class check and its error message.
  return ebs_assignAs(*this, objectA, vin_bundledNormLayerRow(),
                      "ebs_Object& vin_BundledNormLayer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledNormLayer::pid() const { return vin_bundledNormLayerRow(); }

esm_OutStream& vin_BundledNormLayer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this,
                         [](auto& layerA, auto fieldA) { normFields(layerA.shapeE, fieldA); });
}

esm_InStream& vin_BundledNormLayer::read(esm_InStream& inA) {
  // The check lambda runs on the fields just read, so a negative count or a NaN or negative ground
  // is refused.
  return vin_readRecord(
      inA, *this, [](auto& layerA, auto fieldA) { normFields(layerA.shapeE, fieldA); },
      [](const vin_BundledNormLayer& layerA) {
        checkNormShape(layerA.shapeE,
                       "esm_InStream& vin_BundledNormLayer::read( esm_InStream& inA )");
      });
}

vin_Net& vin_BundledNormLayer::operator=(const vin_Net& netA) {
  // Routes through the ebs_Object assignment so the class check applies to vin_Net arguments too.
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledNormLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Image& fImgA, vin_Image& rImgA) const {
  const int32 bundle = shapeE.fBundleE;
  const float ground = shapeE.groundE;
  eachBundle(shapeE, fOffA, rOffA, fImgA, rImgA, kNormFloatFwdMap,
             [&](const float* inA, float* outA) {
               float sum = 0.0f;
               // The whole sum is formed before any output is written, so a bundle whose input and
               // output coincide is still scaled correctly.
               for (int32 c = 0; c < bundle; ++c) sum += inA[c] * inA[c];
               const float d = sum + ground;
               // d <= 0 happens only for an all-zero bundle with ground 0; NaN also fails the
               // comparison and yields zeros. Example: (-3, 4) with ground 0 gives d = 25, factor
               // 0.2, output (-0.6, 0.8).
               const float factor = d > 0.0f ? 1.0f / std::sqrt(d) : 0.0f;
               for (int32 c = 0; c < bundle; ++c) outA[c] = inA[c] * factor;
             });
}

ebs_ObjectRef vin_BundledNormLayer::convertToInt8() const {
  // The reference is created from the int8 class row; the cast object is then initialised with
  // this layer's shape, which init checks again.
  ebs_ObjectRef result(vin_bundledNormInt8LayerRow());
  dynamic_cast<vin_BundledNormInt8Layer&>(result.object(vin_bundledNormInt8LayerRow()))
      .init(shapeE);
  return result;
}

vin_BundledNormLayer& vin_BundledNormLayer::operator=(const vin_BundledNormLayer& layerA) {
  shapeE = layerA.shapeE;
  return *this;
}

// Only f bundle, ground and x bundles are reset; the area stays.
void vin_BundledNormLayer::rawInit() { resetNormFields(shapeE); }

void vin_BundledNormLayer::init(const vin_NormShape& shapeA) {
  // The check comes before the assignment, so a refused shape leaves the layer unchanged.
  checkNormShape(shapeA, "void vin_BundledNormLayer::init( const vin_NormShape& shapeA )");
  shapeE = shapeA;
}

// ---------------------------------------------------------------------------
// vin_BundledNormInt8Layer

ebs_Object& vin_BundledNormInt8Layer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_bundledNormInt8LayerRow(),
      "ebs_Object& vin_BundledNormInt8Layer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledNormInt8Layer::pid() const { return vin_bundledNormInt8LayerRow(); }

esm_OutStream& vin_BundledNormInt8Layer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this,
                         [](auto& layerA, auto fieldA) { normFields(layerA.shapeE, fieldA); });
}

esm_InStream& vin_BundledNormInt8Layer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& layerA, auto fieldA) { normFields(layerA.shapeE, fieldA); },
      [](const vin_BundledNormInt8Layer& layerA) {
        checkNormShape(layerA.shapeE,
                       "esm_InStream& vin_BundledNormInt8Layer::read( esm_InStream& inA )");
      });
}

vin_Int8Net& vin_BundledNormInt8Layer::operator=(const vin_Int8Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledNormInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                      const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                      ebs_ObjectStack&) const {
  const int32 exp = fImgA.expE;
  // The exponent is checked before any element is touched, because int8Factor shifts by -exp.
  vin_checkExp(exp, kNormInt8FwdMap, "input");
  const int32 bundle = shapeE.fBundleE;
  const float ground = shapeE.groundE;
  eachBundle(shapeE, fOffA, rOffA, fImgA, rImgA, kNormInt8FwdMap, [&](const int8* inA, int8* outA) {
    // The integer sum of squares of the bundle feeds one factor shared by all its values.
    const int64 factor = int8Factor(ebs_dotProduct(inA, inA, bundle), exp, ground);
    for (int32 c = 0; c < bundle; ++c) {
      // Adding 2^15 then shifting right 16 rounds halves upward. For example, 128525 * 64 + 32768
      // = 8258368, and >> 16 gives 126. At exponent 0, v = 1 gives 128 and saturates to 127, while
      // v = -1 gives -128.
      outA[c] = saturatedByte((factor * inA[c] + 0x8000) >> 16);
    }
  });
  // Set after eachBundle returns, so it is -7 even when there are no bundles; a throwing check
  // leaves the exponent as it was.
  rImgA.expE = kNormResultExp;
}

vin_BundledNormInt8Layer& vin_BundledNormInt8Layer::operator=(
    const vin_BundledNormInt8Layer& layerA) {
  // Copies only the shape, the layer's single field.
  shapeE = layerA.shapeE;
  return *this;
}

void vin_BundledNormInt8Layer::rawInit() { resetNormFields(shapeE); }

void vin_BundledNormInt8Layer::init(const vin_NormShape& shapeA) {
  checkNormShape(shapeA, "void vin_BundledNormInt8Layer::init( const vin_NormShape& shapeA )");
  shapeE = shapeA;
}
