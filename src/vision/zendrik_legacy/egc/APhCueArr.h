// Collections of Gabor jets with magnitude and phase (egc_APhCue) that
// share one Gabor parameter set:
//
// - egc_APhHomCueArr (class id 0x16009): one jet per point of a point set
//   (per node of a landmark graph), stored one after the other.
// - egc_APhBunchCue (class id 0x16017): a jet array whose jets are
//   alternative appearances of one point (one landmark in several faces); a
//   probe is compared with every member and the best member wins. The bunch
//   thins itself out by merging or dropping members that are too similar.
// - egc_APhBunchCueArr (class id 0x16018): one bunch per point.
// - egc_APhBunchGraph (class id 0x16019): a cue graph whose cue collection is
//   an egc_APhBunchCueArr, matched against cue images node by node.
//
// cue(int) hands out a view: a jet (or bunch) inside the array that points
// at the stored data without copying. It shows element i until the next
// cue(int) call on the same array and is invalid once the array is resized,
// assigned, read or destroyed; callers that need two elements copy one.
// Indices outside 0 .. size() - 1 raise ert_RangeError, and so does storing
// a jet (bunch) shorter than (of another jet length than) the array's jets.
//
// Records: see JetArrRecord.h for egc_APhHomCueArr; a bunch writes that
// record and then its own version header; the bunch array writes its
// version header, "gabor param =    ", "bunch size arr = ", "number of
// cues = " and every bunch's jet data; the bunch graph writes the cue graph's
// record and its own version header. Records whose value counts do not
// match their jet counts are refused.
#ifndef VISION_ZENDRIK_LEGACY_EGC_APH_CUE_ARR_H_
#define VISION_ZENDRIK_LEGACY_EGC_APH_CUE_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/egc/APhCue.h"
#include "vision/zendrik_legacy/evc/CueGraph.h"

class egc_AbsCue;
class egc_APhCompactCueArr;

class egc_APhHomCueArr : public evc_CueCollection {
 public:
  egc_APhHomCueArr() : countE(0), lengthE(0) {}
  egc_APhHomCueArr(const egc_APhHomCueArr& arrA);
  explicit egc_APhHomCueArr(const ebs_Object& objectA);
  ~egc_APhHomCueArr() override {}
  void rawInit() {
    countE = 0;
    lengthE = 0;
  }

  // Accepts egc_APhHomCueArr and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases owned data; no jets remain.
  void free() override;

  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  int32 size() const override { return countE; }
  // The view of jet indexA.
  const evc_Cue& cue(int32 indexA) const override;
  using evc_CueCollection::operator=;
  // The transform egc_createTrafo() chooses for egc_APhCue and the Gabor parameters.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // The parameters and a copy of the jets.
  virtual egc_APhHomCueArr& operator=(const egc_APhHomCueArr& arrA);
  // The jets of a compact template, magnitudes back to floats.
  egc_APhHomCueArr& operator=(const egc_APhCompactCueArr& arrA);

  // nA jets of paramA's kernel count (contents unspecified).
  void init(int32 nA, const egc_GaborParam& paramA);
  // Copies the first jet-length elements of cueA into slot indexA.
  void cue(int32 indexA, const egc_APhCue& cueA);
  // The view of jet indexA as a jet.
  const egc_APhCue& jet(int32 indexA) const;
  const egc_GaborParam& gaborParam() const { return viewE.gaborParam(); }
  // New parameters; count, jet length and data stay.
  void gaborParam(const egc_GaborParam& paramA);
  // nA jets in caller memory (nA x jet length elements), which the array
  // neither owns nor frees; owned data is released.
  void setExternalData(int32 nA, ebs_AbsPhase* dataA);
  int32 jetLength() const { return lengthE; }
  const ebs_AbsPhaseArr& data() const { return dataE; }
  ebs_AbsPhaseArr& data() { return dataE; }

 protected:
  // Raises ert_RangeError unless indexA lies in 0 .. size() - 1.
  void checkIndex(int32 indexA, const char* functionA) const;
  void copyArr(const egc_APhHomCueArr& arrA);

 private:
  ebs_AbsPhaseArr dataE;
  mutable egc_APhCue viewE;
  int32 countE;
  int32 lengthE;
};

class egc_APhBunchCue : public egc_APhHomCueArr {
 public:
  egc_APhBunchCue() {}
  egc_APhBunchCue(const egc_APhBunchCue& bunchA);
  explicit egc_APhBunchCue(const ebs_Object& objectA);
  ~egc_APhBunchCue() override {}

