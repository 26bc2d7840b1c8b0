// A bit-image landmark refiner of a test library (library 0x419, "fd") for
// the face-engine module tests: vfd_FakeBitDetector moves every node by
// (shift, 0), answers a fixed confidence and reports it as the one activity
// of its last run. Record: the version alone, "confidence =", "shift =".
#ifndef VISION_ZENDRIK_LEGACY_VFR_TEST_BIT_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_TEST_BIT_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vbf/LocalDetector.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

// Class table of library 0x419. Row 0 is the placeholder and row 1 is the detector, based on
// vbf_LocalDetector. pid() returns row 1, vfd_create builds only that row's id 0x419001, and
// vfd_init registers both rows.
inline ebs_ClassId vfd_classIdArrG[] = {
    ebs_ClassId(0x419000, "vfd_NoClass", "vfd_NoClass"),
    ebs_ClassId(0x419001, "vfd_FakeBitDetector", "vbf_LocalDetector"),
};

class vfd_FakeBitDetector : public vbf_LocalDetector {
 public:
  // Zero confidence and shift are what vfd_create gives back; read then fills both from the
  // record.
  vfd_FakeBitDetector() : confidenceE(0), shiftE(0) {}
  vfd_FakeBitDetector(float confidenceA, float shiftA)
      : confidenceE(confidenceA), shiftE(shiftA) {}
  // Generic assignment goes through ebs_assignAs with row 1. The typed operator= below copies only
  // confidence and shift, so the target keeps its own lastE.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<vfd_FakeBitDetector>(*this, objectA, vfd_classIdArrG[1],
                                             "vfd_FakeBitDetector::operator=");
  }
  vfd_FakeBitDetector& operator=(const vfd_FakeBitDetector& detectorA) {
    confidenceE = detectorA.confidenceE;
    shiftE = detectorA.shiftE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vfd_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    // Version 100 is written before the fields, and read checks the same version before reading
    // them in the same order.
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "confidence = ", confidenceE);
    ebs_writeField(outA, "shift = ", shiftE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "confidence =", confidenceE);
    ebs_readField(inA, "shift =", shiftE);
    return inA;
  }
  void free() override {}
  // Returns exactly one activity, the confidence of the last process call, or -1 if process has
  // never run on this object.
  ebs_FloatArr actArr() const override {
    ebs_FloatArr activities;
    activities.add(lastE);
    return activities;
  }
  // The image is ignored. The output is a copy of the input graph with every node, since all 32
  // selector bits are set, moved by shiftE in x only. With shiftE 3, a node at (10, 20) ends up at
  // (13, 20).
  float process(const eim_ByteImage&, const egp_SpatialGraph& inA,
                egp_SpatialGraph& outA) const override {
    outA = inA;
    outA.moveXY(ets_Float2DVec(shiftE, 0), ebs_BitField(0xFFFFFFFFu));
    // lastE is mutable so that this const call can record the confidence for actArr.
    lastE = confidenceE;
    return confidenceE;
  }

  float confidenceE;
  float shiftE;
  mutable float lastE = -1;
};

// Only id 0x419001 is built; any other id, including the placeholder 0x419000, throws.
inline ebs_Object* vfd_create(uint32 classIdA) {
  if (classIdA == 0x419001) return new vfd_FakeBitDetector();
  throw ert_Error("vfd_create: class %u is not built", classIdA);
}

// vfr_init runs on every call ahead of the once-guarded registration. The count 2 passed to
// vbs_registerLib matches the rows of vfd_classIdArrG.
inline void vfd_init() {
  static ebs_InitOnce once;
  vfr_init();
  once.run([] { vbs_registerLib(0x419, vfd_classIdArrG, 2, &vfd_create); });
}

#endif  // VISION_ZENDRIK_LEGACY_VFR_TEST_BIT_DETECTOR_H_
