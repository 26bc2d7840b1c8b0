/*
 * Implements two relators that keep their clustering and cluster-comparison operations inside the
 * relator object. vfr_AdvancedSowGrowRelator forwards createClusters and assignClusters to the
 * shared sow-grow functions with its own settings, and builds a fresh vfr_StdClusterRelator for
 * each comparison. vfr_SowGrowClusterRelator clusters on its own over a full similarity matrix. It
 * seeds where links above the seed threshold are densest and grows members by the strongest
 * remaining link. It then drops one-member clusters, splits oversized ones and ranks the cluster
 * numbers into ids after the greatest existing id. Both write their settings after a version
 * header, and reading either of them throws.
 */
#include "vision/zendrik_legacy/vfr/RetiredRelators.h"

#include <algorithm>
#include <map>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/ClusterRelators.h"

namespace {

// Written as the version of both records; the text record shows it as 1.00.
constexpr int32 kRetiredVersion = 100;

// These class rows serve both as pid() and as the class that operator=(const ebs_Object&)
// requires.
const ebs_ClassId& sowGrowClusterRelatorRow() { return vfr_classIdArrG[0x31]; }
const ebs_ClassId& advancedSowGrowRelatorRow() { return vfr_classIdArrG[0x32]; }

// Signatures used as the names in thrown errors, so failures inside the shared sow-grow code name
// this class's method.
constexpr const char* kAdvancedCreate =
    "int32 vfr_AdvancedSowGrowRelator::createClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA ) const";
constexpr const char* kAdvancedAssign =
    "int32 vfr_AdvancedSowGrowRelator::assignClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA ) const";
constexpr const char* kDenseCreate =
    "int32 vfr_SowGrowClusterRelator::createClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA ) const";
constexpr const char* kDenseAssign =
    "int32 vfr_SowGrowClusterRelator::assignClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA ) const";

// The comparisons of the cluster relator with the settings; pairs compare
// by the first cue's own sim (the base relator's).
vfr_StdClusterRelator clusterComparer(const vfr_AdvancedSowGrowRelator& relatorA) {
  // A fresh comparer is built for each call, and only the three comparison settings are copied
  // into it; everything else keeps vfr_StdClusterRelator's defaults.
  vfr_StdClusterRelator comparer;
  comparer.comparePairsCap(relatorA.comparePairsCapE);
  comparer.compareClustersNorm(relatorA.compareClustersNormE);
  comparer.compareToClusterNorm(relatorA.compareToClusterNormE);
  return comparer;
}

void checkIdEntries(const ebs_ObjectCollection& cueArrA, const ebs_IntArr& idArrA,
                    const char* functionA) {
  // A size mismatch throws before any similarity is computed or any id is touched; 2 entries for 3
  // cues gives "idArrA holds 2 entries for 3 cues".
  if (idArrA.size() != cueArrA.size()) {
    throw ert_Error("%s:\nidArrA holds %i entries for %i cues", functionA, idArrA.size(),
                    cueArrA.size());
  }
}

// The full similarity matrix of the cues (indices into the collection):
// entry i * n + j, 1 on the diagonal.
std::vector<float> denseSims(const ebs_ObjectCollection& cueArrA, const std::vector<int32>& cuesA,
                             const evc_Relator& relatorA, const char* functionA) {
  const size_t n = cuesA.size();
  // Only the upper triangle goes through relatorA and is mirrored, so sim is called n*(n-1)/2
  // times and the matrix is symmetric whether or not sim is; the diagonal stays 1.
  std::vector<float> sims(n * n, 1.0f);
  for (size_t i = 0; i < n; ++i) {
    const evc_Cue& cue = vfr_cueAt(cueArrA, cuesA[i], functionA);
    for (size_t j = i + 1; j < n; ++j) {
      const float s = relatorA.sim(cue, vfr_cueAt(cueArrA, cuesA[j], functionA));
      sims[i * n + j] = s;
      sims[j * n + i] = s;
    }
  }
  return sims;
}

// Removes entry iA of the list, its slot taking the last entry.
template <class T>
void takeOut(std::vector<T>& listA, size_t iA) {
  // Order is not kept: takeOut(1) on {a,b,c} leaves {a,c}. Callers that remove inside a loop walk
  // backwards, so the entry moved into the slot has already been visited.
  listA[iA] = listA.back();
  listA.pop_back();
}

}  // namespace

