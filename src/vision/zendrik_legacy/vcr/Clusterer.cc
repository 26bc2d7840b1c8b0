/*
 * Implements two clusterers over the shared steps declared in ClusterSteps.h. Each public
 * operation goes through vcr_runOperation, which calls an internal overload on a working set.
 * vcr_Clusterer builds a vcr_SimCache, of which only leading rows may be held, and computes the
 * other similarities when needed. vcr_DistributedClusterer gets a complete symmetric
 * vcr_ClustererCache from its processor, or builds one locally when it has none, and reads every
 * row from it. Creation runs densities, seeding, growth and finishing in that order. Merging takes
 * the densest record of each cluster, clusters those records, and joins the clusters whose
 * representatives end up together.
 */
#include "vision/zendrik_legacy/vcr/Clusterer.h"

#include <vector>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/ClusterSteps.h"
#include "vision/zendrik_legacy/vcr/RecordKeys.h"

namespace {

// Both classes write this version in their short header and pass it to ebs_readShortHeader on
// read.
constexpr int32 kClustererVersion = 100;
// Capacity of fastGrowClusters' buffer of best links. Once the buffer is empty, it is refilled by
// a full scan of the candidates.
constexpr int32 kGrowthBuffer = 64;
// A density at or below this counts as none. Seeding stops there, and a neighbour at or below it
// is neither absorbed nor withdrawn.
constexpr float kNoDensity = 0.0001f;

// Class ids taken by position from vcr_classIdArrG. operator=, pid and the cache lookups check
// objects against them.
const ebs_ClassId& settingsCacheRow() { return vcr_classIdArrG[5]; }
const ebs_ClassId& clustererRow() { return vcr_classIdArrG[6]; }
const ebs_ClassId& distributedTableRow() { return vcr_classIdArrG[9]; }
const ebs_ClassId& distributedRow() { return vcr_classIdArrG[12]; }

// Keys in the order write emits them, so the index given to text() must match the field. The
// binary read relies on this same order.
const vcr_KeyList kClustererKeys = {"min sim thr",       "max sim thr",        "threads",
                                    "memory limit",      "min cache coverage", "cache",
                                    "fallback clusterer"};
// The same layout without the memory limit and cache coverage fields.
const vcr_KeyList kDistributedKeys = {"min sim thr", "max sim thr", "threads", "cache",
                                      "fallback clusterer"};

// Full signatures used only as the function name in ert_Error messages.
const char* const kCreate =
    "int32 vcr_Clusterer::createClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const";
const char* const kAssign =
    "int32 vcr_Clusterer::assignClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const";
const char* const kMerge =
    "int32 vcr_Clusterer::mergeClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA ) const";
// createCache uses this name in its errors whichever operation called it.
const char* const kDistributedCache =
    "bool vcr_DistributedClusterer::createCache( float thrA, const vcr_CueInfoBase& "
    "cueInfoBaseA, const ebs_String& cacheFunctionA, vcr_ClustererCache& cacheA ) const";
const char* const kDistributedMerge =
    "int32 vcr_DistributedClusterer::mergeClusters( float thrA, vcr_CueInfoBase& cueInfoBaseA, "
    "const vcr_ClustererCache& cacheA ) const";

// Record jA takes seed (or member) sA's cluster with similarity simA when
// that beats its best link so far.
void offerCluster(vcr_CueInfoBase& baseA, int32 jA, int32 sA, float simA) {
  // The comparison is strict, so on equal similarity the record keeps its earlier link.
  if (simA > baseA[jA].poolToClusterSimE) vcr_joinCluster(baseA, jA, sA, simA);
}

// Takes the proximities of record jA's held row from its neighbours'
// densities.
void withdrawRow(vcr_CueInfoBase& baseA, const vcr_SimRows& rowsA, int32 jA, float thrA,
                 float maxThrA) {
  // Callers check rowsA.held(jA) first; for an unheld row they compute the similarities instead.
  for (int32 k = 0; k < rowsA.count(jA); ++k) {
    vcr_CueInfo& other = baseA[rowsA.index(jA, k)];
    // A zero density marks a seed or an absorbed record. Skipping it keeps it at zero, so seeding
    // never picks it again.
    if (other.densityE != 0.0f) other.densityE -= vcr_proximity(rowsA.sim(jA, k), thrA, maxThrA);
  }
}

// Refuses a table the clustering steps cannot read for the working set.
void checkTable(const vcr_CueInfoBase& baseA, const vcr_ClustererCache& cacheA,
                const char* functionA) {
  // Indexes in the table address baseA directly, which is why the row count must equal the working
  // set's size.
  if (!cacheA.complete() || !cacheA.symmetric() || cacheA.rows() != baseA.size()) {
    throw ert_Error("%s:\ncache of %i rows is not a complete symmetric table of the %i records\n",
                    functionA, cacheA.rows(), baseA.size());
  }
}

// The fields both clusterers store after "max sim thr" and before
// "cache", read in any order.
template <class Pass>
void readSettings(esm_InStream& inA, float& minSimThrA, float& maxSimThrA, int32& threadsA,
                  ebs_ObjectRef& cacheA, ebs_ObjectRef& fallbackA, Pass moreA) {
  // moreA reads extra fields inside the same block. vcr_Clusterer adds its memory limit and
  // coverage there; the distributed clusterer passes a no-op.
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "min sim thr", minSimThrA);
    ebs_readBlockField(inA, "max sim thr", maxSimThrA);
    ebs_readBlockField(inA, "threads", threadsA);
    moreA();
    ebs_readBlockField(inA, "cache", cacheA);
    ebs_readBlockField(inA, "fallback clusterer", fallbackA);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// vcr_Clusterer

vcr_Clusterer::vcr_Clusterer(const vcr_Clusterer& clustererA) : ert_RefCounter(), evc_Clusterer() {
  *this = clustererA;
}

// ebs_assignAs checks objectA against this class's id. The signature string names the function in
// its error.
ebs_Object& vcr_Clusterer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, clustererRow(),
                      "ebs_Object& vcr_Clusterer::operator=( const ebs_Object& objectA ) ");
}

