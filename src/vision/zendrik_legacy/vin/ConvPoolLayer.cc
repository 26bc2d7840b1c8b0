/*
 * Reads, writes, checks and runs the float and int8 convolution layers with max pooling. One field
 * list (convPoolFields) serves both record write and read, so both use the same keys in the same
 * order, and checkConvPoolShape serves both read and init. Each forward map first checks the
 * result block and the last window (checkConvPoolMaps), then walks eachPoolBlock, whose begin,
 * window and end callbacks reset the per-channel maxima, fold in every window's dot products and
 * store the result. The int8 layer runs the plain path or one of two SSE2 paths that init()
 * selects through weightsE, so init() must follow any change of its fields or weights; its scratch
 * goes onto the caller's stack and is popped before return.
 */
#include "vision/zendrik_legacy/vin/ConvPoolLayer.h"

#include <cfloat>
#include <limits>
#include <vector>

#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/LayerChecks.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// The full signatures serve as the function names in the fit errors of the forward maps.
const char* const kConvPoolFloatFwdMap =
    "void vin_BundledConvPoolFwdLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
    "const vin_Image& fImgA, vin_Image& rImgA ) const";
const char* const kConvPoolInt8FwdMap =
    "void vin_BundledConvPoolInt8Layer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
    "rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) const";

// The same callback type serves write and read, so a key added here is written and read at the
// same place; int8A moves "r exp" from last to first.
template <class Shape, class Arr, class Field>
void convPoolFields(Shape& shapeA, Arr& weightArrA, bool int8A, Field fieldA) {
  if (int8A) fieldA("r exp =            ", shapeA.rExpE);
  fieldA("f bundle =         ", shapeA.fBundleE);
  fieldA("r bundle =         ", shapeA.rBundleE);
  fieldA("kernel size =      ", shapeA.kernelSizeE);
  fieldA("f area =           ", shapeA.fAreaE);
  fieldA("conv step =        ", shapeA.convStepE);
  fieldA("pool size =        ", shapeA.poolSizeE);
  fieldA("pool steps =       ", shapeA.poolStepsE);
  fieldA("r area =           ", shapeA.rAreaE);
  fieldA("weight image arr = ", weightArrA);
  if (!int8A) fieldA("r exp =            ", shapeA.rExpE);
}

// As the convolution's checks (ConvLayer.cc).
template <class Arr>
void checkConvPoolShape(const vin_ConvPoolShape& shapeA, const Arr& weightArrA,
                        const char* functionA) {
  // Every size, count and step is checked first, so the products below only ever see values of at
  // least 0.
  vin_checkNotNegative(shapeA.fBundleE, "f bundle", functionA);
  vin_checkNotNegative(shapeA.rBundleE, "r bundle", functionA);
  vin_checkNotNegative(shapeA.kernelSizeE, "kernel size", functionA);
  vin_checkNotNegative(shapeA.fAreaE, "f area", functionA);
  vin_checkNotNegative(shapeA.convStepE, "conv step", functionA);
  vin_checkNotNegative(shapeA.poolSizeE, "pool size", functionA);
  vin_checkNotNegative(shapeA.poolStepsE, "pool steps", functionA);
  vin_checkNotNegative(shapeA.rAreaE, "r area", functionA);
  // n is the window's element count (f bundle times kernel width times height), the least number
  // of elements each of the first r bundle weight maps must hold.
  const int32 n = vin_windowElements(shapeA.fBundleE, shapeA.kernelSizeE, functionA);
  vin_checkWeightMaps(weightArrA, shapeA.rBundleE, n, functionA);
  // The result block is pool steps.w output positions of r bundle elements each, by pool steps.h
  // rows; for example steps (4, 3) and r bundle 8 give a block of 32 by 3. The width is formed in
  // int64 so that the product cannot wrap before the comparison.
  vin_checkResultArea(shapeA.rAreaE, static_cast<int64>(shapeA.poolStepsE.wE) * shapeA.rBundleE,
                      shapeA.poolStepsE.hE, shapeA.fAreaE, shapeA.rBundleE, functionA);
}

