// Scripted scan detectors and analyzers of a test library (library 0x013,
// "gu") for the face-finder and liveness tests.
//
// egu_ScriptedDetector has a 24 x 24 patch and a reference graph of two
// nodes, id 0 at (0, 0) and id 1 at (24, 0). Its k-th process call reports
// one detection per activity of callsE[k] (none past the script): the first
// centred on the centroid of the pixels above 128 of the image it is given
// (scale 1), the others at upper-left (10 + 40 j, 20), scale 2; all with tilt
// 1, pan 2, roll 0 (egu_ScriptedBitDetector: the same as positions and
// activities). It answers setRollRange with rollsItselfE and remembers
// the image widths it saw and every setter's values. Record: the version
// alone and "rolls itself =".
//
// egu_ScriptedPoseDetector is a pyramid detector with channelsE empty pose
// channels (28 x 28 patch). Channel c registers one reference graph, nodes
// 0 at (0, 0), 1 at (28, 0) and 2 at (14, 20 + c), and reports the hits
// hitsE[c] tagged with that graph's index; it answers setRollRange with
// rollsItselfE and remembers the channel parameters, scan regions and graph
// registrations. Record: the version alone and "channels =".
#ifndef VISION_ZENDRIK_LEGACY_VFR_TEST_FINDERS_H_
#define VISION_ZENDRIK_LEGACY_VFR_TEST_FINDERS_H_

#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"
#include "vision/zendrik_legacy/vde/Detections.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/PoseFeature.h"
#include "vision/zendrik_legacy/vpf/PyramidSatDetector.h"

inline ebs_ClassId egu_classIdArrG[] = {
    ebs_ClassId(0x13000, "egu_NoClass", "egu_NoClass"),
    ebs_ClassId(0x13001, "egu_ScriptedDetector", "vde_Detector"),
    ebs_ClassId(0x13002, "egu_ScriptedBitDetector", "vbf_Detector"),
    ebs_ClassId(0x13003, "egu_ScriptedMap", "ets_VectorMap"),
    ebs_ClassId(0x13004, "egu_ScriptedPoseDetector", "vpf_PyramidSatDetector"),
};

// Upper-left position j of a scripted call on the image: the first centred
// on the centroid of the pixels above 128 (scale 1), the others at
// (10 + 40 j, 20), scale 2.
inline ets_Float3DVec egu_scriptedPosition(const eim_ByteImage& imageA, size_t jA) {
  if (jA > 0) return ets_Float3DVec(10.0f + 40.0f * static_cast<float>(jA), 20, 2);
  double sx = 0, sy = 0, n = 0;
  for (int32 y = 0; y < imageA.height(); ++y) {
    for (int32 x = 0; x < imageA.width(); ++x) {
      if (imageA.pixels()[x + y * imageA.width()] <= 128) continue;
      sx += x;
      sy += y;
      n += 1;
    }
  }
  return ets_Float3DVec(static_cast<float>(sx / n) - 12, static_cast<float>(sy / n) - 12, 1);
}

