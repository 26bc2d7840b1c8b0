// Two retired relators that carry clustering operations of their own, the
// operations the clusterer and cluster-relator classes now provide as
// separate objects. They stay creatable by class id and can still write
// themselves, but reading one always fails with a deprecation message, so
// relator module files that still hold them can no longer be loaded. Their
// clustering works on a default-constructed or assigned object.
//
// - vfr_AdvancedSowGrowRelator (0x401032): the sow-grow clustering of
//   vfr_SowGrowClusterer and the cluster comparisons of
//   vfr_StdClusterRelator, comparing each pair by the first cue's own sim.
// - vfr_SowGrowClusterRelator (0x401031): a dense sow-grow clustering over
//   the full similarity matrix (no blocks, no caps; cubic in the number of
//   cues).
//
// Records written (short version header 1.00): vfr_AdvancedSowGrowRelator
// text "sim thr =", "max sim thr =", "fuse thr =" (floats), "create
// clusters pairs cap =", "assign clusters pairs cap =", "compare clusters
// pairs cap =" (int32), "compare clusters norm =", "compare to cluster norm
// =" (norm names), keys padded to 29 characters; binary three floats, three
// int32 and the two norms as int32. vfr_SowGrowClusterRelator text "min sow
// sim thr =", "max sow sim thr =", "grow sim thr =" (keys padded to 18
// characters); binary the three floats.
#ifndef VISION_ZENDRIK_LEGACY_VFR_RETIRED_RELATORS_H_
#define VISION_ZENDRIK_LEGACY_VFR_RETIRED_RELATORS_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vfr/SimTypes.h"
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"

class vfr_AdvancedSowGrowRelator : public evc_Relator {
 public:
  vfr_AdvancedSowGrowRelator() {}
  vfr_AdvancedSowGrowRelator(const vfr_AdvancedSowGrowRelator& relatorA);
  explicit vfr_AdvancedSowGrowRelator(const ebs_Object& objectA);
  ~vfr_AdvancedSowGrowRelator() override {}

  // Accepts vfr_AdvancedSowGrowRelator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Always raises the deprecation error; nothing is read or changed.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;

  // The eight settings.
  virtual vfr_AdvancedSowGrowRelator& operator=(const vfr_AdvancedSowGrowRelator& relatorA);
  virtual bool supportsCreateClusters() const { return true; }
  // vfr_SowGrowClusterer::createClusters with this object's settings (its
  // refusals name this class).
  virtual int32 createClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                               ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA) const;
  virtual bool supportsAssignClusters() const { return true; }
  virtual int32 assignClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                               ebs_IntArr& idArrA, float thrA) const;
  virtual bool supportsCreateClusterSubSet() const { return false; }
  virtual bool supportsCompareClusters() const { return true; }
  // vfr_StdClusterRelator's comparisons with this object's settings, each
  // pair compared by the first cue's own sim.
  virtual float compareClusters(const ebs_ObjectCollection& cluster1A,
                                const ebs_ObjectCollection& cluster2A) const;
  virtual bool supportsCompareToCluster() const { return true; }
  virtual float compareToCluster(const evc_Cue& cueA, const ebs_ObjectCollection& clusterA) const;

  vfr_SowGrowSettings sowGrowE;
  int32 comparePairsCapE = 10000;
  vfr_SimNorm compareClustersNormE = vfr_SIM_NORM_RMS;
  vfr_SimNorm compareToClusterNormE = vfr_SIM_NORM_MAX;
};

class vfr_SowGrowClusterRelator : public evc_Relator {
 public:
  vfr_SowGrowClusterRelator() {}
  vfr_SowGrowClusterRelator(const vfr_SowGrowClusterRelator& relatorA);
  explicit vfr_SowGrowClusterRelator(const ebs_Object& objectA);
  ~vfr_SowGrowClusterRelator() override {}

  // Accepts vfr_SowGrowClusterRelator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Always raises the deprecation error; nothing is read or changed.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;

  // The three settings.
  virtual vfr_SowGrowClusterRelator& operator=(const vfr_SowGrowClusterRelator& relatorA);
  // New clusters of the cues with a negative id, numbered after the
  // greatest id present; returns their number. A negative threshold takes
  // minSowSimThr for the seeds and growSimThr for growing; a maximum
  // cluster size above 0 splits larger clusters. idArrA must hold one entry
  // per cue.
  virtual int32 createClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                               ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA) const;
  // Attaches unassigned cues, best link first, while the link reaches the
  // threshold (growSimThr when negative); returns how many were attached.
  virtual int32 assignClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                               ebs_IntArr& idArrA, float thrA) const;

  float minSowSimThrE = 0.7f;
  float maxSowSimThrE = 0.98f;
  float growSimThrE = 0.7f;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_RETIRED_RELATORS_H_
