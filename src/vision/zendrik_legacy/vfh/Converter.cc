/*
 * Turns a face image with a landmark graph into a recognition cue, and provides free-standing
 * patch helpers for spectra and downscaling. vfh_Converter runs the landmark module held in
 * lmRefE, builds a normalized face frame and selects graph nodes by patch bit, optionally keeping
 * only those with the lowest error rates. It then takes a radius-weighted band of each node
 * patch's spectrum, weighs the nodes by error rate and stores a vfr_SivCue or a vfh_BitVecArrCue.
 * vfh_AdvancedConverter instead concatenates the mapped pixel vectors of all selected nodes into
 * one evc_FloatCue. Both inProcess methods fill scratch members that later steps read, so
 * nodeVector depends on inProcess having built normImageE first.
 */
#include "vision/zendrik_legacy/vfh/Converter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vfh/BitCue.h"
#include "vision/zendrik_legacy/vfh/ClassRows.h"
#include "vision/zendrik_legacy/vfh/FaceFrame.h"
#include "vision/zendrik_legacy/vfh/ModuleSteps.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"
#include "vision/zendrik_legacy/vfr/SivCue.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"
#include "vision/zendrik_legacy/vfs/ImageProjector.h"

namespace {

constexpr int32 kTemplateConverterVersion = 108;
constexpr int32 kAdvancedVersion = 100;
constexpr float kPi = 3.14159265358979f;

constexpr const char* kTemplateConverterIn = "void vfh_Converter::inProcess() const";
constexpr const char* kAdvancedIn = "void vfh_AdvancedConverter::inProcess() const";
constexpr const char* kDownScale =
    "void vfh_downScale( const eim_ByteImage& inImageA, const eim_IntRect& sectionA, int32 "
    "factorA, eim_ByteImage& outImageA )";
constexpr const char* kToneDown = "void vfh_radialToneDown( eim_FloatImage& imageA )";

// Whether a per-node setting holds nothing, one ebs_FloatObj for every
// node or an ebs_FloatArr with a value per node.
bool validNodeSetting(const ebs_ObjectRef& refA) {
  // read uses this to refuse a per-node setting of any other class at load time, before
  // nodeSetting could meet it.
  const ebs_Object* held = refA.ptr();
  return held == nullptr || ebs_objectAs<ebs_FloatObj>(*held, vfh_floatObjRow()) != nullptr ||
         ebs_objectAs<ebs_FloatArr>(*held, vfh_floatArrRow()) != nullptr;
}

// The value of a per-node setting for node indexA, or emptyA when nothing
// is held; an array without a value for the node is refused naming the
// record's key keyA, a setting of another class naming the member memberA.
float nodeSetting(const ebs_ObjectRef& refA, int32 indexA, float emptyA, const char* functionA,
                  const char* memberA, const char* keyA) {
  // A single ebs_FloatObj applies to every index with no range check, while an array must hold the
  // index: an array of 3 values serves indices 0 to 2 and refuses 3.
  const ebs_Object* held = refA.ptr();
  if (held == nullptr) return emptyA;
  if (const ebs_FloatObj* one = ebs_objectAs<ebs_FloatObj>(*held, vfh_floatObjRow())) {
    return one->value();
  }
  if (const ebs_FloatArr* arr = ebs_objectAs<ebs_FloatArr>(*held, vfh_floatArrRow())) {
    if (indexA < 0 || indexA >= arr->size()) {
      throw ert_Error("%s: '%s' has %i values, none for node %i", functionA, keyA, arr->size(),
                      indexA);
    }
    return (*arr)[indexA];
  }
  throw ert_Error("%s: %s is invalid", functionA, memberA);
}

// The distance of spectrum cell (row, column) from the centre (n, n), and
// its ring coordinate pi r / n.
float cellRadius(int32 nA, int32 rowA, int32 columnA) {
  // With n = 8, cell (0, 8) lies 8 from the centre and has ring coordinate pi. The farthest cell,
  // (0, 0), lies about 11.3 away with coordinate about 4.44, so the default f max of 2 pi keeps
  // every cell of a patch.
  const float dx = static_cast<float>(nA - columnA);
  const float dy = static_cast<float>(nA - rowA);
  return std::sqrt(dx * dx + dy * dy);
}

float ringCoordinate(float radiusA, int32 nA) {
  return kPi * radiusA * (1.0f / static_cast<float>(nA));
}

float vecLength(const ets_FloatVec& vecA) {
  float sum = 0.0f;
  for (int32 i = 0; i < vecA.size(); ++i) sum += vecA[i] * vecA[i];
  return std::sqrt(sum);
}

void subtractMean(ets_FloatVec& vecA) {
  // An empty vector is left alone rather than divided by zero.
  if (vecA.size() == 0) return;
  float sum = 0.0f;
  for (int32 i = 0; i < vecA.size(); ++i) sum += vecA[i];
  const float mean = sum / static_cast<float>(vecA.size());
  for (int32 i = 0; i < vecA.size(); ++i) vecA[i] -= mean;
}

// vecA replaced by the held map's image of it (nothing when empty).
void applyMap(const ebs_ObjectRef& mapA, const char* functionA, const char* keyA,
              ets_FloatVec& vecA) {
  const ets_VectorMap* map = vfs_heldAs<ets_VectorMap>(mapA, vfh_vectorMapRow(), functionA, keyA);
  if (map != nullptr) vecA = map->map(vecA);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stand-alone patch steps

void vfh_radialToneDown(eim_FloatImage& imageA) {
  // Blends each pixel toward the image mean with a logistic weight of its distance from (width /
  // 2, height / 2). For width 64, w = 32, slope = 0.25 and edge = 24, so the weight is about 0.998
  // at the centre, 0.5 at distance 24 and near 0 in the corners.
  const int32 width = imageA.width();
  const int32 height = imageA.height();
  // An empty image returns before the width check. A width of 1 would make w zero and the slope a
  // division by zero.
  if (imageA.size() == 0) return;
  if (width < 2) throw ert_Error("%s:\nthe image is narrower than 2 pixels", kToneDown);
  float* p = imageA.pixels();
  float sum = 0.0f;
  for (int32 i = 0; i < imageA.size(); ++i) sum += p[i];
  // The mean is taken before any pixel changes, so every pixel blends toward the original mean.
  const float mean = sum / static_cast<float>(imageA.size());
  const int32 w = width / 2;
  const float slope = 8.0f / static_cast<float>(w);
  const float edge = static_cast<float>(w - width / 8);
  const int32 cy = height / 2;
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      const float dx = static_cast<float>(w - x);
      const float dy = static_cast<float>(cy - y);
      const float r = std::sqrt(dx * dx + dy * dy);
      const float g = 1.0f / (1.0f + std::exp(slope * (r - edge)));
      float& v = p[y * width + x];
      v = g * v + (1.0f - g) * mean;
    }
  }
}