// Before a forward map writes: the result block fits into rImgA (else the
// fit error naming fwdMapA) and every window lies in fImgA (else the fit
// error of the window copy copyA).
template <class T>
void checkConvPoolMaps(const vin_ConvPoolShape& shapeA, const vin_Offset& fOffA,
                       const vin_Offset& rOffA, const eim_TmplImage<T>& fImgA,
                       const eim_TmplImage<T>& rImgA, const char* fwdMapA, const char* copyA) {
  // The block is checked before the windows, so a block that does not fit reports the forward
  // map's own name.
  const vin_ImageSize& steps = shapeA.poolStepsE;
  const vin_ImageSize& pool = shapeA.poolSizeE;
  vin_checkBlock(rImgA, rOffA, static_cast<int64>(steps.wE) * shapeA.rBundleE, steps.hE, fwdMapA);
  // With no output position or an empty pool, no window is ever copied, so the input is not
  // checked at all.
  if (steps.elements() == 0 || pool.elements() == 0) return;
  // The last window: output position (steps.w - 1, steps.h - 1), pool
  // column pool.w - 1 and row pool.h - 1.
  vin_checkWindows(
      fImgA, fOffA.xE, fOffA.yE,
      fOffA.xE +
          vin_boundedProduct(static_cast<int64>(steps.wE) * pool.wE - 1, shapeA.convStepE.xE),
      fOffA.yE +
          vin_boundedProduct(static_cast<int64>(steps.hE - 1) * pool.hE, shapeA.convStepE.yE) +
          pool.hE - 1,
      static_cast<int64>(shapeA.fBundleE) * shapeA.kernelSizeE.wE, shapeA.kernelSizeE.hE, copyA);
}

// For every output position in order: beginA(out) with the position's first
// result element, windowA(origin) for every window of its pool block in
// order, then endA(out). Only after checkConvPoolMaps.
template <class T, class Begin, class Window, class End>
void eachPoolBlock(const vin_ConvPoolShape& shapeA, const vin_Offset& fOffA,
                   const vin_Offset& rOffA, eim_TmplImage<T>& rImgA, Begin beginA, Window windowA,
                   End endA) {
  // The callbacks run strictly in this order for each position, and the float and plain int8 paths
  // rely on it: beginA resets, windowA accumulates, endA stores.
  const vin_ImageSize& steps = shapeA.poolStepsE;
  const vin_ImageSize& pool = shapeA.poolSizeE;
  const ets_Int2DVec& step = shapeA.convStepE;
  // Leaves out the row pointers of a block with no columns, where nothing would be written.
  if (steps.wE <= 0) return;
  for (int32 i = 0; i < steps.hE; ++i) {
    // Pointer to the first element of result row i of the block; every position of that row is
    // reached from it.
    T* row = vin_at(rImgA, rOffA.xE, rOffA.yE + i);
    for (int32 j = 0; j < steps.wE; ++j) {
      // Channel k of position j lies at out + k, so the r bundle results of one position are
      // adjacent.
      T* out = row + j * shapeA.rBundleE;
      beginA(out);
      for (int32 b = 0; b < pool.hE; ++b) {
        for (int32 a = 0; a < pool.wE; ++a) {
          // Within the input once checkConvPoolMaps has passed; the products
          // may exceed int32 only where a step is 0.
          windowA(vin_Offset(static_cast<int32>(fOffA.xE + (int64(j) * pool.wE + a) * step.xE),
                             static_cast<int32>(fOffA.yE + int64(i) * pool.hE * step.yE + b)));
        }
      }
      // Runs once per position even when the pool is empty, so that position still receives its
      // starting value.
      endA(out);
    }
  }
}

// The window is f bundle elements for each of the kernel's kw positions, by kh rows; f bundle 3
// and kernel size (5, 5) give 15 by 5, 75 elements.
vin_ImageSize windowSizeOf(const vin_ConvPoolShape& shapeA) {
  return vin_ImageSize(shapeA.fBundleE * shapeA.kernelSizeE.wE, shapeA.kernelSizeE.hE);
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_BundledConvPoolFwdLayer

ebs_Object& vin_BundledConvPoolFwdLayer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_bundledConvPoolFwdLayerRow(),
      "ebs_Object& vin_BundledConvPoolFwdLayer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledConvPoolFwdLayer::pid() const {
  return vin_bundledConvPoolFwdLayerRow();
}

esm_OutStream& vin_BundledConvPoolFwdLayer::write(esm_OutStream& outA) const {
  // The float layer passes false, so "r exp" is written last.
  return vin_writeRecord(outA, *this, [](auto& layerA, auto fieldA) {
    convPoolFields(layerA.shapeE, layerA.weightArrE, false, fieldA);
  });
}

