// Templates held as exported words and their relator.
#include "vision/zendrik_legacy/vcv/SdkCue.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

namespace vcv_sdk_cue_test {

// Class rows for a test-only library: row 0 is a placeholder, and row 1 names evc_Relator as its
// base, which lets vcv_SdkCueRelator accept it.
ebs_ClassId* wordClassIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x12000, "evw_NoClass", "evw_NoClass"),
      ebs_ClassId(0x12001, "evw_WordRelator", "evc_Relator"),
  };
  return rowsG;
}

// Relates templates by their word 2: the similarity is the sum of both
// words 2 / 100, the stamp is word 2; it wants a parent and keeps it.
class evw_WordRelator : public evc_Relator {
 public:
  // Row 1 of the table above, used as this relator's class id.
  const ebs_ClassId& pid() const override { return wordClassIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // Copies only the parent. The reference dynamic_cast throws std::bad_cast for any other class.
    parentE = dynamic_cast<const evw_WordRelator&>(objectA).parentE;
    return *this;
  }
  using evc_Relator::operator=;
  float sim(const uint32* arr1A, int32, const uint32* arr2A, int32) const override {
    // Example: words 2 of 30 and 12 give 42 / 100 = 0.42. The sizes are ignored.
    return static_cast<float>(arr1A[2] + arr2A[2]) / 100.0f;
  }
  using evc_Relator::sim;
  // The stamp is word 2 of the template, for example 12 for the six-word template in the relator
  // test.
  uint32 imageStamp(const uint32* arrA, int32) const override { return arrA[2]; }
  using evc_Relator::imageStamp;
  bool needsParent() const override { return true; }
  void setParent(const ebs_Object* parentA) override { parentE = parentA; }
  const ebs_Object* parentE = nullptr;
};

ebs_Object* createWordRelator(uint32 classIdA) {
  // Only id 0x12001 is created. Any other id goes to ebs_refuseCreation together with the two rows
  // and the list of entries that cannot be created.
  if (classIdA == 0x12001) return new evw_WordRelator();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* evw_create( uint32 classIdA )", wordClassIdArr(), 2,
                     notCreatable, 1, classIdA);
}

class VcvSdkCueTest : public testing::Test {
 protected:
  // Runs once for the suite: it initialises the registries and plants library 0x12 so that
  // references and clones of evw_WordRelator can be created.
  static void SetUpTestSuite() {
    vfr_init();
    ebs_registerLib(0x12, wordClassIdArr(), 2, &createWordRelator);
  }
};

// A template of n words: size, class id, value, format id, zeros, and the
// checksum word that makes the sum 0xFFFFFFFF (unless broken).
std::vector<uint32> templateWords(int32 nA, uint32 valueA, uint32 formatA, bool brokenA = false) {
  std::vector<uint32> words(nA, 0);
  // Example with n = 6: the size word is 24 bytes and exportArrSize gives 6.
  words[0] = static_cast<uint32>(nA) * 4;
  // Word 1 holds the same id as the binary record header used below.
  words[1] = 0x42E008;
  words[2] = valueA;
  words[3] = formatA;
  uint32 sum = 0;
  for (int32 i = 0; i < nA - 1; ++i) sum += words[i];
  // The last word makes the 32-bit sum of all words 0xFFFFFFFF. The broken variant adds 1, so the
  // sum wraps to 0.
  words[nA - 1] = 0xFFFFFFFFu - sum + (brokenA ? 1 : 0);
  return words;
}

// Expected error prefix as ebs_errorOf reports it: the error type, the signature, then ":\n".
const char* const kCreate = "ert_Error void vcv_SdkCue::create( const void* dataPtrA, bool copyA ):\n";

