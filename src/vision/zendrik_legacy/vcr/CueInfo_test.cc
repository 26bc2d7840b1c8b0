// The clustering module's frame, working records and working sets.
#include "vision/zendrik_legacy/vcr/CueInfo.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vcr/TestCues.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"

namespace vcr_cue_info_test {

using testing::HasSubstr;

// Runs vcr_testInit once for the whole suite, before any test.
class VcrCueInfoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcr_testInit(); }
};

TEST_F(VcrCueInfoTest, DigestFoldsValuesAndSignedCharacters) {
  // With hash and value both 0, only the increment 1013904223 is left.
  EXPECT_EQ(vcr_hashDigest(0u, 0u), 1013904223u);
  // One step: 2 * 1664525 + 5 + 1013904223 stays below 2^32, so no wraparound is involved.
  EXPECT_EQ(vcr_hashDigest(2u, 5u), 2u * 1664525u + 5u + 1013904223u);
  EXPECT_EQ(vcr_hashDigest(77u, ebs_String("")), 77u);
  // 0xC3 enters as -61, that is 0xFFFFFFC3.
  EXPECT_EQ(vcr_hashDigest(0u, ebs_String("\xC3")), 0xFFFFFFC3u + 1013904223u);
  // Folding the text "ab" equals two single steps, 'a' and then 'b', from the same start 9.
  const uint32 ab = vcr_hashDigest(vcr_hashDigest(9u, 'a'), 'b');
  EXPECT_EQ(vcr_hashDigest(9u, ebs_String("ab")), ab);
}

TEST_F(VcrCueInfoTest, FactoryCreatesEveryClassRowAndRefusesTheOthers) {
  // Thirteen rows; the loop creates every row from 1 to 12 except 7, and each object reports the
  // id it was made with.
  EXPECT_EQ(vcr_numberOfClasses(), 13);
  for (uint32 row : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u}) {
    ebs_ObjectPtr object;
    object.adopt(vcr_create(0x431000 + row));
    EXPECT_EQ(object->pid().id(), 0x431000 + row);
  }
  // Row 7 names vcr_IdxSim, which the factory refuses to build; 0x43100D lies past the last row
  // and is unknown.
  EXPECT_THAT(ebs_errorOf([] { vcr_create(0x431007); }),
              HasSubstr("ebs_Object* vcr_create( uint32 classIdA ): creation of class "
                        "'vcr_IdxSim' is disabled or not implemented"));
  EXPECT_THAT(ebs_errorOf([] { vcr_create(0x43100D); }),
              HasSubstr("ebs_Object* vcr_create( uint32 classIdA ): cannot create class of type "
                        "number '4395021' class is not registred"));
  EXPECT_FALSE(vcr_classIdArrG[7].is(ebs_classId(0x00B)));
}

TEST_F(VcrCueInfoTest, NewIdsStartBelowTheNextExistingIdWithOneToSpare) {
  struct Case {
    std::vector<int64> ids;
    int64 maxIndex;
    int64 offset;
  };
  // No ids gives 1. Ids 1 to 3 leave no gap, so working cluster 0 goes to 4. With id 5, clusters 0
  // to 2 take 1 to 3 and 4 stays spare; with id 4 there is no spare, so they start at 5.
  for (const Case& c : std::vector<Case>{{{}, 0, 1}, {{1, 2, 3}, 0, 4}, {{5}, 2, 1}, {{4}, 2, 5}}) {
    // One single-value vector per listed id, plus one for the appended entry.
    std::vector<std::vector<float>> vectors(c.ids.size() + 1, std::vector<float>{1.0f});
    vcr_TestSet set(vectors);
    std::vector<int64> ids = c.ids;
    // The appended entry has no cluster id and is the only one vcr_EMPTY_IDS selects, so the set
    // holds one record.
    ids.push_back(0);
    set.clusters(ids);
    emc_DotRelator relator;
    vcr_CueInfoBase base;
    base.relator(&relator);
    // The unclustered mode still records the ids it does not select.
    base.create(set.infosE, vcr_EMPTY_IDS);
    EXPECT_EQ(base.size(), 1);
    EXPECT_EQ(base.newIdOffset(c.maxIndex), c.offset) << c.ids.size();
  }
}