void vfh_normalize(eim_FloatImage& imageA) { vfr_normalize(imageA); }

void vfh_createAbsImg(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA, int32 hA,
                      eim_FloatImage& outA, float fMinA, float fMaxA) {
  // The section (x - w/2, y - h/2) .. (x + w/2, y + h/2).
  eim_FloatImage patch;
  // The centre and size are combined in 64 bits so that x - w / 2 and x + w / 2 cannot overflow.
  // The cut is 2 * (w / 2) wide, so an odd w = 33 gives a 32-pixel section.
  const int64 x0 = int64(xA) - wA / 2;
  const int64 y0 = int64(yA) - hA / 2;
  vfh_cutSection(imageA, x0, y0, static_cast<int32>(int64(xA) + wA / 2 - x0),
                 static_cast<int32>(int64(yA) + hA / 2 - y0), patch);
  vfh_radialToneDown(patch);
  vfh_normalize(patch);
  egc_FFT2D fft;
  fft.transformFwd(patch, outA);
  // The ring band is turned back into pixel radii: with w = 64 and f min = pi / 4, lo = 32 * 0.25
  // = 8. Cells inside [lo, hi) are scaled by their radius, and all others become 0.
  const float lo = static_cast<float>(wA / 2) * fMinA / kPi;
  const float hi = static_cast<float>(wA / 2) * fMaxA / kPi;
  float* p = outA.pixels();
  for (int32 i = 0; i < outA.height(); ++i) {
    for (int32 j = 0; j < outA.width(); ++j) {
      const float dx = static_cast<float>(wA / 2 - j);
      const float dy = static_cast<float>(hA / 2 - i);
      const float r = std::sqrt(dx * dx + dy * dy);
      float& v = p[i * outA.width() + j];
      v = lo <= r && r < hi ? r * v : 0.0f;
    }
  }
}

