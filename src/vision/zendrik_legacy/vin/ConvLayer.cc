/*
 * Implements the float and int8 bundled convolution layers: validation, stream records, conversion
 * from float to int8, and the forward map. For each output position, the forward map takes an
 * input window and combines it with each of rBundle weight maps into rBundle results placed next
 * to each other. Both classes share one field list for read and write, one shape check, one fit
 * check and one position loop. The int8 layer must run init() to derive its window sizes and
 * prepare its packed weights before fwdMap. Its assignment and its init overloads all end in
 * init(), and fwdMap then picks a plain or an SSE path through weightsE.run.
 */
#include "vision/zendrik_legacy/vin/ConvLayer.h"

#include <limits>

#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/LayerChecks.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

const char* const kConvFloatFwdMap =
    "void vin_BundledConvLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, const "
    "vin_Image& fImgA, vin_Image& rImgA ) const";
const char* const kConvInt8FwdMap =
    "void vin_BundledConvInt8Layer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
    "const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) const";

// A spacing other than 1 on either axis makes the window a gathered grid instead of a contiguous
// block. This selects a different copy routine and a larger input area.
bool spacedKernel(const vin_ConvShape& shapeA) {
  return shapeA.kernelSpacingE.xE != 1 || shapeA.kernelSpacingE.yE != 1;
}

// The fields of both classes in written order; the int8 layer writes r exp
// first.
template <class Shape, class Arr, class Field>
void convFields(Shape& shapeA, Arr& weightArrA, bool int8A, Field fieldA) {
  if (int8A) fieldA("r exp =            ", shapeA.rExpE);
  fieldA("f bundle =         ", shapeA.fBundleE);
  fieldA("r bundle =         ", shapeA.rBundleE);
  fieldA("kernel size =      ", shapeA.kernelSizeE);
  fieldA("kernel spacing =   ", shapeA.kernelSpacingE);
  fieldA("f area =           ", shapeA.fAreaE);
  fieldA("step =             ", shapeA.stepE);
  fieldA("r size =           ", shapeA.rSizeE);
  fieldA("r area =           ", shapeA.rAreaE);
  fieldA("weight image arr = ", weightArrA);
  if (!int8A) fieldA("r exp =            ", shapeA.rExpE);
}

// What the forward maps rely on: no negative value, windows and window
// steps within the int32 range, r bundle weight maps of a window's elements
// at least, and a result area that holds the written block and no more
// than r bundle times the field area.
template <class Arr>
void checkConvShape(const vin_ConvShape& shapeA, const Arr& weightArrA, const char* functionA) {
  vin_checkNotNegative(shapeA.fBundleE, "f bundle", functionA);
  vin_checkNotNegative(shapeA.rBundleE, "r bundle", functionA);
  vin_checkNotNegative(shapeA.kernelSizeE, "kernel size", functionA);
  vin_checkNotNegative(shapeA.kernelSpacingE, "kernel spacing", functionA);
  vin_checkNotNegative(shapeA.fAreaE, "f area", functionA);
  vin_checkNotNegative(shapeA.stepE, "step", functionA);
  vin_checkNotNegative(shapeA.rSizeE, "r size", functionA);
  vin_checkNotNegative(shapeA.rAreaE, "r area", functionA);
  const int32 n = vin_windowElements(shapeA.fBundleE, shapeA.kernelSizeE, functionA);
  // The product is taken in int64 because fBundle times step.x is the x distance between
  // neighbouring windows, and eachConvPosition later keeps it in int32. For example, fBundle 3 and
  // step.x 2 give a window step of 6 elements.
  if (static_cast<int64>(shapeA.fBundleE) * shapeA.stepE.xE > std::numeric_limits<int32>::max()) {
    throw ert_Error("%s:\nthe window step of f bundle %i and step %i exceeds the int32 range",
                    functionA, shapeA.fBundleE, shapeA.stepE.xE);
  }
  vin_checkWeightMaps(weightArrA, shapeA.rBundleE, n, functionA);
  // The result block width is r size width times r bundle. For example, 10 positions with 4
  // results each give 40 columns, and the product is computed in int64 before it is compared.
  vin_checkResultArea(shapeA.rAreaE, static_cast<int64>(shapeA.rSizeE.wE) * shapeA.rBundleE,
                      shapeA.rSizeE.hE, shapeA.fAreaE, shapeA.rBundleE, functionA);
}

