// The template creator and the converter module: the stamped templates of
// both classes, the refusals, the pre-template modes on a carrier and the
// records.
#include "vision/zendrik_legacy/vqc/Converter.h"

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vcv/TestCreators.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"
#include "vision/zendrik_legacy/vpt/SclPreCue.h"
#include "vision/zendrik_legacy/vqc/AdvancedCue.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/Cue.h"
#include "vision/zendrik_legacy/vqc/Quantizer.h"
#include "vision/zendrik_legacy/vqc/RefDepthGraph.h"
#include "vision/zendrik_legacy/vqc/Relator.h"

namespace vqc_converter_test {

using testing::HasSubstr;

// Registers the vqc classes and the test creators once for the whole suite, before any test runs,
// not once per test.
class ConverterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vqc_init();
    vcv_registerTestCreators();
  }
};

// Every process error starts with this signature line and a newline. Each check appends its own
// reason, so the comparisons below pin the full message.
const std::string kProcess =
    "ert_Error float vqc_CueCreator::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "graphA, float scoreA, evc_Cue& cueA ) const:\n";

// 16 values of 4 bits, value k quantised to level levelsA[k] from any
// vector element of 7.
vqc_Quantizer quantizer(const std::vector<int32>& levelsA) {
  // Each index k gets 15 thresholds: the first levelsA[k] of them are -1 and the rest 100, so an
  // element of 7 lies above exactly levelsA[k] of them. For a level of 8, thresholds 0 to 7 are -1
  // and 8 to 14 are 100, and 7 is above eight of them.
  ebs_IntArr indices;
  ebs_FloatArr thresholds;
  for (size_t k = 0; k < levelsA.size(); ++k) {
    indices.add(static_cast<int32>(k));
    for (int32 t = 0; t < 15; ++t) thresholds.add(t < levelsA[k] ? -1.0f : 100.0f);
  }
  vqc_Quantizer result;
  // Four bits per value, so the 16 values pack eight to a 32-bit word, two words in all.
  result.init(nullptr, 4, indices, thresholds);
  return result;
}

// Unit weights over two words: the raw self similarity of 16 values of 7
// or 8 is 16 * 0.25 = 4.
ebs_ObjectSet unitData() {
  ebs_ObjectSet set;
  ebs_FloatArr weights;
  for (int32 i = 0; i < 16; ++i) weights.add(1.0f);
  set.set(0, weights);
  set.set(1, ebs_IntObj(4));
  return set;
}

const std::vector<int32> kLevels = {7, 8, 8, 7, 7, 7, 8, 7, 8, 8, 8, 7, 7, 8, 7, 7};

// Packs levels firstA to firstA + 7 in the order the cue data holds them: value k in bits 4k to 4k
// + 3, lowest nibble first. packedWord(0) over 7, 8, 8, 7, 7, 7, 8, 7 is 0x78777887.
uint32 packedWord(int32 firstA) {
  uint32 word = 0;
  for (int32 k = 0; k < 8; ++k) word |= static_cast<uint32>(kLevels[firstA + k]) << (4 * k);
  return word;
}

// With 16 elements of 7, each value takes its kLevels level. No relator is set, so the inv norm
// stays 1. The 0.6 is what the converter tests later read back as the carrier's confidence.
vqc_CueCreator cueCreator(const ebs_ClassId& cuePidA) {
  vqc_CueCreator creator;
  creator.fvcE = eap_ConstCreator(16, 7.0f, 0.6f);
  creator.qtzE = quantizer(kLevels);
  creator.cueFormatIdE = 12;
  creator.cuePidE = cuePidA;
  return creator;
}

eim_ByteImage patternImage(int32 sizeA) {
  // Pixel (x, y) holds 3x + 5y, wrapped modulo 256 by the uint8 cast. In a 300-pixel image, x =
  // 299, y = 0 gives 897, stored as 129.
  eim_ByteImage image(sizeA, sizeA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<uint8>((i % sizeA) * 3 + (i / sizeA) * 5);
  }
  return image;
}

