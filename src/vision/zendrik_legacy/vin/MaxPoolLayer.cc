/*
 * Implements the float and int8 bundled max-pooling layers, which share one shape record, one
 * field list and one block walker. Both write and read their records through maxPoolFields, and
 * read then applies checkMaxPoolShape, the same check init runs before storing a shape. Each
 * forward map passes its shape, offsets and images to eachMaxPoolBlock, which checks the bounds
 * once before writing and then calls a per-position body that fills f bundle consecutive result
 * elements. convertToInt8 builds the int8 layer from the float layer's shape through that layer's
 * init.
 */
#include "vision/zendrik_legacy/vin/MaxPoolLayer.h"

#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/LayerChecks.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// Passed as functionA, so a fit error names the forward map that failed.
const char* const kMaxPoolFloatFwdMap =
    "void vin_BundledMaxPoolLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
    "const vin_Image& fImgA, vin_Image& rImgA ) const";
const char* const kMaxPoolInt8FwdMap =
    "void vin_BundledMaxPoolInt8Layer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
    "const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) const";

// Both write and read use this one list, so its order is the record's field order in both
// directions; reordering it changes the stream format.
template <class Shape, class Field>
void maxPoolFields(Shape& shapeA, Field fieldA) {
  fieldA("f bundle =  ", shapeA.fBundleE);
  fieldA("f area =    ", shapeA.fAreaE);
  fieldA("pool area = ", shapeA.poolAreaE);
  fieldA("step =      ", shapeA.stepE);
  fieldA("r area =    ", shapeA.rAreaE);
  fieldA("steps =     ", shapeA.stepsE);
}

// No negative value, and a result area that holds the written block and no
// more elements than the field area.
void checkMaxPoolShape(const vin_MaxPoolShape& shapeA, const char* functionA) {
  vin_checkNotNegative(shapeA.fBundleE, "f bundle", functionA);
  vin_checkNotNegative(shapeA.fAreaE, "f area", functionA);
  vin_checkNotNegative(shapeA.poolAreaE, "pool area", functionA);
  vin_checkNotNegative(shapeA.stepE, "step", functionA);
  vin_checkNotNegative(shapeA.rAreaE, "r area", functionA);
  vin_checkNotNegative(shapeA.stepsE, "steps", functionA);
  // The written block is steps.w * f bundle elements wide and steps.h rows high, e.g. steps (4,3)
  // with f bundle 8 gives 32 x 3; the width is int64 so the product cannot wrap.
  vin_checkResultArea(shapeA.rAreaE, static_cast<int64>(shapeA.stepsE.wE) * shapeA.fBundleE,
                      shapeA.stepsE.hE, shapeA.fAreaE, 1, functionA);
}

// Before a forward map writes: the result block fits into rImgA and every
// pooling block lies in fImgA, else the fit error naming functionA. Then
// bodyA(origin, out) for every output position in order: the block's
// origin and the position's first result element.
template <class T, class Body>
void eachMaxPoolBlock(const vin_MaxPoolShape& shapeA, const vin_Offset& fOffA,
                      const vin_Offset& rOffA, const eim_TmplImage<T>& fImgA,
                      eim_TmplImage<T>& rImgA, const char* functionA, Body bodyA) {
  const int32 bundle = shapeA.fBundleE;
  const vin_ImageSize& steps = shapeA.stepsE;
  // Nothing is written with zero channels or zero columns, so this returns before any check and
  // even an empty image passes.
  if (bundle == 0 || steps.wE == 0) return;
  // Checked before the zero-row return, so a zero-row call still checks the result block.
  vin_checkBlock(rImgA, rOffA, static_cast<int64>(steps.wE) * bundle, steps.hE, functionA);
  // Horizontal step in elements, not positions: step.x 2 with f bundle 8 moves 16 elements per
  // output column.
  const int64 stepX = static_cast<int64>(shapeA.stepE.xE) * bundle;
  if (steps.hE == 0) return;
  // Checks the window range from the first origin to the last, fOff + (steps - 1) * step, each
  // window pool.w * f bundle wide; e.g. steps.w 4, stepX 16 and pool.w 3 put the last origin at
  // fOff.x + 48, reaching 24 elements further.
  vin_checkWindows(fImgA, fOffA.xE, fOffA.yE, fOffA.xE + vin_boundedProduct(steps.wE - 1, stepX),
                   fOffA.yE + vin_boundedProduct(steps.hE - 1, shapeA.stepE.yE),
                   static_cast<int64>(shapeA.poolAreaE.wE) * bundle, shapeA.poolAreaE.hE,
                   functionA);
  for (int32 i = 0; i < steps.hE; ++i) {
    // Start of result row rOff.y + i; position j owns the f bundle elements from out + j * f
    // bundle.
    T* out = vin_at(rImgA, rOffA.xE, rOffA.yE + i);
    for (int32 j = 0; j < steps.wE; ++j) {
      // Origin of block (i, j): j = 2 with stepX 16 gives x = fOff.x + 32; the int32 cast comes
      // after the window check above has bounded every origin.
      bodyA(vin_Offset(static_cast<int32>(fOffA.xE + j * stepX), fOffA.yE + i * shapeA.stepE.yE),
            out + j * bundle);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_BundledMaxPoolLayer

ebs_Object& vin_BundledMaxPoolLayer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_bundledMaxPoolLayerRow(),
      "ebs_Object& vin_BundledMaxPoolLayer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledMaxPoolLayer::pid() const { return vin_bundledMaxPoolLayerRow(); }

esm_OutStream& vin_BundledMaxPoolLayer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this,
                         [](auto& layerA, auto fieldA) { maxPoolFields(layerA.shapeE, fieldA); });
}

esm_InStream& vin_BundledMaxPoolLayer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& layerA, auto fieldA) { maxPoolFields(layerA.shapeE, fieldA); },
      [](const vin_BundledMaxPoolLayer& layerA) {
        checkMaxPoolShape(layerA.shapeE,
                          "esm_InStream& vin_BundledMaxPoolLayer::read( esm_InStream& inA )");
      });
}