void vfh_createCue(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA, int32 hA,
                   ets_FloatVec& vecA, float fMinA, float fMaxA) {
  eim_FloatImage spectrum;
  vfh_createAbsImg(imageA, xA, yA, wA, hA, spectrum, fMinA, fMaxA);
  // Only rows above the centre row h / 2 are collected, in row-major order. The band test is
  // repeated so that the zeroed cells are not appended.
  vecA.size(0, false);
  const float lo = static_cast<float>(wA / 2) * fMinA / kPi;
  const float hi = static_cast<float>(wA / 2) * fMaxA / kPi;
  const float* p = spectrum.pixels();
  for (int32 i = 0; i < hA / 2 && i < spectrum.height(); ++i) {
    for (int32 j = 0; j < spectrum.width(); ++j) {
      const float dx = static_cast<float>(wA / 2 - j);
      const float dy = static_cast<float>(hA / 2 - i);
      const float r = std::sqrt(dx * dx + dy * dy);
      if (lo <= r && r < hi) ebs_appendElement(vecA, p[i * spectrum.width() + j]);
    }
  }
  vecA.normalize();
}

void vfh_filteredDownScale(const eim_ByteImage& inA, int32 factorA, eim_ByteImage& outA) {
  // The factor is an exponent: factor f shrinks each side by 2^(f - 1). With f = 3, each output
  // pixel is the rounded mean (sum + 8) / 16 of a 4 x 4 block, and rows or columns that do not
  // fill a block are dropped.
  if (&inA == &outA) throw ert_Error("%s:\ninImageA and outImageA are identical", kDownScale);
  if (factorA < 1) throw ert_Error("%s:\ninvalid factor", kDownScale);
  if (factorA == 1) {
    outA = inA;
    return;
  }
  // Shifts are capped at 31, so a factor of 32 or more yields an empty image instead of an
  // out-of-range shift.
  const int32 shift = factorA - 1 < 31 ? factorA - 1 : 31;
  const int32 w = shift < 31 ? inA.width() >> shift : 0;
  const int32 h = shift < 31 ? inA.height() >> shift : 0;
  outA.size(w, h);
  const int32 side = shift < 31 ? 1 << shift : 0;
  const int64 count = int64(side) * side;
  const uint8* in = inA.pixels();
  uint8* out = outA.pixels();
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      int64 sum = 0;
      for (int32 j = 0; j < side; ++j) {
        const uint8* row = in + (int64(y) * side + j) * inA.width() + int64(x) * side;
        for (int32 i = 0; i < side; ++i) sum += row[i];
      }
      out[y * w + x] = static_cast<uint8>((sum + count / 2) / count);
    }
  }
}

// ---------------------------------------------------------------------------
// vfh_Converter

vfh_Converter::vfh_Converter()
    : eyeDistanceE(0.0f),
      patchWidthE(0),
      patchBitE(0),
      warpImageE(true),
      subDimE(-1),
      cueVectorsE(-1),
      zeroAvgE(false),
      normalizeE(true),
      cueBitsE(0),
      cueFormatIdE(0),
      fermiCenterE(0.5f),
      fermiFactorE(4.0f),
      minEyeDistanceE(-1.0f),
      minConfidenceE(-1.0f),
      createBitVecArrCueE(false) {}

// Delegates to the default constructor so every member has a value before the typed assignment
// copies the configuration.
vfh_Converter::vfh_Converter(const vfh_Converter& converterA) : vfh_Converter() {
  *this = converterA;
}

vfh_Converter::vfh_Converter(const ebs_Object& objectA) : vfh_Converter() { *this = objectA; }

