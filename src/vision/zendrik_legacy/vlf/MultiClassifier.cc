/*
 * Implements the multi-class patch classifier: copying and type-checked assignment, the versioned
 * record, tag lookup and scoring. process() takes the patch transform, checks every cascade of the
 * feature collection against the patch size, and cuts the windows once into windowsE. It then
 * averages each cascade's confidence over those windows into a raw vector, optionally maps that
 * vector, and squashes each entry. Finally it picks the largest score and applies the optional
 * scalar maps. write() and read() must keep the same field order.
 */
#include "vision/zendrik_legacy/vlf/MultiClassifier.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"

namespace {

const ebs_ClassId& multiClassifierRow() { return vlf_classIdArrG[0x016]; }

constexpr int32 kMultiClassifierVersion = 100;

const char kMultiRead[] = "esm_InStream& vlf_MultiClassifier::read( esm_InStream& inA )";
const char kMultiProcess[] = "float vlf_MultiClassifier::process( .... ) const";

// tanh(wA / 2), in double precision.
float squash(float wA) {
  // Branching on the sign keeps the exp argument at or below zero, so e stays in (0, 1] and
  // nothing overflows for large |w|; w = 2 gives e = 0.1353 and (0.8647 / 1.1353) = 0.7616, which
  // is tanh(1).
  const double w = wA;
  if (w > 0) {
    const double e = exp(-w);
    return static_cast<float>((1 - e) / (1 + e));
  }
  // Also reached for w = 0: e = 1 and the result is 0.
  const double e = exp(w);
  return static_cast<float>((e - 1) / (e + 1));
}

}  // namespace

// Starts from the default state so that the assignment below has initialised fields to overwrite.
vlf_MultiClassifier::vlf_MultiClassifier(const vlf_MultiClassifier& classifierA)
    : vlf_MultiClassifier() {
  *this = classifierA;
}

vlf_MultiClassifier::vlf_MultiClassifier(const ebs_Object& objectA) : vlf_MultiClassifier() {
  *this = objectA;
}

ebs_Object& vlf_MultiClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_MultiClassifier>(
      *this, objectA, multiClassifierRow(),
      "ebs_Object& vlf_MultiClassifier::operator=( const ebs_Object& objectA ) ");
}

vcl_MultiClassifier& vlf_MultiClassifier::operator=(const vcl_MultiClassifier& classifierA) {
  // Routed through the ebs_Object overload so the class check in ebs_assignAs applies to this path
  // too.
  operator=(static_cast<const ebs_Object&>(classifierA));
  return *this;
}

vlf_MultiClassifier& vlf_MultiClassifier::operator=(const vlf_MultiClassifier& classifierA) {
  // Self-assignment returns early so the base and field copies never read from an object they are
  // overwriting.
  if (this == &classifierA) return *this;
  vcl_MultiClassifier::operator=(static_cast<const vcl_MultiClassifier&>(classifierA));
  // windowsE is not copied: the target keeps its own working windows.
  patchSizeE = classifierA.patchSizeE;
  borderE = classifierA.borderE;
  patchTrafoE = classifierA.patchTrafoE;
  stageBaseE = classifierA.stageBaseE;
  featureArrE = classifierA.featureArrE;
  vectorMapE = classifierA.vectorMapE;
  confFactorE = classifierA.confFactorE;
  confOffsetE = classifierA.confOffsetE;
  tagListE = classifierA.tagListE;
  classValMapE = classifierA.classValMapE;
  confMapE = classifierA.confMapE;
  return *this;
}

const ebs_ClassId& vlf_MultiClassifier::pid() const { return multiClassifierRow(); }

esm_OutStream& vlf_MultiClassifier::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kMultiClassifierVersion, true);
  ebs_writeField(outA, "patch size =    ", patchSizeE);
  ebs_writeField(outA, "border =        ", borderE);
  ebs_writeField(outA, "patch trafo =   ", patchTrafoE);
  ebs_writeField(outA, "stage base =    ", stageBaseE);
  ebs_writeField(outA, "feature arr =   ", featureArrE);
  ebs_writeField(outA, "vector map =    ", vectorMapE);
  ebs_writeField(outA, "conf factor =   ", confFactorE);
  ebs_writeField(outA, "conf offset =   ", confOffsetE);
  // The tag list has no ebs_writeField form, so its key is written by hand in text mode and the
  // list follows in block form.
  if (outA.ascii()) outA.write("tag list = ");
  tagListE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_writeField(outA, "class val map = ", classValMapE);
  ebs_writeField(outA, "conf map =      ", confMapE);
  return outA;
}