TEST_F(VcrCueInfoTest, WorkingSetsGroupRepelsAndDropSingleIds) {
  vcr_TestSet set = vcr_TestSet::indexed(7);
  // Caller ids 10 and 30 become working indexes 0 and 1, following the ascending id table.
  set.clusters({0, 30, 0, 10, 0, 0, 0});
  // Repel 0 and attract 0 mean no group; the repeated repel ids 4 and 9 become groups 0 and 1, and
  // attract id 2 becomes group 0.
  set.repels({9, 4, 0, 9, 4, 7, 0});
  set.attracts({2, 0, 2, 0, 0, 5, 0});
  emc_DotRelator relator;
  vcr_CueInfoBase base;
  base.relator(&relator);
  base.create(set.infosE, vcr_ALL_IDS);
  // Repel groups 4 (entries 1, 4) and 9 (entries 0, 3), then the rest in
  // entry order; repel 7 and attract 5 occur once and are dropped.
  std::vector<int32> sources;
  std::vector<int32> repels;
  std::vector<int32> attracts;
  std::vector<int32> ids;
  for (int32 i = 0; i < base.size(); ++i) {
    sources.push_back(base[i].sourceIndexE);
    repels.push_back(base[i].repelIdE);
    attracts.push_back(base[i].attractIdE);
    ids.push_back(base[i].idE);
  }
  EXPECT_EQ(sources, (std::vector<int32>{1, 4, 0, 3, 2, 5, 6}));
  EXPECT_EQ(repels, (std::vector<int32>{0, 0, 1, 1, -1, -1, -1}));
  EXPECT_EQ(attracts, (std::vector<int32>{-1, -1, 0, -1, 0, -1, -1}));
  // Record 0 is entry 1 (id 30 gives 1), and record 3 is entry 3 (id 10 gives 0).
  EXPECT_EQ(ids, (std::vector<int32>{1, -1, -1, 0, -1, -1, -1}));
  EXPECT_EQ(base.maxId(), 1);
  // Two distinct ids, 0 and 1; the -1 records count for neither.
  EXPECT_EQ(base.clusters(), 2);
  EXPECT_TRUE(base.repelling());
  int32 start = -5;
  int32 count = -5;
  // Record 3 is in repel group 1, which spans records 2 and 3.
  EXPECT_TRUE(base.repelRange(3, start, count));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(count, 2);
  // Record 5 has no repel group, so the call returns false and start keeps the 2 from the call
  // before.
  EXPECT_FALSE(base.repelRange(5, start, count));
  EXPECT_EQ(start, 2);
  // Cluster 0 repels record 2 once its member (record 3) is fixed, but not
  // that member itself.
  EXPECT_FALSE(base.clusterRepelsIndexedInfo(0, 2));
  base[3].poolToClusterSimE = -1.0f;
  EXPECT_TRUE(base.clusterRepelsIndexedInfo(0, 2));
  // Cluster 1 holds record 0, which is in repel group 0, not in record 2's group 1.
  EXPECT_FALSE(base.clusterRepelsIndexedInfo(1, 2));
  EXPECT_FALSE(base.clusterRepelsIndexedInfo(0, 3));

  ebs_Int64Arr map;
  // Working cluster 0 maps to 10 and cluster 1 to 30, the id table's keys in ascending order.
  base.getIdMap(map);
  ASSERT_EQ(map.size(), 2);
  EXPECT_EQ(map[0], 10);
  EXPECT_EQ(map[1], 30);
  EXPECT_NO_THROW(base.testIdMap(map));
  // A zero caller id is refused, and so is a map too short to hold record id 1.
  map[1] = 0;
  EXPECT_THAT(ebs_errorOf([&] { base.testIdMap(map); }), HasSubstr("id 1 is mapped to zero"));
  map.size(1, true);
  EXPECT_THAT(ebs_errorOf([&] { base.testIdMap(map); }), HasSubstr("id 1 is out of range"));

  EXPECT_THAT(ebs_errorOf([&] { base.create(set.infosE, static_cast<vcr_IdInclusionMode>(3)); }),
              HasSubstr("vcr_IdInclusionMode modeA ):\ninvalid modeA"));
}

