/*
 * Clusters cues by similarity for two clusterer classes and two free functions, all of which hand
 * the work to a SowGrow built for each call. createClusters takes the cues without an id, splits
 * them into blocks sized by the create pairs cap, and in each block builds a sparse graph of pairs
 * above the threshold, picks seeds, grows clusters from them, then fuses, cleans and splits them.
 * assignClusters grows the existing clusters into unassigned cues, in blocks sized by the assign
 * pairs cap. The stamped variant uses image stamps to keep cues of one image apart unless they are
 * very similar.
 */
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"

namespace {

// Written and required by both clusterer classes' records.
constexpr int32 kSowGrowVersion = 100;
// Lowest float, so any real similarity beats it as a best link.
constexpr float kNoLink = -FLT_MAX;
// Signatures used in error messages; the stamped flag picks which pair names the checks.
constexpr const char* kSowGrowCreate =
    "int32 vfr_SowGrowClusterer::createClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA ) const";
constexpr const char* kStampCreate =
    "int32 vfr_SowGrowStampClusterer::createClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA ) const";
constexpr const char* kSowGrowAssign =
    "int32 vfr_SowGrowClusterer::assignClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA ) const";
constexpr const char* kStampAssign =
    "int32 vfr_SowGrowStampClusterer::assignClusters( const ebs_ObjectCollection& cueArrA, const "
    "evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA ) const";

// The work of one clustering call: the settings, whether image stamps keep
// same-image cues apart, and the signature of the internal check.
class SowGrow {
 public:
  // Stamped or not, by the clusterer's class (which names the checks).
  SowGrow(const vfr_SowGrowSettings& settingsA, bool stampedA)
      : setE(settingsA),
        stampedE(stampedA),
        createSignatureE(stampedA ? kStampCreate : kSowGrowCreate),
        assignSignatureE(stampedA ? kStampAssign : kSowGrowAssign) {}
  // Without stamps, for a class that names its own checks.
  SowGrow(const vfr_SowGrowSettings& settingsA, const char* createSignatureA,
          const char* assignSignatureA)
      : setE(settingsA),
        stampedE(false),
        createSignatureE(createSignatureA),
        assignSignatureE(assignSignatureA) {}

  // Fills in ids for cues whose id is negative and returns the number of new clusters.
  int32 createClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                       ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA) const;
  // Attaches unassigned cues to existing clusters and returns how many got an id.
  int32 assignClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                       ebs_IntArr& idArrA, float thrA) const;

 private:
  // One block of cues (local indices 0..n-1), its ids, stamps and links.
  struct Block {
    // Local index k stands for the global index the block was loaded from; nbE[k] and simE[k] are
    // parallel lists of k's neighbours and their similarities, and an id of -1 means unassigned.
    std::vector<const evc_Cue*> cuesE;
    std::vector<int32> idsE;
    std::vector<int32> stampsE;
    std::vector<std::vector<int32>> nbE;
    std::vector<std::vector<float>> simE;
    int32 size() const { return static_cast<int32>(cuesE.size()); }
  };

  // A negative thrA falls back to the settings: -1 gives simThrE, 0.3 stays 0.3.
  float threshold(float thrA) const { return thrA >= 0.0f ? thrA : setE.simThrE; }
  void load(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
            const std::vector<int32>& indicesA, const ebs_IntArr* idArrA, Block& blockA) const;
  float proximity(float sA, float tA) const;
  void computeSparseMat(const evc_Relator& relatorA, float tA, Block& blockA) const;
  bool computeSeed(float tA, Block& blockA) const;
  void growClusters(float tA, Block& blockA) const;
  void fuseClusters(Block& blockA) const;
  void cleanClusters(float tA, Block& blockA) const;
  static void splitClusters(int32 maxSizeA, Block& blockA);
  bool barred(const Block& blockA, int32 iA, int32 jA) const;
  void bestLink(const Block& blockA, int32 cA, const std::vector<std::vector<bool>>& allowedA,
                std::vector<int32>& bestA, std::vector<float>& bestSimA) const;
  std::vector<int32> createClusterIdArr(const ebs_ObjectCollection& cueArrA,
                                        const std::vector<int32>& indicesA,
                                        const evc_Relator& relatorA, float thrA,
                                        int32 maxClusterSizeA) const;
  void assignStep(const ebs_ObjectCollection& cueArrA, ebs_IntArr& idArrA,
                  const std::vector<int32>& selectionA, const evc_Relator& relatorA,
                  float thrA) const;

  const vfr_SowGrowSettings& setE;
  bool stampedE;
  const char* createSignatureE;
  const char* assignSignatureE;
};

