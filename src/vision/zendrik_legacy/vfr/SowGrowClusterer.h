// Sow-grow clustering of recognition templates into identities.
//
// - vfr_SowGrowClusterer (0x401034): the pairs of cues whose similarity
//   lies above a threshold form a sparse graph; seeds are sown where the
//   graph is densest (near-duplicate pairs count little), clusters grow
//   from the seeds by always attaching the unassigned cue with the strongest
//   link to an assigned one, clusters with many links between them are
//   optionally fused, one-member clusters are dissolved and oversized ones
//   split. The cues to cluster are cut into blocks whose pair count stays
//   near a cap. It also picks a well-spread subset of a collection.
// - vfr_SowGrowStampClusterer (0x401038): the same, but cues carrying the
//   same image stamp (the relator's imageStamp; 0: unknown) are kept out of
//   one cluster unless they are near-duplicates of each other.
//
// Records (short version header 100): text "sim thr =", "max sim thr =",
// "fuse thr =", "create clusters pairs cap =", "assign clusters pairs cap
// =", each key padded to 28 characters; binary three floats and two int32.
// A pair cap is -1 (no blocks) or at least 1.
#ifndef VISION_ZENDRIK_LEGACY_VFR_SOW_GROW_CLUSTERER_H_
#define VISION_ZENDRIK_LEGACY_VFR_SOW_GROW_CLUSTERER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"

// The five settings both clusterers share, with their record.
struct vfr_SowGrowSettings {
  float simThrE = 0.7f;
  float maxSimThrE = 0.98f;
  float fuseThrE = 1.0f;
  int32 createPairsCapE = 25000000;
  int32 assignPairsCapE = 25000000;

  void write(esm_OutStream& outA) const;
  // Refuses (ert_Error, nothing changed) a pair cap of 0 or below -1.
  void read(esm_InStream& inA, const char* functionA);
};

class vfr_SowGrowClusterer : public evc_Clusterer {
 public:
  vfr_SowGrowClusterer() {}
  vfr_SowGrowClusterer(const vfr_SowGrowClusterer& clustererA);
  explicit vfr_SowGrowClusterer(const ebs_Object& objectA);
  ~vfr_SowGrowClusterer() override {}

  // Accepts vfr_SowGrowClusterer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Clusterer& operator=(const evc_Clusterer& clustererA) override;
  // New clusters of the cues with a negative id; returns their number. A
  // negative threshold (or NaN) takes simThr; a maximum cluster size above
  // 0 splits larger clusters. idArrA must hold one entry per cue.
  int32 createClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                       ebs_IntArr& idArrA, float thrA = -1,
                       int32 maxClusterSizeA = -1) const override;
  // Attaches unassigned cues to the existing clusters; returns how many
  // received one.
  int32 assignClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                       ebs_IntArr& idArrA, float thrA) const override;
  using evc_Clusterer::assignClusters;
  using evc_Clusterer::createClusters;
  // A well-spread subset of countA cues (collection indices).
  void createClusterSubSet(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                           int32 countA, ebs_IntArr& indexArrA) const override;

  virtual vfr_SowGrowClusterer& operator=(const vfr_SowGrowClusterer& clustererA);

  // The subset selection: the most central cue first, then each further
  // pick the candidate whose similarity to its most similar pick is
  // closest to the mean of those values. Returns the count.
  static int32 createDistributedSubSet(const ebs_ObjectCollection& cueArrA,
                                       const evc_Relator& relatorA, int32 countA,
                                       ebs_IntArr& indexArrA);

  const vfr_SowGrowSettings& settings() const { return settingsE; }
  // Refuses a pair cap of 0 or below -1 (ert_Error, nothing changed).
  void settings(const vfr_SowGrowSettings& settingsA);

 private:
  vfr_SowGrowSettings settingsE;
};

class vfr_SowGrowStampClusterer : public evc_Clusterer {
 public:
  vfr_SowGrowStampClusterer() {}
  vfr_SowGrowStampClusterer(const vfr_SowGrowStampClusterer& clustererA);
  explicit vfr_SowGrowStampClusterer(const ebs_Object& objectA);
  ~vfr_SowGrowStampClusterer() override {}

  // Accepts vfr_SowGrowStampClusterer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Clusterer& operator=(const evc_Clusterer& clustererA) override;
  int32 createClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                       ebs_IntArr& idArrA, float thrA = -1,
                       int32 maxClusterSizeA = -1) const override;
  int32 assignClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                       ebs_IntArr& idArrA, float thrA) const override;
  using evc_Clusterer::assignClusters;
  using evc_Clusterer::createClusters;
  // vfr_SowGrowClusterer's subset selection.
  void createClusterSubSet(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                           int32 countA, ebs_IntArr& indexArrA) const override;

  virtual vfr_SowGrowStampClusterer& operator=(const vfr_SowGrowStampClusterer& clustererA);

  const vfr_SowGrowSettings& settings() const { return settingsE; }
  void settings(const vfr_SowGrowSettings& settingsA);

 private:
  vfr_SowGrowSettings settingsE;
};

// The clustering of vfr_SowGrowClusterer under the settings, for classes
// that carry the method themselves: its checks and refusals name
// signatureA, and settings with a pair cap of 0 or below -1 are refused.
int32 vfr_sowGrowCreateClusters(const vfr_SowGrowSettings& settingsA, const char* signatureA,
                                const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                                ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA);
int32 vfr_sowGrowAssignClusters(const vfr_SowGrowSettings& settingsA, const char* signatureA,
                                const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                                ebs_IntArr& idArrA, float thrA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_SOW_GROW_CLUSTERER_H_
