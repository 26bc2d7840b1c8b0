/*
 * Rates the quality of the face in a carrier image. inProcess first counts the original image's
 * intensities inside the face graph's outline. It then aligns the face onto the scaled reference
 * graph in a square work image held by frameE, and measures the work image: 3 x 3 samples around
 * switched-on nodes, FFT magnitude per frequency band, and pixels near the brightest. Every result
 * is kept in a mutable member and read through accessors until the next run. The band map is built
 * lazily by init() and reused until reset() or a work width change; read parses into a copy and
 * assigns it only after the reference graph passes its check.
 */
#include "vision/zendrik_legacy/vfr/QualityFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/Polygon.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/RollSearch.h"

namespace {

const ebs_ClassId& qualityFilterRow() { return vfr_classIdArrG[0x020]; }

constexpr int32 kQualityFilterVersion = 100;
constexpr int32 kBins = 256;

const char kQualityRead[] = "esm_InStream& vfr_QualityFilter::read( esm_InStream& inA )";
const char kQualityInProcess[] = "void vfr_QualityFilter::inProcess() const";

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// vA truncated toward zero and limited to [loA, hiA] (not a number: loA).
int32 limitedIndex(float vA, int32 loA, int32 hiA) {
  // Written as a negated comparison so that NaN also falls to loA. Example: limitedIndex(-0.7, 0,
  // 128) gives 0 and limitedIndex(5.9, 0, 128) gives 5.
  if (!(vA > static_cast<float>(loA))) return loA;
  if (!(vA < static_cast<float>(hiA))) return hiA;
  return static_cast<int32>(vA);
}

int32 clamped(int32 vA, int32 loA, int32 hiA) { return vA < loA ? loA : (vA > hiA ? hiA : vA); }

// The pixel at (trunc(xA) + dxA, trunc(yA) + dyA), taken from the nearest
// pixel of the (non-empty) image when that lies outside.
uint8 clampedPixel(const eim_ByteImage& imageA, float xA, float yA, int32 dxA, int32 dyA) {
  const int32 w = imageA.width();
  const int32 h = imageA.height();
  // Limiting to [-2, w + 1] before adding the offset keeps the cast in range for huge or NaN
  // coordinates, and clamped then pulls the result onto the image. Example: x = -3.0 becomes -2,
  // plus dx in -1..1 gives -3..-1, and each of these clamps to column 0.
  const int32 x = clamped(limitedIndex(xA, -2, w + 1) + dxA, 0, w - 1);
  const int32 y = clamped(limitedIndex(yA, -2, h + 1) + dyA, 0, h - 1);
  return imageA.pixels()[x + y * w];
}

// Calls visitA(x, y) for every pixel (x, y) of a widthA x heightA image in
// the box from (trunc(box min), inclusive) to (trunc(box max), inclusive)
// that the outline contains.
template <class Visit>
void forEachInside(const ets_FloatPolygon& outlineA, const ets_FloatRect& boxA, int32 widthA,
                   int32 heightA, Visit visitA) {
  // Minimum coordinates are limited to [0, size] and maximum ones to [-1, size - 1], so the loops
  // stay inside the image. A box wholly outside gives x0 > x1 and no visits. Example: a box from
  // -0.5 to 127.5 on width 128 covers columns 0 to 127.
  const int32 x0 = limitedIndex(boxA.vecMinE.xE, 0, widthA);
  const int32 x1 = limitedIndex(boxA.vecMaxE.xE, -1, widthA - 1);
  const int32 y0 = limitedIndex(boxA.vecMinE.yE, 0, heightA);
  const int32 y1 = limitedIndex(boxA.vecMaxE.yE, -1, heightA - 1);
  for (int32 y = y0; y <= y1; ++y) {
    for (int32 x = x0; x <= x1; ++x) {
      // Containment is tested at integer pixel coordinates, not at pixel centres.
      if (outlineA.contains(static_cast<float>(x), static_cast<float>(y))) visitA(x, y);
    }
  }
}

template <class Visit>
void forEachInside(const ets_FloatPolygon& outlineA, int32 widthA, int32 heightA, Visit visitA) {
  forEachInside(outlineA, outlineA.boundingBox(), widthA, heightA, visitA);
}

// The number of binary digits of vA (0 for vA <= 0).
int32 binaryDigits(int32 vA) {
  int32 digits = 0;
  // One digit per halving until zero. Example: 195 gives 8 and 15 gives 4.
  for (; vA > 0; vA >>= 1) ++digits;
  return digits;
}

}  // namespace