// Goes through the ebs_Object form so that a clusterer of another class meets the same class
// check.
evc_Clusterer& vcr_Clusterer::operator=(const evc_Clusterer& clustererA) {
  operator=(static_cast<const ebs_Object&>(clustererA));
  return *this;
}

// The same id operator= checks against.
const ebs_ClassId& vcr_Clusterer::pid() const { return clustererRow(); }

vcr_Clusterer& vcr_Clusterer::operator=(const vcr_Clusterer& clustererA) {
  // Only the settings are copied, with cacheE and fallbackE copied as references. threadPoolE and
  // memoryUsedE stay the target's own.
  if (this == &clustererA) return *this;
  evc_Clusterer::operator=(clustererA);
  minSimThrE = clustererA.minSimThrE;
  maxSimThrE = clustererA.maxSimThrE;
  threadsE = clustererA.threadsE;
  memoryLimitE = clustererA.memoryLimitE;
  minCacheCoverageE = clustererA.minCacheCoverageE;
  cacheE = clustererA.cacheE;
  fallbackE = clustererA.fallbackE;
  return *this;
}

// Fields follow kClustererKeys order inside one block.
esm_OutStream& vcr_Clusterer::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kClustererVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kClustererKeys.text(0), minSimThrE);
  ebs_writeField(outA, kClustererKeys.text(1), maxSimThrE);
  ebs_writeField(outA, kClustererKeys.text(2), threadsE);
  ebs_writeField(outA, kClustererKeys.text(3), memoryLimitE);
  ebs_writeField(outA, kClustererKeys.text(4), minCacheCoverageE);
  ebs_writeField(outA, kClustererKeys.text(5), cacheE);
  ebs_writeField(outA, kClustererKeys.text(6), fallbackE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_Clusterer::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kClustererVersion);
  // Reads into a copy and assigns only at the end, so a read that throws partway leaves this
  // object unchanged.
  vcr_Clusterer settings(*this);
  // ASCII input is read by key name; binary input is read by position and must match write's field
  // order exactly.
  if (inA.ascii()) {
    readSettings(inA, settings.minSimThrE, settings.maxSimThrE, settings.threadsE, settings.cacheE,
                 settings.fallbackE, [&] {
                   ebs_readBlockField(inA, "memory limit", settings.memoryLimitE);
                   ebs_readBlockField(inA, "min cache coverage", settings.minCacheCoverageE);
                 });
  } else {
    inA.read(settings.minSimThrE);
    inA.read(settings.maxSimThrE);
    inA.read(settings.threadsE);
    inA.read(settings.memoryLimitE);
    inA.read(settings.minCacheCoverageE);
    settings.cacheE.read(inA);
    settings.fallbackE.read(inA);
  }
  *this = settings;
  return inA;
}

