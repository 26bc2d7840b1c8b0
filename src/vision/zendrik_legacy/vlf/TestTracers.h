// Tracers of a test library (library 0x41E, "tn") that the tiled detector's
// tests plant in detectors.
//
// - vtn_SpotTracer: scores the pixel v under the way point (its position
//   truncated and clamped into the image; 0 for an empty image) against a
//   threshold: activity += (v - threshold) / 255, then, with m the activity,
//   status 0, stage + 1 and confidence + 1 + m when m > 0, else status -1
//   and confidence + 1 / (1 - m). It does not move the way point. Each
//   evaluation borrows an ebs_IntArr from the way point; with "fail" set it
//   raises ert_Error while holding it. Its specs carry the reference
//   distance, its reference graph two nodes (ids 0 and 1) at (-5, 0, 0) and
//   (5, 0, 1). It counts its evaluations and initTiling calls
//   (vtn_counters()) and keeps the shared object it was handed. Record: the
//   version and "threshold = ", "ref distance = ", "fail = ".
// Call vtn_init() after vlf_init().
#ifndef VISION_ZENDRIK_LEGACY_VLF_TEST_TRACERS_H_
#define VISION_ZENDRIK_LEGACY_VLF_TEST_TRACERS_H_

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

inline ebs_ClassId vtn_classIdArrG[] = {
    ebs_ClassId(0x41E000, "vtn_NoClass", "vtn_NoClass"),
    ebs_ClassId(0x41E001, "vtn_SpotTracer", "vlf_Tracer"),
};

struct vtn_Counters {
  int32 evaluationsE = 0;
  int32 tilingsE = 0;
  // The arguments of the last initTiling: x0, y0, x step, y step, x steps,
  // y steps.
  int32 tilingE[6] = {0, 0, 0, 0, 0, 0};
};

inline vtn_Counters& vtn_counters() {
  static vtn_Counters countersG;
  return countersG;
}

class vtn_SpotTracer : public vlf_Tracer {
 public:
  vtn_SpotTracer() : thresholdE(128.0f), refDistanceE(10.0f), failE(false), sharedE(nullptr) {}
  vtn_SpotTracer(const vtn_SpotTracer& tracerA) : vtn_SpotTracer() { *this = tracerA; }

  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    const vtn_SpotTracer* other = ebs_objectAs<vtn_SpotTracer>(tracerA, vtn_classIdArrG[1]);
    if (other == nullptr) ebs_refuseConversion("vtn_SpotTracer", tracerA.pid(), pid());
    return *this = *other;
  }
  vtn_SpotTracer& operator=(const vtn_SpotTracer& tracerA) {
    thresholdE = tracerA.thresholdE;
    refDistanceE = tracerA.refDistanceE;
    failE = tracerA.failE;
    return *this;
  }
  using vlf_Tracer::operator=;
  const ebs_ClassId& pid() const override { return vtn_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "threshold = ", thresholdE);
    ebs_writeField(outA, "ref distance = ", refDistanceE);
    ebs_writeField(outA, "fail = ", failE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "threshold =", thresholdE);
    ebs_readField(inA, "ref distance =", refDistanceE);
    ebs_readField(inA, "fail =", failE);
    return inA;
  }

  void getSpecs(vlf_Specs& specsA) const override {
    specsA = vlf_Specs();
    specsA.refDistanceE.init(0, 1, refDistanceE);
  }
  void getRefGraph(egp_SpatialGraph& graphA) const override {
    graphA.free();
    egp_SpatialNode& left = graphA.addNode();
    left.id(0);
    left.position(ets_Float3DVec(-5.0f, 0.0f, 0.0f));
    egp_SpatialNode& right = graphA.addNode();
    right.id(1);
    right.position(ets_Float3DVec(5.0f, 0.0f, 1.0f));
  }
  using vlf_Tracer::refGraph;
  using vlf_Tracer::specs;
  void initTiling(const eim_ByteImage&, int32 x0A, int32 y0A, int32 xStepA, int32 yStepA,
                  int32 xStepsA, int32 yStepsA) override {
    vtn_Counters& counters = vtn_counters();
    ++counters.tilingsE;
    const int32 arguments[6] = {x0A, y0A, xStepA, yStepA, xStepsA, yStepsA};
    std::copy(arguments, arguments + 6, counters.tilingE);
  }
  void registerShared(const ebs_Object& sharedA) override { sharedE = &sharedA; }
  void clearShared(const ebs_Object& sharedA) override {
    if (sharedE == &sharedA) sharedE = nullptr;
  }

  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override {
    ++vtn_counters().evaluationsE;
    vlf_WayPointScratch scratch(wayPointA);
    ebs_IntArr& buffer = dynamic_cast<ebs_IntArr&>(scratch.push(ebs_IntArr().pid()));
    buffer.size(4, false);
    if (failE) throw ert_Error("int32 vtn_SpotTracer::evaluate(...) const:\nfailing on purpose");
    float value = 0.0f;
    if (imageA.size() > 0) {
      const int32 x =
          std::clamp(static_cast<int32>(std::floor(wayPointA.posE.xE)), 0, imageA.width() - 1);
      const int32 y =
          std::clamp(static_cast<int32>(std::floor(wayPointA.posE.yE)), 0, imageA.height() - 1);
      value = imageA.pixels()[y * imageA.width() + x];
    }
    wayPointA.activityE += (value - thresholdE) / 255.0f;
    const float m = wayPointA.activityE;
    if (m > 0.0f) {
      wayPointA.statusE = 0;
      ++wayPointA.stageE;
      wayPointA.confidenceE += 1.0f + m;
    } else {
      wayPointA.statusE = -1;
      wayPointA.confidenceE += 1.0f / (1.0f - m);
    }
    return wayPointA.statusE;
  }

  float thresholdE;
  float refDistanceE;
  bool failE;
  const ebs_Object* sharedE;
};

inline ebs_Object* vtn_create(uint32 classIdA) {
  if (classIdA == 0x41E001) return new vtn_SpotTracer();
  throw ert_Error("vtn_create: class %u is not built", classIdA);
}

inline void vtn_init() {
  static ebs_InitOnce once;
  vlf_init();
  once.run([] { vbs_registerLib(0x41E, vtn_classIdArrG, 2, &vtn_create); });
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_TEST_TRACERS_H_