// ---------------------------------------------------------------------------
// vfr_AdvancedSowGrowRelator

vfr_AdvancedSowGrowRelator::vfr_AdvancedSowGrowRelator(const vfr_AdvancedSowGrowRelator& relatorA)
    : vfr_AdvancedSowGrowRelator() {
  *this = relatorA;
}

vfr_AdvancedSowGrowRelator::vfr_AdvancedSowGrowRelator(const ebs_Object& objectA)
    : vfr_AdvancedSowGrowRelator() {
  *this = objectA;
}

// ebs_assignAs checks objectA against this class's row and throws for another class; assigning a
// vfr_SowGrowClusterRelator here fails with "cannot convert class".
ebs_Object& vfr_AdvancedSowGrowRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_AdvancedSowGrowRelator>(
      *this, objectA, advancedSowGrowRelatorRow(),
      "ebs_Object& vfr_AdvancedSowGrowRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfr_AdvancedSowGrowRelator::operator=(const evc_Relator& relatorA) {
  // Routed through the ebs_Object overload so the same class check applies to any relator passed
  // in.
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfr_AdvancedSowGrowRelator& vfr_AdvancedSowGrowRelator::operator=(
    const vfr_AdvancedSowGrowRelator& relatorA) {
  sowGrowE = relatorA.sowGrowE;
  comparePairsCapE = relatorA.comparePairsCapE;
  compareClustersNormE = relatorA.compareClustersNormE;
  compareToClusterNormE = relatorA.compareToClusterNormE;
  return *this;
}

const ebs_ClassId& vfr_AdvancedSowGrowRelator::pid() const { return advancedSowGrowRelatorRow(); }

esm_OutStream& vfr_AdvancedSowGrowRelator::write(esm_OutStream& outA) const {
  // The base part comes first, then the version header, then the fields; the text keys are padded
  // so the values line up in one column.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRetiredVersion, true);
  ebs_writeField(outA, "sim thr =                    ", sowGrowE.simThrE);
  ebs_writeField(outA, "max sim thr =                ", sowGrowE.maxSimThrE);
  ebs_writeField(outA, "fuse thr =                   ", sowGrowE.fuseThrE);
  ebs_writeField(outA, "create clusters pairs cap =  ", sowGrowE.createPairsCapE);
  ebs_writeField(outA, "assign clusters pairs cap =  ", sowGrowE.assignPairsCapE);
  ebs_writeField(outA, "compare clusters pairs cap = ", comparePairsCapE);
  // Text records write the norms through operator<<, binary records through vfr_write.
  if (outA.ascii()) {
    outA.write("compare clusters norm =      ");
    outA << compareClustersNormE;
    outA.write("\ncompare to cluster norm =    ");
    outA << compareToClusterNormE;
    outA.write('\n');
  } else {
    vfr_write(outA, compareClustersNormE);
    vfr_write(outA, compareToClusterNormE);
  }
  return outA;
}

// Throws unconditionally without touching the stream or the settings, so any module file holding
// this class fails to load.
esm_InStream& vfr_AdvancedSowGrowRelator::read(esm_InStream&) {
  throw ert_Error(
      "%s:\nvfr_AdvancedSowGrowRelator is deprecated and can no longer be used.\n\nIf this error "
      "occurs while loading relator module RELstd_101, please switch\nto RELstd_102. For "
      "questions contact \n\n",
      "esm_InStream& vfr_AdvancedSowGrowRelator::read( esm_InStream& inA )");
}

int32 vfr_AdvancedSowGrowRelator::createClusters(const ebs_ObjectCollection& cueArrA,
                                                 const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                                 float thrA, int32 maxClusterSizeA) const {
  // The shared sow-grow code runs with this object's settings; the signature string names this
  // method in that code's errors.
  return vfr_sowGrowCreateClusters(sowGrowE, kAdvancedCreate, cueArrA, relatorA, idArrA, thrA,
                                   maxClusterSizeA);
}

int32 vfr_AdvancedSowGrowRelator::assignClusters(const ebs_ObjectCollection& cueArrA,
                                                 const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                                 float thrA) const {
  return vfr_sowGrowAssignClusters(sowGrowE, kAdvancedAssign, cueArrA, relatorA, idArrA, thrA);
}

float vfr_AdvancedSowGrowRelator::compareClusters(const ebs_ObjectCollection& cluster1A,
                                                  const ebs_ObjectCollection& cluster2A) const {
  // This method takes no relator from the caller, so a default-constructed evc_Relator is handed
  // over as the pair relator.
  return clusterComparer(*this).compareClusters(evc_Relator(), cluster1A, cluster2A);
}

float vfr_AdvancedSowGrowRelator::compareToCluster(const evc_Cue& cueA,
                                                   const ebs_ObjectCollection& clusterA) const {
  return clusterComparer(*this).compareToCluster(evc_Relator(), cueA, clusterA);
}

// ---------------------------------------------------------------------------
// vfr_SowGrowClusterRelator

vfr_SowGrowClusterRelator::vfr_SowGrowClusterRelator(const vfr_SowGrowClusterRelator& relatorA)
    : vfr_SowGrowClusterRelator() {
  *this = relatorA;
}

vfr_SowGrowClusterRelator::vfr_SowGrowClusterRelator(const ebs_Object& objectA)
    : vfr_SowGrowClusterRelator() {
  *this = objectA;
}

ebs_Object& vfr_SowGrowClusterRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_SowGrowClusterRelator>(
      *this, objectA, sowGrowClusterRelatorRow(),
      "ebs_Object& vfr_SowGrowClusterRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfr_SowGrowClusterRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfr_SowGrowClusterRelator& vfr_SowGrowClusterRelator::operator=(
    const vfr_SowGrowClusterRelator& relatorA) {
  minSowSimThrE = relatorA.minSowSimThrE;
  maxSowSimThrE = relatorA.maxSowSimThrE;
  growSimThrE = relatorA.growSimThrE;
  return *this;
}

const ebs_ClassId& vfr_SowGrowClusterRelator::pid() const { return sowGrowClusterRelatorRow(); }

esm_OutStream& vfr_SowGrowClusterRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRetiredVersion, true);
  ebs_writeField(outA, "min sow sim thr = ", minSowSimThrE);
  ebs_writeField(outA, "max sow sim thr = ", maxSowSimThrE);
  ebs_writeField(outA, "grow sim thr =    ", growSimThrE);
  return outA;
}

