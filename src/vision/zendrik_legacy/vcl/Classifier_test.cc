// The classifier module's registry, switches and the binary classifier
// module over carriers, with a classifier of a test library.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"
#include "vision/zendrik_legacy/vcl/TestClassifiers.h"

namespace {

using ::testing::HasSubstr;

// A carrier with a gray image and, when asked, a graph.
epi_CommonDCR carrier(bool graphA) {
  // A 4x4 gray image is all the carrier needs here; leaving out the graph makes vcl_getImageGraph
  // find no image and graph pair, which ModuleErrorsAndCommands relies on.
  epi_CommonDCR dcr;
  eim_ByteImage image;
  image.size(4, 4);
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  if (graphA) dcr.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  return dcr;
}

// processApprovedOnly(false) lets in() run on these fresh carriers, which are never approved (see
// the ready() check below).
vcl_BinClassifierModule moduleOver(float confidenceA, const char* tagA) {
  vcl_BinClassifierModule module;
  module.classifierE = euc_FixedClassifier(confidenceA, tagA);
  module.processApprovedOnly(false);
  return module;
}

class ClassifierTest : public testing::Test {
 protected:
  // The test library is initialised once per suite, before the first test needs its classifier
  // classes.
  static void SetUpTestSuite() { euc_init(); }
};

TEST_F(ClassifierTest, Registry) {
  // The number check covers the registry as a whole. Creating 0x42A001, an abstract interface, is
  // refused as disabled, while 0x42A009 is simply not registered. That second message prints the
  // number in decimal: 0x42A009 = 4194304 + 131072 + 40969 = 4366345.
  EXPECT_EQ(vcl_numberOfClasses(), 9);
  EXPECT_EQ(ebs_errorOf([] { delete vcl_create(0x42A001); }),
            "ert_Error ebs_Object* vcl_create( uint32 classIdA ): creation of class "
            "'vcl_BinClassifier' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { delete vcl_create(0x42A009); }),
            "ert_Error ebs_Object* vcl_create( uint32 classIdA ): cannot create class of type "
            "number '4366345' class is not registred");
  // A module created through the registry starts with no classifier and with colour images off.
  ebs_Object* created = vcl_create(0x42A002);
  vcl_BinClassifierModule* module = dynamic_cast<vcl_BinClassifierModule*>(created);
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->classifierE.empty());
  EXPECT_FALSE(module->passColorImageE);
  delete created;
  created = vcl_create(0x42A006);
  EXPECT_EQ(dynamic_cast<vcl_BinSwitch*>(created)->values(), 2);
  delete created;
  // Assignment through the ebs_Object interface checks the class, and the message names both the
  // source and the target class.
  euc_FixedClassifier classifier;
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(classifier) = vcl_BinSwitch(); }),
            "ert_Error euc_FixedClassifier::operator=: cannot convert class 'vcl_BinSwitch&' "
            "into 'euc_FixedClassifier&'");
  // Bare overrides only the pure virtual functions, so the refusal comes from
  // vcl_BinClassifier::operator= itself and the message carries that signature.
  struct Bare : vcl_BinClassifier {
    const char* classTag() const override { return ""; }
    float process(const eim_Image&, const egp_SpatialGraph&) const override { return 0; }
  } bare;
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(bare) = vcl_BinSwitch(); }),
            "ert_Error ebs_Object& vcl_BinClassifier::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vcl_BinSwitch&' into 'vcl_BinClassifier&'");
}

