// The converter module: its four pre-template modes, the score it hands to
// the cue creator, its commands and its record.
#include "vision/zendrik_legacy/vcv/ConverterModule.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestTemplateParts.h"

namespace converter_module_test {
namespace {

using ::testing::HasSubstr;

// These are the expected prefixes of error texts. kExecute includes the leading "ert_Error ",
// because those messages are compared in full.
const char kInProcess[] = "void vcv_ConverterModule::inProcess() const:\n";
const char kExecute[] =
    "ert_Error const void* vcv_ConverterModule::execute( const ebs_String& commandA, const void* "
    "argPtrA ):\n";

// A 40 x 30 face with a three-node graph, optionally with chrominance.
epi_CommonDCR faceCarrier(bool chromaA = false) {
  // The luma image is filled with 90, and the graph's three nodes give the node count 3 seen in
  // the templates.
  epi_CommonDCR carrier;
  eim_ByteImage image;
  image.size(40, 30);
  image.init(90);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  if (chromaA) {
    eim_UVByteImage chroma;
    chroma.size(40, 30);
    carrier.set(epi_MAIN_UV_IMAGE, chroma);
  }
  carrier.set(epi_MAIN_SPATIAL_GRAPH,
              egp_testGraph({{0, 10, 10, 0}, {1, 30, 10, 0}, {2, 20, 20, 0}}));
  return carrier;
}

// The fixture carries a cue creator whose format id doubles as the pre-cue id in out mode, and a
// pre-cue creator, so every mode can run.
vcv_ConverterModule converterModule(int32 formatIdA = 5) {
  vcv_ConverterModule module;
  module.processApprovedOnly(false);
  vfx_CueCreator creator;
  creator.formatIdE = formatIdA;
  module.cueCreatorE = creator;
  module.preCueCreatorE = vfx_PreCueCreator();
  return module;
}

// This module serves as the landmark or scorer module; its confidence is what the converter picks
// up as the score.
vfx_CueModule scoring(float confidenceA) {
  vfx_CueModule module;
  module.processApprovedOnly(false);
  module.confidenceE = confidenceA;
  return module;
}

// The template vector (width, joined, nodes, score) in the carrier.
std::vector<float> templateOf(const epi_CommonDCR& carrierA) {
  const auto& cue = dynamic_cast<const evc_FloatCue&>(carrierA.object(epi_MAIN_VISUAL_CUE));
  return std::vector<float>(cue.vector().arrPtr(), cue.vector().arrPtr() + cue.vector().size());
}

float confidenceOf(const epi_CommonDCR& carrierA) {
  return dynamic_cast<const ebs_FloatObj&>(carrierA.object(epi_CONFIDENCE)).value();
}

// "set pretemplate mode" returns null on success, which every call here asserts.
void setMode(vcv_ConverterModule& moduleA, const char* modeA) {
  EXPECT_EQ(moduleA.execute("set pretemplate mode", modeA), nullptr);
}

class ConverterModuleTest : public testing::Test {
 protected:
  // The modules are started once for the whole suite, before any of their classes is created.
  static void SetUpTestSuite() {
    vfx_init();
    vcv_init();
  }
};

TEST_F(ConverterModuleTest, TheFourModesFollowTheirTable) {
  vcv_ConverterModule module = converterModule();
  epi_CommonDCR carrier = faceCarrier();
  // In off mode a pre-cue next to a full face is ignored: the template comes from the carrier and
  // the pre-cue is removed.
  carrier.set(epi_PRE_CUE, vfx_PreCue());
  module.in(carrier);  // off: a template from the carrier
  EXPECT_EQ(templateOf(carrier), (std::vector<float>{40, 0, 3, 0.7f}));
  EXPECT_EQ(confidenceOf(carrier), 0.7f);
  EXPECT_FALSE(carrier.contains(epi_PRE_CUE));

  setMode(module, "out");
  carrier = faceCarrier(true);
  // The pre-cue takes id 5 from the creator's format id, and it records the chrominance that
  // faceCarrier(true) added.
  module.in(carrier);
  EXPECT_FALSE(carrier.contains(epi_MAIN_VISUAL_CUE));
  const auto& preCue = dynamic_cast<const vfx_PreCue&>(carrier.object(epi_PRE_CUE));
  EXPECT_EQ(preCue.idE, 5);
  EXPECT_TRUE(preCue.hasChromaE);
  EXPECT_EQ(preCue.graphE.numberOfNodes(), 3);
  const vfx_PreCue stored = preCue;

  // in: the template from the pre-cue, whatever else the carrier holds.
  setMode(module, "IN");
  carrier = faceCarrier();
  // The carrier's graph is swapped for a one-node graph, yet the template still shows 3 nodes,
  // proving the pre-cue is the source.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{0, 1, 1, 0}}));
  carrier.set(epi_PRE_CUE, stored);
  module.in(carrier);
  EXPECT_EQ(templateOf(carrier), (std::vector<float>{40, 0, 3, 0.7f}));
  EXPECT_FALSE(carrier.contains(epi_PRE_CUE));

  // "RESTOREx" is accepted because only its first seven characters are compared, in any case.
  setMode(module, "RESTOREx");  // seven characters are compared
  carrier = epi_CommonDCR();
  carrier.set(epi_PRE_CUE, stored);
  // The leftover template, and the confidence, are gone after restoring.
  carrier.set(epi_MAIN_VISUAL_CUE, ebs_IntObj(1));
  module.in(carrier);
  EXPECT_EQ(carrier.image(epi_MAIN_BYTE_IMAGE).width(), 40);
  EXPECT_TRUE(carrier.contains(epi_MAIN_UV_IMAGE));
  EXPECT_EQ(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 3);
  EXPECT_FALSE(carrier.contains(epi_PRE_CUE));
  EXPECT_FALSE(carrier.contains(epi_MAIN_VISUAL_CUE));
  EXPECT_FALSE(carrier.contains(epi_CONFIDENCE));

  // off with the pre-cue alone; the chrominance is joined for a creator
  // that prefers a joined image.
  setMode(module, "Off");
  // A creator with joinE prefers the joined image. The stored pre-cue has chrominance, so the
  // second entry is 1; a carrier without chrominance gives 0.
  dynamic_cast<vfx_CueCreator&>(*module.cueCreatorE.ptr()).joinE = true;
  carrier = epi_CommonDCR();
  carrier.set(epi_PRE_CUE, stored);
  module.in(carrier);
  EXPECT_EQ(templateOf(carrier), (std::vector<float>{40, 1, 3, 0.7f}));
  carrier = faceCarrier();
  module.in(carrier);
  EXPECT_EQ(templateOf(carrier)[1], 0.0f);

  setMode(module, "in");
  // The error from inProcess arrives wrapped by epi_Module::in, which names the module.
  EXPECT_EQ(ebs_errorOf([&] { module.in(faceCarrier()); }),
            "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: "
            "In module 'vcv_ConverterModule':\n-> ert_Error " +
                std::string(kInProcess) + "pretemplate expected");
  setMode(module, "off");
  // An empty carrier in off mode has neither the image nor the graph that this mode needs.
  EXPECT_THAT(ebs_errorOf([&] { module.in(epi_CommonDCR()); }),
              HasSubstr("data carrier contains no useful information for this module"));
}

TEST_F(ConverterModuleTest, TheScoreComesFromTheLastModuleOrTheTaggedAttribute) {
  vcv_ConverterModule module = converterModule();
  // The landmark module's 0.4 becomes the score while no scorer or tag is set.
  module.lmRefE = scoring(0.4f);
  epi_CommonDCR carrier = faceCarrier();
  module.in(carrier);
  EXPECT_EQ(templateOf(carrier)[3], 0.4f);

  module.scoreTagE = "quality";
  carrier = faceCarrier();
  module.in(carrier);
  // Setting the tag changes nothing while the carrier has no attributes.
  EXPECT_EQ(templateOf(carrier)[3], 0.4f);  // no attributes: the landmarker's confidence
  ebs_ObjectSSet attributes;
  attributes.setFloat("age", 0.1f);
  carrier = faceCarrier();
  carrier.set(epi_ATTRIBUTES, attributes);
  module.in(carrier);
  // Attributes without the tagged entry reset the score to the preset, overriding the landmark
  // module.
  EXPECT_EQ(templateOf(carrier)[3], 0.7f);  // without the tag: the preset score
  attributes.setFloat("quality", 0.9f);
  carrier = faceCarrier();
  carrier.set(epi_ATTRIBUTES, attributes);
  module.in(carrier);
  EXPECT_EQ(templateOf(carrier)[3], 0.9f);
  // The tagged value reaches both the template and the confidence slot.
  EXPECT_EQ(confidenceOf(carrier), 0.9f);

  // Once a scorer is set, its 0.6 wins over the attributes.
  module.scorerRefE = scoring(0.6f);
  carrier = faceCarrier();
  carrier.set(epi_ATTRIBUTES, attributes);
  module.in(carrier);
  EXPECT_EQ(templateOf(carrier)[3], 0.6f);

  // From a pre-cue the modules run only when its id is not the creator's
  // format or a scorer is set; the attributes are never read.
  vfx_PreCue preCue;
  preCue.lumaE.size(20, 10);
  preCue.graphE = egp_testGraph({{0, 5, 5, 0}});
  preCue.idE = 5;
  vcv_ConverterModule fromPreCue = converterModule(5);
  fromPreCue.lmRefE = scoring(0.3f);
  // With format 5 the ids match and no module runs, giving the preset 0.7; with format 9 the
  // landmark module runs and gives 0.3.
  for (int32 formatId : {5, 9}) {
    dynamic_cast<vfx_CueCreator&>(*fromPreCue.cueCreatorE.ptr()).formatIdE = formatId;
    carrier = epi_CommonDCR();
    carrier.set(epi_PRE_CUE, preCue);
    fromPreCue.in(carrier);
    EXPECT_EQ(templateOf(carrier), (std::vector<float>{20, 0, 1, formatId == 5 ? 0.7f : 0.3f}));
  }
  // Even though the attributes hold "quality" 0.9, a pre-cue source with a tag and no scorer gives
  // the preset.
  fromPreCue.scoreTagE = "quality";  // without a scorer: the preset score
  carrier = epi_CommonDCR();
  carrier.set(epi_PRE_CUE, preCue);
  carrier.set(epi_ATTRIBUTES, attributes);
  fromPreCue.in(carrier);
  EXPECT_EQ(templateOf(carrier)[3], 0.7f);

  // The modules run before the missing cue creator is noticed.
  module.cueCreatorE.free();
  carrier = faceCarrier();
  EXPECT_THAT(ebs_errorOf([&] { module.in(carrier); }),
              HasSubstr(std::string(kInProcess) + "cue creator missing"));
  EXPECT_EQ(carrier.confidence(), 0.6f);

  // A wrong creator is reported before anything else.
  module.cueCreatorE = vfx_PreCueCreator();
  EXPECT_THAT(ebs_errorOf([&] { module.in(epi_CommonDCR()); }),
              HasSubstr(std::string(kInProcess) + "incorrect cue creator 'vfx_PreCueCreator'\n"));
}

TEST_F(ConverterModuleTest, CommandsSetTheModeAndReportTheTemplateId) {
  vcv_ConverterModule module;
  module.processApprovedOnly(false);
  EXPECT_TRUE(module.executes("get template id"));
  EXPECT_TRUE(module.executes("set pretemplate mode"));
  EXPECT_FALSE(module.executes("Get template id"));
  // A module that never had a cue creator answers the initial -1.
  EXPECT_EQ(*static_cast<const int32*>(module.execute("get template id", nullptr)), -1);

  // The refused cases are an unknown word, a null argument, and out on a module that has no
  // pre-cue creator. The last message shows the parsed name "out" rather than the command.
  const struct {
    const char* argumentE;
    const char* errorE;
  } refused[] = {
      {"outx",
       "command = set pretemplate mode\nInvalid argument (outx), "
       "\"in\"|\"out\"|\"off\"|\"restore\" expected."},
      {nullptr,
       "command = set pretemplate mode\nInvalid argument (NULL), "
       "\"in\"|\"out\"|\"off\"|\"restore\" expected."},
      {"OUT", "command = out\nThis mode is not supported by this converter module."},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(ebs_errorOf([&] { module.execute("set pretemplate mode", r.argumentE); }),
              std::string(kExecute) + r.errorE);
  }
  // The refused "out" stays set: the next run fails too.
  EXPECT_THAT(ebs_errorOf([&] { module.in(faceCarrier()); }),
              HasSubstr(std::string(kInProcess) + "pre cue creator missing"));

  module = converterModule(12);
  EXPECT_EQ(*static_cast<const int32*>(module.execute("get template id", nullptr)), 12);
  // An object of the wrong class in the pre-cue creator slot makes "get template id" fail even
  // though the cue creator is valid.
  module.preCueCreatorE = ebs_IntObj(1);
  EXPECT_EQ(ebs_errorOf([&] { module.execute("get template id", nullptr); }),
            std::string(kExecute) + "incorrect precue creator 'ebs_IntObj'\n");
  // Unknown commands are forwarded to epi_Module, which refuses them.
  EXPECT_THAT(ebs_errorOf([&] { module.execute("reset", nullptr); }),
              HasSubstr("no function matches command 'reset'"));
}

TEST_F(ConverterModuleTest, RecordsRoundTripAndOlderOnesKeepTheScoreSettings) {
  vcv_ConverterModule module = converterModule();
  module.presetScoreE = 0.5f;
  module.scoreTagE = "quality";
  module.processModeE = 2;
  const ebs_ObjectPtr back = ebs_expectRoundTrip(module, false);
  EXPECT_STREQ(dynamic_cast<const vcv_ConverterModule&>(*back).scoreTagE.cStr(), "quality");
  const std::string text = ebs_recordOf(module, esm_IO_ASCII);
  // In ASCII the field labels are padded to one width, and the score tag's label is followed
  // directly by its string block.
  EXPECT_THAT(text, HasSubstr("\n1.01\npreset score =    0.5\nlm ref =          ebs_ObjectRef to "
                              "NULL \nscorer ref =      ebs_ObjectRef to NULL \nscore tag = "));
  EXPECT_THAT(text, HasSubstr("\nprocess mode =    2\n"));
  vcv_ConverterModule plain;
  ebs_expectRoundTrip(plain);

  // 1.00 holds the landmarker, the creators and the mode; a mode that is
  // none of 1, 2, 3 makes templates.
  const std::string v100 =
      "vcv_ConverterModule\nepi_Module version = 2.01\nmodule id = 0\nprocess approved only = "
      "false\n1.00\nlm ref = NULL\ncue creator = " +
      ebs_textOf(module.cueCreatorE) + "\npre cue creator = NULL\nprocess mode = 7\n";
  vcv_ConverterModule old;
  old.scoreTagE = "kept";
  ebs_readRecord(old, v100, esm_IO_ASCII);
  // The preset score and the tag keep the values they had before the read.
  EXPECT_EQ(old.presetScoreE, 0.7f);
  EXPECT_STREQ(old.scoreTagE.cStr(), "kept");
  EXPECT_EQ(old.processModeE, 7);
  old.scoreTagE = "";
  epi_CommonDCR carrier = faceCarrier();
  old.in(carrier);
  // Mode 7 acts as off, giving a plain template with the preset score.
  EXPECT_EQ(templateOf(carrier), (std::vector<float>{40, 0, 3, 0.7f}));
  // Assigning an object of another class through the ebs_Object interface raises the conversion
  // error.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(old) = vfx_CueModule(); }),
            "ert_Error ebs_Object& vcv_ConverterModule::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vfx_CueModule&' into 'vcv_ConverterModule&'");
}

}  // namespace
}  // namespace converter_module_test
