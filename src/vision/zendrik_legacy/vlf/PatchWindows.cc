/*
 * Shared helpers for patch classifiers. They check the image, the patch transform, the confidence
 * operator and the patch sizes. cut() then cuts a bordered patch into workE, builds its
 * summed-area images and sets up windowE. setPatchPos places a window on the work image, and
 * confidence() turns a cascade's opinion into a value. vlf_OldPatchFields reads records older than
 * version 101 and builds a patch transform and a confidence operator from their fields. For such
 * records, readTrafo must run before readConfOperator, which uses the refGraphE and refDistanceE
 * that readTrafo fills.
 */
#include "vision/zendrik_legacy/vlf/PatchWindows.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

// The image class is checked first, so a non-byte image is refused even when the transform is
// missing or of the wrong class.
const vde_ImageTrafo& vlf_PatchWindows::patchTrafo(const char* functionA, const eim_Image& imageA,
                                                   const ebs_ObjectRef& trafoA) {
  if (!imageA.pid().is(vlf_byteImageRow())) {
    throw ert_Error("%s:\nimageA must be eim_ByteImage", functionA);
  }
  if (trafoA.empty()) throw ert_Error("%s:\npatch trafo missing", functionA);
  const vde_ImageTrafo* trafo = ebs_objectAs<vde_ImageTrafo>(*trafoA.ptr(), vlf_imageTrafoRow());
  if (trafo == nullptr) throw ert_Error("%s:\ninvalid patch trafo", functionA);
  return *trafo;
}

// An empty reference is accepted and gives nullptr. A reference to any other class raises an error
// naming that class.
const ets_ScalarOperator* vlf_PatchWindows::confOperator(const char* functionA,
                                                         const ebs_ObjectRef& operatorA) {
  if (operatorA.empty()) return nullptr;
  const ets_ScalarOperator* result =
      ebs_objectAs<ets_ScalarOperator>(*operatorA.ptr(), vlf_scalarOperatorRow());
  if (result == nullptr) {
    throw ert_Error("%s:\nconf operator is a '%s', not a ets_ScalarOperator", functionA,
                    operatorA.ptr()->pid().name());
  }
  return result;
}

void vlf_PatchWindows::checkCascade(const char* functionA, const vlf_Feature& cascadeA,
                                    const vlf_PatchSize& sizeA) {
  // A window exactly as large as the patch passes; only a wider or taller one is refused.
  if (cascadeA.patchWidth() > sizeA.widthE || cascadeA.patchHeight() > sizeA.heightE) {
    throw ert_Error("%s:\nthe cascade's %i x %i window is larger than the %i x %i patch", functionA,
                    cascadeA.patchWidth(), cascadeA.patchHeight(), sizeA.widthE, sizeA.heightE);
  }
}

void vlf_PatchWindows::initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                                 const eim_ByteImage& imageA, const eim_IntImage& integralA) {
  patchA =
      vlf_Patch(sizeA.widthE, sizeA.heightE, imageA.width(), imageA.height(), integralA.width());
}

void vlf_PatchWindows::setPatchPos(vlf_Patch& patchA, int xA, int yA, const eim_ByteImage& imageA,
                                   const eim_IntImage& integralA, const eim_IntImage& squaredA) {
  // The patch is rebuilt from its own sizes before the new pointers are set, so each position
  // starts from a newly constructed patch.
  patchA = vlf_Patch(patchA.width(), patchA.height(), patchA.imgWidth(), patchA.imgHeight(),
                     patchA.intWidth());
  patchA.pointers(imageA.arrPtr(), reinterpret_cast<const uint32*>(integralA.arrPtr()),
                  reinterpret_cast<const uint32*>(squaredA.arrPtr()));
  if (!patchA.move(xA, yA)) {
    throw ert_Error("%s:\nwindow at (%i, %i) leaves the %i x %i work image",
                    "void vlf_BinClassifier::setPatchPos( vlf_Patch& patchA, int32 xA, int32 yA, "
                    "const eim_ByteImage& imageA, const eim_IntImage& intImageA, const "
                    "eim_IntImage& sqrImageA )",
                    xA, yA, imageA.width(), imageA.height());
  }
}