ebs_Object& vfh_Converter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_converterRow(),
                      "ebs_Object& vfh_Converter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfh_Converter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfh_Converter& vfh_Converter::operator=(const vfh_Converter& converterA) {
  if (this == &converterA) return *this;
  // The epi_Module part is copied first. Scratch members such as the frame, patch and vectors are
  // not part of the assignment.
  epi_Module::operator=(converterA);
  lmRefE = converterA.lmRefE;
  refGraphE = converterA.refGraphE;
  eyeDistanceE = converterA.eyeDistanceE;
  patchWidthE = converterA.patchWidthE;
  patchBitE = converterA.patchBitE;
  warpImageE = converterA.warpImageE;
  fMinE = converterA.fMinE;
  fMaxE = converterA.fMaxE;
  uniMapE = converterA.uniMapE;
  vectorMapArrE = converterA.vectorMapArrE;
  eerE = converterA.eerE;
  thrE = converterA.thrE;
  regionAnalyzerE = converterA.regionAnalyzerE;
  subDimE = converterA.subDimE;
  cueVectorsE = converterA.cueVectorsE;
  zeroAvgE = converterA.zeroAvgE;
  normalizeE = converterA.normalizeE;
  cueBitsE = converterA.cueBitsE;
  cueFormatIdE = converterA.cueFormatIdE;
  fermiCenterE = converterA.fermiCenterE;
  fermiFactorE = converterA.fermiFactorE;
  minEyeDistanceE = converterA.minEyeDistanceE;
  minConfidenceE = converterA.minConfidenceE;
  createBitVecArrCueE = converterA.createBitVecArrCueE;
  return *this;
}

const ebs_ClassId& vfh_Converter::pid() const { return vfh_converterRow(); }

// Keys are padded to 18 characters except the last two, which are padded to 25. Only the layout
// depends on this, but read must take the keys in this same order.
esm_OutStream& vfh_Converter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kTemplateConverterVersion, true);
  vfh_writeKeyed(outA, "lm ref", 18, lmRefE);
  vfh_writeKeyed(outA, "ref graph", 18, refGraphE);
  vfh_writeKeyed(outA, "eye distance", 18, eyeDistanceE);
  vfh_writeKeyed(outA, "patch width", 18, patchWidthE);
  vfh_writeKeyed(outA, "patch bit", 18, patchBitE);
  vfh_writeKeyed(outA, "warp image", 18, warpImageE);
  vfh_writeKeyed(outA, "f min", 18, fMinE);
  vfh_writeKeyed(outA, "f max", 18, fMaxE);
  vfh_writeKeyed(outA, "uni map", 18, uniMapE);
  vfh_writeKeyed(outA, "vector map arr", 18, vectorMapArrE);
  vfh_writeKeyed(outA, "eer", 18, eerE);
  vfh_writeKeyed(outA, "thr", 18, thrE);
  vfh_writeKeyed(outA, "region analyzer", 18, regionAnalyzerE);
  vfh_writeKeyed(outA, "sub dim", 18, subDimE);
  vfh_writeKeyed(outA, "cue vectors", 18, cueVectorsE);
  vfh_writeKeyed(outA, "zero avg", 18, zeroAvgE);
  vfh_writeKeyed(outA, "normalize", 18, normalizeE);
  vfh_writeKeyed(outA, "cue bits", 18, cueBitsE);
  vfh_writeKeyed(outA, "cue format id", 18, cueFormatIdE);
  vfh_writeKeyed(outA, "fermi center", 18, fermiCenterE);
  vfh_writeKeyed(outA, "fermi factor", 18, fermiFactorE);
  vfh_writeKeyed(outA, "min eye distance", 18, minEyeDistanceE);
  vfh_writeKeyed(outA, "min confidence", 25, minConfidenceE);
  vfh_writeKeyed(outA, "create bit vec arr cue", 25, createBitVecArrCueE);
  return outA;
}

