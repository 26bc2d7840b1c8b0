// Features of a test library (library 0x41D, "pe") for the integral-image
// module's tests.
//
// vpe_StepFeature is a w x h feature that answers, on a summed-area window,
// the window's pixel sum times its weight plus 100 times its net number of
// quarter turns to the right (mirrors count as negative weights), and logs
// every evaluation as (id, quarter turns). On a byte patch it answers the
// weighted pixel sum times the inverse deviation. Record: "id = ",
// "weight = ", "turns = " and the patch size (binary: int32, float, int32,
// int32, int32).
//
// vpe_ConstFeature answers its value on every byte patch and logs the patch
// address and row step it was given (vpe_patches()). Record: "value = " and
// the patch size.
#ifndef VISION_ZENDRIK_LEGACY_VPF_TEST_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VPF_TEST_FEATURES_H_

#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

inline ebs_ClassId vpe_classIdArrG[] = {
    ebs_ClassId(0x41D000, "vpe_NoClass", "vpe_NoClass"),
    ebs_ClassId(0x41D001, "vpe_StepFeature", "vpf_Feature"),
    ebs_ClassId(0x41D002, "vpe_ConstFeature", "vpf_Feature"),
};

// (id, quarter turns) of every summed-area evaluation.
inline std::vector<std::pair<int32, int32>>& vpe_evaluations() {
  static std::vector<std::pair<int32, int32>> log;
  return log;
}

class vpe_StepFeature : public vpf_Feature {
 public:
  vpe_StepFeature() : idE(0), weightE(1.0f), turnsE(0), widthE(2), heightE(2) {}
  vpe_StepFeature(int32 idA, float weightA, int32 widthA, int32 heightA)
      : idE(idA), weightE(weightA), turnsE(0), widthE(widthA), heightE(heightA) {}

  ebs_Object& operator=(const ebs_Object& objectA) override {
    const vpe_StepFeature* other = ebs_objectAs<vpe_StepFeature>(objectA, vpe_classIdArrG[1]);
    if (other == nullptr) {
      ebs_refuseConversion("ebs_Object& vpe_StepFeature::operator=( const ebs_Object& objectA )",
                           objectA.pid(), pid());
    }
    idE = other->idE;
    weightE = other->weightE;
    turnsE = other->turnsE;
    widthE = other->widthE;
    heightE = other->heightE;
    return *this;
  }
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  const ebs_ClassId& pid() const override { return vpe_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "id = ", idE);
    ebs_writeField(outA, "weight = ", weightE);
    ebs_writeField(outA, "turns = ", turnsE);
    ebs_writeField(outA, "width = ", widthE);
    ebs_writeField(outA, "height = ", heightE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_readField(inA, "id =", idE);
    ebs_readField(inA, "weight =", weightE);
    ebs_readField(inA, "turns =", turnsE);
    ebs_readField(inA, "width =", widthE);
    ebs_readField(inA, "height =", heightE);
    return inA;
  }

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint32* iPatchA, int32 iWidthA, float) const override {
    vpe_evaluations().emplace_back(idE, turnsE);
    const uint32* bottom = iPatchA + heightE * iWidthA;
    uint32 sum = iPatchA[0] - iPatchA[widthE] - bottom[0] + bottom[widthE];
    return static_cast<float>(sum) * weightE + 100.0f * static_cast<float>(turnsE);
  }
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override {
    float sum = 0.0f;
    for (int32 y = 0; y < heightE; ++y) {
      for (int32 x = 0; x < widthE; ++x) {
        sum += (patchA[y * imageWidthA + x] - avgA) * weightE * static_cast<float>(x + 1);
      }
    }
    return sum * invDevA;
  }
  using vpf_Feature::activity;
  void rotateRight90() override { turn(1); }
  void rotateLeft90() override { turn(3); }
  void mirrorX() override { weightE = -weightE; }
  void mirrorY() override { weightE = -weightE; }

  int32 idE;
  float weightE;
  int32 turnsE;
  int32 widthE;
  int32 heightE;

 private:
  void turn(int32 quartersA) {
    turnsE = (turnsE + quartersA) % 4;
    int32 width = widthE;
    widthE = heightE;
    heightE = width;
  }
};

// (patch address, row step) of every byte-patch evaluation of a
// vpe_ConstFeature.
inline std::vector<std::pair<const uint8*, int32>>& vpe_patches() {
  static std::vector<std::pair<const uint8*, int32>> log;
  return log;
}

class vpe_ConstFeature : public vpf_Feature {
 public:
  vpe_ConstFeature() : valueE(0.0f), widthE(1), heightE(1) {}
  vpe_ConstFeature(float valueA, int32 widthA, int32 heightA)
      : valueE(valueA), widthE(widthA), heightE(heightA) {}

  ebs_Object& operator=(const ebs_Object& objectA) override {
    const vpe_ConstFeature* other = ebs_objectAs<vpe_ConstFeature>(objectA, vpe_classIdArrG[2]);
    if (other == nullptr) {
      ebs_refuseConversion("ebs_Object& vpe_ConstFeature::operator=( const ebs_Object& objectA )",
                           objectA.pid(), pid());
    }
    valueE = other->valueE;
    widthE = other->widthE;
    heightE = other->heightE;
    return *this;
  }
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  const ebs_ClassId& pid() const override { return vpe_classIdArrG[2]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "value = ", valueE);
    ebs_writeField(outA, "width = ", widthE);
    ebs_writeField(outA, "height = ", heightE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_readField(inA, "value =", valueE);
    ebs_readField(inA, "width =", widthE);
    ebs_readField(inA, "height =", heightE);
    return inA;
  }

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint8* patchA, int32 imageWidthA, float, float) const override {
    vpe_patches().emplace_back(patchA, imageWidthA);
    return valueE;
  }
  using vpf_Feature::activity;

 private:
  float valueE;
  int32 widthE;
  int32 heightE;
};

inline ebs_Object* vpe_create(uint32 classIdA) {
  if (classIdA == 0x41D001) return new vpe_StepFeature();
  if (classIdA == 0x41D002) return new vpe_ConstFeature();
  throw ert_Error("vpe_create: class %u is not a test class", classIdA);
}

// Starts the integral-image module and registers the test library once.
inline void vpe_init() {
  vpf_init();
  static bool registered = false;
  if (!registered) {
    vbs_registerLib(0x41D, vpe_classIdArrG, 3, &vpe_create);
    registered = true;
  }
}

#endif  // VISION_ZENDRIK_LEGACY_VPF_TEST_FEATURES_H_
