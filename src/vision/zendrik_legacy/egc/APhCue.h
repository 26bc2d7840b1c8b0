// egc_APhCue (class id 0x16007): the Gabor jet with magnitude and phase. For
// one image point it holds one response per kernel of its Gabor parameters,
// each as a magnitude and a 16-bit phase (65536 steps a turn). Cue images
// deliver such jets, jet arrays keep them per graph node and jet templates
// pack them; matching compares them with displacement compensation.
//
// The elements the operations read and write are the jet's own storage, or
// a stretch of a jet array's storage when the jet is handed out as a view of
// it (view()); size() and assignments always return to the own storage.
//
// Comparisons assume jets of one kernel set: the other jet must hold at
// least as many elements and the kernel range must lie inside both jets
// (else ert_RangeError); the Gabor parameters must hold a wave vector for
// every element that a displacement or phase shift uses (else
// ert_RangeError).
//
// Record (no version): the class header, text "gabor param ref = " and the
// parameters' record, "size = " and the element count, then every element
// followed by a blank and a final line end; binary the header, the
// parameters' record, int32 size and the elements (float and int16). A size
// above the parameters' kernel count is refused.
#ifndef VISION_ZENDRIK_LEGACY_EGC_APH_CUE_H_
#define VISION_ZENDRIK_LEGACY_EGC_APH_CUE_H_

#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class egc_APhCue : public evc_Cue {
 public:
  egc_APhCue() : elementsE(nullptr), sizeE(0) {}
  egc_APhCue(const egc_APhCue& cueA);
  explicit egc_APhCue(const ebs_Object& objectA);
  ~egc_APhCue() override {}
  void rawInit() {
    elementsE = nullptr;
    sizeE = 0;
  }

  // Accepts egc_APhCue and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // With another jet its correlation(); with a magnitude jet (0x16006) that
  // jet's comparison with this one; another class raises ert_Error.
  float sim(const evc_Cue& cueA) const override;
  // The transform egc_createTrafo() chooses for egc_APhCue and the Gabor parameters.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;
  using evc_Cue::sim;
  // egc_disp of this jet (first) and cueA, which must be a jet.
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;

  // The parameters, the size and a copy of every element.
  virtual egc_APhCue& operator=(const egc_APhCue& cueA);

  // nA elements in the own storage (contents not kept when it reallocates).
  void size(int32 nA);
  int32 size() const { return sizeE; }
  // Makes the jet work on sizeA elements of caller memory, which must
  // outlive that use.
  void view(ebs_AbsPhase* elementsA, int32 sizeA) {
    elementsE = elementsA;
    sizeE = sizeA;
  }
  const ebs_AbsPhase* elements() const { return elementsE; }
  ebs_AbsPhase* elements() { return elementsE; }
  const ebs_AbsPhase& operator[](int32 indexA) const { return elementsE[indexA]; }
  ebs_AbsPhase& operator[](int32 indexA) { return elementsE[indexA]; }
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  void gaborParam(const egc_GaborParam& paramA) { gaborParamE = paramA; }

  // The sum of the magnitude products over this jet's elements (the cosine
  // of the magnitude vectors for unit-length jets).
  float correlation(const egc_APhCue& cueA) const;
  // The normalised magnitude correlation over kernels firstA .. firstA +
  // countA - 1; 0 for an empty range or zero magnitudes.
  float focusCorrelation(const egc_APhCue& cueA, int32 firstA, int32 countA) const;
  // egc_focusDisp of this jet and cueA over the kernel range.
  float focusDisp(const evc_Cue& cueA, int32 firstA, int32 countA, ets_Float2DVec& vecA) const;
  // The squared length of the magnitude vector.
  float norm2() const;
  // Scales the magnitudes to unit length (all zero stays zero).
  void normalize();
  // Moves the jet by the displacement: phase k turns by
  // k.x d.x - k.y d.y, wrapping.
  void extrapolate(const ets_Float2DVec& dA);
  // Moves this jet and otherA half way towards each other, adds their
  // complex responses into this jet and normalises it; returns the length
  // of the half displacement. Jets of different sizes raise ert_Error.
  float combineByPhaseShift(egc_APhCue otherA);

 private:
  // cueA as a jet holding at least countA elements (the class and size
  // errors name functionA).
  const egc_APhCue& peer(const evc_Cue& cueA, int32 countA, const char* functionA) const;
  // Raises unless kernels [0, endA) have wave vectors.
  void checkKernels(int32 endA, const char* functionA) const;
  void checkRange(const egc_APhCue& cueA, int32 firstA, int32 countA, const char* functionA) const;

  egc_GaborParam gaborParamE;
  ebs_AbsPhaseArr storageE;
  ebs_AbsPhase* elementsE;
  int32 sizeE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_APH_CUE_H_
