/*
 * Implements the element-wise activation layers: float layers map each element of their area
 * through a Fermi function, tanh, clipping or rectification, and the int8 layers do the same on
 * fixed-point maps whose values stand for q * 2^exp. All layers share one record form, built by
 * writeRecord and readRecord (an area, plus a bias map for the biased layers), and one assignment
 * rule in assignLayer. Each fwdMap runs mapArea over rAreaE, reading at fOffA and writing at
 * rOffA, and the int8 layers set the result exponent before that. The tanh, clip and rectify float
 * layers build their int8 twin through holding, which takes the new object before init runs its
 * checks.
 */
#include "vision/zendrik_legacy/vin/ActivationLayers.h"

#include <cmath>
#include <string>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/enn/FastFermi.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/MapOps.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// Result exponent of both int8 tanh layers: they store 128 * tanh(v), so q * 2^-7 gives tanh back;
// e.g. tanh 0.5 becomes 64, and 64 * 2^-7 = 0.5, while tanh 1 becomes 128 and saturates to 127.
constexpr int32 kTanhExp = -7;

// (e - 1/e) / (1/e + e) with e = exp(v); from |v| = 20 on the quotient is
// exactly +-1 in double, and exp would overflow beyond 709.
double legacyTanh(double vA) {
  if (vA >= 20.0) return 1.0;
  if (vA <= -20.0) return -1.0;
  // Inside (-20, 20) e lies between about 2.1e-9 and 4.9e8, so neither e nor 1/e overflows or
  // reaches zero.
  const double e = std::exp(vA);
  return (e - 1.0 / e) / (1.0 / e + e);
}

// Saturated to [-128, 127], else rounded to nearest, ties to even.
int8 saturated(double tA) {
  if (tA < -128.0) return -128;
  if (tA > 127.0) return 127;
  // Both bounds are tested before rounding, so 127.4 rounds to 127 and 127.6 saturates to 127;
  // neither can round past the int8 range.
  return static_cast<int8>(std::nearbyint(tA));
}

// 2^exp for an exponent in [-30, 0], formed as 1 / 2^-exp.
double scaleOf(int32 expA) { return 1.0 / static_cast<double>(int32(1) << -expA); }

// rImgA(rOff + (x, y)) = opA(fImgA(fOff + (x, y)), x, y) over the area.
template <class T, class Op>
void mapArea(const vin_ImageSize& areaA, const vin_Offset& fOffA, const vin_Offset& rOffA,
             const eim_TmplImage<T>& fImgA, eim_TmplImage<T>& rImgA, Op opA) {
  // The row pointers are taken once per row, and the functor receives the position inside the
  // area, not inside either image; the biased layers use it to index the bias map. mapArea checks
  // no bounds itself, so the area and the offsets given by the caller decide which elements are
  // read and written.
  for (int32 y = 0; y < areaA.hE; ++y) {
    const T* in = vin_at(fImgA, fOffA.xE, fOffA.yE + y);
    T* out = vin_at(rImgA, rOffA.xE, rOffA.yE + y);
    for (int32 x = 0; x < areaA.wE; ++x) out[x] = opA(in[x], x, y);
  }
}

// "<what> <class>::<rest>", the signature of a layer's operation.
std::string signatureOf(const char* resultA, const ebs_Object& layerA, const char* restA) {
  // E.g. result "void", a layer whose class name is N and rest "init(...)" give "void
  // N::init(...)"; the error messages report these signatures.
  return std::string(resultA) + " " + layerA.pid().name() + "::" + restA;
}

// The int8 layers compute with 2^e of the input map.
void checkInputExp(const vin_Int8Net& layerA, int32 expA) {
  // The signature string is built only when the exponent lies outside vin_MIN_EXP..vin_MAX_EXP;
  // vin_checkExp then reports it under the label "input". Every int8 layer reports the fwdMap
  // signature here.
  if (expA >= vin_MIN_EXP && expA <= vin_MAX_EXP) return;
  vin_checkExp(expA,
               signatureOf("void", layerA,
                           "fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, const "
                           "vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA "
                           ") const")
                   .c_str(),
               "input");
}

