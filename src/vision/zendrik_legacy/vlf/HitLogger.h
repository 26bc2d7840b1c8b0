// Weighted scan hits and their clustering.
//
// - vlf_Hit (class id 0x42501E): a point in any number of dimensions (a
//   position, a position and scale, or a longer vector) with a weight, and
//   the bookkeeping of the clustering: the index of the hit it is linked to
//   (its own index for a root), the deviation to that parent (after
//   clustering to the cluster's root) and its cluster (-1 when pruned).
// - vlf_HitLogger (class id 0x42501F): collects hits one at a time and
//   groups them by a weight-ordered nearest-parent rule: each hit is linked
//   to the closest hit before it in the order (heavier, or of equal weight
//   and logged later) whose deviation lies below the collect distance
//   squared, lighter hits are relinked to a new hit that is nearer to them,
//   the roots of the link trees become the clusters (heaviest first), and
//   members farther from their root than the prune distance (compared
//   squared) are pruned. avgHit gives each cluster's weighted mean vector
//   and total weight. The deviation of two hits is the squared Euclidean
//   distance over the elements both vectors have, or the owner's function.
//
// Calling order: log any number of hits, cluster once, avgHit for each
// cluster below the returned count; the next log starts a new collection.
// Linking costs one deviation per held hit, so a collection holds at most
// vlf_MAX_LOGGED_HITS hits: beyond it a new hit replaces the lightest held
// hit when it is heavier, and is dropped otherwise.
//
// Records (version 1.00, number only), braced in text with the keys in any
// order, repeated or missing:
// - vlf_Hit: "vec =        " and the vector's record, "weight =     ",
//   "parent idx = ", "parent dev = ", "cluster id = "; binary the vector's
//   record, float, int32, float, int32.
// - vlf_HitLogger: "collect distance = ", "prune distance =   ",
//   "min weight =       " (floats), "pre alloc =        " (int32); binary the
//   same values. Reading resets the logger. Hits are never streamed.
#ifndef VISION_ZENDRIK_LEGACY_VLF_HIT_LOGGER_H_
#define VISION_ZENDRIK_LEGACY_VLF_HIT_LOGGER_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

// The most hits a logger holds in one collection.
constexpr int32 vlf_MAX_LOGGED_HITS = 4096;

class vlf_Hit : public ebs_Object {
 public:
  vlf_Hit() : weightE(0.0f), parentIdxE(0), parentDevE(0.0f), clusterIdE(0) {}
  vlf_Hit(const vlf_Hit& hitA);
  explicit vlf_Hit(const ebs_Object& objectA);
  vlf_Hit(const ets_FloatVec& vecA, float weightA);
  // vec = (x, y) or (x, y, z).
  vlf_Hit(const ets_Float2DVec& posA, float weightA);
  vlf_Hit(const ets_Float3DVec& posA, float weightA);
  ~vlf_Hit() override {}

  // Accepts vlf_Hit and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_Hit; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the hit as it was.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies all five fields.
  virtual vlf_Hit& operator=(const vlf_Hit& hitA);

  ets_FloatVec vecE;
  float weightE;
  int32 parentIdxE;
  float parentDevE;
  int32 clusterIdE;
};

// A deviation of two hits that replaces the logger's own: the new (or
// member) hit first.
typedef float (*vlf_HitDevFPtr)(const vlf_Hit& hit1A, const vlf_Hit& hit2A);

class vlf_HitLogger : public ebs_Object {
 public:
  vlf_HitLogger();
  // The four settings; no hits, no deviation function.
  vlf_HitLogger(const vlf_HitLogger& loggerA);
  explicit vlf_HitLogger(const ebs_Object& objectA);
  ~vlf_HitLogger() override {}

  // Accepts vlf_HitLogger and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_HitLogger; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reads the settings (a failed read changes nothing) and resets.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // reset, then the four settings; hits, clusters and the deviation
  // function are not copied.
  virtual vlf_HitLogger& operator=(const vlf_HitLogger& loggerA);

  // Reserves storage for pre alloc hits (at most vlf_MAX_LOGGED_HITS) and
  // empties the collection.
  void init();
  // Empties hits and clusters, keeping their storage.
  void reset();
  // Adds one hit (a copy); hits lighter than min weight are ignored. The
  // first log after a clustering that found clusters starts a new
  // collection.
  void log(const vlf_Hit& hitA);
  // Forms the clusters of the collection and returns their number.
  int32 cluster();
  // The weighted mean vector of a cluster's members with their total weight;
  // an index outside the clusters raises ert_Error.
  vlf_Hit avgHit(int32 clusterIndexA) const;
  float dev(const vlf_Hit& hit1A, const vlf_Hit& hit2A) const;

  // The deviation used from now on (null: the squared Euclidean distance).
  void devFunction(vlf_HitDevFPtr devFunctionA) { devFunctionE = devFunctionA; }
  int32 hits() const { return hitsE.size(); }
  const vlf_Hit& hit(int32 indexA) const { return hitsE[indexA]; }
  int32 clusters() const { return clustersE.size(); }
  int32 clusterSize(int32 clusterIndexA) const { return clusterSizesE[clusterIndexA]; }

  float collectDistanceE;
  // Negative: no pruning.
  float pruneDistanceE;
  float minWeightE;
  int32 preAllocE;

 private:
  // Removes the hit that stands last in the order, the lightest.
  void dropLightest();

  bool initializedE;
  ert_TmplArr<vlf_Hit> hitsE;
  // Indices of all hits by descending weight, among equal weights the
  // later-logged first.
  ebs_IntArr orderE;
  ebs_IntArr clusterSizesE;
  // Per cluster, the indices of its members in order, root first.
  ebs_IntArrArr clustersE;
  vlf_HitDevFPtr devFunctionE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_HIT_LOGGER_H_
