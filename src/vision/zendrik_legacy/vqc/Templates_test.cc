// The template protections, the packed template and the protected
// template: parity against its definition bit by bit, every single and
// double bit flip, exported words typed by hand, and the records.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vqc/AdvancedCue.h"
#include "vision/zendrik_legacy/vqc/Checksum.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Cue.h"

namespace vqc_templates_test {

using Words = std::vector<uint32>;

// Runs vqc_init once for the whole suite, before its first test, not once per test.
class TemplatesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vqc_init(); }
};

// Pseudo-random words.
Words randomWords(int32 countA, uint32 seedA) {
  Words words(countA);
  for (uint32& word : words) {
    // One linear congruential step, wrapping modulo 2^32 through uint32 overflow. The xor then
    // folds the high bits into the low ones. The same seed always yields the same words, so every
    // run checks identical data.
    seedA = seedA * 1664525u + 1013904223u;
    word = seedA ^ (seedA >> 13);
  }
  return words;
}

// Adds modulo 2^32 by wrapping. A sound exported template sums to 0xFFFFFFFF under this.
uint32 sum(const Words& wordsA) {
  uint32 total = 0;
  for (uint32 word : wordsA) total += word;
  return total;
}

// The parity word by its definition: every covered set bit at address
// j * 32 + b toggles the overall bit, the bits of b and the bits of j.
uint32 referenceParity(const Words& wordsA, int32 posA, int32 negA) {
  // addressBits is the bit length of n: 13 (binary 1101) gives 4, 1 gives 1, 0 gives 0. Bit 0 of
  // inner is the overall toggle, bits 1 to 5 take the bit index b, and bits 6 upward take the word
  // index j.
  const int32 n = static_cast<int32>(wordsA.size());
  int32 addressBits = 0;
  while ((n >> addressBits) != 0) ++addressBits;
  uint32 inner = 0;
  for (int32 j = 0; j < n; ++j) {
    // The two skipped words hold the parity and its negation, so the parity never covers itself.
    if (j == posA || j == negA) continue;
    for (int32 b = 0; b < 32; ++b) {
      if (((wordsA[j] >> b) & 1) == 0) continue;
      inner ^= 1;
      for (int32 t = 0; t < 5; ++t) inner ^= ((b >> t) & 1u) << (1 + t);
      for (int32 k = 0; k < addressBits; ++k) inner ^= ((j >> k) & 1u) << (6 + k);
    }
  }
  // Shifts inner up by one and puts the parity of its popcount in bit 0, so the result always has
  // an even number of set bits. Example: a single set bit at j = 0, b = 0 gives inner = 1 and a
  // result of 0b11 = 3.
  return inner << 1 | (__builtin_popcount(inner) & 1u);
}

TEST_F(TemplatesTest, ChecksumSetupCatchesEverySingleFlip) {
  Words words = randomWords(9, 1);
  vqc_checksumSetup(words.data(), 9, 2);
  // Index 2 is rewritten so the nine words sum to 0xFFFFFFFF. Flipping any one bit moves the sum
  // by ±2^k, which is never zero modulo 2^32, so each single flip below must show.
  EXPECT_EQ(vqc_checksum(words.data(), 9), 0xFFFFFFFFu);
  for (int32 bit = 0; bit < 9 * 32; ++bit) {
    words[bit / 32] ^= 1u << (bit % 32);
    EXPECT_NE(vqc_checksum(words.data(), 9), 0xFFFFFFFFu) << bit;
    // Restores the bit, so each pass starts from the sealed words with exactly one flip.
    words[bit / 32] ^= 1u << (bit % 32);
  }
  // A count of zero or below reads nothing and yields 0.
  EXPECT_EQ(vqc_checksum(words.data(), 0), 0u);
  EXPECT_EQ(vqc_checksum(words.data(), -3), 0u);
  for (int32 bad : {-1, 9}) {
    Words before = words;
    EXPECT_EQ(
        ebs_errorOf([&] { vqc_checksumSetup(words.data(), 9, bad); }),
        "ert_Error void vqc_checksumSetup( uint32* dataA, int32 sizeA, int32 idxA ):\nidxA (" +
            std::to_string(bad) + ") out of range [0, 8].\n");
    // An out-of-range index is refused before anything is written.
    EXPECT_EQ(words, before);
  }
}

