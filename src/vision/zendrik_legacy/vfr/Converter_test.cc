// The Gabor-jet converter and the feature-vector converter: the template
// forms they store, the cue mapper and its refusals, the commands and the
// records by version.
#include "vision/zendrik_legacy/vfr/Converter.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vcv/TestCreators.h"
#include "vision/zendrik_legacy/vfr/AdvancedConverter.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"
#include "vision/zendrik_legacy/vfr/TestTemplateParts.h"
#include "vision/zendrik_legacy/vfs/ImageProjector.h"
#include "vision/zendrik_legacy/vfs/LinearMaps.h"

namespace converter_test {
namespace {

using ::testing::HasSubstr;

// The module base that every hand-written record carries after its class name and before the
// converter's version.
const char kModuleBase[] =
    "epi_Module version = 2.01\nmodule id = 0\nprocess approved only = false\n";

// The test face with image id 7.
epi_CommonDCR faceCarrier() {
  // A 128-pixel test face, a 6-node grid graph and image id 7, which every template holder must
  // carry.
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, vfr_testFace(128));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, vfr_testGridGraph(6));
  carrier.imageID(7);
  return carrier;
}

// The main visual cue after the module ran on the face; it must be an
// evc_IdCue with id 7.
const evc_Cue& templateOf(const epi_Module& moduleA, epi_CommonDCR& carrierA) {
  moduleA.in(carrierA);
  // The reference cast throws when the visual cue is not an evc_IdCue, which fails the test.
  const auto& holder = dynamic_cast<const evc_IdCue&>(carrierA.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(holder.id(), 7);
  return holder.cue();
}

ebs_ObjectSet mapperWith(int32 keyA, const ebs_Object& valueA) {
  ebs_ObjectSet mapper;
  mapper.set(keyA, valueA);
  return mapper;
}

vfr_Converter jetConverter() {
  vfr_Converter converter;
  converter.processApprovedOnly(false);
  converter.refGraphE = vfr_testGridGraph(6);
  // These parameters give the 8-coefficient jets asserted below. With the 6-node graph the
  // magnitude template has 48 values.
  converter.gaborParamE.create(2, 4, M_PI / 2, M_SQRT1_2, 2 * M_PI, 1);
  return converter;
}

// The test creator hands out vecA and confidenceA as they stand, so expected outputs can be worked
// out by hand.
vfr_AdvancedConverter vecConverter(std::vector<float> vecA, float confidenceA = 0.25f) {
  vfx_VecCreator creator;
  creator.vecE.size(static_cast<int32>(vecA.size()), false);
  for (size_t i = 0; i < vecA.size(); ++i) creator.vecE[static_cast<int32>(i)] = vecA[i];
  creator.confidenceE = confidenceA;
  vfr_AdvancedConverter converter;
  converter.processApprovedOnly(false);
  converter.featureVectorCreatorE = creator;
  return converter;
}

class ConverterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfx_init();
    vcv_registerTestCreators();
  }
};

TEST_F(ConverterTest, JetConverterStoresJetsTheirMagnitudesOrTheirComplexValues) {
  vfr_Converter converter = jetConverter();
  epi_CommonDCR carrier = faceCarrier();
  const auto& jets = dynamic_cast<const egc_APhHomCueArr&>(templateOf(converter, carrier));
  ASSERT_EQ(jets.size(), 6);
  ASSERT_EQ(jets.jetLength(), 8);
  // A copy is kept because the next run replaces the carrier's cue, which would leave the
  // reference above dangling.
  const egc_APhHomCueArr kept(jets);

  // Magnitudes at unit length; both flags set: the magnitudes win.
  converter.createAbsFloatCueE = true;
  converter.createCplFloatCueE = true;
  carrier = faceCarrier();
  const auto& abs = dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier));
  ASSERT_EQ(abs.vector().size(), 48);
  double sum = 0;
  // The squared length of the raw magnitudes, used to predict the unit vector.
  for (int32 i = 0; i < 48; ++i) sum += double(kept.data()[i].absE) * kept.data()[i].absE;
  for (int32 i = 0; i < 48; ++i) {
    EXPECT_NEAR(abs.vector()[i], kept.data()[i].absE / std::sqrt(sum), 1e-5) << i;
  }
  // With no mapper the cue keeps the float cue's fermi factor of 20.
  EXPECT_EQ(abs.fermiFactor(), 20.0f);

  // Real and imaginary parts of every coefficient, at unit length.
  converter.createAbsFloatCueE = false;
  carrier = faceCarrier();
  const auto& cpl = dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier));
  ASSERT_EQ(cpl.vector().size(), 96);
  for (int32 i = 0; i < 48; ++i) {
    // The phase is read as signed 16 bits, with 32768 standing for pi, to rebuild the angle of
    // each coefficient.
    const double angle = static_cast<int16>(kept.data()[i].phaseE.phaseE) * M_PI / 32768;
    const double scale = kept.data()[i].absE / std::sqrt(sum);
    EXPECT_NEAR(cpl.vector()[2 * i], scale * std::cos(angle), 1e-3) << i;
    EXPECT_NEAR(cpl.vector()[2 * i + 1], scale * std::sin(angle), 1e-3) << i;
  }
}