TEST_F(ConverterTest, CreatorStampsPlainTemplates) {
  const eim_ByteImage image = patternImage(64);
  const egp_SpatialGraph graph;
  // Row 2 of the class table names vqc_Cue, as the made cue's pid shows below.
  vqc_CueCreator creator = cueCreator(vqc_classIdArrG[2]);
  vqc_Cue cue;
  EXPECT_EQ(creator.process(image, graph, 0.3f, cue), 0.3f);
  EXPECT_EQ(cue.formatId(), 12u);
  EXPECT_EQ(cue.invNorm(), 1.0f);
  EXPECT_EQ(cue.imageStamp(), static_cast<uint32>(vfr_imageStamp(image, 32000)));
  // Sixteen 4-bit values fill exactly two words, the first holding values 0 to 7.
  ASSERT_EQ(cue.data().size(), 2);
  EXPECT_EQ(static_cast<uint32>(cue.data()[0]), packedWord(0));
  EXPECT_EQ(static_cast<uint32>(cue.data()[1]), packedWord(8));

  vqc_Relator relator;
  relator.unbiasExpE = 1;
  relator.dataE = unitData();
  relator.init();
  // With the unit-weight relator the raw self similarity is 4, so the inv norm becomes 1 / sqrt(4)
  // = 0.5.
  creator.relE = relator;
  creator.process(image, graph, 0.3f, cue);
  EXPECT_EQ(cue.invNorm(), 0.5f);

  // The inherited operator() makes a cue of class cue pid.
  const ebs_ObjectRef made = creator(image, graph, 0.3f);
  EXPECT_STREQ(made.ptr()->pid().name(), "vqc_Cue");

  // A cue of a class other than cue pid is refused, even though it is a cue.
  vqc_AdvancedCue wrongClass;
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, graph, 0.3f, wrongClass); }),
            kProcess + "cueA (vqc_AdvancedCue) must be vqc_Cue");
  // The relator class must match the template kind: an advanced relator is refused for plain
  // templates.
  creator.relE = vqc_AdvancedRelator();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, graph, 0.3f, cue); }),
            kProcess + "relE must be NULL or vqc_Relator");
  // A non-creator object in fvcE and an empty reference give the same message.
  creator.fvcE = ebs_IntObj(1);
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, graph, 0.3f, cue); }),
            kProcess + "missing or incorrect fvcE");
  creator.fvcE.free();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, graph, 0.3f, cue); }),
            kProcess + "missing or incorrect fvcE");
}

TEST_F(ConverterTest, CreatorMakesProtectedTemplates) {
  const eim_ByteImage image = patternImage(64);
  const egp_SpatialGraph graph;
  // Row 16 names vqc_AdvancedCue, which the records test confirms through cuePid().
  vqc_CueCreator creator = cueCreator(vqc_classIdArrG[16]);
  vqc_AdvancedCue cue;
  creator.process(image, graph, 0.25f, cue);
  // The protected cue is read as raw words: word 3 is the format id, word 6 the score, word 8 the
  // inv norm's float bits, and words 11 and 12 the two data words, 13 words in all.
  const uint32* words = reinterpret_cast<const uint32*>(cue.arr().arrPtr());
  ASSERT_EQ(cue.arr().size(), 13);
  EXPECT_EQ(words[3], 12u);
  // The score is fixed point with 28 fraction bits: 0.25 * 2^28 = 67108864. -8 * 2^28 = -2^31 is
  // 0x80000000, the lowest value the signed word holds, and 8 would need 2^31, one past the
  // highest, hence the range [-8, 8).
  EXPECT_EQ(words[6], 67108864u);
  // 0x3F800000 is the IEEE float 1.0, the inv norm without a relator.
  EXPECT_EQ(words[8], 0x3F800000u);
  EXPECT_EQ(words[11], packedWord(0));
  EXPECT_NO_THROW(cue.checkConsistency());

  vqc_AdvancedRelator relator;
  relator.unbiasExpE = 1;
  relator.dataE = unitData();
  relator.init();
  creator.relE = relator;
  creator.process(image, graph, -8.0f, cue);
  words = reinterpret_cast<const uint32*>(cue.arr().arrPtr());
  float invNorm;
  memcpy(&invNorm, &words[8], sizeof(invNorm));
  EXPECT_EQ(invNorm, 0.5f);
  EXPECT_EQ(words[6], 0x80000000u);
  EXPECT_NO_THROW(cue.checkConsistency());

  // Scores the fixed-point word cannot hold are refused, the cue unchanged.
  for (float score : {8.0f, 100.0f, NAN}) {
    // 8 is the first value past the range, and NaN is refused along with it. The -8 left by the
    // previous call shows the check runs before the cue is touched.
    EXPECT_THAT(ebs_errorOf([&] { creator.process(image, graph, score, cue); }),
                HasSubstr("lies outside [-8, 8)"));
    EXPECT_EQ(cue.score(), -8.0f);
  }
  // A plain relator is likewise refused for protected templates.
  creator.relE = vqc_Relator();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, graph, 0.25f, cue); }),
            kProcess + "relE must be NULL or vqc_AdvancedRelator");
}