esm_InStream& vfh_Converter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  // Each key added after the first format is read only from records new enough to hold it. A
  // version 103 record, for example, stops short of region analyzer, sub dim, cue vectors, fermi,
  // min eye distance, min confidence and the bit vector flag, and those members keep the values
  // they had before read.
  const int32 v = ebs_version(inA, pid(), kTemplateConverterVersion, true);
  vfh_readKeyed(inA, "lm ref", lmRefE);
  vfh_readKeyed(inA, "ref graph", refGraphE);
  vfh_readKeyed(inA, "eye distance", eyeDistanceE);
  vfh_readKeyed(inA, "patch width", patchWidthE);
  vfh_readKeyed(inA, "patch bit", patchBitE);
  if (v >= 101) vfh_readKeyed(inA, "warp image", warpImageE);
  vfh_readKeyed(inA, "f min", fMinE);
  vfh_readKeyed(inA, "f max", fMaxE);
  if (v >= 102) vfh_readKeyed(inA, "uni map", uniMapE);
  vfh_readKeyed(inA, "vector map arr", vectorMapArrE);
  vfh_readKeyed(inA, "eer", eerE);
  vfh_readKeyed(inA, "thr", thrE);
  if (v >= 105) vfh_readKeyed(inA, "region analyzer", regionAnalyzerE);
  if (v >= 104) vfh_readKeyed(inA, "sub dim", subDimE);
  if (v >= 107) vfh_readKeyed(inA, "cue vectors", cueVectorsE);
  if (v >= 103) {
    vfh_readKeyed(inA, "zero avg", zeroAvgE);
    vfh_readKeyed(inA, "normalize", normalizeE);
  }
  vfh_readKeyed(inA, "cue bits", cueBitsE);
  vfh_readKeyed(inA, "cue format id", cueFormatIdE);
  if (v >= 104) {
    vfh_readKeyed(inA, "fermi center", fermiCenterE);
    vfh_readKeyed(inA, "fermi factor", fermiFactorE);
  }
  if (v >= 106) vfh_readKeyed(inA, "min eye distance", minEyeDistanceE);
  if (v >= 108) {
    vfh_readKeyed(inA, "min confidence", minConfidenceE);
    vfh_readKeyed(inA, "create bit vec arr cue", createBitVecArrCueE);
  }
  // Checked only after the whole record is read, so the fields already hold the new values when a
  // wrong class is refused.
  const std::pair<const char*, const ebs_ObjectRef*> settings[] = {
      {"f min", &fMinE}, {"f max", &fMaxE}, {"eer", &eerE}, {"thr", &thrE}};
  for (const auto& setting : settings) {
    if (!validNodeSetting(*setting.second)) {
      throw ert_Error("%s:\n'%s' holds class '%s', neither an ebs_FloatObj nor an ebs_FloatArr",
                      "esm_InStream& vfh_Converter::read( esm_InStream& inA )", setting.first,
                      setting.second->ptr()->pid().name());
    }
  }
  return inA;
}

float vfh_Converter::fMin(int32 indexA) const {
  return nodeSetting(fMinE, indexA, 0.0f, "float vfh_Converter::fMin( int32 indexA ) const",
                     "fMinE", "f min");
}

// Without a setting, the band runs from 0 up to 2 pi, which covers every cell; thr and eer default
// to 0.
float vfh_Converter::fMax(int32 indexA) const {
  return nodeSetting(fMaxE, indexA, 6.2831855f, "float vfh_Converter::fMax( int32 indexA ) const",
                     "fMaxE", "f max");
}

float vfh_Converter::thr(int32 indexA) const {
  return nodeSetting(thrE, indexA, 0.0f, "float vfh_Converter::thr( int32 indexA ) const", "thrE",
                     "thr");
}

float vfh_Converter::eer(int32 indexA) const {
  return nodeSetting(eerE, indexA, 0.0f, "float vfh_Converter::eer( int32 indexA ) const", "eerE",
                     "eer");
}

// Uses the same loops and band test as nodeVector, so entry k is the ring coordinate of the value
// at position k of the node's vector, before any map or truncation.
ebs_FloatArr vfh_Converter::frqArr(int32 indexA) const {
  ebs_FloatArr arr;
  const int32 n = patchWidthE / 2;
  const float lo = fMin(indexA);
  const float hi = fMax(indexA);
  for (int32 r = 0; r < n; ++r) {
    for (int32 c = 0; c < patchWidthE; ++c) {
      const float z = ringCoordinate(cellRadius(n, r, c), n);
      if (lo <= z && z < hi) ebs_appendElement(arr, z);
    }
  }
  return arr;
}

