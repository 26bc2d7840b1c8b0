/*
 * Implements weighted hits and the logger that clusters them. log keeps hitsE in logging order and
 * orderE as a weight-sorted index over it. Each new hit links to its nearest strictly heavier hit
 * within the collect distance, and lighter hits move their link to the new hit when it is nearer,
 * so every link points to a hit earlier in the order. cluster depends on this: walking the order
 * heaviest first, it meets each parent before its children, so a single step reaches the root.
 * Both readers parse into copies and commit only after the whole record has been read.
 */
#include "vision/zendrik_legacy/vlf/HitLogger.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& hitRow() { return vlf_classIdArrG[30]; }
const ebs_ClassId& hitLoggerRow() { return vlf_classIdArrG[31]; }

constexpr int32 kHitVersion = 100;
constexpr int32 kHitLoggerVersion = 100;

}  // namespace

// ---------------------------------------------------------------------------
// vlf_Hit

vlf_Hit::vlf_Hit(const vlf_Hit& hitA) : vlf_Hit() { *this = hitA; }

vlf_Hit::vlf_Hit(const ebs_Object& objectA) : vlf_Hit() { *this = objectA; }

vlf_Hit::vlf_Hit(const ets_FloatVec& vecA, float weightA) : vlf_Hit() {
  vecE = vecA;
  weightE = weightA;
}

vlf_Hit::vlf_Hit(const ets_Float2DVec& posA, float weightA) : vlf_Hit() {
  vecE.size(2, false);
  vecE[0] = posA.xE;
  vecE[1] = posA.yE;
  weightE = weightA;
}

vlf_Hit::vlf_Hit(const ets_Float3DVec& posA, float weightA) : vlf_Hit() {
  vecE.size(3, false);
  vecE[0] = posA.xE;
  vecE[1] = posA.yE;
  vecE[2] = posA.zE;
  weightE = weightA;
}

ebs_Object& vlf_Hit::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, hitRow(),
                      "ebs_Object& vlf_Hit::operator=( const ebs_Object& objectA ) ");
}

bool vlf_Hit::operator==(const ebs_Object& objectA) const { return objectA.pid().is(hitRow()); }

const ebs_ClassId& vlf_Hit::pid() const { return hitRow(); }

vlf_Hit& vlf_Hit::operator=(const vlf_Hit& hitA) {
  if (this == &hitA) return *this;
  vecE = hitA.vecE;
  weightE = hitA.weightE;
  parentIdxE = hitA.parentIdxE;
  parentDevE = hitA.parentDevE;
  clusterIdE = hitA.clusterIdE;
  return *this;
}

esm_OutStream& vlf_Hit::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kHitVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "vec =        ", vecE);
  ebs_writeField(outA, "weight =     ", weightE);
  ebs_writeField(outA, "parent idx = ", parentIdxE);
  ebs_writeField(outA, "parent dev = ", parentDevE);
  ebs_writeField(outA, "cluster id = ", clusterIdE);
  ebs_endBlock(outA);
  return outA;
}

// The copy starts from the current values, so a text record that omits a key keeps that field, and
// an exception thrown mid-read leaves the hit untouched.
esm_InStream& vlf_Hit::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kHitVersion, true);
  vlf_Hit next(*this);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "vec", next.vecE);
      ebs_readBlockField(inA, "weight", next.weightE);
      ebs_readBlockField(inA, "parent idx", next.parentIdxE);
      ebs_readBlockField(inA, "parent dev", next.parentDevE);
      ebs_readBlockField(inA, "cluster id", next.clusterIdE);
    });
  } else {
    next.vecE.read(inA);
    inA.read(next.weightE);
    inA.read(next.parentIdxE);
    inA.read(next.parentDevE);
    inA.read(next.clusterIdE);
  }
  *this = next;
  return inA;
}

// ---------------------------------------------------------------------------
// vlf_HitLogger

vlf_HitLogger::vlf_HitLogger()
    : collectDistanceE(0.0f),
      pruneDistanceE(-1.0f),
      minWeightE(-FLT_MAX),
      preAllocE(16),
      initializedE(false),
      devFunctionE(nullptr) {}

vlf_HitLogger::vlf_HitLogger(const vlf_HitLogger& loggerA) : vlf_HitLogger() { *this = loggerA; }

vlf_HitLogger::vlf_HitLogger(const ebs_Object& objectA) : vlf_HitLogger() { *this = objectA; }

ebs_Object& vlf_HitLogger::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, hitLoggerRow(),
                      "ebs_Object& vlf_HitLogger::operator=( const ebs_Object& objectA ) ");
}

bool vlf_HitLogger::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(hitLoggerRow());
}

const ebs_ClassId& vlf_HitLogger::pid() const { return hitLoggerRow(); }