TEST_F(ConverterTest, CreatorRecords) {
  vqc_CueCreator creator = cueCreator(vqc_classIdArrG[16]);
  ebs_ObjectPtr back = ebs_expectRoundTrip(creator, false);
  EXPECT_STREQ(dynamic_cast<const vqc_CueCreator&>(*back).cuePid().name(), "vqc_AdvancedCue");
  // A 1.00 record ends before the cue pid, which keeps its value.
  creator.fvcE.free();
  creator.qtzE.free();
  std::string text = ebs_textOf(creator);
  text.replace(text.find("1.01"), 4, "1.00");
  text.erase(text.find("cue pid"));
  vqc_CueCreator old;
  ebs_readText(old, text);
  // The format id comes before the cue pid in the record, so the 1.00 reader still gets 12. The
  // cue pid keeps the value of a freshly built creator, vqc_Cue.
  EXPECT_EQ(old.cueFormatIdE, 12);
  EXPECT_STREQ(old.cuePid().name(), "vqc_Cue");
}

// ---------------------------------------------------------------------------
// vqc_Converter

const std::string kExecute =
    "ert_Error const void* vqc_Converter::execute( const ebs_String& commandA, const void* "
    "argPtrA ):\ncommand = set pretemplate mode\n";

// Format id 4, confidence on; no landmark module, norm relator or pre-cue creator is set.
vqc_Converter converter() {
  vqc_Converter result;
  result.featureVectorCreatorRefE = eap_ConstCreator(16, 7.0f, 0.6f);
  result.qtzRefE = quantizer(kLevels);
  result.cueFormatIdE = 4;
  result.setConfidenceE = true;
  return result;
}

// The reference depth graph at 30 pixels per unit about (150, 150): a face
// of about the default pre-cue creator's reference size.
egp_SpatialGraph faceGraph() {
  egp_SpatialGraph graph = vqc_refDepthGraph();
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    const ets_Float3DVec p = graph.position(i);
    // z is scaled but not shifted; node 0's x of -1.00067 becomes about 119.98.
    graph.position(i) = ets_Float3DVec(150 + 30 * p.xE, 150 + 30 * p.yE, 30 * p.zE);
  }
  return graph;
}

epi_CommonDCR faceCarrier() {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, patternImage(300));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, faceGraph());
  // The carrier is marked ready before it is handed to a module; the restore step below marks a
  // reused carrier ready again.
  carrier.ready(true);
  return carrier;
}

const vqc_Cue& templateOf(const epi_CommonDCR& carrierA) {
  // dynamic_cast on a reference throws std::bad_cast if the visual-cue slot holds another class.
  return dynamic_cast<const vqc_Cue&>(carrierA.object(epi_MAIN_VISUAL_CUE));
}

TEST_F(ConverterTest, ReferenceDepthGraph) {
  const egp_SpatialGraph graph = vqc_refDepthGraph();
  ASSERT_EQ(graph.numberOfNodes(), 68);
  EXPECT_EQ(graph.numberOfEdges(), 0);
  int32 nearest = 0;
  int32 lowest = 0;
  // The strict comparisons keep the first index on ties: nearest tracks the smallest z, lowest the
  // largest y.
  for (int32 i = 0; i < 68; ++i) {
    if (graph.position(i).zE < graph.position(nearest).zE) nearest = i;
    if (graph.position(i).yE > graph.position(lowest).yE) lowest = i;
    EXPECT_EQ(graph.groupBF(i).bits(), 0x80000000u);
  }
  EXPECT_EQ(graph.id(nearest), 9);
  EXPECT_EQ(graph.position(nearest).zE, -1.26071f);
  EXPECT_EQ(graph.id(lowest), 314);
  EXPECT_EQ(graph.position(lowest).yE, 2.43623f);
  EXPECT_EQ(graph.id(67), 8025);
  EXPECT_EQ(graph.position(1).xE - graph.position(0).xE, 0.999333f - -1.00067f);
  // Written and read back through the text form.
  egp_SpatialGraph back;
  ebs_readText(back, ebs_textOf(graph));
  ASSERT_EQ(back.numberOfNodes(), 68);
  for (int32 i = 0; i < 68; ++i) {
    EXPECT_EQ(back.id(i), graph.id(i));
    // z need only match within 1e-5 after the text round trip, while ids must match exactly.
    EXPECT_NEAR(back.position(i).zE, graph.position(i).zE, 1e-5f);
  }
}

