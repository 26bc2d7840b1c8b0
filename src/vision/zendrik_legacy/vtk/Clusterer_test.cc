// The clusterer handle: loading and refusing clusterers, the checks before
// a clustering runs, what the records receive, the settings and the
// external processor.
#include "vision/zendrik_legacy/vtk/Clusterer.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/vcr/Clusterer.h"
#include "vision/zendrik_legacy/vtk/ClusterTestObjects.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Processor.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace vtk_clusterer_test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// This is the prefix of every createClusters error. A wrapped internal message already ends in a
// newline and the wrapper adds one more, so such errors end in two newlines.
const char kCreate[] =
    "vtk_Error int vtk_Clusterer::createClusters( const vtk_Relator& relatorA, float thresholdA, "
    "int sizeA, vtk_ClusterInfo* infoArrA ) const:\n";

// Templates of the values 10, 10, 11, 40, 40: the word relator rates the
// first three 1 and 0.5 among each other, the last two 1, and the rest
// below 0.04.
class ToolkitClustererTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eau_init(); }
  void SetUp() override {
    // The word relator is written as a binary module record and read back, so relatorE holds it as
    // a loaded module.
    const std::string module = eai_moduleRecord(&wordE, esm_IO_BINARY);
    relatorE.read(module.data(), static_cast<uint32>(module.size()));
    // Five templates of eight words are built from the values 10, 10, 11, 40 and 40. The records
    // below only borrow these words.
    for (uint32 value : {10u, 10u, 11u, 40u, 40u}) templatesE.push_back(eai_template(8, value));
    for (const std::vector<uint32>& words : templatesE) {
      vtk_ClusterInfo info;
      // Only the template is set; the four ids and the confidence keep the record's zero defaults.
      info.templatePtr = words.data();
      infosE.push_back(info);
    }
  }
  // Builds a handle from an object's module record in memory. The text form is used unless another
  // form is asked for.
  static vtk_Clusterer loaded(const ebs_Object& clustererA, esm_IOType ioTypeA = esm_IO_ASCII) {
    const std::string record = eai_moduleRecord(&clustererA, ioTypeA);
    vtk_Clusterer clusterer;
    clusterer.read(record.data(), static_cast<unsigned int>(record.size()));
    return clusterer;
  }
  // Collects the output cluster ids in record order, so whole clusterings can be compared.
  std::vector<vtk_int64> outIds() const {
    std::vector<vtk_int64> ids;
    for (const vtk_ClusterInfo& info : infosE) ids.push_back(info.outClusterId);
    return ids;
  }

  eai_WordRelator wordE;
  vtk_Relator relatorE;
  std::vector<std::vector<uint32>> templatesE;
  std::vector<vtk_ClusterInfo> infosE;
};

TEST_F(ToolkitClustererTest, ClusterInfoRecordsStartAtZeroAndCopyAllFields) {
  const vtk_ClusterInfo empty;
  EXPECT_EQ(empty.templatePtr, nullptr);
  EXPECT_EQ(empty.inClusterId + empty.inRepelId + empty.inAttractId + empty.outClusterId, 0);
  EXPECT_EQ(empty.outConfidence, 0.0f);
  vtk_ClusterInfo info = infosE[0];
  info.inClusterId = 1;
  info.inRepelId = 2;
  info.inAttractId = 3;
  info.outClusterId = 4;
  info.outConfidence = 0.5f;
  const vtk_ClusterInfo copy(info);
  EXPECT_EQ(copy.templatePtr, templatesE[0].data());
  EXPECT_EQ(copy.inRepelId, 2);
  EXPECT_EQ(copy.outClusterId, 4);
  EXPECT_EQ(copy.outConfidence, 0.5f);

  // The record checks raise internal errors.
  EXPECT_EQ(
      ebs_errorOf([&] { empty.checkConsistency(); }),
      "ert_Error void vtk_ClusterInfo::checkConsistency() const:\ntemplate pointer is NULL\n");
  // Changing one word of the second template makes it fail the integrity test, while the first
  // template stays intact.
  templatesE[1][4] = 1;
  EXPECT_EQ(
      ebs_errorOf([&] { infosE[1].checkConsistency(); }),
      "ert_Error void vtk_ClusterInfo::checkConsistency() const:\ntemplate is inconsistent\n");
  // An empty handle suffices here, because the record check works without a loaded clusterer.
  const vtk_Clusterer clusterer;
  // Zero records check nothing, so a null array passes.
  clusterer.checkConsistency(0, nullptr);
  // Only the first record is checked, so the broken second template goes unnoticed. With a size of
  // two the check reaches it, and its ert_Error passes through unwrapped.
  clusterer.checkConsistency(1, infosE.data());
  EXPECT_THAT(ebs_errorOf([&] { clusterer.checkConsistency(2, infosE.data()); }),
              HasSubstr("template is inconsistent"));
}

