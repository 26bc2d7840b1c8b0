/*
 * Implements the stage list shared by the cascade and the sequence, and their copying and
 * streaming. vbf_Stages keeps the streamed object and threshold arrays plus a cache of typed
 * pointers into its own object array. Scoring goes only through that cache, so each path that
 * changes the arrays either rebuilds the cache (add, copy) or empties it until validate succeeds.
 * Cascade and sequence hand add and activity to their stages, the sequence also passing its
 * weights, and both validate after every read. A record that fails the checks therefore leaves an
 * object that scores no stage.
 */
#include "vision/zendrik_legacy/vbf/Feature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/Functions.h"

namespace {

// Rows of vbf_classIdArrG by position: 0x02 is vbf_Feature, 0x03 vbf_Cascade and 0x08
// vbf_Sequence.
const ebs_ClassId& featureRow() { return vbf_classIdArrG[0x02]; }
const ebs_ClassId& cascadeRow() { return vbf_classIdArrG[0x03]; }
const ebs_ClassId& sequenceRow() { return vbf_classIdArrG[0x08]; }

// Version numbers as written in the records: 100 for the cascade and 101 for the sequence, whose
// reader also handles 100 by skipping the weights.
constexpr int32 kCascadeVersion = 100;
constexpr int32 kSequenceVersion = 101;

}  // namespace

bool vbf_Feature::operator==(const ebs_Object& objectA) const {
  return vbf_featureOf(&objectA) != nullptr;
}

const ebs_ClassId& vbf_Feature::pid() const { return featureRow(); }

// A null object gives null without calling ebs_objectAs.
const vbf_Feature* vbf_featureOf(const ebs_Object* objectA) {
  return objectA == nullptr ? nullptr : ebs_objectAs<vbf_Feature>(*objectA, featureRow());
}

// ---------------------------------------------------------------------------
// vbf_Stages

vbf_Stages::vbf_Stages(const vbf_Stages& stagesA) : limitE(-1) { *this = stagesA; }

// The typed pointers are rebuilt from this object's own copy of the feature array, so they never
// point into the source's objects. The count comes from the source's cache, so a source whose read
// failed has none and neither does the copy. limitE is not assigned, so a copy keeps its own stage
// limit.
vbf_Stages& vbf_Stages::operator=(const vbf_Stages& stagesA) {
  if (this == &stagesA) return *this;
  // Emptied first so that no old pointer outlives the feature array being replaced.
  featuresE.size(0, false);
  featureArrE = stagesA.featureArrE;
  thrArrE = stagesA.thrArrE;
  // A source that failed to read scores no stage; so does the copy.
  featuresE.size(stagesA.featuresE.size(), false);
  for (int32 i = 0; i < featuresE.size(); ++i) {
    featuresE[i] = vbf_featureOf(featureArrE[i].ptr());
  }
  return *this;
}

// The first stage sets the patch size, and every later stage must match it. For example, a 24 x 24
// stage added after 20 x 20 stages is refused before anything is appended.
void vbf_Stages::add(const ebs_Object& featureA, float thresholdA, const char* functionA) {
  const vbf_Feature* feature = vbf_featureOf(&featureA);
  if (feature == nullptr) {
    throw ert_Error("%s:\n'%s' is not a vbf_Feature", functionA, featureA.pid().name());
  }
  if (size() > 0 && (feature->patchWidth() != patchWidth() ||
                     feature->patchHeight() != patchHeight())) {
    throw ert_Error("%s:\na stage of %i x %i does not fit the stages of %i x %i", functionA,
                    feature->patchWidth(), feature->patchHeight(), patchWidth(), patchHeight());
  }
  vbf_add(featureArrE, featureA);
  vbf_add(thrArrE, thresholdA);
  // Growing the array may replace its objects by copies.
  int32 count = featureArrE.size();
  featuresE.size(count, false);
  for (int32 i = 0; i < count; ++i) featuresE[i] = vbf_featureOf(featureArrE[i].ptr());
}