TEST_F(TemplatesTest, ParityFollowsItsDefinition) {
  // 0 and 0x80000001 (two set bits) give 0, while one bit or 31 bits give 1: this is the parity of
  // the popcount.
  EXPECT_EQ(vqc_parity(0), 0u);
  EXPECT_EQ(vqc_parity(0x80000001u), 0u);
  EXPECT_EQ(vqc_parity(0x80000000u), 1u);
  EXPECT_EQ(vqc_parity(0xFFFFFFFEu), 1u);
  struct Case {
    int32 size, pos, neg;
  };
  // Sizes 1 to 300, with skipped words inside, at both ends, or beyond the array. For size 1 and
  // for (-1, 9), no word is excluded.
  for (Case c :
       {Case{1, 4, 5}, Case{13, 4, 5}, Case{40, 4, 5}, Case{300, 0, 299}, Case{5, -1, 9}}) {
    Words words = randomWords(c.size, c.size);
    EXPECT_EQ(vqc_hammingParity(words.data(), c.size, c.pos, c.neg),
              referenceParity(words, c.pos, c.neg))
        << c.size;
  }
  // No words (also a negative count): A = 0.
  EXPECT_EQ(vqc_hammingParity(nullptr, 0, 4, 5), 0u);
  EXPECT_EQ(vqc_hammingParity(nullptr, -7, 4, 5), 0u);
  // 2^25 words need 26 address bits; the size is refused before any read.
  Words few(6, 0);
  const std::string tooLarge =
      "ert_Error uint32 vqc_hammingParity( const uint32* dataA, int32 sizeA, int32 posIdxA, int32 "
      "negIdxA ):\nArray size (33554432) too large for encoding";
  // 1 << 25 = 33554432 needs 26 address bits. In referenceParity those would reach bit 31 of
  // inner, and the final shift would push that bit out of the word.
  EXPECT_EQ(ebs_errorOf([&] { vqc_hammingParity(few.data(), 1 << 25, 4, 5); }), tooLarge);
  EXPECT_EQ(ebs_errorOf([&] { vqc_hammingCorrect(few.data(), 1 << 25, 4, 5); }), tooLarge);
}