// layerA = objectA when objectA is of layerA's class (or derived), else the
// conversion error naming that class.
template <class Layer>
Layer& assignLayer(Layer& layerA, const ebs_Object& objectA) {
  // The class test uses layerA.pid(), which is virtual, so it checks against the dynamic class of
  // the target and not against Layer; the dynamic_cast also yields null when the source is not a
  // Layer.
  const Layer* source =
      objectA.pid().is(layerA.pid()) ? dynamic_cast<const Layer*>(&objectA) : nullptr;
  if (source == nullptr) {
    ebs_refuseConversion(
        signatureOf("ebs_Object&", layerA, "operator=( const ebs_Object& objectA ) ").c_str(),
        objectA.pid(), layerA.pid());
  }
  // This runs Layer's copy assignment, so only the fields Layer declares are copied; for a derived
  // source, only its Layer part is taken.
  return layerA = *source;
}

void checkArea(const vin_ImageSize& areaA, const char* functionA) {
  // Zero sizes pass and only negative ones are refused, e.g. (0,5) is accepted and (-1,2) gives "r
  // area (-1,2) is negative".
  if (areaA.wE < 0 || areaA.hE < 0) {
    throw ert_Error("%s:\nr area (%i,%i) is negative", functionA, areaA.wE, areaA.hE);
  }
}

// A float bias map has no exponent to check; the Map type in checkBias chooses between these two
// overloads.
void checkBiasExp(const vin_Image&, const char*) {}
// An int8 bias map's exponent goes through the same range check as the input, labelled "bias".
void checkBiasExp(const vin_Int8Image& biasA, const char* functionA) {
  vin_checkExp(biasA.expE, functionA, "bias");
}

template <class Map>
void checkBias(const vin_ImageSize& areaA, const Map& biasA, const char* functionA) {
  checkArea(areaA, functionA);
  // The width and the height must each match, so a (3,4) bias is refused for a (4,3) area even
  // though both hold 12 elements.
  if (biasA.width() != areaA.wE || biasA.height() != areaA.hE) {
    throw ert_Error("%s:\nbias size (%i,%i) differs from r area (%i,%i)", functionA,
                    biasA.width(), biasA.height(), areaA.wE, areaA.hE);
  }
  checkBiasExp(biasA, functionA);
}

template <class Map>
void writeRecord(esm_OutStream& outA, const ebs_Object& layerA, const vin_ImageSize& areaA,
                 const Map* biasA) {
  // Order of the record: the base object record, then the class version, then a block holding the
  // area and, only when biasA is given, the bias map.
  layerA.ebs_Object::write(outA);
  ebs_version(outA, layerA.pid(), vin_RECORD_VERSION, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "r area = ", areaA);
  if (biasA != nullptr) ebs_writeField(outA, "bias =   ", *biasA);
  ebs_endBlock(outA);
}

// Reads the area and, where biasA is given, the bias map (missing text keys
// keep their values); the layer changes only when they pass the checks.
template <class Map>
void readRecord(esm_InStream& inA, ebs_Object& layerA, vin_ImageSize& areaA, Map* biasA) {
  // Built once up front because checkArea and checkBias both report under it.
  const std::string function = signatureOf("esm_InStream&", layerA, "read( esm_InStream& inA )");
  layerA.ebs_Object::read(inA);
  ebs_version(inA, layerA.pid(), vin_RECORD_VERSION, true);
  // The area and the bias are read into copies, so a failed check or a failed read leaves the
  // layer's area and bias as they were. Starting from the current values is also what lets a
  // missing text key keep its value.
  vin_ImageSize area = areaA;
  Map bias;
  if (biasA != nullptr) bias = *biasA;
  // In binary the area comes first and then the bias, in fixed order and without keys; in text
  // each field is looked up by its key inside the block.
  if (!inA.ascii()) {
    area.read(inA);
    if (biasA != nullptr) bias.read(inA);
  } else {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "r area", area);
      if (biasA != nullptr) ebs_readBlockField(inA, "bias", bias);
    });
  }
  // The area is checked even without a bias; for the biased layers checkBias repeats the area
  // check and then compares the sizes.
  checkArea(area, function.c_str());
  if (biasA != nullptr) {
    checkBias(area, bias, function.c_str());
    *biasA = bias;
  }
  // The area is committed last, after the bias, once every check has passed.
  areaA = area;
}