int32 maxOf(const std::vector<int32>& idsA) {
  int32 best = -1;
  for (int32 id : idsA) best = id > best ? id : best;
  return best;
}

const evc_Cue& cueAt(const ebs_ObjectCollection& cueArrA, int32 indexA) {
  return vfr_cueAt(cueArrA, indexA, "vfr_SowGrowClusterer: cueArrA");
}

void checkIdCount(const ebs_ObjectCollection& cueArrA, const ebs_IntArr& idArrA,
                  const char* functionA) {
  if (idArrA.size() != cueArrA.size()) {
    throw ert_Error("%s:\nidArrA holds %i entries for %i cues", functionA, idArrA.size(),
                    cueArrA.size());
  }
}

// Ids are copied only when idArrA is given, which is the assign path; the create path starts every
// cue at -1. Stamps stay 0 unless stamped, and 0 counts as no stamp in computeSparseMat and
// growClusters.
void SowGrow::load(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                   const std::vector<int32>& indicesA, const ebs_IntArr* idArrA,
                   Block& blockA) const {
  const int32 n = static_cast<int32>(indicesA.size());
  blockA.cuesE.resize(n);
  blockA.idsE.assign(n, -1);
  blockA.stampsE.assign(n, 0);
  for (int32 k = 0; k < n; ++k) {
    blockA.cuesE[k] = &cueAt(cueArrA, indicesA[k]);
    if (idArrA != nullptr) blockA.idsE[k] = (*idArrA)[indicesA[k]];
    if (stampedE) blockA.stampsE[k] = static_cast<int32>(relatorA.imageStamp(*blockA.cuesE[k]));
  }
}

float SowGrow::proximity(float sA, float tA) const {
  const float difference = std::fmax(0.0f, sA - tA);
  const float weight = sA > setE.maxSimThrE ? std::fmax(0.01f, 1.0f - sA) : 1.0f;
  return static_cast<float>(static_cast<double>(difference) * static_cast<double>(weight));
}

// Calls the relator once per pair, n(n-1)/2 times, and keeps only pairs strictly above tA as
// symmetric edges. Pairs whose cues both already have ids are dropped, since neither can change
// cluster, and a NaN similarity fails s > tA.
void SowGrow::computeSparseMat(const evc_Relator& relatorA, float tA, Block& blockA) const {
  const int32 n = blockA.size();
  blockA.nbE.assign(n, {});
  blockA.simE.assign(n, {});
  for (int32 i = 0; i + 1 < n; ++i) {
    for (int32 j = i + 1; j < n; ++j) {
      const float s = relatorA.sim(*blockA.cuesE[i], *blockA.cuesE[j]);
      if (!(s > tA) || (blockA.idsE[i] != -1 && blockA.idsE[j] != -1)) continue;
      // Cues sharing a nonzero stamp are linked only when their similarity exceeds maxSimThrE.
      if (stampedE && blockA.stampsE[i] != 0 && blockA.stampsE[i] == blockA.stampsE[j] &&
          !(s > setE.maxSimThrE)) {
        continue;
      }
      blockA.nbE[i].push_back(j);
      blockA.simE[i].push_back(s);
      blockA.nbE[j].push_back(i);
      blockA.simE[j].push_back(s);
    }
  }
}

// A cue's score is the sum of its edge proximities, and -1 with no edges. Each round the highest
// score becomes a seed with the next cluster id; the proximities of each live neighbour's edges
// are taken off their endpoints' scores, which lowers cues two steps from the seed; then the seed
// and its neighbours are set to -1. No two seeds are therefore neighbours, and each round retires
// at least the seed, so the loop ends.
bool SowGrow::computeSeed(float tA, Block& blockA) const {
  const int32 n = blockA.size();
  ebs_FloatArr score;
  score.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (float s : blockA.simE[i]) sum += proximity(s, tA);
    score[i] = blockA.nbE[i].empty() ? -1.0f : sum;
  }
  int32 seeds = 0;
  while (n > 0) {
    const int32 k = score.maxIndex();
    // Stops once no score is meaningfully positive; returning false leaves every id at -1.
    if (score[k] <= 0.0001f) break;
    blockA.idsE[k] = seeds++;
    for (int32 a : blockA.nbE[k]) {
      if (score[a] < 0.0f) continue;
      for (size_t l = 0; l < blockA.nbE[a].size(); ++l) {
        score[blockA.nbE[a][l]] -= proximity(blockA.simE[a][l], tA);
      }
    }
    for (int32 a : blockA.nbE[k]) score[a] = -1.0f;
    score[k] = -1.0f;
  }
  return seeds > 0;
}

