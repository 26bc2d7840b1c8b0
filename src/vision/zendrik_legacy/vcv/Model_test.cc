// The model and model-manager bases: keys and the operations built on the
// keyed ones.
#include "vision/zendrik_legacy/vcv/Model.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

namespace vcv_model_test {

// Keys and cues in two parallel lists.
class ListModel : public vcv_Model {
 public:
  using vcv_Model::operator=;
  // Size comes from keysE alone; keysE and cuesE stay parallel because add and removeByIndex
  // always change both lists together.
  int32 size() const override { return static_cast<int32>(keysE.size()); }
  const ebs_String& key(int32 indexA) const override { return keysE[indexA]; }
  const evc_Cue& cueByIndex(int32 indexA) const override { return cuesE[indexA]; }
  bool contains(const ebs_String& keyA) const override { return index(keyA) >= 0; }
  // Linear scan that compares each stored key with the C string of keyA and returns the first
  // match, so a duplicated key resolves to its earliest position; -1 when absent.
  int32 index(const ebs_String& keyA) const override {
    for (int32 i = 0; i < size(); ++i) {
      if (keysE[i] == keyA.cStr()) return i;
    }
    return -1;
  }
  // Both cueByKey and replace index with index(keyA) unchecked, so they assume the key is held; an
  // absent key would index at -1.
  const evc_Cue& cueByKey(const ebs_String& keyA) const override { return cuesE[index(keyA)]; }
  // Returns the position removed from, or -1 with both lists untouched when the key is absent.
  int32 removeByKey(const ebs_String& keyA) override {
    const int32 at = index(keyA);
    if (at >= 0) removeByIndex(at);
    return at;
  }
  void removeByIndex(int32 indexA) override {
    keysE.erase(keysE.begin() + indexA);
    cuesE.erase(cuesE.begin() + indexA);
  }
  void replace(const ebs_String& keyA, const evc_Cue& cueA) override {
    cuesE[index(keyA)] = cueA;
  }
  // Appends a default vcv_SdkCue beside the key so the two lists keep the same length.
  void add(const char* keyA) {
    keysE.emplace_back(keyA);
    cuesE.emplace_back();
  }

