// Relators that compare Gabor jets with displacement estimation, so that two
// jets taken a few pixels apart still count as similar.
//
// - egc_DispCueArrThrRelator (class id 0x1601B): two jet arrays
//   (egc_APhHomCueArr, one jet per graph node) node by node: the mean over
//   cue1's jets of egc_disp of jet i of both arrays, a similarity below the
//   threshold counting 0. cue2 must hold at least cue1's jets; two empty
//   arrays score 0.
// - egc_DispCueArrThrWgtRelator (0x1601C): the same with a weight per node
//   (nodes beyond the weights weigh 1); the threshold applies to the
//   weighted similarity and the divisor stays the number of jets.
// - egc_DispGraphImageRelator (0x1601A): a bunch graph (egc_APhBunchGraph)
//   on a cue image: per node the best bunch member and its displacement at
//   the node's position. It can leave out the highest and lowest frequency
//   levels, estimate displacements for the best-correlating fraction of the
//   members only (a fraction of exactly 1 searches all), and remember per
//   node the results of the last "cached positions" positions: while slots
//   are free they fill in order, then every new result replaces the last
//   slot. Each assign, assignment from another relator and read forgets
//   them.
//
// The relators keep scratch state in their const operations: one relator
// serves one thread at a time.
//
// Records (version 1.00): the threshold relator "threshold = "; the
// weighted one "threshold = " and "node weight arr = " (an ebs_FloatArr
// record); the graph-image relator the evc_GraphImageRelator record, then
// "fast disp fraction = ", "ignore high levels = ", "ignore low levels =  "
// and "cached positions =   " (float, int32, int32, int32; a negative count
// is refused).
#ifndef VISION_ZENDRIK_LEGACY_EGC_DISP_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_EGC_DISP_RELATOR_H_

#include "vision/zendrik_legacy/ebs/FloatArrArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/evc/GraphImageRelator.h"

class egc_APhBunchCue;
class egc_APhCue;
class egc_GaborParam;

class egc_DispCueArrThrRelator : public evc_DispSimRelator {
 public:
  egc_DispCueArrThrRelator() : thresholdE(0.0f) {}
  egc_DispCueArrThrRelator(const egc_DispCueArrThrRelator& relatorA);
  explicit egc_DispCueArrThrRelator(const ebs_Object& objectA);
  ~egc_DispCueArrThrRelator() override {}

  // Accepts egc_DispCueArrThrRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class and threshold.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  evc_DispSimRelator& operator=(const evc_DispSimRelator& relatorA) override;
  // egc_APhHomCueArr and its derived classes.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  // The thresholded mean similarity of the jet arrays.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_DispSimRelator::sim;

  virtual egc_DispCueArrThrRelator& operator=(const egc_DispCueArrThrRelator& relatorA);

  float threshold() const { return thresholdE; }
  void threshold(float thresholdA) { thresholdE = thresholdA; }

 private:
  float thresholdE;
};

class egc_DispCueArrThrWgtRelator : public evc_DispSimRelator {
 public:
  egc_DispCueArrThrWgtRelator() : thresholdE(0.0f) {}
  egc_DispCueArrThrWgtRelator(const egc_DispCueArrThrWgtRelator& relatorA);
  explicit egc_DispCueArrThrWgtRelator(const ebs_Object& objectA);
  ~egc_DispCueArrThrWgtRelator() override {}

  // Accepts egc_DispCueArrThrWgtRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class, threshold and weights.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  evc_DispSimRelator& operator=(const evc_DispSimRelator& relatorA) override;
  // egc_APhHomCueArr and its derived classes.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  // The weighted, thresholded mean similarity of the jet arrays.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_DispSimRelator::sim;

  virtual egc_DispCueArrThrWgtRelator& operator=(const egc_DispCueArrThrWgtRelator& relatorA);

  float threshold() const { return thresholdE; }
  void threshold(float thresholdA) { thresholdE = thresholdA; }
  const ebs_FloatArr& nodeWeightArr() const { return nodeWeightArrE; }
  void nodeWeightArr(const ebs_FloatArr& arrA) { nodeWeightArrE = arrA; }

 private:
  float thresholdE;
  ebs_FloatArr nodeWeightArrE;
};