// Cues with different stamps are never barred. With the same stamp, j is barred from i unless they
// share an edge above maxSimThrE, so a same-stamp cue with no edge to i is barred.
bool SowGrow::barred(const Block& blockA, int32 iA, int32 jA) const {
  if (blockA.stampsE[iA] != blockA.stampsE[jA]) return false;
  const std::vector<int32>& nb = blockA.nbE[iA];
  for (size_t l = 0; l < nb.size(); ++l) {
    if (nb[l] == jA) return !(blockA.simE[iA][l] > setE.maxSimThrE);
  }
  return true;
}

// The neighbour of cA with an id and the highest similarity; when stamped, only neighbours in
// clusters still allowed for cA count. No such neighbour leaves -1 and kNoLink, which never beats
// a threshold.
void SowGrow::bestLink(const Block& blockA, int32 cA, const std::vector<std::vector<bool>>& allowedA,
                       std::vector<int32>& bestA, std::vector<float>& bestSimA) const {
  bestA[cA] = -1;
  bestSimA[cA] = kNoLink;
  for (size_t l = 0; l < blockA.nbE[cA].size(); ++l) {
    const int32 a = blockA.nbE[cA][l];
    const int32 id = blockA.idsE[a];
    if (id == -1 || (stampedE && (id < 0 || !allowedA[cA][id]))) continue;
    if (blockA.simE[cA][l] > bestSimA[cA]) {
      bestA[cA] = a;
      bestSimA[cA] = blockA.simE[cA][l];
    }
  }
}

// Greedy growth: the unassigned cue with the strongest link above tA joins its best neighbour's
// cluster, then its own neighbours may take it as their best link, until no link above tA remains.
// Ids already set never change. Example with tA 0.5: a cue linked to cluster 0 at 0.6 and cluster
// 1 at 0.8 joins cluster 1.
void SowGrow::growClusters(float tA, Block& blockA) const {
  const int32 n = blockA.size();
  std::vector<int32>& ids = blockA.idsE;
  const int32 clusters = maxOf(ids) + 1;
  bool anyAssigned = false;
  for (int32 id : ids) anyAssigned = anyAssigned || id != -1;
  // Nothing to grow from, so every cue stays -1.
  if (!anyAssigned) return;
  std::vector<int32> order(n);
  for (int32 i = 0; i < n; ++i) order[i] = i;
  int32 c = 0;
  for (int32 i = 0; i < n; ++i) {
    // Moves assigned cues to order[0..c-1]; positions c and above hold the unassigned cues still
    // to place.
    if (ids[i] != -1) std::swap(order[c++], order[i]);
  }
  std::vector<int32> best(n, -1);
  std::vector<float> bestSim(n, 0.0f);
  std::vector<std::vector<bool>> allowed;
  // allowed[e][x] says whether cue e may still join cluster x; it is only built and read when
  // stamped.
  if (stampedE) allowed.assign(n, std::vector<bool>(clusters > 0 ? clusters : 0, true));
  for (int32 p = c; p < n; ++p) {
    const int32 e = order[p];
    if (stampedE && blockA.stampsE[e] != 0) {
      for (int32 k = 0; k < n; ++k) {
        // Closes to e every cluster that already holds a same-stamp cue barred from e.
        if (ids[k] >= 0 && blockA.stampsE[k] == blockA.stampsE[e] && barred(blockA, e, k)) {
          allowed[e][ids[k]] = false;
        }
      }
    }
    bestLink(blockA, e, allowed, best, bestSim);
  }
  for (int32 i = c; i < n; ++i) {
    int32 p = -1;
    float running = tA;
    for (int32 q = i; q < n; ++q) {
      // Strictly above the running best, so ties go to the earliest position and nothing at or
      // below tA is taken.
      if (bestSim[order[q]] > running) {
        running = bestSim[order[q]];
        p = q;
      }
    }
    if (p < 0) break;
    const int32 e = order[p];
    // best[e] is a member cue, so its id is the cluster e joins.
    const int32 x = ids[best[e]];
    ids[e] = x;
    // Keeps the placed cues in order[c..i] so the search starts at i + 1 next round.
    std::swap(order[i], order[p]);
    for (size_t l = 0; l < blockA.nbE[e].size(); ++l) {
      const int32 a = blockA.nbE[e][l];
      const float s = blockA.simE[e][l];
      // The new member can be a neighbour's best link only for a cluster that neighbour may still
      // join.
      if (s > bestSim[a] && (!stampedE || x < 0 || allowed[a][x])) {
        best[a] = e;
        bestSim[a] = s;
      }
    }
    if (!stampedE || blockA.stampsE[e] == 0 || x < 0) continue;
    for (int32 k = 0; k < n; ++k) {
      // Once e is in x, x is closed to every same-stamp cue barred from e, and a cue whose best
      // link pointed into x looks again.
      if (k == e || blockA.stampsE[k] != blockA.stampsE[e] || !barred(blockA, e, k)) continue;
      allowed[k][x] = false;
      if (best[k] >= 0 && ids[best[k]] == x) bestLink(blockA, k, allowed, best, bestSim);
    }
  }
}