void vcr_Clusterer::createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                                        const evc_Relator& relatorA, int32 sizeA,
                                        ebs_IntArr& idxArrA) const {
  // Every sub-set request goes to the fallback clusterer.
  vcr_fallbackSubSet(fallbackE, "int32 vcr_Clusterer::createClusterSubSet( .... ) const", cueArrA,
                     relatorA, sizeA, idxArrA);
}

int32 vcr_Clusterer::createClusters(const evc_Relator& relatorA, float thrA,
                                    evc_CueInfoArr& cueInfoArrA) const {
  // vcr_runOperation chooses and clamps the threshold and passes it in as thrA2; the lambda
  // forwards to the internal overload.
  return vcr_runOperation(
      vcr_CREATE_CLUSTERS, relatorA, thrA, minSimThrE, cueInfoArrA,
      [this](float thrA2, vcr_CueInfoBase& baseA) { return createClusters(thrA2, baseA); });
}

int32 vcr_Clusterer::assignClusters(const evc_Relator& relatorA, float thrA,
                                    evc_CueInfoArr& cueInfoArrA) const {
  return vcr_runOperation(
      vcr_ASSIGN_CLUSTERS, relatorA, thrA, minSimThrE, cueInfoArrA,
      [this](float thrA2, vcr_CueInfoBase& baseA) { return assignClusters(thrA2, baseA); });
}

int32 vcr_Clusterer::mergeClusters(const evc_Relator& relatorA, float thrA,
                                   evc_CueInfoArr& cueInfoArrA) const {
  return vcr_runOperation(
      vcr_MERGE_CLUSTERS, relatorA, thrA, minSimThrE, cueInfoArrA,
      [this](float thrA2, vcr_CueInfoBase& baseA) { return mergeClusters(thrA2, baseA); });
}

// A member form of vcr_proximity, with no state of its own.
float vcr_Clusterer::proximity(float simA, float thrA, float maxThrA) {
  return vcr_proximity(simA, thrA, maxThrA);
}

// Starts from the vcr_SimCache held in cacheE if there is one, otherwise from a default cache. It
// then applies the memory limit and skip flags, builds the cache and records its bytes in
// memoryUsedE. It returns whether the share of held rows reaches minCacheCoverageE. Example: 1000
// records with 250 held rows give coverage 0.25; a minimum of 0.3 returns false and the caller
// returns -1.
bool vcr_Clusterer::buildCache(float thrA, const vcr_CueInfoBase& baseA, vcr_SimCache& cacheA,
                               bool skipBothClusteredA, bool skipUnequalClusterIdA,
                               const char* functionA) const {
  if (!cacheE.empty()) {
    const vcr_SimCache* settings = ebs_objectAs<vcr_SimCache>(*cacheE.ptr(), settingsCacheRow());
    if (settings == nullptr) {
      throw ert_Error("%s:\ninvalid cache object (%s)", functionA, cacheE.ptr()->pid().name());
    }
    cacheA = *settings;
  }
  cacheA.maxCacheBytes(memoryLimitE);
  // The flags are only ever set. A configured cache that already skips keeps skipping even when
  // the argument is false.
  if (skipBothClusteredA) cacheA.skipBothClustered(true);
  if (skipUnequalClusterIdA) cacheA.skipUnequalClusterId(true);
  // A nonzero thread count builds the cache on threadPoolE; zero builds it on the calling thread.
  if (threadsE != 0) {
    cacheA.createCache(threadPoolE, threadsE, thrA, baseA);
  } else {
    cacheA.createCache(thrA, baseA);
  }
  memoryUsedE = cacheA.cachedBytes();
  // The denominator is at least 1, so an empty working set gives 0 / 1 rather than a division by
  // zero.
  const float coverage = static_cast<float>(cacheA.cachedRows()) /
                         static_cast<float>(baseA.size() > 1 ? baseA.size() : 1);
  // Coverage exactly equal to the minimum passes.
  return !(minCacheCoverageE > coverage);
}

int32 vcr_Clusterer::createClusters(float thrA, vcr_CueInfoBase& baseA) const {
  vcr_SimCache cache;
  // Too little coverage returns -1, which vcr_runOperation reports as failure.
  if (!buildCache(thrA, baseA, cache, false, false, kCreate)) return -1;
  return createOnCache(thrA, baseA, cache);
}

