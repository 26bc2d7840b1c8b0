// 2D landmark detections for the nodes of a 3D topology, and the interface
// of the detectors that produce them.
//
// vtp_Detection (class id 0x42F002) keeps, for every node id of its id array
// (the node index being the position there), a list of detections: five
// floats (x, y, pxx, pxy, pyy), an image position and the upper triangle of
// its 2 x 2 precision matrix P (inverse covariance); in isotropic terms a
// detection weighs w = 0.5 (pxx + pyy). It counts the detections and the
// nodes with at least one, and adds its side of the topology fit's linear
// systems. Node indices passed in are checked (ert_RangeError).
//
// Record version 1.00 (number only): text "{", "id arr =", "det arr =",
// "detections =", "positions =" (keys padded to 13 characters, read in any
// order), "}"; binary the four values. Reading refuses a record whose lists
// do not match its ids, whose lists are not made of whole detections, or
// whose counters disagree with its lists.
//
// vtp_Detector (0x42F009, abstract): adds detections for the nodes it finds
// on an image, starting from a graph's node positions, and returns a
// confidence.
#ifndef VISION_ZENDRIK_LEGACY_VTP_DETECTION_H_
#define VISION_ZENDRIK_LEGACY_VTP_DETECTION_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

class eim_Image;
class egp_SpatialGraph;

class vtp_Detection : public ebs_Object {
 public:
  vtp_Detection() { rawInit(); }
  vtp_Detection(const vtp_Detection& detectionA);
  explicit vtp_Detection(const ebs_Object& objectA);
  explicit vtp_Detection(const ebs_IntArr& idsA);
  vtp_Detection(ebs_IntArr idsA, const egp_SpatialGraph& graphA, float stdDevA);
  ~vtp_Detection() override {}

  // Accepts vtp_Detection and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtp_Detection; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vtp_Detection& operator=(const vtp_Detection& detectionA);

  void rawInit() {
    detectionsE = 0;
    positionsE = 0;
  }

  // One empty list per id.
  void create(const ebs_IntArr& idsA);
  // The same, then the graph's nodes as detections.
  void create(ebs_IntArr idsA, const egp_SpatialGraph& graphA, float stdDevA);
  // Every graph node whose id is known becomes a detection at its position
  // with precision 1 / stdDev^2 on the diagonal (0 for stdDev <= 0).
  void add(const egp_SpatialGraph& graphA, float stdDevA);
  // Empties every list.
  void reset();
  // Empties the list of the node with that id (unknown ids: nothing).
  void resetId(int32 idA);
  void addPrec(int32 nodeA, float xA, float yA, float pxxA, float pxyA, float pyyA);
  // A detection given by its covariance (a zero determinant adds nothing).
  void addCov(int32 nodeA, float xA, float yA, float cxxA, float cxyA, float cyyA);
  // Appends the other's lists by node id.
  void add(const vtp_Detection& otherA);
  // Positions through the map, precisions by N^T P N with N the inverse of
  // the map's matrix.
  void transform(const ets_Float2DAlt& altA);
  // x := width - x, pxy := -pxy.
  void mirrorX(int32 widthA);
  // Ids with an entry in the symmetry map become the entry's value.
  void mapNodeIds(const ebs_ObjectISet& symmetryMapA);

  // Weighted mean position of a node's detections ((0, 0) for none).
  ets_Float2DVec pos(int32 nodeA) const;
  // (sum pxx, sum pxy, sum pyy) of a node's detections.
  ets_Float3DVec prec(int32 nodeA) const;
  // The detection terms of the fits, added into matrices and vectors of at
  // least 3N (or N) rows (else ert_Error).
  void addToTensionMat(ets_FloatMat& matA) const;
  void addToTensionVec(ets_FloatVec& vecA) const;
  void addToIsotropicMat(ets_FloatMat& matA) const;
  void addToIsotropicVec(ets_FloatVec& vecA) const;
  void createIsotropicVec(ets_FloatVec& xsA, ets_FloatVec& ysA) const;

  const ebs_IntArr& idArr() const { return idArrE; }
  const ets_FloatVecArr& detArr() const { return detArrE; }
  int32 detections() const { return detectionsE; }
  int32 positions() const { return positionsE; }

 private:
  void checkNode(int32 nodeA, const char* functionA) const;
  void checkConsistency(const char* functionA);

  ebs_IntArr idArrE;
  ets_FloatVecArr detArrE;
  int32 detectionsE;
  int32 positionsE;
};

class vtp_Detector : public ebs_Object {
 public:
  vtp_Detector() {}
  vtp_Detector(const vtp_Detector& detectorA) : ert_RefCounter(), ebs_Object(detectorA) {}
  explicit vtp_Detector(const ebs_Object& objectA);
  ~vtp_Detector() override {}

  // Accepts vtp_Detector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtp_Detector.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual vtp_Detector& operator=(const vtp_Detector& detectorA);
  // Whether the detector also runs on the mirrored face; false here.
  virtual bool allowMirroring() const;
  // Adds a detection per node found (by its index in the detection's id
  // array) and returns a confidence; the base raises ert_Error.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        vtp_Detection& detectionA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_DETECTION_H_