vin_Net& vin_BundledMaxPoolLayer::operator=(const vin_Net& netA) {
  // Goes through the class-checked ebs_Object assignment, so only an object that ebs_assignAs
  // accepts for this class is copied.
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledMaxPoolLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                     const vin_Image& fImgA, vin_Image& rImgA) const {
  const int32 bundle = shapeE.fBundleE;
  // Within a block, the next position of the same channel lies f bundle elements to the right and
  // the next row one row down; with f bundle 8, channel c at x is next found at x + 8.
  const ets_Int2DVec channelStep(bundle, 1);
  eachMaxPoolBlock(shapeE, fOffA, rOffA, fImgA, rImgA, kMaxPoolFloatFwdMap,
                   [&](const vin_Offset& originA, float* outA) {
                     for (int32 c = 0; c < bundle; ++c) {
                       // Adding c picks channel c inside the block's first position, so each of
                       // the f bundle maxima covers only its own channel.
                       outA[c] = fImgA.max(vin_Offset(originA.xE + c, originA.yE), channelStep,
                                           shapeE.poolAreaE);
                     }
                   });
}

ebs_ObjectRef vin_BundledMaxPoolLayer::convertToInt8() const {
  ebs_ObjectRef result(vin_bundledMaxPoolInt8LayerRow());
  // The new object's init checks the shape again before storing it.
  dynamic_cast<vin_BundledMaxPoolInt8Layer&>(result.object(vin_bundledMaxPoolInt8LayerRow()))
      .init(shapeE);
  return result;
}

vin_BundledMaxPoolLayer& vin_BundledMaxPoolLayer::operator=(const vin_BundledMaxPoolLayer& layerA) {
  // The shape is all the state this layer copies.
  shapeE = layerA.shapeE;
  return *this;
}

void vin_BundledMaxPoolLayer::init(const vin_MaxPoolShape& shapeA) {
  // Checking before assigning leaves the old shape in place when the check throws.
  checkMaxPoolShape(shapeA, "void vin_BundledMaxPoolLayer::init( const vin_MaxPoolShape& shapeA )");
  shapeE = shapeA;
}

// ---------------------------------------------------------------------------
// vin_BundledMaxPoolInt8Layer

ebs_Object& vin_BundledMaxPoolInt8Layer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_bundledMaxPoolInt8LayerRow(),
      "ebs_Object& vin_BundledMaxPoolInt8Layer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledMaxPoolInt8Layer::pid() const {
  return vin_bundledMaxPoolInt8LayerRow();
}

esm_OutStream& vin_BundledMaxPoolInt8Layer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this,
                         [](auto& layerA, auto fieldA) { maxPoolFields(layerA.shapeE, fieldA); });
}

esm_InStream& vin_BundledMaxPoolInt8Layer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& layerA, auto fieldA) { maxPoolFields(layerA.shapeE, fieldA); },
      [](const vin_BundledMaxPoolInt8Layer& layerA) {
        checkMaxPoolShape(layerA.shapeE,
                          "esm_InStream& vin_BundledMaxPoolInt8Layer::read( esm_InStream& inA )");
      });
}

vin_Int8Net& vin_BundledMaxPoolInt8Layer::operator=(const vin_Int8Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledMaxPoolInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                         const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                         ebs_ObjectStack&) const {
  const int32 bundle = shapeE.fBundleE;
  const vin_ImageSize& pool = shapeE.poolAreaE;
  // Taken before the walk; max-pooling moves values unchanged, so the result keeps the input's
  // scale.
  const int32 exp = fImgA.expE;
  eachMaxPoolBlock(shapeE, fOffA, rOffA, fImgA, rImgA, kMaxPoolInt8FwdMap,
                   [&](const vin_Offset& originA, int8* outA) {
                     // 3 x 3 and 2 x 2 blocks go to dedicated routines and any other size to the
                     // general maxBundle; each gets the same origin, channel count and output
                     // pointer.
                     if (pool.wE == 3 && pool.hE == 3) {
                       fImgA.maxBundle3x3(originA, bundle, outA);
                     } else if (pool.wE == 2 && pool.hE == 2) {
                       fImgA.maxBundle2x2(originA, bundle, outA);
                     } else {
                       fImgA.maxBundle(originA, bundle, pool, outA);
                     }
                   });
  // Set even when the walker returned early and wrote nothing, e.g. with f bundle 0.
  rImgA.expE = exp;
}

vin_BundledMaxPoolInt8Layer& vin_BundledMaxPoolInt8Layer::operator=(
    const vin_BundledMaxPoolInt8Layer& layerA) {
  shapeE = layerA.shapeE;
  return *this;
}

void vin_BundledMaxPoolInt8Layer::init(const vin_MaxPoolShape& shapeA) {
  // Checking before assigning leaves the old shape in place when the check throws.
  checkMaxPoolShape(shapeA,
                    "void vin_BundledMaxPoolInt8Layer::init( const vin_MaxPoolShape& shapeA )");
  shapeE = shapeA;
}