TEST_F(VcvSdkCueTest, OwningAndBorrowingCues) {
  const std::vector<uint32> good = templateWords(6, 7, 1234);
  const std::vector<uint32> broken = templateWords(6, 7, 1234, true);
  vcv_SdkCue owned(good.data(), true);
  EXPECT_TRUE(owned.owning());
  // An owning cue keeps its own copy, so its pointer differs from the source vector's.
  EXPECT_NE(owned.dataPtr(), good.data());
  EXPECT_EQ(owned.formatId(), 1234u);
  EXPECT_EQ(owned.exportArrSize(), 6);
  EXPECT_EQ(owned.score(), -1.0f);

  // Unsummed words: refused with copy, taken borrowed and by importArr.
  EXPECT_EQ(ebs_errorOf([&] { vcv_SdkCue(broken.data(), true); }),
            std::string(kCreate) + "consistency check failed\n");
  // Borrowing checks only the size word, so the broken checksum is accepted and the pointer is the
  // caller's.
  vcv_SdkCue borrowed(broken.data(), false);
  EXPECT_EQ(borrowed.dataPtr(), broken.data());
  EXPECT_FALSE(borrowed.owning());
  vcv_SdkCue imported;
  EXPECT_EQ(imported.importArr(broken.data(), 6), 6);
  // 6 words do not fit capacity 5, so -1 is returned and the import before it stays, as the next
  // check shows.
  EXPECT_EQ(imported.importArr(broken.data(), 5), -1);
  EXPECT_EQ(imported.exportArrSize(), 6);

  // Borrowed size words outside 4 ... 0x3FFFF bytes are refused.
  for (uint32 size : {0u, 3u, 0x40000u}) {
    const uint32 words[4] = {size, 0, 0, 0};
    EXPECT_NE(ebs_errorOf([&] { vcv_SdkCue(words, false); }).find("outside 4 ... 0x3FFFF"),
              std::string::npos)
        << size;
  }
  // A one-word template of size 4 gives 1 word, fewer than 4, so formatId has no word 3 and gives
  // 0xFFFFFFFF.
  const uint32 tiny[1] = {4};
  vcv_SdkCue small(tiny, false);
  EXPECT_EQ(small.formatId(), 0xFFFFFFFFu);
  EXPECT_EQ(vcv_SdkCue().formatId(), 0xFFFFFFFFu);
  EXPECT_EQ(vcv_SdkCue().exportArrSize(), 0);

  // Export: a capacity too small copies nothing.
  std::vector<uint32> out(6, 0xAAAAAAAAu);
  // The sentinel in out[0] shows that a failed export writes nothing.
  EXPECT_EQ(owned.exportArr(out.data(), 5), -1);
  EXPECT_EQ(out[0], 0xAAAAAAAAu);
  EXPECT_EQ(owned.exportArr(out.data(), 6), 6);
  EXPECT_EQ(out, good);

  // Copying a borrowed cue verifies and owns its words.
  vcv_SdkCue lent(good.data(), false);
  // The copy constructor assigns from a borrowed valid template, so it verifies the words and owns
  // them.
  vcv_SdkCue copy(lent);
  EXPECT_TRUE(copy.owning());
  EXPECT_EQ(copy.exportArr(out.data(), 6), 6);
  EXPECT_EQ(out, good);
  // Assigning a borrowed broken template goes through create with copy, so the checksum test
  // rejects it.
  EXPECT_NE(ebs_errorOf([&] { copy = borrowed; }).find("consistency check failed"),
            std::string::npos);
}

TEST_F(VcvSdkCueTest, AssignmentFromOtherCues) {
  const std::vector<uint32> good = templateWords(5, 3, 9);
  evc_ExtCue ext;
  ext.templatePtr(good.data());
  // The extension cue's template is copied and verified, so the new cue owns words with format 9.
  vcv_SdkCue fromExt(static_cast<const ebs_Object&>(ext));
  EXPECT_TRUE(fromExt.owning());
  EXPECT_EQ(fromExt.formatId(), 9u);
  // Any other cue gives its exported words.
  vcv_SdkCue source(good.data(), true);
  vcv_SdkCue viaCue;
  // Calls the evc_Cue overload, which goes through the ebs_Object overload.
  static_cast<evc_Cue&>(viaCue) = static_cast<const evc_Cue&>(source);
  EXPECT_EQ(viaCue.exportArrSize(), 5);
  // A relator is not a cue, so the conversion is refused with both class names.
  EXPECT_EQ(ebs_errorOf([&] { viaCue = vcv_SdkCueRelator(); }),
            "ert_Error ebs_Object& vcv_SdkCue::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vcv_SdkCueRelator&' into 'vcv_SdkCue&'");
}

TEST_F(VcvSdkCueTest, CueRecords) {
  const std::vector<uint32> good = templateWords(5, 3, 9);
  vcv_SdkCue owned(good.data(), true);
  // Writes and reads back the cue. The copy read back keeps format 9.
  ebs_ObjectPtr back = ebs_expectRoundTrip(owned);
  EXPECT_EQ(dynamic_cast<const vcv_SdkCue&>(*back).formatId(), 9u);
  const std::string text = ebs_recordOf(owned, esm_IO_ASCII);
  // The text record shows version 100 as "1.00", then the five owned words.
  EXPECT_NE(text.find("1.00\n{\n\tdata = ebs_IntArr size = 5"), std::string::npos) << text;
  // A borrowing cue writes no words and reads back empty.
  const std::string lent = ebs_recordOf(vcv_SdkCue(good.data(), false), esm_IO_BINARY);
  // A borrowing cue's record matches an empty cue's record byte for byte.
  EXPECT_EQ(lent, ebs_recordOf(vcv_SdkCue(), esm_IO_BINARY));
  vcv_SdkCue empty(good.data(), true);
  // Reading an empty record into an owning cue leaves it empty.
  ebs_readRecord(empty, lent, esm_IO_BINARY);
  EXPECT_EQ(empty.dataPtr(), nullptr);
  // A size word beyond the words read is refused.
  ebs_IntArr words;
  // The size word 40 claims 10 words, but only 3 follow.
  for (int32 w : {40, 1, 2}) words.add(w);
  esm_OutMemStream out(esm_IO_BINARY);
  words.write(out);
  vcv_SdkCue kept(good.data(), true);
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readRecord(kept, ebs_binaryHeader(0x42E008) + ebs_bytesOf(out), esm_IO_BINARY);
            }).find("template size word 40 does not fit its 3 words"),
            std::string::npos);
  // The refused record left the earlier template, with format 9, in place.
  EXPECT_EQ(kept.formatId(), 9u);
  // A changed version or a misspelt field name each make reading fail.
  ebs_expectEditsRefused(owned, {{"1.00", "1.01", "version"}, {"data =", "dato =", "'}' expected"}});
}

