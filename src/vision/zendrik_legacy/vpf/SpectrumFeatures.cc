/*
 * Implements two byte-patch features that score a patch by summing lookup-table entries.
 * vpf_FourierFeature turns the patch into a spectrum (radial tone-down, normalisation, forward
 * FFT) and gives each spectrum element a factor, an offset and a table row. vpf_GlpFeature
 * correlates stored 8-bit templates with the patch at fixed positions and treats each correlation
 * the same way. Both store their tables as flat arrays, with element k's row at k · tableSize, and
 * share checkTables to verify array lengths.
 */
#include "vision/zendrik_legacy/vpf/SpectrumFeatures.h"

#include <cmath>
#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"

namespace {

const ebs_ClassId& fourierRow() { return vpf_classIdArrG[10]; }
const ebs_ClassId& glpRow() { return vpf_classIdArrG[11]; }

constexpr int32 kSpectrumFeatureVersion = 100;

void checkTables(int64 elementsA, const ebs_FloatArr& facArrA, const ebs_FloatArr& thrArrA,
                 const ebs_FloatArr& actArrA, int32 tableSizeA, const char* functionA) {
  // A table size below 1 matters only when there are elements to look up; an empty feature passes
  // with any size.
  if (elementsA > 0 && tableSizeA < 1) {
    throw ert_Error("%s:\ntable size %i is below 1", functionA, tableSizeA);
  }
  // Arrays longer than needed pass; only shorter ones are refused. The entry count is compared in
  // 64 bits through elementsA.
  if (facArrA.size() < elementsA || thrArrA.size() < elementsA ||
      actArrA.size() < elementsA * tableSizeA) {
    throw ert_Error("%s:\n%i factors, %i offsets and %i table entries for %lli elements of %i",
                    functionA, facArrA.size(), thrArrA.size(), actArrA.size(),
                    static_cast<long long>(elementsA), tableSizeA);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Spectrum of a patch

void vpf_radialToneDown(eim_FloatImage& imageA) {
  int32 width = imageA.width();
  int32 height = imageA.height();
  int32 n = width * height;
  if (n <= 0) return;
  float* pixels = imageA.arrPtr();
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += pixels[i];
  // The mean is the value the rim is faded towards.
  float mean = sum / static_cast<float>(n);
  int32 hw = width >> 1;
  int32 hh = height >> 1;
  // The weight g = 1 / (1 + e^(k (r - r0))) is a logistic step around the centre (hw, hh): near 1
  // inside radius r0 and near 0 outside it. Example for width 32: hw 16, k 0.5 and r0 16 - 4 = 12,
  // so g is about 0.998 at the centre, 0.5 at r = 12 and 0.018 at r = 20.
  float k = 8.0f / static_cast<float>(hw);
  float r0 = static_cast<float>(hw - (width >> 3));
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      float dx = static_cast<float>(hw - x);
      float dy = static_cast<float>(hh - y);
      float r = std::sqrt(dx * dx + dy * dy);
      float g = static_cast<float>(1.0 / static_cast<double>(1.0f + std::exp(k * (r - r0))));
      float& pixel = pixels[y * width + x];
      // Each pixel becomes g · pixel + (1 - g) · mean, so the border fades to the mean while the
      // centre keeps its values.
      pixel =
          static_cast<float>(static_cast<double>(1.0f - g) * mean + static_cast<double>(g * pixel));
    }
  }
}

void vpf_normalize(eim_FloatImage& imageA) {
  int32 n = imageA.width() * imageA.height();
  if (n <= 0) return;
  float* pixels = imageA.arrPtr();
  float sum = 0.0f;
  float squares = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    sum += pixels[i];
    squares += pixels[i] * pixels[i];
  }
  float mean = sum / static_cast<float>(n);
  // The variance is E[x^2] - mean^2, computed from single-precision sums.
  float variance = squares / static_cast<float>(n) - mean * mean;
  // A flat image gets factor 0, so every pixel becomes 0 instead of being divided by zero.
  float f = variance > 0.0f ? 1.0f / std::sqrt(variance) : 0.0f;
  for (int32 i = 0; i < n; ++i) pixels[i] = (pixels[i] - mean) * f;
}

void vpf_createForierPatch(const uint8* patchA, int32 widthA, int32 heightA, const egc_FFT2D& fftA,
                           eim_FloatImage& imageA, eim_FloatImage& spectrumA) {
  imageA.size(widthA, heightA);
  float* pixels = imageA.arrPtr();
  // The patch is read as widthA x heightA bytes packed row after row; no row stride is taken.
  for (int32 i = 0, n = widthA * heightA; i < n; ++i) pixels[i] = patchA[i];
  vpf_radialToneDown(imageA);
  vpf_normalize(imageA);
  fftA.transformFwd(imageA, spectrumA);
  spectrumA.shrink(false);
  // The resized spectrum has widthA x (heightA >> 1) elements, the count that init and read use
  // for the tables.
  spectrumA.size(widthA, heightA >> 1);
}