int32 vcr_Clusterer::createOnCache(float thrA, vcr_CueInfoBase& baseA,
                                   const vcr_SimCache& cacheA) const {
  const vcr_SimCacheRows rows(cacheA, baseA);
  // p is the same proximity vcr_densities uses, so subtracting it undoes a pair's share.
  auto p = [&](float simA) { return vcr_proximity(simA, thrA, maxSimThrE); };
  vcr_densities(baseA, rows, thrA, maxSimThrE);
  ebs_IntArr candidates = vcr_candidates(baseA);
  const int32 n = candidates.size();
  int32 k = 0;
  // Each round swaps the densest candidate from position k on into position k, where it seeds
  // cluster k. It stops once the best density is at or below kNoDensity, leaving k seeds at
  // positions 0 to k-1. A seed's density is not zeroed, but argMax starts past k in every later
  // round.
  for (; k < n; ++k) {
    const int32 best = vcr_argMax(candidates, k, [&](int32 rA) { return baseA[rA].densityE; });
    if (baseA[candidates[best]].densityE <= kNoDensity) break;
    const int32 seed = candidates[best];
    candidates[best] = candidates[k];
    candidates[k] = seed;
    baseA[seed].idE = k;
    baseA[seed].confidenceE = 1.0f;
    // Set to -1, the same value fastGrowClusters gives a candidate when it fixes it.
    baseA[seed].poolToClusterSimE = -1.0f;
    // An absorbed record no longer counts in the densities of the others.
    auto withdrawFromLater = [&](int32 jA) {
      for (int32 q = k + 1; q < n; ++q) {
        vcr_CueInfo& other = baseA[candidates[q]];
        if (other.densityE != 0.0f) other.densityE -= p(rows.compute(jA, candidates[q]));
      }
    };
    // For a held seed row, each neighbour is first offered the seed's cluster. Those above thrA
    // that still have density are then absorbed: their density is zeroed so they cannot seed, and
    // their own pairs are taken from the others' densities.
    if (rows.held(seed)) {
      for (int32 e = 0; e < rows.count(seed); ++e) {
        const int32 j = rows.index(seed, e);
        const float s = rows.sim(seed, e);
        offerCluster(baseA, j, seed, s);
        // The offer comes before this test, so a neighbour at or below thrA can still take the
        // link when it beats its current one.
        if (!(s > thrA) || !(baseA[j].densityE > kNoDensity)) continue;
        baseA[j].densityE = 0.0f;
        if (rows.held(j)) {
          withdrawRow(baseA, rows, j, thrA, maxSimThrE);
        } else {
          withdrawFromLater(j);
        }
      }
      // Skips the path for an unheld seed.
      continue;
    }
    // For an unheld seed, similarities to every later candidate are computed. Absorbed records
    // with unheld rows are withdrawn only after the scan, and only from the later candidates that
    // stayed below the threshold but kept density. Example: a at 0.9 above thrA with an unheld
    // row, b at 0.2 with density 0.5. a is absorbed, and b then loses p(sim(b, a)).
    std::vector<int32> absorbed;
    std::vector<int32> remaining;
    for (int32 q = k + 1; q < n; ++q) {
      const int32 j = candidates[q];
      const float s = rows.compute(seed, j);
      offerCluster(baseA, j, seed, s);
      if (!(baseA[j].densityE > kNoDensity)) continue;
      if (!(s > thrA)) {
        remaining.push_back(j);
        continue;
      }
      baseA[j].densityE = 0.0f;
      if (rows.held(j)) {
        withdrawRow(baseA, rows, j, thrA, maxSimThrE);
      } else {
        absorbed.push_back(j);
      }
    }
    for (int32 m : remaining) {
      for (int32 j : absorbed) baseA[m].densityE -= p(rows.compute(m, j));
    }
  }
  // Growth begins after the k seeds; finishing then clears the cluster of every candidate that
  // growth did not fix.
  const int32 grown = growClusters(k, cacheA, thrA, baseA, candidates);
  return vcr_finishClusters(baseA, candidates, grown);
}

int32 vcr_Clusterer::growClusters(int32 startA, const vcr_SimCache& cacheA, float thrA,
                                  vcr_CueInfoBase& baseA, ebs_IntArr& candidatesA) const {
  // Reads the cache through its held rows; unheld rows are computed by vcr_growClusters as needed.
  return vcr_growClusters(startA, vcr_SimCacheRows(cacheA, baseA), thrA, baseA, candidatesA);
}

