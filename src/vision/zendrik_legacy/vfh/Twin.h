// Twin templates: two templates of one face made by two converters, and the
// two-stage comparison of such pairs.
//
// - vfh_TwinCue (0x415014): "cue 1 ref" and "cue 2 ref" (the second may be
//   empty). Its own similarity is the first parts' similarity, averaged
//   with the second parts' when this cue has a second part. Packed
//   template: word 0 byte length, word 1 the class id, cue 1's own template
//   (or one 0 word when empty), cue 2's (or one 0 word), and a check word
//   that keeps the 32-bit sum of all words at 0xFFFFFFFF when the parts'
//   sums are.
// - vfh_TwinConverter (0x415015): runs "cnv 1 ref" on the carrier and, when
//   that left a main visual cue, "cnv 2 ref" on what it handed on; stores
//   both cues as one twin cue under the carrier's image id.
// - vfh_TwinRelator (0x415013): the first similarity s1 (by "rel 1 ref", or
//   the first part's own sim) decides alone outside the band [T1, T2];
//   inside it the second similarity is blended in (vfh_TwinBounds). Also
//   compares packed twin templates, through the part relators' packed sim.
// - vfh_TwinArrRelator (0x41501A): the same mapping of one twin cue against
//   a collection, with optional similarity normers before and after; its
//   part relators receive whole twin cues.
// - vfh_TwinCue1Relator / vfh_TwinCue2Relator (0x41501B / 0x41501C):
//   compare only the first / second parts ("relator", or the part's own
//   sim); the second answers -1 when either cue lacks a second part.
//
// Records (short version 1.00 after the base part; keys "cue 1 ref",
// "cue 2 ref"; "cnv 1 ref", "cnv 2 ref"; "rel 1 ref", "rel 2 ref" and the
// twelve numbers of vfh_TwinBounds; "rel 1 ref", "sim normer 1 ref",
// "rel 2 ref", "sim normer 2 ref" and the numbers; "relator"). Missing
// members that an operation needs raise ert_Error.
#ifndef VISION_ZENDRIK_LEGACY_VFH_TWIN_H_
#define VISION_ZENDRIK_LEGACY_VFH_TWIN_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/evc/Cue.h"

// The twelve numbers of the two-stage mapping: bounds L1, U1 of the first
// similarity and L2, U2 of the second, thresholds T1, T2, results Smin,
// Slth, Suth, Smax, weights w1, w2.
struct vfh_TwinBounds {
  float ls1BoundE = 0.0f;
  float us1BoundE = 0.0f;
  float ls2BoundE = 0.0f;
  float us2BoundE = 0.0f;
  float ls1ThrE = 0.0f;
  float us1ThrE = 0.0f;
  float minSimE = 0.0f;
  float lthSimE = 0.0f;
  float uthSimE = 0.0f;
  float maxSimE = 0.0f;
  float wgt1E = 0.0f;
  float wgt2E = 0.0f;

  // s1 below T1 maps from [L1, T1] onto [Smin, Slth], above T2 from
  // [T2, U1] onto [Suth, Smax] (held at the ends); inside the band
  // secondA(s2) is asked for the second similarity: when it gives one, the
  // weighted sum w1 s1 + w2 s2 maps from [w1 T1 + w2 L2, w1 T2 + w2 U2]
  // onto [Slth, Suth], else s1 maps from [T1, T2]. A range of zero width
  // maps to its start value.
  template <class Second>
  float map(float s1A, Second secondA) const;

  // Text keys padded to widthA characters (the weights to wgtWidthA).
  void write(esm_OutStream& outA, int32 widthA, int32 wgtWidthA) const;
  void read(esm_InStream& inA);
};

class vfh_TwinCue : public evc_Cue {
 public:
  vfh_TwinCue() {}
  vfh_TwinCue(const vfh_TwinCue& cueA);
  explicit vfh_TwinCue(const ebs_Object& objectA);
  ~vfh_TwinCue() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A part that is not a cue raises ert_Error.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  int32 exportArrSize() const override;
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  virtual vfh_TwinCue& operator=(const vfh_TwinCue& cueA);

  // The parts, or null when empty.
  const evc_Cue* cue1() const;
  const evc_Cue* cue2() const;
  // Holds copies of the cues (null empties a part).
  void cue1(const evc_Cue* cueA);
  void cue2(const evc_Cue* cueA);

 private:
  ebs_ObjectRef cue1E;
  ebs_ObjectRef cue2E;
};

class vfh_TwinConverter : public epi_Module {
 public:
  vfh_TwinConverter() {}
  vfh_TwinConverter(const vfh_TwinConverter& converterA);
  explicit vfh_TwinConverter(const ebs_Object& objectA) { *this = objectA; }
  ~vfh_TwinConverter() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  // Both converters must be set; their failures pass through.
  void inProcess() const override;

  virtual vfh_TwinConverter& operator=(const vfh_TwinConverter& converterA);

  ebs_ObjectRef cnv1RefE;
  ebs_ObjectRef cnv2RefE;
};

