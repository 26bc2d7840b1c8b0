// vtr_GaborFlow (class id 0x429007): the flow of the legacy trackers. When a
// track starts it brings the face into a square work image of a fixed
// pose and size and records Gabor jets at the points of the init cluster
// there; in each later frame it warps the new image into the same work
// frame, lets each point follow its jet by iterated displacement estimates,
// fits a rigid motion to the points found and moves the face by it. The
// graph it hands out is always the graph given to init mapped by one 2D
// transform (z scaled by the transform's scale); it never moves single
// nodes. The confidence is the mean similarity of the first frame's jets at
// the points' positions plus "conf offset".
//
// init() and process() take an eim_ByteImage or the luminance of an
// eim_SegmLCByteImage. init() refuses an empty init cluster, a missing
// "ref graph" or one without both reference nodes apart; process() refuses
// to run before init().
//
// Record after the class header: the version 1.02 alone, then "gabor
// param =", "ref graph =" (reference), "ref distance =", "work width =",
// "y offs =", "init cluster =", "disp iterations =", "sim thr =", "conf
// offset =", "track type =" (the kind's name; binary its number), "filter
// warp coord adjust =". Version 1.01 lacks the last field, 1.00 also the
// track type, and holds a bare float as the reference distance of nodes 0
// and 1 (binary 1.00 records repeat the version header). Reading refuses a
// reference that holds no spatial graph, negative sizes or counts and an
// unknown track type, and then leaves the flow as it was. Assignment copies
// the configuration, never the working state.
#ifndef VISION_ZENDRIK_LEGACY_VTR_GABOR_FLOW_H_
#define VISION_ZENDRIK_LEGACY_VTR_GABOR_FLOW_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtr/Flow.h"

class vtr_GaborFlow : public vtr_Flow {
 public:
  vtr_GaborFlow();
  vtr_GaborFlow(const vtr_GaborFlow& flowA);
  explicit vtr_GaborFlow(const ebs_Object& objectA);
  ~vtr_GaborFlow() override {}

  // Accepts vtr_GaborFlow and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vtr_Flow& operator=(const vtr_Flow& flowA) override;
  virtual vtr_GaborFlow& operator=(const vtr_GaborFlow& flowA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  void init(const eim_Image& imageA, const egp_SpatialGraph& inGraphA) const override;
  // Writes the moved init graph into outGraphA and returns the confidence.
  float process(const eim_Image& imageA, egp_SpatialGraph& outGraphA) const override;

  egc_GaborParam gaborParamE;
  ebs_ObjectRef refGraphE;
  vde_RefDistance refDistanceE;
  int32 workWidthE;
  int32 yOffsE;
  ege_Cluster2D initClusterE;
  int32 dispIterationsE;
  float simThrE;
  float confOffsetE;
  ets_AltType trackTypeE;
  bool filterWarpCoordAdjustE;

 private:
  // Warps the image into the work frame by the current transform and
  // prepares the cue image on it.
  void warp(const eim_ByteImage& imageA) const;

  mutable bool initializedE;
  mutable eim_ByteImage workImageE;
  mutable ebs_ByteArr warpBufferE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable ets_Float2DAlt initAltE;
  mutable ets_Float2DAlt altE;
  mutable egp_SpatialGraph initGraphE;
  mutable egc_APhHomCueArr refJetsE;
  mutable egc_APhHomCueArr jetsE;
  mutable ege_Cluster2D pointsE;
  mutable ege_Cluster2D oldPointsE;
  mutable ege_Cluster2D newPointsE;
  mutable ebs_BoolArr acceptedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_GABOR_FLOW_H_
