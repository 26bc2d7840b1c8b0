// The clustering and search interfaces: defaults, the collection forms of
// clustering on the record-based ones, the cue records and their arrays.
#include "vision/zendrik_legacy/evc/Clusterer.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"

namespace clusterer_test {
namespace {

using ::testing::HasSubstr;

// Checks the base clusterer and searcher defaults, the collection form of clustering built on the
// record-based form, and the cue-info records and arrays. ScriptedClusterer overrides only the
// record-based createClusters. It captures the threshold, the in ids, the assigned count and the
// in-id frequency set it receives, and it writes preset out ids. The collection-form test can then
// see how ids are shifted on the way in and on the way back out. The fixture runs evc_init once
// before the suite, and two helpers build three default float cues and id arrays.
class ClustererTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { evc_init(); }
};

// A clusterer of the new interface only: it records the in cluster ids it
// is handed and sets the out cluster ids it was given.
class ScriptedClusterer : public evc_Clusterer {
 public:
  // Does nothing, because no test here calls the subset form. The using declarations below keep
  // the base overloads callable, since overriding createClusters alone would hide the collection
  // form the tests call.
  void createClusterSubSet(const ebs_ObjectCollection&, const evc_Relator&, int32,
                           ebs_IntArr&) const override {}
  using evc_Clusterer::assignClusters;
  using evc_Clusterer::createClusters;
  // Precondition: outE holds at least arrA.size() entries, because record i takes outE[i]. This
  // runs after the collection form has built the records, so the in ids captured here are already
  // converted. The fixed return of 17 lets the test see that the collection form hands the result
  // back unchanged.
  int32 createClusters(const evc_Relator&, float thrA, evc_CueInfoArr& arrA) const override {
    seenThrE = thrA;
    for (int32 i = 0; i < arrA.size(); ++i) {
      seenInE.push_back(arrA[i].inClusterId());
      arrA[i].outClusterId(outE[i]);
    }
    seenAssignedE = arrA.assignedCues();
    seenFrqE = arrA.inClusterIdFrq();
    return 17;
  }