TEST_F(VcrCueInfoTest, RepelAndAttractGroupsShapeTheSimilarity) {
  // Three templates; pair 0,1 has similarity 0.9 and pair 0,2 has 0.25.
  emc_TableRelator relator(3);
  relator.set(0, 1, 0.9f).set(0, 2, 0.25f);
  vcr_TestSet set = vcr_TestSet::indexed(3);
  // One repel group over all three records; attract id 0 gives no group.
  set.repels({4, 4, 4}).attracts({0, 0, 0});
  vcr_CueInfoBase base;
  base.relator(&relator);
  base.create(set.infosE, vcr_ALL_IDS);
  // Same repel group without a shared attract group: 0, and the relator is never called.
  EXPECT_EQ(base[0].sim(relator, base[1]), 0.0f);
  EXPECT_EQ(relator.callsE, 0);
  base[0].attractIdE = 3;
  base[2].attractIdE = 3;
  // Sharing attract group 3, records 0 and 2 get 0.25 + 1.
  EXPECT_EQ(base[0].sim(relator, base[2]), 1.25f);
  base[1].repelIdE = -1;
  // Out of the repel group, record 1 gets the plain relator value 0.9.
  EXPECT_EQ(base[0].sim(relator, base[1]), 0.9f);
}

TEST_F(VcrCueInfoTest, ConsistencyChecksNameTheFirstFault) {
  vcr_TestSet set = vcr_TestSet::indexed(3);
  vcr_CueInfoBase base;
  // Without a relator, create fails in the consistency check it ends with.
  EXPECT_THAT(ebs_errorOf([&] { base.create(set.infosE, vcr_ALL_IDS); }),
              HasSubstr("checkConsistency() const:\nrelator not defined"));
  emc_DotRelator relator;
  base.relator(&relator);
  base.create(set.infosE, vcr_ALL_IDS);
  base[1].cuePtrE = nullptr;
  EXPECT_THAT(ebs_errorOf([&] { base.checkConsistency(); }),
              HasSubstr("cue pointer is NULL at index position 1"));
  // Copying record 0 back restores a template pointer for record 1.
  base[1] = base[0];
  base[0].repelIdE = 2;
  // Repel ids 2 then 1 descend, breaking the order at position 1.
  base[1].repelIdE = 1;
  EXPECT_THAT(ebs_errorOf([&] { base.checkConsistency(); }),
              HasSubstr("incorrect repel id (1) at position 1"));
  base[1].repelIdE = -1;
  // Record 2 with group 2 follows record 1, which has no group; records without a group must come
  // last.
  base[2].repelIdE = 2;
  EXPECT_THAT(ebs_errorOf([&] { base.checkConsistency(); }),
              HasSubstr("incorrect repel id (2) at position 2"));
}

TEST_F(VcrCueInfoTest, DigestsFollowTheTemplatesAndTheirPlaces) {
  vcr_CueInfo info;
  info.idE = 1;
  info.repelIdE = -1;
  info.attractIdE = 2;
  info.sourceIndexE = 3;
  // Expected infoHash: 1234 folded with id 1, repel -1 as 0xFFFFFFFF, attract 2, then source index
  // 3.
  uint32 h = vcr_hashDigest(1234u, 1u);
  h = vcr_hashDigest(h, 0xFFFFFFFFu);
  h = vcr_hashDigest(h, 2u);
  h = vcr_hashDigest(h, 3u);
  EXPECT_EQ(info.infoHash(), h);
  // Without a template the digest is 5678.
  EXPECT_EQ(info.tmplHash(), 5678u);
  const uint32 words[3] = {12u, 7u, 9u};
  evc_ExtCue ext;
  ext.templatePtr(words);
  info.cuePtrE = &ext;
  // With an external template, its three words are folded from 5678 in order.
  EXPECT_EQ(info.tmplHash(), vcr_hashDigest(vcr_hashDigest(vcr_hashDigest(5678u, 12u), 7u), 9u));
  EXPECT_EQ(info.hash(), vcr_hashDigest(h, info.tmplHash()));
  ext.templatePtr(nullptr);
  // Once its data pointer is cleared, the external template can no longer be digested.
  EXPECT_THAT(ebs_errorOf([&] { info.tmplHash(); }), HasSubstr("evc_ExtCue::dataPtrE is NULL"));
}

TEST_F(VcrCueInfoTest, StreamableCopiesOfTemplatesAndRelators) {
  vcr_TestSet set({{0.5f, 0.25f}});
  emc_DotRelator relator;
  vcr_CueInfoBase base;
  EXPECT_TRUE(base.streamableRelator().empty());
  base.relator(&relator);
  base.create(set.infosE, vcr_ALL_IDS);
  ebs_ObjectRef cue = base[0].streamableCue();
  ASSERT_FALSE(cue.empty());
  // The streamable copy is a new object carrying the same vector.
  EXPECT_NE(cue.ptr(), &set.cuesE.object(0));
  EXPECT_EQ(dynamic_cast<evc_FloatCue&>(*cue.ptr()).vector()[1], 0.25f);
  EXPECT_STREQ(base.streamableRelator().ptr()->pid().name(), "emc_DotRelator");
  // External templates and relators travel as plug-in objects.
  const uint32 words[4] = {16u, 0x42E008u, 0u, 0xFFFFFFFFu - 16u - 0x42E008u};
  evc_ExtCue ext;
  ext.templatePtr(words);
  base[0].cuePtrE = &ext;
  EXPECT_STREQ(base[0].streamableCue().ptr()->pid().name(), "vcv_SdkCue");
  evc_ExtRelator external;
  external.relator(&relator);
  base.relator(&external);
  EXPECT_STREQ(base.streamableRelator().ptr()->pid().name(), "vcv_SdkCueRelator");
}