class vfh_TwinRelator : public evc_Relator {
 public:
  vfh_TwinRelator() {}
  vfh_TwinRelator(const vfh_TwinRelator& relatorA);
  explicit vfh_TwinRelator(const ebs_Object& objectA) { *this = objectA; }
  ~vfh_TwinRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // Packed twin templates are outside input: a first part that claims more
  // words than its array holds is refused.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;

  virtual vfh_TwinRelator& operator=(const vfh_TwinRelator& relatorA);

  ebs_ObjectRef rel1RefE;
  ebs_ObjectRef rel2RefE;
  vfh_TwinBounds boundsE;
};

class vfh_TwinArrRelator : public evc_ArrRelator {
 public:
  vfh_TwinArrRelator() {}
  vfh_TwinArrRelator(const vfh_TwinArrRelator& relatorA);
  explicit vfh_TwinArrRelator(const ebs_Object& objectA) { *this = objectA; }
  ~vfh_TwinArrRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_ArrRelator& operator=(const evc_ArrRelator& relatorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  void sim(const evc_Cue& cueA, const ebs_ObjectCollection& cueArrA,
           ebs_FloatArr& simArrA) const override;

  virtual vfh_TwinArrRelator& operator=(const vfh_TwinArrRelator& relatorA);

  ebs_ObjectRef rel1RefE;
  ebs_ObjectRef simNormer1RefE;
  ebs_ObjectRef rel2RefE;
  ebs_ObjectRef simNormer2RefE;
  vfh_TwinBounds boundsE;
};

// The frame of the two part relators: partE (1 or 2) picks the part.
class vfh_TwinPartRelator : public evc_Relator {
 public:
  explicit vfh_TwinPartRelator(int32 partA) : partE(partA) {}
  vfh_TwinPartRelator(const vfh_TwinPartRelator& relatorA)
      : ert_RefCounter(), evc_Relator(relatorA), relatorE(relatorA.relatorE), partE(relatorA.partE) {}
  ~vfh_TwinPartRelator() override {}

  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  evc_Relator& operator=(const evc_Relator& relatorA) override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  ebs_ObjectRef relatorE;

 protected:
  void copyFrom(const vfh_TwinPartRelator& relatorA) { relatorE = relatorA.relatorE; }

 private:
  int32 partE;
};

class vfh_TwinCue1Relator : public vfh_TwinPartRelator {
 public:
  vfh_TwinCue1Relator() : vfh_TwinPartRelator(1) {}
  vfh_TwinCue1Relator(const vfh_TwinCue1Relator& relatorA)
      : ert_RefCounter(), vfh_TwinPartRelator(relatorA) {}
  explicit vfh_TwinCue1Relator(const ebs_Object& objectA) : vfh_TwinPartRelator(1) {
    *this = objectA;
  }
  ~vfh_TwinCue1Relator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using vfh_TwinPartRelator::operator=;
  virtual vfh_TwinCue1Relator& operator=(const vfh_TwinCue1Relator& relatorA);
};

class vfh_TwinCue2Relator : public vfh_TwinPartRelator {
 public:
  vfh_TwinCue2Relator() : vfh_TwinPartRelator(2) {}
  vfh_TwinCue2Relator(const vfh_TwinCue2Relator& relatorA)
      : ert_RefCounter(), vfh_TwinPartRelator(relatorA) {}
  explicit vfh_TwinCue2Relator(const ebs_Object& objectA) : vfh_TwinPartRelator(2) {
    *this = objectA;
  }
  ~vfh_TwinCue2Relator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using vfh_TwinPartRelator::operator=;
  virtual vfh_TwinCue2Relator& operator=(const vfh_TwinCue2Relator& relatorA);
};

// a + (b - a) x / d in single precision, or a for a range of zero width.
inline float vfh_twinRamp(float aA, float bA, float xA, float dA) {
  return dA != 0.0f ? aA + (bA - aA) * xA / dA : aA;
}

template <class Second>
float vfh_TwinBounds::map(float s1A, Second secondA) const {
  if (s1A < ls1ThrE) {
    const float s = s1A > ls1BoundE ? s1A : ls1BoundE;
    return vfh_twinRamp(minSimE, lthSimE, s - ls1BoundE, ls1ThrE - ls1BoundE);
  }
  if (s1A > us1ThrE) {
    const float s = s1A < us1BoundE ? s1A : us1BoundE;
    return vfh_twinRamp(uthSimE, maxSimE, s - us1ThrE, us1BoundE - us1ThrE);
  }
  float s2 = 0.0f;
  if (secondA(s2)) {
    float c = wgt1E * s1A + wgt2E * s2;
    const float lo = wgt1E * ls1ThrE + wgt2E * ls2BoundE;
    const float hi = wgt1E * us1ThrE + wgt2E * us2BoundE;
    if (c > hi) c = hi;
    if (c < lo) c = lo;
    return vfh_twinRamp(lthSimE, uthSimE, c - lo, hi - lo);
  }
  return vfh_twinRamp(lthSimE, uthSimE, s1A - ls1ThrE, us1ThrE - ls1ThrE);
}

#endif  // VISION_ZENDRIK_LEGACY_VFH_TWIN_H_