TEST_F(ClassifierTest, BinarySwitches) {
  eim_ByteImage image;
  egp_SpatialGraph graph;
  vcl_BinSwitch overClassifier;
  // With decision 0.5, a confidence of 0.5 passes (at least the decision) and 0.49 fails. The
  // float-value form ignores 7.0 and gives the image form's answer.
  overClassifier.decisionE = 0.5f;
  EXPECT_THAT(ebs_errorOf([&] { overClassifier.process(image, graph); }),
              HasSubstr("processor is missing"));
  overClassifier.processorE = euc_FixedClassifier(0.5f, "");
  EXPECT_EQ(overClassifier.process(image, graph), 1);
  overClassifier.processorE = euc_FixedClassifier(0.49f, "");
  EXPECT_EQ(overClassifier.process(image, graph, 7.0f), 0);
  // The graph-only form accepts only a switch as processor, so a classifier processor is refused
  // there.
  EXPECT_EQ(ebs_errorOf([&] { overClassifier.process(graph); }),
            "ert_Error int32 vcl_BinSwitch::process( const egp_SpatialGraph& graphA ) const:\n"
            "unhandled processor 'euc_FixedClassifier'");

  // Over a switch (here one over a classifier answering 1): 1 when the
  // switch's value equals the rounded decision, ties to even.
  vcl_BinSwitch inner;
  inner.processorE = euc_FixedClassifier(0.7f, "");
  inner.decisionE = 0.5f;
  vcl_BinSwitch overSwitch;
  overSwitch.processorE = inner;
  // The inner switch answers 1, because 0.7 is at least 0.5, and 1.4 rounds to 1, so the two are
  // equal.
  overSwitch.decisionE = 1.4f;
  EXPECT_EQ(overSwitch.process(image, graph), 1);
  overSwitch.decisionE = 0.5f;  // ties to even: 0
  EXPECT_EQ(overSwitch.process(image, graph), 0);
  // The outer switch asks the inner one for its graph-only value, and the inner switch then
  // refuses its classifier processor, which is why the message names euc_FixedClassifier.
  EXPECT_THAT(ebs_errorOf([&] { overSwitch.process(graph); }),
              HasSubstr("unhandled processor 'euc_FixedClassifier'"));
  EXPECT_EQ(vcl_Switch().values(), -1);
  EXPECT_EQ(ebs_errorOf([&] { vcl_Switch().process(graph); }),
            "ert_Error int32 vcl_Switch::process( const egp_SpatialGraph& graphA ) const:\n"
            "function is not available in vcl_Switch");

  overClassifier.processorE = euc_FixedClassifier(0.5f, "x");
  // The processor carries the non-empty tag "x", so the referenced classifier's fields travel
  // through the record too.
  ebs_expectRoundTrip(overClassifier, false);
  vcl_BinSwitch read;
  // Both entries are required: a record without "decision =" fails, and the error names the
  // missing label.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(read, "vcl_BinSwitch 1.00 processor = NULL"); }),
              HasSubstr("decision ="));
  ebs_readText(read, "vcl_BinSwitch 1.00 processor = NULL decision = 0.25");
  EXPECT_EQ(read.decisionE, 0.25f);
}

TEST_F(ClassifierTest, ModuleSetsConfidenceAndTheTaggedAttribute) {
  vcl_BinClassifierModule smile = moduleOver(0.75f, "joy");
  epi_CommonDCR dcr = carrier(true);
  // Two modules run on one carrier: the confidence ends as the last module's value, while each
  // tagged result adds its own attribute.
  smile.in(dcr);
  EXPECT_EQ(dcr.confidence(), 0.75f);
  EXPECT_FALSE(dcr.ready());  // approval is left to the module framework
  vcl_BinClassifierModule blink = moduleOver(0.25f, "blink");
  blink.in(dcr);
  EXPECT_EQ(dcr.confidence(), 0.25f);
  const ebs_ObjectSSet& attributes = dynamic_cast<const ebs_ObjectSSet&>(dcr.object(epi_ATTRIBUTES));
  EXPECT_EQ(attributes.toFloat(ebs_String("joy")), 0.75f);
  EXPECT_EQ(attributes.toFloat(ebs_String("blink")), 0.25f);

  epi_CommonDCR untagged = carrier(true);
  // An empty tag still sets the confidence but never creates the attribute set.
  moduleOver(0.5f, "").in(untagged);
  EXPECT_EQ(untagged.confidence(), 0.5f);
  EXPECT_FALSE(untagged.contains(epi_ATTRIBUTES));

  // Colour preferred but no chrominance: the gray image.
  vcl_BinClassifierModule colour = moduleOver(0.5f, "");
  colour.passColorImageE = true;
  // This carrier holds only the byte image, so the classifier records that it was given an
  // eim_ByteImage.
  colour.in(carrier(true));
  EXPECT_EQ(dynamic_cast<const euc_FixedClassifier&>(*colour.classifierE.ptr()).imageClassE,
            "eim_ByteImage");
}