TEST_F(VcrCueInfoTest, RecordsRoundTripAndMatchTheirHandWrittenForm) {
  vcr_CueInfo info;
  info.idE = 2;
  info.densityE = 0.5f;
  info.poolToClusterSimE = -1.0f;
  info.bestSimE = 0.75f;
  info.bestIdxE = 3;
  info.repelIdE = 1;
  info.sourceIndexE = 4;
  info.confidenceE = 0.25f;
  // Text form: header 1.00, one tab-indented line per field, values aligned after the longest key.
  EXPECT_EQ(ebs_textOf(info),
            "vcr_CueInfo 1.00\n{\n"
            "\tid =                  2\n"
            "\tdensity =             0.5\n"
            "\tpool to cluster sim = -1\n"
            "\tbest sim =            0.75\n"
            "\tbest idx =            3\n"
            "\trepel id =            1\n"
            "\tattract id =          -1\n"
            "\tsource index =        4\n"
            "\tconfidence =          0.25\n"
            "}\n");
  // Binary form: the header, then the nine values in the text's field order, without keys.
  std::string binary = ebs_binaryHeader(0x431003);
  binary += ebs_rawBytes(int32(2)) + ebs_rawBytes(0.5f) + ebs_rawBytes(-1.0f) +
            ebs_rawBytes(0.75f) + ebs_rawBytes(int32(3)) + ebs_rawBytes(int32(1)) +
            ebs_rawBytes(int32(-1)) + ebs_rawBytes(int32(4)) + ebs_rawBytes(0.25f);
  EXPECT_EQ(ebs_recordOf(info, esm_IO_BINARY), binary);
  ebs_expectRoundTrip(info);

  vcr_CueInfo back;
  // Text keys may come in any order or be absent; an absent field keeps its value, here repel id
  // -1.
  ebs_readText(back, "vcr_CueInfo 1.00 { confidence = 0.5 best idx = 7 id = 1 }");
  EXPECT_EQ(back.confidenceE, 0.5f);
  EXPECT_EQ(back.bestIdxE, 7);
  EXPECT_EQ(back.idE, 1);
  EXPECT_EQ(back.repelIdE, -1);
  // Version 1.01 reads as 101, above the supported 100.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(back, "vcr_CueInfo 1.01 { }"); }),
              HasSubstr("is newer than version number '100'"));

  vcr_TestSet set = vcr_TestSet::indexed(3);
  // Ids 5 and 6 occur once each, yet both stay in the id table through the round trip.
  set.clusters({5, 0, 6}).repels({1, 1, 0});
  emc_DotRelator relator;
  vcr_CueInfoBase base;
  base.relator(&relator);
  base.create(set.infosE, vcr_ALL_IDS);
  ebs_ObjectPtr read = ebs_expectRoundTrip(base);
  const vcr_CueInfoBase& copy = dynamic_cast<const vcr_CueInfoBase&>(*read);
  ASSERT_EQ(copy.size(), 3);
  // The round trip keeps the record order.
  EXPECT_EQ(copy[1].sourceIndexE, 1);
  EXPECT_EQ(copy.srcIdFrq().size(), 2);
  // Template pointers are not stored, so the copy read back has none.
  EXPECT_EQ(copy[0].cuePtrE, nullptr);
  // A count that the data cannot hold is refused before anything is sized.
  std::string huge = ebs_binaryHeader(0x431004) + ebs_recordOf(ebs_ObjectISet(), esm_IO_BINARY) +
                     ebs_rawBytes(int32(1 << 30));
  // The record holds an empty id table, then a count of 2^30 with no records after it.
  vcr_CueInfoBase refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, huge, esm_IO_BINARY); }),
              HasSubstr("exceeds the data left"));
}

}  // namespace vcr_cue_info_test
