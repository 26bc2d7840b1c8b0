// erf_LocalFeatureSet (class id 0x1F00A): the local features of an object
// on a reference graph. Each entry is an ebs_ObjectSet holding under id 0
// the local feature (an erf_Feature, normally an erf_LocalCascadeFeature or
// an erf_LocalTreeFeature), under id 1 an ets_Float3DVecArr of three
// vectors, the expected position (x, y, scale), the search range and the
// step of a local scan over scales (Scan.h), and under id 2 an
// ebs_StringObj naming the entry.
//
// Record (version 1.02, number only): "ref graph ref = " (ebs_ObjectRef,
// empty or an egp_SpatialGraph), "local list =    " (ebs_ObjectList of the
// entries); binary the same. Records up to 1.01 hold parallel arrays ("ref
// graph =" a graph record, "feature arr =", "pos arr =", "rng arr =", "stp
// arr =" and from 1.01 "tag list =", a string list block; older entries get
// empty tags) and are rebuilt into entries; records are always written in
// the 1.02 form. A record whose entries hold other classes under the three
// ids, or whose parallel arrays differ in length, is refused.
#ifndef VISION_ZENDRIK_LEGACY_ERF_LOCAL_FEATURE_SET_H_
#define VISION_ZENDRIK_LEGACY_ERF_LOCAL_FEATURE_SET_H_

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/erf/Feature.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

class erf_LocalFeatureSet : public virtual ebs_Object {
 public:
  erf_LocalFeatureSet() {}
  erf_LocalFeatureSet(const erf_LocalFeatureSet& setA);
  explicit erf_LocalFeatureSet(const ebs_Object& objectA);
  ~erf_LocalFeatureSet() override {}

  erf_LocalFeatureSet& operator=(const erf_LocalFeatureSet& setA);
  // Accepts erf_LocalFeatureSet and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any erf_LocalFeatureSet; no content is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the graph reference and the entries.
  void free() override;

  // Appends the entry that convert() makes.
  void add(const erf_Feature& featureA, const ets_Float3DVec& positionA,
           const ets_Float3DVec& rangeA, const ets_Float3DVec& stepA, const char* tagA);
  // Appends a clone of a ready-made entry.
  void add(const ebs_ObjectSet& entryA);
  // An entry: the tag under id 2, a clone of the feature under id 0, the
  // position, range and step under id 1.
  static ebs_ObjectSet convert(const erf_Feature& featureA, const ets_Float3DVec& positionA,
                               const ets_Float3DVec& rangeA, const ets_Float3DVec& stepA,
                               const char* tagA);

  // Point i: x and y of entry i's position. An entry that lacks an id, or
  // holds another class under it, raises ert_Error.
  void getCluster(ege_Cluster2D& clusterA) const;
  ege_Cluster2D cluster() const;
  // Per entry an empty line and "<tag>:", then the entry's tree on its side
  // with the bud marked (a local cascade as the tree it converts into; other
  // features print nothing); a final line end.
  void printStructure(esm_OutStream& outA) const;
  // Creates the directory (and its parents, mode 0750) and writes entry i
  // as text to <dirA>/Node%02i.txt.
  void writeNodes(const char* dirA) const;

  int32 size() const { return localListE.size(); }
  const ebs_ObjectSet& entry(int32 indexA) const;
  // The parts of entry i (checked as getCluster does).
  const erf_Feature& feature(int32 indexA) const;
  const ets_Float3DVecArr& positionRangeStep(int32 indexA) const;
  const ebs_String& tag(int32 indexA) const;
  const ebs_ObjectRef& refGraphRef() const { return refGraphRefE; }
  void refGraph(const ebs_Object& graphA) { refGraphRefE = graphA; }

 private:
  ebs_ObjectRef refGraphRefE;
  ebs_ObjectList localListE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERF_LOCAL_FEATURE_SET_H_
