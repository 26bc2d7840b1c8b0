// A node detector of a test library (library 0x421, "lm") that the local
// topology detector's tests plant in its sequence.
//
// vlm_ScriptedDetector adds, for every node of the graph it is given whose
// id the detection knows, one detection at the node's position plus
// (shift x, shift y) with the isotropic precision "precision", and answers
// "confidence". It allows mirroring as "allow mirroring" says. Assigning an
// ebs_ObjectSSet sets the parameters the set names ("shift x", "shift y",
// "precision", "confidence", "allow mirroring"). Every call is logged in
// vlm_calls() (crop size, the crop's first and last pixel of row 0, the
// detections present before the call and the graph); tests clear the log.
// Record: the version and the five parameters in that order.
// Call vlm_init() before reading records that name it.
#ifndef VISION_ZENDRIK_LEGACY_VTP_TEST_DETECTORS_H_
#define VISION_ZENDRIK_LEGACY_VTP_TEST_DETECTORS_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Detection.h"

inline ebs_ClassId vlm_classIdArrG[] = {
    ebs_ClassId(0x421000, "vlm_NoClass", "vlm_NoClass"),
    ebs_ClassId(0x421001, "vlm_ScriptedDetector", "vtp_Detector"),
};

struct vlm_DetectorCall {
  int32 widthE;
  int32 heightE;
  int32 firstPixelE;
  int32 lastPixelE;
  int32 detectionsBeforeE;
  egp_SpatialGraph graphE;
};

inline std::vector<vlm_DetectorCall>& vlm_calls() {
  static std::vector<vlm_DetectorCall> callsG;
  return callsG;
}

class vlm_ScriptedDetector : public vtp_Detector {
 public:
  vlm_ScriptedDetector() {}
  vlm_ScriptedDetector(float shiftXA, float shiftYA, bool mirrorA)
      : shiftXE(shiftXA), shiftYE(shiftYA), mirrorE(mirrorA) {}
  vlm_ScriptedDetector(const vlm_ScriptedDetector& detectorA)
      : ert_RefCounter(), vtp_Detector(detectorA) {
    *this = detectorA;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    if (objectA.pid().is(ebs_classIdArrG[0x27])) {
      const ebs_ObjectSSet& set = dynamic_cast<const ebs_ObjectSSet&>(objectA);
      if (set.index("shift x") != -1) shiftXE = set.toFloat("shift x");
      if (set.index("shift y") != -1) shiftYE = set.toFloat("shift y");
      if (set.index("precision") != -1) precisionE = set.toFloat("precision");
      if (set.index("confidence") != -1) confidenceE = set.toFloat("confidence");
      if (set.index("allow mirroring") != -1) mirrorE = set.toBool("allow mirroring");
      return *this;
    }
    return ebs_assignAs<vlm_ScriptedDetector>(*this, objectA, vlm_classIdArrG[1],
                                              "vlm_ScriptedDetector::operator=");
  }
  vtp_Detector& operator=(const vtp_Detector& detectorA) override {
    operator=(static_cast<const ebs_Object&>(detectorA));
    return *this;
  }
  vlm_ScriptedDetector& operator=(const vlm_ScriptedDetector& detectorA) {
    shiftXE = detectorA.shiftXE;
    shiftYE = detectorA.shiftYE;
    precisionE = detectorA.precisionE;
    confidenceE = detectorA.confidenceE;
    mirrorE = detectorA.mirrorE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vlm_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "shift x = ", shiftXE);
    ebs_writeField(outA, "shift y = ", shiftYE);
    ebs_writeField(outA, "precision = ", precisionE);
    ebs_writeField(outA, "confidence = ", confidenceE);
    ebs_writeField(outA, "allow mirroring = ", mirrorE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "shift x =", shiftXE);
    ebs_readField(inA, "shift y =", shiftYE);
    ebs_readField(inA, "precision =", precisionE);
    ebs_readField(inA, "confidence =", confidenceE);
    ebs_readField(inA, "allow mirroring =", mirrorE);
    return inA;
  }

  bool allowMirroring() const override { return mirrorE; }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                vtp_Detection& detectionA) const override {
    const eim_ByteImage& crop = dynamic_cast<const eim_ByteImage&>(imageA);
    const bool empty = crop.width() == 0 || crop.height() == 0;
    vlm_calls().push_back({crop.width(), crop.height(), empty ? -1 : crop.pixels()[0],
                           empty ? -1 : crop.pixels()[crop.width() - 1], detectionA.detections(),
                           graphA});
    for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
      int32 node = detectionA.idArr().firstIndexEqual(graphA.id(i));
      if (node >= detectionA.idArr().size()) continue;
      const ets_Float3DVec& p = graphA.position(i);
      detectionA.addPrec(node, p.xE + shiftXE, p.yE + shiftYE, precisionE, 0.0f, precisionE);
    }
    return confidenceE;
  }

  float shiftXE = 0.0f;
  float shiftYE = 0.0f;
  float precisionE = 1.0f;
  float confidenceE = 1.0f;
  bool mirrorE = false;
};

inline ebs_Object* vlm_create(uint32 classIdA) {
  if (classIdA == 0x421001) return new vlm_ScriptedDetector();
  throw ert_Error("vlm_create: class %u is not built", classIdA);
}

inline void vlm_init() {
  static ebs_InitOnce once;
  vtp_init();
  once.run([] { vbs_registerLib(0x421, vlm_classIdArrG, 2, &vlm_create); });
}

#endif  // VISION_ZENDRIK_LEGACY_VTP_TEST_DETECTORS_H_
