// A cascade feature of a test library (library 0x420, "pr") for the landmark
// refiner tests: vpr_BlobFeature has a w x h patch and two active stages; it
// accepts a window whose centre pixel (w / 2, h / 2) is at least 128 (stage
// and stages grow by 2, confidence by 1, status 0) and otherwise rejects it
// at its first stage with confidence "reject conf" (stages grow by 2).
// Record: the version alone, "width = ", "height = ", "reject conf = "
// (binary int32, int32, float). Its specs are those of a frontal face unless
// set; mirror(0) negates their pan and roll. vpr_StageFeature,
// vpr_IdentityTrafo and vpr_ShiftMap: below.
#ifndef VISION_ZENDRIK_LEGACY_VLF_TEST_BLOB_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VLF_TEST_BLOB_FEATURE_H_

#include <set>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialMap.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

inline ebs_ClassId vpr_classIdArrG[] = {
    ebs_ClassId(0x420000, "vpr_NoClass", "vpr_NoClass"),
    ebs_ClassId(0x420001, "vpr_BlobFeature", "vlf_Feature"),
    ebs_ClassId(0x420002, "vpr_StageFeature", "vlf_Feature"),
    ebs_ClassId(0x420003, "vpr_IdentityTrafo", "vde_ImageTrafo"),
    ebs_ClassId(0x420004, "vpr_ShiftMap", "egp_SpatialMap"),
};

class vpr_BlobFeature : public vlf_Feature {
 public:
  vpr_BlobFeature() : widthE(6), heightE(6), rejectConfE(0.0f) {}
  vpr_BlobFeature(int32 widthA, int32 heightA, float rejectConfA = 0.0f)
      : widthE(widthA), heightE(heightA), rejectConfE(rejectConfA) {}

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<vpr_BlobFeature>(*this, objectA, vpr_classIdArrG[1],
                                         "vpr_BlobFeature::operator=");
  }
  vlf_Feature& operator=(const vlf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  vpr_BlobFeature& operator=(const vpr_BlobFeature& featureA) {
    widthE = featureA.widthE;
    heightE = featureA.heightE;
    rejectConfE = featureA.rejectConfE;
    specsE = featureA.specsE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vpr_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "width = ", widthE);
    ebs_writeField(outA, "height = ", heightE);
    ebs_writeField(outA, "reject conf = ", rejectConfE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "width =", widthE);
    ebs_readField(inA, "height =", heightE);
    ebs_readField(inA, "reject conf =", rejectConfE);
    return inA;
  }
  void free() override {}

  int32 stages() const override { return 2; }
  int32 activeStages() const override { return 2; }
  const vlf_Specs& specs() const override { return specsE; }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const vlf_Patch& patchA) const override {
    return patchA.pixelPtr()[(heightE / 2) * patchA.imgWidth() + widthE / 2];
  }
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override {
    opinionA.stagesE += 2;
    if (activity(patchA) >= 128.0f) {
      opinionA.stageE += 2;
      opinionA.confidenceE += 1.0f;
      opinionA.statusE = 0;
    } else {
      opinionA.confidenceE += rejectConfE;
      opinionA.statusE = -1;
    }
    return opinionA.statusE;
  }
  void roll(float) override {}
  void mirror(float angleA) override {
    if (angleA == 0) {
      specsE.panE = -specsE.panE;
      specsE.rollE = -specsE.rollE;
    }
  }

  int32 widthE;
  int32 heightE;
  float rejectConfE;
  vlf_Specs specsE;
};

