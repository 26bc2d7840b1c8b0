// The gallery search engines: the class table, the exhaustive search and
// its top list, the flat cluster engine's settings, refusals and search
// over a planted cluster state.
#include "vision/zendrik_legacy/vcs/Searchers.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassTableTestUtil.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcs/ClassRegistry.h"
#include "vision/zendrik_legacy/vcs/TestValueCues.h"

namespace vcs_searchers_test {

// Registers the vcs classes and the value cue library once for the whole suite, before any test
// builds cues, engines or records.
class VcsSearchersTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vcs_init();
    emc_registerValueCues();
  }
};

// Copies the array's contents so that gtest can compare and print them; an array of size 0 gives
// an empty vector.
std::vector<int32> indicesOf(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

std::vector<float> simsOf(const ebs_FloatArr& arrA) {
  return std::vector<float>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

// The table has row 0 as a placeholder that is never created, followed by the two engines, both
// created by vcs_create under ids 0x426001 and 0x426002.
TEST_F(VcsSearchersTest, ClassTable) {
  ebs_expectClassTable(vcs_classIdArrG, vcs_numberOfClasses(), 0x426000, &vcs_create,
                       "vcs_create",
                       {{"vcs_NoClass", "vcs_NoClass", false},
                        {"vcs_Exhaustive", "evc_Searcher", true},
                        {"vcs_RandomFlatCluster", "evc_Searcher", true}});
}

// The probe has value 1, so each gallery cue's similarity is its own value; callsE is the expected
// number of relator calls for the search.
TEST_F(VcsSearchersTest, ExhaustiveSearchKeepsTheBestInGalleryOrder) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    const char* nameE;
    std::vector<float> galleryE;
    int32 sizeE;
    std::vector<int32> indicesE;
    std::vector<float> simsE;
    int32 callsE;
  };
  // In the two-place case, 0.1 and 0.4 give [1, 0]; 0.3 replaces index 0; index 3's 0.4 beats 0.3
  // but stays behind index 1's equal 0.4; 0.9 then goes in front and pushes out index 3, leaving
  // [4, 1]. A size of 0 makes no relator calls, while every other case calls the relator once per
  // gallery cue.
  const Case cases[] = {
      {"empty gallery", {}, 5, {}, {}, 0},
      {"size 0", {0.2f, 0.9f}, 0, {}, {}, 0},
      {"one place per cue", {0.2f, 0.9f, 0.5f}, 5, {1, 2, 0}, {0.9f, 0.5f, 0.2f}, 3},
      {"equal similarities in gallery order", {0.5f, 0.7f, 0.5f, 0.7f}, 3, {1, 3, 0},
       {0.7f, 0.7f, 0.5f}, 4},
      {"an equal last place does not enter", {0.1f, 0.4f, 0.3f, 0.4f, 0.9f}, 2, {4, 1},
       {0.9f, 0.4f}, 5},
      {"unusable similarities are not counted", {nan, 0.3f, -FLT_MAX, -inf, nan}, 4, {1},
       {0.3f}, 5},
      {"nothing usable", {nan, -FLT_MAX}, 2, {}, {}, 2},
      {"infinity leads", {0.3f, inf}, 1, {1}, {inf}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameE);
    ebs_ObjectArr gallery = emc_valueCues(c.galleryE);
    vcs_Exhaustive engine;
    engine.assign(gallery, emc_ValueRelator());
    ebs_IntArr indices;
    ebs_FloatArr sims;
    // The arrays start at size 7, so each expectation also shows that search resizes them down to
    // the number of places it filled.
    indices.size(7, false);
    sims.size(7, false);
    // The relator's call counter is shared by the whole process and never reset, so only the
    // difference is checked.
    const int32 before = emc_relatorCalls();
    EXPECT_EQ(engine.search(emc_ValueCue(1.0f), c.sizeE, indices, sims),
              static_cast<int32>(c.indicesE.size()));
    EXPECT_EQ(emc_relatorCalls() - before, c.callsE);
    EXPECT_EQ(indicesOf(indices), c.indicesE);
    EXPECT_EQ(simsOf(sims), c.simsE);
  }
}