vfr_QualityFilter::vfr_QualityFilter()
    : scaleFactorE(1.3f),
      workWidthE(128),
      lowFrequencyBandE(0),
      middleFrequencyBandE(20),
      highFrequencyBandE(60),
      saturationRangeE(10),
      outputFurtherInfoE(false),
      saturationIntensityThresholdE(200),
      saturationAreaThresholdE(20),
      frequencyMapReadyE(false),
      bandRatioE(0),
      dynamicRangeBitsE(0),
      meanE(0),
      varianceE(0),
      minIntensityE(0),
      maxIntensityE(0),
      saturatedCountE(0),
      saturatedE(false),
      qualityScoreE(0),
      histogramBitsE(0) {}

// The default constructor runs first, so results start at their defaults and only the
// configuration is then copied.
vfr_QualityFilter::vfr_QualityFilter(const vfr_QualityFilter& filterA) : vfr_QualityFilter() {
  *this = filterA;
}

vfr_QualityFilter::vfr_QualityFilter(const ebs_Object& objectA) : vfr_QualityFilter() {
  *this = objectA;
}

ebs_Object& vfr_QualityFilter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_QualityFilter>(
      *this, objectA, qualityFilterRow(),
      "ebs_Object& vfr_QualityFilter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_QualityFilter::operator=(const epi_Module& moduleA) {
  // Forwards to the ebs_Object overload, so the class check happens in one place.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfr_QualityFilter& vfr_QualityFilter::operator=(const vfr_QualityFilter& filterA) {
  // Only configuration fields are copied; the band map is not, so a copy builds its own map at its
  // first run.
  if (this == &filterA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(filterA));
  refGraphE = filterA.refGraphE;
  scaleFactorE = filterA.scaleFactorE;
  workWidthE = filterA.workWidthE;
  lowFrequencyBandE = filterA.lowFrequencyBandE;
  middleFrequencyBandE = filterA.middleFrequencyBandE;
  highFrequencyBandE = filterA.highFrequencyBandE;
  saturationRangeE = filterA.saturationRangeE;
  featureNodeOnOffE = filterA.featureNodeOnOffE;
  outputFurtherInfoE = filterA.outputFurtherInfoE;
  saturationIntensityThresholdE = filterA.saturationIntensityThresholdE;
  saturationAreaThresholdE = filterA.saturationAreaThresholdE;
  return *this;
}

bool vfr_QualityFilter::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_QualityFilter::pid() const { return qualityFilterRow(); }

esm_OutStream& vfr_QualityFilter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kQualityFilterVersion, true);
  ebs_writeField(outA, "ref graph =\t\t\t\t", refGraphE);
  ebs_writeField(outA, "scale factor =\t\t\t\t", scaleFactorE);
  ebs_writeField(outA, "work width =\t\t\t\t", workWidthE);
  ebs_writeField(outA, "low frequency band =\t\t", lowFrequencyBandE);
  ebs_writeField(outA, "middle frequency band =\t", middleFrequencyBandE);
  ebs_writeField(outA, "high frequency band =\t\t", highFrequencyBandE);
  ebs_writeField(outA, "saturation range =\t\t\t", saturationRangeE);
  ebs_writeField(outA, "feature node on/off =\t\t", featureNodeOnOffE);
  ebs_writeField(outA, "saturation intensity threshold = ", saturationIntensityThresholdE);
  ebs_writeField(outA, "saturation area threshold = ", saturationAreaThresholdE);
  ebs_writeField(outA, "output further info = ", outputFurtherInfoE);
  return outA;
}