// ---------------------------------------------------------------------------
// vpf_FourierFeature

vpf_FourierFeature::vpf_FourierFeature(const vpf_FourierFeature& featureA)
    : ert_RefCounter(), vpf_Feature(featureA) {
  rawInit();
  *this = featureA;
}

vpf_FourierFeature::vpf_FourierFeature(const ebs_Object& objectA) : vpf_FourierFeature() {
  *this = objectA;
}

ebs_Object& vpf_FourierFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, fourierRow(), vpf_assignFunction(fourierRow()).c_str());
}

vpf_Feature& vpf_FourierFeature::operator=(const vpf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_FourierFeature& vpf_FourierFeature::operator=(const vpf_FourierFeature& featureA) {
  if (this == &featureA) return *this;
  facArrE = featureA.facArrE;
  thrArrE = featureA.thrArrE;
  actArrE = featureA.actArrE;
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  tableSizeE = featureA.tableSizeE;
  return *this;
}

const ebs_ClassId& vpf_FourierFeature::pid() const { return fourierRow(); }

void vpf_FourierFeature::init(int32 widthA, int32 heightA, int32 tableSizeA) {
  // An odd height is halved downwards: width 16 and height 15 give 16 · 7 = 112 elements.
  int32 elements = widthA * (heightA >> 1);
  facArrE.size(elements, false);
  thrArrE.size(elements, false);
  actArrE.size(elements * tableSizeA, false);
  // All factors, offsets and table entries start at 0, so an initialised feature scores 0 until
  // set fills its elements.
  facArrE.init(0.0f);
  thrArrE.init(0.0f);
  actArrE.init(0.0f);
  widthE = widthA;
  heightE = heightA;
  tableSizeE = tableSizeA;
}

void vpf_FourierFeature::set(int32 indexA, float thresholdA, float factorA,
                             const ebs_FloatArr& tableA) {
  // indexA is the element's position in the flattened half spectrum. Its table row starts at
  // indexA · tableSizeE, and the first tableSizeE values of tableA are copied into it.
  thrArrE[indexA] = thresholdA;
  facArrE[indexA] = factorA;
  for (int32 b = 0; b < tableSizeE; ++b) actArrE[indexA * tableSizeE + b] = tableA[b];
}

// The stride, mean and inverse deviation are ignored, so the patch must be packed at the feature's
// own width. The transform runs in the member buffers imageE and spectrumE.
float vpf_FourierFeature::activity(const uint8* patchA, int32, float, float) const {
  vpf_createForierPatch(patchA, widthE, heightE, fftE, imageE, spectrumE);
  int32 n = spectrumE.width() * spectrumE.height();
  const float* spectrum = spectrumE.arrPtr();
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    // Each element is scaled and shifted, and the bin that vpf_binOf chooses for t picks the entry
    // in element i's table row.
    float t = spectrum[i] * facArrE[i] - thrArrE[i];
    sum += actArrE[i * tableSizeE + vpf_binOf(t, tableSizeE)];
  }
  return sum;
}

esm_OutStream& vpf_FourierFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSpectrumFeatureVersion, true);
  ebs_writeField(outA, "fac arr =      ", facArrE);
  ebs_writeField(outA, "thr arr =      ", thrArrE);
  ebs_writeField(outA, "act arr =      ", actArrE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "tbl size =     ", tableSizeE);
  return outA;
}

esm_InStream& vpf_FourierFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSpectrumFeatureVersion, true);
  vpf_FourierFeature in;
  ebs_readField(inA, "fac arr =", in.facArrE);
  ebs_readField(inA, "thr arr =", in.thrArrE);
  ebs_readField(inA, "act arr =", in.actArrE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "tbl size =", in.tableSizeE);
  const char* function = "esm_InStream& vpf_FourierFeature::read( esm_InStream& inA )";
  // Negative sizes are refused before the element count is formed from them.
  if (in.widthE < 0 || in.heightE < 0) {
    throw ert_Error("%s:\npatch of %i x %i", function, in.widthE, in.heightE);
  }
  // The count is formed in 64 bits so a large width times half height cannot wrap before the
  // length check.
  checkTables(static_cast<int64>(in.widthE) * (in.heightE >> 1), in.facArrE, in.thrArrE, in.actArrE,
              in.tableSizeE, function);
  *this = in;
  return inA;
}

// ---------------------------------------------------------------------------
// vpf_GlpFeature

