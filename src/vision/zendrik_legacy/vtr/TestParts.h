// Track parts of a test library (0x403, "te") that the tracking tests plant
// in track records.
//
// - vte_ScriptedFlow: process() moves every node by (shift, 0) and answers
//   a fixed confidence; it counts its init() calls and keeps the last graph
//   it was initialised on. Record: the version alone, "confidence =",
//   "shift =".
// - vte_ScriptedRevisor: process() writes the input graph moved by
//   (shift, 0) and answers a fixed confidence; it asks for an external
//   detector, keeps the one handed in, and counts its runs and the shared
//   objects registered. Record as the flow's.
// - vte_ShiftFilter: process() writes the input graph moved by (shift, 0);
//   counts its resets and keeps the last smoothness set. Record: the
//   version alone and "shift =".
// - vte_OffsetScalarFilter: overrides only the two-argument update, which
//   answers the value plus 1.
// - vte_NullDetector: a detector that finds nothing (not registered).
// - vte_ScriptedDetector: reports one detection whose activity is the
//   script's confidence (none for 0); its graph is a 2 x 2 square of nodes
//   0 to 3, 10 apart, moved by (shift, 0). It counts its runs and keeps the
//   sensitivity and ranges it was given. Record as the flow's.
// - vte_PixelDetector: takes every pixel above 0 of the searched region of
//   a byte image for a face of eye distance "size" (in raster order, skipping
//   blind regions): the detection's corner is the pixel, its activity
//   (value - 100) / 100. Its graph is a square of side "size" at the corner,
//   nodes first id to first id + 3 (eyes at the top), with the activity as
//   confidence (0 for the activity "demoted"). It counts its runs and keeps
//   the last image size, region, scale range and sensitivity. Record: the
//   version alone and "size =".
//
// vte_keepingTrack() and vte_moduleTrack() make track prototypes for the
// trackers' tests, vte_FaceImage the images their pixel detectors search.
#ifndef VISION_ZENDRIK_LEGACY_VTR_TEST_PARTS_H_
#define VISION_ZENDRIK_LEGACY_VTR_TEST_PARTS_H_

#include <algorithm>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vtr/ClassRegistry.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"
#include "vision/zendrik_legacy/vtr/Flow.h"
#include "vision/zendrik_legacy/vtr/GaborFlow.h"
#include "vision/zendrik_legacy/vtr/Revisor.h"
#include "vision/zendrik_legacy/vtr/ScanRevisor.h"
#include "vision/zendrik_legacy/vtr/StdTrack.h"

inline ebs_ClassId vte_classIdArrG[] = {
    ebs_ClassId(0x403000, "vte_NoClass", "vte_NoClass"),
    ebs_ClassId(0x403001, "vte_ScriptedFlow", "vtr_Flow"),
    ebs_ClassId(0x403002, "vte_ScriptedRevisor", "vtr_Revisor"),
    ebs_ClassId(0x403003, "vte_ShiftFilter", "vtr_Filter"),
    ebs_ClassId(0x403004, "vte_OffsetScalarFilter", "vtr_ScalarFilter"),
    ebs_ClassId(0x403005, "vte_ScriptedDetector", "vde_Detector"),
    ebs_ClassId(0x403006, "vte_PixelDetector", "vde_Detector"),
};

// The confidence and shift record of the scripted flow and revisor.
struct vte_Script {
  void write(esm_OutStream& outA, const ebs_ClassId& classIdA) const {
    ebs_version(outA, classIdA, 100, true);
    ebs_writeField(outA, "confidence = ", confidenceE);
    ebs_writeField(outA, "shift =      ", shiftE);
  }
  void read(esm_InStream& inA, const ebs_ClassId& classIdA) {
    ebs_version(inA, classIdA, 100, true);
    ebs_readField(inA, "confidence =", confidenceE);
    ebs_readField(inA, "shift =", shiftE);
  }
  float confidenceE = 1.0f;
  float shiftE = 0.0f;
};