void vfh_Converter::nodeVector(int32 nodeA, const ets_Float3DVec& positionA,
                               ets_FloatVec& vecA) const {
  const int32 n = patchWidthE / 2;
  // Relies on normImageE from the current inProcess run. The patch and spectrum members are
  // overwritten on each call.
  vfh_cutPatch(normImageE, positionA, patchWidthE, patchE);
  vfr_radialToneDown(patchE);
  vfr_normalize(patchE);
  fftE.transformFwd(patchE, spectrumE);
  const float lo = fMin(nodeA);
  const float hi = fMax(nodeA);
  const float* spectrum = spectrumE.pixels();
  vecA.size(0, false);
  for (int32 r = 0; r < n; ++r) {
    for (int32 c = 0; c < patchWidthE; ++c) {
      const float rho = cellRadius(n, r, c);
      const float z = ringCoordinate(rho, n);
      // Each kept spectrum value is scaled by its cell's radius rho.
      if (lo <= z && z < hi) ebs_appendElement(vecA, rho * spectrum[r * spectrumE.width() + c]);
    }
  }
  if (zeroAvgE) subtractMean(vecA);
  if (normalizeE) vecA.normalize();
  applyMap(uniMapE, kTemplateConverterIn, "uni map", vecA);
  // Maps are looked up by nodeA, which inProcess passes as the node's position among the selected
  // nodes, not its graph index. The same holds for f min, f max, eer and thr.
  if (!vectorMapArrE.empty()) {
    const ebs_ObjectArr& maps =
        vfs_requiredAs<ebs_ObjectArr>(vectorMapArrE, vfh_objectArrRow(), kTemplateConverterIn,
                                      "vector map arr");
    if (nodeA >= maps.size()) {
      throw ert_Error("%s:\n'vector map arr' has %i maps, none for node %i", kTemplateConverterIn,
                      maps.size(), nodeA);
    }
    applyMap(maps[nodeA], kTemplateConverterIn, "vector map arr", vecA);
  }
  if (subDimE != -1) {
    // The value -1 keeps the full length. Any other negative value empties the vector, and a value
    // at or above the length changes nothing.
    const int32 keep = subDimE < 0 ? 0 : subDimE;
    if (keep < vecA.size()) vecA.size(keep, true);
  }
  // Normalized again because the maps and the truncation change the length.
  if (normalizeE) vecA.normalize();
}