vpf_GlpFeature::vpf_GlpFeature(const vpf_GlpFeature& featureA)
    : ert_RefCounter(), vpf_Feature(featureA) {
  rawInit();
  *this = featureA;
}

vpf_GlpFeature::vpf_GlpFeature(const ebs_Object& objectA) : vpf_GlpFeature() { *this = objectA; }

ebs_Object& vpf_GlpFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, glpRow(), vpf_assignFunction(glpRow()).c_str());
}

vpf_Feature& vpf_GlpFeature::operator=(const vpf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_GlpFeature& vpf_GlpFeature::operator=(const vpf_GlpFeature& featureA) {
  if (this == &featureA) return *this;
  ptcArrE = featureA.ptcArrE;
  idxArrE = featureA.idxArrE;
  facArrE = featureA.facArrE;
  thrArrE = featureA.thrArrE;
  actArrE = featureA.actArrE;
  templateWidthE = featureA.templateWidthE;
  templateHeightE = featureA.templateHeightE;
  widthE = featureA.widthE;
  heightE = featureA.heightE;
  tableSizeE = featureA.tableSizeE;
  return *this;
}

const ebs_ClassId& vpf_GlpFeature::pid() const { return glpRow(); }

void vpf_GlpFeature::rawInit() {
  templateWidthE = 0;
  templateHeightE = 0;
  widthE = 0;
  heightE = 0;
  tableSizeE = 0;
}

void vpf_GlpFeature::init(int32 patchWidthA, int32 patchHeightA, int32 templateWidthA,
                          int32 templateHeightA, int32 tableSizeA) {
  // Only the sizes are set. Templates already added stay and are checked against the new sizes at
  // the next add or read.
  widthE = patchWidthA;
  heightE = patchHeightA;
  templateWidthE = templateWidthA;
  templateHeightE = templateHeightA;
  tableSizeE = tableSizeA;
}

void vpf_GlpFeature::add(int32 positionA, const ebs_FloatArr& tmplA, float factorA, float thrA,
                         const ebs_FloatArr& tableA) {
  const char* function =
      "void vpf_GlpFeature::add( int32 posA, const ebs_FloatArr& tmplA, float facA, float thrA, "
      "const ebs_FloatArr& actArrA )";
  int32 n = templateWidthE * templateHeightE;
  // A tableA longer than tableSizeE is accepted; only its first tableSizeE values are kept.
  if (tmplA.size() != n || tableA.size() < tableSizeE) {
    throw ert_Error("%s:\ntemplate of %i values for %i x %i, table of %i values for %i", function,
                    tmplA.size(), templateWidthE, templateHeightE, tableA.size(), tableSizeE);
  }
  // All changes go to a copy that is committed after checkIntegrity, so a refused template leaves
  // the feature unchanged.
  vpf_GlpFeature grown = *this;
  // The position is the template's top-left pixel as y · patch width + x, stored in 16 bits.
  grown.idxArrE.add(static_cast<int16>(positionA));
  float e = 0.0f;
  for (int32 i = 0; i < n; ++i) e += tmplA[i] * tmplA[i];
  float norm = std::sqrt(e);
  // The unit-length template is stretched linearly onto 0 .. 255, with its minimum at 0 and its
  // maximum at 255. Example: template {3, 4} has norm 5, unit values {0.6, 0.8} and bytes {0,
  // 255}. A constant or all-zero template gives all 0.
  float lo = 0.0f;
  float hi = 0.0f;
  ebs_FloatArr unit;
  unit.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    unit[i] = norm > 0.0f ? tmplA[i] / norm : 0.0f;
    if (i == 0 || unit[i] < lo) lo = unit[i];
    if (i == 0 || unit[i] > hi) hi = unit[i];
  }
  for (int32 i = 0; i < n; ++i) {
    int32 value = 0;
    if (lo < hi)
      value = static_cast<int16>(ebs_roundEvenToInt32((unit[i] - lo) * 255.0f / (hi - lo)));
    grown.ptcArrE.add(static_cast<uint8>(value < 0 ? 0 : value > 255 ? 255 : value));
  }
  // The byte form loses the template's scale, so its norm is folded into the factor.
  grown.facArrE.add(factorA * norm);
  grown.thrArrE.add(thrA);
  for (int32 b = 0; b < tableSizeE; ++b) grown.actArrE.add(tableA[b]);
  grown.checkIntegrity(function);
  *this = grown;
}