TEST_F(TemplatesTest, HammingRepairsOneFlipAndDetectsTwo) {
  Words words = randomWords(13, 7);
  // Words 4 and 5 are cleared first. Setup writes P and 0 - P, which add to zero, so the sum below
  // is unchanged only if these words held zero before.
  words[4] = 0;
  words[5] = 0;
  const uint32 before = sum(words);
  vqc_hammingSetup(words.data(), 13, 4, 5);
  EXPECT_EQ(sum(words), before);
  // Word 4 holds exactly the reference parity over the other eleven words.
  EXPECT_EQ(words[4], referenceParity(words, 4, 5));
  EXPECT_EQ(vqc_hammingTest(words.data(), 13, 4, 5), vqc_HAMMING_OK);
  const Words sound = words;

  // Every data bit is flipped once. Test reports the damage, Correct reports it again and restores
  // the words exactly.
  for (int32 bit = 0; bit < 13 * 32; ++bit) {
    // The parity words are exercised separately below.
    if (bit / 32 == 4 || bit / 32 == 5) continue;
    words[bit / 32] ^= 1u << (bit % 32);
    EXPECT_EQ(vqc_hammingTest(words.data(), 13, 4, 5), vqc_HAMMING_CORRECTABLE) << bit;
    EXPECT_EQ(vqc_hammingCorrect(words.data(), 13, 4, 5), vqc_HAMMING_CORRECTABLE) << bit;
    EXPECT_EQ(words, sound) << bit;
    words = sound;
  }
  // Bit pairs in one word (0, 1), across words (3, 100 → word 0 bit 3 and word 3 bit 4), at both
  // ends of one word (64, 95), and far apart (33, 412 → word 1 bit 1 and word 12 bit 28).
  const std::pair<int32, int32> pairs[] = {{0, 1}, {3, 100}, {33, 412}, {64, 95}, {200, 201}};
  for (auto pair : pairs) {
    words[pair.first / 32] ^= 1u << (pair.first % 32);
    words[pair.second / 32] ^= 1u << (pair.second % 32);
    const Words damaged = words;
    EXPECT_EQ(vqc_hammingCorrect(words.data(), 13, 4, 5), vqc_HAMMING_DOUBLE) << pair.first;
    // A double error is reported without touching any word.
    EXPECT_EQ(words, damaged);
    words = sound;
  }
  // A flip in the stored parity word alone: the negated copy is whole.
  words[4] ^= 1u << 9;
  EXPECT_EQ(vqc_hammingTest(words.data(), 13, 4, 5), vqc_HAMMING_OK);
  // One flipped data bit and a damaged parity copy: repaired, copy renewed.
  words[8] ^= 1u << 30;
  // Word 4 still carries the flip from above. Correct repairs the data bit and rewrites both
  // parity words, so all of sound returns.
  EXPECT_EQ(vqc_hammingCorrect(words.data(), 13, 4, 5), vqc_HAMMING_CORRECTABLE);
  EXPECT_EQ(words, sound);

  for (int32 bad : {-1, 13}) {
    // Test and Correct return a status for bad indices, while Setup below raises an error instead.
    EXPECT_EQ(vqc_hammingTest(words.data(), 13, bad, 5), vqc_HAMMING_OUT_OF_RANGE);
    EXPECT_EQ(vqc_hammingCorrect(words.data(), 13, 4, bad), vqc_HAMMING_OUT_OF_RANGE);
  }
  EXPECT_EQ(ebs_errorOf([&] { vqc_hammingSetup(words.data(), 13, 13, 5); }),
            "ert_Error void vqc_hammingSetup( uint32* dataA, int32 sizeA, int32 posIdxA, int32 "
            "negIdxA ):\nposIdxA (13) out of range [0, 12].\n");
  EXPECT_EQ(ebs_errorOf([&] { vqc_hammingSetup(words.data(), 13, 4, -1); }),
            "ert_Error void vqc_hammingSetup( uint32* dataA, int32 sizeA, int32 posIdxA, int32 "
            "negIdxA ):\nnegIdxA (-1) out of range [0, 12].\n");
  // Neither refused Setup call wrote to the words.
  EXPECT_EQ(words, sound);

  // A stored parity that names word 7 of six: bit 1 set, even parity.
  Words zeros(6, 0);
  zeros[4] = 7u << 7 | 2u;
  // Makes the negated copy agree, so the pair itself checks out and only the named address, word 7
  // of six, is wrong.
  zeros[5] = 0u - zeros[4];
  EXPECT_EQ(vqc_hammingCorrect(zeros.data(), 6, 4, 5), vqc_HAMMING_OUT_OF_RANGE);
}

// ---------------------------------------------------------------------------
// vqc_Cue

// A 17-value 4-bit template with three data words.
vqc_Cue sampleCue() {
  // Holds 17 four-bit values, eight to a word, which needs ceil(17 / 8) = 3 words. Word 2 holds
  // only the last value.
  vqc_Cue cue;
  cue.bits(4);
  cue.packSize(8);
  cue.size(17);
  cue.data()[0] = 0x76543210;
  // The data words are int32, so the high-bit pattern is cast. The ASCII record shows it as
  // -19088744.
  cue.data()[1] = static_cast<int32>(0xFEDCBA98u);
  cue.data()[2] = 0x5;
  cue.formatId(3);
  cue.invNorm(0.5f);
  cue.imageStamp(0xCAFEu);
  return cue;
}

