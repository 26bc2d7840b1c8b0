/*
 * Implements two searchers that return the gallery cues most similar to a probe: vcs_Exhaustive
 * scores every gallery cue, while vcs_RandomFlatCluster scores cluster representatives first and
 * then only the members of the best-scoring clusters. Both fill a top list ordered by falling
 * similarity through the shared static log insertion, after clearTopList sizes it and marks every
 * place empty, and cutToFilled trims it to the places that were reached. assign must run before
 * search; vcs_RandomFlatCluster also needs its ready flag, and checkClusterState validates its
 * cluster arrays before any index from them is used. Every clustering and cluster-data method of
 * vcs_RandomFlatCluster shown here throws the Threads-library error.
 */
#include "vision/zendrik_legacy/vcs/Searchers.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vcs/ClassRegistry.h"

namespace {

// Version written into, and required from, the short header of both searchers.
constexpr int32 kSearcherVersion = 100;

// The evc class row that each gallery element must match in assign.
const ebs_ClassId& searchCueRow() { return evc_classIdArrG[1]; }

const char* const kExhaustiveAssign =
    "void vcs_Exhaustive::assign( const ebs_ObjectCollection& cueArrA, const evc_Relator& "
    "relatorA )";
const char* const kExhaustiveSearch = "int32 vcs_Exhaustive::search( .... )";
const char* const kFlatAssign =
    "void vcs_RandomFlatCluster::assign( const ebs_ObjectCollection& cueArrA, const evc_Relator& "
    "relatorA )";
const char* const kFlatSearch =
    "int32 vcs_RandomFlatCluster::search( const evc_Cue& probeA, int32 sizeA, ebs_IntArr& "
    "idxArrA, ebs_FloatArr& simArrA ) const";
// The %s receives the name of the refused function.
const char* const kThreadsMissing =
    "%s:\nThis function uses the Threads library.\nPlease make sure vorn_SDK_DISABLE_THREADS is "
    "not defined";

// The lowest similarity a top list holds: places that nothing entered.
constexpr float kNoSim = -FLT_MAX;

// Zero is allowed and yields an empty result list.
void checkResultSize(int32 sizeA, const char* functionA) {
  if (sizeA < 0) throw ert_Error("%s:\nsizeA (%i) < 0", functionA, sizeA);
}

// Both arrays sized to the top list and filled with the empty place.
void clearTopList(ebs_IntArr& idxArrA, ebs_FloatArr& simArrA, int32 sizeA, int32 emptyIndexA) {
  idxArrA.size(sizeA, false);
  simArrA.size(sizeA, false);
  for (int32 k = 0; k < sizeA; ++k) {
    idxArrA[k] = emptyIndexA;
    simArrA[k] = kNoSim;
  }
}

// Both arrays cut to the places filled, which lead the list; returns their
// number.
int32 cutToFilled(int32 filledA, ebs_IntArr& idxArrA, ebs_FloatArr& simArrA) {
  // Keeping the contents works because log always packs the entered places at the front, so the
  // first filledA places are exactly the results.
  idxArrA.size(filledA, true);
  simArrA.size(filledA, true);
  return filledA;
}

// A reference dynamic_cast, so a held object that is not a relator throws std::bad_cast instead of
// yielding null.
const evc_Relator& heldRelator(const ebs_ObjectRef& relatorA) {
  return dynamic_cast<const evc_Relator&>(*relatorA.ptr());
}

}  // namespace

// ---------------------------------------------------------------------------
// vcs_Exhaustive

ebs_Object& vcs_Exhaustive::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vcs_Exhaustive::operator=( const ebs_Object& objectA ) ");
}

evc_Searcher& vcs_Exhaustive::operator=(const evc_Searcher& searcherA) {
  operator=(static_cast<const ebs_Object&>(searcherA));
  return *this;
}

// Copies nothing: neither the gallery nor the relator passes to the target.
vcs_Exhaustive& vcs_Exhaustive::operator=(const vcs_Exhaustive&) { return *this; }

const ebs_ClassId& vcs_Exhaustive::pid() const { return vcs_classIdArrG[1]; }

esm_OutStream& vcs_Exhaustive::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kSearcherVersion);
  return outA;
}

esm_InStream& vcs_Exhaustive::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kSearcherVersion);
  return inA;
}

void vcs_Exhaustive::assign(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA) {
  // The gallery is built in full before either member changes, so a collection with a non-cue
  // element leaves the previous assignment in place.
  ert_TmplArr<const evc_Cue*> gallery;
  gallery.size(cueArrA.size(), false);
  for (int32 i = 0; i < gallery.size(); ++i) {
    const ebs_Object& element = cueArrA.object(i);
    gallery[i] = ebs_objectAs<evc_Cue>(element, searchCueRow());
    if (gallery[i] == nullptr) {
      throw ert_Error("%s:\nelement %i is a '%s', not a cue", kExhaustiveAssign, i,
                      element.pid().name());
    }
  }
  // The gallery keeps the pointers returned for the collection's elements, not copies of the cues.
  relatorE = static_cast<const ebs_Object&>(relatorA);
  galleryE = gallery;
}

