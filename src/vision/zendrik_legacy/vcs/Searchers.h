// The gallery search engines of the v_CueSearcher module. An engine is
// given a gallery of cues and a relator once (assign) and then returns, for
// a probe cue, the gallery entries most similar to it, best first: their
// gallery indices and their similarities.
//
// - vcs_Exhaustive (0x426001): compares the probe with every gallery cue.
// - vcs_RandomFlatCluster (0x426002): keeps the settings of a search over a
//   flat clustering of the gallery (random seed, number of clusters,
//   fraction of the clusters a search visits). Building, saving and loading
//   the clustering is not available in this library: those calls raise
//   ert_Error, so the engine never gets a gallery and every search raises
//   "relator missing".
//
// Both engines keep pointers to the cues of the assigned collection, which
// must outlive every later search; a copy of an engine copies its settings
// only, never the relator or the gallery. A search returns only the places
// that a gallery entry entered: an entry whose similarity is NaN or not
// above -FLT_MAX never counts, and among equal similarities the earlier
// entry stays ahead. A negative result size raises ert_Error.
//
// Records: the class header and the version 1.00 (number only); the flat
// cluster engine adds its three settings as "random seed    = ",
// "clusters       = " and "search density = " lines (binary: uint32,
// int32, float).
#ifndef VISION_ZENDRIK_LEGACY_VCS_SEARCHERS_H_
#define VISION_ZENDRIK_LEGACY_VCS_SEARCHERS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vcs_Exhaustive : public evc_Searcher {
 public:
  vcs_Exhaustive() {}
  vcs_Exhaustive(const vcs_Exhaustive& searcherA) : ert_RefCounter(), evc_Searcher() {
    *this = searcherA;
  }
  explicit vcs_Exhaustive(const ebs_Object& objectA) { *this = objectA; }
  ~vcs_Exhaustive() override {}

  // Accepts vcs_Exhaustive and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Searcher& operator=(const evc_Searcher& searcherA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Holds a clone of the relator and the addresses of the collection's cues
  // (every element must be a cue, else ert_Error and nothing changes).
  void assign(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA) override;
  // The min(sizeA, gallery size) best entries that a similarity entered;
  // returns their number, which is also the size of both arrays. Without
  // an assigned relator, or with a negative sizeA, raises ert_Error.
  int32 search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
               ebs_FloatArr& simArrA) const override;

  // Copies nothing: the target keeps its relator and gallery.
  virtual vcs_Exhaustive& operator=(const vcs_Exhaustive& searcherA);

 private:
  ebs_ObjectRef relatorE;
  ert_TmplArr<const evc_Cue*> galleryE;
};

class vcs_RandomFlatCluster : public evc_Searcher {
 public:
  vcs_RandomFlatCluster() {}
  vcs_RandomFlatCluster(const vcs_RandomFlatCluster& searcherA)
      : ert_RefCounter(), evc_Searcher() {
    *this = searcherA;
  }
  explicit vcs_RandomFlatCluster(const ebs_Object& objectA) { *this = objectA; }
  ~vcs_RandomFlatCluster() override {}

  // Accepts vcs_RandomFlatCluster and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Searcher& operator=(const evc_Searcher& searcherA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the settings as they were.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Not available in this library: each raises ert_Error ("This function
  // uses the Threads library ...") and changes nothing.
  void assign(const ebs_ObjectCollection& cueArrA, const evc_Relator& relatorA) override;
  bool clusterStep(float* fractionPtrA) override;
  void saveClusterData(esm_OutStream& outA) const override;
  void loadClusterData(esm_InStream& inA) override;
  using evc_Searcher::loadClusterData;
  using evc_Searcher::saveClusterData;
  // Searches the representatives of all clusters, then the members of the
  // best round(clusters * search density) clusters (at least 1, at most
  // all); returns the number of places filled, which is also the size of
  // both arrays. Without a relator, before the clustering is ready, with
  // cluster state that does not fit the gallery, or with a negative sizeA,
  // raises ert_Error.
  int32 search(const evc_Cue& probeA, int32 sizeA, ebs_IntArr& idxArrA,
               ebs_FloatArr& simArrA) const override;

  // Copies the three settings only.
  virtual vcs_RandomFlatCluster& operator=(const vcs_RandomFlatCluster& searcherA);

  // Offers (indexA, simA) to a top list of sizeA places sorted best first:
  // it enters when simA is above the last place's similarity and then
  // passes every place whose similarity is below simA; the last entry
  // falls out. Equal similarities keep their order.
  static void log(int32 indexA, float simA, int32* idxArrA, float* simArrA, int32 sizeA);

 protected:
  // The cluster state that a clustering fills: the members of cluster c
  // are orderE[memberStartE[c]] up to (not including)
  // orderE[memberStartE[c + 1]]; the first representativeCountE entries of
  // orderE are the clusters' representatives.
  ebs_ObjectRef relatorE;
  ert_TmplArr<const evc_Cue*> galleryE;
  ebs_IntArr memberStartE;
  ebs_IntArr orderE;
  bool readyE = true;
  int32 representativeCountE = 0;

 private:
  // Raises the index-array mismatch error unless the cluster state fits the
  // gallery.
  void checkClusterState() const;

  uint32 randomSeedE = 0;
  int32 clustersE = 0;
  float searchDensityE = 0.0f;
};

#endif  // VISION_ZENDRIK_LEGACY_VCS_SEARCHERS_H_
