// Cue models: ordered sets of cues (vfv_CueInfo) that the feature-vector
// creators sample.
//
// - vfv_CueModel (class id 0x428002, abstract): the interface; the length
//   of the whole vector is the sum of the cues' blocks. Helpers give the
//   cues' positions as graphs (every node id -1).
// - vfv_CueInfoList (0x428003): the cues in an object list. Record version
//   1.00: "list = " and the list (binary: the list).
// - vfv_SymCueModel (0x428005): a mirror-symmetric view of a base model:
//   entry 2j is cue j of the base, entry 2j+1 its mirror image about the
//   line x = "x center". Record version 1.00: "base model = " and the
//   reference, "x center = " and the float; the base must be a cue model.
#ifndef VISION_ZENDRIK_LEGACY_VFV_CUE_MODEL_H_
#define VISION_ZENDRIK_LEGACY_VFV_CUE_MODEL_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vfv/CueInfo.h"

class vfv_CueModel : public ebs_Object {
 public:
  vfv_CueModel() {}
  vfv_CueModel(const vfv_CueModel& modelA) : ert_RefCounter(), ebs_Object(modelA) {}
  ~vfv_CueModel() override {}

  // Accepts this class and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Copies nothing here.
  virtual vfv_CueModel& operator=(const vfv_CueModel& modelA);
  // True for any cue model; nothing is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  virtual int32 size() const = 0;
  virtual vfv_CueInfo cueInfo(int32 indexA) const = 0;
  virtual void getCueInfo(int32 indexA, vfv_CueInfo& cueA) const = 0;
  virtual int32 vecSize(int32 indexA) const = 0;
  // The sum of the cues' blocks (0 without cues).
  virtual int32 vecSize() const;

  // One node a cue at its position, in cue order (all ids -1); the second
  // form only the cues with loA <= k < hiA.
  egp_SpatialGraph spatialGraph() const;
  egp_SpatialGraph spatialGraph(float loA, float hiA) const;
  // Two nodes a cue: its position, then its mirror's about x = 0.
  egp_SpatialGraph symmetricSpatialGraph() const;
};

class vfv_CueInfoList : public vfv_CueModel {
 public:
  vfv_CueInfoList() {}
  vfv_CueInfoList(const vfv_CueInfoList& listA);
  explicit vfv_CueInfoList(const ebs_Object& objectA);
  ~vfv_CueInfoList() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModel& operator=(const vfv_CueModel& modelA) override;
  virtual vfv_CueInfoList& operator=(const vfv_CueInfoList& listA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  int32 size() const override { return listE.size(); }
  // Entries that are no cue raise ert_Error.
  vfv_CueInfo cueInfo(int32 indexA) const override;
  void getCueInfo(int32 indexA, vfv_CueInfo& cueA) const override;
  int32 vecSize(int32 indexA) const override;
  using vfv_CueModel::vecSize;

  // The mean score; 0 without cues.
  float averageScore() const;
  void sortByScore(ebs_SortDir dirA);

  ebs_ObjectList listE;
};

class vfv_SymCueModel : public vfv_CueModel {
 public:
  vfv_SymCueModel() : xCenterE(0.0f) {}
  vfv_SymCueModel(const vfv_SymCueModel& modelA);
  explicit vfv_SymCueModel(const ebs_Object& objectA);
  ~vfv_SymCueModel() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModel& operator=(const vfv_CueModel& modelA) override;
  virtual vfv_SymCueModel& operator=(const vfv_SymCueModel& modelA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // Every operation needs a base model (else ert_Error).
  int32 size() const override;
  vfv_CueInfo cueInfo(int32 indexA) const override;
  void getCueInfo(int32 indexA, vfv_CueInfo& cueA) const override;
  int32 vecSize(int32 indexA) const override;
  int32 vecSize() const override;

  // The base model shared, not cloned.
  void shareBaseModel(const ebs_ObjectPtr& modelA) { baseModelE.objectPtr(modelA); }
  const vfv_CueModel& baseModel() const;

  ebs_ObjectRef baseModelE;
  float xCenterE;
};

// The model a creator's reference holds: an empty reference raises
// "<functionA>:\ncue model missing", another class "...invalid cue model".
const vfv_CueModel& vfv_modelOf(const ebs_ObjectRef& refA, const char* functionA);

// The 3D distance between the nodes with ids 0 and 1 (the last of each
// before both were seen); -1 when one is missing.
float vfv_eyeDistance3D(const egp_SpatialGraph& graphA);

// Renumbers a graph after a left-right mirror: every node whose id is that
// of a registry name containing "Left" takes the id of the same name with
// "Right" (and back); the principal matrix's pan is mirrored.
void vfv_mirrorNodeIds(egp_SpatialGraph& graphA, const ebs_IntAssoc& registryA);

#endif  // VISION_ZENDRIK_LEGACY_VFV_CUE_MODEL_H_