TEST_F(ClassifierTest, ModuleErrorsAndCommands) {
  // Without a graph the image lookup fails, and the module framework wraps the message with the
  // module's name.
  EXPECT_EQ(ebs_errorOf([] { moduleOver(0.5f, "").in(carrier(false)); }),
            "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) "
            "const: In module 'vcl_BinClassifierModule':\n-> ert_Error void vcl_getImageGraph( "
            "epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, ebs_ObjectPtr& graphPtrA, bool "
            "colorImagePreferredA ):\nData carrier does not contain the required input data for "
            "this module.\nExpected is either an Image+Graph from preceding Landmarker Module or "
            "a Pretemplate.\n");
  vcl_BinClassifierModule module;
  module.processApprovedOnly(false);
  // A default module has no classifier. A vcl_BinSwitch is refused next because it is a switch,
  // not a binary classifier.
  EXPECT_THAT(ebs_errorOf([&] { module.in(carrier(true)); }), HasSubstr("classifier is missing"));
  module.classifierE = vcl_BinSwitch();
  EXPECT_THAT(ebs_errorOf([&] { module.in(carrier(true)); }),
              HasSubstr("incorrect classifier attached (vcl_BinSwitch); must be "
                        "vcl_BinClassifier"));

  vcl_BinClassifierModule tagged = moduleOver(0.5f, "joy");
  // Command names must match exactly, including case.
  EXPECT_TRUE(tagged.executes(ebs_String("get class tag")));
  EXPECT_FALSE(tagged.executes(ebs_String("Get class tag")));
  EXPECT_STREQ(static_cast<const char*>(tagged.execute(ebs_String("get class tag"), nullptr)),
               "joy");
  // A null argument and index 0 both give the tag; the module has a single class, so index 1 is
  // out of range.
  const int zero = 0, one = 1;
  EXPECT_STREQ(static_cast<const char*>(tagged.execute(ebs_String("get class tag"), &zero)), "joy");
  EXPECT_THAT(ebs_errorOf([&] { tagged.execute(ebs_String("get class tag"), &one); }),
              HasSubstr("const void* vcl_BinClassifierModule::execute( const ebs_String& "
                        "commandA, const void* argPtrA ):\nindex out of range"));
  EXPECT_THAT(ebs_errorOf([&] { tagged.execute(ebs_String("other"), nullptr); }),
              HasSubstr("no function matches command 'other'"));
}

TEST_F(ClassifierTest, ModuleRecords) {
  vcl_BinClassifierModule module = moduleOver(0.5f, "joy");
  module.passColorImageE = true;
  ebs_expectRoundTrip(module, false);
  // In text the classifier entry follows the module's own version line.
  EXPECT_THAT(ebs_recordOf(module, esm_IO_ASCII),
              HasSubstr("1.00\nclassifier =       ebs_ObjectRef to euc_FixedClassifier"));
  vcl_BinClassifierModule read;
  read.passColorImageE = false;
  // The text record ends after the classifier entry and has no "pass color image" line; reading
  // leaves passColorImageE false, and NULL leaves the reference empty.
  ebs_readText(read,
               "vcl_BinClassifierModule\nepi_Module version = 2.01\nmodule id = 0\nprocess "
               "approved only = true\n1.00\nclassifier = NULL\n");
  EXPECT_FALSE(read.passColorImageE);
  EXPECT_TRUE(read.classifierE.empty());
}

}  // namespace