int32 vcr_Clusterer::assignClusters(float thrA, vcr_CueInfoBase& baseA) const {
  vcr_SimCache cache;
  // Pairs of two already clustered records are skipped, because assignment only moves the
  // unclustered ones.
  if (!buildCache(thrA, baseA, cache, true, false, kAssign)) return -1;
  const vcr_SimCacheRows rows(cache, baseA);
  vcr_assignRecords(baseA, rows, thrA, [&](int32 startA, ebs_IntArr& orderA) {
    return vcr_growClusters(startA, rows, thrA, baseA, orderA);
  });
  // Success always returns 0; only a failed coverage check gives -1.
  return 0;
}

// The first cache skips pairs from different clusters, which is enough for densities within
// clusters. Its block frees it before createClusters builds the representatives' cache, so only
// one cache is alive at a time.
int32 vcr_Clusterer::mergeClusters(float thrA, vcr_CueInfoBase& baseA) const {
  int64 firstBytes = 0;
  {
    vcr_SimCache cache;
    if (!buildCache(thrA, baseA, cache, false, true, kMerge)) return -1;
    vcr_clusterDensities(baseA, vcr_SimCacheRows(cache, baseA), thrA, maxSimThrE);
    firstBytes = cache.cachedBytes();
  }
  vcr_CueInfoBase representatives;
  ebs_IntArr records;
  vcr_representatives(baseA, representatives, records, kMerge);
  // The internal overload builds its own cache. That overwrites memoryUsedE, so the larger of the
  // two is restored below. Example: 40 MB first and 10 MB second leaves 40 MB.
  if (createClusters(thrA, representatives) < 0) return -1;
  if (firstBytes > memoryUsedE) memoryUsedE = firstBytes;
  vcr_joinClusters(baseA, representatives, records);
  return 0;
}

// ---------------------------------------------------------------------------
// vcr_DistributedClusterer

vcr_DistributedClusterer::vcr_DistributedClusterer(const vcr_DistributedClusterer& clustererA)
    : ert_RefCounter(), evc_Clusterer() {
  *this = clustererA;
}

// Checks objectA against the distributed clusterer's id.
ebs_Object& vcr_DistributedClusterer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, distributedRow(),
      "ebs_Object& vcr_DistributedClusterer::operator=( const ebs_Object& objectA ) ");
}

// Routes through the ebs_Object form for the same class check.
evc_Clusterer& vcr_DistributedClusterer::operator=(const evc_Clusterer& clustererA) {
  operator=(static_cast<const ebs_Object&>(clustererA));
  return *this;
}

// The id used by operator= above.
const ebs_ClassId& vcr_DistributedClusterer::pid() const { return distributedRow(); }

vcr_DistributedClusterer& vcr_DistributedClusterer::operator=(
    const vcr_DistributedClusterer& clustererA) {
  // The processor pointer is copied, so both objects use the same processor. threadPoolE and
  // memoryUsedE are not copied.
  if (this == &clustererA) return *this;
  evc_Clusterer::operator=(clustererA);
  processorPtrE = clustererA.processorPtrE;
  minSimThrE = clustererA.minSimThrE;
  maxSimThrE = clustererA.maxSimThrE;
  threadsE = clustererA.threadsE;
  cacheE = clustererA.cacheE;
  fallbackE = clustererA.fallbackE;
  return *this;
}

// Uses the same version as vcr_Clusterer but writes only five fields.
esm_OutStream& vcr_DistributedClusterer::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kClustererVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kDistributedKeys.text(0), minSimThrE);
  ebs_writeField(outA, kDistributedKeys.text(1), maxSimThrE);
  ebs_writeField(outA, kDistributedKeys.text(2), threadsE);
  ebs_writeField(outA, kDistributedKeys.text(3), cacheE);
  ebs_writeField(outA, kDistributedKeys.text(4), fallbackE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_DistributedClusterer::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kClustererVersion);
  // Reads into a copy first, so a failed read leaves this object as it was.
  vcr_DistributedClusterer settings(*this);
  if (inA.ascii()) {
    // There are no extra fields between "threads" and "cache".
    readSettings(inA, settings.minSimThrE, settings.maxSimThrE, settings.threadsE, settings.cacheE,
                 settings.fallbackE, [] {});
  } else {
    inA.read(settings.minSimThrE);
    inA.read(settings.maxSimThrE);
    inA.read(settings.threadsE);
    settings.cacheE.read(inA);
    settings.fallbackE.read(inA);
  }
  *this = settings;
  return inA;
}