TEST_F(VcsSearchersTest, ExhaustiveRefusals) {
  const std::string missing =
      "ert_Error int32 vcs_Exhaustive::search( .... ):\nRelator missing. Call function 'assign' "
      "first.";
  ebs_ObjectArr gallery = emc_valueCues({0.2f, 0.6f});
  ebs_IntArr indices;
  ebs_FloatArr sims;
  vcs_Exhaustive engine;
  // An engine that was never assigned has no relator and refuses to search.
  EXPECT_EQ(ebs_errorOf([&] { engine.search(emc_ValueCue(1.0f), 1, indices, sims); }), missing);
  engine.assign(gallery, emc_ValueRelator());
  // Copies and clones of an assigned engine are not searchable.
  vcs_Exhaustive copy(engine);
  vcs_Exhaustive assigned;
  assigned = engine;
  ebs_ObjectPtr clone = engine.clone();
  for (const evc_Searcher* searcher :
       {static_cast<const evc_Searcher*>(&copy), static_cast<const evc_Searcher*>(&assigned),
        dynamic_cast<const evc_Searcher*>(clone.ptr())}) {
    EXPECT_EQ(ebs_errorOf([&] { searcher->search(emc_ValueCue(1.0f), 1, indices, sims); }),
              missing);
  }
  // A negative size is refused even when the engine has a gallery.
  EXPECT_EQ(ebs_errorOf([&] { engine.search(emc_ValueCue(1.0f), -1, indices, sims); }),
            "ert_Error int32 vcs_Exhaustive::search( .... ):\nsizeA (-1) < 0");
  // A gallery element that is not a cue is refused; the engine keeps its
  // gallery.
  ebs_ObjectArr mixed = emc_valueCues({0.9f});
  // The non-cue element sits at index 1, the index the error message names.
  mixed.add() = ebs_FloatObj(0.5f);
  EXPECT_EQ(ebs_errorOf([&] { engine.assign(mixed, emc_ValueRelator()); }),
            "ert_Error void vcs_Exhaustive::assign( const ebs_ObjectCollection& cueArrA, const "
            "evc_Relator& relatorA ):\nelement 1 is a 'ebs_FloatObj', not a cue");
  // The earlier gallery {0.2, 0.6} is still in use after the refused assign, so the best entry is
  // index 1.
  EXPECT_EQ(engine.search(emc_ValueCue(1.0f), 5, indices, sims), 2);
  EXPECT_EQ(indicesOf(indices), (std::vector<int32>{1, 0}));
  // A later assign replaces the gallery.
  ebs_ObjectArr other = emc_valueCues({0.1f, 0.3f, 0.2f});
  // With {0.1, 0.3, 0.2} the order becomes 0.3, 0.2, 0.1, which is indices 1, 2, 0.
  engine.assign(other, emc_ValueRelator());
  EXPECT_EQ(engine.search(emc_ValueCue(1.0f), 5, indices, sims), 3);
  EXPECT_EQ(indicesOf(indices), (std::vector<int32>{1, 2, 0}));
}

// A default exhaustive engine's record is just the class header and the version, in both text and
// binary form.
TEST_F(VcsSearchersTest, ExhaustiveRecord) {
  vcs_Exhaustive engine;
  EXPECT_EQ(ebs_recordOf(engine, esm_IO_ASCII), "vcs_Exhaustive 1.00\n");
  EXPECT_EQ(ebs_recordOf(engine, esm_IO_BINARY), ebs_binaryHeader(0x426001));
  ebs_expectRoundTrip(engine);
  ebs_expectEditsRefused(engine, {{"1.00", "1.01", "version"}});
  EXPECT_TRUE(engine == vcs_RandomFlatCluster());
  EXPECT_FALSE(engine == ebs_FloatObj());
  // Assigning an object of another class raises an error that names both the source class and the
  // target class.
  EXPECT_EQ(ebs_errorOf([&] { engine = ebs_FloatObj(); }),
            "ert_Error ebs_Object& vcs_Exhaustive::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_FloatObj&' into 'vcs_Exhaustive&'");
}

TEST_F(VcsSearchersTest, FlatClusterSettingsRecord) {
  const std::string text =
      "vcs_RandomFlatCluster 1.00\n"
      "random seed    = 7\n"
      "clusters       = 20\n"
      "search density = 0.25\n";
  vcs_RandomFlatCluster engine;
  // The reader accepts several fields on one line and any spacing around '='; the writer then puts
  // each setting on its own aligned line.
  ebs_readRecord(engine, "vcs_RandomFlatCluster 1.00\nrandom seed = 7 clusters = 20\n"
                         "search density=0.25",
                 esm_IO_ASCII);
  EXPECT_EQ(ebs_recordOf(engine, esm_IO_ASCII), text);
  // In binary form the three settings follow the header in the order seed, clusters, density, each
  // written as its raw bytes.
  const std::string binary = ebs_binaryHeader(0x426002) + ebs_rawBytes(uint32{7}) +
                             ebs_rawBytes(int32{20}) + ebs_rawBytes(0.25f);
  EXPECT_EQ(ebs_recordOf(engine, esm_IO_BINARY), binary);
  vcs_RandomFlatCluster fromBinary;
  // readRecord returns the number of bytes it consumed, which must cover the whole record.
  EXPECT_EQ(ebs_readRecord(fromBinary, binary, esm_IO_BINARY),
            static_cast<int64>(binary.size()));
  EXPECT_EQ(ebs_recordOf(fromBinary, esm_IO_ASCII), text);
  ebs_expectRoundTrip(engine);
  // Copies take the settings.
  EXPECT_EQ(ebs_recordOf(vcs_RandomFlatCluster(engine), esm_IO_ASCII), text);
  EXPECT_EQ(ebs_recordOf(*engine.clone(), esm_IO_ASCII), text);
  // A changed version and a misspelled key are both refused, and the second error names the key
  // the reader expected.
  ebs_expectEditsRefused(engine, {{"1.00", "1.01", "version"},
                                  {"clusters", "clustres", "expected 'clusters'"}});
}