TEST_F(ConverterTest, JetConverterCueMapperShapesTheMagnitudes) {
  vfr_Converter converter = jetConverter();
  converter.createAbsFloatCueE = true;
  // Overlay 0x10 OR key 4 set to 3 gives the 0x13 expected in the cue and from the command.
  converter.cueFormatIdOverlayE = 0x10;
  ebs_ObjectSet mapper;
  mapper.set(2, ebs_FloatObj(0.25f));
  mapper.set(3, ebs_FloatObj(8.0f));
  mapper.set(4, ebs_IntObj(3));
  converter.cueMapperE = mapper;
  // The 48 magnitudes are cut to 10 before the final normalisation, so the cue has 10 values of
  // unit length.
  converter.subSpaceDimE = 10;
  epi_CommonDCR carrier = faceCarrier();
  const auto& mapped = dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier));
  EXPECT_EQ(mapped.vector().size(), 10);
  EXPECT_EQ(mapped.formatIdValue(), 0x13);
  EXPECT_EQ(mapped.fermiCenter(), 0.25f);
  EXPECT_EQ(mapped.fermiFactor(), 8.0f);
  float length = 0;
  for (int32 i = 0; i < 10; ++i) length += mapped.vector()[i] * mapped.vector()[i];
  EXPECT_NEAR(length, 1.0f, 1e-5);

  EXPECT_TRUE(converter.executes("get template id"));
  // The pointer overload returns the address of the converter's id buffer.
  EXPECT_EQ(*static_cast<const int32*>(converter.execute("get template id", nullptr)), 0x13);
  ebs_ObjectPtr id = converter.execute("get template id", ebs_ObjectList());
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(*id).value(), 0x13);

  // 8 bits turn the mapped cue into a compact cue of the same 10 values.
  converter.cueBitsE = 8;
  carrier = faceCarrier();
  const auto& compact = dynamic_cast<const evc_CompactCue&>(templateOf(converter, carrier));
  EXPECT_EQ(compact.bits(), 8);
  EXPECT_EQ(compact.size(), 10);
}

TEST_F(ConverterTest, JetConverterAppendsTheProjectorsUnitVectors) {
  vfs_ImageProjector projector;
  projector.size(8, 8);
  projector.graph(vfr_testGridGraph(6));
  projector.vectorMap(vfs_SubVecMap(10, 3));
  ebs_ObjectList projectors;
  // Two copies of one projector, each mapped to 3 values, so the template grows by 6.
  projectors.add() = projector;
  projectors.add() = projector;
  vfr_Converter converter = jetConverter();
  converter.createAbsFloatCueE = true;
  converter.imageProjectorE = projectors;
  epi_CommonDCR carrier = faceCarrier();
  const ets_FloatVec both =
      dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier)).vector();
  ASSERT_EQ(both.size(), 48 + 6);
  // Each projector's part is a unit vector before the whole is scaled.
  float first = 0;
  float second = 0;
  for (int32 i = 0; i < 3; ++i) {
    first += both[48 + i] * both[48 + i];
    second += both[51 + i] * both[51 + i];
  }
  // Both parts come from the same projector and were unit vectors before the common scaling, so
  // their squared lengths match.
  EXPECT_NEAR(first, second, 1e-6);
  EXPECT_GT(first, 0.0f);
  // A single projector, not in a collection, cut to its first 2 values.
  converter.imageProjectorE = projector;
  converter.ipjSubDimE = 2;
  carrier = faceCarrier();
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier)).vector().size(),
            48 + 2);
}

