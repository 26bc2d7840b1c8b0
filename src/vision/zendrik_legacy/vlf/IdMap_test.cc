// Left/right node correspondences from the names of a node registry.
#include "vision/zendrik_legacy/vlf/IdMap.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a registry from (name, id) pairs; pairs come out in the registry's name order, not in
// insertion order, as the third case shows.
ebs_IntAssoc registry(std::initializer_list<std::pair<const char*, int32>> entriesA) {
  ebs_IntAssoc assoc;
  for (const auto& entry : entriesA) assoc.add(ebs_String(entry.first), entry.second);
  return assoc;
}

// Copies the flat array's elements into a vector so gmock matchers can inspect them.
std::vector<int32> values(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

TEST(IdMapTest, PairsAndMirrors) {
  ebs_init();
  ebs_IntAssoc eyes = registry({{"EyeLeft", 5}, {"EyeRight", 6}, {"Nose", 1}});
  EXPECT_THAT(values(vlf_leftRightIdMap(eyes)), ElementsAre(5, 6));
  EXPECT_EQ(vlf_mirrorId(eyes, 5), 6);
  EXPECT_EQ(vlf_mirrorId(eyes, 6), 5);
  EXPECT_EQ(vlf_mirrorId(eyes, 1), 1);
  // 99 is unregistered, so it comes back unchanged.
  EXPECT_EQ(vlf_mirrorId(eyes, 99), 99);

  // "eyeRight" differs in case from the swap of "EyeLeft", so no pair forms and each id mirrors to
  // itself.
  ebs_IntAssoc lonely = registry({{"EyeLeft", 5}, {"eyeRight", 6}});
  EXPECT_THAT(values(vlf_leftRightIdMap(lonely)), IsEmpty());
  EXPECT_EQ(vlf_mirrorId(lonely, 5), 5);
  EXPECT_EQ(vlf_mirrorId(lonely, 6), 6);  // case-sensitive

  // Both "LeftToRight" and "RightToLeft" hold both side words and swap into each other, yet 7 and
  // 8 are listed only once.
  ebs_IntAssoc both = registry({{"RightToLeft", 8}, {"LeftToRight", 7}, {"MouthLeft", 3},
                                {"MouthRight", 4}});
  // Name order: LeftToRight, MouthLeft, MouthRight, RightToLeft.
  EXPECT_THAT(values(vlf_leftRightIdMap(both)), ElementsAre(7, 8, 3, 4));
  EXPECT_EQ(vlf_mirrorId(both, 7), 8);
  EXPECT_EQ(vlf_mirrorId(both, 8), 7);
}

TEST(IdMapTest, PlaceholderAndContradictions) {
  // "Left####" names a side and holds the placeholder, so both functions raise; "####" alone names
  // no side.
  ebs_IntAssoc placeholder = registry({{"Left####", 2}, {"####", 3}});
  EXPECT_EQ(ebs_errorOf([&] { vlf_leftRightIdMap(placeholder); }),
            "ert_Error ebs_IntArr vlf_leftRightIdMap( const ebs_IntAssoc& assocA ):\n"
            "partial string '####' is used as indentifier in node registry");
  EXPECT_EQ(ebs_errorOf([&] { vlf_mirrorId(placeholder, 2); }),
            "ert_Error int32 vlf_mirrorId( const ebs_IntAssoc& assocA, int32 idA ):\n"
            "partial string '####' is used as identifier in node registry");
  // Id 3's name holds no side word, so mirrorId returns it before reaching the placeholder check.
  EXPECT_EQ(vlf_mirrorId(placeholder, 3), 3);

  // A placeholder run that starts before a side word swaps unevenly:
  // "#LeftRight" -> "Right#Left", but "Right#Left" -> "LeftRight#", so the
  // second visit finds 2 listed with another partner.
  ebs_IntAssoc clash = registry({{"#LeftRight", 1}, {"Right#Left", 2}, {"LeftRight#", 5}});
  EXPECT_EQ(ebs_errorOf([&] { vlf_leftRightIdMap(clash); }),
            "ert_Error ebs_IntArr vlf_leftRightIdMap( const ebs_IntAssoc& assocA ):\nid "
            "mismatch (2, 5)");
}

}  // namespace