void vfh_Converter::inProcess() const {
  epi_CommonDCR& carrier = outDcrE;
  vfh_runHeldModule(lmRefE, carrier, false, kTemplateConverterIn, "lm ref");
  // A refused face returns without storing any cue.
  if (vfh_refuseWeakFace(carrier, minConfidenceE, minEyeDistanceE)) return;
  const eim_ByteImage& image = vfh_mainImage(carrier, kTemplateConverterIn);
  vfh_patchFrame(image, vfh_mainGraph(carrier), refGraphE, eyeDistanceE, patchWidthE, patchBitE,
                 warpImageE, kTemplateConverterIn, workGraphE, rbfE, normImageE);

  ebs_IntArr nodes;
  for (int32 i = 0; i < workGraphE.numberOfNodes(); ++i) {
    if (vfh_selected(workGraphE, i, patchBitE)) ebs_appendElement(nodes, i);
  }
  ebs_IntArr order;
  order.size(nodes.size(), false);
  for (int32 k = 0; k < order.size(); ++k) order[k] = k;
  // When cueVectorsE is below the node count, positions are sorted by error rate, lowest first,
  // and only the first cueVectorsE are kept. Error rates (0.3, 0.1, 0.2) with cueVectorsE 2 keep
  // positions 1 and 2. A negative value other than -1 keeps none.
  if (cueVectorsE != -1 && cueVectorsE < nodes.size()) {
    ebs_FloatArr errors;
    errors.size(nodes.size(), false);
    for (int32 k = 0; k < nodes.size(); ++k) errors[k] = eer(k);
    ebs_heapSortAscend(errors, order, 0, order.size() - 1);
    order.size(cueVectorsE < 0 ? 0 : cueVectorsE, true);
  }
  const int32 count = order.size();
  vecArrE.resize(static_cast<size_t>(count));
  for (int32 i = 0; i < count; ++i) {
    nodeVector(order[i], workGraphE.position(nodes[order[i]]), vecArrE[static_cast<size_t>(i)]);
  }
  // Without per-vector normalization, the vectors are scaled together to a mean length of 1:
  // lengths 2 and 6 give a factor of 2 / 8 = 0.25, leaving 0.5 and 1.5.
  if (!normalizeE && count > 0) {
    float lengths = 0.0f;
    for (const ets_FloatVec& vec : vecArrE) lengths += vecLength(vec);
    if (lengths > 0.0f) {
      const float factor = static_cast<float>(count) / lengths;
      for (ets_FloatVec& vec : vecArrE) {
        for (int32 j = 0; j < vec.size(); ++j) vec[j] *= factor;
      }
    }
  }
  ebs_FloatArr weights;
  weights.size(count, false);
  float weightSum = 0.0f;
  for (int32 i = 0; i < count; ++i) {
    // The weight falls to 0 as the error rate nears 0.5. An error rate of 0.1 gives 0.16 / 0.09 =
    // 1.78, a rate of 0.25 gives 0.0625 / 0.1875 = 0.33, and a rate of 0 or below gives 1.
    const double e = eer(order[i]);
    weights[i] = e > 0.0 ? static_cast<float>((0.5 - e) * (0.5 - e) / (e * (1.0 - e))) : 1.0f;
    weightSum += weights[i];
  }
  // A configured region analyzer is refused here, after the vectors are built.
  if (!regionAnalyzerE.empty()) {
    throw ert_Error("%s:\nregion analyzer is no int32er supported", kTemplateConverterIn);
  }
  // Weights that sum to 0 (every error rate 0.5) carry no preference and
  // stay 0 instead of becoming 0 / 0.
  if (weightSum != 0.0f) {
    // Scaled to sum to 1, so weights 1.78 and 0.33 become about 0.84 and 0.16.
    const float scale = 1.0f / weightSum;
    for (int32 i = 0; i < count; ++i) weights[i] *= scale;
  }

  vfr_SivCue siv;
  siv.idE = cueFormatIdE;
  siv.thrArrE.size(count, false);
  for (int32 i = 0; i < count; ++i) {
    const ets_FloatVec& vec = vecArrE[static_cast<size_t>(i)];
    // cue bits selects the storage: 1 packs a vfh_BitCue built from the vector, 32 keeps the
    // floats, and any other count goes to ets_CompactVec.
    if (cueBitsE == 1) {
      vfh_BitCue bits;
      bits.create(vec);
      siv.vecArrE.add() = bits;
    } else if (cueBitsE == 32) {
      siv.vecArrE.add() = vec;
    } else {
      siv.vecArrE.add() = ets_CompactVec(vec, cueBitsE);
    }
    // Thresholds, like weights, are taken by the node's position in order, so they stay paired
    // with their vectors.
    siv.thrArrE[i] = thr(order[i]);
  }
  siv.wgtArrE = weights;
  siv.fermiCenterE = fermiCenterE;
  siv.fermiFactorE = fermiFactorE;
  // The flag changes only the stored class; the vfh_BitVecArrCue is built from the finished
  // vfr_SivCue.
  if (createBitVecArrCueE) {
    vfh_storeCue(carrier, vfh_BitVecArrCue(siv));
  } else {
    vfh_storeCue(carrier, siv);
  }
}

// ---------------------------------------------------------------------------
// vfh_AdvancedConverter

vfh_AdvancedConverter::vfh_AdvancedConverter()
    : eyeDistanceE(0.0f), patchWidthE(0), patchBitE(-1), warpImageE(false) {}

vfh_AdvancedConverter::vfh_AdvancedConverter(const vfh_AdvancedConverter& converterA)
    : vfh_AdvancedConverter() {
  *this = converterA;
}

vfh_AdvancedConverter::vfh_AdvancedConverter(const ebs_Object& objectA) : vfh_AdvancedConverter() {
  *this = objectA;
}