// Counts members per cluster and, in links[x][y], edges from members of x to members of y.
// Clusters are taken by size, largest first, and a smaller y is merged into a larger x when
// links[x][y] > sizes[y] * fuseThrE: with 3 members and fuseThrE 0.5 that needs at least 2 links.
// Sizes and links are not recounted after a merge, and the emptied id stays unused until
// cleanClusters.
void SowGrow::fuseClusters(Block& blockA) const {
  const float fuse = setE.fuseThrE;
  std::vector<int32>& ids = blockA.idsE;
  const int32 clusters = maxOf(ids) + 1;
  if (clusters <= 0) return;
  std::vector<std::vector<int32>> links(clusters, std::vector<int32>(clusters, 0));
  ebs_IntArr sizes;
  sizes.size(clusters, false);
  for (int32 x = 0; x < clusters; ++x) sizes[x] = 0;
  for (int32 i = 0; i < blockA.size(); ++i) {
    const int32 x = ids[i];
    if (x < 0) continue;
    ++sizes[x];
    for (int32 j : blockA.nbE[i]) {
      if (ids[j] >= 0) ++links[x][ids[j]];
    }
  }
  const ebs_IntArr order = sizes.indexArrSorted(ebs_DESCENDING);
  for (int32 j = 0; j < clusters; ++j) {
    for (int32 k = j + 1; k < clusters; ++k) {
      const int32 x = order[j];
      const int32 y = order[k];
      if (static_cast<float>(links[x][y]) > static_cast<float>(sizes[y]) * fuse) {
        for (int32& id : ids) id = id == y ? x : id;
      }
    }
  }
}

// Clusters under 2 members are dissolved from the highest id down: ids above x drop by one so
// numbering stays contiguous, which only touches clusters already checked. A lone member moves to
// the neighbouring cluster it is most similar to above tA, or becomes -1. Example: ids 0 0 1 2 2,
// cluster 1 alone at cue 2, gives 0 0 1 1 1 with cue 2 then moved or set to -1.
void SowGrow::cleanClusters(float tA, Block& blockA) const {
  std::vector<int32>& ids = blockA.idsE;
  const int32 n = blockA.size();
  for (int32 x = maxOf(ids); x >= 0; --x) {
    int32 members = 0;
    for (int32 id : ids) members += id == x ? 1 : 0;
    if (members >= 2) continue;
    // Cue j (if any) is the only member; the numbers above x close the gap.
    int32 lone = -1;
    for (int32 j = 0; j < n; ++j) {
      if (ids[j] > x) --ids[j];
      else if (ids[j] == x) lone = j;
    }
    if (lone < 0) continue;
    int32 home = -1;
    float bestSim = tA;
    for (size_t l = 0; l < blockA.nbE[lone].size(); ++l) {
      const int32 a = blockA.nbE[lone][l];
      const int32 y = ids[a];
      if (y == -1 || !(blockA.simE[lone][l] > bestSim)) continue;
      // When stamped, a cluster holding any cue barred from the lone cue is skipped.
      if (stampedE) {
        bool closed = false;
        for (int32 k = 0; k < n && !closed; ++k) {
          closed = k != lone && ids[k] == y && barred(blockA, lone, k);
        }
        if (closed) continue;
      }
      home = y;
      bestSim = blockA.simE[lone][l];
    }
    ids[lone] = home;
  }
}

// Clusters over maxSizeA are spread round robin over ceil(members / maxSizeA) consecutive ids, and
// higher ids shift up to make room. Example: 5 members with maxSizeA 2 gives 3 parts, members in
// cue order get x, x+1, x+2, x, x+1, so sizes 2, 2 and 1. Going from the highest id down, the
// shift only moves clusters already checked.
void SowGrow::splitClusters(int32 maxSizeA, Block& blockA) {
  std::vector<int32>& ids = blockA.idsE;
  for (int32 x = maxOf(ids); x >= 0; --x) {
    int32 members = 0;
    for (int32 id : ids) members += id == x ? 1 : 0;
    if (members <= maxSizeA) continue;
    const int32 parts = members / maxSizeA + (members % maxSizeA != 0 ? 1 : 0);
    int32 r = 0;
    for (int32& id : ids) {
      if (id > x) id += parts - 1;
      else if (id == x) id = x + (r++ % parts);
    }
  }
}