TEST_F(ToolkitClustererTest, OnlyAClustererWithTheRecordOperationsIsTaken) {
  vtk_Clusterer clusterer;
  // Before any read, getThreads raises the handle's own error saying nothing was loaded.
  EXPECT_EQ(vtk_errorOf([&] { clusterer.getThreads(); }),
            "vtk_Error int vtk_Clusterer::getThreads() const:\nclusterer was not loaded\n");
  const std::string relator = eai_moduleRecord(&wordE, esm_IO_ASCII);
  // The relator record reads but is not a clusterer. The read raises the refusal, yet the object
  // is kept, so the next getter names the held class instead of saying nothing was loaded.
  EXPECT_EQ(vtk_errorOf(
                [&] { clusterer.read(relator.data(), static_cast<unsigned int>(relator.size())); }),
            "vtk_Error void vtk_Clusterer::read( const void* bufferPtrA, unsigned int bufferSizeA "
            "):\nInvalid object (eai_WordRelator)\n");
  EXPECT_EQ(vtk_errorOf([&] { clusterer.getThreads(); }),
            "vtk_Error int vtk_Clusterer::getThreads() const:\ninvalid clusterer "
            "(eai_WordRelator)\n");
  // A record holding no object is refused without a class name.
  const std::string nothing = eai_moduleRecord(nullptr, esm_IO_BINARY);
  EXPECT_THAT(vtk_errorOf([&] {
                clusterer.read(nothing.data(), static_cast<unsigned int>(nothing.size()));
              }),
              EndsWith(" ):\nInvalid object\n"));

  // A clusterer without them is refused, and kept.
  char name[] = "/tmp/vtk_clusterer_XXXXXX";
  // A temporary file gives read(fileA) a real path. The descriptor is closed at once, because the
  // file is written through ofstream.
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  const eai_GreedyClusterer greedy;
  const vcr_Clusterer identity;
  // The greedy clusterer is a clusterer but lacks the record-based operations, so the file read
  // names both the class and the file in its refusal.
  std::ofstream(name) << eai_moduleRecord(&greedy, esm_IO_ASCII);
  EXPECT_EQ(vtk_errorOf([&] { clusterer.read(name); }),
            std::string("vtk_Error void vtk_Clusterer::read( const char* fileA ):\nClusterer "
                        "eai_GreedyClusterer in file ") +
                name +
                " does not support this interface.\nYou might have selected the wrong "
                "module file.\n");
  // The refused greedy clusterer is still held, and its getters answer with its own values.
  EXPECT_EQ(clusterer.getThreads(), 1);
  EXPECT_EQ(clusterer.getMemoryLimit(), -1);
  EXPECT_EQ(clusterer.getEfficiency(), -1.0f);
  EXPECT_FALSE(clusterer.supportsProcessor());
  // A setter on the greedy clusterer fails with an internal ert_Error inside the handle's wrapper,
  // and the text ends in a newline.
  EXPECT_THAT(vtk_errorOf([&] { clusterer.setThreads(2); }),
              StartsWith("vtk_Error void vtk_Clusterer::setThreads( int threadsA ):\nert_Error"));
  EXPECT_THAT(vtk_errorOf([&] { clusterer.setThreads(2); }), EndsWith("\n"));
  // Overwriting the file with a plain clusterer record makes the next read succeed. The new
  // clusterer replaces the greedy one and reports 0 threads instead of 1.
  std::ofstream(name) << eai_moduleRecord(&identity, esm_IO_ASCII);
  clusterer.read(name);
  EXPECT_EQ(clusterer.getThreads(), 0);
  // A file that does not read keeps the clusterer.
  remove(name);
  // With the file removed the read fails, and the clusterer read before still answers with 0
  // threads.
  EXPECT_THAT(vtk_errorOf([&] { clusterer.read(name); }),
              StartsWith("vtk_Error void vtk_Clusterer::read( const char* fileA ):\n"));
  EXPECT_EQ(clusterer.getThreads(), 0);
}

TEST_F(ToolkitClustererTest, SettingsPassThroughAndCopiesKeepThem) {
  // A binary module record loads just as the text form used by the other tests does.
  vtk_Clusterer clusterer = loaded(vcr_Clusterer(), esm_IO_BINARY);
  clusterer.setThreads(3);
  clusterer.setMemoryLimit(1 << 20);
  clusterer.setMinEfficiency(0.25f);
  // The copy takes the settings as they are at this point; the later change of the source's
  // threads to 1 does not reach it.
  const vtk_Clusterer copy(clusterer);
  clusterer.setThreads(1);
  EXPECT_EQ(copy.getThreads(), 3);
  EXPECT_EQ(copy.getMemoryLimit(), 1 << 20);
  EXPECT_EQ(copy.getMinEfficiency(), 0.25f);
  EXPECT_FALSE(copy.supportsProcessor());
  // The templates of 10, 10 and 11 rate at least 0.5 among each other and the two of 40 rate 1,
  // all above 0.4. Cross ratings stay below 0.04, so two clusters are expected.
  EXPECT_EQ(
      clusterer.createClusters(relatorE, 0.4f, static_cast<int>(infosE.size()), infosE.data()), 2);
  // The bytes of the last table, as the clusterer counts them; the copy ran none.
  EXPECT_GT(clusterer.getMemoryUsed(), 0);
  // The copy has run no clustering, so it counts no bytes.
  EXPECT_EQ(copy.getMemoryUsed(), 0);
}