int32 vcs_Exhaustive::search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
                             ebs_FloatArr& simArrA) const {
  if (relatorE.empty()) {
    throw ert_Error("%s:\nRelator missing. Call function 'assign' first.", kExhaustiveSearch);
  }
  checkResultSize(sizeA, kExhaustiveSearch);
  const evc_Relator& relator = heldRelator(relatorE);
  // Example: a gallery of 3 and sizeA 5 give 3 places, so the list never holds more places than
  // there are cues.
  const int32 places = sizeA < galleryE.size() ? sizeA : galleryE.size();
  // Index 0 in empty places is harmless, because filled places are later found by similarity, not
  // by index.
  clearTopList(idxArrA, simArrA, places, 0);
  // The places > 0 test skips every relator call when sizeA is 0.
  for (int32 i = 0; places > 0 && i < galleryE.size(); ++i) {
    vcs_RandomFlatCluster::log(i, relator.sim(probeA, *galleryE[i]), idxArrA.arrPtr(),
                               simArrA.arrPtr(), places);
  }
  // A place counts as filled only if its similarity is above kNoSim; since log rejects values not
  // strictly above the last place, a score of exactly -FLT_MAX never enters.
  int32 filled = 0;
  while (filled < places && simArrA[filled] > kNoSim) ++filled;
  return cutToFilled(filled, idxArrA, simArrA);
}

// ---------------------------------------------------------------------------
// vcs_RandomFlatCluster

ebs_Object& vcs_RandomFlatCluster::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vcs_RandomFlatCluster::operator=( const ebs_Object& objectA ) ");
}

evc_Searcher& vcs_RandomFlatCluster::operator=(const evc_Searcher& searcherA) {
  operator=(static_cast<const ebs_Object&>(searcherA));
  return *this;
}

// Only the three settings are copied; gallery, relator, cluster arrays and the ready flag of the
// target stay as they were.
vcs_RandomFlatCluster& vcs_RandomFlatCluster::operator=(const vcs_RandomFlatCluster& searcherA) {
  randomSeedE = searcherA.randomSeedE;
  clustersE = searcherA.clustersE;
  searchDensityE = searcherA.searchDensityE;
  return *this;
}

const ebs_ClassId& vcs_RandomFlatCluster::pid() const { return vcs_classIdArrG[2]; }

esm_OutStream& vcs_RandomFlatCluster::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kSearcherVersion);
  ebs_writeField(outA, "random seed    = ", randomSeedE);
  ebs_writeField(outA, "clusters       = ", clustersE);
  ebs_writeField(outA, "search density = ", searchDensityE);
  return outA;
}

esm_InStream& vcs_RandomFlatCluster::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kSearcherVersion);
  uint32 seed = 0;
  int32 clusters = 0;
  float density = 0.0f;
  // The keys are padded to align the values; the blanks are not significant.
  auto key = [&inA](const char* keyA) {
    if (!inA.ascii()) return;
    inA.check(keyA);
    inA.check("=");
  };
  key("random seed");
  inA.read(seed);
  key("clusters");
  inA.read(clusters);
  key("search density");
  inA.read(density);
  // The members change only after all three values have been read.
  randomSeedE = seed;
  clustersE = clusters;
  searchDensityE = density;
  return inA;
}

void vcs_RandomFlatCluster::assign(const ebs_ObjectCollection&, const evc_Relator&) {
  throw ert_Error(kThreadsMissing, kFlatAssign);
}

bool vcs_RandomFlatCluster::clusterStep(float*) {
  throw ert_Error(kThreadsMissing, "int32 vcs_RandomFlatCluster::clusterStep()");
}

void vcs_RandomFlatCluster::saveClusterData(esm_OutStream&) const {
  throw ert_Error(kThreadsMissing,
                  "void vcs_RandomFlatCluster::saveClusterData( esm_OutStream& outA ) const");
}

void vcs_RandomFlatCluster::loadClusterData(esm_InStream&) {
  throw ert_Error(kThreadsMissing,
                  "void vcs_RandomFlatCluster::loadClusterData( esm_InStream& inA )");
}