esm_InStream& vlf_MultiClassifier::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kMultiClassifierVersion, true);
  ebs_readField(inA, "patch size =", patchSizeE);
  ebs_readField(inA, "border =", borderE);
  ebs_readField(inA, "patch trafo =", patchTrafoE);
  ebs_readField(inA, "stage base =", stageBaseE);
  ebs_readField(inA, "feature arr =", featureArrE);
  ebs_readField(inA, "vector map =", vectorMapE);
  ebs_readField(inA, "conf factor =", confFactorE);
  ebs_readField(inA, "conf offset =", confOffsetE);
  if (inA.ascii()) inA.check("tag list =");
  tagListE.readBlock(inA);
  ebs_readField(inA, "class val map =", classValMapE);
  ebs_readField(inA, "conf map =", confMapE);
  // Runs only after every field is read, because the check needs the patch size, the border and
  // the transform together.
  vlf_PatchWindows::checkSizes(kMultiRead, patchSizeE, borderE, patchTrafoE.ptr());
  return inA;
}

const char* vlf_MultiClassifier::classTag(int indexA) const {
  // For an empty tag list the message reports the range as [0,-1].
  if (indexA < 0 || indexA >= tagListE.size()) {
    throw ert_Error("%s:\nindex %i out of range [0,%i]",
                    "const char* vlf_MultiClassifier::classTag( int32 indexA ) const", indexA,
                    tagListE.size() - 1);
  }
  return tagListE[indexA].cStr();
}

float vlf_MultiClassifier::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                   ebs_FloatArr& scoresA, int* bestIndexA,
                                   float* bestValueA) const {
  const vde_ImageTrafo& trafo = vlf_PatchWindows::patchTrafo(kMultiProcess, imageA, patchTrafoE);
  if (featureArrE.empty()) throw ert_Error("%s:\npositive feature missing", kMultiProcess);
  const ebs_ObjectCollection* features =
      ebs_objectAs<ebs_ObjectCollection>(*featureArrE.ptr(), vlf_collectionRow());
  if (features == nullptr) throw ert_Error("%s:\ninvalid feature array", kMultiProcess);
  if (features->size() == 0) throw ert_Error("%s:\nno features available", kMultiProcess);
  std::vector<const vlf_Feature*> cascades;
  // Every entry must be a non-null vlf_Feature that fits the patch; one bad entry rejects the
  // whole call before any window is cut.
  for (int32 i = 0; i < features->size(); ++i) {
    const ebs_ObjectPtr element = features->objectPtr(i);
    const vlf_Feature* cascade =
        element.null() ? nullptr : ebs_objectAs<vlf_Feature>(*element, vlf_featureRow());
    if (cascade == nullptr) throw ert_Error("%s:\ninvalid feature", kMultiProcess);
    vlf_PatchWindows::checkCascade(kMultiProcess, *cascade, patchSizeE);
    cascades.push_back(cascade);
  }

  ets_FloatVec raw;
  // One raw entry per cascade, in collection order.
  raw.size(static_cast<int32>(cascades.size()), false);
  // When the cut fails, every raw entry is 0 instead of a window average.
  const bool cut = windowsE.cut(kMultiProcess, trafo, imageA, graphA, patchSizeE, borderE);
  for (int32 i = 0; i < raw.size(); ++i) {
    const vlf_Feature& cascade = *cascades[static_cast<size_t>(i)];
    const int32 active = cascade.activeStages();
    // Each cascade evaluates its own active stage count on the same shared windows.
    raw[i] = !cut ? 0.0f : windowsE.average([&](const vlf_Patch& windowA) {
      return windowsE.confidence(cascade, windowA, active, stageBaseE);
    });
  }
  // Without a vector map the raw vector is used as it is, so the cascade count must then equal the
  // tag count.
  ets_FloatVec scores =
      vectorMapE.empty()
          ? raw
          : dynamic_cast<const ets_VectorMap&>(vectorMapE.object(vlf_vectorMapRow()))(raw);
  if (scores.size() != tagListE.size()) {
    throw ert_Error("%s:\nnumber of tags mismatch", kMultiProcess);
  }
  for (int32 i = 0; i < scores.size(); ++i) {
    // With factor 2 and offset -1, a raw entry of 1 becomes squash(1) = tanh(0.5), about 0.462.
    scores[i] = squash(scores[i] * confFactorE + confOffsetE);
  }
  scoresA.size(scores.size(), false);
  int32 best = -1;
  for (int32 i = 0; i < scores.size(); ++i) {
    scoresA[i] = scores[i];
    // The strict comparison keeps the first index on ties; for scores (0.3, 0.7, 0.7) best is 1.
    if (best < 0 || scores[i] > scores[best]) best = i;
  }
  // best stays -1 only when there are no scores, and then *bestIndexA is left untouched.
  if (bestIndexA != nullptr && best >= 0) *bestIndexA = best;
  // Without a class value map, *bestValueA is left unchanged.
  if (bestValueA != nullptr && !classValMapE.empty()) {
    *bestValueA =
        dynamic_cast<const ets_ScalarMap&>(classValMapE.object(vlf_scalarMapRow())).map(scores);
  }
  if (bestValueA != nullptr && !confMapE.empty()) {
    return dynamic_cast<const ets_ScalarMap&>(confMapE.object(vlf_scalarMapRow())).map(scores);
  }
  // With no scores the result is 0.
  return best >= 0 ? scores[best] : 0.0f;
}