// A w x h cascade of "active" stages that stops every window at stage
// "stop" with confidence 1 (rejected unless it passed all stages) and logs
// the width of every image it ran on. Record: the version alone, "width =",
// "height =", "active =", "stop =".
class vpr_StageFeature : public vpr_BlobFeature {
 public:
  vpr_StageFeature() : vpr_StageFeature(4, 4, 4, 2) {}
  vpr_StageFeature(int32 widthA, int32 heightA, int32 activeA, int32 stopA)
      : vpr_BlobFeature(widthA, heightA), activeE(activeA), stopE(stopA) {}
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<vpr_StageFeature>(*this, objectA, vpr_classIdArrG[2],
                                          "vpr_StageFeature::operator=");
  }
  vpr_StageFeature& operator=(const vpr_StageFeature& featureA) {
    vpr_BlobFeature::operator=(featureA);
    activeE = featureA.activeE;
    stopE = featureA.stopE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vpr_classIdArrG[2]; }
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "width = ", widthE);
    ebs_writeField(outA, "height = ", heightE);
    ebs_writeField(outA, "active = ", activeE);
    ebs_writeField(outA, "stop = ", stopE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "width =", widthE);
    ebs_readField(inA, "height =", heightE);
    ebs_readField(inA, "active =", activeE);
    ebs_readField(inA, "stop =", stopE);
    return inA;
  }
  int32 activeStages() const override { return activeE; }
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override {
    widths().insert(patchA.imgWidth());
    opinionA.stageE += static_cast<uint32>(stopE);
    opinionA.stagesE += static_cast<uint32>(activeE);
    opinionA.confidenceE += 1.0f;
    opinionA.statusE = stopE >= activeE ? 0 : -1;
    return opinionA.statusE;
  }
  static std::set<int32>& widths() {
    static std::set<int32> log;
    return log;
  }

  int32 activeE;
  int32 stopE;
};

// Hands the image and the graph on unchanged. Record: the version alone.
class vpr_IdentityTrafo : public vde_ImageTrafo {
 public:
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<vpr_IdentityTrafo>(*this, objectA, vpr_classIdArrG[3],
                                           "vpr_IdentityTrafo::operator=");
  }
  vpr_IdentityTrafo& operator=(const vpr_IdentityTrafo&) { return *this; }
  const ebs_ClassId& pid() const override { return vpr_classIdArrG[3]; }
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
  using vde_ImageTrafo::process;
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA, eim_Image& outImageA,
               egp_SpatialGraph& outGraphA) const override {
    outImageA = inImageA;
    outGraphA = inGraphA;
  }
};

// A shape map that moves every node by "shift" (not streamed).
class vpr_ShiftMap : public egp_SpatialMap {
 public:
  vpr_ShiftMap() {}
  explicit vpr_ShiftMap(const ets_Float3DVec& shiftA) : shiftE(shiftA) {}
  using egp_SpatialMap::operator=;
  egp_SpatialMap& operator=(const egp_SpatialMap& mapA) override {
    shiftE = dynamic_cast<const vpr_ShiftMap&>(mapA).shiftE;
    return *this;
  }
  vpr_ShiftMap& operator=(const vpr_ShiftMap& mapA) {
    shiftE = mapA.shiftE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vpr_classIdArrG[4]; }
  using egp_SpatialMap::map;
  void map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const override {
    outGraphA = inGraphA;
    outGraphA.move(shiftE, ebs_BitField(0xFFFFFFFFu));
  }

  ets_Float3DVec shiftE;
};

inline ebs_Object* vpr_create(uint32 classIdA) {
  if (classIdA == 0x420001) return new vpr_BlobFeature();
  if (classIdA == 0x420002) return new vpr_StageFeature();
  if (classIdA == 0x420003) return new vpr_IdentityTrafo();
  if (classIdA == 0x420004) return new vpr_ShiftMap();
  throw ert_Error("vpr_create: class %u is not built", classIdA);
}

inline void vpr_init() {
  static ebs_InitOnce once;
  vlf_init();
  once.run([] { vbs_registerLib(0x420, vpr_classIdArrG, 5, &vpr_create); });
}

// A black image with white 3 x 3 squares centred on the given pixels.
inline eim_ByteImage vpr_blobImage(int32 widthA, int32 heightA,
                                   std::initializer_list<std::pair<int32, int32>> centresA) {
  eim_ByteImage image(widthA, heightA, false);
  image.init(0);
  for (const std::pair<int32, int32>& centre : centresA) {
    for (int32 y = centre.second - 1; y <= centre.second + 1; ++y) {
      for (int32 x = centre.first - 1; x <= centre.first + 1; ++x) {
        image.arrPtr()[y * widthA + x] = 255;
      }
    }
  }
  return image;
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_TEST_BLOB_FEATURE_H_