TEST_F(ConverterTest, PretemplateModeCommands) {
  vqc_Converter module = converter();
  // The answer is a pointer to the module's own format id field, so it follows later changes to
  // that field.
  EXPECT_EQ(module.execute("get template id", nullptr), &module.cueFormatIdE);
  EXPECT_TRUE(module.executes("set pretemplate mode"));
  EXPECT_FALSE(module.executes("set template id"));
  const struct {
    const char* argument;
    int32 mode;
  } modes[] = {{"OUT", 1}, {"in", 2}, {"restore everything", 3}, {"Off", 0}, {"rEsToRe", 3}};
  for (const auto& m : modes) {
    EXPECT_EQ(module.execute("set pretemplate mode", m.argument), nullptr);
    EXPECT_EQ(module.preCueModeE, m.mode) << m.argument;
  }
  // "out" made the default pre-cue creator on the reference depth graph.
  const vpt_SclPreCueCreator& made =
      dynamic_cast<const vpt_SclPreCueCreator&>(*module.preCueCreatorE.ptr());
  EXPECT_EQ(made.refDistanceE, 60.0f);
  EXPECT_EQ(made.refCenterE.yE, -24.0f);
  EXPECT_EQ(made.refCenterE.zE, 12.0f);
  EXPECT_EQ(made.refWidthE, 200.0f);
  EXPECT_EQ(made.refHeightE, 240.0f);
  EXPECT_EQ(made.sclThrE, 1.2f);
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph&>(*made.refGraphE.ptr()).numberOfNodes(), 68);

  // The message lists only in, out and off. After both refusals the mode is still restore, from
  // "rEsToRe".
  EXPECT_EQ(ebs_errorOf([&] { module.execute("set pretemplate mode", "offside"); }),
            kExecute + "Invalid argument (offside), \"in\"|\"out\"|\"off\" expected.");
  EXPECT_EQ(ebs_errorOf([&] { module.execute("set pretemplate mode", nullptr); }),
            kExecute + "Invalid argument (NULL), \"in\"|\"out\"|\"off\" expected.");
  EXPECT_EQ(module.preCueModeE, 3);
}

TEST_F(ConverterTest, MakesTheTemplateFromTheCarrier) {
  vqc_Converter module = converter();
  // In mode 0 the template comes from the whole 300-pixel image and the graph; out() gives back
  // the processed carrier.
  const epi_CommonDCR out = module.in(faceCarrier()).out();
  const vqc_Cue& made = templateOf(out);
  EXPECT_EQ(made.formatId(), 4u);
  EXPECT_EQ(static_cast<uint32>(made.data()[0]), packedWord(0));
  EXPECT_EQ(made.imageStamp(), static_cast<uint32>(vfr_imageStamp(patternImage(300), 32000)));
  EXPECT_EQ(made.invNorm(), 1.0f);
  // The 0.6 passed to the feature vector creator appears as the confidence because setConfidenceE
  // is on.
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(out.object(epi_CONFIDENCE)).value(), 0.6f);

  vqc_Relator relator;
  relator.unbiasExpE = 1;
  relator.dataE = unitData();
  relator.init();
  // A unit-weight relator halves the inv norm, as in the creator test; an advanced relator is
  // refused here too.
  module.normRelatorRefE = relator;
  EXPECT_EQ(templateOf(module.in(faceCarrier()).out()).invNorm(), 0.5f);
  module.normRelatorRefE = vqc_AdvancedRelator();
  EXPECT_THAT(ebs_errorOf([&] { module.in(faceCarrier()); }),
              HasSubstr("normRelatorRefE must be NULL or vqc_Relator"));

  // A graph without an image, and with no pre-cue, leaves the module nothing to work from.
  epi_CommonDCR graphOnly;
  graphOnly.set(epi_MAIN_SPATIAL_GRAPH, faceGraph());
  graphOnly.ready(true);
  EXPECT_THAT(ebs_errorOf([&] { converter().in(graphOnly); }),
              HasSubstr("data carrier contains no useful information for this module"));
  vqc_Converter in = converter();
  // Mode 2 needs a pre-cue even when an image and a graph are present.
  in.preCueModeE = 2;
  EXPECT_THAT(ebs_errorOf([&] { in.in(faceCarrier()); }), HasSubstr("pretemplate expected"));
  vqc_Converter noQuantiser = converter();
  noQuantiser.qtzRefE.free();
  EXPECT_THAT(ebs_errorOf([&] { noQuantiser.in(faceCarrier()); }),
              HasSubstr("wrong or missing vector quantizer"));
}

