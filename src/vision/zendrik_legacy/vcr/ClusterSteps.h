// The steps that vcr_Clusterer and vcr_DistributedClusterer share: the
// frame of the three operations, densities, growth of the clusters from
// their fixed members, attachment and renumbering, and the joining of
// clusters whose representatives cluster together.
//
// The steps read similarities through vcr_SimRows: the rows of a table, of
// which only the leading ones may be held (the similarities of the others
// are computed when needed).
#ifndef VISION_ZENDRIK_LEGACY_VCR_CLUSTER_STEPS_H_
#define VISION_ZENDRIK_LEGACY_VCR_CLUSTER_STEPS_H_

#include <functional>

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vcr/CueInfo.h"
#include "vision/zendrik_legacy/vcr/SimCache.h"

class vcr_SimRows {
 public:
  explicit vcr_SimRows(const vcr_CueInfoBase& baseA) : baseE(baseA) {}
  virtual ~vcr_SimRows() {}

  // Whether row rowA is held; its pairs (neighbour index, similarity) in
  // ascending index order.
  virtual bool held(int32 rowA) const = 0;
  virtual int32 count(int32 rowA) const = 0;
  virtual int32 index(int32 rowA, int32 kA) const = 0;
  virtual float sim(int32 rowA, int32 kA) const = 0;
  // The similarity of two records, computed now.
  float compute(int32 aA, int32 bA) const { return baseE[aA].sim(*baseE.relator(), baseE[bA]); }

 private:
  const vcr_CueInfoBase& baseE;
};

// The leading rows of a vcr_SimCache.
class vcr_SimCacheRows : public vcr_SimRows {
 public:
  vcr_SimCacheRows(const vcr_SimCache& cacheA, const vcr_CueInfoBase& baseA)
      : vcr_SimRows(baseA), cacheE(cacheA) {}
  bool held(int32 rowA) const override { return rowA < cacheE.cachedRows(); }
  int32 count(int32 rowA) const override { return cacheE.indexRow(rowA).size(); }
  int32 index(int32 rowA, int32 kA) const override { return cacheE.indexRow(rowA)[kA]; }
  float sim(int32 rowA, int32 kA) const override { return cacheE.simRow(rowA)[kA]; }

 private:
  const vcr_SimCache& cacheE;
};

// Every row of a complete symmetric vcr_ClustererCache.
class vcr_ClustererCacheRows : public vcr_SimRows {
 public:
  vcr_ClustererCacheRows(const vcr_ClustererCache& cacheA, const vcr_CueInfoBase& baseA)
      : vcr_SimRows(baseA), cacheE(cacheA) {}
  bool held(int32) const override { return true; }
  int32 count(int32 rowA) const override { return cacheE.dataRow(rowA)->size(); }
  int32 index(int32 rowA, int32 kA) const override { return (*cacheE.dataRow(rowA))[kA].indexE; }
  float sim(int32 rowA, int32 kA) const override { return (*cacheE.dataRow(rowA))[kA].simE; }

 private:
  const vcr_ClustererCache& cacheE;
};

enum vcr_ClusterOperation { vcr_CREATE_CLUSTERS, vcr_ASSIGN_CLUSTERS, vcr_MERGE_CLUSTERS };

// The internal form of an operation: threshold and working set in, result
// out (negative: the operation fails with -1).
using vcr_InternalOperation = std::function<int32(float, vcr_CueInfoBase&)>;

// The frame of createClusters, assignClusters and mergeClusters: outputs
// preset from the inputs, the working set built, the threshold chosen
// (minSimThrA for a negative one) and clamped to 0 ... 1, the internal
// operation run and its clusters written back as the caller's ids.
int32 vcr_runOperation(vcr_ClusterOperation operationA, const evc_Relator& relatorA, float thrA,
                       float minSimThrA, evc_CueInfoArr& cueInfoArrA,
                       const vcr_InternalOperation& internalA);

// The first position from startA on (startA < listA.size()) whose record
// has the greatest keyA(record).
template <class Key>
int32 vcr_argMax(const ebs_IntArr& listA, int32 startA, Key keyA) {
  int32 best = startA;
  for (int32 q = startA + 1; q < listA.size(); ++q) {
    if (keyA(listA[q]) > keyA(listA[best])) best = q;
  }
  return best;
}

// The similarity as a confidence factor: at most 1.
inline float vcr_atMostOne(float simA) { return simA < 1.0f ? simA : 1.0f; }
// Record recordA joins record memberA's cluster through similarity simA.
void vcr_joinCluster(vcr_CueInfoBase& baseA, int32 recordA, int32 memberA, float simA);

// 0 at or below the threshold, 1 above 1, else the distance above the
// threshold, weighted down to 1 - s (at least 0.01) above maxThrA.
float vcr_proximity(float simA, float thrA, float maxThrA);

// Every record's density and best neighbour over the pairs above thrA.
void vcr_densities(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA, float maxThrA);
// The records with a positive density, ascending.
ebs_IntArr vcr_candidates(const vcr_CueInfoBase& baseA);
// Record rA takes the best fixed cluster that does not repel it, among the
// fixed records listA[0 ... fixedA - 1].
void vcr_takeFixedCluster(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA,
                          int32 recordA, const ebs_IntArr& listA, int32 fixedA);
// Fixes the candidates from startA on one at a time, best link to a fixed
// member first, honouring the repel groups; returns the number fixed.
int32 vcr_growClusters(int32 startA, const vcr_SimRows& rowsA, float thrA, vcr_CueInfoBase& baseA,
                       ebs_IntArr& candidatesA);
// The candidates from grownA on lose their cluster, every candidate joins
// the cluster of its best neighbour where allowed, and the clusters of two
// or more records are numbered 0, 1, ...; returns their number.
int32 vcr_finishClusters(vcr_CueInfoBase& baseA, const ebs_IntArr& candidatesA, int32 grownA);
// Assignment of the unclustered records to the clusters: the clustered ones
// fixed, each unclustered one taking its best fixed cluster, then growth by
// growA(start, order).
void vcr_assignRecords(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA,
                       const std::function<int32(int32, ebs_IntArr&)>& growA);
// The densities within the clusters.
void vcr_clusterDensities(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, float thrA,
                          float maxThrA);
// The densest record of every cluster, as a new working set (same relator,
// ascending record order, clustering fields cleared) and as record indexes;
// a cluster without a record raises ert_Error naming functionA.
void vcr_representatives(const vcr_CueInfoBase& baseA, vcr_CueInfoBase& repsA, ebs_IntArr& recordsA,
                         const char* functionA);
// The clusters whose representatives share a new cluster join the smallest
// cluster index among them.
void vcr_joinClusters(vcr_CueInfoBase& baseA, const vcr_CueInfoBase& repsA,
                      const ebs_IntArr& recordsA);
// The fallback clusterer's createClusterSubSet (ert_Error without one, or
// for another class).
void vcr_fallbackSubSet(const ebs_ObjectRef& fallbackA, const char* functionA,
                        const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                        int32 sizeA, ebs_IntArr& idxArrA);

#endif  // VISION_ZENDRIK_LEGACY_VCR_CLUSTER_STEPS_H_