class egc_DispGraphImageRelator : public evc_GraphImageRelator {
 public:
  egc_DispGraphImageRelator();
  // The settings only: the copy has no graph and no image.
  egc_DispGraphImageRelator(const egc_DispGraphImageRelator& relatorA);
  explicit egc_DispGraphImageRelator(const ebs_Object& objectA);
  ~egc_DispGraphImageRelator() override {}

  // Accepts egc_DispGraphImageRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class and equal settings (the fraction exactly).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reads the settings and forgets the remembered positions.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  evc_GraphImageRelator& operator=(const evc_GraphImageRelator& relatorA) override;
  // A bunch graph first, any cue image second.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  // The bunch graph (cue1A) at its own node positions on the image (cue2A).
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // disp into the relator's own arrays.
  float sim(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
            const evc_CueImage& imageA) const override;
  // Node i's bunch matched at point i: similarities into simArrA,
  // displacements into vecArrA; the mean similarity (0 for no points).
  // With the assigned graph and image the remembered positions serve.
  float disp(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
             const evc_CueImage& imageA, ets_Float2DVecArr& vecArrA,
             ebs_FloatArr& simArrA) const override;
  // A bunch graph (else ert_Error, the old graph stays) or a cue image;
  // both forget the remembered positions.
  void assign(const evc_CueGraphPtr& graphA) const override;
  void assign(const evc_CueImagePtr& imageA) const override;
  float sim(const ege_Cluster2D& clusterA) const override;
  float disp(const ege_Cluster2D& clusterA, ets_Float2DVecArr& vecArrA,
             ebs_FloatArr& simArrA) const override;
  float disp(ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA) const override;
  float nodeSim(int32 indexA, const ets_Float2DVec& posA) const override;
  // Node indexA's bunch of the assigned graph at posA on the assigned
  // image, through the remembered positions.
  float nodeDisp(int32 indexA, const ets_Float2DVec& posA, ets_Float2DVec& vecA) const override;
  using evc_GraphImageRelator::disp;
  using evc_GraphImageRelator::sim;

  // The four settings; the graph and image stay.
  virtual egc_DispGraphImageRelator& operator=(const egc_DispGraphImageRelator& relatorA);

  // Sizes the position memory for the assigned graph and empties it
  // (nothing without graph, image or cached positions).
  void resetCache() const;

  float fastDispFraction() const { return fastDispFractionE; }
  void fastDispFraction(float fractionA) { fastDispFractionE = fractionA; }
  int32 ignoreHighLevels() const { return ignoreHighLevelsE; }
  void ignoreHighLevels(int32 levelsA) { ignoreHighLevelsE = levelsA; }
  int32 ignoreLowLevels() const { return ignoreLowLevelsE; }
  void ignoreLowLevels(int32 levelsA) { ignoreLowLevelsE = levelsA; }
  int32 cachedPositions() const { return cachedPositionsE; }
  // A negative count raises ert_Error.
  void cachedPositions(int32 countA);
  // The per-node results of the last sim with a graph, cluster and image.
  const ets_Float2DVecArr& dispArr() const { return dispArrE; }
  const ebs_FloatArr& simArr() const { return simArrE; }

 private:
  // The best member of bunchA for the image jet at posA, its displacement
  // into dA; the level range from paramA.
  float bunchMatch(const egc_APhBunchCue& bunchA, const egc_GaborParam& paramA,
                   const evc_CueImage& imageA, const ets_Float2DVec& posA,
                   ets_Float2DVec& dA) const;

  float fastDispFractionE;
  int32 ignoreHighLevelsE;
  int32 ignoreLowLevelsE;
  int32 cachedPositionsE;

  mutable ets_Float2DVecArr dispArrE;
  mutable ebs_FloatArr simArrE;
  mutable ebs_FloatArr corrArrE;
  mutable ebs_IntArr orderArrE;
  mutable ert_TmplArr<ets_Float2DVecArr> cachePosE;
  mutable ert_TmplArr<ets_Float2DVecArr> cacheDispE;
  mutable ebs_FloatArrArr cacheSimE;
  mutable ebs_IntArr cacheLastE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_DISP_RELATOR_H_
