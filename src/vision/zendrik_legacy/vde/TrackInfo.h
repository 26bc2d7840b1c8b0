// Track records and their lists.
//
// - vde_TrackInfo (class 0x41F00F, never created by the registry): one
//   tracked face: its landmark graph in image coordinates (the principal
//   matrix carries the head pose), the track id and the confidence (a track
//   is valid for conf > 0).
// - vde_TrackInfoArr (class 0x41F010): the list a tracker fills.
//
// Stream forms, after the class header and the version 1.00: a record, in
// text, "graph = " with the graph's record, "id =    " and "conf = " lines;
// binary the graph, int32 and float. A list as the detection lists.
#ifndef VISION_ZENDRIK_LEGACY_VDE_TRACK_INFO_H_
#define VISION_ZENDRIK_LEGACY_VDE_TRACK_INFO_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class vde_TrackInfo : public ebs_Object {
 public:
  vde_TrackInfo() : idE(0), confE(0) {}
  vde_TrackInfo(const vde_TrackInfo& infoA);
  explicit vde_TrackInfo(const ebs_Object& objectA);
  ~vde_TrackInfo() override {}

  // Accepts vde_TrackInfo (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other track record.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  virtual vde_TrackInfo& operator=(const vde_TrackInfo& infoA);

  egp_SpatialGraph graphE;
  int32 idE;
  float confE;
};

class vde_TrackInfoArr : public ert_TmplArr<vde_TrackInfo>, public ebs_Object {
 public:
  vde_TrackInfoArr() {}
  vde_TrackInfoArr(const vde_TrackInfoArr& arrA);
  explicit vde_TrackInfoArr(const ebs_Object& objectA);
  ~vde_TrackInfoArr() override {}

  // Accepts vde_TrackInfoArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other track list.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // No records, no storage.
  void free() override { ert_TmplArr<vde_TrackInfo>::free(); }
  virtual vde_TrackInfoArr& operator=(const vde_TrackInfoArr& arrA);
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_TRACK_INFO_H_