  std::vector<ebs_String> keysE;
  std::vector<vcv_SdkCue> cuesE;
};

// Accepts keys not beginning with 'x'; rejects everything; logs the keys.
class PickyManager : public vcv_ModelManager {
 public:
  using vcv_ModelManager::accept;
  using vcv_ModelManager::reject;
  const ebs_ClassId& modelPid() const override { return vcv_classIdArrG[7]; }
  // Logs every key before the check, so refused keys appear in logE too; an empty key passes the
  // length guard and is accepted. The cast requires the target to be a ListModel, or dynamic_cast
  // throws std::bad_cast.
  bool accept(const ebs_String& keyA, const evc_Cue&, vcv_Model& modelA) const override {
    logE.emplace_back(keyA.cStr());
    if (keyA.length() > 0 && keyA[0] == 'x') return false;
    dynamic_cast<ListModel&>(modelA).add(keyA.cStr());
    return true;
  }
  // Counts every call and always succeeds; rejectsE is mutable because reject is const.
  bool reject(const evc_Cue&, vcv_Model&) const override {
    ++rejectsE;
    return true;
  }
  mutable std::vector<std::string> logE;
  mutable int32 rejectsE = 0;
};

class VcvModelTest : public testing::Test {
 protected:
  // Initializes the library once for the whole suite, before any test builds models or cues.
  static void SetUpTestSuite() { vfr_init(); }
};

// newKey depends only on the keys held: an empty model yields "yk", holding "yk" yields "6K", and
// holding "abc" yields "BO".
TEST_F(VcvModelTest, NewKeysDependOnTheKeysHeld) {
  ListModel model;
  EXPECT_STREQ(model.newKey().cStr(), "yk");
  model.add("yk");
  EXPECT_STREQ(model.newKey().cStr(), "6K");
  ListModel abc;
  abc.add("abc");
  EXPECT_STREQ(abc.newKey().cStr(), "BO");
  // A key in use grows by one character until it is free.
  ListModel taken;
  taken.add("abc");
  taken.add("BO");
  // taken already holds "BO", the key "abc" alone would produce, so newKey must move on; a second
  // model with the same keys giving the same key shows the result is deterministic, and it is not
  // already held.
  const std::string grown = taken.newKey().cStr();
  ListModel twoKeys;
  twoKeys.add("abc");
  twoKeys.add("BO");
  EXPECT_EQ(grown, twoKeys.newKey().cStr());
  EXPECT_FALSE(taken.contains(grown.c_str()));
}

TEST_F(VcvModelTest, KeysAreValidated) {
  const std::string prefix = "ert_Error void vcv_Model::validateKey( const ebs_String& keyA ) const:\n";
  ListModel model;
  struct Case {
    std::string keyE;
    std::string errorE;
  };
  // Empty and punctuation keys pass. Space, quote and backslash get named messages, other
  // characters report their byte value, e.g. tab is 9 and 0xE9 is 233; "a\\b c" reports the
  // backslash rather than the space.
  const Case cases[] = {
      {"", "no error"},
      {"a-Z_9~!", "no error"},
      {"a b", prefix + "key string contains space ' '\n"},
      {"a\tb", prefix + "key string contains an invalid character (value 9)\n"},
      {"\xE9t\xE9", prefix + "key string contains an invalid character (value 233)\n"},
      {"say\"", prefix + "key string contains quotes '\"'\n"},
      {"a\\b c", prefix + "key string contains backslash '\\'\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_errorOf([&] { model.validateKey(c.keyE.c_str()); }), c.errorE) << c.keyE;
  }
}

TEST_F(VcvModelTest, ManagerBuildsOnTheKeyedOperations) {
  ListModel source;
  source.add("a1");
  source.add("x2");
  source.add("b3");
  PickyManager manager;
  ListModel target;
  // The model-level accept feeds each source key, in order, to the keyed accept (log a1, x2, b3);
  // x2 is refused, so target gets 2 entries, yet the call still returns true.
  EXPECT_TRUE(manager.accept(source, target));
  EXPECT_EQ(manager.logE, (std::vector<std::string>{"a1", "x2", "b3"}));
  EXPECT_EQ(target.size(), 2);
  // A new template under the target's next key.
  const std::string expected = target.newKey().cStr();
  // Accepting a single cue returns the key it was stored under, which equals target.newKey() taken
  // just before.
  EXPECT_STREQ(manager.accept(vcv_SdkCue(), target).cStr(), expected.c_str());
  // An empty source model yields false.
  EXPECT_FALSE(manager.accept(ListModel(), target));
  // The model-level reject calls the cue-level reject once per source entry, three here; an empty
  // model yields false.
  EXPECT_TRUE(manager.reject(source, target));
  EXPECT_EQ(manager.rejectsE, 3);
  EXPECT_FALSE(manager.reject(ListModel(), target));
}

// Implements nothing but the class of its models.
class BareManager : public vcv_ModelManager {
 public:
  const ebs_ClassId& modelPid() const override { return vcv_classIdArrG[7]; }
};

TEST_F(VcvModelTest, UnsupportedOperationsNameTheClass) {
  BareManager manager;
  ListModel model;
  // BareManager overrides only modelPid, so the base accept throws, naming the function and the
  // vcv_ModelManager class.
  const std::string message = ebs_errorOf([&] { manager.accept(vcv_SdkCue(), model); });
  EXPECT_EQ(message, "ert_Error bool vcv_ModelManager::accept( const ebs_String& keyA, const "
                     "evc_Cue& cueA, vcv_Model& modelA ) const:\nFunction is not available in "
                     "vcv_ModelManager.\n");
  EXPECT_NE(ebs_errorOf([&] { manager.shrink(3, model); }).find("not available"),
            std::string::npos);
  // Two managers of the same class compare equal; a manager never equals a model.
  EXPECT_TRUE(manager == BareManager());
  EXPECT_FALSE(manager == model);
  // Assigning a cue to a model through the ebs_Object operator= fails with a class conversion
  // error instead of copying.
  EXPECT_EQ(ebs_errorOf([&] { model = vcv_SdkCue(); }),
            "ert_Error ebs_Object& vcv_Model::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vcv_SdkCue&' into 'vcv_Model&'");
}

}  // namespace vcv_model_test