  // Entry i becomes the out cluster id of record i.
  std::vector<int64> outE;
  // Mutable because createClusters is const. The starting values 0 and -1 show whether the
  // override ran.
  mutable float seenThrE = 0;
  mutable std::vector<int64> seenInE;
  mutable int32 seenAssignedE = -1;
  mutable ebs_ObjectISet seenFrqE;
};

// Three default float cues; the tests only need their count and addresses.
ebs_ObjectArr threeCues() {
  ebs_ObjectArr cues;
  for (int32 i = 0; i < 3; ++i) cues.add() = evc_FloatCue();
  return cues;
}

// Copies plain ints into an ebs_IntArr of the same length.
ebs_IntArr idsOf(const std::vector<int32>& idsA) {
  ebs_IntArr ids;
  ids.size(static_cast<int32>(idsA.size()), false);
  for (size_t i = 0; i < idsA.size(); ++i) ids[static_cast<int32>(i)] = idsA[i];
  return ids;
}

TEST_F(ClustererTest, CollectionFormRunsOnTheRecordsAndConvertsTheIds) {
  ScriptedClusterer clusterer;
  // Out ids for records 0 .. 2. Converted back below, they become {4, 3, 4}.
  clusterer.outE = {5, 4, 5};
  const ebs_ObjectArr cues = threeCues();
  ebs_IntArr ids = idsOf({-1, 3, -1});
  EXPECT_EQ(clusterer.createClusters(cues, evc_Relator(), ids, 0.5f), 17);
  // In ids arrive shifted up by one: -1 becomes 0 and 3 becomes 4.
  EXPECT_EQ(clusterer.seenInE, (std::vector<int64>{0, 4, 0}));
  EXPECT_EQ(clusterer.seenThrE, 0.5f);
  EXPECT_EQ(clusterer.seenAssignedE, 2);
  ASSERT_EQ(ids.size(), 3);
  // Out ids come back shifted down by one: 5 gives 4 and 4 gives 3.
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(ids[2], 4);
  // Frequencies of the converted in ids {0, 4, 0}: key 0 is counted twice and key 4 once.
  const ebs_ObjectISet& frq = clusterer.seenFrqE;
  ASSERT_EQ(frq.size(), 2);
  EXPECT_EQ(frq.key(0), 0);
  EXPECT_EQ(frq.key(1), 4);
  EXPECT_EQ(frq.indexedToInt32(0), 2);
  EXPECT_EQ(frq.indexedToInt32(1), 1);

  // The base class refuses a maximum cluster size of 0; the default -1 passes.
  EXPECT_EQ(ebs_errorOf([&] { clusterer.createClusters(cues, evc_Relator(), ids, 0.5f, 0); }),
            "ert_Error int32 evc_Clusterer::createClusters( const ebs_ObjectCollection& cueArrA, "
            "const evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA = -1, int32 "
            "maxClusterSizeA = -1 ) const: maxClusterSizeA >= 0 is not supported in "
            "evc_Clusterer\n");
  // An id array shorter than the cue collection fails while the in ids are converted, before
  // clustering runs.
  ebs_IntArr shortIds = idsOf({1});
  EXPECT_EQ(ebs_errorOf([&] { clusterer.createClusters(cues, evc_Relator(), shortIds); }),
            "ert_Error void evc_CueInfoArr::convertInClusterIdFrom( const ebs_IntArr& idArrA "
            "):\nsize mismatch");
  // The collection form of assignClusters reaches the record-based form, which the base class
  // refuses.
  EXPECT_EQ(ebs_errorOf([&] { clusterer.assignClusters(cues, evc_Relator(), ids, 0.5f); }),
            "ert_Error int32 evc_Clusterer::assignClusters( const evc_Relator& relatorA, float "
            "thrA, evc_CueInfoArr& cueInfoArrA ) const:\nThis function is not supported by the "
            "current clusterer module (evc_Clusterer).\nYou might want to check for a newer "
            "module version.\n");
}

TEST_F(ClustererTest, DefaultsReportOneThreadAndRefuseMore) {
  ScriptedClusterer clusterer;
  EXPECT_FALSE(clusterer.supportsNewInterface());
  EXPECT_EQ(clusterer.getThreads(), 1);
  EXPECT_EQ(clusterer.getMemoryLimit(), -1);
  EXPECT_EQ(clusterer.getEfficiency(), -1.0f);
  // Thread counts 1 and 0 and a memory limit of -1 are accepted silently. Two threads and a limit
  // of 0 are refused below.
  clusterer.setThreads(1);
  clusterer.setThreads(0);
  clusterer.setMemoryLimit(-1);
  EXPECT_EQ(ebs_errorOf([&] { clusterer.setThreads(2); }),
            "ert_Error void evc_Clusterer::setThreads( int32 threadsA ):\nClusterer evc_Clusterer "
            "only supports one thread.\n");
  EXPECT_EQ(ebs_errorOf([&] { clusterer.setMemoryLimit(0); }),
            "ert_Error void evc_Clusterer::setMemoryLimit( int64 bytesA ):\nSpecifying a memory "
            "limit is not supported in evc_Clusterer.\n");
  EXPECT_THAT(ebs_errorOf([&] { clusterer.setMinEfficiency(0.5f); }),
              HasSubstr("Function is not supported in evc_Clusterer"));
  EXPECT_THAT(ebs_errorOf([&] { clusterer.setProcessor(nullptr); }),
              HasSubstr("does not support external processing"));
  evc_CueInfoArr records;
  EXPECT_THAT(ebs_errorOf([&] { clusterer.mergeClusters(evc_Relator(), 0, records); }),
              HasSubstr("int32 evc_Clusterer::mergeClusters("));

  // On a default searcher, clusterStep returns false with or without a progress pointer, and it
  // writes 1 through a given pointer.
  evc_Searcher searcher;
  EXPECT_FALSE(searcher.clusterStep(nullptr));
  float fraction = 0;
  EXPECT_FALSE(searcher.clusterStep(&fraction));
  EXPECT_EQ(fraction, 1.0f);
  ebs_IntArr idx;
  ebs_FloatArr sims;
  EXPECT_EQ(ebs_errorOf([&] { searcher.search(evc_FloatCue(), 3, idx, sims); }),
            "ert_Error int32 evc_Searcher::search( const evc_Cue& probeA, int32 sizeA,\tebs_IntArr& "
            "idxArrA, ebs_FloatArr& simArrA ) const:\nfunction is not implemented in evc_Searcher");
  // A default searcher equals another default searcher but not a default relator.
  EXPECT_TRUE(searcher == evc_Searcher());
  EXPECT_FALSE(searcher == evc_Relator());
}

TEST_F(ClustererTest, CueInfoRecordsReadTheirKeysInAnyOrder) {
  evc_CueInfo info;
  // 1ll << 40 prints as 1099511627776, which shows that attract ids keep values beyond 32 bits in
  // the text record.
  info.inClusterId(4);
  info.inRepelId(-2);
  info.inAttractId(1ll << 40);
  info.outClusterId(7);
  info.outConfidence(0.25f);
  ebs_expectRoundTrip(info);
  EXPECT_EQ(ebs_recordOf(info, esm_IO_ASCII),
            "evc_CueInfo 1.00\n{\n\tin cluster id =     4\n\tin repel id =       -2\n"
            "\tin attract id =     1099511627776\n\tout cluster id =    7\n"
            "\tout confidence =    0.25\n}\n");

  // Reading sets only the keys present. The in cluster id of 9 set beforehand survives a record
  // that names only out confidence.
  evc_CueInfo read;
  read.inClusterId(9);
  ebs_readRecord(read, "evc_CueInfo 1.00 { out confidence = 0.5 }", esm_IO_ASCII);
  EXPECT_EQ(read.outConfidence(), 0.5f);
  EXPECT_EQ(read.inClusterId(), 9);
  // Keys may come in any order.
  ebs_readRecord(read, "evc_CueInfo 1.00 { in repel id = 3 in cluster id = 2 }", esm_IO_ASCII);
  EXPECT_EQ(read.inRepelId(), 3);
  EXPECT_EQ(read.inClusterId(), 2);
  // An unknown key stops the parse with a '}' error.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, "evc_CueInfo 1.00 { colour = 3 }", esm_IO_ASCII);
              }),
              HasSubstr("'}' expected"));
  // Binary fields come in order: the in cluster, repel, attract and out cluster ids as int64, then
  // the confidence as float. The third value, 3, lands in inAttractId.
  const std::string binary = ebs_binaryHeader(0x1501B) + ebs_rawBytes(int64(1)) +
                             ebs_rawBytes(int64(2)) + ebs_rawBytes(int64(3)) +
                             ebs_rawBytes(int64(4)) + ebs_rawBytes(0.75f);
  ebs_readRecord(read, binary, esm_IO_BINARY);
  EXPECT_EQ(read.inAttractId(), 3);
  EXPECT_EQ(read.outConfidence(), 0.75f);

  const ebs_ObjectArr cues = threeCues();
  // The array points at the cues it was given, as the address check shows. In ids are shifted up
  // by one, as in the collection form.
  evc_CueInfoArr arr(cues, idsOf({-1, 3, -1}));
  EXPECT_EQ(arr[1].cuePtr(), &cues.object(1));
  arr[0].outClusterId(5);
  ebs_IntArr valid;
  // Only index 1 (id 3, stored as 4) counts as valid. Indices 0 and 2 (id -1, stored as 0) count
  // as empty.
  arr.createIndexArrForValidInClusterId(valid);
  ebs_IntArr empty;
  arr.createIndexArrForEmptyInClusterId(empty);
  ASSERT_EQ(valid.size(), 1);
  EXPECT_EQ(valid[0], 1);
  ASSERT_EQ(empty.size(), 2);
  EXPECT_EQ(empty[1], 2);
  EXPECT_EQ(arr.assignedCues(), 1);
  ebs_IntArr out;
  // Out ids shift back down: 5 gives 4, and record 1, whose out id was never set, gives -1.
  arr.convertOutClusterIdTo(out);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], -1);
  const ebs_ObjectPtr back = ebs_expectRoundTrip(arr);
  const auto& readArr = static_cast<const evc_CueInfoArr&>(*back);
  ASSERT_EQ(readArr.size(), 3);
  EXPECT_EQ(readArr[1].inClusterId(), 4);
  EXPECT_EQ(readArr[0].outClusterId(), 5);
  EXPECT_THAT(ebs_recordOf(arr, esm_IO_ASCII), HasSubstr("evc_CueInfoArr 1.00\n{\n\tsize = 3\n"));
  // A binary array record that claims a billion elements. The read must fail, and the target stays
  // empty.
  const std::string hugeCount =
      ebs_binaryHeader(0x1501C) + ebs_rawBytes(int32(1000000000)) + ebs_rawBytes(int64(1));
  evc_CueInfoArr target;
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(target, hugeCount, esm_IO_BINARY); }), "no error");
  EXPECT_EQ(target.size(), 0);
  // free leaves the array with no records.
  arr.free();
  EXPECT_EQ(arr.size(), 0);
}

}  // namespace
}  // namespace clusterer_test