Words exported(const evc_Cue& cueA) {
  // Sizes the buffer exactly and requires exportArr to report that all of it was filled.
  Words words(cueA.exportArrSize());
  EXPECT_EQ(cueA.exportArr(words.data(), static_cast<int32>(words.size())),
            static_cast<int32>(words.size()));
  return words;
}

const std::string kCueImport =
    "ert_Error int32 vqc_Cue::importArr( const uint32* arrA, int32 arrSizeA ):\n";

TEST_F(TemplatesTest, CueExportsTheFixedLayout) {
  vqc_Cue empty;
  // Eleven header words, 44 bytes. Word 7 is the IEEE bits of the default 1.0. Word 10 is the
  // complement of the others' sum, so the total is 0xFFFFFFFF.
  EXPECT_EQ(exported(empty), (Words{44, 0x00423002, 0, 0, 0, 0, 0, 0x3F800000, 0, 0,
                                    ~(44u + 0x00423002u + 0x3F800000u)}));
  vqc_Cue back = sampleCue();
  // Importing the empty export over a filled cue resets every field to the empty values.
  EXPECT_EQ(back.importArr(exported(empty).data(), 11), 11);
  EXPECT_EQ(ebs_recordOf(back, esm_IO_BINARY), ebs_recordOf(empty, esm_IO_BINARY));

  const vqc_Cue cue = sampleCue();
  const Words words = exported(cue);
  // 11 header words plus 3 data words make 14 words, 56 bytes. Word 10, the balancing word, is
  // left out of the comparisons.
  ASSERT_EQ(words.size(), 14u);
  EXPECT_EQ(Words(words.begin(), words.begin() + 10),
            (Words{56, 0x00423002, 0, 3, 17, 4, 8, 0x3F000000, 0xCAFE, 3}));
  EXPECT_EQ(Words(words.begin() + 11, words.end()), (Words{0x76543210, 0xFEDCBA98u, 5}));
  EXPECT_EQ(sum(words), 0xFFFFFFFFu);
  vqc_Cue read;
  EXPECT_EQ(read.importArr(words.data(), 14), 14);
  EXPECT_EQ(ebs_recordOf(read, esm_IO_BINARY), ebs_recordOf(cue, esm_IO_BINARY));
  // Extra words after the template are ignored.
  Words longer = words;
  longer.push_back(99);
  // The return is the number of words consumed, 14 of the 15 offered.
  EXPECT_EQ(read.importArr(longer.data(), 15), 14);

  Words small(13, 0);
  EXPECT_EQ(ebs_errorOf([&] { cue.exportArr(small.data(), 13); }),
            "ert_Error int32 vqc_Cue::exportArr( uint32* arrA, int32 arrSizeA ) const:\n"
            "insufficient external cue-memory allocated\n56 bytes required\n52 bytes allocated\n");
  EXPECT_EQ(small, Words(13, 0));

  // A template has no score; any other vqc_Cue assigns, other cues do not.
  EXPECT_EQ(cue.score(), -1.0f);
  vqc_Cue copy;
  // Assigning through an evc_Cue reference works because the object behind it is a vqc_Cue.
  copy = static_cast<const evc_Cue&>(cue);
  EXPECT_EQ(exported(copy), words);
  EXPECT_TRUE(copy == vqc_Cue());
  EXPECT_EQ(ebs_errorOf([&] { copy = static_cast<const ebs_Object&>(vqc_AdvancedCue()); }),
            "ert_Error ebs_Object& vqc_Cue::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vqc_AdvancedCue&' into 'vqc_Cue&'");
}