TEST_F(VcsSearchersTest, FlatClusterCannotBuildItsClustering) {
  const std::string threads =
      ":\nThis function uses the Threads library.\nPlease make sure vorn_SDK_DISABLE_THREADS is "
      "not defined";
  vcs_RandomFlatCluster engine;
  ebs_readText(engine, "vcs_RandomFlatCluster 1.00 random seed = 7 clusters = 20 "
                       "search density = 0.25");
  // This snapshot of the settings lets the test show that none of the failing calls below changed
  // them.
  const std::string before = ebs_recordOf(engine, esm_IO_BINARY);
  ebs_ObjectArr gallery = emc_valueCues({0.5f});
  esm_OutMemStream out(esm_IO_BINARY);
  // An empty binary input stream, used only as the argument to loadClusterData.
  esm_InMemStream in("", 0, esm_IO_BINARY);
  float fraction = 0.0f;
  EXPECT_EQ(ebs_errorOf([&] { engine.assign(gallery, emc_ValueRelator()); }),
            "ert_Error void vcs_RandomFlatCluster::assign( const ebs_ObjectCollection& cueArrA, "
            "const evc_Relator& relatorA )" + threads);
  EXPECT_EQ(ebs_errorOf([&] { engine.clusterStep(&fraction); }),
            "ert_Error int32 vcs_RandomFlatCluster::clusterStep()" + threads);
  EXPECT_EQ(ebs_errorOf([&] { engine.saveClusterData(out); }),
            "ert_Error void vcs_RandomFlatCluster::saveClusterData( esm_OutStream& outA ) const" +
                threads);
  EXPECT_EQ(ebs_errorOf([&] { engine.loadClusterData(in); }),
            "ert_Error void vcs_RandomFlatCluster::loadClusterData( esm_InStream& inA )" +
                threads);
  // The refused saveClusterData wrote no bytes.
  EXPECT_EQ(out.size(), 0);
  EXPECT_EQ(ebs_recordOf(engine, esm_IO_BINARY), before);
  ebs_IntArr indices;
  ebs_FloatArr sims;
  // Because assign failed, the engine has no relator, and that check fails before any cluster
  // state is looked at.
  EXPECT_EQ(ebs_errorOf([&] { engine.search(emc_ValueCue(1.0f), 3, indices, sims); }),
            "ert_Error int32 vcs_RandomFlatCluster::search( const evc_Cue& probeA, int32 sizeA, "
            "ebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const:\nrelator missing ('assign' was "
            "not called)");
}

// A flat cluster engine with a cluster state planted by hand.
class PlantedFlatCluster : public vcs_RandomFlatCluster {
 public:
  // Settings: clustersA * densityA clusters visited.
  PlantedFlatCluster(const ebs_ObjectArr& galleryA, const std::vector<int32>& orderA,
                     const std::vector<int32>& memberStartA, int32 representativesA,
                     const char* settingsA) {
    // The settings are read first; the relator, gallery and cluster state are then set directly
    // through the protected fields, standing in for the clustering that this library cannot build.
    ebs_readText(*this, settingsA);
    relatorE = emc_ValueRelator();
    galleryE.size(galleryA.size(), false);
    for (int32 i = 0; i < galleryA.size(); ++i) {
      // Only cue addresses are stored, so the gallery collection must outlive the engine's
      // searches; a non-cue element makes the reference dynamic_cast throw std::bad_cast.
      galleryE[i] = &dynamic_cast<const evc_Cue&>(galleryA.object(i));
    }
    fill(orderE, orderA);
    fill(memberStartE, memberStartA);
    representativeCountE = representativesA;
  }
  // Clears the ready flag, which otherwise starts out true.
  void notReady() { readyE = false; }

 private:
  // Resizes the target to the vector's length, then copies the values in order.
  static void fill(ebs_IntArr& arrA, const std::vector<int32>& valuesA) {
    arrA.size(static_cast<int32>(valuesA.size()), false);
    for (size_t i = 0; i < valuesA.size(); ++i) arrA[static_cast<int32>(i)] = valuesA[i];
  }
};