inline egp_SpatialGraph vte_shifted(const egp_SpatialGraph& graphA, float shiftA) {
  egp_SpatialGraph moved(graphA);
  moved.move(ets_Float3DVec(shiftA, 0, 0), ebs_BitField(vtr_ALL_NODES));
  return moved;
}

// A part of class row kRowA of the test library whose record is a script.
template <class Base, int32 kRowA>
class vte_Scripted : public Base {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const vte_Scripted* other = ebs_objectAs<vte_Scripted>(objectA, vte_classIdArrG[kRowA]);
    if (other == nullptr) ebs_refuseConversion("vte_Scripted::operator=", objectA.pid(), pid());
    scriptE = other->scriptE;
    return *this;
  }
  Base& operator=(const Base& partA) override {
    operator=(static_cast<const ebs_Object&>(partA));
    return *this;
  }
  const ebs_ClassId& pid() const override { return vte_classIdArrG[kRowA]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    scriptE.write(outA, pid());
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    scriptE.read(inA, pid());
    return inA;
  }

  vte_Script scriptE;
};

class vte_ScriptedFlow : public vte_Scripted<vtr_Flow, 1> {
 public:
  using vte_Scripted<vtr_Flow, 1>::operator=;
  void init(const eim_Image&, const egp_SpatialGraph& graphA) const override {
    ++initsE;
    initGraphE = graphA;
  }
  float process(const eim_Image&, egp_SpatialGraph& graphA) const override {
    graphA = vte_shifted(graphA, scriptE.shiftE);
    return scriptE.confidenceE;
  }

  mutable int32 initsE = 0;
  mutable egp_SpatialGraph initGraphE;
};

class vte_ScriptedRevisor : public vte_Scripted<vtr_Revisor, 2> {
 public:
  using vte_Scripted<vtr_Revisor, 2>::operator=;
  bool requiresExternalDetector() const override { return true; }
  vde_Detector* detectorPtr() const override { return detectorE; }
  void detectorPtr(vde_Detector* detectorA) override { detectorE = detectorA; }
  float process(const eim_Image&, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override {
    ++runsE;
    outGraphA = vte_shifted(inGraphA, scriptE.shiftE);
    return scriptE.confidenceE;
  }
  void registerShared(const ebs_Object&) override { ++sharedE; }
  void clearShared(const ebs_Object&) override { --sharedE; }

  vde_Detector* detectorE = nullptr;
  mutable int32 runsE = 0;
  int32 sharedE = 0;
};

class vte_ShiftFilter : public vtr_Filter {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<vte_ShiftFilter>(*this, objectA, vte_classIdArrG[3],
                                         "vte_ShiftFilter::operator=");
  }
  vtr_Filter& operator=(const vtr_Filter& filterA) override {
    operator=(static_cast<const ebs_Object&>(filterA));
    return *this;
  }
  vte_ShiftFilter& operator=(const vte_ShiftFilter& filterA) {
    shiftE = filterA.shiftE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vte_classIdArrG[3]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "shift = ", shiftE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "shift =", shiftE);
    return inA;
  }
  void reset() const override { ++resetsE; }
  float process(float confidenceA, double, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override {
    outGraphA = vte_shifted(inGraphA, shiftE);
    return confidenceA;
  }
  float predict(double, egp_SpatialGraph&) const override { return 0; }
  void setSmoothness(float smoothnessA) override { smoothnessE = smoothnessA; }

  float shiftE = 0.0f;
  mutable int32 resetsE = 0;
  float smoothnessE = -1.0f;
};

class vte_OffsetScalarFilter : public vtr_ScalarFilter {
 public:
  const ebs_ClassId& pid() const override { return vte_classIdArrG[4]; }
  void reset() override {}
  using vtr_ScalarFilter::update;
  float update(double, float valueA) override { return valueA + 1.0f; }
  float predict(double) const override { return 0; }
};

class vte_NullDetector : public vde_Detector {
 public:
  int32 patchWidth() const override { return 1; }
  int32 patchHeight() const override { return 1; }
};