TEST_F(ConverterTest, JetConverterRefusesWrongMappersRetiredFormsAndStrangeEntries) {
  vfr_Converter converter = jetConverter();
  // A list is not an ebs_ObjectSet, so it counts as a wrong cue mapper.
  converter.cueMapperE = ebs_ObjectList();
  epi_CommonDCR carrier = faceCarrier();
  // Without the magnitude form the mapper is never read, so the run succeeds.
  templateOf(converter, carrier);  // the mapper is used by the magnitude form only
  converter.createAbsFloatCueE = true;
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("void vfr_Converter::inProcess() const:\nWrong cue mapper"));
  // cueFormatId treats a mapper of the wrong class as no mapper and gives the overlay 0.
  EXPECT_EQ(converter.cueFormatId(), 0);

  const std::string retired = "const:\nfunction is no longer supported";
  // Key 8 without key 9 selects the Cps form, which always throws.
  ebs_ObjectSet cps = mapperWith(8, ebs_IntObj(0));
  converter.cueMapperE = cps;
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("vfr_Converter::createCpsCue( const ebs_ObjectCollection& mapArrA, "
                        "const ets_FloatVec& vecA ) " +
                        retired));
  // Key 9 set to 2 switches to the Csc form, which throws as well.
  cps.set(9, ebs_IntObj(2));
  converter.cueMapperE = cps;
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("vfr_Converter::createCscCue( const ebs_ObjectCollection& mapArrA, "
                        "const ets_FloatVec& vecA ) " +
                        retired));

  ebs_ObjectList maps;
  // A list holding a number rather than a vector map, used for the key 1 case.
  maps.add() = ebs_IntObj(1);
  const struct {
    ebs_ObjectSet mapperE;
    const char* errorE;
  } cases[] = {
      {mapperWith(1, ebs_IntObj(1)),
       "cue mapper entry 1 holds 'ebs_IntObj', not 'ebs_ObjectCollection'"},
      {mapperWith(1, maps), "cue map 0 is 'ebs_IntObj', not 'ets_VectorMap'"},
      {mapperWith(2, ebs_IntObj(1)), "cue mapper entry 2 holds 'ebs_IntObj', not 'ebs_FloatObj'"},
      {mapperWith(4, ebs_FloatObj(1)), "cue mapper entry 4 holds 'ebs_FloatObj', not 'ebs_IntObj'"},
  };
  for (const auto& c : cases) {
    converter.cueMapperE = c.mapperE;
    EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }), HasSubstr(c.errorE));
  }
  // cueFormatId checks key 4 itself, so the last case's float entry makes it throw too.
  EXPECT_THAT(ebs_errorOf([&] { converter.cueFormatId(); }),
              HasSubstr("int32 vfr_Converter::cueFormatId() const:\ncue mapper entry 4"));

  ebs_ObjectList projectors;
  projectors.add() = ebs_IntObj(1);
  // The mapper is dropped so that the run reaches the projector check.
  converter.cueMapperE.free();
  converter.imageProjectorE = projectors;
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("image projector 0 is 'ebs_IntObj', not 'vfs_ImageProjector'"));
}

