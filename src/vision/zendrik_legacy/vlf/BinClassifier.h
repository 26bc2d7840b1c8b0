// vlf_BinClassifier (class 0x425012): a yes/no face attribute from a
// landmark-normalised patch.
//
// process() cuts a (patch width + 2 border) x (patch height + 2 border)
// patch with its patch transform, runs its cascade feature (or, with a
// feature switch, the feature of a collection the switch picks for the
// face) at every window offset 0 to 2 border in x and y, and averages the
// windows' cascade confidences; a window rejected at stage s of A active
// stages counts stage base ^ max(0, A - s) times its confidence. The
// conf operator, when set, maps the average to the result.
//
// Record after the class header: the version 1.02 alone, then (keys padded
// to 17 characters) "tag =", "patch size =", "border =", "feature switch ="
// (optional), "patch trafo =", "feature =", "stage base =", "conf operator
// =". Version 1.00 holds "ref graph =" and "ref distance =" in place of the
// patch trafo and "conf factor =", "conf offset =" in place of the conf
// operator; reading one builds the equivalent patch trafo and the logistic
// operator (factor, offset - 1, 0, 1).
#ifndef VISION_ZENDRIK_LEGACY_VLF_BIN_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_VLF_BIN_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/PatchWindows.h"

class vlf_BinClassifier : public vcl_BinClassifier {
 public:
  vlf_BinClassifier() : borderE(0), stageBaseE(0) {}
  vlf_BinClassifier(const vlf_BinClassifier& classifierA);
  explicit vlf_BinClassifier(const ebs_Object& objectA);
  ~vlf_BinClassifier() override {}

  // Accepts vlf_BinClassifier (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vcl_BinClassifier& operator=(const vcl_BinClassifier& classifierA) override;
  // The configuration (not the work images).
  virtual vlf_BinClassifier& operator=(const vlf_BinClassifier& classifierA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  const char* classTag() const override { return tagE.cStr(); }
  virtual const ebs_String& tag() const { return tagE; }
  // The classifier's output for the face the graph locates in the image
  // (a byte image). A missing or unusable patch trafo, feature, switch or
  // conf operator, a switch index outside the collection and a cascade
  // larger than the patch raise ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;

  // The window of the patch size over the work image and its integral image.
  static void initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                        const eim_ByteImage& imageA, const eim_IntImage& integralA);
  // The window moved to (xA, yA) of the images.
  static void setPatchPos(vlf_Patch& patchA, int xA, int yA, const eim_ByteImage& imageA,
                          const eim_IntImage& integralA, const eim_IntImage& squaredA);

  ebs_String tagE;
  vlf_PatchSize patchSizeE;
  int32 borderE;
  ebs_ObjectRef switchE;
  ebs_ObjectRef patchTrafoE;
  ebs_ObjectRef featureE;
  float stageBaseE;
  ebs_ObjectRef confOperatorE;

 private:
  mutable vlf_PatchWindows windowsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_BIN_CLASSIFIER_H_