// Before a forward map writes: the result block fits into rImgA (else the
// fit error naming fwdMapA) and every window lies in fImgA (else the fit
// error of the window copy, contiguousA or gatheredA).
template <class T>
void checkConvMaps(const vin_ConvShape& shapeA, const vin_Offset& fOffA, const vin_Offset& rOffA,
                   const eim_TmplImage<T>& fImgA, const eim_TmplImage<T>& rImgA,
                   const char* fwdMapA, const char* contiguousA, const char* gatheredA) {
  const int32 positions = shapeA.rSizeE.wE;
  // The block check comes first and also runs for an empty result, before the early return below.
  vin_checkBlock(rImgA, rOffA, static_cast<int64>(positions) * shapeA.rBundleE, shapeA.rSizeE.hE,
                 fwdMapA);
  const int64 bundle = shapeA.fBundleE;
  const vin_ImageSize& kernel = shapeA.kernelSizeE;
  int64 areaW = bundle * kernel.wE;
  int64 areaH = kernel.hE;
  const char* form = contiguousA;
  if (spacedKernel(shapeA)) {
    const ets_Int2DVec& spacing = shapeA.kernelSpacingE;
    // For a spaced kernel the input area is the span from the first to the last sampled element.
    // With bundle 2, kernel 3x3 and spacing 2x2 that is 2*(2*2+1)=10 wide and 2*2+1=5 high, where
    // a contiguous window would be 6x3.
    areaW = bundle * ((kernel.wE - int64(1)) * spacing.xE + 1);
    areaH = (kernel.hE - int64(1)) * spacing.yE + 1;
    form = gatheredA;
  }
  // With no positions or no rows there is no window to read, so only the block check applies.
  if (positions == 0 || shapeA.rSizeE.hE == 0) return;
  // Checks the window at the first origin and the window at the last origin. The last origin is
  // (positions-1) window steps to the right and (rows-1) steps of step.y down, both measured from
  // fOffA.
  vin_checkWindows(fImgA, fOffA.xE, fOffA.yE,
                   fOffA.xE + vin_boundedProduct(positions - 1, bundle * shapeA.stepE.xE),
                   fOffA.yE + vin_boundedProduct(shapeA.rSizeE.hE - 1, shapeA.stepE.yE), areaW,
                   areaH, form);
}

// bodyA(origin, out) for every output position in order: the window origin
// in the input and the position's first result element. Only after
// checkConvMaps.
template <class T, class Body>
void eachConvPosition(const vin_ConvShape& shapeA, const vin_Offset& fOffA, const vin_Offset& rOffA,
                      eim_TmplImage<T>& rImgA, Body bodyA) {
  // For each row i, results start at column rOffA.x of row rOffA.y+i. Position j writes its
  // rBundle results from out + j*rBundle. With fBundle 2, step.x 1 and rBundle 4, position 3 reads
  // from x = fOffA.x + 6 and writes from out + 12.
  if (shapeA.rSizeE.wE <= 0) return;
  const int32 stepX = shapeA.fBundleE * shapeA.stepE.xE;
  for (int32 i = 0; i < shapeA.rSizeE.hE; ++i) {
    T* out = vin_at(rImgA, rOffA.xE, rOffA.yE + i);
    for (int32 j = 0; j < shapeA.rSizeE.wE; ++j) {
      bodyA(vin_Offset(fOffA.xE + j * stepX, fOffA.yE + i * shapeA.stepE.yE),
            out + j * shapeA.rBundleE);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_BundledConvLayer

ebs_Object& vin_BundledConvLayer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_bundledConvLayerRow(),
                      "ebs_Object& vin_BundledConvLayer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledConvLayer::pid() const { return vin_bundledConvLayerRow(); }

esm_OutStream& vin_BundledConvLayer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& layerA, auto fieldA) {
    convFields(layerA.shapeE, layerA.weightArrE, false, fieldA);
  });
}