// The whole record is read into the members first and only then checked; the float check leaves
// the weight exponents out.
esm_InStream& vin_BundledConvPoolFwdLayer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this,
      [](auto& layerA, auto fieldA) {
        convPoolFields(layerA.shapeE, layerA.weightArrE, false, fieldA);
      },
      [](const vin_BundledConvPoolFwdLayer& layerA) {
        checkConvPoolShape(layerA.shapeE, layerA.weightArrE,
                           "esm_InStream& vin_BundledConvPoolFwdLayer::read( esm_InStream& inA )");
      });
}

// Passes on to the object assignment, which checks the class of netA.
vin_Net& vin_BundledConvPoolFwdLayer::operator=(const vin_Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledConvPoolFwdLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                         const vin_Image& fImgA, vin_Image& rImgA) const {
  const vin_ConvPoolShape& shape = shapeE;
  // With no channels nothing is written, and neither map is checked.
  if (shape.rBundleE == 0) return;
  // Every check happens before the first write, so on a fit error rImgA is left unchanged.
  checkConvPoolMaps(shape, fOffA, rOffA, fImgA, rImgA, kConvPoolFloatFwdMap, vin_FLOAT_WINDOW_COPY);
  const vin_ImageSize windowSize = windowSizeOf(shape);
  vin_Image window;
  // One running maximum per channel, reused for each output position.
  std::vector<float> maxima(shape.rBundleE);
  eachPoolBlock(
      shape, fOffA, rOffA, rImgA, [&](float*) { maxima.assign(maxima.size(), -FLT_MAX); },
      [&](const vin_Offset& originA) {
        fImgA.getSubImage(originA, windowSize, window);
        for (int32 k = 0; k < shape.rBundleE; ++k) {
          const float value = window * weightArrE[k];
          // The test keeps a value unless the maximum is strictly larger: maximum 2 and value NaN
          // give 2 > NaN false, so NaN is kept; the next value 1 gives NaN > 1 false, so 1
          // replaces it.
          if (!(maxima[k] > value)) maxima[k] = value;
        }
      },
      [&](float* outA) { std::copy(maxima.begin(), maxima.end(), outA); });
}

ebs_ObjectRef vin_BundledConvPoolFwdLayer::convertToInt8() const {
  vin_Int8ImageArr weights;
  weightArrE.convertTo(weights);
  // The reference owns the new int8 layer; its init() checks the shape and the exponents of the
  // converted weights and prepares the int16 copy and the path.
  ebs_ObjectRef result(vin_bundledConvPoolInt8LayerRow());
  dynamic_cast<vin_BundledConvPoolInt8Layer&>(result.object(vin_bundledConvPoolInt8LayerRow()))
      .init(shapeE, weights);
  return result;
}

vin_BundledConvPoolFwdLayer& vin_BundledConvPoolFwdLayer::operator=(
    const vin_BundledConvPoolFwdLayer& layerA) {
  // The float assignment copies without checking; fields are checked only by read and init.
  if (this != &layerA) {
    shapeE = layerA.shapeE;
    weightArrE = layerA.weightArrE;
  }
  return *this;
}

// Kernel size, the areas, the pool fields and the weight maps keep their values.
void vin_BundledConvPoolFwdLayer::rawInit() {
  const vin_ConvPoolShape defaults;
  shapeE.fBundleE = defaults.fBundleE;
  shapeE.rBundleE = defaults.rBundleE;
  shapeE.convStepE = defaults.convStepE;
  shapeE.rExpE = defaults.rExpE;
}

void vin_BundledConvPoolFwdLayer::init(const vin_ConvPoolShape& shapeA,
                                       const vin_ImageArr& weightArrA) {
  // The check runs before any member changes, so a refused shape leaves the layer as it was.
  checkConvPoolShape(shapeA, weightArrA,
                     "void vin_BundledConvPoolFwdLayer::init( const vin_ConvPoolShape& shapeA, "
                     "const vin_ImageArr& weightArrA )");
  shapeE = shapeA;
  weightArrE = weightArrA;
}

// ---------------------------------------------------------------------------
// vin_BundledConvPoolInt8Layer