TEST_F(ToolkitClustererTest, ClusteringsWriteOnlyTheOutputFields) {
  const vtk_Clusterer clusterer = loaded(vcr_Clusterer());
  // Zero records run the clusterer.
  EXPECT_EQ(clusterer.createClusters(relatorE, 0.4f, 0, nullptr), 0);

  // Repel and attract ids on the last record show that the call leaves every input field alone.
  infosE[4].inRepelId = 7;
  infosE[4].inAttractId = 8;
  const std::vector<vtk_ClusterInfo> before = infosE;
  EXPECT_EQ(clusterer.createClusters(relatorE, 0.4f, 5, infosE.data()), 2);
  const std::vector<vtk_int64> ids = outIds();
  // Cluster ids have no fixed values, so the test checks only that they are non-zero and which of
  // them are equal.
  EXPECT_NE(ids[0], 0);
  EXPECT_EQ(ids[1], ids[0]);
  EXPECT_EQ(ids[2], ids[0]);
  EXPECT_NE(ids[3], 0);
  EXPECT_NE(ids[3], ids[0]);
  EXPECT_EQ(ids[4], ids[3]);
  // Record 2, the value 11, rates 0.5 against the others of its cluster and still gets a positive
  // confidence.
  EXPECT_GT(infosE[2].outConfidence, 0.0f);
  for (size_t i = 0; i < infosE.size(); ++i) {
    EXPECT_EQ(infosE[i].templatePtr, before[i].templatePtr);
    EXPECT_EQ(infosE[i].inClusterId, 0);
    EXPECT_EQ(infosE[i].inRepelId, before[i].inRepelId);
    EXPECT_EQ(infosE[i].inAttractId, before[i].inAttractId);
  }

  // The found clusters go in; a new template is assigned to its cluster.
  for (vtk_ClusterInfo& info : infosE) info.inClusterId = info.outClusterId;
  // Record 2 loses its cluster, so it is the one template the assignment has to place; the others
  // keep the clusters found above.
  infosE[2].inClusterId = 0;
  // One template is placed, back into the cluster of the two tens. Its input id stays 0, because
  // only the output fields are written.
  EXPECT_EQ(clusterer.assignClusters(relatorE, 0.4f, 5, infosE.data()), 1);
  EXPECT_EQ(infosE[2].outClusterId, ids[0]);
  EXPECT_EQ(infosE[2].inClusterId, 0);
  // With cross ratings below 0.04, the two clusters stay apart at a threshold of 0.4, and the
  // merge returns 0.
  EXPECT_EQ(clusterer.mergeClusters(relatorE, 0.4f, 5, infosE.data()), 0);
}

TEST_F(ToolkitClustererTest, RefusedCallsLeaveTheRecordsAlone) {
  const vtk_Clusterer clusterer = loaded(vcr_Clusterer());
  // Every output id is preset to 99, so any write by a refused call would show.
  for (vtk_ClusterInfo& info : infosE) info.outClusterId = 99;
  // A null template on record 3 fails the check before the clusterer runs.
  infosE[3].templatePtr = nullptr;
  EXPECT_EQ(vtk_errorOf([&] { clusterer.createClusters(relatorE, 0.4f, 5, infosE.data()); }),
            std::string(kCreate) +
                "ert_Error void vtk_ClusterInfo::checkConsistency() const:\ntemplate pointer is "
                "NULL\n\n");
  infosE[3].templatePtr = templatesE[3].data();
  // Corrupting a word of the first template gives the integrity failure instead. The word is
  // restored afterwards, so the next case fails only because of the relator.
  templatesE[0][5] = 3;
  EXPECT_THAT(vtk_errorOf([&] { clusterer.createClusters(relatorE, 0.4f, 5, infosE.data()); }),
              HasSubstr("template is inconsistent"));
  templatesE[0][5] = 0;
  // An unloaded relator is refused directly by the handle, with no internal error inside.
  const vtk_Relator none;
  EXPECT_EQ(vtk_errorOf([&] { clusterer.mergeClusters(none, 0.4f, 5, infosE.data()); }),
            "vtk_Error int vtk_Clusterer::mergeClusters( const vtk_Relator& relatorA, float "
            "thresholdA, int sizeA, vtk_ClusterInfo* infoArrA ) const:\nrelator was not loaded\n");
  // A negative size is refused even when the array is null.
  EXPECT_THAT(vtk_errorOf([&] { clusterer.createClusters(relatorE, 0.4f, -1, nullptr); }),
              HasSubstr("sizeA (-1) is negative"));
  // None of the refused calls wrote an output id.
  for (const vtk_ClusterInfo& info : infosE) EXPECT_EQ(info.outClusterId, 99);
}

