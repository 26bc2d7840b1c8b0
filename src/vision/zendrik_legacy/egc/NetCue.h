// Net-scored cues: a trained network (enn_Net) in place of a stored model
// jet. The similarity of a net cue to a jet is the network's activity for
// the jet's magnitudes.
//
// - egc_AbsNetCue (class id 0x16014): one network and the Gabor parameters
//   of the jets it takes (one input per kernel). A magnitude jet
//   (egc_AbsCue) enters the network without a copy, a magnitude-and-phase
//   jet (egc_APhCue) by its magnitudes; other classes, even derived ones,
//   are refused. The network must be an enn_Net whose input count is the
//   jet's number of values (else ert_Error).
// - egc_AbsNetCueArr (0x16015): one network per graph node, one parameter
//   set for all; cue(i) hands out a window cue that now refers to network
//   i, valid until the next cue() call.
// - egc_AbsNetGraph (0x16016): a cue graph whose cue collection is an
//   egc_AbsNetCueArr.
//
// Networks are shared, never copied, between cues, arrays and their
// copies. Records (version 1.00): the cue "gabor param = " and "net ref =
// " (an ebs_ObjectRef); the array "gabor param = " and "net arr = " (an
// ebs_ObjectArr of references); the graph the cue graph's record and its
// version. References to anything but a network are refused.
#ifndef VISION_ZENDRIK_LEGACY_EGC_NET_CUE_H_
#define VISION_ZENDRIK_LEGACY_EGC_NET_CUE_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"

class enn_Net;

class egc_AbsNetCue : public evc_Cue {
 public:
  egc_AbsNetCue() {}
  egc_AbsNetCue(const egc_AbsNetCue& cueA);
  explicit egc_AbsNetCue(const ebs_Object& objectA);
  ~egc_AbsNetCue() override {}

  // Accepts egc_AbsNetCue and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // By cueA's exact class: egc_APhCue or egc_AbsCue; another class raises
  // ert_Error.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  // The transform egc_createTrafo() chooses for egc_AbsCue and the Gabor
  // parameters.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // The parameters and the network (shared).
  virtual egc_AbsNetCue& operator=(const egc_AbsNetCue& cueA);

  // The network's activity for the jet's values (magnitudes).
  float sim(const egc_AbsCue& cueA) const;
  float sim(const egc_APhCue& cueA) const;

  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  void gaborParam(const egc_GaborParam& paramA) { gaborParamE = paramA; }
  const ebs_ObjectRef& netRef() const { return netRefE; }
  // Shares the network, which must be an enn_Net (a null pointer empties
  // the reference); another class raises ert_Error.
  void net(const ebs_ObjectPtr& netA);

 private:
  // The network's activity for inputE; ert_Error without a network or for
  // an input of another length than the network's.
  float activity(const char* functionA) const;

  egc_GaborParam gaborParamE;
  ebs_ObjectRef netRefE;
  mutable ebs_FloatArr inputE;
};

class egc_AbsNetCueArr : public evc_CueCollection {
 public:
  egc_AbsNetCueArr() {}
  egc_AbsNetCueArr(const egc_AbsNetCueArr& arrA);
  explicit egc_AbsNetCueArr(const ebs_Object& objectA);
  ~egc_AbsNetCueArr() override {}

  // Accepts egc_AbsNetCueArr and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Leaves the networks as they are.
  void collectivate() override {}
  void free() override {}

  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  using evc_CueCollection::operator=;
  int32 size() const override { return netArrE.size(); }
  // The window cue, now referring to network indexA (ert_RangeError
  // outside 0 .. size() - 1).
  const evc_Cue& cue(int32 indexA) const override;
  // The transform egc_createTrafo() chooses for egc_AbsCue and the Gabor
  // parameters.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // The parameters and the networks (shared).
  virtual egc_AbsNetCueArr& operator=(const egc_AbsNetCueArr& arrA);

  // nA empty references and the parameters.
  void init(int32 nA, const egc_GaborParam& paramA);
  // Network indexA shares netA (an enn_Net, else ert_Error).
  void net(int32 indexA, const ebs_ObjectPtr& netA);
  const egc_GaborParam& gaborParam() const { return windowE.gaborParam(); }
  const ebs_ObjectArr& netArr() const { return netArrE; }

 private:
  ebs_ObjectArr netArrE;
  mutable egc_AbsNetCue windowE;
};

class egc_AbsNetGraph : public evc_CueGraph {
 public:
  egc_AbsNetGraph() {}
  egc_AbsNetGraph(const egc_AbsNetGraph& graphA);
  explicit egc_AbsNetGraph(const ebs_Object& objectA);
  ~egc_AbsNetGraph() override {}

  // Accepts egc_AbsNetGraph and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  evc_CueGraph& operator=(const evc_CueGraph& graphA) override;
  using evc_CueGraph::operator=;
  // The transform egc_createTrafo() chooses for egc_AbsCue, gaborParam()
  // and the given precision.
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // The cue graph's assignment.
  virtual egc_AbsNetGraph& operator=(const egc_AbsNetGraph& graphA);
  // The parameters of the cue collection, which must be an
  // egc_AbsNetCueArr (else ert_Error).
  virtual const egc_GaborParam& gaborParam() const;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_NET_CUE_H_