// Ids for one block, numbered from 0 with -1 for unclustered cues; the steps must run in this
// order, since growth needs seeds and fusing, cleaning and splitting work on grown clusters.
std::vector<int32> SowGrow::createClusterIdArr(const ebs_ObjectCollection& cueArrA,
                                               const std::vector<int32>& indicesA,
                                               const evc_Relator& relatorA, float thrA,
                                               int32 maxClusterSizeA) const {
  Block block;
  load(cueArrA, relatorA, indicesA, nullptr, block);
  const float t = threshold(thrA);
  if (block.size() == 0) return block.idsE;
  computeSparseMat(relatorA, t, block);
  if (!computeSeed(t, block)) return block.idsE;
  growClusters(t, block);
  // fuseThrE of 1 or more turns fusing off.
  if (setE.fuseThrE < 1.0f) fuseClusters(block);
  cleanClusters(t, block);
  // A maxClusterSizeA of 0 or less means no size limit.
  if (maxClusterSizeA > 0) splitClusters(maxClusterSizeA, block);
  return block.idsE;
}

// Block j of B blocks of L entries of the list (the last to its end).
std::vector<int32> blockOf(const std::vector<int32>& listA, int32 blocksA, int32 jA) {
  // length is size / blocksA rounded down and the last block takes the remainder: 10 entries in 3
  // blocks gives 0-2, 3-5 and 6-9.
  const int32 length = static_cast<int32>(listA.size()) / blocksA;
  const int32 end = jA == blocksA - 1 ? static_cast<int32>(listA.size()) : (jA + 1) * length;
  return std::vector<int32>(listA.begin() + jA * length, listA.begin() + end);
}

int32 SowGrow::createClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                              ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA) const {
  // idArrA must already hold one entry per cue.
  checkIdCount(cueArrA, idArrA, createSignatureE);
  if (cueArrA.size() == 0) return 0;
  std::vector<int32> unassigned;
  int32 base = 0;
  for (int32 i = 0; i < idArrA.size(); ++i) {
    if (idArrA[i] < 0) unassigned.push_back(i);
    else base = idArrA[i] + 1 > base ? idArrA[i] + 1 : base;
  }
  if (unassigned.empty()) return 0;
  const int32 count = static_cast<int32>(unassigned.size());
  int32 blocks = 1;
  if (setE.createPairsCapE != -1) {
    // The cap counts pairs, so a block of side cues costs about side² relator calls: cap 10000
    // gives side 100, and 250 unassigned cues give 3 blocks of 83, 83 and 84.
    const int32 side = static_cast<int32>(std::sqrt(static_cast<double>(setE.createPairsCapE)));
    blocks = (count + side - 1) / side;
  }
  int32 result = 0;
  // Blocks are clustered independently and numbered from base upward, the last block first, so the
  // same cluster cannot span two blocks.
  for (int32 j = blocks - 1; j >= 0; --j) {
    const std::vector<int32> block = blockOf(unassigned, blocks, j);
    const std::vector<int32> ids =
        createClusterIdArr(cueArrA, block, relatorA, thrA, maxClusterSizeA);
    for (size_t k = 0; k < block.size(); ++k) {
      // Blocks only hold cues that were unassigned, so a set id here means blocks overlapped.
      if (idArrA[block[k]] >= 0) throw ert_Error("%s: internal error", createSignatureE);
      if (ids[k] >= 0) idArrA[block[k]] = base + ids[k];
    }
    // A block with no clusters gives maxOf -1, so made is 0.
    const int32 made = maxOf(ids) + 1;
    base += made;
    result += made;
  }
  return result;
}

// Loads the current ids so pairs of assigned cues are skipped and only edges touching unassigned
// cues are built, then writes every id back, with -1 for cues growth did not reach.
void SowGrow::assignStep(const ebs_ObjectCollection& cueArrA, ebs_IntArr& idArrA,
                         const std::vector<int32>& selectionA, const evc_Relator& relatorA,
                         float thrA) const {
  Block block;
  load(cueArrA, relatorA, selectionA, &idArrA, block);
  const float t = threshold(thrA);
  computeSparseMat(relatorA, t, block);
  growClusters(t, block);
  for (size_t k = 0; k < selectionA.size(); ++k) idArrA[selectionA[k]] = block.idsE[k];
}

