// Cluster relators of the vfr module: how similar two clusters of cues are,
// and how similar one cue is to a cluster.
//
// - vfr_StdClusterRelator (0x401035): summarises the pair similarities of
//   a cue relator (all cross pairs, or a fixed number of pairs drawn by the
//   Park-Miller generator when there are more) by their maximum (from 0),
//   mean or root mean square.
// - vfr_SimMapClusterRelator (0x401039): wraps another cluster relator and
//   adds to its similarities a bonus that shrinks with the logarithm of the
//   number of compared templates, full inside [t min, t max] and faded out
//   towards 0 and 1.
//
// Records (short version header 100): the standard relator text
// "compare clusters pairs cap = ", "compare clusters norm =      ",
// "compare to cluster norm =    " (norms by name), binary int32 and two
// int32 norms; the map relator "cluster relator =", "apply to
// compareClusters =", "apply to compareToCluster =", "cluster size cap ="
// (keys padded to 28), "a =", "b =", "t min =", "t max =" (padded to 8),
// binary the reference, two flag bytes, int32, four floats.
#ifndef VISION_ZENDRIK_LEGACY_VFR_CLUSTER_RELATORS_H_
#define VISION_ZENDRIK_LEGACY_VFR_CLUSTER_RELATORS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/vfr/SimTypes.h"

class vfr_StdClusterRelator : public evc_ClusterRelator {
 public:
  vfr_StdClusterRelator() {}
  vfr_StdClusterRelator(const vfr_StdClusterRelator& relatorA);
  explicit vfr_StdClusterRelator(const ebs_Object& objectA);
  ~vfr_StdClusterRelator() override {}

  // Accepts vfr_StdClusterRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Refuses a pair cap of 0 or below -1 (ert_Error, nothing changed).
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_ClusterRelator& operator=(const evc_ClusterRelator& relatorA) override;
  // 0 for an empty cluster or a norm out of range.
  float compareClusters(const evc_Relator& relatorA, const ebs_ObjectCollection& cluster1A,
                        const ebs_ObjectCollection& cluster2A) const override;
  float compareToCluster(const evc_Relator& relatorA, const evc_Cue& cueA,
                         const ebs_ObjectCollection& clusterA) const override;

  virtual vfr_StdClusterRelator& operator=(const vfr_StdClusterRelator& relatorA);

  int32 comparePairsCap() const { return comparePairsCapE; }
  // -1 or positive, else ert_Error.
  void comparePairsCap(int32 capA);
  vfr_SimNorm compareClustersNorm() const { return compareClustersNormE; }
  void compareClustersNorm(vfr_SimNorm normA) { compareClustersNormE = normA; }
  vfr_SimNorm compareToClusterNorm() const { return compareToClusterNormE; }
  void compareToClusterNorm(vfr_SimNorm normA) { compareToClusterNormE = normA; }

 private:
  int32 comparePairsCapE = 10000;
  vfr_SimNorm compareClustersNormE = vfr_SIM_NORM_RMS;
  vfr_SimNorm compareToClusterNormE = vfr_SIM_NORM_MAX;
};

class vfr_SimMapClusterRelator : public evc_ClusterRelator {
 public:
  vfr_SimMapClusterRelator() {}
  vfr_SimMapClusterRelator(const vfr_SimMapClusterRelator& relatorA);
  explicit vfr_SimMapClusterRelator(const ebs_Object& objectA);
  ~vfr_SimMapClusterRelator() override {}

  // Accepts vfr_SimMapClusterRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reads all fields, then checkConsistency(); on failure the relator keeps
  // its previous settings.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_ClusterRelator& operator=(const evc_ClusterRelator& relatorA) override;
  // The wrapped relator's result, mapped when the apply flag is set;
  // without a wrapped cluster relator they raise checkConsistency's error.
  float compareClusters(const evc_Relator& relatorA, const ebs_ObjectCollection& cluster1A,
                        const ebs_ObjectCollection& cluster2A) const override;
  float compareToCluster(const evc_Relator& relatorA, const evc_Cue& cueA,
                         const ebs_ObjectCollection& clusterA) const override;

  virtual vfr_SimMapClusterRelator& operator=(const vfr_SimMapClusterRelator& relatorA);

  // s plus the bonus for a count of nA templates.
  float map(double sA, double nA) const;
  void checkConsistency() const;

  void clusterRelator(const evc_ClusterRelator& relatorA) { clusterRelatorE = relatorA; }
  const ebs_ObjectRef& clusterRelator() const { return clusterRelatorE; }
  // The settings as one call (no consistency check).
  void settings(bool applyToClustersA, bool applyToClusterA, int32 capA, float aA, float bA,
                float tMinA, float tMaxA);

 private:
  const evc_ClusterRelator& wrapped() const;

  ebs_ObjectRef clusterRelatorE;
  bool applyToCompareClustersE = false;
  bool applyToCompareToClusterE = false;
  int32 clusterSizeCapE = 1000;
  float aE = 1.0f;
  float bE = 0.0f;
  float tMinE = 0.0f;
  float tMaxE = 1.0f;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_CLUSTER_RELATORS_H_