TEST_F(ConverterTest, JetConverterRecordsRoundTripAndOlderOnesStopEarly) {
  vfr_Converter converter = jetConverter();
  converter.cueMapperE = mapperWith(4, ebs_IntObj(3));
  converter.cueBitsE = 8;
  converter.ipjSubDimE = 12;
  // The mapper survives the round trip, as the restored format id 3 shows.
  const ebs_ObjectPtr back = ebs_expectRoundTrip(converter);
  EXPECT_EQ(dynamic_cast<const vfr_Converter&>(*back).cueFormatId(), 3);
  const std::string text = ebs_recordOf(converter, esm_IO_ASCII);
  EXPECT_THAT(
      text, HasSubstr(std::string("\n") + "1.09\nlm ref =            ebs_ObjectRef to NULL \n"
                                          "ref graph =         ebs_ObjectRef to egp_SpatialGraph"));
  EXPECT_THAT(text, HasSubstr("\ncreate abs float cue = false\ncreate cpl float cue = false\n"
                              "sub space dim = -1\ncue bits = 8\ncue format id overlay = 0\n"
                              "cue mapper ref = ebs_ObjectRef to ebs_ObjectSet"));
  EXPECT_THAT(text, HasSubstr("\ncenter graph = false\nimage projector ref = ebs_ObjectRef to "
                              "NULL \nipj sub dim = 12\n"));

  // 1.02 ends after the sub space dim; 1.04 has the cue bits and the mapper
  // but no overlay; neither has lm ref.
  const std::string front = std::string("vfr_Converter\n") + kModuleBase;
  const std::string settings =
      "ref graph = NULL\nscale factor = 1.5\nwork width = 64\n"
      "hist equalization = false\ngabor param = " +
      ebs_recordOf(egc_GaborParam(), esm_IO_ASCII) +
      "\ncreate abs float cue = true\ncreate cpl float cue = false\n"
      "sub space dim = 5\n";
  // Bits 4 are preset to show that a 1.02 record, which has no cue bits, leaves them as they were.
  vfr_Converter old = jetConverter();
  old.cueBitsE = 4;
  ebs_readRecord(old, front + "1.02\n" + settings, esm_IO_ASCII);
  EXPECT_EQ(old.workWidthE, 64);
  EXPECT_EQ(old.subSpaceDimE, 5);
  EXPECT_EQ(old.cueBitsE, 4);
  // The 1.04 record brings the bits and the mapper but no overlay, so the overlay keeps its
  // default 0.
  ebs_readRecord(old, front + "1.04\n" + settings + "cue bits = 6\ncue mapper ref = NULL\n",
                 esm_IO_ASCII);
  EXPECT_EQ(old.cueBitsE, 6);
  EXPECT_EQ(old.cueFormatIdOverlayE, 0);

  vfr_Converter badLandmarker;
  // Writing does not check the class of lm ref. Reading the written record does, and refuses it.
  badLandmarker.lmRefE = ebs_IntObj(1);
  vfr_Converter target;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(target, ebs_recordOf(badLandmarker, esm_IO_ASCII), esm_IO_ASCII);
              }),
              HasSubstr("lm ref holds 'ebs_IntObj', not 'epi_Module'"));
  // The refused read left the target as it was.
  EXPECT_TRUE(target.lmRefE.empty());
}

TEST_F(ConverterTest, VectorConverterDefaultsToACompactCueWithFermiZeroAndFour) {
  // Default 8 bits give a compact cue with fermi centre 0 and factor 4, and no confidence is
  // written.
  vfr_AdvancedConverter converter = vecConverter({3, 0, 4, 0});
  epi_CommonDCR carrier = faceCarrier();
  const auto& compact = dynamic_cast<const evc_CompactCue&>(templateOf(converter, carrier));
  EXPECT_EQ(compact.bits(), 8);
  EXPECT_EQ(compact.size(), 4);
  EXPECT_EQ(compact.fermiCenter(), 0.0f);
  EXPECT_EQ(compact.fermiFactor(), 4.0f);
  EXPECT_FALSE(carrier.contains(epi_CONFIDENCE));

  converter.cueBitsE = 32;
  converter.cueFormatIdE = 9;
  // 10 is more than the creator's 4 values, so all 4 are kept.
  converter.outDimE = 10;  // more than the creator gives
  converter.setConfidenceE = true;
  carrier = faceCarrier();
  const auto& floats = dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier));
  ASSERT_EQ(floats.vector().size(), 4);
  // {3, 0, 4, 0} has length 5, so the unit vector starts 0.6, 0, 0.8.
  EXPECT_FLOAT_EQ(floats.vector()[0], 0.6f);
  EXPECT_FLOAT_EQ(floats.vector()[2], 0.8f);
  EXPECT_EQ(floats.formatIdValue(), 9);
  // setConfidenceE copies the creator's confidence, 0.25, into the carrier.
  EXPECT_EQ(carrier.confidence(), 0.25f);
  EXPECT_EQ(*static_cast<const int32*>(converter.execute("get template id", nullptr)), 9);
}