int32 SowGrow::assignClusters(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                              ebs_IntArr& idArrA, float thrA) const {
  checkIdCount(cueArrA, idArrA, assignSignatureE);
  std::vector<int32> assigned;
  std::vector<int32> unassigned;
  for (int32 i = 0; i < idArrA.size(); ++i) (idArrA[i] < 0 ? unassigned : assigned).push_back(i);
  // b is the largest count of unassigned cues per step with b² + m·b within the cap, so each step
  // of b new and m assigned cues stays near it. Example: m 100 and cap 10000 give sqrt(12500) - 50
  // = 61.8, so 61, and 61 * 161 = 9821.
  const int32 a = static_cast<int32>(unassigned.size());
  const double m = static_cast<double>(assigned.size());
  int64 b = a;
  if (setE.assignPairsCapE != -1) {
    b = static_cast<int64>(-0.5 * m + std::sqrt(0.25 * m * m + setE.assignPairsCapE));
  }
  // Nothing to grow from without assigned cues. b truncates to 0 when m is large beside the cap,
  // for example m 20000 and cap 10000 give 0.5, and then nothing is assigned.
  if (assigned.empty() || b <= 0) return 0;
  if (b >= a) {
    std::vector<int32> all(idArrA.size());
    for (int32 i = 0; i < idArrA.size(); ++i) all[i] = i;
    assignStep(cueArrA, idArrA, all, relatorA, thrA);
  } else {
    const int32 blocks = static_cast<int32>((a + b - 1) / b);
    // Each step pairs one block of unassigned cues with the cues that were assigned on entry; cues
    // assigned in earlier steps are not added to later selections.
    for (int32 j = blocks - 1; j >= 0; --j) {
      std::vector<int32> selection = assigned;
      const std::vector<int32> block = blockOf(unassigned, blocks, j);
      selection.insert(selection.end(), block.begin(), block.end());
      assignStep(cueArrA, idArrA, selection, relatorA, thrA);
    }
  }
  int32 left = 0;
  for (int32 i = 0; i < idArrA.size(); ++i) left += idArrA[i] < 0 ? 1 : 0;
  // Newly assigned count: unassigned on entry minus unassigned now.
  return a - left;
}

void checkCaps(const vfr_SowGrowSettings& settingsA, const char* functionA) {
  // Each cap must be -1 for no cap or positive; 0 and values below -1 raise.
  const int32 caps[] = {settingsA.createPairsCapE, settingsA.assignPairsCapE};
  const char* names[] = {"create clusters pairs cap", "assign clusters pairs cap"};
  for (int32 i = 0; i < 2; ++i) {
    if (caps[i] == 0 || caps[i] < -1) {
      throw ert_Error("%s:\n%s %i is neither -1 nor positive", functionA, names[i], caps[i]);
    }
  }
}


}  // namespace

// ---------------------------------------------------------------------------
// vfr_SowGrowSettings

void vfr_SowGrowSettings::write(esm_OutStream& outA) const {
  // Labels are padded so the text values line up; read matches the labels without the padding.
  ebs_writeField(outA, "sim thr =                   ", simThrE);
  ebs_writeField(outA, "max sim thr =               ", maxSimThrE);
  ebs_writeField(outA, "fuse thr =                  ", fuseThrE);
  ebs_writeField(outA, "create clusters pairs cap = ", createPairsCapE);
  ebs_writeField(outA, "assign clusters pairs cap = ", assignPairsCapE);
}

void vfr_SowGrowSettings::read(esm_InStream& inA, const char* functionA) {
  // Read into a copy and checked before assignment, so a record with a bad cap raises, naming
  // functionA, and leaves the settings unchanged.
  vfr_SowGrowSettings in;
  ebs_readField(inA, "sim thr =", in.simThrE);
  ebs_readField(inA, "max sim thr =", in.maxSimThrE);
  ebs_readField(inA, "fuse thr =", in.fuseThrE);
  ebs_readField(inA, "create clusters pairs cap =", in.createPairsCapE);
  ebs_readField(inA, "assign clusters pairs cap =", in.assignPairsCapE);
  checkCaps(in, functionA);
  *this = in;
}

// ---------------------------------------------------------------------------
// vfr_SowGrowClusterer

vfr_SowGrowClusterer::vfr_SowGrowClusterer(const vfr_SowGrowClusterer& clustererA)
    : ert_RefCounter(), evc_Clusterer(clustererA) {
  *this = clustererA;
}

// Goes through the ebs_Object assignment, so objectA's class is checked by ebs_assignAs.
vfr_SowGrowClusterer::vfr_SowGrowClusterer(const ebs_Object& objectA) : vfr_SowGrowClusterer() {
  *this = objectA;
}

ebs_Object& vfr_SowGrowClusterer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfr_sowGrowClustererRow(),
                      "ebs_Object& vfr_SowGrowClusterer::operator=( const ebs_Object& objectA ) ");
}

// Routes through the ebs_Object overload so a plain evc_Clusterer gets the same class check.
evc_Clusterer& vfr_SowGrowClusterer::operator=(const evc_Clusterer& clustererA) {
  operator=(static_cast<const ebs_Object&>(clustererA));
  return *this;
}