// The target keeps its own deviation function; through the copy constructor this means none, so a
// copy measures with the squared distance.
vlf_HitLogger& vlf_HitLogger::operator=(const vlf_HitLogger& loggerA) {
  if (this == &loggerA) return *this;
  reset();
  collectDistanceE = loggerA.collectDistanceE;
  pruneDistanceE = loggerA.pruneDistanceE;
  minWeightE = loggerA.minWeightE;
  preAllocE = loggerA.preAllocE;
  return *this;
}

esm_OutStream& vlf_HitLogger::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kHitLoggerVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "collect distance = ", collectDistanceE);
  ebs_writeField(outA, "prune distance =   ", pruneDistanceE);
  ebs_writeField(outA, "min weight =       ", minWeightE);
  ebs_writeField(outA, "pre alloc =        ", preAllocE);
  ebs_endBlock(outA);
  return outA;
}

// A malformed value throws before the commit below, so the settings stay as they were; the final
// reset drops any held hits and clusters.
esm_InStream& vlf_HitLogger::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kHitLoggerVersion, true);
  float collectDistance = collectDistanceE;
  float pruneDistance = pruneDistanceE;
  float minWeight = minWeightE;
  int32 preAlloc = preAllocE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "collect distance", collectDistance);
      ebs_readBlockField(inA, "prune distance", pruneDistance);
      ebs_readBlockField(inA, "min weight", minWeight);
      ebs_readBlockField(inA, "pre alloc", preAlloc);
    });
  } else {
    inA.read(collectDistance);
    inA.read(pruneDistance);
    inA.read(minWeight);
    inA.read(preAlloc);
  }
  collectDistanceE = collectDistance;
  pruneDistanceE = pruneDistance;
  minWeightE = minWeight;
  preAllocE = preAlloc;
  reset();
  return inA;
}

// Example: pre alloc 2000000000 reserves 4096 and -5 reserves none. Storage only ever grows;
// sizing back to zero empties the arrays for the appends that follow.
void vlf_HitLogger::init() {
  int32 reserve = preAllocE < 0 ? 0 : preAllocE;
  if (reserve > vlf_MAX_LOGGED_HITS) reserve = vlf_MAX_LOGGED_HITS;
  if (reserve > hitsE.allocatedSize()) hitsE.size(reserve, false);
  if (reserve > orderE.allocatedSize()) orderE.size(reserve, false);
  hitsE.size(0, false);
  orderE.size(0, false);
  initializedE = true;
}

void vlf_HitLogger::reset() {
  if (!initializedE) init();
  hitsE.size(0, false);
  orderE.size(0, false);
  clusterSizesE.size(0, false);
  clustersE.size(0, false);
}

// Example: (0, 0) and (1, 0, 0) are compared over two elements, giving 1; the sum is accumulated
// in double.
float vlf_HitLogger::dev(const vlf_Hit& hit1A, const vlf_Hit& hit2A) const {
  if (devFunctionE != nullptr) return devFunctionE(hit1A, hit2A);
  const int32 n = hit1A.vecE.size() < hit2A.vecE.size() ? hit1A.vecE.size() : hit2A.vecE.size();
  double sum = 0.0;
  for (int32 i = 0; i < n; ++i) {
    const float d = hit1A.vecE[i] - hit2A.vecE[i];
    sum += d * d;
  }
  return static_cast<float>(sum);
}

// Every link points to a hit earlier in the order, so nothing links to the lightest. To keep hitsE
// contiguous, the hit stored last moves into the freed slot, and every parent link and order entry
// naming its old index is renamed.
void vlf_HitLogger::dropLightest() {
  const int32 last = hitsE.size() - 1;
  const int32 victim = orderE[last];
  orderE.size(last, true);
  if (victim != last) {
    hitsE[victim] = hitsE[last];
    for (int32 i = 0; i < last; ++i) {
      if (hitsE[i].parentIdxE == last) hitsE[i].parentIdxE = victim;
      if (orderE[i] == last) orderE[i] = victim;
    }
  }
  hitsE.size(last, true);
}