// A processor that counts its jobs and computes them as asked.
class CountingProcessor : public vtk_Processor {
 public:
  // Passing true for foreignA makes process() answer with a result of an unrelated class.
  explicit CountingProcessor(bool foreignA = false) : foreignE(foreignA) {}
  bool process(const vtk_Job& jobA, vtk_Result* resultPtrA) const override {
    ++jobsE;
    if (foreignE) {
      // An eau_SumResult is not the result class the clusterer's job expects, and the callback
      // refuses it.
      eau_SumResult foreign;
      *resultPtrA = vtk_Result(&foreign);
      return true;
    }
    // The job travels as bytes and is computed in two parts.
    unsigned char* bytes = nullptr;
    // The job is written to bytes and read back into a new job, as a separate worker would receive
    // it. The byte buffer is released with vtk_free.
    const int size = jobA.write(&bytes);
    vtk_Job remote;
    remote.read(bytes, size);
    vtk_free(bytes);
    vtk_Result parts[2];
    // Parts 0 and 1 of 2 are computed separately and merged into one whole result.
    remote.createPartialResult(0, 2, &parts[0]);
    remote.createPartialResult(1, 2, &parts[1]);
    vtk_Result whole;
    parts[0].mergeTo(&whole);
    parts[1].mergeTo(&whole);
    *resultPtrA = whole;
    return true;
  }
  bool foreignE;
  // The count is mutable because process() is const.
  mutable int jobsE = 0;
};

TEST_F(ToolkitClustererTest, JobsGoToTheProcessorGiven) {
  // The distributed clusterer supports a processor; without one it runs its jobs itself.
  vtk_Clusterer clusterer = loaded(vcr_DistributedClusterer());
  EXPECT_TRUE(clusterer.supportsProcessor());
  EXPECT_EQ(clusterer.createClusters(relatorE, 0.4f, 5, infosE.data()), 2);
  const std::vector<vtk_int64> alone = outIds();

  CountingProcessor processor;
  clusterer.setProcessor(&processor);
  std::vector<vtk_ClusterInfo> records(infosE.size());
  for (size_t i = 0; i < records.size(); ++i) records[i].templatePtr = templatesE[i].data();
  infosE = records;
  EXPECT_EQ(clusterer.createClusters(relatorE, 0.4f, 5, infosE.data()), 2);
  // The clustering produced one job, and computing it in two parts gives the same clusters as
  // running it alone.
  EXPECT_EQ(processor.jobsE, 1);
  EXPECT_EQ(outIds(), alone);

  CountingProcessor foreign(true);
  clusterer.setProcessor(&foreign);
  // The callback's internal error names both result classes and comes wrapped in the
  // createClusters signature.
  EXPECT_EQ(vtk_errorOf([&] { clusterer.createClusters(relatorE, 0.4f, 5, infosE.data()); }),
            std::string(kCreate) +
                "ert_Error bool vtk_processorProcessCallback( void* parentA, const ebs_Job& jobA, "
                "ebs_JobResult* resultPtrA ):\nResult class id mismatch (eau_SumResult (returned) "
                "vs. vcr_DistributedClustererJobResult (expected))\n\n");

  // With no processor the clusterer runs alone again, so the foreign processor sees no second job.
  clusterer.setProcessor(nullptr);
  EXPECT_EQ(clusterer.createClusters(relatorE, 0.4f, 5, infosE.data()), 2);
  EXPECT_EQ(foreign.jobsE, 1);

  // A relator is not an ebs_Processor, so the plug is refused and its class is named.
  EXPECT_EQ(vtk_errorOf([&] { clusterer.setProcessorPlug(&wordE); }),
            "vtk_Error void vtk_Clusterer::setProcessor( ebs_Object* plugA ):\ninvalid processor "
            "(eai_WordRelator)\n");
  // A clusterer without processor support refuses even none.
  vtk_Clusterer plain = loaded(vcr_Clusterer());
  // The plain clusterer lacks processor support and raises an internal error even for null.
  EXPECT_THAT(vtk_errorOf([&] { plain.setProcessor(nullptr); }),
              StartsWith("vtk_Error void vtk_Clusterer::setProcessor( ebs_Object* plugA ):\n"
                         "ert_Error"));
}

}  // namespace
}  // namespace vtk_clusterer_test