// The representatives are orderE[0..2) = 1, 3. Cluster 0 holds orderE[2..4) = 0, 4 and cluster 1
// holds orderE[4..6) = 2, 5. Representative 1 (0.8) leads, so cluster 0 is visited, which makes 2
// + 2 = 4 relator calls. These four cues are the only possible results, so a size of 5 fills only
// 4 places.
TEST_F(VcsSearchersTest, FlatClusterSearchVisitsTheBestClusters) {
  // Two clusters: representatives 1 (0.8) and 3 (0.6); members 0 and 4 of
  // the first, 2 and 5 of the second. One cluster is visited (2 * 0.5).
  ebs_ObjectArr gallery = emc_valueCues({0.1f, 0.8f, 0.3f, 0.6f, 0.9f, 0.2f});
  const char* settings =
      "vcs_RandomFlatCluster 1.00 random seed = 1 clusters = 2 search density = 0.5";
  PlantedFlatCluster engine(gallery, {1, 3, 0, 4, 2, 5}, {2, 4, 6}, 2, settings);
  struct Case {
    int32 sizeE;
    std::vector<int32> indicesE;
    std::vector<float> simsE;
  };
  const Case cases[] = {
      {3, {4, 1, 3}, {0.9f, 0.8f, 0.6f}},
      {5, {4, 1, 3, 0}, {0.9f, 0.8f, 0.6f, 0.1f}},
      {1, {4}, {0.9f}},
      {0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeE);
    ebs_IntArr indices;
    ebs_FloatArr sims;
    const int32 before = emc_relatorCalls();
    EXPECT_EQ(engine.search(emc_ValueCue(1.0f), c.sizeE, indices, sims),
              static_cast<int32>(c.indicesE.size()));
    // Unlike the exhaustive engine, this engine makes its 4 calls even when the size is 0.
    EXPECT_EQ(emc_relatorCalls() - before, 4);
    EXPECT_EQ(indicesOf(indices), c.indicesE);
    EXPECT_EQ(simsOf(sims), c.simsE);
  }
  // Visiting both clusters (2 * 0.75 rounds to 2) finds the second's members.
  PlantedFlatCluster wider(gallery, {1, 3, 0, 4, 2, 5}, {2, 4, 6}, 2,
                           "vcs_RandomFlatCluster 1.00 random seed = 1 clusters = 2 "
                           "search density = 0.75");
  ebs_IntArr indices;
  ebs_FloatArr sims;
  // All six cues are compared, so the result is 0.9, 0.8, 0.6, 0.3, 0.2, 0.1, which is indices 4,
  // 1, 3, 2, 5, 0.
  EXPECT_EQ(wider.search(emc_ValueCue(1.0f), 6, indices, sims), 6);
  EXPECT_EQ(indicesOf(indices), (std::vector<int32>{4, 1, 3, 2, 5, 0}));

  const std::string prefix =
      "ert_Error int32 vcs_RandomFlatCluster::search( const evc_Cue& probeA, int32 sizeA, "
      "ebs_IntArr& idxArrA, ebs_FloatArr& simArrA ) const:\n";
  const std::string mismatch =
      prefix + "Index array mismatch (possibly incorrct cluster data loaded)";
  // Three states that do not fit a six-cue gallery: orderE has only 5 entries, orderE holds index
  // 6 (outside the gallery), or memberStartE lacks the closing start for cluster 1.
  PlantedFlatCluster shortOrder(gallery, {1, 3, 0, 4, 2}, {2, 4, 5}, 2, settings);
  PlantedFlatCluster outside(gallery, {1, 3, 0, 4, 2, 6}, {2, 4, 6}, 2, settings);
  PlantedFlatCluster fewStarts(gallery, {1, 3, 0, 4, 2, 5}, {2, 4}, 2, settings);
  for (const PlantedFlatCluster* bad : {&shortOrder, &outside, &fewStarts}) {
    EXPECT_EQ(ebs_errorOf([&] { bad->search(emc_ValueCue(1.0f), 3, indices, sims); }), mismatch);
  }
  // A negative size is refused even though the planted state is valid.
  EXPECT_EQ(ebs_errorOf([&] { engine.search(emc_ValueCue(1.0f), -2, indices, sims); }),
            prefix + "sizeA (-2) < 0");
  // Once the ready flag is cleared, the same valid state is refused with the not-ready error.
  engine.notReady();
  EXPECT_EQ(ebs_errorOf([&] { engine.search(emc_ValueCue(1.0f), 3, indices, sims); }),
            prefix +
                "Search engine is not ready for search; assignment and/or clustering missing");
}

}  // namespace vcs_searchers_test