void vcr_DistributedClusterer::createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                                                   const evc_Relator& relatorA, int32 sizeA,
                                                   ebs_IntArr& idxArrA) const {
  // Every sub-set request goes to the fallback clusterer.
  vcr_fallbackSubSet(fallbackE, "int32 vcr_DistributedClusterer::createClusterSubSet( .... ) const",
                     cueArrA, relatorA, sizeA, idxArrA);
}

int32 vcr_DistributedClusterer::createClusters(const evc_Relator& relatorA, float thrA,
                                               evc_CueInfoArr& cueInfoArrA) const {
  // The short name passed to createCache must come back unchanged in the job result. A processor
  // that fails returns -1.
  return vcr_runOperation(vcr_CREATE_CLUSTERS, relatorA, thrA, minSimThrE, cueInfoArrA,
                          [this](float thrA2, vcr_CueInfoBase& baseA) {
                            vcr_ClustererCache table;
                            if (!createCache(thrA2, baseA, "createClusters", table)) return -1;
                            return createClusters(thrA2, baseA, table);
                          });
}

int32 vcr_DistributedClusterer::assignClusters(const evc_Relator& relatorA, float thrA,
                                               evc_CueInfoArr& cueInfoArrA) const {
  return vcr_runOperation(vcr_ASSIGN_CLUSTERS, relatorA, thrA, minSimThrE, cueInfoArrA,
                          [this](float thrA2, vcr_CueInfoBase& baseA) {
                            vcr_ClustererCache table;
                            if (!createCache(thrA2, baseA, "assignClusters", table)) return -1;
                            return assignClusters(thrA2, baseA, table);
                          });
}

int32 vcr_DistributedClusterer::mergeClusters(const evc_Relator& relatorA, float thrA,
                                              evc_CueInfoArr& cueInfoArrA) const {
  return vcr_runOperation(vcr_MERGE_CLUSTERS, relatorA, thrA, minSimThrE, cueInfoArrA,
                          [this](float thrA2, vcr_CueInfoBase& baseA) {
                            vcr_ClustererCache table;
                            if (!createCache(thrA2, baseA, "mergeClusters", table)) return -1;
                            return mergeClusters(thrA2, baseA, table);
                          });
}

float vcr_DistributedClusterer::proximity(float simA, float thrA, float maxThrA) {
  return vcr_proximity(simA, thrA, maxThrA);
}

// Starts from the table settings held in cacheE, if any. It builds the table through the
// processor, or locally when there is none, and then checks that the result answers this job and
// this function and covers the working set. memoryUsedE is then set to 8 bytes per cached value;
// for example, 1000 values give 8000.
bool vcr_DistributedClusterer::createCache(float thrA, const vcr_CueInfoBase& baseA,
                                           const ebs_String& functionA,
                                           vcr_ClustererCache& cacheA) const {
  if (!cacheE.empty()) {
    const vcr_ClustererCache* settings =
        ebs_objectAs<vcr_ClustererCache>(*cacheE.ptr(), distributedTableRow());
    if (settings == nullptr) {
      throw ert_Error("%s:\ninvalid cache object (%s)", kDistributedCache,
                      cacheE.ptr()->pid().name());
    }
    cacheA = *settings;
  }
  const vcr_DistributedClustererJob job(thrA, baseA, functionA, threadPoolE, threadsE);
  // The checks below read cacheA, the table this result was constructed on.
  vcr_DistributedClustererJobResult result(cacheA);
  if (processorPtrE == nullptr) {
    // With no processor, the result is created here on this thread pool.
    job.createPartialResult(0, 1, result);
  } else if (!processorPtrE->process(job, result)) {
    return false;
  }
  if (result.jobId() != job.jobId()) {
    throw ert_Error("%s:\njob ids differ (%lli vs. %lli)\n", kDistributedCache,
                    static_cast<long long>(result.jobId()), static_cast<long long>(job.jobId()));
  }
  if (!(result.functionName() == functionA)) {
    throw ert_Error("%s:\nfunction names differ (%s vs. %s)\n", kDistributedCache,
                    result.functionName().cStr(), functionA.cStr());
  }
  if (!cacheA.complete()) throw ert_Error("%s:\ncache is incomplete", kDistributedCache);
  if (cacheA.rows() != baseA.size()) {
    throw ert_Error("%s:\ncache rows (%i) do not match the working set (%i)\n", kDistributedCache,
                    cacheA.rows(), baseA.size());
  }
  // Symmetrized here because checkTable and vcr_ClustererCacheRows need each pair in both rows.
  if (!cacheA.symmetric()) cacheA.symmetrize();
  memoryUsedE = 8 * cacheA.cachedValues();
  return true;
}