// A reference holding the new object.
ebs_ObjectRef holding(ebs_Object* objectA) {
  // The new object is adopted into an ebs_ObjectPtr, which is then set on a fresh reference; the
  // caller gets the reference.
  ebs_ObjectPtr pointer;
  pointer.adopt(objectA);
  ebs_ObjectRef result;
  result.objectPtr(pointer);
  return result;
}

// A new int8 twin of the layer's area.
template <class Twin>
ebs_ObjectRef twinOf(const vin_ImageSize& areaA) {
  Twin* twin = new Twin();
  // The twin is held by the reference before init runs its area check.
  ebs_ObjectRef result = holding(twin);
  twin->init(areaA);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_ActLayer

ebs_Object& vin_ActLayer::operator=(const ebs_Object& objectA) {
  // Layer is vin_ActLayer here, so a vin_TanhLayer target accepts only a vin_TanhLayer or a class
  // derived from it, yet copies only rAreaE. The float layers that do not override this operator
  // all share it.
  return assignLayer(*this, objectA);
}

esm_OutStream& vin_ActLayer::write(esm_OutStream& outA) const {
  // Map is named explicitly because it cannot be deduced from nullptr; with no bias, only the area
  // is written.
  writeRecord<vin_Image>(outA, *this, rAreaE, nullptr);
  return outA;
}

esm_InStream& vin_ActLayer::read(esm_InStream& inA) {
  readRecord<vin_Image>(inA, *this, rAreaE, nullptr);
  return inA;
}

vin_Net& vin_ActLayer::operator=(const vin_Net& netA) {
  // Passes the vin_Net assignment to the ebs_Object one, so both apply the same class test.
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_ActLayer::init(const vin_ImageSize& rAreaA) {
  // Validation comes before the assignment, so a negative area leaves the old one in place.
  checkArea(rAreaA, signatureOf("void", *this, "init( const vin_ImageSize& rAreaA )").c_str());
  rAreaE = rAreaA;
}

// ---------------------------------------------------------------------------
// vin_BiasedActLayer

ebs_Object& vin_BiasedActLayer::operator=(const ebs_Object& objectA) {
  // Layer is vin_BiasedActLayer, so both the area and the bias map are copied; the class test
  // still uses the target's own class.
  return assignLayer(*this, objectA);
}

esm_OutStream& vin_BiasedActLayer::write(esm_OutStream& outA) const {
  // Map is deduced as vin_Image from &biasE.
  writeRecord(outA, *this, rAreaE, &biasE);
  return outA;
}

esm_InStream& vin_BiasedActLayer::read(esm_InStream& inA) {
  readRecord(inA, *this, rAreaE, &biasE);
  return inA;
}

// An empty bias map gives 0 instead of asking biasE for the minimum or maximum of no elements.
float vin_BiasedActLayer::minWeight() const { return biasE.size() == 0 ? 0.0f : biasE.min(); }

float vin_BiasedActLayer::maxWeight() const { return biasE.size() == 0 ? 0.0f : biasE.max(); }

void vin_BiasedActLayer::init(const vin_ImageSize& rAreaA, const vin_Image& biasA) {
  // Checked against the given area before anything is stored, so a failed init changes neither the
  // area nor the bias.
  checkBias(rAreaA, biasA,
            signatureOf("void", *this, "init( const vin_ImageSize& rAreaA, const vin_Image& biasA )")
                .c_str());
  rAreaE = rAreaA;
  biasE = biasA;
}

// ---------------------------------------------------------------------------
// The float layers

const ebs_ClassId& vin_BiasedFermiLayer::pid() const { return vin_biasedFermiLayerRow(); }

void vin_BiasedFermiLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Image& fImgA, vin_Image& rImgA) const {
  // The bias element is taken at the same position within the area as the input element, and the
  // sum is formed in float before enn_fastFermi.
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA, [this](float xA, int32 xPosA, int32 yPosA) {
    return enn_fastFermi(xA + *vin_at(biasE, xPosA, yPosA));
  });
}

