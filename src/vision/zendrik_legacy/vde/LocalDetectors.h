// Local detectors that hold other local detectors and decide how they run.
//
// - vde_LocalDetectorPrlArr (class 0x41F007): runs every member of a
//   collection on the same input graph and combines their results by its
//   fusion method: "max conf" (the best member's graph; the empty method
//   means this), "append nodes" (all members' nodes, the mean confidence) or
//   "fuse graphs" (per node id the confidence-weighted mean position of the
//   members with a positive confidence, their mean confidence).
// - vde_LocalDetectorSequence (class 0x41F006): runs its members in list
//   order, each refining the previous one's graph; the mean confidence.
// - vde_LocalPoseDetector (class 0x41F008): runs its member only when the
//   input graph's tilt and pan lie within tolerances of the member's
//   reference pose; with pan symmetry it also tries the left-right mirrored
//   graph (node ids exchanged by a pair table) and keeps the better result.
//
// The parallel array and the pose gate never return a negative confidence:
// a negative result becomes 0 with the input graph as output. The input
// graph is never changed; on an error the output graph is not written.
//
// Stream forms after the class header, each with its version alone:
// - parallel array 1.01: "arr = " and the reference, "fusion method = " and
//   the quoted string (1.00 ends after the reference; the method then keeps
//   its value); binary the reference and the string.
// - sequence 1.00: "sequence = " and the list; binary the list. A list
//   with an empty member or one that is no local detector is refused.
// - pose gate 1.00: keys padded to 23 characters: "detector =",
//   "node id map =" (references), "enforce pan symmetry =" (bool),
//   "tilt dev =", "pan dev =" (floats); binary the same values. A node id map
//   read as a node registry (ebs_IntAssoc) is turned into the pair table; a
//   pair table of odd length is refused.
#ifndef VISION_ZENDRIK_LEGACY_VDE_LOCAL_DETECTORS_H_
#define VISION_ZENDRIK_LEGACY_VDE_LOCAL_DETECTORS_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

// Relabels a graph as its left-right mirror image through a pair table
// (left id, right id, ...): each node whose id occurs in the table takes the
// other id of its pair (the first occurrence counts; positions stay), and
// the pan of the principal matrix is negated. A table of odd length raises
// ert_Error naming functionA.
void vde_mirrorGraphIds(const ebs_IntArr& pairsA, egp_SpatialGraph& graphA,
                        const char* functionA);

// After a node id map was read: a node registry (ebs_IntAssoc) becomes the
// pair table pairsA makes of it; a pair table of odd length is emptied and
// refused with the stream's parse error.
template <class Pairs>
void vde_settleNodeIdMap(esm_InStream& inA, ebs_ObjectRef& mapA, Pairs pairsA) {
  if (mapA.empty()) return;
  if (const ebs_IntAssoc* registry = ebs_objectAs<ebs_IntAssoc>(*mapA.ptr(), ebs_IntAssoc().pid())) {
    mapA = pairsA(*registry);
  }
  const ebs_IntArr* pairs = ebs_objectAs<ebs_IntArr>(*mapA.ptr(), ebs_IntArr().pid());
  if (pairs != nullptr && pairs->size() % 2 != 0) {
    mapA.free();
    inA.parseError("'node id map' holds an odd number of ids");
  }
}

class vde_LocalDetectorPrlArr : public vde_LocalDetector {
 public:
  vde_LocalDetectorPrlArr() {}
  vde_LocalDetectorPrlArr(const vde_LocalDetectorPrlArr& detectorA);
  explicit vde_LocalDetectorPrlArr(const ebs_Object& objectA);
  ~vde_LocalDetectorPrlArr() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  virtual vde_LocalDetectorPrlArr& operator=(const vde_LocalDetectorPrlArr& detectorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the collection; the method stays.
  void free() override { arrE.free(); }

  // The members' mean reference pose; (0, 0) without members.
  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // The number of members; 0 without a collection.
  int32 size() const;

  ebs_ObjectRef arrE;
  ebs_String fusionMethodE;

 private:
  const ebs_ObjectCollection* collection() const;
};

class vde_LocalDetectorSequence : public vde_LocalDetector {
 public:
  vde_LocalDetectorSequence() {}
  vde_LocalDetectorSequence(const vde_LocalDetectorSequence& detectorA);
  explicit vde_LocalDetectorSequence(const ebs_Object& objectA);
  ~vde_LocalDetectorSequence() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  virtual vde_LocalDetectorSequence& operator=(const vde_LocalDetectorSequence& detectorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  ebs_ObjectList sequenceE;
};

class vde_LocalPoseDetector : public vde_LocalDetector {
 public:
  vde_LocalPoseDetector() : enforcePanSymmetryE(false), tiltDevE(0), panDevE(0) {}
  vde_LocalPoseDetector(const vde_LocalPoseDetector& detectorA);
  explicit vde_LocalPoseDetector(const ebs_Object& objectA);
  ~vde_LocalPoseDetector() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  virtual vde_LocalPoseDetector& operator=(const vde_LocalPoseDetector& detectorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The member's reference pose, the pan 0 with pan symmetry.
  ets_Float2DVec refDepthPose() const override;
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  // The pair table (left id, right id, ...) of the "Left"/"Right" names of
  // a node registry.
  ebs_IntArr idMap(const ebs_IntAssoc& assocA) const;
  // Exchanges the ids of paired nodes (positions stay) and negates the pan
  // of the principal matrix; twice restores the graph.
  void mirrorNodeIds(egp_SpatialGraph& graphA) const;

  ebs_ObjectRef detectorE;
  ebs_ObjectRef nodeIdMapE;
  bool enforcePanSymmetryE;
  float tiltDevE;
  float panDevE;

 private:
  const vde_LocalDetector* member() const;
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_LOCAL_DETECTORS_H_