// Worked example with two unweighted stages, activities 0.7 and 0.9 and thresholds 0.5: sum goes
// -2, -1.8, -1.4, and the patch scores 0.5 (-1.4 + 2) / 2 = 0.15. If the first activity were 0.3,
// d = -0.2 would make sum -2.2 and the result 0.5 (-2.2) / 2 = -0.55. The rejecting stage's
// difference is added before the test, and later stages are not scored.
float vbf_Stages::activity(const uint32* patchA, const float* weightsA) const {
  // size() counts the typed cache, so stages that were read but not validated, or whose validation
  // failed, score 1.
  int32 n = size();
  // A limit of 0 scores as if there were no stages (1); a limit at or above the stage count has no
  // effect.
  if (limitE >= 0 && limitE < n) n = limitE;
  if (n == 0) return 1.0f;
  const float count = static_cast<float>(n);
  float sum = -count;
  for (int32 i = 0; i < n; ++i) {
    float difference = featuresE[i]->activity(patchA) - thrArrE[i];
    sum += weightsA == nullptr ? difference : weightsA[i] * difference;
    if (difference < 0.0f) return 0.5f * sum / count;
  }
  return 0.5f * (sum + count) / count;
}

// The padded keys line up the ASCII text; readArrs passes the same keys without the trailing
// spaces.
void vbf_Stages::writeArrs(esm_OutStream& outA) const {
  ebs_writeField(outA, "feature arr = ", featureArrE);
  ebs_writeField(outA, "thr arr =     ", thrArrE);
}

// The cache is emptied before reading, so a read that throws partway leaves stages that score
// nothing.
void vbf_Stages::readArrs(esm_InStream& inA) {
  featuresE.size(0, false);
  ebs_readField(inA, "feature arr =", featureArrE);
  ebs_readField(inA, "thr arr =", thrArrE);
}

// Builds the pointers in a local array and stores them only after every stage has passed, so on
// any ert_Error the cache stays empty. Each stage is compared with stage 0.
void vbf_Stages::validate(const char* functionA) {
  featuresE.size(0, false);
  int32 count = featureArrE.size();
  // The lengths are compared before any stage is inspected, so thresholds without stages are
  // refused too.
  if (thrArrE.size() != count) {
    throw ert_Error("%s:\n%i thresholds for %i stages", functionA, thrArrE.size(), count);
  }
  ert_TmplArr<const vbf_Feature*> features;
  features.size(count, false);
  for (int32 i = 0; i < count; ++i) {
    features[i] = vbf_featureOf(featureArrE[i].ptr());
    // An empty slot is reported as NULL, and any other object by its class name.
    if (features[i] == nullptr) {
      throw ert_Error("%s:\nstage %i holds '%s', not a vbf_Feature", functionA, i,
                      featureArrE[i].empty() ? "NULL" : featureArrE[i].ptr()->pid().name());
    }
    if (features[i]->patchWidth() != features[0]->patchWidth() ||
        features[i]->patchHeight() != features[0]->patchHeight()) {
      throw ert_Error("%s:\nstage %i reads a %i x %i patch, stage 0 a %i x %i patch", functionA,
                      i, features[i]->patchWidth(), features[i]->patchHeight(),
                      features[0]->patchWidth(), features[0]->patchHeight());
    }
  }
  featuresE = features;
}

// ---------------------------------------------------------------------------
// vbf_Cascade

vbf_Cascade::vbf_Cascade(const vbf_Cascade& cascadeA) : ert_RefCounter(), vbf_Feature(cascadeA) {
  *this = cascadeA;
}

// Starts as an empty cascade, then takes the object through the checked assignment, which accepts
// vbf_Cascade and its derived classes.
vbf_Cascade::vbf_Cascade(const ebs_Object& objectA) : vbf_Cascade() { *this = objectA; }

ebs_Object& vbf_Cascade::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cascadeRow(),
                      "ebs_Object& vbf_Cascade::operator=( const ebs_Object& objectA ) ");
}

// The stages' assignment rebuilds the typed pointers and keeps this cascade's own stage limit.
vbf_Cascade& vbf_Cascade::operator=(const vbf_Cascade& cascadeA) {
  if (this == &cascadeA) return *this;
  stagesE = cascadeA.stagesE;
  infoE = cascadeA.infoE;
  return *this;
}

const ebs_ClassId& vbf_Cascade::pid() const { return cascadeRow(); }

void vbf_Cascade::add(const ebs_Object& featureA, float thresholdA) {
  stagesE.add(featureA, thresholdA,
              "void vbf_Cascade::add( const ebs_Object& featureA, float thrA )");
}

