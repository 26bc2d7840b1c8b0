// evc_FloatCue (class id 0x1500F): a cue carrying a plain float feature
// vector, a format id (cues are comparable only when their format ids agree)
// and the centre and slope factor of the logistic map that turns the
// vectors' correlation into a similarity.
//
// Record (version 1.02 behind the class header, number only): text "vec = "
// and the vector's record, "format id = ", "fermi center = ", "fermi factor =
// ", one a line; binary the vector record, int32, float, float. Version 1.00
// holds the vector only, 1.01 the vector and the format id (the other fields
// keep their values).
#ifndef VISION_ZENDRIK_LEGACY_EVC_FLOAT_CUE_H_
#define VISION_ZENDRIK_LEGACY_EVC_FLOAT_CUE_H_

#include "vision/zendrik_legacy/evc/Cue.h"

class evc_FloatCue : public evc_Cue {
 public:
  evc_FloatCue() : formatIdE(0), fermiCenterE(0.0f), fermiFactorE(20.0f) {}
  evc_FloatCue(const evc_FloatCue& cueA);
  explicit evc_FloatCue(const ebs_Object& objectA);
  ~evc_FloatCue() override {}

  // Accepts evc_FloatCue and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the vector; the other fields stay.
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  uint32 formatId() const override { return static_cast<uint32>(formatIdE); }
  // fastFermi((d - C) F) with the vectors' dot product d and the averaged
  // centres C and factors F; vectors of different lengths are compared over
  // the shorter length, normalised by the longer vector's part (0 when that
  // is zero or the shorter vector empty). Another cue class or format id
  // raises ert_Error.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  // vecA[i] = own[i] * other[i] over the shorter length.
  void vec(const evc_Cue& cueA, ets_FloatVec& vecA) const override;

  // Copies the vector, the format id, the centre and the factor.
  virtual evc_FloatCue& operator=(const evc_FloatCue& cueA);

  int32 formatIdValue() const { return formatIdE; }
  void formatId(int32 formatIdA) { formatIdE = formatIdA; }
  float fermiCenter() const { return fermiCenterE; }
  void fermiCenter(float centerA) { fermiCenterE = centerA; }
  float fermiFactor() const { return fermiFactorE; }
  void fermiFactor(float factorA) { fermiFactorE = factorA; }
  const ets_FloatVec& vector() const { return vecE; }
  ets_FloatVec& vector() { return vecE; }

 private:
  // The other cue as a float cue of the same format (functionA names the
  // caller in the errors).
  const evc_FloatCue& comparable(const evc_Cue& cueA, const char* functionA) const;

  int32 formatIdE;
  float fermiCenterE;
  float fermiFactorE;
  ets_FloatVec vecE;
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_FLOAT_CUE_H_
