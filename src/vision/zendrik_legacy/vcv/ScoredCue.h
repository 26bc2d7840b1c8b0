// vcv_ScoredCue (class 0x42E006): a cue that pairs another cue with a score,
// for example a template with the quality value it was made with.
// Comparisons look through the wrapper to the held cue, so a relator made
// for the held template class compares scored templates unchanged.
//
// Record: version 1.00 (number only); text "{", "cue ref = " (the held cue)
// and "score =   " (float), "}" (any order when read; an entry a record
// lacks keeps its value); binary the reference and the float. The reference
// must be empty or hold a cue.
#ifndef VISION_ZENDRIK_LEGACY_VCV_SCORED_CUE_H_
#define VISION_ZENDRIK_LEGACY_VCV_SCORED_CUE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vcv_ScoredCue : public evc_Cue {
 public:
  vcv_ScoredCue() : scoreE(0.0f) {}
  // Holds a clone of the cue.
  vcv_ScoredCue(const evc_Cue& cueA, float scoreA);
  vcv_ScoredCue(const vcv_ScoredCue& cueA);
  explicit vcv_ScoredCue(const ebs_Object& objectA);
  ~vcv_ScoredCue() override {}

  // Accepts vcv_ScoredCue (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  float score() const override { return scoreE; }
  void score(float scoreA) override { scoreE = scoreA; }
  // The relator's similarity of the held cue and cueA, or of cueA's held
  // cue when cueA is a scored cue too. A scored cue without a held cue
  // raises ert_Error.
  float sim(const evc_Cue& cueA, const evc_Relator& relatorA) const override;
  using evc_Cue::sim;

  // Clones the other's cue and copies its score.
  virtual vcv_ScoredCue& operator=(const vcv_ScoredCue& cueA);

  // The held cue, or null.
  const evc_Cue* cuePtr() const;

  ebs_ObjectRef cueRefE;

 private:
  float scoreE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_SCORED_CUE_H_