ebs_Object& vfh_AdvancedConverter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_advancedConverterRow(),
                      "ebs_Object& vfh_AdvancedConverter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfh_AdvancedConverter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfh_AdvancedConverter& vfh_AdvancedConverter::operator=(const vfh_AdvancedConverter& converterA) {
  if (this == &converterA) return *this;
  epi_Module::operator=(converterA);
  lmRefE = converterA.lmRefE;
  refGraphE = converterA.refGraphE;
  eyeDistanceE = converterA.eyeDistanceE;
  patchWidthE = converterA.patchWidthE;
  patchBitE = converterA.patchBitE;
  warpImageE = converterA.warpImageE;
  localVecMapE = converterA.localVecMapE;
  globalVecMapE = converterA.globalVecMapE;
  return *this;
}

const ebs_ClassId& vfh_AdvancedConverter::pid() const { return vfh_advancedConverterRow(); }

esm_OutStream& vfh_AdvancedConverter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kAdvancedVersion, true);
  vfh_writeKeyed(outA, "lm ref", 15, lmRefE);
  vfh_writeKeyed(outA, "ref graph", 15, refGraphE);
  vfh_writeKeyed(outA, "eye distance", 15, eyeDistanceE);
  vfh_writeKeyed(outA, "patch width", 15, patchWidthE);
  vfh_writeKeyed(outA, "patch bit", 15, patchBitE);
  vfh_writeKeyed(outA, "warp image", 15, warpImageE);
  vfh_writeKeyed(outA, "local vec map", 17, localVecMapE);
  vfh_writeKeyed(outA, "global vec map", 17, globalVecMapE);
  return outA;
}

// Unlike vfh_Converter, no key depends on the record's version, so every key must be present.
esm_InStream& vfh_AdvancedConverter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kAdvancedVersion, true);
  vfh_readKeyed(inA, "lm ref", lmRefE);
  vfh_readKeyed(inA, "ref graph", refGraphE);
  vfh_readKeyed(inA, "eye distance", eyeDistanceE);
  vfh_readKeyed(inA, "patch width", patchWidthE);
  vfh_readKeyed(inA, "patch bit", patchBitE);
  vfh_readKeyed(inA, "warp image", warpImageE);
  vfh_readKeyed(inA, "local vec map", localVecMapE);
  vfh_readKeyed(inA, "global vec map", globalVecMapE);
  return inA;
}

// There is no weak-face check here and no early return before the cue is stored.
void vfh_AdvancedConverter::inProcess() const {
  epi_CommonDCR& carrier = outDcrE;
  vfh_runHeldModule(lmRefE, carrier, false, kAdvancedIn, "lm ref");
  const eim_ByteImage& image = vfh_mainImage(carrier, kAdvancedIn);
  vfh_patchFrame(image, vfh_mainGraph(carrier), refGraphE, eyeDistanceE, patchWidthE, patchBitE,
                 warpImageE, kAdvancedIn, workGraphE, rbfE, normImageE);
  // Each selected node contributes its pixel patch after the local map, mean removal and
  // normalization. Three nodes mapped to 16 values each give 48 values, each block of unit length,
  // before the global map.
  vecE.size(0, false);
  for (int32 i = 0; i < workGraphE.numberOfNodes(); ++i) {
    if (!vfh_selected(workGraphE, i, patchBitE)) continue;
    vfh_cutPatch(normImageE, workGraphE.position(i), patchWidthE, patchE);
    ets_FloatVec v = vfs_convert(patchE);
    applyMap(localVecMapE, kAdvancedIn, "local vec map", v);
    subtractMean(v);
    v.normalize();
    for (int32 j = 0; j < v.size(); ++j) ebs_appendElement(vecE, v[j]);
  }
  applyMap(globalVecMapE, kAdvancedIn, "global vec map", vecE);
  vecE.normalize();
  evc_FloatCue cue;
  // The stored float cue gets fermi centre 0 and factor 4; these are fixed values, not read from
  // the record.
  cue.fermiCenter(0.0f);
  cue.fermiFactor(4.0f);
  cue.vector() = vecE;
  vfh_storeCue(carrier, cue);
}