  // Accepts any egc_APhHomCueArr (a jet array becomes a bunch).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // The best member's similarity: with a jet (0x16007) or a magnitude jet
  // (0x16006); another class raises ert_Error.
  float sim(const evc_Cue& cueA) const override;
  using egc_APhHomCueArr::sim;
  // disp with a jet of exact class egc_APhCue (else ert_Error).
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;
  egc_APhHomCueArr& operator=(const egc_APhHomCueArr& arrA) override;
  using egc_APhHomCueArr::operator=;

  virtual egc_APhBunchCue& operator=(const egc_APhBunchCue& bunchA);

  // The largest member correlation with cueA, from 0 (an empty bunch: 0).
  float sim(const egc_APhCue& cueA) const;
  float sim(const egc_AbsCue& cueA) const;
  float focusSim(const egc_APhCue& cueA, int32 firstA, int32 countA) const;
  // The best phase-compensated similarity of a member with cueA (from 0)
  // and, into vecA, that member's displacement ((0, 0) when none scores
  // above 0).
  float disp(const egc_APhCue& cueA, ets_Float2DVec& vecA) const;
  float focusDisp(const egc_APhCue& cueA, int32 firstA, int32 countA, ets_Float2DVec& vecA) const;
  // disp over the fraction of members that correlate best with cueA (at
  // least one); simArrA and idxArrA are scratch that receive the sorted
  // correlations and member indices.
  float fastDisp(const egc_APhCue& cueA, float fractionA, ets_Float2DVec& vecA,
                 ebs_FloatArr& simArrA, ebs_IntArr& idxArrA) const;
  float fastFocusDisp(const egc_APhCue& cueA, float fractionA, int32 firstA, int32 countA,
                      ets_Float2DVec& vecA, ebs_FloatArr& simArrA, ebs_IntArr& idxArrA) const;
  // Normalises every member, then, while the two most similar members
  // score above thresholdA, merges them (mergeA: phase-shift combination)
  // or drops the more redundant one. Similarities are phase-compensated
  // (phaseA) or magnitude correlations. A threshold that is not a number or
  // too large to step merges nothing.
  void cluster(float thresholdA, bool phaseA, bool mergeA);

 private:
  // The shared part of fastDisp and fastFocusDisp: the correlations by
  // correlateA, the displacements by dispA over the best members.
  template <class Correlate, class Disp>
  float fastDispBy(float fractionA, ets_Float2DVec& vecA, ebs_FloatArr& simArrA,
                   ebs_IntArr& idxArrA, Correlate correlateA, Disp dispA) const;
};

class egc_APhBunchCueArr : public evc_CueCollection {
 public:
  egc_APhBunchCueArr() {}
  egc_APhBunchCueArr(const egc_APhBunchCueArr& arrA);
  explicit egc_APhBunchCueArr(const ebs_Object& objectA);
  ~egc_APhBunchCueArr() override {}

  // Accepts egc_APhBunchCueArr and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  int32 size() const override { return bunchSizeArrE.size(); }
  // The view of bunch indexA; a slot never filled raises ert_Error.
  const evc_Cue& cue(int32 indexA) const override;
  using evc_CueCollection::operator=;
  // The transform egc_createTrafo() chooses for egc_APhCue and the Gabor parameters.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  virtual egc_APhBunchCueArr& operator=(const egc_APhBunchCueArr& arrA);

  // nA bunch slots for bunches of paramA.
  void init(int32 nA, const egc_GaborParam& paramA);
  // Slot indexA becomes a copy of the bunch, whose jet length must be the
  // parameters' kernel count.
  void cue(int32 indexA, const egc_APhBunchCue& bunchA);
  const egc_APhBunchCue& bunch(int32 indexA) const;
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  const ebs_IntArr& bunchSizeArr() const { return bunchSizeArrE; }

 private:
  ert_TmplArr<ebs_AbsPhaseArr> bunchDataE;
  ebs_IntArr bunchSizeArrE;
  egc_GaborParam gaborParamE;
  mutable egc_APhBunchCue viewE;
};

class egc_APhBunchGraph : public evc_CueGraph {
 public:
  egc_APhBunchGraph() {}
  egc_APhBunchGraph(const egc_APhBunchGraph& graphA);
  explicit egc_APhBunchGraph(const ebs_Object& objectA);
  ~egc_APhBunchGraph() override {}

  // Accepts egc_APhBunchGraph and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  evc_CueGraph& operator=(const evc_CueGraph& graphA) override;
  using evc_CueGraph::operator=;
  // The transform egc_createTrafo() chooses for egc_APhCue, gaborParam() and
  // the given precision.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // The cue graph's assignment.
  virtual egc_APhBunchGraph& operator=(const egc_APhBunchGraph& graphA);

  // The parameters of the cue collection, which must be an
  // egc_APhBunchCueArr (else ert_Error).
  const egc_GaborParam& gaborParam() const;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_APH_CUE_ARR_H_
