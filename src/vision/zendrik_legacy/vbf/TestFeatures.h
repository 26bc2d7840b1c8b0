// Bit features of a test library (library 0x417, "be") for the bit-feature
// module's tests and fuzz targets.
//
// - vbe_ConstFeature: scores every patch with its value and counts its
//   evaluations (vbe_evaluations()); with "fail" set it raises ert_Error
//   instead. Record: "value = ", "width = ", "height = ", "fail = ".
// - vbe_TemplateFeature: a stored pw x ph bit pattern (one word per column);
//   scores (matching - differing bits) / (pw ph) - bias, so 1 - bias for the
//   pattern itself. Record: "width = ", "height = ", "bias = ", "words = "
//   (one word per column, else the read fails).
// vbe_windowTemplate() makes the template of a window of an image.
// Call vbe_init() after vbf_init().
#ifndef VISION_ZENDRIK_LEGACY_VBF_TEST_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VBF_TEST_FEATURES_H_

#include <bitset>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/Feature.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"

inline ebs_ClassId vbe_classIdArrG[] = {
    ebs_ClassId(0x417000, "vbe_NoClass", "vbe_NoClass"),
    ebs_ClassId(0x417001, "vbe_ConstFeature", "vbf_Feature"),
    ebs_ClassId(0x417002, "vbe_TemplateFeature", "vbf_Feature"),
};

inline int32& vbe_evaluations() {
  static int32 count = 0;
  return count;
}

class vbe_ConstFeature : public vbf_Feature {
 public:
  vbe_ConstFeature() : valueE(0), widthE(1), heightE(1), failE(false) {}
  vbe_ConstFeature(float valueA, int32 widthA, int32 heightA, bool failA = false)
      : valueE(valueA), widthE(widthA), heightE(heightA), failE(failA) {}

  ebs_Object& operator=(const ebs_Object& objectA) override {
    const vbe_ConstFeature* other = ebs_objectAs<vbe_ConstFeature>(objectA, vbe_classIdArrG[1]);
    if (other == nullptr) ebs_refuseConversion("vbe_ConstFeature", objectA.pid(), pid());
    valueE = other->valueE;
    widthE = other->widthE;
    heightE = other->heightE;
    failE = other->failE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vbe_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "value = ", valueE);
    ebs_writeField(outA, "width = ", widthE);
    ebs_writeField(outA, "height = ", heightE);
    ebs_writeField(outA, "fail = ", failE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_readField(inA, "value =", valueE);
    ebs_readField(inA, "width =", widthE);
    ebs_readField(inA, "height =", heightE);
    ebs_readField(inA, "fail =", failE);
    return inA;
  }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint32*) const override {
    if (failE) throw ert_Error("vbe_ConstFeature: evaluation failed");
    ++vbe_evaluations();
    return valueE;
  }

 private:
  float valueE;
  int32 widthE;
  int32 heightE;
  bool failE;
};

class vbe_TemplateFeature : public vbf_Feature {
 public:
  vbe_TemplateFeature() : widthE(0), heightE(0), biasE(0) {}
  // The pattern of a pw x ph window whose column words start at patchA.
  vbe_TemplateFeature(const uint32* patchA, int32 widthA, int32 heightA, float biasA)
      : widthE(widthA), heightE(heightA), biasE(biasA) {
    for (int32 c = 0; c < widthA; ++c) wordsE.add(static_cast<int32>(patchA[c] & mask()));
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    const vbe_TemplateFeature* other =
        ebs_objectAs<vbe_TemplateFeature>(objectA, vbe_classIdArrG[2]);
    if (other == nullptr) ebs_refuseConversion("vbe_TemplateFeature", objectA.pid(), pid());
    widthE = other->widthE;
    heightE = other->heightE;
    biasE = other->biasE;
    wordsE = other->wordsE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return vbe_classIdArrG[2]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "width = ", widthE);
    ebs_writeField(outA, "height = ", heightE);
    ebs_writeField(outA, "bias = ", biasE);
    ebs_writeField(outA, "words = ", wordsE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_readField(inA, "width =", widthE);
    ebs_readField(inA, "height =", heightE);
    ebs_readField(inA, "bias =", biasE);
    ebs_readField(inA, "words =", wordsE);
    if (widthE < 0 || heightE < 0 || heightE > 32 || wordsE.size() != widthE) {
      wordsE.size(0, false);
      widthE = 0;
      heightE = 0;
      inA.parseError("vbe_TemplateFeature: a pattern needs one word per column");
    }
    return inA;
  }
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint32* patchA) const override {
    int32 differing = 0;
    for (int32 c = 0; c < widthE; ++c) {
      differing += static_cast<int32>(
          std::bitset<32>((patchA[c] ^ static_cast<uint32>(wordsE[c])) & mask()).count());
    }
    int32 bits = widthE * heightE;
    if (bits == 0) return -biasE;
    return static_cast<float>(bits - 2 * differing) / static_cast<float>(bits) - biasE;
  }

 private:
  uint32 mask() const { return heightE >= 32 ? 0xFFFFFFFFu : (1u << heightE) - 1u; }

  int32 widthE;
  int32 heightE;
  float biasE;
  ebs_IntArr wordsE;
};

// The pattern of the patch x patch window at (x, y) of the scale-1 bit image
// (bit parameters radiiA, no borders): with bias 1 - a it scores a there
// and, on a random image, below 0 everywhere else. ert_Error when there is
// no such window.
inline vbe_TemplateFeature vbe_windowTemplate(const eim_ByteImage& imageA,
                                              const vbf_BitParam& radiiA, int32 patchA, int32 xA,
                                              int32 yA, float actA) {
  vbf_Scanner scanner;
  scanner.patchWidth(patchA);
  scanner.patchHeight(patchA);
  scanner.borderWidth(0);
  scanner.borderHeight(0);
  scanner.maxScale(1.0f);
  scanner.assign(imageA.pixels(), imageA.width(), imageA.height(), radiiA);
  if (!scanner.goTo(xA, yA)) throw ert_Error("vbe_windowTemplate: no window at (%i, %i)", xA, yA);
  return vbe_TemplateFeature(scanner.patch() + scanner.x(), patchA, patchA, 1.0f - actA);
}

inline ebs_Object* vbe_create(uint32 classIdA) {
  if (classIdA == 0x417001) return new vbe_ConstFeature();
  if (classIdA == 0x417002) return new vbe_TemplateFeature();
  throw ert_Error("vbe_create: class %u is not built", classIdA);
}

inline void vbe_init() {
  static ebs_InitOnce once;
  vbf_init();
  once.run([] { vbs_registerLib(0x417, vbe_classIdArrG, 3, &vbe_create); });
}

#endif  // VISION_ZENDRIK_LEGACY_VBF_TEST_FEATURES_H_
