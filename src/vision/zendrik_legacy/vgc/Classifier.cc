/*
 * Implements the gender module, a weighted vote of gender features over the carrier's face. read
 * and the copy assignment load features and weights and then call init(), which fills a weight
 * array of the wrong size with equal weights and caches the sum of the weights as the normaliser.
 * inProcess checks the carrier, scores each recognised feature on the main byte image and graph,
 * divides by the normaliser and writes two class values into the carrier's class information set.
 * featureScore tries the three gender feature classes in turn; any other object adds nothing to
 * the sum.
 */
#include "vision/zendrik_legacy/vgc/Classifier.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/vgc/ClassRows.h"
#include "vision/zendrik_legacy/vgc/GaborGenderFeature.h"
#include "vision/zendrik_legacy/vgc/RectGenderFeature.h"

namespace {

constexpr int32 kClassifierVersion = 100;

// Names the function at the start of every error that inProcess raises.
const char kClassifierInProcess[] = "void vgc_Classifier::inProcess() const";

// The gender score of one feature, or nothing for an object of another
// class.
bool featureScore(const ebs_ObjectRef& refA, const eim_ByteImage& imageA,
                  const egp_SpatialGraph& graphA, float& scoreA) {
  // An empty slot scores nothing, but its weight still counts in the normaliser.
  if (refA.empty()) return false;
  const ebs_Object& object = *refA.ptr();
  // The first class that matches computes the score; a null result moves on to the next class.
  if (const auto* rect = ebs_objectAs<vgc_RectGenderFeature>(object, vgc_rectGenderFeatureRow())) {
    scoreA = rect->calculateGenderScore(imageA, graphA);
    return true;
  }
  if (const auto* gabor =
          ebs_objectAs<vgc_GaborGenderFeature>(object, vgc_gaborGenderFeatureRow())) {
    scoreA = gabor->calculateGenderScore(imageA, graphA);
    return true;
  }
  if (const auto* logLoss =
          ebs_objectAs<vgc_LogLossGaborFeature>(object, vgc_logLossGaborFeatureRow())) {
    scoreA = logLoss->calculateGenderScore(imageA, graphA);
    return true;
  }
  return false;
}

}  // namespace

// initialisedE starts false, so the first init() builds the weights and the normaliser.
vgc_Classifier::vgc_Classifier() : scoreE(0.0f), initialisedE(false), normaliserE(1.0f) {}

// Delegating first gives every field a defined value before operator= clears the flag and calls
// init().
vgc_Classifier::vgc_Classifier(const vgc_Classifier& moduleA) : vgc_Classifier() {
  *this = moduleA;
}

vgc_Classifier::vgc_Classifier(const ebs_Object& objectA) : vgc_Classifier() { *this = objectA; }

ebs_Object& vgc_Classifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vgc_Classifier>(
      *this, objectA, vgc_classifierRow(),
      "ebs_Object& vgc_Classifier::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vgc_Classifier::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vgc_Classifier& vgc_Classifier::operator=(const vgc_Classifier& moduleA) {
  // Self-assignment returns early and keeps the cached normaliser.
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  genderFeatureArrE = moduleA.genderFeatureArrE;
  weightArrE = moduleA.weightArrE;
  // Clearing the flag makes init() rebuild the normaliser from the copied weights rather than keep
  // this object's old one.
  initialisedE = false;
  init();
  return *this;
}

bool vgc_Classifier::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vgc_Classifier::pid() const { return vgc_classifierRow(); }

esm_OutStream& vgc_Classifier::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kClassifierVersion, false);
  ebs_writeField(outA, "gender feature arr = ", genderFeatureArrE);
  ebs_writeField(outA, "weight arr = ", weightArrE);
  return outA;
}

esm_InStream& vgc_Classifier::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kClassifierVersion, false);
  // Reading into locals leaves the module's arrays unchanged if a field fails to read.
  ebs_ObjectArr features;
  ebs_FloatArr weights;
  ebs_readField(inA, "gender feature arr =", features);
  ebs_readField(inA, "weight arr =", weights);
  genderFeatureArrE = features;
  weightArrE = weights;
  // The normaliser of earlier weights would divide the new sum.
  initialisedE = false;
  init();
  return inA;
}

void vgc_Classifier::init() {
  if (initialisedE) return;
  const int32 features = genderFeatureArrE.size();
  // Example: 3 features and 0 weights give 3 weights of 1/3 and a normaliser of 1. 0 features and
  // 2 weights give an empty weight array and a normaliser of 0.
  if (weightArrE.size() != features) {
    weightArrE.size(features, false);
    // The check keeps an empty feature array away from the division by zero.
    if (features > 0) weightArrE.init(1.0f / static_cast<float>(features));
  }
  float sum = 0.0f;
  for (int32 i = 0; i < weightArrE.size(); ++i) sum += weightArrE[i];
  // Weights 2 and 6 give a normaliser of 8. Weights 1 and -1 give 0, which inProcess treats as no
  // opinion.
  normaliserE = sum;
  initialisedE = true;
}

void vgc_Classifier::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  if (!carrier.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error(
        "%s:\nGraph missing!\nThis module should be placed behind a landmarker module.\n",
        kClassifierInProcess);
  }
  // Checked before the loop so that weightArrE[i] stays in range for every feature.
  if (weightArrE.size() != genderFeatureArrE.size()) {
    throw ert_Error("%s:\n%i weights for %i gender features", kClassifierInProcess,
                    weightArrE.size(), genderFeatureArrE.size());
  }
  workSetE.reference(carrier.slotSet());
  const ebs_Object& imageSlot = carrier.object(epi_MAIN_BYTE_IMAGE);
  const eim_ByteImage* image = ebs_objectAs<eim_ByteImage>(imageSlot, eim_byteImageRow());
  // The cast gives null when the slot holds another class; the error names that class.
  if (image == nullptr) {
    throw ert_Error("%s:\nepi_MAIN_BYTE_IMAGE holds a '%s', not an eim_ByteImage",
                    kClassifierInProcess, imageSlot.pid().name());
  }
  const egp_SpatialGraph& graph = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);

  float score = 0.0f;
  // Example: scores 1 and -1 with weights 2 and 6 sum to 2 - 6 = -4. Divided by the normaliser 8,
  // that gives a score of -0.5.
  for (int32 i = 0; i < genderFeatureArrE.size(); ++i) {
    float value = 0.0f;
    if (featureScore(genderFeatureArrE[i], *image, graph, value)) score += weightArrE[i] * value;
  }
  // Without a normaliser the module has no opinion.
  scoreE = normaliserE != 0.0f ? score / normaliserE : 0.0f;

  ebs_ObjectSet& classInfo =
      dynamic_cast<ebs_ObjectSet&>(carrier.set(epi_CLASS_INFO, vgc_objectSetRow()));
  // A score of -0.5 gives 0.75 under key 1 and 0.25 under key 2. The two values always sum to 1,
  // and the arithmetic runs in double.
  classInfo.set(1, ebs_FloatObj(static_cast<float>((1.0 - scoreE) * 0.5)));
  classInfo.set(2, ebs_FloatObj(static_cast<float>((scoreE + 1.0) * 0.5)));
}