TEST_F(TemplatesTest, CueImportRefusesDamageAndKeepsItsFields) {
  const Words sound = exported(sampleCue());
  vqc_Cue target;
  const std::string before = ebs_recordOf(target, esm_IO_BINARY);
  // Each of the 448 single flips fails on either the sum or the layout.
  for (int32 bit = 0; bit < 14 * 32; ++bit) {
    Words words = sound;
    words[bit / 32] ^= 1u << (bit % 32);
    std::string message = ebs_errorOf([&] { target.importArr(words.data(), 14); });
    EXPECT_TRUE(message == kCueImport + "Checksum error" || message == kCueImport + "Corrupt data")
        << bit << ": " << message;
  }
  // Not one refused import changed the target.
  EXPECT_EQ(ebs_recordOf(target, esm_IO_BINARY), before);

  // Keeps the sum: each edit moves a value between two words.
  auto edited = [&](int32 wordA, uint32 deltaA, int32 balanceA) {
    Words words = sound;
    words[wordA] += deltaA;
    words[balanceA] -= deltaA;
    return words;
  };
  struct Case {
    Words words;
    int32 size;
    std::string error;
  };
  // In order: too few words for the size named, and data counts of 4 and 0 where 17 values need 3.
  // Byte size 60 names 15 words. Then a changed class id, and a nonzero export format number in
  // word 2. Then a 16-byte template shorter than its own header, a lone word that misses the sum,
  // and no words at all.
  const Case cases[] = {
      {sound, 13, "Corrupt data"},
      {edited(9, 1, 10), 14, "Corrupt data"},  // one data word more than the template holds
      {edited(9, 0u - 3, 10), 14, "Corrupt data"},
      {edited(0, 4, 10), 15, "Corrupt data"},  // the size names a word beyond the data
      {edited(1, 1, 10), 14, "Format Error (Different object associated)"},
      {edited(2, 1, 10), 14, "Format Error (Unsupported export format number)"},
      {Words{16, 0x00423002, 0, 0xFFFFFFFFu - 16 - 0x00423002}, 4, "Corrupt data"},
      {Words{3}, 1, "Checksum error"},
      {Words{}, 0, "Corrupt data"},
  };
  for (const Case& c : cases) {
    Words words = c.words;
    // Zero-pads to 16 words, so the buffer is at least as long as any size passed (15 at most).
    words.resize(16, 0);
    EXPECT_EQ(ebs_errorOf([&] { target.importArr(words.data(), c.size); }), kCueImport + c.error)
        << c.size;
  }
  EXPECT_EQ(ebs_recordOf(target, esm_IO_BINARY), before);
}

TEST_F(TemplatesTest, CueSizesAndRecords) {
  vqc_Cue cue;
  cue.packSize(8);
  cue.size(17);
  // Sixteen or fewer values per word give three words for 17 values, and the new word starts at
  // zero.
  EXPECT_EQ(cue.data().size(), 3);
  EXPECT_EQ(cue.data()[2], 0);
  cue.packSize(0);
  // A zero pack size makes resizing fail, and the size stays 17.
  EXPECT_NE(ebs_errorOf([&] { cue.size(4); }), "no error");
  EXPECT_EQ(cue.size(), 17);

  ebs_expectRoundTrip(sampleCue());
  // Data words print as signed int32, and the image stamp 0xCAFE prints in decimal.
  EXPECT_EQ(ebs_recordOf(sampleCue(), esm_IO_ASCII),
            "vqc_Cue 1.00\nsize =      17\nbits =      4\npack size = 8\n"
            "data =      ebs_IntArr size = 3 ( 1985229328, -19088744, 5 )\nformat id = 3\n"
            "inv norm =  0.5\nimage stamp = 51966\n");
  // The binary record starts with a header for the class id, then size, bits and pack size as raw
  // int32.
  const std::string binary = ebs_binaryHeader(0x423002) + ebs_rawBytes(int32(17)) +
                             ebs_rawBytes(int32(4)) + ebs_rawBytes(int32(8));
  EXPECT_EQ(ebs_recordOf(sampleCue(), esm_IO_BINARY).substr(0, binary.size()), binary);
  vqc_Cue read;
  ebs_readText(read,
               "vqc_Cue 1.00 size = 2 bits = 16 pack size = 2 data = ebs_IntArr size = 1 ( 7 ) "
               "format id = 9 inv norm = 2 image stamp = 4");
  // Export word 4 carries the size read from the text.
  EXPECT_EQ(exported(read)[4], 2u);
  EXPECT_EQ(read.formatId(), 9u);
  EXPECT_EQ(read.invNorm(), 2.0f);
}

