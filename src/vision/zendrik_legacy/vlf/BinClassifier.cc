/*
 * Holds the configuration of a binary face-attribute classifier, streams it and evaluates it on
 * one face. process resolves the patch transform and picks the cascade, either directly from the
 * feature reference or through the switch into a feature collection. It then checks the conf
 * operator and the cascade against the patch size, and lets the mutable window helper cut the
 * patch and average the cascade confidences over its offsets. read and write follow the same field
 * order, and read ends with a size check across patch size, border and patch trafo.
 */
#include "vision/zendrik_legacy/vlf/BinClassifier.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"
#include "vision/zendrik_legacy/vlf/PatchWindows.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

namespace {

const ebs_ClassId& classifierRow() { return vlf_classIdArrG[0x012]; }
const ebs_ClassId& switchRow() { return vcl_classIdArrG[0x005]; }

constexpr int32 kClassifierVersion = 102;

const char kClassifierRead[] = "esm_InStream& vlf_BinClassifier::read( esm_InStream& inA )";
const char kClassifierProcess[] =
    "float vlf_BinClassifier::process( eim_Image& imageA, const egp_SpatialGraph& graphA ) const";

// The cascade of an element or reference, or null.
const vlf_Feature* featureIn(const ebs_Object& objectA) {
  return ebs_objectAs<vlf_Feature>(objectA, vlf_featureRow());
}

}  // namespace

// Starts from the default members, then copies through the virtual vlf_BinClassifier assignment,
// which copies the configuration fields but not the work windows.
vlf_BinClassifier::vlf_BinClassifier(const vlf_BinClassifier& classifierA)
    : vlf_BinClassifier() {
  *this = classifierA;
}

vlf_BinClassifier::vlf_BinClassifier(const ebs_Object& objectA) : vlf_BinClassifier() {
  *this = objectA;
}

ebs_Object& vlf_BinClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_BinClassifier>(
      *this, objectA, classifierRow(),
      "ebs_Object& vlf_BinClassifier::operator=( const ebs_Object& objectA ) ");
}

vcl_BinClassifier& vlf_BinClassifier::operator=(const vcl_BinClassifier& classifierA) {
  // Routing through the ebs_Object overload applies the class check against this class's row.
  operator=(static_cast<const ebs_Object&>(classifierA));
  return *this;
}

vlf_BinClassifier& vlf_BinClassifier::operator=(const vlf_BinClassifier& classifierA) {
  if (this == &classifierA) return *this;
  vcl_BinClassifier::operator=(static_cast<const vcl_BinClassifier&>(classifierA));
  patchSizeE = classifierA.patchSizeE;
  borderE = classifierA.borderE;
  switchE = classifierA.switchE;
  patchTrafoE = classifierA.patchTrafoE;
  featureE = classifierA.featureE;
  stageBaseE = classifierA.stageBaseE;
  tagE = classifierA.tagE;
  confOperatorE = classifierA.confOperatorE;
  return *this;
}

const ebs_ClassId& vlf_BinClassifier::pid() const { return classifierRow(); }

esm_OutStream& vlf_BinClassifier::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kClassifierVersion, true);
  // The text labels are written only on text streams; binary records hold the tag block and the
  // field records alone.
  if (outA.ascii()) outA.write("tag =            ");
  tagE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_writeField(outA, "patch size =     ", patchSizeE);
  ebs_writeField(outA, "border =         ", borderE);
  ebs_writeField(outA, "feature switch = ", switchE);
  ebs_writeField(outA, "patch trafo =    ", patchTrafoE);
  ebs_writeField(outA, "feature =        ", featureE);
  ebs_writeField(outA, "stage base =     ", stageBaseE);
  ebs_writeField(outA, "conf operator =  ", confOperatorE);
  return outA;
}