// The settings are the only state copied.
vfr_SowGrowClusterer& vfr_SowGrowClusterer::operator=(const vfr_SowGrowClusterer& clustererA) {
  settingsE = clustererA.settingsE;
  return *this;
}

const ebs_ClassId& vfr_SowGrowClusterer::pid() const { return vfr_sowGrowClustererRow(); }

esm_OutStream& vfr_SowGrowClusterer::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSowGrowVersion, true);
  settingsE.write(outA);
  return outA;
}

// Settings read from the record go through the cap check like those given to settings().
esm_InStream& vfr_SowGrowClusterer::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSowGrowVersion, true);
  settingsE.read(inA, "esm_InStream& vfr_SowGrowClusterer::read( esm_InStream& inA )");
  return inA;
}

// Rejects bad caps before storing, so settingsE always passes checkCaps.
void vfr_SowGrowClusterer::settings(const vfr_SowGrowSettings& settingsA) {
  checkCaps(settingsA, "void vfr_SowGrowClusterer::settings( const vfr_SowGrowSettings& settingsA )");
  settingsE = settingsA;
}

int32 vfr_SowGrowClusterer::createClusters(const ebs_ObjectCollection& cueArrA,
                                           const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                           float thrA, int32 maxClusterSizeA) const {
  // The worker holds a reference to settingsE and lives only for this call, so the const method
  // keeps no state between calls.
  return SowGrow(settingsE, false)
      .createClusters(cueArrA, relatorA, idArrA, thrA, maxClusterSizeA);
}

int32 vfr_SowGrowClusterer::assignClusters(const ebs_ObjectCollection& cueArrA,
                                           const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                           float thrA) const {
  return SowGrow(settingsE, false).assignClusters(cueArrA, relatorA, idArrA, thrA);
}

void vfr_SowGrowClusterer::createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                                               const evc_Relator& relatorA, int32 countA,
                                               ebs_IntArr& indexArrA) const {
  // The count returned by createDistributedSubSet is dropped; indexArrA carries the result.
  createDistributedSubSet(cueArrA, relatorA, countA, indexArrA);
}

// Picks countA cues spread across the set. The first is the most central, with the highest sum of
// squared similarities to all others; after that d[q] holds cue q's highest similarity to any cue
// already picked, and the next pick is the cue whose d is closest to the mean of the remaining d
// values. Example: remaining d values 0.2, 0.5 and 0.8 have mean 0.5, so the cue at 0.5 is picked.
int32 vfr_SowGrowClusterer::createDistributedSubSet(const ebs_ObjectCollection& cueArrA,
                                                    const evc_Relator& relatorA, int32 countA,
                                                    ebs_IntArr& indexArrA) {
  const int32 n = cueArrA.size();
  indexArrA.size(0, false);
  // Zero cues or a count covering them all returns every index in order without calling the
  // relator.
  if (n == 0 || countA >= n) {
    indexArrA.size(n, false);
    for (int32 i = 0; i < n; ++i) indexArrA[i] = i;
    return n;
  }
  if (countA < 1) return 0;
  std::vector<float> centrality(n, 0.0f);
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = i + 1; j < n; ++j) {
      const float s = relatorA.sim(cueAt(cueArrA, i), cueAt(cueArrA, j));
      centrality[i] += s * s;
      centrality[j] += s * s;
    }
  }
  int32 first = 0;
  // Strictly greater, so ties keep the lowest index.
  for (int32 i = 1; i < n; ++i) first = centrality[i] > centrality[first] ? i : first;
  if (countA == 1) {
    indexArrA.add(first);
    return 1;
  }
  std::vector<int32> order(n);
  for (int32 i = 0; i < n; ++i) order[i] = i;
  std::swap(order[0], order[first]);
  std::vector<float> d(n, 0.0f);
  for (int32 q = 1; q < n; ++q) d[q] = relatorA.sim(cueAt(cueArrA, order[0]), cueAt(cueArrA, order[q]));
  for (int32 i = 1; i < countA; ++i) {
    double sum = 0.0;
    for (int32 q = i; q < n; ++q) sum += d[q];
    const float mean = static_cast<float>(sum) / static_cast<float>(n - i);
    int32 p = i;
    float bestDev = FLT_MAX;
    for (int32 q = i; q < n; ++q) {
      const float dev = (d[q] - mean) * (d[q] - mean);
      if (dev < bestDev) {
        bestDev = dev;
        p = q;
      }
    }
    // The cue at position i moves to p, so its d moves with it; d[i] belongs to the pick and is
    // not read again.
    d[p] = d[i];
    d[i] = 0.0f;
    std::swap(order[i], order[p]);
    for (int32 q = i + 1; q < n; ++q) {
      // Keeps the highest similarity to any picked cue, so a cue close to one pick stays close.
      d[q] = std::fmax(d[q], relatorA.sim(cueAt(cueArrA, order[i]), cueAt(cueArrA, order[q])));
    }
  }
  for (int32 i = 0; i < countA; ++i) indexArrA.add(order[i]);
  return countA;
}

