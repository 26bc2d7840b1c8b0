// vlf_Opinion (class id 0x425003): the record a cascade feature fills while
// it evaluates a patch. The features of a cascade share one opinion and add
// to it: the running activity, the stages passed and evaluated, the status
// (0 accepted so far, -1 rejected, +1 accepted early) and the margin of the
// passed stages. hit is the count a detector copies into its detection.
//
// Record (version 1.00, number only): text "activity =   " float,
// "stage =      " uint32, "stages =     " uint32, "status =     " int32,
// "confidence = " float, "hit = " int32, one a line; binary the same values.
#ifndef VISION_ZENDRIK_LEGACY_VLF_OPINION_H_
#define VISION_ZENDRIK_LEGACY_VLF_OPINION_H_

#include "vision/zendrik_legacy/ebs/Object.h"

// The values that the gray and the colour opinions share, with the ranking
// of a finished evaluation and their record lines.
class vlf_OpinionValues {
 public:
  vlf_OpinionValues() : activityE(0.0f), stageE(0), stagesE(0), statusE(0), confidenceE(0.0f) {}

  // Orders results by how far they got through the cascade, then by
  // confidence: base + 0.5 + 0.5 tanh(0.0005 confidence), base being stages
  // for an early acceptance and stage otherwise.
  double globalConfidence() const;

  // Activity, stage, stages and confidence 0 and status statusA.
  void reset(int32 statusA) {
    activityE = 0.0f;
    stageE = 0;
    stagesE = 0;
    statusE = statusA;
    confidenceE = 0.0f;
  }

  // The five values as "activity =   " to "confidence = " lines (text) or
  // raw values (binary).
  void writeValues(esm_OutStream& outA) const;
  void readValues(esm_InStream& inA);

  float activityE;
  uint32 stageE;
  uint32 stagesE;
  int32 statusE;
  float confidenceE;
};

class vlf_Opinion : public ebs_Object, public vlf_OpinionValues {
 public:
  vlf_Opinion() : hitE(1) {}
  vlf_Opinion(const vlf_Opinion& opinionA);
  explicit vlf_Opinion(const ebs_Object& objectA);
  ~vlf_Opinion() override {}

  // Accepts vlf_Opinion and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_Opinion; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vlf_Opinion& operator=(const vlf_Opinion& opinionA);

  // reset(statusA) keeps hit.
  int32 hitE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_OPINION_H_
