// vin_Int8NetDetector (class id 0x432024): a topology node detector
// (vtp_Detector) that places a set of landmarks with one int8 network pass.
//
// From the image and the current landmark graph it cuts an upright sample
// of the network's field size in which the reference layout (ref graph,
// scaled so that the ref distance nodes lie value apart and turned to the
// face's tilt and pan, not its roll) is centred. The network answers one
// heat map per node, interleaved column by column in its result map. Each
// node's heat map gives a position and a 2 x 2 precision matrix (a weighted
// mean and inverse covariance; the node's expected position is a prior of
// weight input activity and standard deviation input std dev), which go back
// to image coordinates and into the caller's vtp_Detection. Activations at
// one act weigh 9/16, at or below zero act nothing.
//
// A record is checked when it is read: the references hold objects of the
// right classes, and alt arr holds one ets_Float2DAlt per id. Nodes missing
// from both the input graph and the reference graph, and reference distance
// nodes missing from the reference graph, are refused when processing.
//
// Record: class header, version "1.01" (number only), then in text "{", one
// line per field ("name = " with the quoted name, "pose estimator =  " ...
// "filter warp coord adjust = "; keys in any order, each optional) and "}";
// binary the name (characters and a NUL), the three references, the ref
// distance, one act, zero act, id arr, alt arr, input std dev, input
// activity, precision, allow mirroring (1 byte) and, from 1.01 on, filter
// warp coord adjust (1 byte).
#ifndef VISION_ZENDRIK_LEGACY_VIN_INT8_NET_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VIN_INT8_NET_DETECTOR_H_

#include <type_traits>

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vin/Int8Image.h"
#include "vision/zendrik_legacy/vtp/Detection.h"

// A string field written in double quotes (text) or with a NUL (binary).
template <class String>
struct vin_QuotedString {
  String& stringE;
  esm_OutStream& write(esm_OutStream& outA) const { return stringE.writeBlock(outA); }
  esm_InStream& read(esm_InStream& inA) { return stringE.readBlock(inA); }
};

class vin_Int8NetDetector : public vtp_Detector {
 public:
  vin_Int8NetDetector() { rawInit(); }
  vin_Int8NetDetector(const vin_Int8NetDetector& detectorA);
  explicit vin_Int8NetDetector(const ebs_Object& objectA);
  ~vin_Int8NetDetector() override {}

  // From a vin_Int8NetDetector (or derived): every field. From an
  // ebs_ObjectSSet: the keys "input std dev", "input activity", "precision"
  // and "allow mirroring" that it holds with an object. Another class raises
  // the conversion error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A record that breaks the checks above is refused and changes nothing.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vtp_Detector& operator=(const vtp_Detector& detectorA) override;
  bool allowMirroring() const override { return allowMirroringE; }
  // Appends one detection per id (in image coordinates) and returns the
  // summed evidence weight; an id the detection does not know raises
  // ert_Error after the nodes before it were added.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                vtp_Detection& detectionA) const override;

  virtual vin_Int8NetDetector& operator=(const vin_Int8NetDetector& detectorA);
  virtual int32 nodes() const { return idArrE.size(); }
  virtual int32 id(int32 indexA) const { return idArrE[indexA]; }

  // Defaults of one act, zero act, input std dev, input activity,
  // precision, allow mirroring and filter warp coord adjust.
  void rawInit();

  // Fills sampleA (sizeA) and clusterA (the nodes' sample positions, in id
  // order) and returns the transform from image to sample coordinates;
  // matA is applied to the posed reference graph.
  ets_Float2DAlt createSample(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                              const vin_ImageSize& sizeA, const ets_Float2DMat& matA,
                              eim_ByteImage& sampleA, ege_Cluster2D& clusterA) const;
  // The network input of the sample window of sizeA at the offsets
  // (exponent -7); a window outside the sample raises ert_Error.
  static vin_Int8Image& createFImage(const eim_ByteImage& sampleA, int32 xOffsA, int32 yOffsA,
                                     const vin_ImageSize& sizeA, vin_Int8Image& fImageA);
  // The heat-map estimate of channel offsetA of stepA interleaved channels
  // (see the file comment); the mean and the precision (pxx, pyy, pxy) go to
  // the outputs that are given. Returns the total weight.
  static float estimate(const vin_Int8Image& mapA, int32 stepA, int32 offsetA,
                        const ets_Float2DVec& priorA, float zeroActA, float oneActA,
                        float priorWeightA, float priorVarianceA, float precisionA,
                        ets_Float2DVec* meanA, ets_Float3DVec* precisionOutA);

  template <class Detector, class Field>
  static void fieldsOf(Detector& detectorA, Field fieldA) {
    vin_QuotedString<std::remove_reference_t<decltype((detectorA.nameE))>> name{detectorA.nameE};
    fieldA("name = ", name);
    fieldA("pose estimator =  ", detectorA.poseEstimatorE);
    fieldA("ref graph =       ", detectorA.refGraphE);
    fieldA("ref distance =    ", detectorA.refDistanceE);
    fieldA("net =             ", detectorA.netE);
    fieldA("one act =         ", detectorA.oneActE);
    fieldA("zero act =        ", detectorA.zeroActE);
    fieldA("id arr =          ", detectorA.idArrE);
    fieldA("alt arr =         ", detectorA.altArrE);
    fieldA("input std dev =   ", detectorA.inputStdDevE);
    fieldA("input activity =  ", detectorA.inputActivityE);
    fieldA("precision =       ", detectorA.precisionE);
    fieldA("allow mirroring = ", detectorA.allowMirroringE);
    fieldA("filter warp coord adjust = ", detectorA.filterWarpCoordAdjustE, 101);
  }

  ebs_String nameE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef refGraphE;
  vde_RefDistance refDistanceE;
  ebs_ObjectRef netE;
  float oneActE;
  float zeroActE;
  ebs_IntArr idArrE;
  ebs_ObjectArr altArrE;
  float inputStdDevE;
  float inputActivityE;
  float precisionE;
  bool allowMirroringE;
  bool filterWarpCoordAdjustE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_INT8_NET_DETECTOR_H_
