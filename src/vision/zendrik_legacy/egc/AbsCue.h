// Magnitude jets: the magnitudes of the Gabor kernel responses at one image
// point, one value per kernel, normalised to unit length so that the
// similarity of two jets is their dot product.
//
// - egc_AbsCue (class id 0x16006): one magnitude jet. Like egc_APhCue it
//   works on its own values or on a view of an array's values.
// - egc_AbsHomCueArr (class id 0x16008): one magnitude jet per graph node;
//   cue(int) hands out a view that the next call moves (see APhCueArr.h).
//
// Comparisons need jets of equal length: a magnitude jet against a
// magnitude-and-phase jet of another length raises ert_Error, against a
// shorter magnitude jet ert_RangeError.
//
// Records: egc_AbsCue (no version) the class header, "gabor param ref = "
// and the parameters, "size = " and the count, the values each followed by a
// blank; binary the parameters, int32 count and the floats. A count above
// the kernel count is refused. egc_AbsHomCueArr: see JetArrRecord.h (the
// values as an ebs_FloatArr).
#ifndef VISION_ZENDRIK_LEGACY_EGC_ABS_CUE_H_
#define VISION_ZENDRIK_LEGACY_EGC_ABS_CUE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"

class egc_AbsCue : public evc_Cue {
 public:
  egc_AbsCue() : valuesPtrE(nullptr), sizeE(0) {}
  egc_AbsCue(const egc_AbsCue& cueA);
  explicit egc_AbsCue(const ebs_Object& objectA);
  ~egc_AbsCue() override {}

  // Accepts egc_AbsCue and egc_APhCue (magnitudes) and their derived
  // classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // By cueA's exact class: a magnitude-and-phase jet as sim(egc_APhCue),
  // a magnitude jet the dot product over this jet's values; another class
  // raises ert_Error.
  float sim(const evc_Cue& cueA) const override;
  // The transform egc_createTrafo() chooses for egc_AbsCue and the Gabor parameters.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;
  using evc_Cue::sim;

  virtual egc_AbsCue& operator=(const egc_AbsCue& cueA);

  // The other jet's parameters and magnitudes.
  egc_AbsCue& operator=(const egc_APhCue& cueA);
  // The dot product with the other jet's magnitudes (equal sizes).
  float sim(const egc_APhCue& cueA) const;
  // Scales the values to unit length (all zero stays zero).
  void normalize();
  // nA values in the own storage (contents not kept when it reallocates).
  void size(int32 nA);
  int32 size() const { return sizeE; }
  // Makes the jet work on sizeA values of caller memory.
  void view(float* valuesA, int32 sizeA) {
    valuesPtrE = valuesA;
    sizeE = sizeA;
  }
  const float* values() const { return valuesPtrE; }
  float* values() { return valuesPtrE; }
  float operator[](int32 indexA) const { return valuesPtrE[indexA]; }
  float& operator[](int32 indexA) { return valuesPtrE[indexA]; }
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  void gaborParam(const egc_GaborParam& paramA) { gaborParamE = paramA; }

 private:
  egc_GaborParam gaborParamE;
  ebs_FloatArr valuesE;
  float* valuesPtrE;
  int32 sizeE;
};

class egc_AbsHomCueArr : public evc_CueCollection {
 public:
  egc_AbsHomCueArr() : countE(0), lengthE(0) {}
  egc_AbsHomCueArr(const egc_AbsHomCueArr& arrA);
  explicit egc_AbsHomCueArr(const ebs_Object& objectA);
  ~egc_AbsHomCueArr() override {}

  // Accepts egc_AbsHomCueArr and egc_APhHomCueArr (magnitudes) and their
  // derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  int32 size() const override { return countE; }
  // The view of jet indexA (ert_RangeError outside 0 .. size() - 1).
  const evc_Cue& cue(int32 indexA) const override;
  using evc_CueCollection::operator=;
  // The transform egc_createTrafo() chooses for egc_AbsCue and the Gabor parameters.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  virtual egc_AbsHomCueArr& operator=(const egc_AbsHomCueArr& arrA);
  // The magnitudes of a magnitude-and-phase jet array.
  egc_AbsHomCueArr& operator=(const egc_APhHomCueArr& arrA);

  // nA jets of paramA's kernel count (values not kept).
  void init(int32 nA, const egc_GaborParam& paramA);
  // Copies the first jet-length values of cueA into slot indexA.
  void cue(int32 indexA, const egc_AbsCue& cueA);
  const egc_AbsCue& jet(int32 indexA) const;
  const egc_GaborParam& gaborParam() const { return viewE.gaborParam(); }
  int32 jetLength() const { return lengthE; }
  const ebs_FloatArr& data() const { return dataE; }
  ebs_FloatArr& data() { return dataE; }

 private:
  ebs_FloatArr dataE;
  mutable egc_AbsCue viewE;
  int32 countE;
  int32 lengthE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_ABS_CUE_H_