class egu_ScriptedDetector : public vde_Detector {
 public:
  egu_ScriptedDetector() : refGraphE(egp_testGraph({{0, 0, 0, 0}, {1, 24, 0, 0}})) {}
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<egu_ScriptedDetector>(*this, objectA, egu_classIdArrG[1],
                                              "egu_ScriptedDetector::operator=");
  }
  vde_Detector& operator=(const vde_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  egu_ScriptedDetector& operator=(const egu_ScriptedDetector& detectorA) {
    callsE = detectorA.callsE;
    rollsItselfE = detectorA.rollsItselfE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return egu_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "rolls itself = ", rollsItselfE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "rolls itself =", rollsItselfE);
    return inA;
  }

  int32 patchWidth() const override { return 24; }
  int32 patchHeight() const override { return 24; }
  const egp_SpatialGraph& refGraph() const override { return refGraphE; }
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect&,
                vde_DetInfoArr& infoArrA) const override {
    const size_t call = widthsE.size();
    widthsE.push_back(imageA.width());
    infoArrA.shrink(0);
    if (call >= callsE.size()) return 0;
    for (size_t j = 0; j < callsE[call].size(); ++j) {
      infoArrA.add(vde_DetInfo(egu_scriptedPosition(imageA, j), callsE[call][j], 1, 2, 0, 0, 1));
    }
    return infoArrA.size();
  }
  bool setRange(float minA, float maxA) override {
    rangeE = {minA, maxA};
    return true;
  }
  bool setRollRange(float startA, float extentA) const override {
    rollRangeE = {startA, extentA};
    return rollsItselfE;
  }
  bool setSensitivity(float sensitivityA) const override {
    sensitivityE = sensitivityA;
    return true;
  }
  bool setMaxObjects(float maxA) const override {
    maxObjectsE = maxA;
    return true;
  }

  std::vector<std::vector<float>> callsE;
  bool rollsItselfE = false;
  egp_SpatialGraph refGraphE;
  mutable std::vector<int32> widthsE;
  mutable std::vector<float> rangeE;
  mutable std::vector<float> rollRangeE;
  mutable float sensitivityE = 0;
  mutable float maxObjectsE = 0;
};

// The bit-image form: the same script as positions and activities, the same
// patch and reference graph; setRange is remembered.
class egu_ScriptedBitDetector : public vbf_Detector {
 public:
  egu_ScriptedBitDetector() : refGraphE(egp_testGraph({{0, 0, 0, 0}, {1, 24, 0, 0}})) {}
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<egu_ScriptedBitDetector>(*this, objectA, egu_classIdArrG[2],
                                                 "egu_ScriptedBitDetector::operator=");
  }
  using vbf_Detector::operator=;
  egu_ScriptedBitDetector& operator=(const egu_ScriptedBitDetector& detectorA) {
    callsE = detectorA.callsE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return egu_classIdArrG[2]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    return inA;
  }
  int32 patchWidth() const override { return 24; }
  int32 patchHeight() const override { return 24; }
  const egp_SpatialGraph& refGraph() const override { return refGraphE; }
  bool setRange(float minA, float maxA) override {
    rangeE = {minA, maxA};
    return true;
  }
  using vbf_Detector::process;
  int32 process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                ebs_FloatArr& actArrA) const override {
    const size_t call = widthsE.size();
    widthsE.push_back(imageA.width());
    ulsArrA.size(0, false);
    actArrA.size(0, false);
    if (call >= callsE.size()) return 0;
    for (size_t j = 0; j < callsE[call].size(); ++j) {
      vde_add(ulsArrA, egu_scriptedPosition(imageA, j));
      actArrA.add(callsE[call][j]);
    }
    return actArrA.size();
  }

  std::vector<std::vector<float>> callsE;
  egp_SpatialGraph refGraphE;
  mutable std::vector<int32> widthsE;
  std::vector<float> rangeE;
};

// An analyzer whose k-th map gives the one-element vector outputsE[k] (the
// last one past the script). Record: the version alone.
class egu_ScriptedMap : public ets_VectorMap {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<egu_ScriptedMap>(*this, objectA, egu_classIdArrG[3],
                                         "egu_ScriptedMap::operator=");
  }
  using ets_VectorMap::operator=;
  egu_ScriptedMap& operator=(const egu_ScriptedMap& mapA) {
    outputsE = mapA.outputsE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return egu_classIdArrG[3]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    return inA;
  }
  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec&, ets_FloatVec& outA) const override {
    const size_t k = callsE < outputsE.size() ? callsE : outputsE.size() - 1;
    ++callsE;
    outA.size(1, false);
    outA[0] = outputsE[k];
    return *this;
  }

  std::vector<float> outputsE;
  mutable size_t callsE = 0;
};