int32 vcr_DistributedClusterer::createClusters(float thrA, vcr_CueInfoBase& baseA,
                                               const vcr_ClustererCache& cacheA) const {
  // Repeats the table check, because callers may pass a table from elsewhere.
  checkTable(baseA, cacheA,
             "int32 vcr_DistributedClusterer::createClusters( float thrA, vcr_CueInfoBase& "
             "cueInfoBaseA, const vcr_ClustererCache& cacheA ) const");
  vcr_densities(baseA, vcr_ClustererCacheRows(cacheA, baseA), thrA, maxSimThrE);
  ebs_IntArr candidates = vcr_candidates(baseA);
  // Seeding returns how many fixed candidates sit at the front; growth continues from there.
  const int32 seeds = sowClusters(cacheA, thrA, baseA, candidates);
  const int32 grown = growClusters(seeds, cacheA, thrA, baseA, candidates);
  return vcr_finishClusters(baseA, candidates, grown);
}

// pool is a working copy of the candidates. Each round drops pool entries whose density is exactly
// zero by swapping in the last entry, and it picks the densest of the rest as seed j. The round
// stops when none is above kNoDensity. Every neighbour in the seed's row is offered its cluster,
// and those still above kNoDensity are absorbed and have their rows withdrawn.
int32 vcr_DistributedClusterer::sowClusters(const vcr_ClustererCache& cacheA, float thrA,
                                            vcr_CueInfoBase& baseA, ebs_IntArr& candidatesA) const {
  const vcr_ClustererCacheRows rows(cacheA, baseA);
  std::vector<int32> pool(candidatesA.arrPtr(), candidatesA.arrPtr() + candidatesA.size());
  for (int32 j = 0; j < candidatesA.size(); ++j) {
    int32 seed = -1;
    size_t q = 0;
    while (q < pool.size()) {
      const int32 e = pool[q];
      if (baseA[e].densityE == 0.0f) {
        pool[q] = pool.back();
        pool.pop_back();
        continue;
      }
      // Strict comparison: among equal densities the first in pool order wins, and that order
      // shifts with the swap removals.
      if (seed < 0 || baseA[e].densityE > baseA[seed].densityE) seed = e;
      ++q;
    }
    if (seed < 0 || baseA[seed].densityE <= kNoDensity) break;
    baseA[seed].idE = j;
    baseA[seed].confidenceE = 1.0f;
    // Zeroed so the next scan drops the seed from pool.
    baseA[seed].densityE = 0.0f;
    baseA[seed].poolToClusterSimE = -1.0f;
    for (int32 e = 0; e < rows.count(seed); ++e) {
      const int32 m = rows.index(seed, e);
      offerCluster(baseA, m, seed, rows.sim(seed, e));
      if (!(baseA[m].densityE > kNoDensity)) continue;
      baseA[m].densityE = 0.0f;
      withdrawRow(baseA, rows, m, thrA, maxSimThrE);
    }
  }
  // Swaps every candidate for which fixed() holds into the front, without keeping their order. The
  // count is the position where growth starts.
  int32 seeds = 0;
  for (int32 q = 0; q < candidatesA.size(); ++q) {
    if (!baseA[candidatesA[q]].fixed()) continue;
    const int32 c = candidatesA[q];
    candidatesA[q] = candidatesA[seeds];
    candidatesA[seeds++] = c;
  }
  return seeds;
}

int32 vcr_DistributedClusterer::growClusters(int32 startA, const vcr_ClustererCache& cacheA,
                                             float thrA, vcr_CueInfoBase& baseA,
                                             ebs_IntArr& candidatesA) const {
  // Without repel groups the buffered fast growth is used; vcr_growClusters honours the groups.
  if (!baseA.repelling()) return fastGrowClusters(startA, cacheA, thrA, baseA, candidatesA);
  return vcr_growClusters(startA, vcr_ClustererCacheRows(cacheA, baseA), thrA, baseA, candidatesA);
}

