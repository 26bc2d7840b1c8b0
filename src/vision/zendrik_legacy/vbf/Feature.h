// The bit-feature interface and its two combiners.
//
// vbf_Feature (class id 0x416002, abstract): a feature scores one patch of
// the centre-surround bit image. The patch is an array of 32-bit words, one
// per patch column from the left; bit r of a word is patch row r (row 0 at
// the top). A feature reads patchWidth() words (the scanners keep at least
// that many readable from every window they visit) and rows below
// patchHeight() (at most 32). Any two features compare equal (==); no field
// is compared.
//
// vbf_Cascade (0x416003) and vbf_Sequence (0x416008) turn stage features
// with one threshold each into a boosted score with early rejection. With n
// stages and R starting at -n: for each stage in order d = activity -
// threshold, R += w d (w the stage's weight in a sequence with weights, else
// 1); d < 0 rejects at once with 0.5 R / n; a patch that passes every stage
// scores 0.5 (R + n) / n; no stage scores 1. All in single precision; a
// difference of 0 or not a number passes.
//
// Records (version number only): the cascade 1.00 "feature arr = " (object
// array), "thr arr =     ", "info = " (quoted); the sequence 1.01 "feature
// arr = ", "thr arr =     ", "wgt arr =     ", "info list = " (string list
// block), 1.00 without the weights. Reading refuses stages that hold no
// vbf_Feature, threshold (or non-empty weight) arrays whose length is not
// the number of stages, and stages of different patch sizes (a window as
// wide as the first stage must serve all of them); the object may then be
// partly read but scores no stage.
#ifndef VISION_ZENDRIK_LEGACY_VBF_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VBF_FEATURE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/StringList.h"

class vbf_Feature : public ebs_Object {
 public:
  vbf_Feature() {}
  vbf_Feature(const vbf_Feature& featureA) : ert_RefCounter(), ebs_Object(featureA) {}
  ~vbf_Feature() override {}

  // True for any vbf_Feature.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // The patch the feature reads: columns (words) and rows.
  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  // The score of the patch whose column words start at patchA.
  virtual float activity(const uint32* patchA) const = 0;
};

// The feature an object is, or null when it is null or of another class.
const vbf_Feature* vbf_featureOf(const ebs_Object* objectA);

// The stages of a combiner: features, thresholds and the cached typed
// pointers through which they are scored. A stage limit (not streamed, not
// copied) lets a scan score a patch with the leading stages only.
class vbf_Stages {
 public:
  vbf_Stages() : limitE(-1) {}
  vbf_Stages(const vbf_Stages& stagesA);
  vbf_Stages& operator=(const vbf_Stages& stagesA);

  const ebs_ObjectArr& featureArr() const { return featureArrE; }
  const ebs_FloatArr& thrArr() const { return thrArrE; }
  int32 size() const { return featuresE.size(); }
  const vbf_Feature& feature(int32 indexA) const { return *featuresE[indexA]; }

  // Appends a clone of the feature (which must have the first stage's patch
  // size) and the threshold; functionA names the caller in errors.
  void add(const ebs_Object& featureA, float thresholdA, const char* functionA);
  // The stages in use by activity: the first limitA (negative: all).
  void limit(int32 limitA) { limitE = limitA; }
  int32 limit() const { return limitE; }
  int32 patchWidth() const { return size() > 0 ? featuresE[0]->patchWidth() : 0; }
  int32 patchHeight() const { return size() > 0 ? featuresE[0]->patchHeight() : 0; }

  // The boosted score with the optional weights (null: all 1).
  float activity(const uint32* patchA, const float* weightsA) const;

  void writeArrs(esm_OutStream& outA) const;
  // Reads both arrays (the typed stages are empty until validate).
  void readArrs(esm_InStream& inA);
  // Checks the stages against the threshold count and fills the typed
  // pointers; raises ert_Error naming functionA.
  void validate(const char* functionA);

 private:
  ebs_ObjectArr featureArrE;
  ebs_FloatArr thrArrE;
  ert_TmplArr<const vbf_Feature*> featuresE;
  int32 limitE;
};

class vbf_Cascade : public vbf_Feature {
 public:
  vbf_Cascade() {}
  vbf_Cascade(const vbf_Cascade& cascadeA);
  explicit vbf_Cascade(const ebs_Object& objectA);
  ~vbf_Cascade() override {}

  // Accepts vbf_Cascade and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  int32 patchWidth() const override { return stagesE.patchWidth(); }
  int32 patchHeight() const override { return stagesE.patchHeight(); }
  float activity(const uint32* patchA) const override;
  virtual vbf_Cascade& operator=(const vbf_Cascade& cascadeA);

  // Appends a clone of the feature (of the first stage's patch size) with
  // its threshold.
  void add(const ebs_Object& featureA, float thresholdA);
  const vbf_Stages& stages() const { return stagesE; }
  // Scores with the first limitA stages only (negative: all).
  void stageLimit(int32 limitA) const { stagesE.limit(limitA); }
  int32 stageLimit() const { return stagesE.limit(); }
  const ebs_String& info() const { return infoE; }
  void info(const char* infoA) { infoE = infoA; }

 private:
  mutable vbf_Stages stagesE;
  ebs_String infoE;
};

class vbf_Sequence : public vbf_Feature {
 public:
  vbf_Sequence() {}
  vbf_Sequence(const vbf_Sequence& sequenceA);
  explicit vbf_Sequence(const ebs_Object& objectA);
  ~vbf_Sequence() override {}

  // Accepts vbf_Sequence and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  int32 patchWidth() const override { return stagesE.patchWidth(); }
  int32 patchHeight() const override { return stagesE.patchHeight(); }
  float activity(const uint32* patchA) const override;
  virtual vbf_Sequence& operator=(const vbf_Sequence& sequenceA);

  // Appends a clone of the feature and the threshold; the weights are not
  // touched.
  void add(const ebs_Object& featureA, float thresholdA);
  // The weights: empty, or one per stage (else ert_Error).
  void wgtArr(const ebs_FloatArr& weightsA);
  const ebs_FloatArr& wgtArr() const { return wgtArrE; }
  const vbf_Stages& stages() const { return stagesE; }
  void stageLimit(int32 limitA) const { stagesE.limit(limitA); }
  int32 stageLimit() const { return stagesE.limit(); }
  const ebs_StringList& infoList() const { return infoListE; }
  ebs_StringList& infoList() { return infoListE; }

 private:
  void checkWeights(const char* functionA) const;

  mutable vbf_Stages stagesE;
  ebs_FloatArr wgtArrE;
  ebs_StringList infoListE;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_FEATURE_H_