// Inserts into a list sorted by falling similarity, dropping the last place. Example: sims {0.9,
// 0.5, 0.2}, logging 0.6 with sizeA 3 gives {0.9, 0.6, 0.5}.
void vcs_RandomFlatCluster::log(int32 indexA, float simA, int32* idxArrA, float* simArrA,
                                int32 sizeA) {
  // The negated test also rejects NaN, and a value equal to the last place does not enter.
  if (sizeA <= 0 || !(simA > simArrA[sizeA - 1])) return;
  int32 place = sizeA - 1;
  // Strict < leaves equal similarities ahead of the new entry, so earlier entries win ties.
  while (place > 0 && simArrA[place - 1] < simA) {
    idxArrA[place] = idxArrA[place - 1];
    simArrA[place] = simArrA[place - 1];
    --place;
  }
  idxArrA[place] = indexA;
  simArrA[place] = simA;
}

void vcs_RandomFlatCluster::checkClusterState() const {
  const int32 gallery = galleryE.size();
  // memberStartE must have more entries than there are representatives, because search reads
  // memberStartE[c + 1] for every cluster c below that count.
  bool fits = orderE.size() == gallery && representativeCountE >= 0 &&
              representativeCountE <= gallery && memberStartE.size() > representativeCountE;
  for (int32 p = 0; fits && p < orderE.size(); ++p) fits = orderE[p] >= 0 && orderE[p] < gallery;
  for (int32 c = 0; fits && c < memberStartE.size(); ++c) {
    // Member starts must lie within the gallery and never decrease, so each cluster's member range
    // is a valid, possibly empty, span of orderE.
    fits = memberStartE[c] >= 0 && memberStartE[c] <= gallery &&
           (c == 0 || memberStartE[c - 1] <= memberStartE[c]);
  }
  if (!fits) {
    throw ert_Error("%s:\nIndex array mismatch (possibly incorrct cluster data loaded)",
                    kFlatSearch);
  }
}

int32 vcs_RandomFlatCluster::search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
                                    ebs_FloatArr& simArrA) const {
  if (relatorE.empty()) {
    throw ert_Error("%s:\nrelator missing ('assign' was not called)", kFlatSearch);
  }
  if (!readyE) {
    throw ert_Error("%s:\nSearch engine is not ready for search; assignment and/or clustering "
                    "missing",
                    kFlatSearch);
  }
  checkClusterState();
  checkResultSize(sizeA, kFlatSearch);
  const evc_Relator& relator = heldRelator(relatorE);
  // The first representativeCountE positions of orderE are the representatives; b is their cluster
  // number.
  const int32 count = representativeCountE;
  ebs_IntArr bestClusters;
  ebs_FloatArr clusterSims;
  // bestClusters holds cluster numbers, not gallery indices, with -1 for empty places.
  clearTopList(bestClusters, clusterSims, count, -1);
  clearTopList(idxArrA, simArrA, sizeA, -1);
  for (int32 b = 0; b < count; ++b) {
    const int32 g = orderE[b];
    const float sim = relator.sim(probeA, *galleryE[g]);
    log(b, sim, bestClusters.arrPtr(), clusterSims.arrPtr(), count);
    // After b representatives at most b have entered the results, so a window of b + 1 places
    // spans every filled place plus one empty one, capped at sizeA.
    log(g, sim, idxArrA.arrPtr(), simArrA.arrPtr(), sizeA < b + 1 ? sizeA : b + 1);
  }
  // round(clusters * density), at least 1 and at most all clusters.
  const float wanted = std::rint(static_cast<float>(clustersE) * searchDensityE);
  // Example: clusters 10 and density 0.3 give wanted 3, so 3 of, say, 8 clusters are visited;
  // wanted 0 visits 1, and wanted 12 visits all 8. rint rounds halves to even under the default
  // mode, so 2.5 gives 2.
  int32 visited = wanted >= 1.0f ? count : 1;
  if (wanted >= 1.0f && wanted < static_cast<float>(count)) visited = static_cast<int32>(wanted);
  // With no representatives, count is 0 and no cluster is visited.
  if (visited > count) visited = count;
  for (int32 k = 0; k < visited; ++k) {
    const int32 c = bestClusters[k];
    // Fewer clusters entered than are to be visited; -1 marks the first empty place.
    if (c < 0) break;
    // Cluster c's members are the gallery indices at orderE positions memberStartE[c] up to, not
    // including, memberStartE[c + 1].
    for (int32 p = memberStartE[c]; p < memberStartE[c + 1]; ++p) {
      const int32 g = orderE[p];
      log(g, relator.sim(probeA, *galleryE[g]), idxArrA.arrPtr(), simArrA.arrPtr(), sizeA);
    }
  }
  // Results are counted by index here, because empty places were cleared with index -1.
  int32 filled = 0;
  while (filled < sizeA && idxArrA[filled] != -1) ++filled;
  return cutToFilled(filled, idxArrA, simArrA);
}