TEST_F(ConverterTest, OutThenInRebuildsTheTemplate) {
  vqc_Converter module = converter();
  const epi_CommonDCR direct = module.in(faceCarrier()).out();

  // In out mode the template already in the carrier is removed and a pre-cue is added in its
  // place; in() changes stored itself.
  module.execute("set pretemplate mode", "out");
  epi_CommonDCR stored = faceCarrier();
  stored.set(epi_MAIN_VISUAL_CUE, templateOf(direct));
  module.in(stored);
  EXPECT_FALSE(stored.contains(epi_MAIN_VISUAL_CUE));
  ASSERT_TRUE(stored.contains(epi_PRE_CUE));
  const vpt_SclPreCue& preCue = dynamic_cast<const vpt_SclPreCue&>(stored.object(epi_PRE_CUE));
  // The pre-cue's id is the module's format id, 4, and it carries the 68-node graph.
  EXPECT_EQ(preCue.id(), 4);
  EXPECT_EQ(preCue.graphE.numberOfNodes(), 68);

  // Only the pre-cue: the template is made from it alone.
  epi_CommonDCR preCueOnly;
  preCueOnly.set(epi_PRE_CUE, preCue);
  preCueOnly.ready(true);
  module.execute("set pretemplate mode", "in");
  const epi_CommonDCR rebuilt = module.in(preCueOnly).out();
  EXPECT_FALSE(rebuilt.contains(epi_PRE_CUE));
  const vqc_Cue& again = templateOf(rebuilt);
  EXPECT_EQ(again.formatId(), 4u);
  // The data words match the direct template, but the stamp is that of the pre-cue's cropped
  // image, not of the 300-pixel carrier image.
  EXPECT_EQ(again.data()[0], templateOf(direct).data()[0]);
  EXPECT_EQ(again.data()[1], templateOf(direct).data()[1]);
  eim_ByteImage crop;
  preCue.getByteImage(crop);
  EXPECT_EQ(again.imageStamp(), static_cast<uint32>(vfr_imageStamp(crop, 32000)));

  // Restore gives back the pre-cue's image and graph.
  module.execute("set pretemplate mode", "restore");
  // stored still holds the pre-cue from out mode; restore removes it and writes no template.
  stored.ready(true);
  const epi_CommonDCR restored = module.in(stored).out();
  EXPECT_FALSE(restored.contains(epi_PRE_CUE));
  EXPECT_FALSE(restored.contains(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(restored.image(epi_MAIN_BYTE_IMAGE).width(), crop.width());
  EXPECT_EQ(restored.spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 68);
}

TEST_F(ConverterTest, ConverterRecords) {
  vqc_Converter module = converter();
  module.preCueModeE = 1;
  // Mode 1 with an explicit creator and an empty feature vector creator reference, so every record
  // field is written.
  module.preCueCreatorE = vpt_SclPreCueCreator();
  module.featureVectorCreatorRefE.free();
  ebs_ObjectPtr back = ebs_expectRoundTrip(module);
  const vqc_Converter& read = dynamic_cast<const vqc_Converter&>(*back);
  EXPECT_TRUE(read.setConfidenceE);
  EXPECT_EQ(read.preCueModeE, 1);

  // 1.01 lacks set confidence; 1.00 also the pre-cue fields.
  std::string text = ebs_textOf(module);
  // Searching for "1.02\n" finds a version that ends its line; replacing four characters keeps the
  // newline.
  text.replace(text.find("1.02\n"), 4, "1.01");
  // The erased span runs from the set confidence label up to, but not including, the pre cue mode
  // label.
  text.erase(text.find("set confidence"), text.find("pre cue mode") - text.find("set confidence"));
  vqc_Converter older;
  ebs_readText(older, text);
  // A 1.01 record leaves setConfidenceE at false, the value of a fresh module, while the pre-cue
  // mode is still read.
  EXPECT_FALSE(older.setConfidenceE);
  EXPECT_EQ(older.preCueModeE, 1);
  text.replace(text.find("1.01\n"), 4, "1.00");
  // A 1.00 record ends after the norm relator, so the pre-cue mode keeps the fresh value 0. The
  // format id, earlier in the record, is still read.
  text.erase(text.find("pre cue mode"));
  vqc_Converter oldest;
  ebs_readText(oldest, text);
  EXPECT_EQ(oldest.preCueModeE, 0);
  EXPECT_EQ(oldest.cueFormatIdE, 4);
}

}  // namespace vqc_converter_test
