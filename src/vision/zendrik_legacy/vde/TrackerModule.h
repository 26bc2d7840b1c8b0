// vde_TrackerModule (class 0x41F00E): the processing module that runs a
// tracker over the images of a sequence.
//
// in() hands the carrier's image (with "pass color image" and a
// chrominance slot, the luminance/chrominance image) and its acquisition
// time (-1 without epi_ACQUISITION_TIME) to the tracker, which updates its
// tracks; every out() then hands on one track in the tracker's order: the
// carrier, restored to the slots it came in with, gets the track's graph
// (epi_MAIN_SPATIAL_GRAPH and epi_TOOLKIT_GRAPH), id (epi_TRACK_ID), pose
// angles (epi_POSE_INFO, tilt, pan, roll in degrees), the face box of the
// module's box rule (epi_TOOLKIT_BOUNDING_BOX), the confidence (c + 1) / 2
// of the track's confidence c, and is approved when c > 0. After the last
// track every out() hands on a carrier that is not approved, of confidence
// 0. The carriers handed on share one slot set: use or copy each before
// asking for the next.
//
// Commands forward ranges, the region, sensitivity, smoothness, quality and
// the maximum track count to the tracker; all but the scale ranges only when
// the module file allows them (the maximum count always, its flag is not
// stored); otherwise they reach epi_Module::execute and fail there.
//
// Record after the module base: the version 1.02 alone, then (keys padded to
// 27 characters) "tracker =", "shared data =" (references; the second read
// only when it comes next), "pass color image =" and the allow flags for
// region, roll, pan, tilt, sensitivity, smoothness and quality (bools), and
// "box param =" with the box rule's record. Binary before 1.02 has no shared
// data.
#ifndef VISION_ZENDRIK_LEGACY_VDE_TRACKER_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VDE_TRACKER_MODULE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vde/TrackInfo.h"

class vde_TrackerModule : public epi_Module {
 public:
  vde_TrackerModule();
  vde_TrackerModule(const vde_TrackerModule& moduleA);
  explicit vde_TrackerModule(const ebs_Object& objectA);
  // The tracker lets go of the shared data first.
  ~vde_TrackerModule() override { releaseShared(); }

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration (not the tracks of the last image, not the maximum
  // count flag).
  virtual vde_TrackerModule& operator=(const vde_TrackerModule& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void freeTempData() override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  void outProcess() const override;
  using epi_Module::execute;
  // "set range", "set scale range", "set roll range", "set pan range",
  // "set tilt range" (two floats), "set roll", "set sensitivity", "set
  // smoothness", "set quality", "set max objects" (one float), "set region"
  // (four int32).
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // Hands the shared data to the tracker (both set, tracker a vde_Tracker).
  void update();
  // Takes the shared data back from the tracker (before the data or the
  // tracker change or go away).
  void releaseShared();
  // The flags false, the maximum count flag true, no track emitted yet.
  void rawInit();

  ebs_ObjectRef trackerE;
  ebs_ObjectRef sharedDataE;
  bool passColorImageE;
  bool allowRegionChangeE;
  bool allowRollChangeE;
  bool allowPanChangeE;
  bool allowTiltChangeE;
  bool allowSensitivityChangeE;
  bool allowSmoothnessChangeE;
  bool allowQualityChangeE;
  bool allowMaxObjectsChangeE;
  vde_BoxParam boxParamE;

 private:
  // The attached tracker; the errors name functionA.
  vde_Tracker& tracker(const char* functionA) const;

  mutable vde_TrackInfoArr tracksE;
  mutable int32 nextIndexE;
  mutable ebs_ObjectSet workSetE;
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_TRACKER_MODULE_H_