void vpf_GlpFeature::checkIntegrity(const char* functionA) const {
  if (widthE < 0 || heightE < 0 || templateWidthE < 0 || templateHeightE < 0) {
    throw ert_Error("%s:\npatch of %i x %i, templates of %i x %i", functionA, widthE, heightE,
                    templateWidthE, templateHeightE);
  }
  int64 area = static_cast<int64>(templateWidthE) * templateHeightE;
  // With at most 256 pixels of at most 255, n · soo and so · so in activity stay at or below 256 ·
  // 256 · 255^2 = 4,261,478,400, inside uint32.
  if (area > 256)
    throw ert_Error("%s:\ntemplates of %lli pixels exceed 256", functionA,
                    static_cast<long long>(area));
  int32 count = idxArrE.size();
  if (ptcArrE.size() != count * area) {
    throw ert_Error("%s:\n%i template bytes for %i templates of %i x %i", functionA, ptcArrE.size(),
                    count, templateWidthE, templateHeightE);
  }
  checkTables(count, facArrE, thrArrE, actArrE, tableSizeE, functionA);
  for (int32 k = 0; k < count; ++k) {
    int32 position = idxArrE[k];
    int32 x = widthE > 0 ? position % widthE : 0;
    int32 y = widthE > 0 ? position / widthE : 0;
    // Every template must lie wholly inside the patch; with a patch width of 0, no position is
    // valid.
    if (position < 0 || widthE == 0 || x + templateWidthE > widthE ||
        y + templateHeightE > heightE) {
      throw ert_Error("%s:\ntemplate %i at %i leaves the %i x %i patch", functionA, k, position,
                      widthE, heightE);
    }
  }
}

float vpf_GlpFeature::activity(const uint8* patchA, int32, float, float) const {
  const uint32 n = static_cast<uint32>(templateWidthE * templateHeightE);
  const uint8* tmpl = ptcArrE.arrPtr();
  float sum = 0.0f;
  for (int32 k = 0; k < idxArrE.size(); ++k, tmpl += n) {
    // Template rows are read widthE bytes apart, starting from the patch start plus the stored
    // position, so the patch must be packed at the patch width.
    const uint8* window = patchA + idxArrE[k];
    uint32 so = 0, su = 0, soo = 0, suu = 0, suo = 0;
    for (int32 j = 0; j < templateHeightE; ++j) {
      for (int32 i = 0; i < templateWidthE; ++i) {
        uint32 o = window[j * widthE + i];
        uint32 u = tmpl[j * templateWidthE + i];
        so += o;
        su += u;
        soo += o * o;
        suu += u * u;
        suo += u * o;
      }
    }
    // vo and vu are n^2 times the variances of the window and the template. Neither can be
    // negative, so the uint32 differences do not wrap.
    float vo = static_cast<float>(n * soo - so * so);
    float vu = static_cast<float>(n * suu - su * su);
    float p = vu * vo;
    // c is the correlation coefficient of window and template. The subtraction is done in float
    // because su · so may exceed n · suo. A flat window or template makes p zero and c 0.
    float c = p > 0.0f ? (static_cast<float>(n * suo) - static_cast<float>(su * so)) / std::sqrt(p)
                       : 0.0f;
    // As in the Fourier feature, the scaled and shifted value selects one entry of template k's
    // table row.
    float t = c * facArrE[k] - thrArrE[k];
    sum += actArrE[k * tableSizeE + vpf_binOf(t, tableSizeE)];
  }
  return sum;
}

esm_OutStream& vpf_GlpFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Uses the same version number as the Fourier feature.
  ebs_version(outA, pid(), kSpectrumFeatureVersion, true);
  ebs_writeField(outA, "ptc arr =      ", ptcArrE);
  ebs_writeField(outA, "idx arr =      ", idxArrE);
  ebs_writeField(outA, "fac arr =      ", facArrE);
  ebs_writeField(outA, "thr arr =      ", thrArrE);
  ebs_writeField(outA, "act arr =      ", actArrE);
  ebs_writeField(outA, "width =        ", templateWidthE);
  ebs_writeField(outA, "height =       ", templateHeightE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "tbl size =     ", tableSizeE);
  return outA;
}

esm_InStream& vpf_GlpFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSpectrumFeatureVersion, true);
  vpf_GlpFeature in;
  ebs_readField(inA, "ptc arr =", in.ptcArrE);
  ebs_readField(inA, "idx arr =", in.idxArrE);
  ebs_readField(inA, "fac arr =", in.facArrE);
  ebs_readField(inA, "thr arr =", in.thrArrE);
  ebs_readField(inA, "act arr =", in.actArrE);
  ebs_readField(inA, "width =", in.templateWidthE);
  ebs_readField(inA, "height =", in.templateHeightE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "tbl size =", in.tableSizeE);
  // The record is checked as a whole before assignment, so template bytes, positions and tables
  // must agree with the stored sizes.
  in.checkIntegrity("esm_InStream& vpf_GlpFeature::read( esm_InStream& inA )");
  *this = in;
  return inA;
}