const ebs_ClassId& vin_BiasedTanhLayer::pid() const { return vin_biasedTanhLayerRow(); }

void vin_BiasedTanhLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                 const vin_Image& fImgA, vin_Image& rImgA) const {
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA, [this](float xA, int32 xPosA, int32 yPosA) {
    // The sum is rounded to float first; only the tanh itself runs in double.
    const float sum = xA + *vin_at(biasE, xPosA, yPosA);
    return static_cast<float>(legacyTanh(sum));
  });
}

ebs_ObjectRef vin_BiasedTanhLayer::convertToInt8() const {
  // create gives the bias map the exponent it chooses itself. That exponent is checked here before
  // any twin is allocated, and init checks it again through checkBias.
  vin_Int8Image bias;
  bias.create(biasE);
  vin_checkExp(bias.expE, "ebs_ObjectRef vin_BiasedTanhLayer::convertToInt8() const", "bias");
  vin_BiasedTanhInt8Layer* twin = new vin_BiasedTanhInt8Layer();
  ebs_ObjectRef result = holding(twin);
  twin->init(rAreaE, bias);
  return result;
}

const ebs_ClassId& vin_TanhLayer::pid() const { return vin_tanhLayerRow(); }

void vin_TanhLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                           const vin_Image& fImgA, vin_Image& rImgA) const {
  // Same form as the biased tanh layer, without the bias term.
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA,
          [](float xA, int32, int32) { return static_cast<float>(legacyTanh(xA)); });
}

// The twin takes only the area, since this layer holds no weights to convert.
ebs_ObjectRef vin_TanhLayer::convertToInt8() const { return twinOf<vin_TanhInt8Layer>(rAreaE); }

const ebs_ClassId& vin_ClinActLayer::pid() const { return vin_clinActLayerRow(); }

void vin_ClinActLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                              const vin_Image& fImgA, vin_Image& rImgA) const {
  // A NaN fails both comparisons and is returned unchanged.
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA, [](float xA, int32, int32) {
    if (xA > 1.0f) return 1.0f;
    if (xA < -1.0f) return -1.0f;
    return xA;
  });
}

ebs_ObjectRef vin_ClinActLayer::convertToInt8() const {
  return twinOf<vin_ClinActInt8Layer>(rAreaE);
}

const ebs_ClassId& vin_RlinActLayer::pid() const { return vin_rlinActLayerRow(); }

void vin_RlinActLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                              const vin_Image& fImgA, vin_Image& rImgA) const {
  // NaN and -0.0 both fail the comparison with 0, so they pass through unchanged.
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA,
          [](float xA, int32, int32) { return xA < 0.0f ? 0.0f : xA; });
}

ebs_ObjectRef vin_RlinActLayer::convertToInt8() const {
  return twinOf<vin_RlinActInt8Layer>(rAreaE);
}

// ---------------------------------------------------------------------------
// vin_Int8ActLayer

ebs_Object& vin_Int8ActLayer::operator=(const ebs_Object& objectA) {
  // Same rule as the float base, using vin_Int8ActLayer's copy assignment, which copies only the
  // area.
  return assignLayer(*this, objectA);
}

esm_OutStream& vin_Int8ActLayer::write(esm_OutStream& outA) const {
  // Written like the float layers' record, with an area and no bias.
  writeRecord<vin_Int8Image>(outA, *this, rAreaE, nullptr);
  return outA;
}

esm_InStream& vin_Int8ActLayer::read(esm_InStream& inA) {
  readRecord<vin_Int8Image>(inA, *this, rAreaE, nullptr);
  return inA;
}

vin_Int8Net& vin_Int8ActLayer::operator=(const vin_Int8Net& netA) {
  // Passes the vin_Int8Net assignment to the ebs_Object one, so both apply the same class test.
  operator=(static_cast<const ebs_Object&>(netA));
  return *this;
}

void vin_Int8ActLayer::init(const vin_ImageSize& rAreaA) {
  // A negative area is refused before it is stored.
  checkArea(rAreaA, signatureOf("void", *this, "init( const vin_ImageSize& rAreaA )").c_str());
  rAreaE = rAreaA;
}

// ---------------------------------------------------------------------------
// The int8 layers