// Throws unconditionally, like the other class's read; neither the stream nor the three thresholds
// are touched.
esm_InStream& vfr_SowGrowClusterRelator::read(esm_InStream&) {
  throw ert_Error(
      "%s:\nvfr_SowGrowClusterRelator is deprecated and can no longer be used.\n\nIf this error "
      "occurs while loading relator module RELstd_100, please switch\nto RELstd_102. For "
      "questions contact \n\n",
      "esm_InStream& vfr_SowGrowClusterRelator::read( esm_InStream& inA )");
}

int32 vfr_SowGrowClusterRelator::createClusters(const ebs_ObjectCollection& cueArrA,
                                                const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                                float thrA, int32 maxClusterSizeA) const {
  // The size check runs before the loop below indexes idArrA by cue index.
  checkIdEntries(cueArrA, idArrA, kDenseCreate);
  // Only cues with a negative id take part. From here on, local index k means cue unassigned[k],
  // and sims, members and pool all hold local indices.
  std::vector<int32> unassigned;
  for (int32 i = 0; i < cueArrA.size(); ++i) {
    if (idArrA[i] < 0) unassigned.push_back(i);
  }
  const size_t n = unassigned.size();
  // A threshold of 0 or more replaces both the seed and the grow threshold; a negative one takes
  // minSowSimThr and growSimThr (0.7 each by default). The upper seed threshold always comes from
  // maxSowSimThr.
  const float t = thrA >= 0.0f ? thrA : minSowSimThrE;
  const float g = thrA >= 0.0f ? thrA : growSimThrE;
  const float m = maxSowSimThrE;
  const std::vector<float> sims = denseSims(cueArrA, unassigned, relatorA, kDenseCreate);
  auto s = [&](int32 iA, int32 jA) { return sims[static_cast<size_t>(iA) * n + jA]; };

  // Seeds where the links above t are densest; near-duplicates count
  // little.
  std::vector<int32> candidates(n);
  // pool holds every cue not yet in a cluster, while candidates holds only the cues still allowed
  // to become seeds.
  std::vector<int32> pool(n);
  for (size_t i = 0; i < n; ++i) candidates[i] = pool[i] = static_cast<int32>(i);
  std::vector<int32> members;
  // members[i] is a cue and numbers[i] its cluster number. A seed gets the member count at the
  // time it is chosen, so seeds are numbered 0, 1, 2 in order.
  std::vector<int32> numbers;
  while (!candidates.empty()) {
    float best = 0.0f;
    size_t chosen = 0;
    // A candidate's score sums (link - t) over the other candidates, and links above m are damped
    // by (1 - link), with a floor of 0.01. With t = 0.7 and three cues at 0.8, each scores 2 * 0.1
    // = 0.2. With m = 0.98, a link of 0.99 adds only 0.29 * 0.01.
    for (size_t p = 0; p < candidates.size(); ++p) {
      float score = 0.0f;
      for (size_t q = 0; q < candidates.size(); ++q) {
        if (q == p) continue;
        const float link = s(candidates[p], candidates[q]);
        float weight = std::max(0.0f, link - t);
        if (link > m) weight *= std::max(0.01f, 1.0f - link);
        score += weight;
      }
      // The comparison is strictly greater, so on equal scores the earliest candidate wins; in the
      // three-cue case cue 0 seeds.
      if (score > best) {
        best = score;
        chosen = p;
      }
    }
    // Seeding ends when no candidate has a link above t; two cues at 0.6 with t = 0.7 both score 0
    // and form no cluster.
    if (!(best > 0.0f)) break;
    const int32 seed = candidates[chosen];
    numbers.push_back(static_cast<int32>(members.size()));
    members.push_back(seed);
    // The seed leaves the pool by swap, which reorders it: removing 0 from {0,1,2,3} leaves
    // {3,1,2}, and growth meets equal links in that order.
    takeOut(pool, static_cast<size_t>(std::find(pool.begin(), pool.end(), seed) - pool.begin()));
    // The seed leaves with its links above t (itself too, whatever its own
    // similarity: a threshold of 1 or more must not choose it again).
    for (size_t p = candidates.size(); p-- > 0;) {
      // Linked cues leave the candidates but stay in the pool, so they can still grow onto this
      // seed or another one.
      if (candidates[p] == seed || s(seed, candidates[p]) > t) takeOut(candidates, p);
    }
  }

  // Growing: always the strongest link of a member to a candidate.
  while (!pool.empty()) {
    // bestMember stays members.size() when no member has a link above -1, and that includes the
    // case where no seed was found at all.
    float best = -1.0f;
    size_t bestMember = members.size();
    size_t bestCandidate = 0;
    // Grown cues are members too, so later cues can attach through them and chain away from the
    // seed.
    for (size_t i = 0; i < members.size(); ++i) {
      for (size_t j = 0; j < pool.size(); ++j) {
        const float link = s(members[i], pool[j]);
        if (link > best) {
          best = link;
          bestMember = i;
          bestCandidate = j;
        }
      }
    }
    // Growth stops at the first best link that is not above g; every cue left in the pool keeps
    // its negative id.
    if (bestMember == members.size() || !(best > g)) break;
    members.push_back(pool[bestCandidate]);
    // The new member takes the cluster number of the member it linked to.
    numbers.push_back(numbers[bestMember]);
    takeOut(pool, bestCandidate);
  }

  // One-member clusters are dissolved.
  std::map<int32, int32> counts;
  // Counts are taken once, and numbers do not change while members are removed. A seed with
  // nothing grown onto it is therefore dropped, and its cue keeps its negative id.
  for (int32 number : numbers) ++counts[number];
  for (size_t i = members.size(); i-- > 0;) {
    if (counts[numbers[i]] == 1) {
      takeOut(members, i);
      takeOut(numbers, i);
    }
  }

  // Oversized clusters are split into parts of at most the maximum size.
  if (maxClusterSizeA > 0 && !members.empty()) {
    // k is one past the largest number. New numbers are handed out from k upward so they never
    // collide with numbers not yet processed, and at the end they are shifted down by k.
    const int32 k = *std::max_element(numbers.begin(), numbers.end()) + 1;
    int32 next = k;
    for (int32 x = 0; x < k; ++x) {
      const int32 c = static_cast<int32>(std::count(numbers.begin(), numbers.end(), x));
      int32 parts = 1;
      if (c > maxClusterSizeA) {
        // parts = ceil(c / max), and members are dealt round-robin in member order. Four members
        // 0,3,2,1 with a maximum of 2 give parts = 2 and numbers next, next+1, next, next+1, so
        // cues 0 and 2 share one part and cues 3 and 1 the other.
        parts = c / maxClusterSizeA + (c % maxClusterSizeA != 0 ? 1 : 0);
        int32 r = 0;
        for (int32& number : numbers) {
          if (number == x) number = next + (r++ % parts);
        }
      } else {
        for (int32& number : numbers) {
          if (number == x) number = next;
        }
      }
      // A number freed by a dissolved cluster still uses up a slot here; the ranking below closes
      // such gaps.
      next += parts;
    }
    for (int32& number : numbers) number -= k;
  }

  // Numbers become ranks, after the greatest id already present.
  std::vector<int32> distinct = numbers;
  // After sorting and removing duplicates, each member's id is base plus the rank of its number,
  // so the new ids run contiguously from base.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  int32 base = 0;
  // base is one past the greatest id in idArrA, or 0 when no id is 0 or more. With an existing id
  // of 2, the new clusters become 3 and 4.
  for (int32 i = 0; i < idArrA.size(); ++i) base = std::max(base, idArrA[i] + 1);
  for (size_t i = 0; i < members.size(); ++i) {
    const int32 index = unassigned[members[i]];
    if (idArrA[index] >= 0) throw ert_Error("%s: internal error", kDenseCreate);
    idArrA[index] =
        base + static_cast<int32>(std::lower_bound(distinct.begin(), distinct.end(), numbers[i]) -
                                  distinct.begin());
  }
  // Returns the number of new clusters, which is 0 when no seed was found.
  return static_cast<int32>(distinct.size());
}

