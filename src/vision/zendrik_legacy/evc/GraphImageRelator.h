// Graph matching: cue graphs (CueGraph.h) placed on cue images
// (CueImage.h).
//
// - evc_Integrator (class id 0x1500C, abstract): turns the node
//   similarities of a match into one similarity.
// - evc_GraphTrainParam (0x1500D, abstract): the base of the training
//   parameters of graph relators.
// - evc_GraphImageRelator (0x15008): scores a cue graph at a set of node
//   positions on a cue image (the mean of the node similarities, or the
//   graph's integrator of them) and estimates per node how far it should
//   move, by each node cue's own displacement estimate. A relator is used
//   as: assign a graph, assign an image, then any number of sim and disp
//   calls at changing positions (the iterations of graph matching).
// - evc_ScanDispGraphImageRelator (0x1500E): estimates each node's move by
//   searching a square window of side "scan width" around the node in steps
//   of "scan step", keeping the best similarity (the node's own position,
//   evaluated first, wins ties). With "use cache", a step of 1 and an image
//   without sub-pixel precision it keeps each node's last window of samples
//   between calls, so that a window moved by whole pixels re-evaluates only
//   the samples it has not seen.
//
// The relators share the assigned graph and image (counted) and fill
// scratch arrays inside const operations: one relator serves one thread at
// a time.
//
// Records: evc_GraphImageRelator the class header and
// "evc_GraphImageRelator version = 1.00"; the scan relator that record, then
// "evc_ScanDispGraphImageRelator version = 1.01", "scan width = ",
// "scan step =  " and "use cache = " (binary float, float, bool; version
// 1.00 has no use cache). A positive scan width with a step that is not
// positive is refused.
#ifndef VISION_ZENDRIK_LEGACY_EVC_GRAPH_IMAGE_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_EVC_GRAPH_IMAGE_RELATOR_H_

#include "vision/zendrik_legacy/evc/CueGraph.h"
#include "vision/zendrik_legacy/evc/CueImage.h"

class evc_Integrator : public ebs_Object {
 public:
  evc_Integrator() {}
  evc_Integrator(const evc_Integrator& integratorA) : ert_RefCounter(), ebs_Object(integratorA) {}
  ~evc_Integrator() override {}

  // Accepts evc_Integrator and its derived classes (copies nothing here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_Integrator& operator=(const evc_Integrator& integratorA);
  // One similarity from the node similarities.
  virtual float sim(const ebs_FloatArr& simArrA) const = 0;
};

class evc_GraphTrainParam : public ebs_Object {
 public:
  evc_GraphTrainParam() {}
  evc_GraphTrainParam(const evc_GraphTrainParam& paramA) : ert_RefCounter(), ebs_Object(paramA) {}
  ~evc_GraphTrainParam() override {}

  // Accepts evc_GraphTrainParam and its derived classes (copies nothing
  // here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any evc_GraphTrainParam (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual evc_GraphTrainParam& operator=(const evc_GraphTrainParam& paramA);
};

class evc_GraphImageRelator : public evc_Relator {
 public:
  evc_GraphImageRelator() {}
  // Copies nothing: the graph, the image and the scratch array stay the
  // new relator's own.
  evc_GraphImageRelator(const evc_GraphImageRelator& relatorA)
      : ert_RefCounter(), evc_Relator(relatorA) {}
  explicit evc_GraphImageRelator(const ebs_Object& objectA) { *this = objectA; }
  ~evc_GraphImageRelator() override {}

  // Accepts evc_GraphImageRelator and its derived classes (copies nothing
  // here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // A cue graph first, a cue image second.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  // The graph (cue1A) at its own positions on the image (cue2A).
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::disp;
  using evc_Relator::sim;

  // Copies nothing.
  virtual evc_GraphImageRelator& operator=(const evc_GraphImageRelator& relatorA);
  // The graph's similarity at the cluster's points: node i's cue compared
  // (by its own sim) with the image cue at point i; the integrator of the
  // node similarities, or their mean.
  virtual float sim(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
                    const evc_CueImage& imageA) const;
  // Node i's cue by its disp with the image cue at point i: similarities
  // into simArrA, displacements into vecArrA; returns the mean similarity
  // (0 for no points).
  virtual float disp(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
                     const evc_CueImage& imageA, ets_Float2DVecArr& vecArrA,
                     ebs_FloatArr& simArrA) const;
  // The relator shares the graph (image) for the forms below.
  virtual void assign(const evc_CueGraphPtr& graphA) const;
  virtual void assign(const evc_CueImagePtr& imageA) const;
  // The forms above with the assigned graph and image (at the graph's own
  // positions when no cluster is given); without them ert_Error.
  virtual float sim(const ege_Cluster2D& clusterA) const;
  virtual float disp(const ege_Cluster2D& clusterA, ets_Float2DVecArr& vecArrA,
                     ebs_FloatArr& simArrA) const;
  virtual float disp(ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA) const;
  // Node i's cue of the assigned graph compared with the assigned image's
  // cue at the position (and its displacement into vecA).
  virtual float nodeSim(int32 indexA, const ets_Float2DVec& posA) const;
  virtual float nodeDisp(int32 indexA, const ets_Float2DVec& posA, ets_Float2DVec& vecA) const;

