// Comparison of jet templates (egc_APhCompactCueArr, egc_APhReducedCueArr),
// as objects or as exported word arrays, in integer arithmetic.
//
// egc_APhCompactCueArrRelator (class id 0x16021): the similarity of two
// templates is the mean over their jets of a per-jet similarity, a jet
// below the threshold counting 0: with "use disp sim" the phase-compensated
// similarity of egc_fixedDispSim, else the magnitude correlation of
// egc_fixedAbsSim. A jet compared with itself scores about 1. Templates
// must agree in cues, levels, directions, maximum and factor ("cues don't
// match"); templates without jets score 0. Collections of templates (cue
// arrays) are compared element by element and the best similarity is kept.
// The wave-vector table is a cache, remade when templates of other
// parameters come; a comparison writes it and the work templates, so one
// relator serves one comparison at a time.
//
// Record: class header, "egc_APhCompactCueArrRelator version = 1.01",
// "threshold =   " (float) and "use disp sim = " (bool); a 1.00 record
// has no flag and leaves it unchanged.
//
// Fixed point: compact magnitudes 14 fraction bits, wave vectors 12,
// displacements 10, phases 65536 steps a turn.
#ifndef VISION_ZENDRIK_LEGACY_EGC_COMPACT_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_EGC_COMPACT_RELATOR_H_

#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/egc/CompactCueArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class egc_DispCueArrThrRelator;

// kx and ky x 4096 of every kernel of paramA (ties to even, in float) into
// arrA[2 j] and arrA[2 j + 1].
void egc_createKArr(const egc_GaborParam& paramA, int16* arrA);

// The phase-compensated similarity of two compact jets of levelsA x
// directionsA elements (22 fraction bits); 0 for fewer than two elements.
uint32 egc_fixedDispSim(const int16* aA, const int16* bA, uint32 levelsA, uint32 directionsA,
                        const int16* kArrA);

// (sum of the magnitude products of nA elements + 32) >> 6; 0 for nA = 0.
uint32 egc_fixedAbsSim(const int16* aA, const int16* bA, uint32 nA);

class egc_APhCompactCueArrRelator : public evc_Relator {
 public:
  egc_APhCompactCueArrRelator() : thresholdE(0.0f), useDispSimE(true) {}
  egc_APhCompactCueArrRelator(const egc_APhCompactCueArrRelator& relatorA);
  explicit egc_APhCompactCueArrRelator(const ebs_Object& objectA);
  ~egc_APhCompactCueArrRelator() override {}

  // Accepts egc_APhCompactCueArrRelator, egc_DispCueArrThrRelator and
  // their derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // Compact and reduced templates and their derived classes.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // Word arrays of templates or of cue arrays of templates.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  using evc_Relator::sim;

  // The threshold, the flag and the cache.
  virtual egc_APhCompactCueArrRelator& operator=(const egc_APhCompactCueArrRelator& relatorA);
  // The displacement relator's threshold; the parameters are emptied, so
  // the wave-vector table is made anew at the next comparison; the flag
  // stays.
  virtual egc_APhCompactCueArrRelator& operator=(const egc_DispCueArrThrRelator& relatorA);

  // The parameters, their wave-vector table and the threshold.
  void init(const egc_GaborParam& paramA, float thresholdA);
  float threshold() const { return thresholdE; }
  void threshold(float thresholdA) { thresholdE = thresholdA; }
  bool useDispSim() const { return useDispSimE; }
  void useDispSim(bool flagA) { useDispSimE = flagA; }
  const ebs_ShortArr& kArr() const { return kArrE; }

 private:
  // The similarity of two compact templates.
  float templateSim(const egc_APhCompactCueArr& arr1A, const egc_APhCompactCueArr& arr2A) const;
  float arraySim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA,
                 int32 depthA) const;

  float thresholdE;
  bool useDispSimE;
  mutable egc_GaborParam gaborParamE;
  mutable egc_TemplateParam kArrParamE;
  mutable ebs_ShortArr kArrE;
  mutable egc_APhCompactCueArr work1E;
  mutable egc_APhCompactCueArr work2E;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_COMPACT_RELATOR_H_
