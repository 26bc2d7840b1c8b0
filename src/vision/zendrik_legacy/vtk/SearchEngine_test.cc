// The search engine handle: loading and refusing searchers, galleries and
// probes checked whatever the relator handle says, the result arrays, and
// the cluster data.
#include "vision/zendrik_legacy/vtk/SearchEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/vcs/Searchers.h"
#include "vision/zendrik_legacy/vtk/ClusterTestObjects.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace vtk_search_engine_test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Expected message prefixes: the outer error type, then the signature and a newline.
const char kSearch[] =
    "vtk_Error int vtk_SearchEngine::search( const void* probeTemplateA, int sizeA, int* idxArrA, "
    "float* simArrA ) const:\n";
const char kAssign[] =
    "vtk_Error void vtk_SearchEngine::assign( const void** templatePtrArrA , const vtk_Relator& "
    "relatorA ):\n";
const char kNotLoaded[] = "Search-Engine module not loaded. Load a module with function 'read'.\n";

// An exhaustive searcher over templates of the values 10, 12 and 20, and a
// probe of 12: the word relator rates them 1/3, 1 and 1/9.
class ToolkitSearchEngineTest : public testing::Test {
 protected:
  // eau_init runs once for the whole suite.
  static void SetUpTestSuite() { eau_init(); }
  // Each test starts with a word relator read from a binary record, three templates of length 8,
  // and an exhaustive searcher read from text and given the gallery.
  void SetUp() override {
    const std::string module = eai_moduleRecord(&wordE, esm_IO_BINARY);
    relatorE.read(module.data(), static_cast<uint32>(module.size()));
    for (uint32 value : {10u, 12u, 20u}) templatesE.push_back(eai_template(8, value));
    // galleryE points into the template vectors held in templatesE, so templatesE must not change
    // while the engine holds the gallery.
    for (const std::vector<uint32>& words : templatesE) galleryE.push_back(words.data());
    probeE = eai_template(8, 12);
    // The engine is assigned from the loaded handle before assign, because a copied searcher has
    // no gallery.
    engineE = loaded(vcs_Exhaustive(), esm_IO_ASCII);
    engineE.assign(galleryE.data(), static_cast<int>(galleryE.size()), relatorE);
  }
  static vtk_SearchEngine loaded(const ebs_Object& searcherA, esm_IOType ioTypeA) {
    const std::string record = eai_moduleRecord(&searcherA, ioTypeA);
    vtk_SearchEngine engine;
    engine.read(record.data(), static_cast<unsigned int>(record.size()));
    return engine;
  }
  // mkstemp creates a unique empty file. Its descriptor is closed and the name recorded so that
  // TearDown removes it.
  std::string temporaryFile() {
    char name[] = "/tmp/vtk_search_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    filesE.push_back(name);
    return name;
  }
  void TearDown() override {
    for (const std::string& file : filesE) remove(file.c_str());
  }

  eai_WordRelator wordE;
  vtk_Relator relatorE;
  std::vector<std::vector<uint32>> templatesE;
  std::vector<const void*> galleryE;
  std::vector<uint32> probeE;
  vtk_SearchEngine engineE;
  std::vector<std::string> filesE;
};

