// Fixtures of the patch classifiers' tests.
//
// - vlf_testDiamond: a face graph of four nodes (ids 0 to 3) two units
//   across around (x, y); vlf_testIdentityTrafo: a patch transform whose
//   reference diamond lands on the face's diamond at the centre (4, 4) of
//   an 8 x 8 patch, so that a face diamond around (4, 4) is cut unchanged.
// - vfc_FixedCascade (library 0x41B, "fc"): a 4 x 4 cascade that gives
//   every window the same opinion: its confidence, and either status 0 with
//   all its active stages passed or status -1 at its rejection stage.
//   Record: the version and "confidence = ", "rejected at = " (-1: passes),
//   "active = ".
// Call vfc_init() after vlf_init().
#ifndef VISION_ZENDRIK_LEGACY_VLF_TEST_PATCH_CLASSIFIERS_H_
#define VISION_ZENDRIK_LEGACY_VLF_TEST_PATCH_CLASSIFIERS_H_

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"

inline egp_SpatialGraph vlf_testDiamond(float xA, float yA) {
  return egp_testGraph(
      {{0, xA - 1, yA, 0}, {1, xA + 1, yA, 0}, {2, xA, yA + 1, 0}, {3, xA, yA - 1, 0}});
}

inline vlf_PatchImageTrafo vlf_testIdentityTrafo() {
  vlf_PatchImageTrafo trafo;
  trafo.refGraphE = vlf_testDiamond(0, 0);
  trafo.depthFitE = false;
  trafo.refDistanceE = vde_RefDistance(0, 1, 2);
  return trafo;
}

inline ebs_ClassId vfc_classIdArrG[] = {
    ebs_ClassId(0x41B000, "vfc_NoClass", "vfc_NoClass"),
    ebs_ClassId(0x41B001, "vfc_FixedCascade", "vlf_Feature"),
};

class vfc_FixedCascade : public vlf_Feature {
 public:
  vfc_FixedCascade() {}
  vfc_FixedCascade(float confidenceA, int32 rejectedAtA, int32 activeA)
      : confidenceE(confidenceA), rejectedAtE(rejectedAtA), activeE(activeA) {}
  vfc_FixedCascade(const vfc_FixedCascade& cascadeA)
      : ert_RefCounter(),
        vlf_Feature(),
        confidenceE(cascadeA.confidenceE),
        rejectedAtE(cascadeA.rejectedAtE),
        activeE(cascadeA.activeE) {}
  vfc_FixedCascade& operator=(const vfc_FixedCascade& cascadeA) {
    operator=(static_cast<const vlf_Feature&>(cascadeA));
    return *this;
  }

  vlf_Feature& operator=(const vlf_Feature& featureA) override {
    const vfc_FixedCascade& other = dynamic_cast<const vfc_FixedCascade&>(featureA);
    confidenceE = other.confidenceE;
    rejectedAtE = other.rejectedAtE;
    activeE = other.activeE;
    return *this;
  }
  using vlf_Feature::operator=;
  const ebs_ClassId& pid() const override { return vfc_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "confidence = ", confidenceE);
    ebs_writeField(outA, "rejected at = ", rejectedAtE);
    ebs_writeField(outA, "active = ", activeE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "confidence =", confidenceE);
    ebs_readField(inA, "rejected at =", rejectedAtE);
    ebs_readField(inA, "active =", activeE);
    return inA;
  }

  int32 stages() const override { return activeE; }
  int32 activeStages() const override { return activeE; }
  int32 patchWidth() const override { return 4; }
  int32 patchHeight() const override { return 4; }
  float activity(const vlf_Patch&) const override { return confidenceE; }
  int32 evaluate(const vlf_Patch&, vlf_Opinion& opinionA) const override {
    const bool rejected = rejectedAtE >= 0;
    opinionA.stageE = static_cast<uint32>(rejected ? rejectedAtE : activeE);
    opinionA.stagesE = static_cast<uint32>(activeE);
    opinionA.confidenceE = confidenceE;
    opinionA.statusE = rejected ? -1 : 0;
    return opinionA.statusE;
  }
  using vlf_Feature::evaluate;
  void roll(float) override {}
  void mirror(float) override {}

  float confidenceE = 0;
  int32 rejectedAtE = -1;
  int32 activeE = 1;
};

inline ebs_Object* vfc_create(uint32 classIdA) {
  if (classIdA == 0x41B001) return new vfc_FixedCascade();
  throw ert_Error("vfc_create: class %u is not built", classIdA);
}

inline void vfc_init() {
  static ebs_InitOnce once;
  vlf_init();
  once.run([] { vbs_registerLib(0x41B, vfc_classIdArrG, 2, &vfc_create); });
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_TEST_PATCH_CLASSIFIERS_H_
