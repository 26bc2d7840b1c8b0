// Detection records and their lists.
//
// - vde_DetInfo (class 0x41F002): one detection: the upper-left corner and
//   scale of the detector's patch (uls), the head pose assumed for it (tilt,
//   pan, roll in degrees), its activity, the detector channel (gdx) and the
//   number of raw hits merged into it.
// - vde_DetInfoArr (class 0x41F003): a list of detections, reused from image
//   to image (the shrinking operations keep the storage), with sorting by
//   activity, overlap removal, clustering and a hit filter. The patch size
//   belongs to the detector and is passed in.
//
// Stream forms, after the class header and the version 1.00: a record, in
// text, one line per field in fixed order ("uls =  ", "tilt = ", "pan =  ",
// "roll = ", "act =  ", "gdx =  ", "hit =  "); binary the vector, four floats
// and two int32. A list: "size = " and the count, then each record's full
// form; binary the int32 count and the records.
#ifndef VISION_ZENDRIK_LEGACY_VDE_DET_INFO_H_
#define VISION_ZENDRIK_LEGACY_VDE_DET_INFO_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"

class vde_DetInfo : public ebs_Object {
 public:
  vde_DetInfo() : tiltE(0), panE(0), rollE(0), actE(0), gdxE(0), hitE(1) {}
  vde_DetInfo(const vde_DetInfo& infoA);
  explicit vde_DetInfo(const ebs_Object& objectA);
  // Note the order: the activity before the three angles.
  vde_DetInfo(const ets_Float3DVec& ulsA, float actA, float tiltA, float panA, float rollA,
              int32 gdxA, int32 hitA);
  ~vde_DetInfo() override {}

  // Accepts vde_DetInfo (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other detection record.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  virtual vde_DetInfo& operator=(const vde_DetInfo& infoA);

  // The rotation of (tilt, pan, roll) under the convention.
  ets_Float3DMat poseMat(vde_EulerConvention conventionA) const;

  ets_Float3DVec ulsE;
  float tiltE;
  float panE;
  float rollE;
  float actE;
  int32 gdxE;
  int32 hitE;
};

class vde_DetInfoArr : public ert_TmplArr<vde_DetInfo>, public ebs_Object {
 public:
  vde_DetInfoArr() {}
  vde_DetInfoArr(const vde_DetInfoArr& arrA);
  explicit vde_DetInfoArr(const ebs_Object& objectA);
  ~vde_DetInfoArr() override {}

  // Accepts vde_DetInfoArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other detection list.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // No records, no storage.
  void free() override { ert_TmplArr<vde_DetInfo>::free(); }
  virtual vde_DetInfoArr& operator=(const vde_DetInfoArr& arrA);

  // Appends a copy; a full list without the exact-size flag doubles its
  // storage first.
  vde_DetInfoArr& add(const vde_DetInfo& infoA);
  // Appends copies of the records the other list holds now.
  vde_DetInfoArr& add(const vde_DetInfoArr& arrA);
  // The record indices by activity: ascending (heap sort) for 0, descending
  // for 1, unsorted otherwise.
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;
  // Non-maximum suppression in place; the kept records absorb the hits of
  // suppressed records of equal gdx and roll. Returns the number kept.
  int32 removeOverlaps(float overlapThrA, int32 patchWidthA, int32 patchHeightA);
  // The same, but only detections of equal pan and tilt suppress each other.
  int32 removeOverlapsOfSamePanTilt(float overlapThrA, int32 patchWidthA, int32 patchHeightA);
  // Clusters of detections overlapping their seed (the best one not yet
  // clustered): indexArrA lists the clusters one after another, seed first,
  // sizeArrA their sizes. Returns the number of clusters.
  int32 createClusters(float overlapThrA, int32 patchWidthA, int32 patchHeightA,
                       ebs_IntArr& indexArrA, ebs_IntArr& sizeArrA) const;
  // Keeps the records with at least limitA hits, in order; returns their
  // number.
  int32 removeBelowHitLimit(int32 limitA);
  // Sets the size keeping the storage (the exact-size flag cleared).
  void shrink(int32 sizeA);

 private:
  int32 suppress(float overlapThrA, int32 patchWidthA, int32 patchHeightA, bool samePanTiltA);
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_DET_INFO_H_
