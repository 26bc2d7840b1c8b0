// evc_CueGraph (class id 0x15006): a graph of cues. Node i of a landmark
// graph carries cue i of a cue collection (a jet); the graph keeps the node
// positions as a 3D point cluster, the node ids and group bit fields, its
// edges and, optionally, an integrator that turns the node similarities of
// a match into one value. Graph matching places it on a cue image through a
// graph-image relator (GraphImageRelator.h).
//
// An edge is stored as one connection entry: (first node index << 16) or
// the second node index, so node indices must fit 16 bits; import refuses a
// graph with more nodes than that, and reading refuses a connection that
// names no node.
//
// Record (version 1.02, "evc_CueGraph version = 1.02"): text, one line each,
// "spatial tag = " (quoted), "cluster ref = ", "cue collection ref = ",
// "integrator ref = " (object references), "id arr = ",
// "group bit field arr =  ", "connection arr = " (int arrays),
// "cue image width = ", "cue image height = "; binary the same fields in
// the same order. Version 1.00 records have no spatial tag, versions below
// 1.02 no integrator (both keep their values). The references must hold a
// point cluster, a cue collection and an integrator, or nothing.
#ifndef VISION_ZENDRIK_LEGACY_EVC_CUE_GRAPH_H_
#define VISION_ZENDRIK_LEGACY_EVC_CUE_GRAPH_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class egr_Graphics;
class evc_Integrator;

class evc_CueGraph : public evc_Cue {
 public:
  evc_CueGraph() : widthE(0), heightE(0) {}
  evc_CueGraph(const evc_CueGraph& graphA);
  explicit evc_CueGraph(const ebs_Object& objectA);
  ~evc_CueGraph() override {}

  // Accepts evc_CueGraph and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class, equal cluster, cue collection, ids, bits and
  // connections (tag, integrator and size not compared).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // The cue collection's, then the cluster's.
  void collectivate() override;
  // Releases the cluster and the collection and empties the id, bit and
  // connection arrays; the integrator, the tag and the size stay.
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // The cue collection's transform of precision 0, whatever precision is
  // asked; an empty pointer without a collection.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // Copies every field (the referenced objects as clones).
  virtual evc_CueGraph& operator=(const evc_CueGraph& graphA);

  // The graph part (positions, ids, bits, edges, tag) from a spatial graph;
  // frees the cue graph first. A graph with more than 32768 nodes raises
  // ert_Error.
  evc_CueGraph& import(const egp_SpatialGraph& graphA);
  // import, then a clone of the collection.
  evc_CueGraph& create(const egp_SpatialGraph& graphA, const evc_CueCollection& collectionA);
  // A spatial graph of the cue graph, at its own positions or at those of
  // clusterA (which must have as many points, else ert_Error before the
  // graph changes). Ids, bits and connections that do not fit the node
  // count raise ert_Error as well.
  const evc_CueGraph& exportIt(egp_SpatialGraph& graphA) const;
  const evc_CueGraph& exportIt(const ege_Cluster3D& clusterA, egp_SpatialGraph& graphA) const;
  // Whether ids, bits and cues have one entry per cluster point and every
  // connection names two of them. A graph without cluster or collection
  // raises ert_Error.
  bool consistent() const;
  // The exported spatial graph painted at the offset.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;

  // The referenced objects; an empty reference raises ert_Error.
  const ege_Cluster3D& cluster() const;
  const evc_CueCollection& cueCollection() const;
  // The integrator, or null.
  const evc_Integrator* integrator() const;

  ebs_ObjectRef& clusterRef() { return clusterRefE; }
  ebs_ObjectRef& cueCollectionRef() { return cueCollectionRefE; }
  ebs_ObjectRef& integratorRef() { return integratorRefE; }
  const ebs_IntArr& idArr() const { return idArrE; }
  ebs_IntArr& idArr() { return idArrE; }
  const ebs_IntArr& groupBFArr() const { return groupBFArrE; }
  ebs_IntArr& groupBFArr() { return groupBFArrE; }
  const ebs_IntArr& connectionArr() const { return connectionArrE; }
  ebs_IntArr& connectionArr() { return connectionArrE; }
  const ebs_String& spatialTag() const { return spatialTagE; }
  int32 cueImageWidth() const { return widthE; }
  int32 cueImageHeight() const { return heightE; }
  void cueImageSize(int32 widthA, int32 heightA) {
    widthE = widthA;
    heightE = heightA;
  }

 private:
  // The export at the given positions.
  void exportAt(const ege_Cluster3D& positionsA, egp_SpatialGraph& graphA,
                const char* functionA) const;

  ebs_String spatialTagE;
  ebs_ObjectRef clusterRefE;
  ebs_ObjectRef cueCollectionRefE;
  ebs_ObjectRef integratorRefE;
  ebs_IntArr idArrE;
  ebs_IntArr groupBFArrE;
  ebs_IntArr connectionArrE;
  int32 widthE;
  int32 heightE;
};

// A counted pointer to a cue graph.
class evc_CueGraphPtr : public ert_TmplPtr<evc_CueGraph> {
 public:
  evc_CueGraphPtr() {}
  ~evc_CueGraphPtr() override {}
  using ert_TmplPtr<evc_CueGraph>::operator=;
  // Shares the pointer's object, which must be a cue graph (a null pointer
  // empties this one).
  evc_CueGraphPtr& operator=(const ebs_ObjectPtr& ptrA);
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_CUE_GRAPH_H_