// The probe 12 ranks entry 1 (1), then entry 0 (1/3), then entry 2 (1/9); the two remaining slots
// get the -1 and 0 fill.
TEST_F(ToolkitSearchEngineTest, AGalleryOfThreeAskedForFive) {
  int indices[5] = {7, 7, 7, 7, 7};
  float sims[5] = {7, 7, 7, 7, 7};
  EXPECT_EQ(engineE.search(probeE.data(), 5, indices, sims), 3);
  EXPECT_THAT(indices, ::testing::ElementsAre(1, 0, 2, -1, -1));
  EXPECT_THAT(sims, ::testing::ElementsAre(1.0f, 1.0f / 3.0f, 1.0f / 9.0f, 0.0f, 0.0f));

  // Two asked for: the best two.
  EXPECT_EQ(engineE.search(probeE.data(), 2, indices, sims), 2);
  EXPECT_EQ(indices[1], 0);
  // None asked for: the probe is checked and nothing written.
  EXPECT_EQ(engineE.search(probeE.data(), 0, nullptr, nullptr), 0);
  EXPECT_THAT(vtk_errorOf([&] { engineE.search(probeE.data(), 1, nullptr, sims); }),
              EndsWith("idxArrA is NULL\n"));

  // An empty gallery.
  engineE.assign(nullptr, 0, relatorE);
  EXPECT_EQ(engineE.search(probeE.data(), 5, indices, sims), 0);
  EXPECT_EQ(indices[0], -1);
}

TEST_F(ToolkitSearchEngineTest, TemplatesAreCheckedWhateverTheRelatorHandleSays) {
  // The relator handle's check is off, yet a template with one changed word, or null, is still
  // refused.
  relatorE.consistencyCheck(false);
  std::vector<uint32> corrupt = probeE;
  corrupt[3] += 1;
  int indices[3];
  float sims[3];
  EXPECT_EQ(vtk_errorOf([&] { engineE.search(corrupt.data(), 3, indices, sims); }),
            std::string(kSearch) + "Template-consistency check failed.");
  EXPECT_EQ(vtk_errorOf([&] { engineE.search(nullptr, 3, indices, sims); }),
            std::string(kSearch) + "Template-consistency check failed.");

  // A corrupt gallery is refused and the earlier one stays.
  const void* gallery[] = {templatesE[0].data(), corrupt.data()};
  EXPECT_EQ(vtk_errorOf([&] { engineE.assign(gallery, 2, relatorE); }),
            std::string(kAssign) + "Template-consistency check failed.");
  EXPECT_EQ(engineE.search(probeE.data(), 3, indices, sims), 3);

  // A relator handle with no module in force is refused before any template is looked at.
  const vtk_Relator none;
  EXPECT_EQ(vtk_errorOf([&] { engineE.assign(galleryE.data(), 3, none); }),
            std::string(kAssign) +
                "Relator module not loaded. Load a module with function 'vtk_Relator::read'\n");
  EXPECT_THAT(vtk_errorOf([&] { engineE.assign(galleryE.data(), -1, relatorE); }),
              EndsWith("countA (-1) is negative\n"));
}

// On a handle with no searcher, every call fails with the not-loaded text.
TEST_F(ToolkitSearchEngineTest, OnlySearchersAreHeld) {
  vtk_SearchEngine engine;
  int index = 0;
  float sim = 0;
  float completed = 0;
  const std::function<void()> calls[] = {
      [&] { engine.assign(galleryE.data(), 3, relatorE); },
      [&] { engine.clusterStep(&completed); },
      [&] { engine.saveClusterData("unused"); },
      [&] { engine.loadClusterData("unused"); },
      [&] { engine.search(probeE.data(), 1, &index, &sim); },
  };
  for (const auto& call : calls) EXPECT_THAT(vtk_errorOf(call), EndsWith(kNotLoaded));

  // Another object, or none, is refused and leaves no searcher behind.
  const std::string relator = eai_moduleRecord(&wordE, esm_IO_ASCII);
  const std::string nothing = eai_moduleRecord(nullptr, esm_IO_BINARY);
  EXPECT_EQ(
      vtk_errorOf([&] { engineE.read(relator.data(), static_cast<unsigned int>(relator.size())); }),
      "vtk_Error void vtk_SearchEngine::read( void* bufferPtrA, uint32 bufferSizeA ):\n"
      "Invalid search engine (eai_WordRelator) loaded\n");
  EXPECT_EQ(vtk_errorOf([&] { engineE.search(probeE.data(), 1, &index, &sim); }),
            std::string(kSearch) + kNotLoaded);
  EXPECT_THAT(
      vtk_errorOf([&] { engineE.read(nothing.data(), static_cast<unsigned int>(nothing.size())); }),
      EndsWith(":\nInvalid search engine (NULL) loaded\n"));
  const std::string file = temporaryFile();
  std::ofstream(file) << relator;
  EXPECT_EQ(vtk_errorOf([&] { engineE.read(file.c_str()); }),
            "vtk_Error void vtk_SearchEngine::read( const char* fileA ):\nInvalid search engine "
            "(eai_WordRelator) in file (" +
                file + ")\n");

  // A file that does not read keeps the searcher; a new one knows no
  // gallery.
  const vcs_Exhaustive exhaustive;
  // A searcher freshly read from the file knows no gallery, so the search fails inside it.
  std::ofstream(file) << eai_moduleRecord(&exhaustive, esm_IO_ASCII);
  engineE.read(file.c_str());
  EXPECT_THAT(vtk_errorOf([&] { engineE.search(probeE.data(), 1, &index, &sim); }),
              StartsWith(std::string(kSearch) + "ert_Error"));
  // A three-byte block cannot be read, and the error carries the block-read signature.
  EXPECT_THAT(vtk_errorOf([&] { engineE.read(relator.data(), 3); }),
              StartsWith("vtk_Error void vtk_SearchEngine::read( void* bufferPtrA, uint32 "
                         "bufferSizeA ):\n"));
}