  // The node similarities of the last graph similarity.
  const ebs_FloatArr& nodeSimArr() const { return nodeSimArrE; }
  const evc_CueGraphPtr& graph() const { return graphE; }
  const evc_CueImagePtr& image() const { return imageE; }

 protected:
  // The assigned graph (image); ert_Error naming functionA when none is.
  const evc_CueGraph& assignedGraph(const char* functionA) const;
  const evc_CueImage& assignedImage(const char* functionA) const;
  // Cue indexA of the graph's collection (ert_RangeError outside it).
  static const evc_Cue& nodeCue(const evc_CueGraph& graphA, int32 indexA, const char* functionA);

 private:
  mutable evc_CueGraphPtr graphE;
  mutable evc_CueImagePtr imageE;
  mutable ebs_FloatArr nodeSimArrE;
};

// A counted pointer to a graph-image relator.
class evc_GraphImageRelatorPtr : public ert_TmplPtr<evc_GraphImageRelator> {
 public:
  evc_GraphImageRelatorPtr() {}
  ~evc_GraphImageRelatorPtr() override {}
  using ert_TmplPtr<evc_GraphImageRelator>::operator=;
  // Shares the pointer's object, which must be a graph-image relator (a
  // null pointer empties this one).
  evc_GraphImageRelatorPtr& operator=(const ebs_ObjectPtr& ptrA);
};

class evc_ScanDispGraphImageRelator : public evc_GraphImageRelator {
 public:
  evc_ScanDispGraphImageRelator();
  evc_ScanDispGraphImageRelator(const evc_ScanDispGraphImageRelator& relatorA);
  explicit evc_ScanDispGraphImageRelator(const ebs_Object& objectA);
  ~evc_ScanDispGraphImageRelator() override {}

  // Accepts evc_ScanDispGraphImageRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using evc_GraphImageRelator::operator=;
  using evc_GraphImageRelator::disp;
  // Node i's window scan at point i; returns the mean similarity.
  float disp(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA, const evc_CueImage& imageA,
             ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA) const override;
  // Store the pointer, then reset().
  void assign(const evc_CueGraphPtr& graphA) const override;
  void assign(const evc_CueImagePtr& imageA) const override;
  // The scans with the assigned graph and image, through the cache when it
  // is active (the cluster must then have one point per node).
  float disp(const ege_Cluster2D& clusterA, ets_Float2DVecArr& vecArrA,
             ebs_FloatArr& simArrA) const override;
  float nodeDisp(int32 indexA, const ets_Float2DVec& posA, ets_Float2DVec& vecA) const override;

  // Scan width, scan step and use cache (not the cache).
  virtual evc_ScanDispGraphImageRelator& operator=(const evc_ScanDispGraphImageRelator& relatorA);

  // The window scan of node indexA at posA: the best similarity, its
  // offset from posA into vecA. A positive scan width needs a scan step
  // that moves every position (else ert_Error).
  float nodeDisp(const evc_CueGraph& graphA, int32 indexA, const ets_Float2DVec& posA,
                 const evc_CueImage& imageA, ets_Float2DVec& vecA) const;
  // Activates the cache when use cache is set, a graph and an image are
  // assigned, the step is 1, the image has no sub-pixel precision and the
  // width is positive; otherwise deactivates it. A cache beyond 2^31 - 1
  // samples raises ert_RangeError.
  void reset() const;
  bool cacheActive() const { return cacheActiveE; }

  float scanWidth() const { return scanWidthE; }
  void scanWidth(float widthA) { scanWidthE = widthA; }
  float scanStep() const { return scanStepE; }
  void scanStep(float stepA) { scanStepE = stepA; }
  bool useCache() const { return useCacheE; }
  void useCache(bool useA) { useCacheE = useA; }

 private:
  float scanWidthE;
  float scanStepE;
  bool useCacheE;
  // Per node: the last window origin, best similarity (0: no entry) and
  // displacement, and the window's S x S samples; one more block serves as
  // scratch.
  mutable ege_Cluster2D cachedOriginE;
  mutable ebs_FloatArr cachedSimE;
  mutable ets_Float2DVecArr cachedDispE;
  mutable ebs_FloatArr cachedGridE;
  mutable int32 cacheSideE;
  mutable bool cacheActiveE;
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_GRAPH_IMAGE_RELATOR_H_
