// Face boxes and reference distances of landmark graphs, and the
// confidence-weighted merge of several graphs.
//
// - vde_BoxParam (class 0x41F00C): the rule that derives a face box from a
//   graph: its size is `scale` times the spread of the nodes (the root mean
//   square distance from their mean), its centre the mean moved by `offset`
//   and by `poseOffset` turned by the graph's principal matrix (both in units
//   of the size), its width size * aspectRatio and height size / aspectRatio.
// - vde_RefDistance (class 0x41F012): two node ids and the distance they have
//   in a normalised graph; the distance functions give -1 when a node is
//   missing.
//
// Stream forms, after the class header: a box rule, version 1.01, text
// "aspect ratio = ", "scale =        ", "offset =       ", "pose offset =  "
// lines (read optionally within "{ }", the pose offset optional), binary two
// floats and the two vectors (the 3D one from version 1.01 on); a reference
// distance, version 1.00, text "id1 =  ", "id2 =  ", "value = " lines, binary
// two int32 and a float.
#ifndef VISION_ZENDRIK_LEGACY_VDE_FACE_BOX_H_
#define VISION_ZENDRIK_LEGACY_VDE_FACE_BOX_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class vde_BoxParam : public ebs_Object {
 public:
  vde_BoxParam() : aspectRatioE(1), scaleE(1) {}
  vde_BoxParam(const vde_BoxParam& paramA);
  explicit vde_BoxParam(const ebs_Object& objectA);
  ~vde_BoxParam() override {}

  // Accepts vde_BoxParam (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other box rule.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  virtual vde_BoxParam& operator=(const vde_BoxParam& paramA);

  // The face box of the graph; (0, 0, 0, 0) for a graph without nodes.
  ets_FloatRect box(const egp_SpatialGraph& graphA) const;

  float aspectRatioE;
  float scaleE;
  ets_Float2DVec offsetE;
  ets_Float3DVec poseOffsetE;
};

class vde_RefDistance : public ebs_Object {
 public:
  vde_RefDistance() : id1E(0), id2E(1), valueE(0) {}
  vde_RefDistance(int32 id1A, int32 id2A, float valueA) { init(id1A, id2A, valueA); }
  vde_RefDistance(const vde_RefDistance& distanceA);
  explicit vde_RefDistance(const ebs_Object& objectA);
  ~vde_RefDistance() override {}

  // Accepts vde_RefDistance (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other reference distance.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  virtual vde_RefDistance& operator=(const vde_RefDistance& distanceA);

  void init(int32 id1A, int32 id2A, float valueA);
  // The distance of the nodes id1 and id2, in 3D or in the image plane.
  float distance3D(const egp_SpatialGraph& graphA) const;
  float distanceXY(const egp_SpatialGraph& graphA) const;

  int32 id1E;
  int32 id2E;
  float valueE;
};

// The image-plane distance of the nodes with the two ids, -1 when the graph
// lacks one (or both ids are equal).
float vde_refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A);

// Merges the graphs whose confidence lies within marginA of the best one into
// outA: one node per id (>= 0) at the confidence-weighted mean of the
// positions the merged graphs have for it, no edges. Returns the mean
// confidence of the merged graphs. Every element of the collection that is
// merged must be a spatial graph, and the collection must hold a graph for
// every confidence.
float vde_mergeGraphs(ebs_ObjectCollection& graphsA, ebs_FloatArr confArrA, float marginA,
                      egp_SpatialGraph& outA);

#endif  // VISION_ZENDRIK_LEGACY_VDE_FACE_BOX_H_