// ---------------------------------------------------------------------------
// vqc_AdvancedCue

const std::string kConsistency = "ert_Error void vqc_AdvancedCue::checkConsistency() const:\n";

// A 4-bit cue of 16 values in two data words.
vqc_Cue fourBitCue() {
  // 16 values at eight per word fill exactly two words. The size is a multiple of 8, as
  // vqc_AdvancedCue::alloc requires.
  vqc_Cue cue;
  cue.bits(4);
  cue.packSize(8);
  cue.size(16);
  cue.data()[0] = 0x12345678;
  cue.data()[1] = static_cast<int32>(0x9ABCDEF0u);
  cue.formatId(6);
  cue.invNorm(0.25f);
  cue.imageStamp(77);
  return cue;
}

TEST_F(TemplatesTest, AdvancedCueConvertsAPackedTemplate) {
  vqc_AdvancedCue cue(fourBitCue());
  const Words words = exported(cue);
  ASSERT_EQ(words.size(), 13u);
  // 13 words are 52 bytes. The class id differs from vqc_Cue, and words 4 and 5 hold the Hamming
  // parity and its negation.
  EXPECT_EQ(words[0], 52u);
  EXPECT_EQ(words[1], 0x00423010u);
  EXPECT_EQ(words[3], 6u);
  EXPECT_EQ(words[4], referenceParity(words, 4, 5));
  EXPECT_EQ(words[5], 0u - words[4]);
  EXPECT_EQ(words[6], 0xF0000000u);
  EXPECT_EQ(words[7], 16u);
  EXPECT_EQ(words[8], 0x3E800000u);
  EXPECT_EQ(words[9], 0u);
  EXPECT_EQ(words[10], 0u);
  EXPECT_EQ(words[11], 0x12345678u);
  EXPECT_EQ(words[12], 0x9ABCDEF0u);
  // The sum and the Hamming parity hold together over the same words.
  EXPECT_EQ(sum(words), 0xFFFFFFFFu);
  EXPECT_EQ(vqc_hammingTest(words.data(), 13, 4, 5), vqc_HAMMING_OK);
  EXPECT_EQ(cue.formatId(), 6u);
  EXPECT_EQ(cue.score(), -1.0f);

  vqc_Cue threeBits = fourBitCue();
  threeBits.bits(3);
  const std::string assign =
      "ert_Error ebs_Object& vqc_AdvancedCue::operator=( const ebs_Object& "
      "objectA )";
  EXPECT_EQ(ebs_errorOf([&] { cue = static_cast<const ebs_Object&>(threeBits); }),
            assign + ":\ncueL.bits() == 3, 4 expected");
  vqc_Cue twelve = fourBitCue();
  twelve.size(12);
  EXPECT_EQ(ebs_errorOf([&] { cue = static_cast<const ebs_Object&>(twelve); }),
            "ert_Error void vqc_AdvancedCue::alloc( int32 cueSizeA ):\ncueSizeA (12) must be "
            "mutiple of 8");
  // A cue read from a record whose data words fall short of its size.
  vqc_Cue shortData;
  ebs_readText(shortData,
               "vqc_Cue 1.00 size = 16 bits = 4 pack size = 8 data = ebs_IntArr size = 1 ( 7 ) "
               "format id = 0 inv norm = 1 image stamp = 0");
  EXPECT_NE(ebs_errorOf([&] { cue = static_cast<const ebs_Object&>(shortData); }), "no error");
  // The failed assignments above left the template's words as they were.
  EXPECT_EQ(exported(cue), words);
  EXPECT_EQ(ebs_errorOf([&] { cue = static_cast<const ebs_Object&>(ebs_IntArr()); }),
            assign + " : cannot convert class 'ebs_IntArr&' into 'vqc_AdvancedCue&'");
}

