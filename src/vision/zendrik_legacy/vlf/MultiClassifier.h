// vlf_MultiClassifier (class 0x425016): scores one face against several
// classes from a landmark-normalised patch.
//
// process() cuts the (patch width + 2 border) x (patch height + 2 border)
// patch with its patch transform and runs one cascade per entry of the
// feature collection over the windows of the scan that the patch
// classifiers share (vlf/PatchWindows.h), averaging each cascade's
// (attenuated) confidences. The vector map, when set, maps the raw vector;
// its length must then equal the number of tags. Each entry w is squashed
// into (-1, 1) as tanh((w x conf factor + conf offset) / 2). The scores go to
// the caller with the index of the largest (the lowest index on ties); the
// class val map gives the face's value and the conf map the decision's
// confidence (the largest score without it).
//
// Record after the class header: the version 1.00 alone, then (keys padded
// to 16 characters) "patch size =", "border =", "patch trafo =", "stage
// base =", "feature arr =", "vector map =", "conf factor =", "conf offset
// =", "tag list = " with the list in its block form, "class val map =",
// "conf map =", all required; binary the same values.
#ifndef VISION_ZENDRIK_LEGACY_VLF_MULTI_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_VLF_MULTI_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/PatchWindows.h"

class vlf_MultiClassifier : public vcl_MultiClassifier {
 public:
  vlf_MultiClassifier() : borderE(0), stageBaseE(0), confFactorE(0), confOffsetE(0) {}
  vlf_MultiClassifier(const vlf_MultiClassifier& classifierA);
  explicit vlf_MultiClassifier(const ebs_Object& objectA);
  ~vlf_MultiClassifier() override {}

  // Accepts vlf_MultiClassifier (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vcl_MultiClassifier& operator=(const vcl_MultiClassifier& classifierA) override;
  // The configuration (not the work images).
  virtual vlf_MultiClassifier& operator=(const vlf_MultiClassifier& classifierA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The number of tags.
  int classes() const override { return tagListE.size(); }
  // Tag indexA; an index outside the tags raises ert_Error.
  const char* classTag(int indexA) const override;
  // The scores of the face the graph locates in the image (a byte image);
  // bestIndexA and bestValueA may be null. A missing or unusable patch
  // trafo, feature collection or map, a cascade larger than the patch and
  // a vector whose length is not the number of tags raise ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA, ebs_FloatArr& scoresA,
                int* bestIndexA, float* bestValueA) const override;

  // The integral images of an image, into the working images.
  void createSatImages(const eim_ByteImage& imageA) const { windowsE.createSatImages(imageA); }
  // As vlf_PatchWindows::initPatch and setPatchPos.
  static void initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA, const eim_ByteImage& imageA,
                        const eim_IntImage& integralA) {
    vlf_PatchWindows::initPatch(patchA, sizeA, imageA, integralA);
  }
  static void setPatchPos(vlf_Patch& patchA, int xA, int yA, const eim_ByteImage& imageA,
                          const eim_IntImage& integralA, const eim_IntImage& squaredA) {
    vlf_PatchWindows::setPatchPos(patchA, xA, yA, imageA, integralA, squaredA);
  }

  vlf_PatchSize patchSizeE;
  int32 borderE;
  // A vde_ImageTrafo (in model files a vlf_PatchImageTrafo).
  ebs_ObjectRef patchTrafoE;
  float stageBaseE;
  // An ebs_ObjectCollection of vlf_Feature cascades, one per raw entry.
  ebs_ObjectRef featureArrE;
  // An optional ets_VectorMap of the raw vector.
  ebs_ObjectRef vectorMapE;
  float confFactorE;
  float confOffsetE;
  ebs_StringList tagListE;
  // Optional ets_ScalarMap objects of the scores.
  ebs_ObjectRef classValMapE;
  ebs_ObjectRef confMapE;

 private:
  mutable vlf_PatchWindows windowsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_MULTI_CLASSIFIER_H_