esm_InStream& vfr_QualityFilter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kQualityFilterVersion, true);
  // Fields go into a copy, and *this is assigned only after vfr_checkGraphRef passes, so a refused
  // reference graph leaves the configuration unchanged.
  vfr_QualityFilter in(*this);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "scale factor =", in.scaleFactorE);
  ebs_readField(inA, "work width =", in.workWidthE);
  ebs_readField(inA, "low frequency band =", in.lowFrequencyBandE);
  ebs_readField(inA, "middle frequency band =", in.middleFrequencyBandE);
  ebs_readField(inA, "high frequency band =", in.highFrequencyBandE);
  ebs_readField(inA, "saturation range =", in.saturationRangeE);
  ebs_readField(inA, "feature node on/off =", in.featureNodeOnOffE);
  ebs_readField(inA, "saturation intensity threshold =", in.saturationIntensityThresholdE);
  ebs_readField(inA, "saturation area threshold =", in.saturationAreaThresholdE);
  ebs_readField(inA, "output further info =", in.outputFurtherInfoE);
  vfr_checkGraphRef(in.refGraphE, kQualityRead, "ref graph");
  *this = in;
  return inA;
}

void vfr_QualityFilter::collectivate() {
  if (!refGraphE.empty()) refGraphE.ptr()->collectivate();
}

// Only marks the map stale; the next init() rebuilds it.
void vfr_QualityFilter::reset() const { frequencyMapReadyE = false; }

void vfr_QualityFilter::init() const {
  // Only a width change is detected here; changed band limits take effect only after reset().
  if (frequencyMapReadyE && frequencyMapE.width() == workWidthE) return;
  frequencyMapSetUp();
  frequencyMapReadyE = true;
}

void vfr_QualityFilter::frequencyMapSetUp() const {
  const int32 n = workWidthE;
  frequencyMapE.size(n, n);
  // The centre pixel is n / 2, so for n = 128 it is pixel 64.
  const int32 c = n / 2;
  const float low = static_cast<float>(lowFrequencyBandE);
  const float middle = static_cast<float>(middleFrequencyBandE);
  const float high = static_cast<float>(highFrequencyBandE);
  for (int32 y = 0; y < n; ++y) {
    for (int32 x = 0; x < n; ++x) {
      const double dx = x - c;
      const double dy = y - c;
      const float r = static_cast<float>(std::sqrt(dx * dx + dy * dy));
      uint8 band = 2;
      // The bounds are strict: r equal to low, middle or high falls in band 2, and with low = 0
      // the centre itself is band 2. Example, n = 128 with defaults: (83, 64) has r = 19 and is
      // band 0, (84, 64) has r = 20 and is band 2, (104, 64) has r = 40 and is band 1.
      if (low < r && r < middle) {
        band = 0;
      } else if (middle < r && r < high) {
        band = 1;
      }
      frequencyMapE.pixels()[x + y * n] = band;
    }
  }
}

void vfr_QualityFilter::countFace(const eim_ByteImage& imageA,
                                  const ets_FloatPolygon& outlineA) const {
  // Starting at 255 and 0 means an outline with no pixels leaves min above max.
  minIntensityE = 255;
  maxIntensityE = 0;
  histogramE.size(kBins, false);
  for (int32 i = 0; i < kBins; ++i) histogramE[i] = 0;
  forEachInside(outlineA, imageA.width(), imageA.height(), [&](int32 xA, int32 yA) {
    const int32 v = imageA.pixels()[xA + yA * imageA.width()];
    ++histogramE[v];
    if (v < minIntensityE) minIntensityE = v;
    if (v > maxIntensityE) maxIntensityE = v;
  });
  int32 filled = 0;
  // Bins 0 to 254 count when they hold more than 10 pixels; bin 255 never counts. Example: three
  // such bins give 2 bits.
  for (int32 i = 0; i < kBins - 1; ++i) {
    if (histogramE[i] > 10) ++filled;
  }
  histogramBitsE = binaryDigits(filled);
}

