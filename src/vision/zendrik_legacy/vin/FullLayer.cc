/*
 * Implements a fully connected layer in float and in int8. Each element of the result area has its
 * own weight map of the field area's size, and its value is the dot product of that map with the
 * input window at fOffA. checkWeights holds the shape rules and runs in init and after each read.
 * The float layer builds its int8 version in convertToInt8, which converts the weight maps and
 * passes them with the result exponent to the int8 init.
 */
#include "vision/zendrik_legacy/vin/FullLayer.h"

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Int8Arithmetic.h"
#include "vision/zendrik_legacy/vin/MapOps.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// Function name used as the prefix of the int8 fwdMap errors.
const char* const kInt8FwdMap =
    "void vin_FullInt8Layer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, const "
    "vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) const";

// Areas that are not negative, one weight map per result element, each of
// the field area's size.
template <class Arr>
void checkWeights(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA, const Arr& weightArrA,
                  const char* functionA) {
  // Negative sizes are refused before elements() is used to count the maps.
  if (fAreaA.wE < 0 || fAreaA.hE < 0 || rAreaA.wE < 0 || rAreaA.hE < 0) {
    throw ert_Error("%s:\nnegative area: f area (%i,%i), r area (%i,%i)", functionA, fAreaA.wE,
                    fAreaA.hE, rAreaA.wE, rAreaA.hE);
  }
  // Example: r area (2,3) needs 6 weight maps, each as wide and high as the f area; map y * 2 + x
  // serves result element (x, y).
  if (weightArrA.size() != rAreaA.elements()) {
    throw ert_Error("%s:\n%i weight maps for the r area (%i,%i)", functionA, weightArrA.size(),
                    rAreaA.wE, rAreaA.hE);
  }
  for (int32 k = 0; k < weightArrA.size(); ++k) {
    if (weightArrA[k].width() != fAreaA.wE || weightArrA[k].height() != fAreaA.hE) {
      throw ert_Error("%s:\nweight map %i is (%i,%i), the f area (%i,%i)", functionA, k,
                      weightArrA[k].width(), weightArrA[k].height(), fAreaA.wE, fAreaA.hE);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_FullLayer

ebs_Object& vin_FullLayer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_fullLayerRow(),
                      "ebs_Object& vin_FullLayer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_FullLayer::pid() const { return vin_fullLayerRow(); }

esm_OutStream& vin_FullLayer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& layerA, auto fieldA) { fieldsOf(layerA, fieldA); });
}

esm_InStream& vin_FullLayer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& layerA, auto fieldA) { fieldsOf(layerA, fieldA); },
      [](const vin_FullLayer& layerA) {
        // The check runs after the fields are read, so a record with inconsistent shapes throws
        // instead of yielding a layer that fwdMap would index out of range.
        checkWeights(layerA.fAreaE, layerA.rAreaE, layerA.weightArrE,
                     "esm_InStream& vin_FullLayer::read( esm_InStream& inA )");
      });
}

vin_Net& vin_FullLayer::operator=(const vin_Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_FullLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
                           vin_Image& rImgA) const {
  // Result row y is written at rOffA moved down by y, with weight maps taken in row-major order of
  // the result area.
  for (int32 y = 0; y < rAreaE.hE; ++y) {
    float* out = vin_at(rImgA, rOffA.xE, rOffA.yE + y);
    for (int32 x = 0; x < rAreaE.wE; ++x) {
      out[x] = fImgA.dotPrd(fOffA, weightArrE[y * rAreaE.wE + x]);
    }
  }
}

ebs_ObjectRef vin_FullLayer::convertToInt8() const {
  vin_Int8ImageArr weights;
  // Each float weight map is converted to an int8 image; the new layer's init then checks the
  // shapes again.
  weightArrE.convertTo(weights);
  ebs_ObjectRef result(vin_fullInt8LayerRow());
  dynamic_cast<vin_FullInt8Layer&>(result.object(vin_fullInt8LayerRow()))
      .init(fArea(), rArea(), weights, rExpE);
  return result;
}