void vlf_PatchWindows::checkSizes(const char* functionA, const vlf_PatchSize& sizeA,
                                  int32 borderA, const ebs_Object* trafoA) {
  // The upper bound is checked before the negative case returns. A negative border passes here,
  // and cut() then returns false.
  if (borderA > MAX_BORDER) {
    throw ert_Error("%s:\nborder %i exceeds %i", functionA, borderA, MAX_BORDER);
  }
  if (borderA < 0) return;
  // The sums are taken in 64 bits so that a large width plus twice the border cannot overflow
  // before the MAX_SIDE test. For example, width 24 with border 4 gives 32.
  const int64 width = static_cast<int64>(sizeA.widthE) + 2 * static_cast<int64>(borderA);
  const int64 height = static_cast<int64>(sizeA.heightE) + 2 * static_cast<int64>(borderA);
  if (width > MAX_SIDE || height > MAX_SIDE) {
    throw ert_Error("%s:\npatch size %i x %i with border %i exceeds %i pixels a side", functionA,
                    sizeA.widthE, sizeA.heightE, borderA, MAX_SIDE);
  }
  // A transform with a size of its own (not -1) cuts that size instead.
  const vlf_PatchImageTrafo* trafo =
      trafoA == nullptr ? nullptr : ebs_objectAs<vlf_PatchImageTrafo>(*trafoA, vlf_patchTrafoRow());
  if (trafo != nullptr && (trafo->widthE > MAX_SIDE || trafo->heightE > MAX_SIDE)) {
    throw ert_Error("%s:\npatch trafo size %i x %i exceeds %i pixels a side", functionA,
                    trafo->widthE, trafo->heightE, MAX_SIDE);
  }
}

bool vlf_PatchWindows::cut(const char* functionA, const vde_ImageTrafo& trafoA,
                           const eim_Image& imageA, const egp_SpatialGraph& graphA,
                           const vlf_PatchSize& sizeA, int32 borderA) {
  checkSizes(functionA, sizeA, borderA, &trafoA);
  // A negative border cuts nothing: workE, windowE and borderE keep what they held.
  if (borderA < 0) return false;
  workE.size(sizeA.widthE + 2 * borderA, sizeA.heightE + 2 * borderA);
  // workE is already sized to the patch plus the border on each side. A transform whose width and
  // height are -1 takes that size from workE.
  trafoA.process(imageA, graphA, workE);
  createSatImages(workE);
  initPatch(windowE, sizeA, workE, integralE);
  borderE = borderA;
  return true;
}

float vlf_PatchWindows::confidence(const vlf_Feature& cascadeA, const vlf_Patch& windowA,
                                   int32 activeA, float stageBaseA) {
  opinionE.reset(-1);
  cascadeA.evaluate(windowA, opinionE);
  float value = opinionE.confidenceE;
  // With status -1, the confidence is multiplied by stageBaseA once for each active stage beyond
  // the one reached. For example, active 5, stage 3 and base 0.5 give the value times 0.25. A
  // stage at or past activeA leaves it unchanged.
  if (opinionE.statusE == -1) {
    const int32 missing = activeA - static_cast<int32>(opinionE.stageE);
    value =
        static_cast<float>(value * pow(static_cast<double>(stageBaseA), missing > 0 ? missing : 0));
  }
  return value;
}

void vlf_OldPatchFields::readTrafo(esm_InStream& inA, int32 versionA, ebs_ObjectRef& trafoA) {
  // From version 101 on, the record holds a whole transform. Earlier records hold only the
  // reference graph and distance, which are kept for readConfOperator.
  if (versionA >= 101) {
    ebs_readField(inA, "patch trafo =", trafoA);
    return;
  }
  ebs_readField(inA, "ref graph =", refGraphE);
  ebs_readField(inA, "ref distance =", refDistanceE);
}

void vlf_OldPatchFields::readConfOperator(esm_InStream& inA, int32 versionA,
                                          ebs_ObjectRef& operatorA, ebs_ObjectRef& trafoA,
                                          float offsetShiftA) {
  if (versionA >= 101) {
    ebs_readField(inA, "conf operator =", operatorA);
    return;
  }
  float confFactor = 1;
  float confOffset = 0;
  ebs_readField(inA, "conf factor =", confFactor);
  ebs_readField(inA, "conf offset =", confOffset);
  // For old records the transform is built here: reference nodes 0 and 1 at the recorded distance,
  // no full warp, size -1 and no offset.
  trafoA = vlf_PatchImageTrafo(refGraphE, false, -1, -1, vde_RefDistance(0, 1, refDistanceE),
                               ets_Float2DVec(0, 0));
  // The recorded offset is moved by offsetShiftA before it goes into the operator.
  operatorA = vop_LogitSclOp(confFactor, confOffset + offsetShiftA, 0, 1);
}
