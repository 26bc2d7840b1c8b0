// vlf_BinSymClassifier (class 0x425013): the two-sided binary patch
// classifier.
//
// process() cuts the (patch width + 2 border) x (patch height + 2 border)
// patch with its patch transform and, in every window of the scan that the
// patch classifiers share (vlf/PatchWindows.h), runs a cascade trained for
// the attribute (pos feature) and one trained against it (neg feature);
// it averages the differences of their (attenuated) confidences. The conf
// operator, when set, maps the average to the result. Both cascades must
// have the same number of active stages.
//
// Record after the class header: the version 1.01 alone, then "tag = " and
// (keys padded to 16 characters) "patch size =", "border =", "patch trafo
// =", "pos feature =", "neg feature =", "stage base =", "conf operator =".
// Version 1.00 holds "ref graph =" and "ref distance =" in place of the
// patch trafo and "conf factor =", "conf offset =" in place of the conf
// operator; reading one builds the equivalent patch trafo and the logistic
// operator (factor, offset, 0, 1).
#ifndef VISION_ZENDRIK_LEGACY_VLF_BIN_SYM_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_VLF_BIN_SYM_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/PatchWindows.h"

class vlf_BinSymClassifier : public vcl_BinClassifier {
 public:
  vlf_BinSymClassifier() : borderE(0), stageBaseE(0) {}
  vlf_BinSymClassifier(const vlf_BinSymClassifier& classifierA);
  explicit vlf_BinSymClassifier(const ebs_Object& objectA);
  ~vlf_BinSymClassifier() override {}

  // Accepts vlf_BinSymClassifier (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vcl_BinClassifier& operator=(const vcl_BinClassifier& classifierA) override;
  // The configuration (not the work images).
  virtual vlf_BinSymClassifier& operator=(const vlf_BinSymClassifier& classifierA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  const char* classTag() const override { return tagE.cStr(); }
  // The classifier's output for the face the graph locates in the image (a
  // byte image). A missing or unusable patch trafo, feature or conf
  // operator, cascades of different active stages and a cascade larger
  // than the patch raise ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;

  // As vlf_PatchWindows::initPatch and setPatchPos.
  static void initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA, const eim_ByteImage& imageA,
                        const eim_IntImage& integralA) {
    vlf_PatchWindows::initPatch(patchA, sizeA, imageA, integralA);
  }
  static void setPatchPos(vlf_Patch& patchA, int xA, int yA, const eim_ByteImage& imageA,
                          const eim_IntImage& integralA, const eim_IntImage& squaredA) {
    vlf_PatchWindows::setPatchPos(patchA, xA, yA, imageA, integralA, squaredA);
  }

  ebs_String tagE;
  vlf_PatchSize patchSizeE;
  int32 borderE;
  ebs_ObjectRef patchTrafoE;
  ebs_ObjectRef posFeatureE;
  ebs_ObjectRef negFeatureE;
  float stageBaseE;
  ebs_ObjectRef confOperatorE;

 private:
  mutable vlf_PatchWindows windowsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_BIN_SYM_CLASSIFIER_H_