void vin_FullLayer::init(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
                         const vin_ImageArr& weightArrA, int32 rExpA) {
  // Shapes are checked before any field changes, so a refused init leaves the layer as it was.
  checkWeights(fAreaA, rAreaA, weightArrA,
               "void vin_FullLayer::init( const vin_ImageSize& fAreaA, const vin_ImageSize& "
               "rAreaA, const vin_ImageArr& weightArrA, int32 rExpA )");
  fAreaE = fAreaA;
  rAreaE = rAreaA;
  weightArrE = weightArrA;
  // Any gradient array is released rather than carried over to the new weights.
  gradArrE.free();
  rExpE = rExpA;
}

// ---------------------------------------------------------------------------
// vin_FullInt8Layer

ebs_Object& vin_FullInt8Layer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_fullInt8LayerRow(),
                      "ebs_Object& vin_FullInt8Layer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vin_FullInt8Layer::pid() const { return vin_fullInt8LayerRow(); }

esm_OutStream& vin_FullInt8Layer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& layerA, auto fieldA) { fieldsOf(layerA, fieldA); });
}

esm_InStream& vin_FullInt8Layer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& layerA, auto fieldA) { fieldsOf(layerA, fieldA); },
      [](const vin_FullInt8Layer& layerA) {
        checkWeights(layerA.fAreaE, layerA.rAreaE, layerA.weightArrE,
                     "esm_InStream& vin_FullInt8Layer::read( esm_InStream& inA )");
      });
}

vin_Int8Net& vin_FullInt8Layer::operator=(const vin_Int8Net& netA) {
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_FullInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                               const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                               ebs_ObjectStack&) const {
  // The field area is read as one run of elements: rows may not end inside
  // it, and it must lie in the input.
  if (fAreaE.hE > 1 && (fOffA.xE != 0 || fImgA.width() != fAreaE.wE)) {
    throw ert_Error(
        "%s:\nthe input (%i,%i) at offset (%i,%i) is not as wide as the f area (%i,%i), so its "
        "run of elements would cross rows",
        kInt8FwdMap, fImgA.width(), fImgA.height(), fOffA.xE, fOffA.yE, fAreaE.wE, fAreaE.hE);
  }
  // The window and shift checks run before the result exponent or any result value is written.
  vin_checkWindow(fImgA, fOffA, fAreaE, kInt8FwdMap);
  vin_checkShifts(weightArrE, weightArrE.size(), rExpE, fImgA.expE, kInt8FwdMap);
  // n is the length of the run. With a one-row f area any x offset works; with more rows, input
  // rows must be exactly f width. A 4x3 area on a 4-wide input is 12 consecutive values from row
  // fOffA.yE.
  const int32 n = fAreaE.wE * fAreaE.hE;
  const int8* run = vin_at(fImgA, fOffA.xE, fOffA.yE);
  const int32 inputExp = fImgA.expE;
  // The result takes the layer's fixed exponent whatever the input's exponent is.
  rImgA.expE = rExpE;
  for (int32 y = 0; y < rAreaE.hE; ++y) {
    int8* out = vin_at(rImgA, rOffA.xE, rOffA.yE + y);
    for (int32 x = 0; x < rAreaE.wE; ++x) {
      const vin_Int8Image& weights = weightArrE[y * rAreaE.wE + x];
      const int32 dot = ebs_dotProduct(run, weights.pixels(), n);
      // The int32 dot product is brought to rExpE by vin_requantize, using the shift that
      // vin_shiftOf derives from the result, input and weight exponents.
      out[x] = vin_requantize(dot, vin_shiftOf(rExpE, inputExp, weights.expE));
    }
  }
}

void vin_FullInt8Layer::init(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
                             const vin_Int8ImageArr& weightArrA, int32 rExpA) {
  // As in the float init, the shapes are checked before any field is assigned.
  checkWeights(fAreaA, rAreaA, weightArrA,
               "void vin_FullInt8Layer::init( const vin_ImageSize& fAreaA, const vin_ImageSize& "
               "rAreaA, const vin_Int8ImageArr& weightArrA, int32 rExpA )");
  rExpE = rExpA;
  fAreaE = fAreaA;
  rAreaE = rAreaA;
  weightArrE = weightArrA;
}