// A cascade never uses weights, so every stage counts with weight 1.
float vbf_Cascade::activity(const uint32* patchA) const { return stagesE.activity(patchA, nullptr); }

esm_OutStream& vbf_Cascade::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCascadeVersion, true);
  stagesE.writeArrs(outA);
  if (outA.ascii()) outA.write("info = ");
  infoE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

// validate comes last, so a refusal is raised only after every field of the record has been read.
esm_InStream& vbf_Cascade::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kCascadeVersion, true);
  stagesE.readArrs(inA);
  if (inA.ascii()) inA.check("info =");
  infoE.readBlock(inA);
  stagesE.validate("esm_InStream& vbf_Cascade::read( esm_InStream& inA )");
  return inA;
}

// ---------------------------------------------------------------------------
// vbf_Sequence

vbf_Sequence::vbf_Sequence(const vbf_Sequence& sequenceA)
    : ert_RefCounter(), vbf_Feature(sequenceA) {
  *this = sequenceA;
}

vbf_Sequence::vbf_Sequence(const ebs_Object& objectA) : vbf_Sequence() { *this = objectA; }

ebs_Object& vbf_Sequence::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sequenceRow(),
                      "ebs_Object& vbf_Sequence::operator=( const ebs_Object& objectA ) ");
}

vbf_Sequence& vbf_Sequence::operator=(const vbf_Sequence& sequenceA) {
  if (this == &sequenceA) return *this;
  stagesE = sequenceA.stagesE;
  wgtArrE = sequenceA.wgtArrE;
  infoListE = sequenceA.infoListE;
  return *this;
}

const ebs_ClassId& vbf_Sequence::pid() const { return sequenceRow(); }

void vbf_Sequence::add(const ebs_Object& featureA, float thresholdA) {
  stagesE.add(featureA, thresholdA,
              "void vbf_Sequence::add( const ebs_Object& featureA, float thrA )");
}

// Empty weights switch back to unweighted scoring; any other length must equal the current stage
// count, so 3 weights for 4 stages are refused.
void vbf_Sequence::wgtArr(const ebs_FloatArr& weightsA) {
  if (weightsA.size() != 0 && weightsA.size() != stagesE.size()) {
    throw ert_Error("%s:\n%i weights for %i stages",
                    "void vbf_Sequence::wgtArr( const ebs_FloatArr& wgtArrA )", weightsA.size(),
                    stagesE.size());
  }
  wgtArrE = weightsA;
}

void vbf_Sequence::checkWeights(const char* functionA) const {
  if (wgtArrE.size() != 0 && wgtArrE.size() != stagesE.size()) {
    throw ert_Error("%s:\n%i weights for %i stages", functionA, wgtArrE.size(), stagesE.size());
  }
}

float vbf_Sequence::activity(const uint32* patchA) const {
  // Weights added by add() after a weight array was set are checked here:
  // stages without a weight would read past the array.
  if (wgtArrE.size() != 0 && wgtArrE.size() < stagesE.size()) {
    checkWeights("float vbf_Sequence::activity( const uint32* patchA ) const");
  }
  // More weights than stages pass this check; only the first n are read.
  return stagesE.activity(patchA, wgtArrE.size() == 0 ? nullptr : wgtArrE.arrPtr());
}

esm_OutStream& vbf_Sequence::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSequenceVersion, true);
  stagesE.writeArrs(outA);
  ebs_writeField(outA, "wgt arr =     ", wgtArrE);
  if (outA.ascii()) outA.write("info list = ");
  infoListE.writeBlock(outA);
  return outA;
}

esm_InStream& vbf_Sequence::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kSequenceVersion, true);
  stagesE.readArrs(inA);
  // Only 1.01 records (version 101) carry the weight array.
  if (version > 100) ebs_readField(inA, "wgt arr =", wgtArrE);
  if (inA.ascii()) inA.check("info list =");
  infoListE.readBlock(inA);
  const char* function = "esm_InStream& vbf_Sequence::read( esm_InStream& inA )";
  stagesE.validate(function);
  // Runs after validate, so the weights are compared with the stage count that was just read.
  checkWeights(function);
  return inA;
}