ebs_Object& vin_BiasedTanhInt8Layer::operator=(const ebs_Object& objectA) {
  // Layer is vin_BiasedTanhInt8Layer here, so the int8 bias map is copied together with the area.
  return assignLayer(*this, objectA);
}

const ebs_ClassId& vin_BiasedTanhInt8Layer::pid() const { return vin_biasedTanhInt8LayerRow(); }

esm_OutStream& vin_BiasedTanhInt8Layer::write(esm_OutStream& outA) const {
  writeRecord(outA, *this, rAreaE, &biasE);
  return outA;
}

esm_InStream& vin_BiasedTanhInt8Layer::read(esm_InStream& inA) {
  readRecord(inA, *this, rAreaE, &biasE);
  return inA;
}

void vin_BiasedTanhInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                     const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                     ebs_ObjectStack&) const {
  // The input exponent is checked before the result exponent is set, so a refused input leaves the
  // result map untouched.
  checkInputExp(*this, fImgA.expE);
  const double inputScale = scaleOf(fImgA.expE);
  // The bias exponent needs no check here, since init and read already require it to be in range.
  const double biasScale = scaleOf(biasE.expE);
  rImgA.expE = kTanhExp;
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA, [&](int8 qA, int32 xPosA, int32 yPosA) {
    // Worked example: bias 64 at exponent -7 gives 0.5 and input 32 at exponent -6 gives 0.5, so v
    // = 1.0; 128 * tanh(1) = 97.48, which becomes 97.
    const double v = *vin_at(biasE, xPosA, yPosA) * biasScale + qA * inputScale;
    // For v of 20 or more, legacyTanh gives exactly 1, and 128 saturates to 127.
    return saturated(128.0 * legacyTanh(v));
  });
}

void vin_BiasedTanhInt8Layer::init(const vin_ImageSize& rAreaA, const vin_Int8Image& biasA) {
  checkBias(rAreaA, biasA,
            "void vin_BiasedTanhInt8Layer::init( const vin_ImageSize& rAreaA, const "
            "vin_Int8Image& biasA )");
  rAreaE = rAreaA;
  biasE = biasA;
}

const ebs_ClassId& vin_TanhInt8Layer::pid() const { return vin_tanhInt8LayerRow(); }

void vin_TanhInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                               const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                               ebs_ObjectStack&) const {
  checkInputExp(*this, fImgA.expE);
  // E.g. input -64 at exponent -6 stands for -1.0; 128 * tanh(-1) = -97.48, which becomes -97.
  const double scale = scaleOf(fImgA.expE);
  rImgA.expE = kTanhExp;
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA,
          [scale](int8 qA, int32, int32) { return saturated(128.0 * legacyTanh(qA * scale)); });
}

const ebs_ClassId& vin_ClinActInt8Layer::pid() const { return vin_clinActInt8LayerRow(); }

void vin_ClinActInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                  ebs_ObjectStack&) const {
  // The check comes first, so the shift below uses a count between 0 and 30.
  checkInputExp(*this, fImgA.expE);
  // The integer that stands for 1.0; beyond the int8 range from exp -8 on.
  const int32 one = int32(1) << -fImgA.expE;
  // The exponent passes through, and values inside [-one, one] pass unchanged; e.g. at exponent
  // -5, one is 32, so 40 becomes 32 and -50 becomes -32.
  rImgA.expE = fImgA.expE;
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA, [one](int8 qA, int32, int32) {
    // This branch runs only when qA > one, so one is below 127 here and the cast keeps its value.
    if (qA > one) return static_cast<int8>(one);
    if (qA < -one) return static_cast<int8>(-one);
    return qA;
  });
}

const ebs_ClassId& vin_RlinActInt8Layer::pid() const { return vin_rlinActInt8LayerRow(); }

void vin_RlinActInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                                  ebs_ObjectStack&) const {
  // The exponent passes through unchanged; non-positive values become 0 and positive ones are
  // kept.
  rImgA.expE = fImgA.expE;
  mapArea(rAreaE, fOffA, rOffA, fImgA, rImgA,
          [](int8 qA, int32, int32) { return qA <= 0 ? static_cast<int8>(0) : qA; });
}