// ---------------------------------------------------------------------------
// vfr_SowGrowStampClusterer

vfr_SowGrowStampClusterer::vfr_SowGrowStampClusterer(const vfr_SowGrowStampClusterer& clustererA)
    : ert_RefCounter(), evc_Clusterer(clustererA) {
  *this = clustererA;
}

// Goes through the ebs_Object assignment, so objectA's class is checked by ebs_assignAs.
vfr_SowGrowStampClusterer::vfr_SowGrowStampClusterer(const ebs_Object& objectA)
    : vfr_SowGrowStampClusterer() {
  *this = objectA;
}

ebs_Object& vfr_SowGrowStampClusterer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfr_sowGrowStampClustererRow(),
      "ebs_Object& vfr_SowGrowStampClusterer::operator=( const ebs_Object& objectA ) ");
}

// Routes through the ebs_Object overload so a plain evc_Clusterer gets the same class check.
evc_Clusterer& vfr_SowGrowStampClusterer::operator=(const evc_Clusterer& clustererA) {
  operator=(static_cast<const ebs_Object&>(clustererA));
  return *this;
}

// The settings are the only state copied.
vfr_SowGrowStampClusterer& vfr_SowGrowStampClusterer::operator=(
    const vfr_SowGrowStampClusterer& clustererA) {
  settingsE = clustererA.settingsE;
  return *this;
}

const ebs_ClassId& vfr_SowGrowStampClusterer::pid() const {
  return vfr_sowGrowStampClustererRow();
}

esm_OutStream& vfr_SowGrowStampClusterer::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSowGrowVersion, true);
  settingsE.write(outA);
  return outA;
}

esm_InStream& vfr_SowGrowStampClusterer::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSowGrowVersion, true);
  settingsE.read(inA, "esm_InStream& vfr_SowGrowStampClusterer::read( esm_InStream& inA )");
  return inA;
}

// Rejects bad caps before storing, so settingsE always passes checkCaps.
void vfr_SowGrowStampClusterer::settings(const vfr_SowGrowSettings& settingsA) {
  checkCaps(settingsA,
            "void vfr_SowGrowStampClusterer::settings( const vfr_SowGrowSettings& settingsA )");
  settingsE = settingsA;
}

int32 vfr_SowGrowStampClusterer::createClusters(const ebs_ObjectCollection& cueArrA,
                                                const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                                float thrA, int32 maxClusterSizeA) const {
  // The worker built with true reads image stamps through the relator and names errors with the
  // stamped signatures.
  return SowGrow(settingsE, true)
      .createClusters(cueArrA, relatorA, idArrA, thrA, maxClusterSizeA);
}

int32 vfr_SowGrowStampClusterer::assignClusters(const ebs_ObjectCollection& cueArrA,
                                                const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                                float thrA) const {
  return SowGrow(settingsE, true).assignClusters(cueArrA, relatorA, idArrA, thrA);
}

void vfr_SowGrowStampClusterer::createClusterSubSet(const ebs_ObjectCollection& cueArrA,
                                                    const evc_Relator& relatorA, int32 countA,
                                                    ebs_IntArr& indexArrA) const {
  // The subset choice ignores stamps, so both classes share it.
  vfr_SowGrowClusterer::createDistributedSubSet(cueArrA, relatorA, countA, indexArrA);
}

// For classes that keep these settings themselves: checks the caps on every call, runs without
// stamps and names every error with signatureA.
int32 vfr_sowGrowCreateClusters(const vfr_SowGrowSettings& settingsA, const char* signatureA,
                                const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                                ebs_IntArr& idArrA, float thrA, int32 maxClusterSizeA) {
  checkCaps(settingsA, signatureA);
  return SowGrow(settingsA, signatureA, signatureA)
      .createClusters(cueArrA, relatorA, idArrA, thrA, maxClusterSizeA);
}

int32 vfr_sowGrowAssignClusters(const vfr_SowGrowSettings& settingsA, const char* signatureA,
                                const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA,
                                ebs_IntArr& idArrA, float thrA) {
  // The same cap check as creation, then assignment under signatureA.
  checkCaps(settingsA, signatureA);
  return SowGrow(settingsA, signatureA, signatureA).assignClusters(cueArrA, relatorA, idArrA, thrA);
}