TEST_F(VcvSdkCueTest, RelatorForwardsToTheHeldRelator) {
  const std::vector<uint32> a = templateWords(5, 30, 1);
  const std::vector<uint32> b = templateWords(6, 12, 1);
  // One borrowed and one owned cue, to show that sim accepts both.
  vcv_SdkCue cueA(a.data(), false);
  vcv_SdkCue cueB(b.data(), true);
  vcv_SdkCueRelator relator;
  const std::string prefix = "ert_Error float vcv_SdkCueRelator::sim( const uint32* arr1A, int32 "
                             "arr1SizeA, const uint32* arr2A, int32 arr2SizeA ) const:\n";
  // The cue overload delegates, so the error names the array overload.
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(cueA, cueB); }), prefix + "no relator held");
  EXPECT_FALSE(relator.needsParent());
  // With no relator held this does nothing and must not throw.
  relator.setParent(&cueA);

  evw_WordRelator words;
  // Goes through the evc_Relator overload. The word relator's class passes the evc_Relator row
  // test and is stored by reference.
  relator = static_cast<const evc_Relator&>(words);
  EXPECT_FLOAT_EQ(relator.sim(cueA, cueB), 0.42f);
  EXPECT_EQ(relator.imageStamp(cueB), 12u);
  EXPECT_TRUE(relator.needsParent());
  relator.setParent(&cueA);
  // The parent reached the held relator, reached through the reference.
  EXPECT_EQ(dynamic_cast<const evw_WordRelator&>(*relator.relatorRef().ptr()).parentE, &cueA);
  EXPECT_TRUE(relator.cue1(cueA.pid()));
  // cue2 accepts only cue classes, so the relator's own class id is refused.
  EXPECT_FALSE(relator.cue2(words.pid()));

  // An evc_ExtCue fails the exact class test even though it is a cue.
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(cueA, evc_ExtCue()); }),
            "ert_Error float vcv_SdkCueRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) "
            "const:\nincorrect cue (vcv_SdkCue, evc_ExtCue)");
  // An empty vcv_SdkCue passes the class test but has no data.
  EXPECT_EQ(ebs_errorOf([&] { relator.imageStamp(vcv_SdkCue()); }),
            "ert_Error uint32 vcv_SdkCueRelator::imageStamp( const evc_Cue& cueA ) const:\nempty "
            "cue");

  // An external relator hands over the relator it holds.
  evc_ExtRelator external;
  // An extension relator holding no relator is refused with the field named in the message.
  EXPECT_EQ(ebs_errorOf([&] { relator = external; }),
            "ert_Error ebs_Object& vcv_SdkCueRelator::operator=( const ebs_Object& objectA ):\n"
            ":converting const 'evc_ExtRelator' into 'vcv_SdkCueRelator':evc_ExtRelator::relL."
            "simRelatorPtrE == NULL\n");
  external.relator(&words);
  // Constructing from the extension relator stores the relator it holds, which is of class
  // evw_WordRelator.
  vcv_SdkCueRelator wrapped(external);
  EXPECT_EQ(wrapped.relatorRef().ptr()->pid().name(), std::string("evw_WordRelator"));
  EXPECT_EQ(ebs_errorOf([&] { relator = cueA; }),
            "ert_Error ebs_Object& vcv_SdkCueRelator::operator=( const ebs_Object& objectA ):\n"
            ":cannot convert class 'vcv_SdkCue&' into 'vcv_SdkCueRelator&'");
}

TEST_F(VcvSdkCueTest, RelatorRecords) {
  // A relator with an empty reference survives a write and read.
  ebs_expectRoundTrip(vcv_SdkCueRelator());
  const std::string text = ebs_recordOf(vcv_SdkCueRelator(), esm_IO_ASCII);
  EXPECT_NE(text.find("1.00\n{\n\trelator ref = "), std::string::npos) << text;
  vcv_SdkCueRelator kept;
  // The reference is replaced with one holding a cue. The prefix before "1.00" is kept so the
  // header still matches.
  const std::string bad = text.substr(0, text.find("1.00\n")) + "1.00\n{\nrelator ref = " +
                          ebs_textOf(ebs_ObjectRef(vcv_SdkCue{})) + "\n}\n";
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(kept, bad, esm_IO_ASCII); })
                .find("relator ref 'vcv_SdkCue' is no evc_Relator"),
            std::string::npos);
  // The refused record left the reference empty, as it was before.
  EXPECT_TRUE(kept.relatorRef().empty());
}

}  // namespace vcv_sdk_cue_test