esm_InStream& vin_BundledConvLayer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this,
      [](auto& layerA, auto fieldA) {
        convFields(layerA.shapeE, layerA.weightArrE, false, fieldA);
      },
      [](const vin_BundledConvLayer& layerA) {
        checkConvShape(layerA.shapeE, layerA.weightArrE,
                       "esm_InStream& vin_BundledConvLayer::read( esm_InStream& inA )");
      });
}

vin_Net& vin_BundledConvLayer::operator=(const vin_Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledConvLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Image& fImgA, vin_Image& rImgA) const {
  const vin_ConvShape& shape = shapeE;
  // With no result maps the method returns before any fit check, so it writes nothing even if the
  // offsets do not fit.
  if (shape.rBundleE == 0) return;
  checkConvMaps(shape, fOffA, rOffA, fImgA, rImgA, kConvFloatFwdMap, vin_FLOAT_WINDOW_COPY,
                vin_FLOAT_WINDOW_GATHER);
  const vin_ImageSize windowSize(shape.fBundleE * shape.kernelSizeE.wE, shape.kernelSizeE.hE);
  const bool spaced = spacedKernel(shape);
  // One window image is reused for every position. The contiguous path copies a windowSize block,
  // and the spaced path gathers kernel-size samples at the given spacing.
  vin_Image window;
  eachConvPosition(shape, fOffA, rOffA, rImgA, [&](const vin_Offset& originA, float* outA) {
    if (spaced) {
      fImgA.getSubImage(originA, shape.kernelSpacingE, shape.kernelSizeE, shape.fBundleE, window);
    } else {
      fImgA.getSubImage(originA, windowSize, window);
    }
    // Result element k of the position is the product of the window and weight map k.
    for (int32 k = 0; k < shape.rBundleE; ++k) outA[k] = window * weightArrE[k];
  });
}

ebs_ObjectRef vin_BundledConvLayer::convertToInt8() const {
  vin_Int8ImageArr weights;
  weightArrE.convertTo(weights);
  // The int8 layer is created through the registry row, and the dynamic_cast throws std::bad_cast
  // if the created object is not that class. Its init validates the shape again against the
  // converted weights and then prepares them.
  ebs_ObjectRef result(vin_bundledConvInt8LayerRow());
  dynamic_cast<vin_BundledConvInt8Layer&>(result.object(vin_bundledConvInt8LayerRow()))
      .init(shapeE, weights);
  return result;
}

vin_BundledConvLayer& vin_BundledConvLayer::operator=(const vin_BundledConvLayer& layerA) {
  if (this != &layerA) {
    shapeE = layerA.shapeE;
    weightArrE = layerA.weightArrE;
  }
  return *this;
}

// Only these five fields are taken from a default vin_ConvShape. The kernel size, f area, r size,
// r area and the weights keep their values.
void vin_BundledConvLayer::rawInit() {
  const vin_ConvShape defaults;
  shapeE.fBundleE = defaults.fBundleE;
  shapeE.rBundleE = defaults.rBundleE;
  shapeE.kernelSpacingE = defaults.kernelSpacingE;
  shapeE.stepE = defaults.stepE;
  shapeE.rExpE = defaults.rExpE;
}

void vin_BundledConvLayer::init(const vin_ConvShape& shapeA, const vin_ImageArr& weightArrA) {
  // Validation happens before either member is assigned, so a failing check leaves the layer as it
  // was.
  checkConvShape(shapeA, weightArrA,
                 "void vin_BundledConvLayer::init( const vin_ConvShape& shapeA, const "
                 "vin_ImageArr& weightArrA )");
  shapeE = shapeA;
  weightArrE = weightArrA;
}

// ---------------------------------------------------------------------------
// vin_BundledConvInt8Layer