class vte_ScriptedDetector : public vte_Scripted<vde_Detector, 5> {
 public:
  using vte_Scripted<vde_Detector, 5>::operator=;
  int32 patchWidth() const override { return 10; }
  int32 patchHeight() const override { return 10; }
  using vde_Detector::process;
  int32 process(const eim_ByteImage&, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override {
    ++runsE;
    regionE = regionA;
    infoArrA.size(0, false);
    if (scriptE.confidenceE != 0) {
      infoArrA.add(vde_DetInfo(ets_Float3DVec(0, 0, 1), scriptE.confidenceE, 0, 0, 0, 0, 1));
    }
    return infoArrA.size();
  }
  bool createGraph(const vde_DetInfo&, egp_SpatialGraph& graphA) const override {
    graphA.free();
    for (int32 i = 0; i < 4; ++i) {
      egp_SpatialNode& node = graphA.addNode();
      node.id(i);
      node.position(ets_Float3DVec(10.0f * static_cast<float>(i % 2) + scriptE.shiftE,
                                   10.0f * static_cast<float>(i / 2), 0));
    }
    return true;
  }
  bool setScaleRange(float minA, float maxA) override {
    scaleE[0] = minA;
    scaleE[1] = maxA;
    return true;
  }
  bool setRollRange(float startA, float extentA) const override {
    rollE[0] = startA;
    rollE[1] = extentA;
    return true;
  }
  bool setSensitivity(float sensitivityA) const override {
    sensitivityE = sensitivityA;
    return true;
  }

  mutable int32 runsE = 0;
  mutable ets_IntRect regionE;
  float scaleE[2] = {0, 0};
  mutable float rollE[2] = {0, 0};
  mutable float sensitivityE = 0;
};

class vte_PixelDetector : public vde_Detector {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<vte_PixelDetector>(*this, objectA, vte_classIdArrG[6],
                                           "vte_PixelDetector::operator=");
  }
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  vte_PixelDetector& operator=(const vte_PixelDetector& detectorA) {
    sizeE = detectorA.sizeE;
    firstIdE = detectorA.firstIdE;
    demotedE = detectorA.demotedE;
    blindE = detectorA.blindE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vte_classIdArrG[6]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "size = ", sizeE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "size =", sizeE);
    return inA;
  }
  int32 patchWidth() const override { return 10; }
  int32 patchHeight() const override { return 10; }
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override {
    ++runsE;
    regionE = regionA;
    imageSizeE = ets_IntRect(0, 0, imageA.width(), imageA.height());
    const ets_IntRect area = ets_zero(regionA) ? imageSizeE : regionA.intersection(imageSizeE);
    infoArrA.shrink(0);
    for (int32 y = area.vecMinE.yE; y < area.vecMaxE.yE; ++y) {
      for (int32 x = area.vecMinE.xE; x < area.vecMaxE.xE; ++x) {
        const int32 value = imageA.pixels()[y * imageA.width() + x];
        if (value == 0 || blinded(x, y)) continue;
        const float activity = static_cast<float>(value - 100) / 100.0f;
        const ets_Float3DVec corner(static_cast<float>(x), static_cast<float>(y), sizeE);
        infoArrA.add(vde_DetInfo(corner, activity, 0, 0, 0, 0, 1));
      }
    }
    return infoArrA.size();
  }
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override {
    graphA.free();
    for (int32 i = 0; i < 4; ++i) {
      egp_SpatialNode& node = graphA.addNode();
      node.id(firstIdE + i);
      node.position(ets_Float3DVec(infoA.ulsE.xE + infoA.ulsE.zE * static_cast<float>(i % 2),
                                   infoA.ulsE.yE + infoA.ulsE.zE * static_cast<float>(i / 2), 0));
    }
    return true;
  }
  bool createGraph(const vde_DetInfo& infoA, const eim_Image&, egp_SpatialGraph& graphA,
                   float* confidenceA) const override {
    createGraph(infoA, graphA);
    *confidenceA = infoA.actE == demotedE ? 0 : infoA.actE;
    return true;
  }
  bool setScaleRange(float minA, float maxA) override {
    scaleE[0] = minA;
    scaleE[1] = maxA;
    return true;
  }
  bool setSensitivity(float sensitivityA) const override {
    sensitivityE = sensitivityA;
    return true;
  }
  bool addBlindRegion(const ets_IntRect& regionA) const override {
    blindRegionsE.push_back(regionA);
    ++blindAddedE;
    return true;
  }
  bool clearBlindRegions() const override {
    blindRegionsE.clear();
    return blindE;
  }

  float sizeE = 10;
  int32 firstIdE = 0;
  float demotedE = 2;
  bool blindE = true;
  mutable int32 runsE = 0;
  mutable int32 blindAddedE = 0;
  mutable ets_IntRect regionE;
  mutable ets_IntRect imageSizeE;
  float scaleE[2] = {0, 0};
  mutable float sensitivityE = 0;

 private:
  bool blinded(int32 xA, int32 yA) const {
    for (const ets_IntRect& region : blindRegionsE) {
      if (region.contains(xA, yA)) return true;
    }
    return false;
  }
  mutable std::vector<ets_IntRect> blindRegionsE;
};