// A copy holds the searcher but no gallery, so its search fails inside the searcher.
TEST_F(ToolkitSearchEngineTest, ACopyKnowsNoGallery) {
  vtk_SearchEngine copy(engineE);
  int indices[3];
  float sims[3];
  EXPECT_THAT(vtk_errorOf([&] { copy.search(probeE.data(), 3, indices, sims); }),
              HasSubstr("Relator missing"));
  // A gallery of two assigned to the copy gives two matches.
  copy.assign(galleryE.data(), 2, relatorE);
  EXPECT_EQ(copy.search(probeE.data(), 3, indices, sims), 2);
  // Assigning keeps the target's own gallery, which the new searcher does
  // not know.
  copy = engineE;
  EXPECT_THAT(vtk_errorOf([&] { copy.search(probeE.data(), 3, indices, sims); }),
              HasSubstr("Relator missing"));
  EXPECT_EQ(engineE.search(probeE.data(), 3, indices, sims), 3);
}

// The exhaustive searcher has no cluster steps: it returns false at once and reports completion 1,
// and a null pointer is accepted.
TEST_F(ToolkitSearchEngineTest, ClusterDataOfASearcherWithoutAny) {
  EXPECT_FALSE(engineE.clusterStep(nullptr));
  float completed = 0;
  EXPECT_FALSE(engineE.clusterStep(&completed));
  EXPECT_EQ(completed, 1.0f);
  const std::string file = temporaryFile();
  // Removing the file first shows that saveClusterData creates it.
  remove(file.c_str());
  engineE.saveClusterData(file.c_str());
  struct stat status;
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  engineE.loadClusterData(file.c_str());
  // A path that cannot be opened fails under the load signature.
  EXPECT_THAT(vtk_errorOf([&] { engineE.loadClusterData("/nonexistent/cluster.dat"); }),
              StartsWith("vtk_Error void vtk_SearchEngine::loadClusterData( const char* fileA "
                         "):\n"));

  // The flat-cluster searcher cannot save its clustering here.
  vtk_SearchEngine flat = loaded(vcs_RandomFlatCluster(), esm_IO_BINARY);
  EXPECT_THAT(vtk_errorOf([&] { flat.saveClusterData(file.c_str()); }),
              StartsWith("vtk_Error void vtk_SearchEngine::saveClusterData( const char* fileA ) "
                         "const:\nert_Error"));
}

}  // namespace
}  // namespace vtk_search_engine_test
