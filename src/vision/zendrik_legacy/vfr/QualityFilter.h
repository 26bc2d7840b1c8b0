// vfr_QualityFilter (class 0x401020): rates the image quality of the face in
// the carrier, which it passes on unchanged.
//
// A run counts the intensities of the image inside the outline of the face
// graph (darkest, brightest, histogram), aligns the face onto the reference
// graph (scaled by scaleFactorE about its centre) in a workWidthE square,
// and measures there: the mean and the variance of the 3 x 3 pixels around
// every switched-on reference node (featureNodeOnOffE, one entry per node),
// the variance divided by the square of the number of binary digits of the
// face's intensity range (a flat face keeps it undivided); the share of
// spectral magnitude in the middle frequency band against the low and high
// ones (bandRatio); how many pixels lie within saturationRangeE of the
// brightest (saturated when more than saturationAreaThresholdE and the
// brightest above saturationIntensityThresholdE, and then which nodes of the
// face have a saturated pixel around them); and the score bandRatio * 100 /
// variance. With outputFurtherInfoE it also lays the reference graph onto the
// face (infoGraph) and, for a saturated face, masks its saturated pixels
// inside the carrier's box (0; 1 elsewhere). Pixels around a node at the
// image border are taken from the nearest border pixel; the mask covers the
// part of the box inside the image. The results stay until the next run.
//
// The band map is built at the first run, after reset() and when the work
// width changes: band 0 for low < r < middle, 1 for middle < r < high, 2
// elsewhere, r the distance from (w / 2, w / 2).
//
// Record after the module base: the version 1.00 alone, then "ref graph =",
// "scale factor =", "work width =", "low frequency band =", "middle frequency
// band =", "high frequency band =", "saturation range =", "feature node
// on/off =", "saturation intensity threshold =", "saturation area threshold
// =", "output further info =" (text keys padded with tabs). A reference graph
// that is not an egp_SpatialGraph is refused, leaving the configuration as
// it was.
#ifndef VISION_ZENDRIK_LEGACY_VFR_QUALITY_FILTER_H_
#define VISION_ZENDRIK_LEGACY_VFR_QUALITY_FILTER_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egc/FrqTrafo.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"

class vfr_QualityFilter : public epi_Module {
 public:
  vfr_QualityFilter();
  vfr_QualityFilter(const vfr_QualityFilter& filterA);
  explicit vfr_QualityFilter(const ebs_Object& objectA);
  ~vfr_QualityFilter() override {}

  // Accepts vfr_QualityFilter (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration, not the results.
  virtual vfr_QualityFilter& operator=(const vfr_QualityFilter& filterA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  // The band map is built again at the next run.
  void reset() const override;
  // Builds the band map unless it is ready for the work width.
  void init() const;

  // The results of the last run.
  float bandRatio() const { return bandRatioE; }
  int32 dynamicRangeBits() const { return dynamicRangeBitsE; }
  float mean() const { return meanE; }
  float variance() const { return varianceE; }
  int32 minIntensity() const { return minIntensityE; }
  int32 maxIntensity() const { return maxIntensityE; }
  int32 saturatedCount() const { return saturatedCountE; }
  bool saturated() const { return saturatedE; }
  float qualityScore() const { return qualityScoreE; }
  int32 histogramBits() const { return histogramBitsE; }
  const eim_ByteImage& frequencyMap() const { return frequencyMapE; }
  const eim_ByteImage& workImage() const { return frameE.workImageE; }
  const egp_SpatialGraph& infoGraph() const { return infoGraphE; }
  const eim_ByteImage& saturationMask() const { return saturationMaskE; }
  const ebs_IntArr& nodeUnsaturated() const { return nodeUnsaturatedE; }
  const ebs_IntArr& histogram() const { return histogramE; }

  ebs_ObjectRef refGraphE;
  float scaleFactorE;
  int32 workWidthE;
  int32 lowFrequencyBandE;
  int32 middleFrequencyBandE;
  int32 highFrequencyBandE;
  int32 saturationRangeE;
  ebs_IntArr featureNodeOnOffE;
  bool outputFurtherInfoE;
  int32 saturationIntensityThresholdE;
  int32 saturationAreaThresholdE;

 private:
  void frequencyMapSetUp() const;
  // Steps of a run on the image and the face graph.
  void countFace(const eim_ByteImage& imageA, const ets_FloatPolygon& outlineA) const;
  void sampleNodes() const;
  // The spectrum of the face less meanA (0 outside outlineA) in the bands.
  void measureSpectrum(const ets_FloatPolygon& outlineA, float meanA) const;
  void findSaturatedNodes(const eim_ByteImage& imageA, const egp_SpatialGraph& faceA,
                          int32 thresholdA) const;
  void maskSaturation(const eim_ByteImage& imageA, const ets_FloatPolygon& outlineA,
                      const ets_FloatRect& boxA, int32 thresholdA) const;

  mutable bool frequencyMapReadyE;
  mutable float bandRatioE;
  mutable int32 dynamicRangeBitsE;
  mutable float meanE;
  mutable float varianceE;
  mutable int32 minIntensityE;
  mutable int32 maxIntensityE;
  mutable int32 saturatedCountE;
  mutable bool saturatedE;
  mutable float qualityScoreE;
  mutable int32 histogramBitsE;
  mutable eim_ByteImage frequencyMapE;
  mutable egp_SpatialGraph infoGraphE;
  mutable eim_ByteImage saturationMaskE;
  mutable ebs_IntArr nodeUnsaturatedE;
  mutable ebs_IntArr histogramE;
  mutable vfr_FaceFrame frameE;
  mutable eim_FloatImage spectrumInE;
  mutable eim_ComplexImage spectrumE;
  mutable egc_FFT2D fftE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_QUALITY_FILTER_H_