TEST_F(ConverterTest, VectorConverterObjectCueKeepsTheLengthAndFieldsBeatTheMapper) {
  vfr_AdvancedConverter converter = vecConverter({1, 2, 2});
  converter.cueBitsE = 32;
  converter.createObjectCueE = true;
  epi_CommonDCR carrier = faceCarrier();
  const auto& object = dynamic_cast<const evc_ObjectCue&>(templateOf(converter, carrier));
  const auto& parts = dynamic_cast<const ebs_ObjectSet&>(*object.objRef().ptr());
  // Part 1 is the vector's length before normalisation: sqrt(1 + 4 + 4), which is 3.
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(parts.object(1)).value(), 3.0f);
  const auto& unit = dynamic_cast<const ets_FloatVec&>(parts.object(0));
  ASSERT_EQ(unit.size(), 3);
  // Part 0 is the unit vector; 2 divided by 3.
  EXPECT_FLOAT_EQ(unit[1], 2.0f / 3);
  // 6 bits store part 0 as a compact vector instead of floats.
  converter.cueBitsE = 6;
  carrier = faceCarrier();
  const auto& packed = dynamic_cast<const evc_ObjectCue&>(templateOf(converter, carrier));
  EXPECT_EQ(dynamic_cast<const ebs_ObjectSet&>(*packed.objRef().ptr()).object(0).pid().name(),
            std::string("ets_CompactVec"));

  converter = vecConverter({1, 2, 2});
  converter.cueBitsE = 32;
  converter.cueMapperE = mapperWith(2, ebs_FloatObj(0.5f));
  // The fermiCenterE field overrides the mapper's 0.5. Setting it to -1 below hands the choice
  // back to the mapper.
  converter.fermiCenterE = 0.7f;
  carrier = faceCarrier();
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier)).fermiCenter(), 0.7f);
  converter.fermiCenterE = -1;
  carrier = faceCarrier();
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(templateOf(converter, carrier)).fermiCenter(), 0.5f);

  // Key 3 must be an ebs_FloatObj in this converter too.
  converter.cueMapperE = mapperWith(3, ebs_IntObj(2));
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("cue mapper entry 3 holds 'ebs_IntObj', not 'ebs_FloatObj'"));
  converter.cueMapperE = ebs_ObjectList();
  EXPECT_THAT(ebs_errorOf([&] { converter.in(faceCarrier()); }),
              HasSubstr("void vfr_AdvancedConverter::inProcess() const:\nWrong cue mapper"));
}

TEST_F(ConverterTest, VectorConverterFailsBeforeOrAfterStoringAsItShould) {
  // A creator of the converter interface only is no vfr creator: refused
  // before the visual cue is touched.
  vfr_AdvancedConverter converter = vecConverter({1});
  // Converter-interface only: this creator is refused before the visual cue is touched.
  converter.featureVectorCreatorE = eap_ConstCreator(2, 1.0f, 1.0f);
  epi_CommonDCR carrier = faceCarrier();
  // A marker cue, to show below that the failed run left the slot alone.
  carrier.set(epi_MAIN_VISUAL_CUE, ebs_IntObj(5));
  EXPECT_THAT(ebs_errorOf([&] { converter.in(carrier); }),
              HasSubstr("inProcess() const:\nwrong or missing feature vector creator"));
  EXPECT_EQ(carrier.object(epi_MAIN_VISUAL_CUE).pid().name(), std::string("ebs_IntObj"));

  // The retired confidence cue: the template is stored, the confidence not.
  converter = vecConverter({1, 1});
  // The confidence cue is refused only after the template was stored, so the holder has a cue and
  // no confidence is written.
  converter.createConfCueE = true;
  converter.setConfidenceE = true;
  carrier = faceCarrier();
  EXPECT_THAT(ebs_errorOf([&] { converter.in(carrier); }),
              HasSubstr("inProcess() const:\ncreateConfCueE no longer suppported"));
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(carrier.object(epi_MAIN_VISUAL_CUE)).cue().pid().name(),
            std::string("evc_CompactCue"));
  EXPECT_FALSE(carrier.contains(epi_CONFIDENCE));
}

