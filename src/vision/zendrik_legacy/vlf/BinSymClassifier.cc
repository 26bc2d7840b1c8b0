/*
 * Implements the two-sided binary patch classifier: record reading and writing, assignment, and
 * the scoring in process(). process() first checks the patch transform, both features, the conf
 * operator and that each cascade fits the patch. It then cuts the patch into the window scanner
 * that the patch classifiers share. For each window it subtracts the negative cascade's attenuated
 * confidence from the positive one's, averages these differences and maps the average through the
 * conf operator when one is set. The scanner windowsE is mutable, so a const process() call still
 * rewrites its work images. read() passes the record version to the old-field readers and checks
 * the sizes only after every field is in.
 */
#include "vision/zendrik_legacy/vlf/BinSymClassifier.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"

namespace {

const ebs_ClassId& symClassifierRow() { return vlf_classIdArrG[0x013]; }

constexpr int32 kSymClassifierVersion = 101;

const char kSymRead[] = "esm_InStream& vlf_BinSymClassifier::read( esm_InStream& inA )";
const char kSymProcess[] =
    "float vlf_BinSymClassifier::process( eim_Image& imageA, const egp_SpatialGraph& graphA ) "
    "const";

}  // namespace

// Delegates to the default constructor first, so borderE and stageBaseE are initialised before the
// assignment overwrites them.
vlf_BinSymClassifier::vlf_BinSymClassifier(const vlf_BinSymClassifier& classifierA)
    : vlf_BinSymClassifier() {
  *this = classifierA;
}

vlf_BinSymClassifier::vlf_BinSymClassifier(const ebs_Object& objectA) : vlf_BinSymClassifier() {
  *this = objectA;
}

ebs_Object& vlf_BinSymClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_BinSymClassifier>(
      *this, objectA, symClassifierRow(),
      "ebs_Object& vlf_BinSymClassifier::operator=( const ebs_Object& objectA ) ");
}

vcl_BinClassifier& vlf_BinSymClassifier::operator=(const vcl_BinClassifier& classifierA) {
  // Routes through the ebs_Object overload, so an object of another class derived from
  // vcl_BinClassifier meets the class check there and is not sliced.
  operator=(static_cast<const ebs_Object&>(classifierA));
  return *this;
}

vlf_BinSymClassifier& vlf_BinSymClassifier::operator=(const vlf_BinSymClassifier& classifierA) {
  if (this == &classifierA) return *this;
  // windowsE is not copied, so the target keeps its own work images and only the configuration
  // moves across.
  vcl_BinClassifier::operator=(static_cast<const vcl_BinClassifier&>(classifierA));
  tagE = classifierA.tagE;
  patchSizeE = classifierA.patchSizeE;
  borderE = classifierA.borderE;
  patchTrafoE = classifierA.patchTrafoE;
  posFeatureE = classifierA.posFeatureE;
  negFeatureE = classifierA.negFeatureE;
  stageBaseE = classifierA.stageBaseE;
  confOperatorE = classifierA.confOperatorE;
  return *this;
}

const ebs_ClassId& vlf_BinSymClassifier::pid() const { return symClassifierRow(); }

esm_OutStream& vlf_BinSymClassifier::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSymClassifierVersion, true);
  if (outA.ascii()) outA.write("tag = ");
  tagE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_writeField(outA, "patch size =    ", patchSizeE);
  ebs_writeField(outA, "border =        ", borderE);
  ebs_writeField(outA, "patch trafo =   ", patchTrafoE);
  ebs_writeField(outA, "pos feature =   ", posFeatureE);
  ebs_writeField(outA, "neg feature =   ", negFeatureE);
  ebs_writeField(outA, "stage base =    ", stageBaseE);
  ebs_writeField(outA, "conf operator = ", confOperatorE);
  return outA;
}

esm_InStream& vlf_BinSymClassifier::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version that was read is passed on below, so that a 1.00 record builds the patch trafo and
  // the conf operator from its older fields.
  const int32 version = ebs_version(inA, pid(), kSymClassifierVersion, true);
  if (inA.ascii()) inA.check("tag =");
  tagE.readBlock(inA);
  ebs_readField(inA, "patch size =", patchSizeE);
  ebs_readField(inA, "border =", borderE);
  vlf_OldPatchFields old;
  old.readTrafo(inA, version, patchTrafoE);
  ebs_readField(inA, "pos feature =", posFeatureE);
  ebs_readField(inA, "neg feature =", negFeatureE);
  ebs_readField(inA, "stage base =", stageBaseE);
  // Reads in the same order as write(), with the conf operator after the stage base; patchTrafoE
  // is passed in as well, next to the version.
  old.readConfOperator(inA, version, confOperatorE, patchTrafoE, 0);
  // Runs after all fields are read, so a patch size, border or trafo size that does not fit raises
  // ert_Error while the record is read rather than later in process().
  vlf_PatchWindows::checkSizes(kSymRead, patchSizeE, borderE, patchTrafoE.ptr());
  return inA;
}

float vlf_BinSymClassifier::process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const {
  const vde_ImageTrafo& trafo = vlf_PatchWindows::patchTrafo(kSymProcess, imageA, patchTrafoE);
  // The checks run in a fixed order, so when several parts are unusable the first failing one
  // decides the message.
  if (posFeatureE.empty()) throw ert_Error("%s:\npositive feature missing", kSymProcess);
  if (negFeatureE.empty()) throw ert_Error("%s:\nnegative feature missing", kSymProcess);
  const vlf_Feature* positive = ebs_objectAs<vlf_Feature>(*posFeatureE.ptr(), vlf_featureRow());
  if (positive == nullptr) throw ert_Error("%s:\ninvalid positive feature", kSymProcess);
  const vlf_Feature* negative = ebs_objectAs<vlf_Feature>(*negFeatureE.ptr(), vlf_featureRow());
  if (negative == nullptr) throw ert_Error("%s:\ninvalid negative feature", kSymProcess);
  // May be null; the average is then returned unmapped at the end.
  const ets_ScalarOperator* confOperator =
      vlf_PatchWindows::confOperator(kSymProcess, confOperatorE);
  vlf_PatchWindows::checkCascade(kSymProcess, *positive, patchSizeE);
  vlf_PatchWindows::checkCascade(kSymProcess, *negative, patchSizeE);

  // When the cut fails the average stays 0, and the conf operator, if set, still maps that 0.
  const bool cut = windowsE.cut(kSymProcess, trafo, imageA, graphA, patchSizeE, borderE);
  const int32 active = positive->activeStages();
  // Both cascades are run for the same number of stages, so each difference compares confidences
  // attenuated alike; a mismatch is raised after the cut.
  if (active != negative->activeStages()) {
    throw ert_Error("%s:\nactive stages mismatch", kSymProcess);
  }
  float average = 0;
  if (cut) {
    // Each window contributes pos minus neg: a positive confidence of 1.5 and a negative one of
    // 0.5 add 1.0 to the sum that is averaged.
    average = windowsE.average([&](const vlf_Patch& windowA) {
      const float pos = windowsE.confidence(*positive, windowA, active, stageBaseE);
      const float neg = windowsE.confidence(*negative, windowA, active, stageBaseE);
      return pos - neg;
    });
  }
  return confOperator != nullptr ? confOperator->map(average) : average;
}