// A track prototype that keeps its face (flow confidence 1, no motion), is
// not revised within 100 time units and takes a detection unless it is
// nearly its graph (0.99).
inline vtr_StdTrack vte_keepingTrack() {
  vtr_StdTrack track;
  vte_ScriptedRevisor revisor;
  revisor.scriptE = {0.0f, 0.0f};
  track.revisorE = static_cast<const ebs_Object&>(revisor);
  track.flowE = static_cast<const ebs_Object&>(vte_ScriptedFlow());
  track.graphSimThrE = vtr_Range(0.99f, 0.99f);
  track.revisionIntervalE = vtr_Range(100, 100);
  return track;
}

// The flow of a track made by vte_keepingTrack().
inline vte_ScriptedFlow& vte_flowOf(const vtr_StdTrack& trackA) {
  return dynamic_cast<vte_ScriptedFlow&>(*trackA.flowE.ptr());
}

// The detector of a tracker that searches with a vte_PixelDetector.
template <class Tracker>
vte_PixelDetector& vte_pixelDetectorOf(const Tracker& trackerA) {
  return dynamic_cast<vte_PixelDetector&>(*trackerA.detectorE.ptr());
}

// A black image on which face() plants the faces a vte_PixelDetector finds.
struct vte_FaceImage {
  vte_FaceImage(int32 widthA, int32 heightA) : imageE(widthA, heightA, false) { clear(); }
  void clear() {
    std::fill(imageE.pixels(), imageE.pixels() + imageE.width() * imageE.height(), 0);
  }
  // A face whose detection has the activity (valueA - 100) / 100; 0
  // removes it.
  void face(int32 xA, int32 yA, int32 valueA) {
    imageE.pixels()[yA * imageE.width() + xA] = static_cast<uint8>(valueA);
  }

  eim_ByteImage imageE;
};

// A track prototype with the module's own revisor and flow (for fuzz seeds).
inline vtr_StdTrack vte_moduleTrack() {
  vtr_StdTrack track;
  track.revisorE = static_cast<const ebs_Object&>(vtr_ScanRevisor());
  track.flowE = static_cast<const ebs_Object&>(vtr_GaborFlow());
  return track;
}

inline ebs_Object* vte_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x403001:
      return new vte_ScriptedFlow();
    case 0x403002:
      return new vte_ScriptedRevisor();
    case 0x403003:
      return new vte_ShiftFilter();
    case 0x403004:
      return new vte_OffsetScalarFilter();
    case 0x403005:
      return new vte_ScriptedDetector();
    case 0x403006:
      return new vte_PixelDetector();
  }
  throw ert_Error("ebs_Object* vte_create( uint32 classIdA ): no class %u", classIdA);
}

// The tracking module and the test library, registered once.
inline void vte_init() {
  static ebs_InitOnce once;
  vtr_init();
  once.run([] { vbs_registerLib(0x403, vte_classIdArrG, 7, &vte_create); });
}

#endif  // VISION_ZENDRIK_LEGACY_VTR_TEST_PARTS_H_