void vfr_QualityFilter::sampleNodes() const {
  const egp_SpatialGraph& ref = frameE.refGraphE;
  const eim_ByteImage& work = frameE.workImageE;
  // One entry per reference node; findSaturatedNodes fills the entries later in the run.
  nodeUnsaturatedE.size(ref.numberOfNodes(), false);
  float sum = 0;
  float sumOfSquares = 0;
  int32 count = 0;
  const bool sampled = work.width() > 0 && work.height() > 0;
  for (int32 k = 0; k < ref.numberOfNodes() && sampled; ++k) {
    // A node is skipped when it has no switch entry or its entry is not exactly 1.
    if (k >= featureNodeOnOffE.size() || featureNodeOnOffE[k] != 1) continue;
    const ets_Float3DVec& p = ref.position(k);
    for (int32 dy = -1; dy <= 1; ++dy) {
      for (int32 dx = -1; dx <= 1; ++dx) {
        const float v = clampedPixel(work, p.xE, p.yE, dx, dy);
        sum += v;
        sumOfSquares += v * v;
        ++count;
      }
    }
  }
  // With no sample, the NaN mean and variance carry on into the quality score.
  if (count == 0) {
    meanE = kNaN;
    varianceE = kNaN;
    return;
  }
  const float n = static_cast<float>(count);
  meanE = sum / n;
  // Population variance E[v^2] - mean^2. Example: samples 0, 0, 100 in three rows give sum 300 and
  // squares 30000, so the mean is 33.3 and the variance 3333.3 - 1111.1 = 2222.2.
  varianceE = sumOfSquares / n - meanE * meanE;
}

void vfr_QualityFilter::measureSpectrum(const ets_FloatPolygon& outlineA, float meanA) const {
  const eim_ByteImage& work = frameE.workImageE;
  const int32 n = workWidthE;
  if (n <= 0) {
    bandRatioE = kNaN;
    return;
  }
  spectrumInE.size(n, n);
  // Pixels outside the outline stay 0. Inside, subtracting meanA keeps the face's mean intensity
  // out of the zero-frequency term.
  spectrumInE.init(0.0f);
  forEachInside(outlineA, n, n, [&](int32 xA, int32 yA) {
    spectrumInE.pixels()[xA + yA * n] = static_cast<float>(work.pixels()[xA + yA * n]) - meanA;
  });
  fftE.transformFwd(spectrumInE, spectrumE);
  float bands[3] = {0, 0, 0};
  for (int32 i = 0; i < n * n; ++i) {
    const ebs_Complex& c = spectrumE.pixels()[i];
    const float magnitude =
        static_cast<float>(std::hypot(static_cast<double>(c.reE), static_cast<double>(c.imE)));
    // Each map value, 0 to 2, selects the band that collects this magnitude.
    bands[frequencyMapE.pixels()[i]] += magnitude;
  }
  // Middle-band magnitude against the other two bands. Example: stripes of 30 periods sit at
  // radius 30, inside the default middle band (20, 60), and give a large ratio.
  bandRatioE = bands[1] / (bands[0] + bands[2]);
}

void vfr_QualityFilter::findSaturatedNodes(const eim_ByteImage& imageA,
                                           const egp_SpatialGraph& faceA, int32 thresholdA) const {
  // Every node starts unsaturated; only a saturated face can clear entries.
  for (int32 k = 0; k < nodeUnsaturatedE.size(); ++k) nodeUnsaturatedE[k] = 1;
  if (!saturatedE || imageA.width() == 0 || imageA.height() == 0) return;
  // The smaller of the two node counts bounds the loop, so neither graph is indexed past its end.
  const int32 nodes = std::min(nodeUnsaturatedE.size(), faceA.numberOfNodes());
  for (int32 k = 0; k < nodes; ++k) {
    const ets_Float3DVec& p = faceA.position(k);
    for (int32 dy = -1; dy <= 1; ++dy) {
      for (int32 dx = -1; dx <= 1; ++dx) {
        // A node is cleared by any of its nine pixels strictly above the threshold. Example: max
        // 215 with range 5 clears nodes seeing 211 or more.
        if (clampedPixel(imageA, p.xE, p.yE, dx, dy) > thresholdA) nodeUnsaturatedE[k] = 0;
      }
    }
  }
}