TEST_F(TemplatesTest, AdvancedCueChecksItsWords) {
  vqc_AdvancedCue empty;
  empty.alloc(0);
  // alloc(0) leaves only the 11 header words, and without finalize they do not pass the
  // consistency check.
  EXPECT_EQ(empty.exportArrSize(), 11);
  EXPECT_NE(ebs_errorOf([&] { empty.checkConsistency(); }), "no error");
  empty.finalize();
  EXPECT_EQ(ebs_errorOf([&] { empty.alloc(-8); }),
            "ert_Error void vqc_AdvancedCue::alloc( int32 cueSizeA ):\ncueSizeA (-8) is negative");

  const Words sound = exported(vqc_AdvancedCue(fourBitCue()));
  vqc_AdvancedCue cue;
  EXPECT_EQ(cue.importArr(sound.data(), 13), 13);
  struct Case {
    std::vector<int32> bits;
    std::string error;
  };
  // Flips in the size word, a data word and word 2 each count as one correctable error. Two flips
  // count as a double error.
  const Case cases[] = {
      {{1}, "Correctable parity error."},
      {{11 * 32 + 7}, "Correctable parity error."},
      {{2 * 32}, "Correctable parity error."},
      {{1, 12 * 32 + 31}, "Double parity error."},
  };
  for (const Case& c : cases) {
    Words words = sound;
    for (int32 bit : c.bits) words[bit / 32] ^= 1u << (bit % 32);
    EXPECT_EQ(ebs_errorOf([&] { cue.importArr(words.data(), 13); }), kConsistency + c.error);
    // The refused words stay in the template.
    EXPECT_EQ(exported(cue), words);
  }
  // Eleven words of which only the size is set.
  Words bare(11, 0);
  // 44 bytes agrees with eleven words, but the zero parity words do not match the set bits of word
  // 0.
  bare[0] = 44;
  EXPECT_EQ(ebs_errorOf([&] { cue.importArr(bare.data(), 11); }),
            kConsistency + "Correctable parity error.");
  // Sound protections around wrong sizes.
  Words sized = sound;
  sized[0] = 53;
  // The checksum is sealed first. Hamming covers word 2, and its P and 0 - P add to zero, so
  // running it second keeps both checks valid. The reverse order would leave the parity stale.
  vqc_checksumSetup(sized.data(), 13, 2);
  vqc_hammingSetup(sized.data(), 13, 4, 5);
  EXPECT_EQ(ebs_errorOf([&] { cue.importArr(sized.data(), 13); }),
            kConsistency + "Incorrect total size. (52 vs. 53)");
  sized = sound;
  // The value count 24 disagrees with the two data words, while both protections stay intact.
  sized[7] = 24;
  vqc_checksumSetup(sized.data(), 13, 2);
  vqc_hammingSetup(sized.data(), 13, 4, 5);
  EXPECT_EQ(ebs_errorOf([&] { cue.importArr(sized.data(), 13); }),
            kConsistency + "Inconsistent size values.");
  // Twelve words are fewer than the 52 bytes the header names. importArr itself refuses them,
  // before any consistency check.
  EXPECT_EQ(ebs_errorOf([&] { cue.importArr(sound.data(), 12); }),
            "ert_Error int32 vqc_AdvancedCue::importArr( const uint32* arrA, int32 arrSizeA ):\n"
            "Corrupt data");
  Words small(12, 0);
  EXPECT_EQ(ebs_errorOf([&] { vqc_AdvancedCue(fourBitCue()).exportArr(small.data(), 12); }),
            "ert_Error int32 vqc_AdvancedCue::exportArr( uint32* arrA, int32 arrSizeA ) const:\n"
            "insufficient external cue-memory allocated\n52 bytes required\n48 bytes allocated\n");
}