// position maps each record to its slot in candidatesA, or to -1 for a non-candidate, and slots
// before pos hold fixed records. Each popped record that is still free is swapped into slot pos
// and fixed, and its row offers its cluster to unfixed neighbours. It returns pos, the length of
// the fixed front.
int32 vcr_DistributedClusterer::fastGrowClusters(int32 startA, const vcr_ClustererCache& cacheA,
                                                 float thrA, vcr_CueInfoBase& baseA,
                                                 ebs_IntArr& candidatesA) const {
  const vcr_ClustererCacheRows rows(cacheA, baseA);
  std::vector<int32> position(static_cast<size_t>(baseA.size()), -1);
  for (int32 q = 0; q < candidatesA.size(); ++q) position[candidatesA[q]] = q;
  vcr_IdxSimArr buffer;
  int32 pos = startA;
  while (pos < candidatesA.size()) {
    if (buffer.size() == 0) {
      // Fixed records carry -1. Because the threshold is clamped to 0 … 1, they never pass pool >=
      // thrA on a refill.
      for (int32 q = 0; q < candidatesA.size(); ++q) {
        const int32 b = candidatesA[q];
        const float pool = baseA[b].poolToClusterSimE;
        // A full buffer admits a link only above buffer[0].simE.
        if (pool >= thrA && (buffer.size() < kGrowthBuffer || pool > buffer[0].simE)) {
          vcr_IdxSim pair;
          pair.indexE = b;
          pair.simE = pool;
          buffer.fillUpdateBuf(pair, kGrowthBuffer);
        }
      }
      if (buffer.size() == 0) break;
    }
    const int32 c = buffer.popBuf().indexE;
    // Only candidates that are still free are fixed and moved.
    if (position[c] < pos) continue;
    baseA[c].poolToClusterSimE = -1.0f;
    // Example: with candidates [s, a, b, c], pos 1 and c popped from slot 3, c moves to slot 1 and
    // a to slot 3.
    const int32 from = position[c];
    const int32 displaced = candidatesA[pos];
    candidatesA[from] = displaced;
    position[displaced] = from;
    candidatesA[pos] = c;
    position[c] = pos;
    for (int32 e = 0; e < rows.count(c); ++e) {
      const int32 m = rows.index(c, e);
      const float s = rows.sim(c, e);
      // A neighbour takes c's cluster only when the new similarity beats its current link.
      if (baseA[m].fixed() || !(baseA[m].poolToClusterSimE < s)) continue;
      vcr_joinCluster(baseA, m, c, s);
      // Links that do not beat buffer[0] are not buffered now; the next refill scan finds them.
      if (buffer.size() > 0 && s > buffer[0].simE) {
        vcr_IdxSim pair;
        pair.indexE = m;
        pair.simE = s;
        buffer.testUpdateIncreasedSimBuf(pair, kGrowthBuffer);
      }
    }
    ++pos;
  }
  return pos;
}

int32 vcr_DistributedClusterer::assignClusters(float thrA, vcr_CueInfoBase& baseA,
                                               const vcr_ClustererCache& cacheA) const {
  checkTable(baseA, cacheA,
             "int32 vcr_DistributedClusterer::assignClusters( float thrA, vcr_CueInfoBase& "
             "cueInfoBaseA, const vcr_ClustererCache& cacheA ) const");
  // Growth chooses between the fast and the repel-aware form for each call.
  vcr_assignRecords(baseA, vcr_ClustererCacheRows(cacheA, baseA), thrA,
                    [&](int32 startA, ebs_IntArr& orderA) {
                      return growClusters(startA, cacheA, thrA, baseA, orderA);
                    });
  return 0;
}

int32 vcr_DistributedClusterer::mergeClusters(float thrA, vcr_CueInfoBase& baseA,
                                              const vcr_ClustererCache& cacheA) const {
  checkTable(baseA, cacheA, kDistributedMerge);
  // createCache on the representatives overwrites memoryUsedE, so the earlier value is kept and
  // the larger one restored below.
  const int64 usedBefore = memoryUsedE;
  vcr_clusterDensities(baseA, vcr_ClustererCacheRows(cacheA, baseA), thrA, maxSimThrE);
  vcr_CueInfoBase representatives;
  ebs_IntArr records;
  vcr_representatives(baseA, representatives, records, kDistributedMerge);
  vcr_ClustererCache table;
  // The name must be "createClusters" because the result's function name is checked against it.
  if (!createCache(thrA, representatives, "createClusters", table)) return -1;
  // The representatives get their new clusters here; joinClusters maps those back onto the
  // original clusters.
  createClusters(thrA, representatives, table);
  if (usedBefore > memoryUsedE) memoryUsedE = usedBefore;
  vcr_joinClusters(baseA, representatives, records);
  return 0;
}