void vlf_HitLogger::log(const vlf_Hit& hitA) {
  if (!initializedE) init();
  // A clustered collection with at least one cluster is discarded before the min weight check, so
  // even an ignored hit starts a new collection; a cluster() that returned 0 leaves the collection
  // open.
  if (clustersE.size() > 0) reset();
  if (minWeightE > hitA.weightE) return;
  if (hitsE.size() >= vlf_MAX_LOGGED_HITS) {
    // When the logger is full, a tie with the lightest hit loses and the new hit is dropped.
    if (!(hitA.weightE > hitsE[orderE[hitsE.size() - 1]].weightE)) return;
    dropLightest();
  }
  const int32 n = hitsE.size();
  ebs_appendElement(hitsE, hitA);
  vlf_Hit& hit = hitsE[n];
  // The hit starts as its own root with collect distance squared as the bound, and only a strictly
  // smaller deviation links. With the squared distance, collect 0 (the default) therefore links
  // nothing.
  hit.parentDevE = collectDistanceE * collectDistanceE;
  hit.parentIdxE = n;

  int32 p = 0;
  // Scans only the strictly heavier hits, heaviest first, keeping the nearest; p stops at the
  // first hit of equal or lower weight, so the new hit goes ahead of equal weights.
  for (; p < n && hitsE[orderE[p]].weightE > hitA.weightE; ++p) {
    const int32 e = orderE[p];
    const float d = dev(hit, hitsE[e]);
    if (hit.parentDevE > d) {
      hit.parentIdxE = e;
      hit.parentDevE = d;
    }
  }

  // Shifts the equal and lighter hits down one place to open slot p and relinks each to the new
  // hit when it is strictly nearer. For example, with collect 2, (1,0) weight 2 logged before
  // (0,0) weight 3 is relinked to it at deviation 1 < 4, giving the same links as the reverse
  // order.
  ebs_appendElement<int32>(orderE, n);
  for (int32 j = n; j > p; --j) {
    const int32 e = orderE[j - 1];
    orderE[j] = e;
    const float d = dev(hit, hitsE[e]);
    if (hitsE[e].parentDevE > d) {
      hitsE[e].parentIdxE = n;
      hitsE[e].parentDevE = d;
    }
  }
  orderE[p] = n;
}

int32 vlf_HitLogger::cluster() {
  clusterSizesE.size(0, false);
  const int32 n = hitsE.size();
  if (n == 0) {
    clustersE.size(0, false);
    return 0;
  }
  // Example: prune 1.5 gives a threshold of 2.25, and a negative prune distance keeps every
  // member.
  const float threshold = pruneDistanceE >= 0.0f ? pruneDistanceE * pruneDistanceE : FLT_MAX;

  int32 k = 0;
  for (int32 j = 0; j < n; ++j) {
    const int32 i = orderE[j];
    vlf_Hit& hit = hitsE[i];
    if (hit.parentIdxE == i) {
      hit.clusterIdE = k;
      clusterSizesE.add(1);
      ++k;
      continue;
    }
    // The parent came earlier in the order, so its parentIdxE already names a root. A pruned hit
    // still points at that root, so its own children resolve past it.
    const int32 root = hitsE[hit.parentIdxE].parentIdxE;
    hit.parentIdxE = root;
    hit.clusterIdE = hitsE[root].clusterIdE;
    hit.parentDevE = dev(hit, hitsE[root]);
    // Example with collect 1.2 and prune 1.5: hits at x 0, 1, 2 with weights 3, 2, 1 chain 2 -> 1
    // -> 0. The third lies 4 from the root, over 2.25, so it gets cluster -1 while keeping
    // parentIdxE 0 and parentDevE 4.
    if (threshold >= hit.parentDevE) {
      ++clusterSizesE[hit.clusterIdE];
    } else {
      hit.clusterIdE = -1;
    }
  }

  // Member lists grow only when too small and are then emptied. Filling them in order-walk order
  // puts each root first and the rest by descending weight.
  clustersE.size(k, false);
  for (int32 c = 0; c < k; ++c) {
    if (clusterSizesE[c] > clustersE[c].allocatedSize()) clustersE[c].size(clusterSizesE[c], false);
    clustersE[c].size(0, false);
  }
  for (int32 j = 0; j < n; ++j) {
    const int32 i = orderE[j];
    if (hitsE[i].clusterIdE != -1) clustersE[hitsE[i].clusterIdE].add(i);
  }
  return k;
}

vlf_Hit vlf_HitLogger::avgHit(int32 clusterIndexA) const {
  if (clusterIndexA < 0 || clusterIndexA >= clustersE.size()) {
    throw ert_Error("%s:\nindex out of range",
                    "vlf_Hit vlf_HitLogger::avgHit( int32 clusterIndexA ) const");
  }
  const ebs_IntArr& members = clustersE[clusterIndexA];
  const vlf_Hit& root = hitsE[members[0]];
  ets_FloatVec acc;
  float weight = root.weightE;
  // Offsets from the root, weighted and then divided by the total weight, equal the weighted mean.
  // Example: root (0,0) weight 3 with (1,0) weight 2 gives (1 x 2) / 5 = 0.4 and weight 5. A
  // non-positive total skips the division.
  for (int32 m = 1; m < members.size(); ++m) {
    const vlf_Hit& member = hitsE[members[m]];
    acc += (member.vecE - root.vecE) * member.weightE;
    weight += member.weightE;
  }
  if (weight > 0.0f) acc *= 1.0f / weight;
  return vlf_Hit(acc + root.vecE, weight);
}