TEST_F(TemplatesTest, AdvancedCueScoreKeepsAFinalisedTemplateSound) {
  vqc_AdvancedCue cue(fourBitCue());
  cue.score(0.5f);
  Words words = exported(cue);
  // The score is stored with 28 fraction bits: 0.5 × 2^28 = 134217728 and -0.25 × 2^28 =
  // -67108864.
  EXPECT_EQ(words[6], 134217728u);
  EXPECT_EQ(cue.score(), 0.5f);
  // Setting the score on a finalised template reseals it, so the check still passes.
  cue.checkConsistency();
  cue.score(-0.25f);
  EXPECT_EQ(exported(cue)[6], static_cast<uint32>(-67108864));
  cue.checkConsistency();
  // 9 × 2^28 exceeds 2^31 - 1, so the value is refused and the stored word stays -0.25.
  EXPECT_NE(ebs_errorOf([&] { cue.score(9.0f); }), "no error");
  EXPECT_EQ(exported(cue)[6], static_cast<uint32>(-67108864));

  // An unfinished template stays unfinished.
  vqc_AdvancedCue unfinished;
  unfinished.alloc(8);
  unfinished.score(0.5f);
  // The score word is written, but the protections of an unfinished template are not computed.
  EXPECT_EQ(exported(unfinished)[6], 134217728u);
  EXPECT_NE(ebs_errorOf([&] { unfinished.checkConsistency(); }), "no error");

  // Without a header the cue answers as evc_Cue does.
  cue.free();
  EXPECT_EQ(cue.exportArrSize(), 0);
  EXPECT_EQ(cue.formatId(), 0xFFFFFFFFu);
  EXPECT_EQ(cue.score(), -1.0f);
  EXPECT_EQ(ebs_errorOf([&] { cue.score(0.5f); }),
            "ert_Error void vqc_AdvancedCue::score( float scoreA ):\ncue is empty");
  EXPECT_EQ(ebs_errorOf([&] { cue.checkConsistency(); }), kConsistency + "cue is empty");
}

TEST_F(TemplatesTest, AdvancedCueRecords) {
  vqc_AdvancedCue empty;
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_ASCII),
            "vqc_AdvancedCue 1.00\n{\n\tdata = ebs_IntArr size = 0 (  )\n}\n");
  ebs_expectRoundTrip(vqc_AdvancedCue(fourBitCue()));
  vqc_AdvancedCue read;
  // The ASCII record carries only the raw data array, and it is stored without any consistency
  // check.
  ebs_readText(read, "vqc_AdvancedCue 1.00 { data = ebs_IntArr size = 2 ( 8, 9 ) }");
  EXPECT_EQ(exported(read), (Words{8, 9}));
  ebs_readText(read, "vqc_AdvancedCue 1.00 { }");
  // An empty body keeps the two words read before.
  EXPECT_EQ(read.exportArrSize(), 2);
  // Any field other than data is rejected at the parser.
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readText(read, "vqc_AdvancedCue 1.00 { size = 2 }");
            }).find("'}' expected"),
            std::string::npos);
}

TEST_F(TemplatesTest, CreatesTheBuiltClassesByClassId) {
  for (uint32 id : {0x423002u, 0x423004u, 0x423005u, 0x423006u, 0x423007u, 0x423008u, 0x423009u,
                    0x42300Au, 0x42300Bu, 0x42300Cu, 0x42300Du, 0x42300Eu, 0x423010u}) {
    ebs_ObjectPtr object;
    // Takes ownership of each created object and checks that its class id is the one requested.
    object.adopt(vqc_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  // A known class whose creation is turned off raises an error that names the class.
  EXPECT_EQ(ebs_errorOf([] { vqc_create(0x42E003); }),
            "ert_Error ebs_Object* vqc_create( uint32 classIdA ): creation of class 'vqc_Relator' "
            "is disabled or not implemented");
}

}  // namespace vqc_templates_test