int32 vfr_SowGrowClusterRelator::assignClusters(const ebs_ObjectCollection& cueArrA,
                                                const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                                float thrA) const {
  checkIdEntries(cueArrA, idArrA, kDenseAssign);
  // Unlike createClusters, the matrix here covers every cue so that assigned cues can act as
  // partners; its size grows with all cues, not only the unassigned ones.
  const int32 n = cueArrA.size();
  std::vector<int32> all(n);
  for (int32 i = 0; i < n; ++i) all[i] = i;
  const std::vector<float> sims = denseSims(cueArrA, all, relatorA, kDenseAssign);
  std::vector<int32> candidates = all;
  std::vector<int32> assigned;
  // A backward loop with swap-removal splits the cues into assigned ones (id 0 or more) and
  // candidates.
  for (size_t p = candidates.size(); p-- > 0;) {
    if (idArrA[candidates[p]] >= 0) {
      assigned.push_back(candidates[p]);
      takeOut(candidates, p);
    }
  }
  const float threshold = thrA >= 0.0f ? thrA : growSimThrE;
  int32 attached = 0;
  // The loop stops when nothing is left to attach or no cluster exists to attach to; with no
  // assigned cue, nothing changes and 0 is returned.
  while (!candidates.empty() && !assigned.empty()) {
    float best = -1.0f;
    size_t bestCandidate = 0;
    int32 partner = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
      for (int32 other : assigned) {
        const float link = sims[static_cast<size_t>(candidates[i]) * n + other];
        // The comparison is strictly greater, so on ties the first candidate and the first partner
        // in assigned order win.
        if (link > best) {
          best = link;
          bestCandidate = i;
          partner = other;
        }
      }
    }
    // A link equal to the threshold still attaches: at 0.7, a link of 0.7 joins but 0.69 does not.
    if (partner < 0 || best < threshold) break;
    const int32 cue = candidates[bestCandidate];
    if (idArrA[cue] >= 0 || idArrA[partner] < 0) {
      throw ert_Error("%s: internal error", kDenseAssign);
    }
    // The cue joins assigned at once, so a later candidate can link to it and inherit the same id.
    idArrA[cue] = idArrA[partner];
    assigned.push_back(cue);
    takeOut(candidates, bestCandidate);
    ++attached;
  }
  return attached;
}
