// The exchangeable parts that keep a track's graph alive from frame to
// frame, and the plain graph similarity of the multi-face trackers.
//
// - vtr_Flow (class id 0x429001): moves a landmark graph from the previous
//   frame to the current one. init() records what it needs when a track
//   starts or is re-seeded; process() writes the graph of the new frame and
//   returns a confidence (zero or less: the face is lost).
// - vtr_Filter (0x429002): smooths the graph a flow or revisor produced.
//   process() takes the graph measured at a time with its confidence and
//   writes the smoothed graph; predict() writes the graph extrapolated to a
//   time without changing the filter; reset() starts a new history.
// - vtr_ScalarFilter (0x429004): smooths one number over time; update()
//   feeds a measurement and returns the filtered value, the weighted form
//   scaling the measurement noise (the base ignores the weight).
//
// The three are abstract and have no fields; their records are the class
// header alone and they compare equal to any object of their class or a
// derived one. Their operations are const where the caller sees no change:
// the working state they update belongs to the one track that holds them.
#ifndef VISION_ZENDRIK_LEGACY_VTR_FLOW_H_
#define VISION_ZENDRIK_LEGACY_VTR_FLOW_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/Image.h"

class vtr_Flow : public ebs_Object {
 public:
  vtr_Flow() {}
  vtr_Flow(const vtr_Flow&) : ert_RefCounter(), ebs_Object() {}
  explicit vtr_Flow(const ebs_Object& objectA) { *this = objectA; }
  ~vtr_Flow() override {}

  // Accepts vtr_Flow and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtr_Flow.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // Copies nothing.
  virtual vtr_Flow& operator=(const vtr_Flow& flowA);
  virtual void init(const eim_Image& imageA, const egp_SpatialGraph& graphA) const = 0;
  // Moves the graph in place into the image; returns the confidence.
  virtual float process(const eim_Image& imageA, egp_SpatialGraph& graphA) const = 0;
  // Ignored in the base.
  virtual void registerShared(const ebs_Object& objectA);
  virtual void clearShared(const ebs_Object& objectA);
};

class vtr_Filter : public ebs_Object {
 public:
  vtr_Filter() {}
  vtr_Filter(const vtr_Filter&) : ert_RefCounter(), ebs_Object() {}
  explicit vtr_Filter(const ebs_Object& objectA) { *this = objectA; }
  ~vtr_Filter() override {}

  // Accepts vtr_Filter and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtr_Filter.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // Copies nothing.
  virtual vtr_Filter& operator=(const vtr_Filter& filterA);
  // Nothing in the base.
  virtual void reset() const;
  // Writes the smoothed graph; returns the confidence given.
  virtual float process(float confidenceA, double timeStampA, const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const = 0;
  // Writes the graph extrapolated to the time; returns the confidence of
  // the last process.
  virtual float predict(double timeA, egp_SpatialGraph& outGraphA) const = 0;
  // Nothing in the base.
  virtual void setSmoothness(float smoothnessA);
};

class vtr_ScalarFilter : public ebs_Object {
 public:
  vtr_ScalarFilter() {}
  vtr_ScalarFilter(const vtr_ScalarFilter&) : ert_RefCounter(), ebs_Object() {}
  explicit vtr_ScalarFilter(const ebs_Object& objectA) { *this = objectA; }
  ~vtr_ScalarFilter() override {}

  // Accepts vtr_ScalarFilter and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtr_ScalarFilter.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // Copies nothing.
  virtual vtr_ScalarFilter& operator=(const vtr_ScalarFilter& filterA);
  // The next update starts from its measurement.
  virtual void reset() = 0;
  // Feeds the measurement taken at the time; returns the filtered value.
  virtual float update(double timeA, float valueA) = 0;
  // The weight scales the measurement noise; the base ignores it.
  virtual float update(double timeA, float valueA, float weightA);
  // The value extrapolated to the time; the state does not change.
  virtual float predict(double timeA) const = 0;
};

// Similarity in [0, 1] of two graphs of equal node count, nodes paired by
// list position, x and y only: r / (m + r) with r the smaller root-mean-
// square radius about the graphs' centres and m the root-mean-square
// displacement between them; 0 for empty graphs and when m + r is 0.
// Graphs of different sizes raise ert_Error.
float vtr_plainSim(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A);

#endif  // VISION_ZENDRIK_LEGACY_VTR_FLOW_H_
