// vpf_SatFeature (class id 0x41C00E): what one scan over one scale needs: a
// main feature that decides about a window, an optional cheap pre feature
// evaluated on a coarse grid, an optional landmark graph placing face nodes
// in the window and an optional roll estimator. For roll handling the main
// (and pre) feature is a collection of features trained for the angles 0,
// e, 2e, ... below 90 degrees; one channel is derived per angle step of a
// requested roll interval, the other quadrants from turned copies.
//
// Record (version 1.01, number only): "pre scan stride =   " (int32),
// "pre scan activity = " (float), "graph ref =         ",
// "pre feature ref =   ", "main feature ref =  " (references; in text a
// stored vpf_SatDetector stands for its graph or feature),
// "roll estimator ref = " (from version 1.01), one a line; binary the same
// values.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SAT_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VPF_SAT_FEATURE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"

class vpf_SatFeature : public vpf_Feature {
 public:
  vpf_SatFeature();
  vpf_SatFeature(const vpf_SatFeature& featureA);
  explicit vpf_SatFeature(const ebs_Object& objectA);
  ~vpf_SatFeature() override {}

  // Accepts vpf_SatFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  // Those of the main feature (of its first element for a collection); no
  // main feature raises.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  bool hasGraph() const override;
  const egp_SpatialGraph& graph() const override;
  // The main feature is a collection.
  bool supportsRoll() const override;
  // Not available (raises ert_Error).
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  using vpf_Feature::activity;
  // Mirrors the channel features (or, for a main feature that is no
  // collection, the pre and main features themselves) and the graph.
  void mirrorX() override;

  // Copies the stride, the pre-scan activity, the four referenced objects
  // and the roll interval; clears the initialised flag.
  virtual vpf_SatFeature& operator=(const vpf_SatFeature& featureA);

  // The number of roll features (the main collection's size, 0 for a single
  // feature); no main feature raises.
  int32 rollFeatures() const;
  // Builds the channels for the stored roll interval: one per angle step in
  // roll mode (pre feature a collection of at least as many features), else
  // one channel for an interval of (0, 0).
  void init() const;
  // The channel features of a roll collection for the stored interval, in
  // increasing angle, and their angles.
  void initArr(ebs_ObjectArr& listA, const ebs_ObjectCollection& collectionA) const;
  // Scans channel cA at the scanner's current scale.
  void scan(int32 cA, const vpf_SatScanner& scannerA, float minVarA, vde_DetInfoArr& hitsA,
            vde_DetInfo& bestA) const;
  // Scans all channels for the roll interval into hitsA (emptied first),
  // removes overlaps and, with a roll estimator, refines each hit's roll.
  void scan(const vpf_SatScanner& scannerA, float rollStartA, float rollRangeA,
            float overlapThrA, float minVarA, vde_DetInfoArr& hitsA, vde_DetInfo& bestA) const;
  // Replaces rectangle features by their compact form.
  void compactFeatures();

  int32 channels() const { return mainListE.size(); }
  const ebs_FloatArr& angles() const { return angleListE; }
  const vpf_Feature& mainChannel(int32 cA) const { return *vpf_featureOf(mainListE[cA]); }

  int32 preScanStrideE;
  float preScanActivityE;
  ebs_ObjectRef graphE;
  ebs_ObjectRef preFeatureE;
  ebs_ObjectRef mainFeatureE;
  ebs_ObjectRef rollEstimatorE;

 private:
  const vpf_Feature& mainFeature(const char* functionA) const;
  // The channel lists of init().
  void buildChannels() const;

  mutable float rollStartE;
  mutable float rollRangeE;
  mutable ebs_ObjectArr preListE;
  mutable ebs_ObjectArr mainListE;
  mutable ebs_FloatArr angleListE;
  mutable bool initializedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SAT_FEATURE_H_