class egu_ScriptedPoseDetector : public vpf_PyramidSatDetector {
 public:
  explicit egu_ScriptedPoseDetector(int32 channelsA = 2) { channels(channelsA); }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<egu_ScriptedPoseDetector>(*this, objectA, egu_classIdArrG[4],
                                                  "egu_ScriptedPoseDetector::operator=");
  }
  using vpf_PyramidSatDetector::operator=;
  egu_ScriptedPoseDetector& operator=(const egu_ScriptedPoseDetector& detectorA) {
    channels(detectorA.channelsE);
    hitsE = detectorA.hitsE;
    rollsItselfE = detectorA.rollsItselfE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return egu_classIdArrG[4]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "channels = ", channelsE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    int32 n = 0;
    ebs_readField(inA, "channels =", n);
    channels(n);
    return inA;
  }

  // channelsA empty pose features (none: no feature at all); the channels
  // are built again at the next use.
  void channels(int32 channelsA) {
    channelsE = channelsA;
    vpf_PyramidSatDetector fresh;
    if (channelsA > 0) {
      ebs_ObjectArr poses;
      for (int32 c = 0; c < channelsA; ++c) poses.add() = vpf_PoseFeature();
      fresh.coreE.featureE = poses;
    }
    fresh.coreE.patchWidthE = 28;
    fresh.coreE.patchHeightE = 28;
    vpf_PyramidSatDetector::operator=(fresh);
  }
  bool setRollRange(float startA, float extentA) const override {
    rollRangeE = {startA, extentA};
    return rollsItselfE;
  }
  void setChannelParameter(int32 channelA, float minA, float maxA) override {
    parametersE.push_back({static_cast<float>(channelA), minA, maxA});
  }
  void setGraphId(int32 channelA, ebs_ObjectList& graphListA) override {
    egp_SpatialGraph graph = egp_testGraph({{0, 0, 0, 0}, {1, 28, 0, 0}, {2, 14, 20, 0}});
    graph.position(2, ets_Float3DVec(14, 20.0f + static_cast<float>(channelA), 0));
    graphIdsE.push_back({channelA, graphListA.size()});
    graphListA.size(graphListA.size() + 1);
    graphListA.object(graphListA.size() - 1, graph);
  }
  int32 pyramidProcess(int32 channelA, const eim_ByteImage&, const ets_IntRect& regionA,
                       vde_DetInfoArr& infoArrA) const override {
    regionsE.push_back(regionA);
    infoArrA.shrink(0);
    if (channelA >= static_cast<int32>(hitsE.size())) return 0;
    for (vde_DetInfo hit : hitsE[static_cast<size_t>(channelA)]) {
      hit.gdxE = graphIndex(channelA);
      infoArrA.add(hit);
    }
    return infoArrA.size();
  }
  // The index of channel channelA's graph at its last registration.
  int32 graphIndex(int32 channelA) const {
    int32 index = -1;
    for (const auto& id : graphIdsE) {
      if (id.first == channelA) index = id.second;
    }
    return index;
  }

  int32 channelsE = 0;
  std::vector<std::vector<vde_DetInfo>> hitsE;
  bool rollsItselfE = true;
  std::vector<std::vector<float>> parametersE;
  std::vector<std::pair<int32, int32>> graphIdsE;
  mutable std::vector<float> rollRangeE;
  mutable std::vector<ets_IntRect> regionsE;
};

inline ebs_Object* egu_create(uint32 classIdA) {
  if (classIdA == 0x13003) return new egu_ScriptedMap();
  if (classIdA == 0x13001) return new egu_ScriptedDetector();
  if (classIdA == 0x13002) return new egu_ScriptedBitDetector();
  if (classIdA == 0x13004) return new egu_ScriptedPoseDetector();
  throw ert_Error("ebs_Object* egu_create( uint32 classIdA ): no class %u", classIdA);
}

inline void egu_init() {
  static const bool done = [] {
    vde_init();
    vpf_init();
    ebs_registerLib(0x013, egu_classIdArrG, 5, &egu_create);
    return true;
  }();
  (void)done;
}

#endif  // VISION_ZENDRIK_LEGACY_VFR_TEST_FINDERS_H_
