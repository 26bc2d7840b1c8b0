// Fused templates: collecting the members' templates, the exported form,
// the fusion of part similarities on objects and on exported templates,
// the refusals of damaged templates, and the records.
#include "vision/zendrik_legacy/vfr/FusedCue.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfr/AdvancedConverter.h"
#include "vision/zendrik_legacy/vfr/TestTemplateParts.h"

namespace fused_cue_test {
namespace {

using ::testing::HasSubstr;

// Prefix of every error raised by the relator's template comparison; the tests append the specific
// message to it to build the full expected text.
const char kArrSim[] =
    "virtual float vfr_FusedRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* "
    "arr2A, int32 arr2SizeA ) const:\n";

// A fused cue of part cues with these values, each of wordsA words.
vfr_FusedCue fusedOf(const std::vector<float>& valuesA, int32 wordsA = 4) {
  // Each part is a vfx_PartCue of wordsA words. Across these tests, a part relator's similarity of
  // two such parts is the product of their values: a part of 0.8 against a part of 1 gives 0.8.
  vfr_FusedCue cue;
  for (float value : valuesA) cue.parts().add() = vfx_PartCue(value, wordsA);
  return cue;
}

// The relator and weight counts are set separately, so tests can build relators that have more
// relators than weights, or fewer.
vfr_FusedRelator relatorOf(const std::vector<float>& weightsA, int32 relatorsA) {
  vfr_FusedRelator relator;
  for (int32 i = 0; i < relatorsA; ++i) relator.relatorArrE.add() = vfx_PartRelator();
  for (float weight : weightsA) relator.weightArrE.add(weight);
  return relator;
}

// The buffer is sized from exportArrSize(). exportArr must fill it exactly and report that many
// words written.
std::vector<uint32> exported(const vfr_FusedCue& cueA) {
  std::vector<uint32> words(static_cast<size_t>(cueA.exportArrSize()));
  EXPECT_EQ(cueA.exportArr(words.data(), static_cast<int32>(words.size())),
            static_cast<int32>(words.size()));
  return words;
}

// Both sizes are passed in words, not bytes, as the template sim expects.
float templateSim(const vfr_FusedRelator& relatorA, const std::vector<uint32>& firstA,
                  const std::vector<uint32>& secondA) {
  return relatorA.sim(firstA.data(), static_cast<int32>(firstA.size()), secondA.data(),
                      static_cast<int32>(secondA.size()));
}

// Builds a member module that puts cueA into the carrier as the main visual cue, wrapped in an
// evc_IdCue when wrapA is set and bare otherwise.
vfx_CueModule storing(const ebs_Object& cueA, bool wrapA) {
  vfx_CueModule module;
  module.processApprovedOnly(false);
  module.cueE = cueA;
  module.wrapE = wrapA;
  return module;
}

class FusedCueTest : public testing::Test {
 protected:
  // Runs vfx_init once for the whole suite, before any test in it.
  static void SetUpTestSuite() { vfx_init(); }
};

// With no converters the fused cue has no parts. Its template is then only the 5-word header, 20
// bytes.
TEST_F(FusedCueTest, ConverterCollectsTheMembersCuesUnwrapped) {
  vfr_FusedConverter converter;
  converter.processApprovedOnly(false);
  epi_CommonDCR carrier;
  carrier.imageID(7);
  converter.in(carrier);
  const auto& empty = dynamic_cast<const evc_IdCue&>(carrier.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(empty.id(), 7);
  const std::vector<uint32> header = exported(dynamic_cast<const vfr_FusedCue&>(empty.cue()));
  // The checksum word makes the five words sum to 0xFFFFFFFF: 20 + 0x40101E + 0 + 0 + (0xFFFFFFFF
  // - 20 - 0x40101E).
  EXPECT_EQ(header, (std::vector<uint32>{20, 0x40101E, 0, 0, 0xFFFFFFFF - 20 - 0x40101E}));

  // The first member wraps its cue in an evc_IdCue and the second stores it bare; both must end up
  // as plain parts, in list order.
  converter.converterListE.add() = storing(vfx_PartCue(0.5f, 3), true);
  converter.converterListE.add() = storing(vfx_PartCue(0.25f, 4), false);
  converter.in(carrier);
  const auto& holder = dynamic_cast<const evc_IdCue&>(carrier.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(holder.id(), 7);
  const auto& fused = dynamic_cast<const vfr_FusedCue&>(holder.cue());
  ASSERT_EQ(fused.size(), 2);
  EXPECT_EQ(dynamic_cast<const vfx_PartCue&>(fused.part(0)).valueE, 0.5f);
  EXPECT_EQ(dynamic_cast<const vfx_PartCue&>(fused.part(1)).wordsE, 4);

  // A member that leaves no cue, or a holder without one, is refused.
  vfx_CueModule hollow = storing(vfx_PartCue(), true);
  // Freeing the cue leaves the holder empty. This member is the third in the list, so the error
  // names converter 2.
  hollow.cueE.free();
  converter.converterListE.add() = hollow;
  EXPECT_THAT(ebs_errorOf([&] { converter.in(carrier); }),
              HasSubstr("void vfr_FusedConverter::inProcess() const:\nconverter 2 stored an "
                        "evc_IdCue without a cue"));
  // Replaces that same member with one storing a non-cue object, which gives the other refusal.
  converter.converterListE.objectRef(2) = storing(ebs_IntObj(1), false);
  EXPECT_THAT(ebs_errorOf([&] { converter.in(carrier); }),
              HasSubstr("converter 2 stored a 'ebs_IntObj', not a cue"));
}

TEST_F(FusedCueTest, ExportHoldsTheHeaderThePartsAndAChecksum) {
  vfr_FusedCue cue;
  // The template is 5 header words + 12 + 20 = 37 words, which is 148 bytes. Word 5 starts part 0
  // with its size, 12*4 = 48. Word 17 (5 + 12) starts part 1 with 20*4 = 80.
  cue.parts().add() = vfx_PartCue(0.5f, 12);
  cue.parts().add() = vfx_PartCue(0.25f, 20);
  ASSERT_EQ(cue.exportArrSize(), 37);
  std::vector<uint32> words = exported(cue);
  EXPECT_EQ(words[0], 148u);
  EXPECT_EQ(words[1], 0x40101Eu);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(words[3], 2u);
  EXPECT_EQ(words[5], 48u);
  EXPECT_EQ(words[17], 80u);
  uint32 sum = 0;
  for (uint32 word : words) sum += word;
  EXPECT_EQ(sum, 0xFFFFFFFFu);

  // The buffer is one word short: 36 words, 144 bytes. It is prefilled so the test can show the
  // refusal wrote nothing.
  std::vector<uint32> small(36, 0xABu);
  EXPECT_EQ(ebs_errorOf([&] { cue.exportArr(small.data(), 36); }),
            "ert_Error int32 vfr_FusedCue::exportArr( uint32* arrA, int32 arrSizeA ) const:\n"
            "insufficient external cue-memory allocated\n148 bytes required\n144 bytes "
            "allocated\n");
  EXPECT_EQ(small, std::vector<uint32>(36, 0xABu));

  // The cue's own similarity: the mean over the parts both have.
  EXPECT_FLOAT_EQ(cue.sim(fusedOf({1, 1, 1})), 0.375f);
  // With no common parts the result is 0 rather than a division by zero.
  EXPECT_EQ(cue.sim(vfr_FusedCue()), 0.0f);
  EXPECT_EQ(ebs_errorOf([&] { cue.sim(vfx_PartCue()); }),
            "ert_Error float vfr_FusedCue::sim( const evc_Cue& cueA ) const:\n cueA (vfx_PartCue) "
            "is not vfr_FusedCue");
}

TEST_F(FusedCueTest, PartSimilaritiesFuseByWeightOnObjectsAndTemplates) {
  const vfr_FusedCue ones = fusedOf({1, 1, 1});
  // Worked cases: (0.8*1) / 1 = 0.8 once the negative part and its weight 3 drop out; (0.8*1 +
  // 0.4*3) / 4 = 0.5; with every part negative nothing is summed, so the result is 0.
  const struct {
    std::vector<float> partsE;
    std::vector<float> weightsE;
    float simE;
  } cases[] = {
      {{0.8f, -1.0f}, {1, 3}, 0.8f},  // the negative part drops out with its weight
      {{0.8f, 0.4f}, {1, 3}, 0.5f},
      {{-0.5f, -1.0f}, {1, 3}, 0.0f},  // nothing accumulates
  };
  for (const auto& c : cases) {
    const vfr_FusedRelator relator = relatorOf(c.weightsE, 2);
    const vfr_FusedCue cue = fusedOf(c.partsE);
    // Comparing against parts of value 1 makes each part similarity equal the case's value. The
    // object path and the exported-template path must agree.
    EXPECT_FLOAT_EQ(relator.sim(cue, fusedOf({1, 1})), c.simE);
    EXPECT_FLOAT_EQ(templateSim(relator, exported(cue), exported(fusedOf({1, 1}))), c.simE);
  }

  // Three parts, two weights: the objects compare two, the templates refuse.
  const vfr_FusedRelator two = relatorOf({1, 3}, 3);
  const vfr_FusedCue three = fusedOf({0.8f, 0.4f, 0.1f});
  EXPECT_FLOAT_EQ(two.sim(three, ones), 0.5f);
  EXPECT_EQ(ebs_errorOf([&] { templateSim(two, exported(three), exported(ones)); }),
            std::string("ert_Error ") + kArrSim + "Improper amount of weights");

  // With a scalar map every weighted part counts; vec pairs part i with
  // part i.
  vfr_FusedRelator mapped = relatorOf({1, 2}, 2);
  // With vfx_SumMap, the weighted part similarities 2*5*1 = 10 and -3*7*2 = -42 are summed.
  // Negative terms are kept, unlike in the weighted mean.
  mapped.sclMapE = vfx_SumMap();
  const vfr_FusedCue first = fusedOf({2, -3});
  const vfr_FusedCue second = fusedOf({5, 7});
  EXPECT_FLOAT_EQ(mapped.sim(first, second), -32.0f);  // 10 - 42
  EXPECT_FLOAT_EQ(templateSim(mapped, exported(first), exported(second)), -32.0f);
  ets_FloatVec vec;
  mapped.vec(first, second, vec);
  ASSERT_EQ(vec.size(), 2);
  EXPECT_EQ(vec[0], 10.0f);
  EXPECT_EQ(vec[1], -42.0f);

  EXPECT_EQ(ebs_errorOf([&] { two.sim(three, vfx_PartCue()); }),
            "ert_Error float vfr_FusedRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) "
            "const:\nCannot compare vfr_FusedCue with vfx_PartCue");
  // With a scalar map the object comparison goes through vec, so the error for a non-fused first
  // cue names vec.
  EXPECT_THAT(ebs_errorOf([&] { mapped.sim(vfx_PartCue(), first); }),
              HasSubstr("vfr_FusedRelator::vec( const evc_Cue& cue1A, const evc_Cue& cue2A, "
                        "ets_FloatVec& vecA ) const:\nCannot compare vfx_PartCue with"));
}

TEST_F(FusedCueTest, DamagedTemplatesAreRefusedBeforeAnyPartIsCompared) {
  const vfr_FusedRelator relator = relatorOf({1, 1}, 2);
  // good is 13 words: part 0 fills words 5 to 8 and part 1 fills words 9 to 12. Each case edits
  // one word without updating the checksum.
  const std::vector<uint32> good = exported(fusedOf({0.5f, 0.5f}));  // 5 + 4 + 4 words
  auto edited = [&](int32 wordA, uint32 valueA) {
    std::vector<uint32> words = good;
    words[static_cast<size_t>(wordA)] = valueA;
    return words;
  };
  std::vector<uint32> otherClass = good;
  otherClass[1] = 0x15010;
  const struct {
    std::vector<uint32> firstE;
    std::vector<uint32> secondE;
    const char* errorE;
  } cases[] = {
      {good, std::vector<uint32>(good.begin(), good.begin() + 4), "Incorrect cue formet"},
      {std::vector<uint32>(good.begin(), good.begin() + 1), good, "Incorrect cue formet"},
      {edited(0, 56), good, "Corrupt cue data"},  // 14 words claimed, 13 given
      {edited(0, 16), good, "Corrupt cue data"},  // shorter than the header
      {good, otherClass, "Cue relates to different object"},
      {otherClass, otherClass, "Cue relates to different object"},
      {edited(3, 3), good, "Number of fused cues differ"},
      {edited(5, 40), good, "Corrupt cue data\npart 0 exceeds its template"},
      {edited(9, 20), good, "Corrupt cue data\npart 1 exceeds its template"},
      {good, edited(9, 4), "Corrupt cue data\npart 1 exceeds its template"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ebs_errorOf([&] { templateSim(relator, c.firstE, c.secondE); }),
              std::string("ert_Error ") + kArrSim + c.errorE);
  }
  // Fewer relators than weights.
  EXPECT_EQ(ebs_errorOf([&] {
              templateSim(relatorOf({1, 1}, 1), good, good);
            }),
            std::string("ert_Error ") + kArrSim + "Improper amount of relators");
  // Each part gives 0.5*0.5 = 0.25, and the weighted mean (0.25 + 0.25) / 2 stays 0.25.
  EXPECT_FLOAT_EQ(templateSim(relator, good, good), 0.25f);
}

TEST_F(FusedCueTest, RecordsRoundTripAndRefuseMembersOfTheWrongClass) {
  vfr_FusedRelator relator;
  relator.relatorArrE.add() = evc_CompactCueRelator();
  relator.weightArrE.add(0.5f);
  ebs_expectRoundTrip(relator);
  EXPECT_THAT(ebs_recordOf(relator, esm_IO_ASCII),
              HasSubstr("vfr_FusedRelator 1.03\nrelator arr = "));
  EXPECT_THAT(ebs_recordOf(relator, esm_IO_ASCII),
              HasSubstr("\nweight arr = " + ebs_textOf(relator.weightArrE) +
                        "\nscl map = ebs_ObjectRef to NULL \n"));
  vfr_FusedRelator withMap = relatorOf({1}, 1);
  withMap.sclMapE = vfx_SumMap();
  ebs_expectRoundTrip(withMap, false);

  // 1.00 ends after the weights; 1.02 carries eight retired settings.
  const std::string front = "vfr_FusedRelator\n";
  ebs_FloatArr weights;
  weights.add(1.0f).add(3.0f);
  const std::string fields = "relator arr = " + ebs_textOf(ebs_ObjectArr()) +
                             "\nweight arr = " + ebs_textOf(weights) + "\n";
  // old starts with a scalar map. A 1.00 record has no map field, so reading it keeps the map
  // while taking the record's two weights.
  vfr_FusedRelator old = withMap;
  ebs_readRecord(old, front + "1.00\n" + fields, esm_IO_ASCII);
  EXPECT_EQ(old.weightArrE.size(), 2);
  EXPECT_FALSE(old.sclMapE.empty());
  // The 1.02 record clears the map with "NULL"; its eight trailing settings must be consumed
  // without changing the weights.
  ebs_readRecord(old,
                 front + "1.02\n" + fields +
                     "scl map = NULL\nsim thr = 0.5\nmax sim thr = 0.9\nfuse thr = 0.1\ncreate "
                     "clusters pairs cap = 10\nassign clusters pairs cap = 20\ncompare clusters "
                     "pairs cap = 30\ncompare clusters norm = vfr_SIM_NORM_AVG\ncompare to "
                     "cluster norm = vfr_SIM_NORM_RMS\n",
                 esm_IO_ASCII);
  EXPECT_TRUE(old.sclMapE.empty());
  EXPECT_FLOAT_EQ(old.weightArrE[1], 3.0f);
  // The binary block: three floats, three int32 and two norms as int32.
  esm_OutMemStream out(esm_IO_BINARY);
  ebs_ObjectArr().write(out);
  weights.write(out);
  withMap.sclMapE.write(out);
  std::string binary = ebs_binaryHeader(0x40101F, 102) + ebs_bytesOf(out);
  for (float value : {0.5f, 0.9f, 0.1f}) binary += ebs_rawBytes(value);
  for (int32 value : {10, 20, 30, 1, 2}) binary += ebs_rawBytes(value);
  vfr_FusedRelator fromBinary;
  EXPECT_EQ(ebs_readRecord(fromBinary, binary, esm_IO_BINARY), static_cast<int64>(binary.size()));
  EXPECT_EQ(fromBinary.weightArrE.size(), 2);
  EXPECT_FALSE(fromBinary.sclMapE.empty());

  vfr_FusedCue cue = fusedOf({0.5f, 0.25f});
  ebs_expectRoundTrip(cue, false);
  // A fused cue of an ordinary library cue class must round-trip as well.
  vfr_FusedCue floats;
  floats.parts().add() = evc_FloatCue();
  ebs_expectRoundTrip(floats);
  EXPECT_THAT(ebs_recordOf(cue, esm_IO_ASCII), HasSubstr("vfr_FusedCue 1.00\ncue arr = "));
  vfr_FusedConverter converter;
  converter.converterListE.add() = vfr_AdvancedConverter();
  ebs_expectRoundTrip(converter);
  EXPECT_THAT(ebs_recordOf(converter, esm_IO_ASCII), HasSubstr("\n1.00\nconverter list = "));

  // Members of the wrong class are refused and the object keeps its state.
  vfr_FusedRelator badRelator = relatorOf({1}, 1);
  badRelator.relatorArrE.add() = ebs_IntObj(1);
  vfr_FusedRelator badMap = relatorOf({1}, 1);
  badMap.sclMapE = ebs_IntObj(1);
  vfr_FusedCue badCue = fusedOf({1});
  badCue.parts().add() = ebs_IntObj(1);
  vfr_FusedConverter badConverter;
  badConverter.converterListE.add() = vfx_PartCue();
  const struct {
    const ebs_Object* objectE;
    const char* errorE;
  } cases[] = {
      {&badRelator, "relator 1 is 'ebs_IntObj', not 'evc_Relator'"},
      {&badMap, "scl map is 'ebs_IntObj', not 'ets_ScalarMap'"},
      {&badCue, "part 1 is 'ebs_IntObj', not 'evc_Cue'"},
      {&badConverter, "converter 0 is 'vfx_PartCue', not 'epi_Module'"},
  };
  for (const auto& c : cases) {
    ebs_ObjectPtr target;
    // The target is a fresh object of the same class. Its record is taken before the refused reads
    // and compared after each one, in ASCII and binary.
    target.adopt(c.objectE->pid().create());
    const std::string before = ebs_recordOf(*target, esm_IO_ASCII);
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      EXPECT_THAT(
          ebs_errorOf([&] { ebs_readRecord(*target, ebs_recordOf(*c.objectE, type), type); }),
          HasSubstr(c.errorE));
      EXPECT_EQ(ebs_recordOf(*target, esm_IO_ASCII), before);
    }
  }
  // Assigning a relator to a cue through the ebs_Object assignment is refused by class.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(cue) = relator; }),
            "ert_Error ebs_Object& vfr_FusedCue::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vfr_FusedRelator&' into 'vfr_FusedCue&'");
}

}  // namespace
}  // namespace fused_cue_test