TEST_F(ConverterTest, ReadsRefuseCueBitsThatGiveNoTemplate) {
  // The jet converter takes the bits for a magnitude template with a cue
  // mapper only; the vector converter for every template.
  auto jet = [](const char* magnitudesA, int32 bitsA, const char* mapperA) {
    // Builds a 1.04 jet-converter record with the given magnitude flag, cue bits and mapper text.
    return std::string("vfr_Converter\n") + kModuleBase +
           "1.04\nref graph = NULL\nscale factor = 1\nwork width = 64\n"
           "hist equalization = false\ngabor param = " +
           ebs_recordOf(egc_GaborParam(), esm_IO_ASCII) + "\ncreate abs float cue = " +
           magnitudesA + "\ncreate cpl float cue = false\nsub space dim = -1\ncue bits = " +
           std::to_string(bitsA) + "\ncue mapper ref = " + mapperA + "\n";
  };
  // Builds a 1.00 vector-converter record with the given cue bits.
  auto vec = [](int32 bitsA) {
    return std::string("vfr_AdvancedConverter\n") + kModuleBase +
           "1.00\nlm ref = NULL\nfeature vector creator = NULL\ncue mapper ref = NULL\n"
           "out dim = -1\ncue bits = " +
           std::to_string(bitsA) + "\ncue format id = 0\nfermi center = -1\nfermi factor = -1\n";
  };
  const std::string jetRead = "ert_Error esm_InStream& vfr_Converter::read( esm_InStream& inA ):\n";
  const std::string vecRead =
      "ert_Error esm_InStream& vfr_AdvancedConverter::read( esm_InStream& inA ):\n";
  const char* mapper = "ebs_ObjectSet { }";
  const struct {
    std::string record;
    std::string error;
  } cases[] = {
      {jet("true", 1, mapper), jetRead + "cue bits 1 is neither 32 nor 2 to 16"},
      {jet("true", 17, mapper), jetRead + "cue bits 17 is neither 32 nor 2 to 16"},
      {jet("true", 2, mapper), "no error"},
      {jet("true", 32, mapper), "no error"},
      {jet("true", 0, "NULL"), "no error"},
      {jet("false", 0, mapper), "no error"},
      {vec(0), vecRead + "cue bits 0 is neither 32 nor 2 to 16"},
      {vec(31), vecRead + "cue bits 31 is neither 32 nor 2 to 16"},
      {vec(16), "no error"},
      {vec(32), "no error"},
  };
  for (const auto& c : cases) {
    ebs_ObjectPtr read;
    // The object is created from the class named on the record's first line, so one loop reads
    // both converters.
    read.create(ebs_classId(c.record.substr(0, c.record.find('\n')).c_str()));
    EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(*read, c.record, esm_IO_ASCII); }), c.error)
        << c.record;
  }
}

TEST_F(ConverterTest, VectorConverterRecordsRoundTripAndOlderOnesStopEarly) {
  vfr_AdvancedConverter converter = vecConverter({1});
  converter.featureVectorCreatorE = vfr_DirectFeatureVectorCreator();
  converter.cueMapperE = mapperWith(2, ebs_FloatObj(0.5f));
  converter.outDimE = 20;
  converter.createObjectCueE = true;
  ebs_expectRoundTrip(converter);
  const std::string text = ebs_recordOf(converter, esm_IO_ASCII);
  // The vector converter writes version 1.03 with lm ref first.
  EXPECT_THAT(
      text, HasSubstr(std::string("\n") + "1.03\nlm ref =                 ebs_ObjectRef to NULL \n"
                                          "feature vector creator = ebs_ObjectRef to "
                                          "vfr_DirectFeatureVectorCreator"));
  EXPECT_THAT(text, HasSubstr("\nout dim =                20\ncue bits =               8\n"
                              "cue format id =          0\nfermi center =           -1\n"
                              "fermi factor =           -1\nset confidence =         false\n"
                              "normalize vec =          true\ncreate object cue =      true\n"
                              "create conf cue =        false\n"));

  // 1.01 ends after set confidence; 1.02 then has create conf cue.
  const std::string front = std::string("vfr_AdvancedConverter\n") + kModuleBase;
  const std::string fields =
      "lm ref = NULL\nfeature vector creator = NULL\ncue mapper ref = "
      "NULL\nout dim = 3\ncue bits = 32\ncue format id = 4\nfermi center "
      "= 0.5\nfermi factor = 2\nset confidence = true\n";
  vfr_AdvancedConverter old;
  // 1.01 has no "normalize vec" field, so the preset false survives the read.
  old.normalizeVecE = false;
  ebs_readRecord(old, front + "1.01\n" + fields, esm_IO_ASCII);
  EXPECT_EQ(old.cueFormatIdE, 4);
  EXPECT_TRUE(old.setConfidenceE);
  EXPECT_FALSE(old.normalizeVecE);
  // 1.02 adds create conf cue. create object cue is still absent and keeps false.
  ebs_readRecord(old, front + "1.02\n" + fields + "create conf cue = true\n", esm_IO_ASCII);
  EXPECT_TRUE(old.createConfCueE);
  EXPECT_FALSE(old.createObjectCueE);
}

}  // namespace
}  // namespace converter_test
