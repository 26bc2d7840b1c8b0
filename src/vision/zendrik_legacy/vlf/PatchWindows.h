// What the patch classifiers share: their first checks, the fields of
// their older records, and the window scan.
//
// A patch classifier cuts a (patch width + 2 border) x (patch height + 2
// border) work image around the face with its patch transform, builds the
// work image's integral and squared-integral images, and runs cascades in a
// patch-sized window at every offset 0 to 2 border in x and in y (y outer, x
// inner). A window's value is the cascade's confidence, times stage base ^
// max(0, active stages - stage reached) when the cascade rejected it.
//
// The work images are reused from call to call: one object serves one
// thread at a time.
#ifndef VISION_ZENDRIK_LEGACY_VLF_PATCH_WINDOWS_H_
#define VISION_ZENDRIK_LEGACY_VLF_PATCH_WINDOWS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"

class vlf_PatchWindows {
 public:
  // The patch trafo after the checks every patch classifier starts with, in
  // this order: the image is a byte image ("imageA must be eim_ByteImage"),
  // the trafo is set ("patch trafo missing") and is a vde_ImageTrafo
  // ("invalid patch trafo"); ert_Error under functionA.
  static const vde_ImageTrafo& patchTrafo(const char* functionA, const eim_Image& imageA,
                                          const ebs_ObjectRef& trafoA);
  // The conf operator, null when none is set; another class raises
  // ert_Error under functionA.
  static const ets_ScalarOperator* confOperator(const char* functionA,
                                                const ebs_ObjectRef& operatorA);

  // The largest border and work image side accepted. Both come from module
  // files and multiply the cost of one face: a border b means (2b + 1)^2
  // cascade runs, at most 65,025 here, and the work image is warped and
  // summed pixel by pixel. The work image holds the largest square window
  // whose squared sums the integral tables keep exact (257 x 257) with the
  // largest border around it.
  static constexpr int32 MAX_BORDER = 127;
  static constexpr int32 MAX_SIDE = 512;

  // Refuses, with ert_Error under functionA, a border above MAX_BORDER, and,
  // when the border is 0 or more (a negative one cuts nothing), a work image
  // side (patch + 2 border) above MAX_SIDE or a patch transform (trafoA, may
  // be null) with a patch size of its own above MAX_SIDE a side. Readers
  // check their record with it, and every cut checks again.
  static void checkSizes(const char* functionA, const vlf_PatchSize& sizeA, int32 borderA,
                         const ebs_Object* trafoA);

  // A cascade whose window is larger than the patch raises ert_Error under
  // functionA.
  static void checkCascade(const char* functionA, const vlf_Feature& cascadeA,
                           const vlf_PatchSize& sizeA);
  // The window of the patch size over the work image and its integral image.
  static void initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA, const eim_ByteImage& imageA,
                        const eim_IntImage& integralA);
  // The window moved to (xA, yA) of the images; a window leaving the image
  // raises ert_Error.
  static void setPatchPos(vlf_Patch& patchA, int xA, int yA, const eim_ByteImage& imageA,
                          const eim_IntImage& integralA, const eim_IntImage& squaredA);

  // Cuts the work image around the face and builds its integral images.
  // With a negative border there is no window: nothing is cut and the
  // result is false. Sizes that checkSizes refuses raise ert_Error under
  // functionA.
  bool cut(const char* functionA, const vde_ImageTrafo& trafoA, const eim_Image& imageA,
           const egp_SpatialGraph& graphA, const vlf_PatchSize& sizeA, int32 borderA);
  // The mean of valueA(window) over the windows of the last cut, summed in
  // float.
  template <class Value>
  float average(Value valueA) {
    float sum = 0;
    for (int32 y = 0; y <= 2 * borderE; ++y) {
      for (int32 x = 0; x <= 2 * borderE; ++x) {
        setPatchPos(windowE, x, y, workE, integralE, squaredE);
        sum += valueA(static_cast<const vlf_Patch&>(windowE));
      }
    }
    const int32 side = 2 * borderE + 1;
    return sum / static_cast<float>(side * side);
  }
  // The integral and squared-integral images of the image, into the
  // working images.
  void createSatImages(const eim_ByteImage& imageA) {
    vlf_createSatImages(imageA, integralE, squaredE);
  }
  const eim_IntImage& integralImage() const { return integralE; }
  const eim_IntImage& squaredImage() const { return squaredE; }
  // The cascade's value in the window (activeA: its active stages).
  float confidence(const vlf_Feature& cascadeA, const vlf_Patch& windowA, int32 activeA,
                   float stageBaseA);

 private:
  eim_ByteImage workE;
  eim_IntImage integralE;
  eim_IntImage squaredE;
  vlf_Patch windowE;
  vlf_Opinion opinionE;
  int32 borderE = 0;
};

// The fields that version 1.00 of the patch classifiers' records holds in
// place of the patch trafo ("ref graph =", "ref distance =") and of the conf
// operator ("conf factor =", "conf offset ="), read where the newer fields
// stand.
class vlf_OldPatchFields {
 public:
  // From version 1.01 "patch trafo =" into trafoA, before it the two
  // reference fields.
  void readTrafo(esm_InStream& inA, int32 versionA, ebs_ObjectRef& trafoA);
  // From version 1.01 "conf operator =" into operatorA. Before it the factor
  // and the offset, then trafoA becomes the patch transform of the reference
  // graph (node ids 0 and 1 at the reference distance, no full warp, the
  // output image's size) and operatorA the logistic operator (factor,
  // offset + offsetShiftA, 0, 1).
  void readConfOperator(esm_InStream& inA, int32 versionA, ebs_ObjectRef& operatorA,
                        ebs_ObjectRef& trafoA, float offsetShiftA);

 private:
  ebs_ObjectRef refGraphE;
  float refDistanceE = 0;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_PATCH_WINDOWS_H_