ebs_Object& vin_BundledConvPoolInt8Layer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_bundledConvPoolInt8LayerRow(),
      "ebs_Object& vin_BundledConvPoolInt8Layer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledConvPoolInt8Layer::pid() const {
  return vin_bundledConvPoolInt8LayerRow();
}

esm_OutStream& vin_BundledConvPoolInt8Layer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& layerA, auto fieldA) {
    convPoolFields(layerA.shapeE, layerA.weightArrE, true, fieldA);
  });
}

esm_InStream& vin_BundledConvPoolInt8Layer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this,
      [](auto& layerA, auto fieldA) {
        convPoolFields(layerA.shapeE, layerA.weightArrE, true, fieldA);
      },
      [](const vin_BundledConvPoolInt8Layer& layerA) {
        // check() also tests the weight exponents against r exp, which the float read does not.
        layerA.check("esm_InStream& vin_BundledConvPoolInt8Layer::read( esm_InStream& inA )");
      });
}

vin_Int8Net& vin_BundledConvPoolInt8Layer::operator=(const vin_Int8Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledConvPoolInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                          const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                          ebs_ObjectStack& stackA) const {
  const auto& shape = shapeE;
  // The map check is passed as a callback; when the returned flag is false, nothing else is
  // written.
  const bool channels = vin_startConvForward(
      weightArrE, shape.rBundleE, shape.rExpE, fImgA, rImgA, kConvPoolInt8FwdMap, [&] {
        checkConvPoolMaps(shape, fOffA, rOffA, fImgA, rImgA, kConvPoolInt8FwdMap,
                          vin_INT8_WINDOW_COPY);
      });
  if (!channels) return;
  // weightsE calls exactly one of the three paths, the one init() selected.
  weightsE.run([&] { fwdMapPlain(fOffA, rOffA, fImgA, rImgA, stackA); },
               [&] { fwdMapSSE01(fOffA, rOffA, fImgA, rImgA, stackA); },
               [&] { fwdMapSSE02(fOffA, rOffA, fImgA, rImgA, stackA); });
}

vin_BundledConvPoolInt8Layer& vin_BundledConvPoolInt8Layer::operator=(
    const vin_BundledConvPoolInt8Layer& layerA) {
  if (this != &layerA) {
    shapeE = layerA.shapeE;
    weightArrE = layerA.weightArrE;
  }
  // Runs on self-assignment too, so the int16 copy and the path always match the copied weights.
  init();
  return *this;
}

// Unlike the float layer, conv step keeps its value; resetting weightsE clears the smallest weight
// exponent and the path.
void vin_BundledConvPoolInt8Layer::rawInit() {
  const vin_ConvPoolShape defaults;
  shapeE.fBundleE = defaults.fBundleE;
  shapeE.rBundleE = defaults.rBundleE;
  shapeE.rExpE = defaults.rExpE;
  weightsE.reset();
}

void vin_BundledConvPoolInt8Layer::init() {
  check("void vin_BundledConvPoolInt8Layer::init()");
  // Each map contributes n = f bundle x kw x kh weights, the stride at which SSE01 finds map k in
  // the int16 copy.
  weightsE.prepare(weightArrE, shapeE.rBundleE,
                   shapeE.fBundleE * shapeE.kernelSizeE.wE * shapeE.kernelSizeE.hE, true);
}

void vin_BundledConvPoolInt8Layer::init(const vin_ConvPoolShape& shapeA,
                                        const vin_Int8ImageArr& weightArrA) {
  const char* function =
      "void vin_BundledConvPoolInt8Layer::init( const vin_ConvPoolShape& shapeA, const "
      "vin_Int8ImageArr& weightArrA )";
  // The arguments are checked before they are stored; init() then checks the stored copy again and
  // prepares the paths.
  checkConvPoolShape(shapeA, weightArrA, function);
  vin_checkWeightExps(weightArrA, shapeA.rBundleE, shapeA.rExpE, function);
  shapeE = shapeA;
  weightArrE = weightArrA;
  init();
}

void vin_BundledConvPoolInt8Layer::check(const char* functionA) const {
  checkConvPoolShape(shapeE, weightArrE, functionA);
  vin_checkWeightExps(weightArrE, shapeE.rBundleE, shapeE.rExpE, functionA);
}

