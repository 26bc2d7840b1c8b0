// Detectors of a test library (library 6, "it") that the detector-engine
// tests plant in module files.
//
// - eit_FakeDetector: a scan detector with a 24 x 24 patch that reports one
//   detection per configured activity, detection i at upper-left
//   (10 + 100 i, 20) and scale 1.5, with tilt i, pan 2 i and roll 3 i; its
//   graph is one node (id 7) at the upper-left corner. It remembers the last
//   range setter called. Record: the version alone and "activities =".
// - eit_FakeLocalDetector: moves every node by (shift, 0), adds node id
//   `added` at the origin when it is not negative, answers a fixed
//   confidence, reports (tilt, pan) as its reference pose, and counts its
//   runs and the class of the image it saw. Record: the version and
//   "confidence =", "shift =", "added =", "tilt =", "pan =".
// - eit_FakeTracker: reports one track per configured confidence, track i
//   with id 100 + i and a graph of one node (id 7) at (10 + 100 i, 20) whose
//   principal matrix is the pose (10, 20, 30) degrees under Euler
//   convention 1; it remembers the time and image class it was given and
//   the last setter called. Record: the version alone and "confidences =".
#ifndef VISION_ZENDRIK_LEGACY_VDE_TEST_DETECTORS_H_
#define VISION_ZENDRIK_LEGACY_VDE_TEST_DETECTORS_H_

#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"

inline ebs_ClassId eit_classIdArrG[] = {
    ebs_ClassId(0x6000, "eit_NoClass", "eit_NoClass"),
    ebs_ClassId(0x6001, "eit_FakeDetector", "vde_Detector"),
    ebs_ClassId(0x6002, "eit_FakeLocalDetector", "vde_LocalDetector"),
    ebs_ClassId(0x6003, "eit_FakeTracker", "vde_Tracker"),
};

class eit_FakeDetector : public vde_Detector {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<eit_FakeDetector>(*this, objectA, eit_classIdArrG[1],
                                          "eit_FakeDetector::operator=");
  }
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  eit_FakeDetector& operator=(const eit_FakeDetector& detectorA) {
    activitiesE = detectorA.activitiesE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return eit_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "activities = ", activitiesE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "activities =", activitiesE);
    return inA;
  }

  int32 patchWidth() const override { return 24; }
  int32 patchHeight() const override { return 24; }
  using vde_Detector::process;
  int32 process(const eim_ByteImage&, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override {
    lastRegionE = regionA;
    infoArrA.shrink(0);
    for (int32 i = 0; i < activitiesE.size(); ++i) {
      infoArrA.add(vde_DetInfo(ets_Float3DVec(10.0f + 100.0f * static_cast<float>(i), 20, 1.5f),
                               activitiesE[i], static_cast<float>(i),
                               2.0f * static_cast<float>(i), 3.0f * static_cast<float>(i), 0, 1));
    }
    return infoArrA.size();
  }
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override {
    graphA.free();
    egp_SpatialNode& node = graphA.addNode();
    node.id(7);
    node.position(infoA.ulsE);
    return true;
  }
  bool setScaleRange(float minA, float maxA) override { return note("scale", minA, maxA); }
  bool setRollRange(float startA, float extentA) const override {
    return note("roll", startA, extentA);
  }
  bool setPanRange(float startA, float extentA) override { return note("pan", startA, extentA); }
  bool setTiltRange(float startA, float extentA) override { return note("tilt", startA, extentA); }
  bool setSensitivity(float valueA) const override { return note("sensitivity", valueA, 0); }
  bool setMaxObjects(float valueA) const override { return note("max objects", valueA, 0); }

  ebs_FloatArr activitiesE;
  // The last setter called with its two values.
  mutable std::string lastCallE;
  mutable float lastFirstE = 0;
  mutable float lastSecondE = 0;
  mutable ets_IntRect lastRegionE;

 private:
  bool note(const char* nameA, float firstA, float secondA) const {
    lastCallE = nameA;
    lastFirstE = firstA;
    lastSecondE = secondA;
    return true;
  }
};