ebs_Object& vin_BundledConvInt8Layer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_bundledConvInt8LayerRow(),
      "ebs_Object& vin_BundledConvInt8Layer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_BundledConvInt8Layer::pid() const { return vin_bundledConvInt8LayerRow(); }

esm_OutStream& vin_BundledConvInt8Layer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& layerA, auto fieldA) {
    convFields(layerA.shapeE, layerA.weightArrE, true, fieldA);
  });
}

esm_InStream& vin_BundledConvInt8Layer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this,
      [](auto& layerA, auto fieldA) { convFields(layerA.shapeE, layerA.weightArrE, true, fieldA); },
      [](const vin_BundledConvInt8Layer& layerA) {
        layerA.check("esm_InStream& vin_BundledConvInt8Layer::read( esm_InStream& inA )");
      });
}

vin_Int8Net& vin_BundledConvInt8Layer::operator=(const vin_Int8Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_BundledConvInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                      const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                      ebs_ObjectStack& stackA) const {
  const auto& shape = shapeE;
  // The fit check is handed over as a callback. A false result ends the call with nothing more to
  // write.
  const bool channels = vin_startConvForward(
      weightArrE, shape.rBundleE, shape.rExpE, fImgA, rImgA, kConvInt8FwdMap, [&] {
        checkConvMaps(shape, fOffA, rOffA, fImgA, rImgA, kConvInt8FwdMap, vin_INT8_WINDOW_COPY,
                      vin_INT8_WINDOW_GATHER);
      });
  if (!channels) return;
  // The weightsE.run call chooses one of the three bodies: the plain path, which also handles
  // spaced kernels, or one of the two SSE paths. Both SSE paths copy only contiguous windows.
  weightsE.run([&] { fwdMapPlain(fOffA, rOffA, fImgA, rImgA, stackA); },
               [&] { fwdMapSSE01(fOffA, rOffA, fImgA, rImgA, stackA); },
               [&] { fwdMapSSE02(fOffA, rOffA, fImgA, rImgA, stackA); });
}

vin_BundledConvInt8Layer& vin_BundledConvInt8Layer::operator=(
    const vin_BundledConvInt8Layer& layerA) {
  if (this != &layerA) {
    shapeE = layerA.shapeE;
    weightArrE = layerA.weightArrE;
  }
  // Runs even on self-assignment. It checks the copied shape again, derives the window sizes and
  // prepares the weights, which the fwdMap paths need.
  init();
  return *this;
}

void vin_BundledConvInt8Layer::rawInit() {
  const vin_ConvShape defaults;
  shapeE.fBundleE = defaults.fBundleE;
  shapeE.rBundleE = defaults.rBundleE;
  shapeE.kernelSpacingE = defaults.kernelSpacingE;
  shapeE.stepE = defaults.stepE;
  shapeE.rExpE = defaults.rExpE;
  // Clears the prepared weights and derives the sizes from the reset shape, so the derived members
  // match shapeE.
  weightsE.reset();
  deriveSizes();
}

void vin_BundledConvInt8Layer::init() {
  check("void vin_BundledConvInt8Layer::init()");
  deriveSizes();
  // The prepared weights get the window length and a flag that says whether the kernel is
  // contiguous.
  weightsE.prepare(weightArrE, shapeE.rBundleE, subImageLenE, !spacedKernel(shapeE));
}

void vin_BundledConvInt8Layer::init(const vin_ConvShape& shapeA,
                                    const vin_Int8ImageArr& weightArrA) {
  const char* function =
      "void vin_BundledConvInt8Layer::init( const vin_ConvShape& shapeA, const vin_Int8ImageArr& "
      "weightArrA )";
  checkConvShape(shapeA, weightArrA, function);
  // On top of the shape check, the weight exponents are checked against r bundle and r exp before
  // anything is assigned. init() then runs both checks again on the stored values.
  vin_checkWeightExps(weightArrA, shapeA.rBundleE, shapeA.rExpE, function);
  shapeE = shapeA;
  weightArrE = weightArrA;
  init();
}