void vin_BundledConvPoolInt8Layer::fwdMapPlain(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                               const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                               ebs_ObjectStack& stackA) const {
  const vin_ConvPoolShape& shape = shapeE;
  const vin_ImageSize windowSize = windowSizeOf(shape);
  // Two scratch objects are pushed, the window map and then the maxima, and removed together by
  // pop(2).
  vin_Int8Image& window = dynamic_cast<vin_Int8Image&>(stackA.push(vin_int8ImageRow()));
  int32* maxima = vin_pushIntArr(stackA, shape.rBundleE).arrPtr();
  eachPoolBlock(
      shape, fOffA, rOffA, rImgA,
      [&](int8*) { std::fill(maxima, maxima + shape.rBundleE, std::numeric_limits<int32>::min()); },
      [&](const vin_Offset& originA) {
        fImgA.getSubImage(originA, windowSize, window);
        for (int32 k = 0; k < shape.rBundleE; ++k) {
          // The maximum is taken over exact int32 sums and requantised only once per channel in
          // endA.
          maxima[k] = std::max(maxima[k], window * weightArrE[k]);
        }
      },
      [&](int8* outA) {
        for (int32 k = 0; k < shape.rBundleE; ++k) {
          outA[k] =
              vin_requantize(maxima[k], vin_shiftOf(shape.rExpE, fImgA.expE, weightArrE[k].expE));
        }
      });
  stackA.pop(2);
}

void vin_BundledConvPoolInt8Layer::fwdMapSSE01(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                               const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                               ebs_ObjectStack& stackA) const {
  const vin_ConvPoolShape& shape = shapeE;
  const vin_ImageSize windowSize = windowSizeOf(shape);
  const int32 n = windowSize.wE * windowSize.hE;
  int16* window = vin_pushShortArr(stackA, n).arrPtr();
  int32* maxima = vin_pushIntArr(stackA, shape.rBundleE).arrPtr();
  const int16* weights = weightsE.shortArrE.arrPtr();
  // One shift for every channel, taken from the smallest weight exponent of the int16 copy rather
  // than from each map.
  const int64 shift = vin_shiftOf(shape.rExpE, fImgA.expE, weightsE.minExpE);
  eachPoolBlock(
      shape, fOffA, rOffA, rImgA,
      [&](int8*) { std::fill(maxima, maxima + shape.rBundleE, std::numeric_limits<int32>::min()); },
      [&](const vin_Offset& originA) {
        fImgA.getSubImage(originA, windowSize, window);
        for (int32 k = 0; k < shape.rBundleE; ++k) {
          // Map k starts k * n values into the int16 copy; the offset is formed in int64.
          const int32 sum = vin_convSumSSE01(window, weights + static_cast<int64>(k) * n, n);
          maxima[k] = std::max(maxima[k], sum);
        }
      },
      [&](int8* outA) {
        for (int32 k = 0; k < shape.rBundleE; ++k) outA[k] = vin_requantize(maxima[k], shift);
      });
  stackA.pop(2);
}

void vin_BundledConvPoolInt8Layer::fwdMapSSE02(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                               const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                               ebs_ObjectStack& stackA) const {
  const vin_ConvPoolShape& shape = shapeE;
  const vin_ImageSize windowSize = windowSizeOf(shape);
  const int32 n = windowSize.wE * windowSize.hE;
  // Only the int16 window is pushed; the maxima are kept in the output bytes themselves.
  int16* window = vin_pushShortArr(stackA, n).arrPtr();
  const int16* weights = weightsE.shortArrE.arrPtr();
  const int64 shift = vin_shiftOf(shape.rExpE, fImgA.expE, weightsE.minExpE);
  int8* out = nullptr;
  eachPoolBlock(
      shape, fOffA, rOffA, rImgA,
      [&](int8* outA) {
        out = outA;
        // -128 is the lowest int8, so the first window's results can replace it, and an empty pool
        // block leaves it unchanged.
        std::fill(out, out + shape.rBundleE, static_cast<int8>(-128));
      },
      [&](const vin_Offset& originA) {
        fImgA.getSubImage(originA, windowSize, window);
        // Each call handles every channel of one window, writing into the same bytes of the
        // position at out.
        vin_convBytesSSE02(window, weights, n, shape.rBundleE, shift, true, out);
      },
      [](int8*) {});
  // A single pop, matching the single push above.
  stackA.pop();
}