esm_InStream& vlf_BinClassifier::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version read here decides which fields the stream holds and is passed on to the legacy
  // field readers.
  int32 version = ebs_version(inA, pid(), kClassifierVersion, true);
  if (inA.ascii()) inA.check("tag =");
  tagE.readBlock(inA);
  ebs_readField(inA, "patch size =", patchSizeE);
  ebs_readField(inA, "border =", borderE);
  // Text records always go through ebs_readBlockField under the "feature switch" key. Binary
  // records hold a switch record only from version 102; older ones leave switchE as it was.
  if (inA.ascii()) {
    ebs_readBlockField(inA, "feature switch", switchE);
  } else if (version >= 102) {
    switchE.read(inA);
  }
  // vlf_OldPatchFields reads the patch trafo and the conf operator in whichever form the version
  // holds. The feature and stage base fields lie between the two, so these calls must stay in this
  // order.
  vlf_OldPatchFields old;
  old.readTrafo(inA, version, patchTrafoE);
  ebs_readField(inA, "feature =", featureE);
  ebs_readField(inA, "stage base =", stageBaseE);
  old.readConfOperator(inA, version, confOperatorE, patchTrafoE, -1);
  // Runs after every field is in place because it compares the patch size and border against the
  // patch trafo.
  vlf_PatchWindows::checkSizes(kClassifierRead, patchSizeE, borderE, patchTrafoE.ptr());
  return inA;
}

void vlf_BinClassifier::initPatch(vlf_Patch& patchA, const vlf_PatchSize& sizeA,
                                  const eim_ByteImage& imageA, const eim_IntImage& integralA) {
  vlf_PatchWindows::initPatch(patchA, sizeA, imageA, integralA);
}

void vlf_BinClassifier::setPatchPos(vlf_Patch& patchA, int xA, int yA,
                                    const eim_ByteImage& imageA, const eim_IntImage& integralA,
                                    const eim_IntImage& squaredA) {
  vlf_PatchWindows::setPatchPos(patchA, xA, yA, imageA, integralA, squaredA);
}

float vlf_BinClassifier::process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const {
  // The patch transform is resolved first, so its errors are raised before those of the feature.
  const vde_ImageTrafo& trafo =
      vlf_PatchWindows::patchTrafo(kClassifierProcess, imageA, patchTrafoE);
  if (featureE.empty()) throw ert_Error("%s:\nfeature missing", kClassifierProcess);

  const vlf_Feature* cascade = nullptr;
  if (!switchE.empty()) {
    // With a switch, the feature reference must hold a collection, and the switch's index for this
    // image and graph selects the cascade; 0 <= index < collection size is required.
    const vcl_Switch* chooser = ebs_objectAs<vcl_Switch>(*switchE.ptr(), switchRow());
    if (chooser == nullptr) {
      throw ert_Error("%s:\ninvalid switch %s", kClassifierProcess, switchE.ptr()->pid().name());
    }
    const ebs_ObjectCollection* features =
        ebs_objectAs<ebs_ObjectCollection>(*featureE.ptr(), vlf_collectionRow());
    if (features == nullptr) {
      throw ert_Error("%s:\ninvalid feature (ebs_ObjectCollection required when switchE is "
                      "defined)",
                      kClassifierProcess);
    }
    int index = chooser->process(imageA, graphA);
    if (index < 0 || index >= features->size()) {
      throw ert_Error("%s:\nindex %i out of range", kClassifierProcess, index);
    }
    cascade = featureIn(features->object(index));
    if (cascade == nullptr) {
      throw ert_Error("%s:\nelement %i of the feature collection is a '%s', not a vlf_Feature",
                      kClassifierProcess, index, features->object(index).pid().name());
    }
  } else {
    cascade = featureIn(*featureE.ptr());
    if (cascade == nullptr) throw ert_Error("%s:\ninvalid feature", kClassifierProcess);
  }
  // The operator is resolved and the cascade checked before any window is cut, so a bad
  // configuration fails before the patch work.
  const ets_ScalarOperator* confOperator =
      vlf_PatchWindows::confOperator(kClassifierProcess, confOperatorE);
  vlf_PatchWindows::checkCascade(kClassifierProcess, *cascade, patchSizeE);
  float average = 0;
  // When cut returns false the average stays 0, and 0 is returned, mapped by the conf operator if
  // one is set.
  if (windowsE.cut(kClassifierProcess, trafo, imageA, graphA, patchSizeE, borderE)) {
    const int32 active = cascade->activeStages();
    average = windowsE.average([&](const vlf_Patch& windowA) {
      return windowsE.confidence(*cascade, windowA, active, stageBaseE);
    });
  }
  return confOperator != nullptr ? confOperator->map(average) : average;
}