void vin_BundledConvInt8Layer::deriveSizes() {
  // Example: fBundle 2, kernel 3x3 and step (2,1) give a 6x3 window, a bundle step of (4,1) and a
  // window length of 18.
  subImageSizeE = vin_ImageSize(shapeE.fBundleE * shapeE.kernelSizeE.wE, shapeE.kernelSizeE.hE);
  bundleStepE = ets_Int2DVec(shapeE.fBundleE * shapeE.stepE.xE, shapeE.stepE.yE);
  subImageLenE = subImageSizeE.wE * subImageSizeE.hE;
}

void vin_BundledConvInt8Layer::check(const char* functionA) const {
  checkConvShape(shapeE, weightArrE, functionA);
  vin_checkWeightExps(weightArrE, shapeE.rBundleE, shapeE.rExpE, functionA);
}

void vin_BundledConvInt8Layer::fwdMapPlain(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                           const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                           ebs_ObjectStack& stackA) const {
  const vin_ConvShape& shape = shapeE;
  // The scratch window comes from stackA and must be popped at the end, so the stack is left as it
  // was on entry.
  vin_Int8Image& window = dynamic_cast<vin_Int8Image&>(stackA.push(vin_int8ImageRow()));
  window.size(subImageSizeE);
  const bool spaced = spacedKernel(shape);
  eachConvPosition(shape, fOffA, rOffA, rImgA, [&](const vin_Offset& originA, int8* outA) {
    if (spaced) {
      fImgA.getSubImage(originA, shape.kernelSpacingE, shape.kernelSizeE, shape.fBundleE, window);
    } else {
      fImgA.getSubImage(originA, subImageSizeE, window);
    }
    for (int32 k = 0; k < shape.rBundleE; ++k) {
      const vin_Int8Image& weights = weightArrE[k];
      // Each weight map has its own exponent, so the shift is worked out again for each k from r
      // exp, the input exponent and that map's exponent.
      outA[k] =
          vin_requantize(window * weights, vin_shiftOf(shape.rExpE, fImgA.expE, weights.expE));
    }
  });
  stackA.pop();
}

void vin_BundledConvInt8Layer::fwdMapSSE01(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                           const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                           ebs_ObjectStack& stackA) const {
  // The window is copied into an int16 array of subImageLenE elements. The packed weights hold map
  // k at offset k*subImageLenE.
  int16* window = vin_pushShortArr(stackA, subImageLenE).arrPtr();
  const int16* weights = weightsE.shortArrE.arrPtr();
  // A single shift taken from weightsE.minExpE serves every map, unlike the per-map shift of the
  // plain path.
  const int64 shift = vin_shiftOf(shapeE.rExpE, fImgA.expE, weightsE.minExpE);
  eachConvPosition(shapeE, fOffA, rOffA, rImgA, [&](const vin_Offset& originA, int8* outA) {
    fImgA.getSubImage(originA, subImageSizeE, window);
    for (int32 k = 0; k < shapeE.rBundleE; ++k) {
      const int32 sum =
          vin_convSumSSE01(window, weights + static_cast<int64>(k) * subImageLenE, subImageLenE);
      outA[k] = vin_requantize(sum, shift);
    }
  });
  stackA.pop();
}

void vin_BundledConvInt8Layer::fwdMapSSE02(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                           const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                           ebs_ObjectStack& stackA) const {
  int16* window = vin_pushShortArr(stackA, subImageLenE).arrPtr();
  const int16* weights = weightsE.shortArrE.arrPtr();
  const int64 shift = vin_shiftOf(shapeE.rExpE, fImgA.expE, weightsE.minExpE);
  eachConvPosition(shapeE, fOffA, rOffA, rImgA, [&](const vin_Offset& originA, int8* outA) {
    fImgA.getSubImage(originA, subImageSizeE, window);
    // All rBundle results of one position come from this single call, which writes them straight
    // to outA.
    vin_convBytesSSE02(window, weights, subImageLenE, shapeE.rBundleE, shift, false, outA);
  });
  stackA.pop();
}