class eit_FakeLocalDetector : public vde_LocalDetector {
 public:
  eit_FakeLocalDetector() {}
  eit_FakeLocalDetector(float confidenceA, float shiftA, int32 addedA = -1, float tiltA = 0,
                        float panA = 0)
      : confidenceE(confidenceA), shiftE(shiftA), addedE(addedA), tiltE(tiltA), panE(panA) {}
  eit_FakeLocalDetector(const eit_FakeLocalDetector& detectorA)
      : ert_RefCounter(), vde_LocalDetector() {
    *this = detectorA;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<eit_FakeLocalDetector>(*this, objectA, eit_classIdArrG[2],
                                               "eit_FakeLocalDetector::operator=");
  }
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  eit_FakeLocalDetector& operator=(const eit_FakeLocalDetector& detectorA) {
    confidenceE = detectorA.confidenceE;
    shiftE = detectorA.shiftE;
    addedE = detectorA.addedE;
    tiltE = detectorA.tiltE;
    panE = detectorA.panE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return eit_classIdArrG[2]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "confidence = ", confidenceE);
    ebs_writeField(outA, "shift = ", shiftE);
    ebs_writeField(outA, "added = ", addedE);
    ebs_writeField(outA, "tilt = ", tiltE);
    ebs_writeField(outA, "pan = ", panE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "confidence =", confidenceE);
    ebs_readField(inA, "shift =", shiftE);
    ebs_readField(inA, "added =", addedE);
    ebs_readField(inA, "tilt =", tiltE);
    ebs_readField(inA, "pan =", panE);
    return inA;
  }

  ets_Float2DVec refDepthPose() const override { return ets_Float2DVec(tiltE, panE); }
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override {
    ++runsE;
    imageClassE = imageA.pid().name();
    seenE = inGraphA;
    outGraphA = inGraphA;
    outGraphA.moveXY(ets_Float2DVec(shiftE, 0), ebs_BitField(0xFFFFFFFFu));
    if (addedE >= 0) outGraphA.addNode().id(addedE);
    return confidenceE;
  }

  float confidenceE = 0;
  float shiftE = 0;
  int32 addedE = -1;
  float tiltE = 0;
  float panE = 0;
  mutable int32 runsE = 0;
  mutable std::string imageClassE;
  // The input graph of the last run.
  mutable egp_SpatialGraph seenE;
};

class eit_FakeTracker : public vde_Tracker {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<eit_FakeTracker>(*this, objectA, eit_classIdArrG[3],
                                         "eit_FakeTracker::operator=");
  }
  vde_Tracker& operator=(const vde_Tracker& trackerA) override {
    operator=(static_cast<const ebs_Object&>(trackerA));
    return *this;
  }
  eit_FakeTracker& operator=(const eit_FakeTracker& trackerA) {
    confidencesE = trackerA.confidencesE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return eit_classIdArrG[3]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "confidences = ", confidencesE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "confidences =", confidencesE);
    return inA;
  }

  void reset() const override {}
  int32 process(const eim_Image& imageA, double timeA,
                vde_TrackInfoArr& trackArrA) const override {
    timeE = timeA;
    imageClassE = imageA.pid().name();
    trackArrA.size(confidencesE.size(), false);
    for (int32 i = 0; i < confidencesE.size(); ++i) {
      vde_TrackInfo& track = trackArrA[i];
      track.graphE.free();
      egp_SpatialNode& node = track.graphE.addNode();
      node.id(7);
      node.position(ets_Float3DVec(10.0f + 100.0f * static_cast<float>(i), 20, 0));
      track.graphE.principalMat(vde_poseMat(ets_Float3DVec(10, 20, 30), vde_EULER_CONVENTION_1));
      track.idE = 100 + i;
      track.confE = confidencesE[i];
    }
    return trackArrA.size();
  }
  bool setRegion(const ets_IntRect& regionA) override {
    regionE = regionA;
    return note("region", 0, 0);
  }
  bool setScaleRange(float minA, float maxA) override { return note("scale", minA, maxA); }
  bool setRollRange(float startA, float extentA) override { return note("roll", startA, extentA); }
  bool setMaxTracks(float valueA) override { return note("max tracks", valueA, 0); }

  ebs_FloatArr confidencesE;
  mutable double timeE = 0;
  mutable std::string imageClassE;
  // The last setter called with its two values.
  std::string lastCallE;
  float lastFirstE = 0;
  float lastSecondE = 0;
  ets_IntRect regionE;

 private:
  bool note(const char* nameA, float firstA, float secondA) {
    lastCallE = nameA;
    lastFirstE = firstA;
    lastSecondE = secondA;
    return true;
  }
};

inline ebs_Object* eit_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x6001:
      return new eit_FakeDetector();
    case 0x6002:
      return new eit_FakeLocalDetector();
    case 0x6003:
      return new eit_FakeTracker();
  }
  throw ert_Error("ebs_Object* eit_create( uint32 classIdA ): no class %u", classIdA);
}

// The detector engine's classes and the test library, registered once.
inline void eit_init() {
  static bool done = [] {
    vde_init();
    ebs_registerLib(6, eit_classIdArrG, 4, &eit_create);
    return true;
  }();
  (void)done;
}

#endif  // VISION_ZENDRIK_LEGACY_VDE_TEST_DETECTORS_H_