void vfr_QualityFilter::maskSaturation(const eim_ByteImage& imageA,
                                       const ets_FloatPolygon& outlineA, const ets_FloatRect& boxA,
                                       int32 thresholdA) const {
  const int32 w = imageA.width();
  saturationMaskE.size(w, imageA.height());
  // All 1 first, so an unsaturated face leaves the whole mask at 1.
  saturationMaskE.init(1);
  if (!saturatedE) return;
  forEachInside(outlineA, boxA, w, imageA.height(), [&](int32 xA, int32 yA) {
    saturationMaskE.pixels()[xA + yA * w] = imageA.pixels()[xA + yA * w] <= thresholdA ? 1 : 0;
  });
}

void vfr_QualityFilter::inProcess() const {
  // Checked before any work is done, so a run without a reference graph changes no result.
  if (refGraphE.empty()) throw ert_Error("%s:\nno reference graph", kQualityInProcess);
  vfr_checkGraphRef(refGraphE, kQualityInProcess, "refGraphE");
  init();
  epi_CommonDCR& carrier = outDCR();
  const eim_ByteImage& image = vfr_carrierByteImage(carrier.slotSet(), kQualityInProcess);
  const egp_SpatialGraph& face = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  const ets_FloatPolygon faceOutline = face.boundingPolygonXY();
  // Must come first, because the saturation threshold and the range bits below use the min and max
  // taken here from the original image.
  countFace(image, faceOutline);

  frameE.refGraphE = dynamic_cast<const egp_SpatialGraph&>(*refGraphE.ptr());
  frameE.refGraphE.scale(scaleFactorE, ebs_BitField(vfr_ALL_BITS));
  frameE.align(image, face, workWidthE);
  const ets_FloatPolygon workOutline = frameE.refGraphE.boundingPolygonXY();
  sampleNodes();

  // The face in the work image: its mean and its pixels near the brightest.
  const int32 threshold = maxIntensityE - saturationRangeE;
  const eim_ByteImage& work = frameE.workImageE;
  float sum = 0;
  int32 count = 0;
  saturatedCountE = 0;
  // Pixels at or above the threshold are counted in the work image, while the threshold itself
  // comes from the original image's maximum.
  forEachInside(workOutline, work.width(), work.height(), [&](int32 xA, int32 yA) {
    const int32 v = work.pixels()[xA + yA * work.width()];
    sum += static_cast<float>(v);
    ++count;
    if (v >= threshold) ++saturatedCountE;
  });
  // An outline with no pixels gives a NaN mean to the spectrum step.
  const float workMean = count > 0 ? sum / static_cast<float>(count) : kNaN;
  // Example: min 30 and max 225 give 195, which is 8 bits, so the variance is divided by 64. A
  // flat face gives 0 bits and keeps its variance undivided.
  dynamicRangeBitsE = binaryDigits(maxIntensityE - minIntensityE);
  if (dynamicRangeBitsE > 0) {
    varianceE /= static_cast<float>(dynamicRangeBitsE * dynamicRangeBitsE);
  }
  measureSpectrum(workOutline, workMean);
  // Both comparisons are strict. Example: 21 pixels against threshold 20 and max 250 against 200
  // is saturated, while 20 pixels is not.
  saturatedE =
      saturatedCountE > saturationAreaThresholdE && maxIntensityE > saturationIntensityThresholdE;
  // Must follow the assignment above, since findSaturatedNodes reads saturatedE; it checks the
  // original image around the face graph's nodes.
  findSaturatedNodes(image, face, threshold);
  // Computed in double; a NaN variance or band ratio yields a NaN score.
  qualityScoreE =
      static_cast<float>(static_cast<double>(bandRatioE) * 100.0 / static_cast<double>(varianceE));

  if (!outputFurtherInfoE) return;
  frameE.layOn();
  infoGraphE = frameE.refGraphE;
  // The carrier's box is requested only for a saturated face; otherwise a default rectangle is
  // passed.
  maskSaturation(image, faceOutline, saturatedE ? carrier.boundingBox() : ets_FloatRect(),
                 threshold);
}
