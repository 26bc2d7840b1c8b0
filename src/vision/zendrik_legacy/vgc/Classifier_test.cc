// The gender module's registry, the weighted gender classifier and the
// gender module on a binary classifier, over carriers, with a boosted
// feature and a binary classifier of test libraries.
#include "vision/zendrik_legacy/vgc/Classifier.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/vcl/MultiBinClassifier.h"
#include "vision/zendrik_legacy/vcl/TestClassifiers.h"
#include "vision/zendrik_legacy/vgc/ClassRegistry.h"
#include "vision/zendrik_legacy/vgc/GaborGenderFeature.h"
#include "vision/zendrik_legacy/vgc/RectGenderFeature.h"
#include "vision/zendrik_legacy/vgc/TestGenderFeatures.h"
#include "vision/zendrik_legacy/vgc/VclClassifier.h"
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"

namespace gender_classifier_test {
namespace {

using ::testing::HasSubstr;

// The epi_Module part that the hand-typed records below put between the class-name line and the
// module's own fields.
const char kModuleBase[] =
    "epi_Module version = 2.01\nmodule id = 0\nprocess approved only = false\n";

// A rectangle feature over the whole 28 x 28 window whose boosted feature
// answers activityA; 1e5 and -1e5 give the scores 1 and -1 exactly.
vgc_RectGenderFeature rectFeature(float activityA) {
  vgc_RectGenderFeature feature;
  feature.featureArrE.add() = ecm_FixedFeature(activityA, 28, 28);
  // The carrier's graph in faceCarrier is this graph shifted by 30 in x and 20 in y, so the window
  // lies inside the 100 x 100 picture.
  feature.refGraphE = egp_testGraph({{0, 0, 0, 0}, {1, 28, 0, 0}, {2, 0, 28, 0}});
  return feature;
}

// A carrier with a 100 x 100 picture and the face of the rectangle feature
// at (30, 20) when asked.
epi_CommonDCR faceCarrier(bool graphA = true) {
  epi_CommonDCR dcr;
  eim_ByteImage image;
  image.size(100, 100);
  image.init(90);
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  if (graphA) {
    dcr.set(epi_MAIN_SPATIAL_GRAPH,
            egp_testGraph({{0, 30, 20, 0}, {1, 58, 20, 0}, {2, 30, 48, 0}}));
  }
  return dcr;
}

// The module over the features with the weights, as read from its record.
vgc_Classifier readModule(std::initializer_list<float> activitiesA,
                          std::initializer_list<float> weightsA) {
  vgc_Classifier module;
  // Writing the built module and reading it back runs read(), and so init(), as a loaded module
  // would.
  for (float activity : activitiesA) module.genderFeatureArrE.add() = rectFeature(activity);
  for (float weight : weightsA) module.weightArrE.add(weight);
  vgc_Classifier read;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readText(read, ebs_recordOf(module, esm_IO_ASCII)); }),
            "no error");
  // A default module records "process approved only = true", so each module these tests run has
  // the flag cleared.
  read.processApprovedOnly(false);
  return read;
}

// Reads the float under keyA in the carrier's class information set. A missing or differently
// typed entry fails in the lookup or in dynamic_cast.
float classValue(const epi_CommonDCR &dcrA, int32 keyA) {
  const ebs_ObjectSet &info = dynamic_cast<const ebs_ObjectSet &>(dcrA.object(epi_CLASS_INFO));
  return dynamic_cast<const ebs_FloatObj &>(*info.objectRef(keyA).ptr()).value();
}

class GenderClassifierTest : public testing::Test {
 protected:
  // Runs once for the whole suite, before any test creates or reads registered classes.
  static void SetUpTestSuite() {
    vgc_init();
    euc_init();
    ecm_init();
  }
};

TEST_F(GenderClassifierTest, Registry) {
  EXPECT_EQ(vgc_numberOfClasses(), 6);
  const char *names[] = {"vgc_Classifier", "vgc_RectGenderFeature", "vgc_GaborGenderFeature",
                         "vgc_LogLossGaborFeature", "vgc_VclClassifier"};
  // Ids 0x424001 to 0x424005 must each create the class named in the same position.
  for (uint32 index = 1; index <= 5; ++index) {
    ebs_ObjectPtr created;
    created.adopt(vgc_create(0x424000 + index));
    EXPECT_STREQ(created->pid().name(), names[index - 1]);
    EXPECT_EQ(created->pid().id(), 0x424000 + index);
  }
  // 0x424006 lies just past the table, so it is refused as an unregistered class.
  EXPECT_EQ(ebs_errorOf([] { delete vgc_create(0x424006); }),
            "ert_Error ebs_Object* vgc_create( uint32 classIdA ): cannot "
            "create class of type "
            "number '4341766' class is not registred");
  // 0x424000 is in the table but listed as not creatable, which gives the "disabled or not
  // implemented" refusal instead.
  EXPECT_EQ(ebs_errorOf([] { delete vgc_create(0x424000); }),
            "ert_Error ebs_Object* vgc_create( uint32 classIdA ): creation of "
            "class 'vgc_NoClass' "
            "is disabled or not implemented");
  vgc_Classifier module;
  // Assignment through the base reference refuses an object of another class, and the message
  // names the assigning function.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object &>(module) = vgc_VclClassifier(); }),
            "ert_Error ebs_Object& vgc_Classifier::operator=( const "
            "ebs_Object& objectA ) : "
            "cannot convert class 'vgc_VclClassifier&' into 'vgc_Classifier&'");
  vgc_RectGenderFeature rect;
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object &>(rect) = vgc_GaborGenderFeature(); }),
            "ert_Error ebs_Object& vgc_RectGenderFeature::operator=( const "
            "ebs_Object& objectA ) "
            ": cannot convert class 'vgc_GaborGenderFeature&' into "
            "'vgc_RectGenderFeature&'");
}

TEST_F(GenderClassifierTest, WeightedScoreAndClassValues) {
  struct Case {
    std::initializer_list<float> activities;
    std::initializer_list<float> weights;
    float normaliser;
    float score;
  };
  // Third case traced: four weights of 0.25 give 0.25 + 0.25 - 0.25 + 0.25 = 0.5 over a normaliser
  // of 1. Fourth case: weights 1 and -1 sum to 0, so the score is 0 whatever the features say.
  const Case cases[] = {
      // Weights 2 and 6 normalise by 8: (2 - 6) / 8.
      {{1e5f, -1e5f}, {2, 6}, 8, -0.5f},
      // Without weights every feature weighs 1 / n.
      {{1e5f, -1e5f}, {}, 1, 0},
      {{1e5f, 1e5f, -1e5f, 1e5f}, {}, 1, 0.5f},
      // Weights summing to 0 and no features give no opinion.
      {{1e5f, 1e5f}, {1, -1}, 0, 0},
      {{}, {}, 0, 0},
  };
  for (const Case &c : cases) {
    vgc_Classifier module = readModule(c.activities, c.weights);
    EXPECT_EQ(module.normaliser(), c.normaliser);
    // After reading, the weight array always pairs up with the features, even when the record
    // carried no weights.
    EXPECT_EQ(module.weightArrE.size(), static_cast<int32>(c.activities.size()));
    epi_CommonDCR dcr = faceCarrier();
    // A confidence of 0.25 set beforehand shows that the module leaves the carrier's confidence
    // alone.
    dcr.confidence(0.25f);
    module.in(dcr);
    EXPECT_EQ(module.score(), c.score);
    EXPECT_FLOAT_EQ(classValue(dcr, 1), (1 - c.score) / 2);
    EXPECT_FLOAT_EQ(classValue(dcr, 2), (1 + c.score) / 2);
    EXPECT_EQ(dcr.confidence(), 0.25f);
    // The carrier's class confidence for key 1 reads back the value the module stored.
    EXPECT_EQ(dcr.classConfidence(1), classValue(dcr, 1));
  }
  // One feature gets a weight of 1; two features get 0.5 each.
  EXPECT_EQ(readModule({1e5f}, {}).weightArrE[0], 1.0f);
  EXPECT_EQ(readModule({1e5f, 1e5f}, {}).weightArrE[1], 0.5f);
}

TEST_F(GenderClassifierTest, OtherObjectsAreSkippedButWeighed) {
  vgc_Classifier module;
  module.genderFeatureArrE.add() = rectFeature(1e5f);
  module.genderFeatureArrE.add() = ebs_FloatObj(3);
  module.genderFeatureArrE.add();
  // Three entries give three weights of 1/3 and a normaliser of 1. Only the rectangle feature
  // scores, so the result is 1/3, and key 1 holds (1 - 1/3) / 2 = 1/3.
  module.init();
  module.processApprovedOnly(false);
  EXPECT_EQ(module.normaliser(), 1.0f);
  epi_CommonDCR dcr = faceCarrier();
  module.in(dcr);
  EXPECT_FLOAT_EQ(module.score(), 1.0f / 3);
  EXPECT_FLOAT_EQ(classValue(dcr, 1), 1.0f / 3);

  // A Gabor feature contributes as well.
  vgc_GaborGenderFeature gabor;
  gabor.featureArrE.add() = ecm_FixedFeature(-1e5f, 32, 32);
  gabor.refGraphE = egp_testGraph({{0, 0, 0, 0}, {1, 28, 0, 0}, {2, 0, 28, 0}});
  // The Gabor feature replaces the float object and scores -1, so the sum becomes (1 - 1 + 0) / 3
  // = 0.
  module.genderFeatureArrE[1] = gabor;
  module.in(dcr);
  EXPECT_FLOAT_EQ(module.score(), 0.0f);
}

TEST_F(GenderClassifierTest, NormaliserOfCopiesAndRereads) {
  vgc_Classifier module = readModule({1e5f, -1e5f}, {2, 6});
  // Copies score as the source does.
  vgc_Classifier copy(module);
  EXPECT_EQ(copy.normaliser(), 8);
  ebs_ObjectPtr clone = module.clone();
  EXPECT_EQ(dynamic_cast<vgc_Classifier &>(*clone).normaliser(), 8);
  // A record read into an initialised module brings its own normaliser.
  ebs_readText(module, ebs_recordOf(readModule({1e5f, -1e5f}, {1, 1}), esm_IO_ASCII));
  EXPECT_EQ(module.normaliser(), 2);
  // A module built in code runs once its weights pair up with its features.
  vgc_Classifier built;
  built.processApprovedOnly(false);
  built.genderFeatureArrE.add() = rectFeature(1e5f);
  // Without init() the module has 0 weights for 1 feature, and inProcess refuses before scoring.
  EXPECT_THAT(ebs_errorOf([&] { built.in(faceCarrier()); }),
              HasSubstr("void vgc_Classifier::inProcess() const:\n0 weights "
                        "for 1 gender features"));
  // init() gives the single feature a weight of 1, so the score is 1.
  built.init();
  built.in(faceCarrier());
  EXPECT_EQ(built.score(), 1.0f);
  // reset() only clears the flag; the next init() recomputes the normaliser.
  built.reset();
  EXPECT_FALSE(built.initialised());
}

TEST_F(GenderClassifierTest, ClassifierNeedsGraphAndImage) {
  vgc_Classifier module = readModule({1e5f}, {});
  // epi_Module::in wraps the error from inProcess with the module's name.
  EXPECT_EQ(ebs_errorOf([&] { module.in(faceCarrier(false)); }),
            "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
            "commonDCRA ) const: "
            "In module 'vgc_Classifier':\n-> ert_Error void "
            "vgc_Classifier::inProcess() "
            "const:\nGraph missing!\nThis module should be placed behind a "
            "landmarker module.\n");
  epi_CommonDCR graphOnly;
  graphOnly.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  // The graph check passes and the weights pair up, so the first failure is the carrier's lookup
  // of the absent image slot.
  EXPECT_THAT(ebs_errorOf([&] { module.in(graphOnly); }),
              HasSubstr("ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): "
                        "id '45057' is not "
                        "contained"));
}

TEST_F(GenderClassifierTest, ClassifierRecords) {
  vgc_Classifier module;
  vgc_RectGenderFeature rect;
  vpf_PixelFeature pixels;
  pixels.init(2, 2);
  rect.featureArrE.add() = pixels;
  module.genderFeatureArrE.add() = rect;
  vgc_LogLossGaborFeature logLoss;
  module.genderFeatureArrE.add() = logLoss;
  module.weightArrE.add(2);
  module.weightArrE.add(6);
  ebs_expectRoundTrip(module);
  EXPECT_THAT(ebs_recordOf(module, esm_IO_ASCII),
              HasSubstr("process approved only = true\nvgc_Classifier version = 1.00\ngender "
                        "feature arr = ebs_ObjectArr size = 2\n"));
  EXPECT_THAT(ebs_recordOf(module, esm_IO_ASCII),
              HasSubstr("\nweight arr = ebs_FloatArr size = 2 ( 2, 6 )\n"));

  // A record typed by hand: no features, two weights.
  vgc_Classifier read;
  ebs_readText(read, std::string("vgc_Classifier\n") + kModuleBase +
                         "vgc_Classifier version = 1.00\ngender feature arr = "
                         "ebs_ObjectArr size "
                         "= 0\nweight arr = ebs_FloatArr size = 2 ( 1, 2 )\n");
  // The record's two weights do not match its zero features, so init() shrinks them to none and
  // the normaliser becomes 0.
  EXPECT_EQ(read.genderFeatureArrE.size(), 0);
  EXPECT_EQ(read.weightArrE.size(), 0);
  EXPECT_EQ(read.normaliser(), 0);
  // Version 1.01 is read as 101 and refused, because the class writes 100.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(read, std::string("vgc_Classifier\n") + kModuleBase +
                                       "vgc_Classifier version = 1.01\n");
              }),
              HasSubstr("version number '101' of stream data is newer than version number "
                        "'100' of class"));
}

vgc_VclClassifier vclModule(float confidenceA, int32 classTypeA) {
  vgc_VclClassifier module;
  // A fixed binary classifier with a set confidence, which records what it was passed.
  module.binClassifierE = euc_FixedClassifier(confidenceA, "male");
  module.classTypeE = classTypeA;
  module.processApprovedOnly(false);
  return module;
}

const euc_FixedClassifier &fixedOf(const vgc_VclClassifier &moduleA) {
  return dynamic_cast<const euc_FixedClassifier &>(*moduleA.binClassifierE.ptr());
}

TEST_F(GenderClassifierTest, VclClassValues) {
  struct Case {
    int32 classType;
    float key1;
    float key2;
  };
  // Class types 0 and 1 put the confidence under key 1 and its complement under key 2; type 2
  // swaps them.
  for (const Case &c : {Case{0, 0.8f, 0.2f}, Case{1, 0.8f, 0.2f}, Case{2, 0.2f, 0.8f}}) {
    vgc_VclClassifier module = vclModule(0.8f, c.classType);
    epi_CommonDCR dcr = faceCarrier();
    dcr.confidence(0.25f);
    module.in(dcr);
    EXPECT_FLOAT_EQ(classValue(dcr, 1), c.key1) << c.classType;
    EXPECT_FLOAT_EQ(classValue(dcr, 2), c.key2) << c.classType;
    EXPECT_EQ(dcr.confidence(), 0.25f);
    EXPECT_EQ(fixedOf(module).imageClassE, "eim_ByteImage");
    // The classifier receives the three-node graph of faceCarrier.
    EXPECT_EQ(fixedOf(module).graphNodesE, 3);
  }

  // The colour image when asked for and offered.
  vgc_VclClassifier colour = vclModule(0.5f, 0);
  colour.passColorImageE = true;
  epi_CommonDCR dcr = faceCarrier();
  // With the colour image asked for but no UV image in the carrier, the byte image is still
  // passed.
  colour.in(dcr);
  EXPECT_EQ(fixedOf(colour).imageClassE, "eim_ByteImage");
  dcr.set(epi_MAIN_UV_IMAGE, eim_UVByteImage(100, 100, false));
  colour.in(dcr);
  // Once a UV image is present, a combined image class is passed instead.
  EXPECT_EQ(fixedOf(colour).imageClassE, "eim_SegmLCByteImage");
}

TEST_F(GenderClassifierTest, VclErrorsAndCommands) {
  vgc_VclClassifier module;
  module.processApprovedOnly(false);
  // A module with no binary classifier refuses with "detector is missing".
  EXPECT_THAT(ebs_errorOf([&] { module.in(faceCarrier()); }),
              HasSubstr("In module 'vgc_VclClassifier':\n-> ert_Error void "
                        "vgc_VclClassifier::inProcess() const:\ndetector is missing"));
  // A classifier reference that holds some other class is refused and the message names that
  // class.
  module.binClassifierE = vgc_RectGenderFeature();
  EXPECT_THAT(ebs_errorOf([&] { module.in(faceCarrier()); }),
              HasSubstr("incorrect classifier attached (vgc_RectGenderFeature); must be "
                        "vcl_BinClassifier"));
  // No graph: refused before the classifier runs; a pre-template is no
  // substitute.
  vgc_VclClassifier fixed = vclModule(0.5f, 0);
  epi_CommonDCR preCue = faceCarrier(false);
  preCue.set(epi_PRE_CUE, euc_TestPreCue());
  EXPECT_THAT(ebs_errorOf([&] { fixed.in(preCue); }),
              HasSubstr("void vgc_VclClassifier::inProcess() const:\nepi_MAIN_SPATIAL_GRAPH "
                        "missing in dcr"));
  // runsE of 0 shows that the refusal came before the classifier was called.
  EXPECT_EQ(fixedOf(fixed).runsE, 0);
  epi_CommonDCR graphOnly;
  graphOnly.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  EXPECT_THAT(ebs_errorOf([&] { fixed.in(graphOnly); }), HasSubstr("id '45057' is not contained"));

  // The module lists no "get class tag" command, and executing it fails.
  EXPECT_FALSE(fixed.executes(ebs_String("get class tag")));
  EXPECT_THAT(ebs_errorOf([&] { fixed.execute(ebs_String("get class tag"), nullptr); }),
              HasSubstr("no function matches command 'get class tag'"));
}

TEST_F(GenderClassifierTest, VclRecords) {
  vgc_VclClassifier module;
  module.classTypeE = 2;
  module.passColorImageE = true;
  ebs_expectRoundTrip(module);
  vgc_VclClassifier combined = module;
  combined.binClassifierE = vcl_MultiBinClassifier();
  // A multi-class binary classifier also survives the round trip.
  ebs_expectRoundTrip(combined);
  vgc_VclClassifier copy(vclModule(0.7f, 2));
  EXPECT_EQ(fixedOf(copy).confidenceE, 0.7f);
  // The copy holds its own classifier object, not the source's.
  EXPECT_NE(copy.binClassifierE.ptr(), vclModule(0.7f, 2).binClassifierE.ptr());
  ebs_expectRoundTrip(copy, false);

  vgc_VclClassifier read;
  // The module's own version line is a bare "1.00" without a class prefix; the classifier's fields
  // are nested under "bin classifier".
  ebs_readText(read, std::string("vgc_VclClassifier\n") + kModuleBase +
                         "1.00\nbin classifier =   ebs_ObjectRef to euc_FixedClassifier 1.00\n"
                         "confidence = 0.625\ntag = \"male\"\nclass type = 2\npass color "
                         "image = "
                         "true\n");
  EXPECT_EQ(fixedOf(read).confidenceE, 0.625f);
  EXPECT_EQ(read.classTypeE, 2);
  EXPECT_TRUE(read.passColorImageE);
  // The exact written text, keys padded to a common width, with an empty classifier written as
  // NULL.
  EXPECT_EQ(ebs_recordOf(module, esm_IO_ASCII),
            std::string("vgc_VclClassifier \n") +
                "epi_Module version =    2.01 \nmodule id =             "
                "0\nprocess approved only "
                "= true\n1.00\nbin classifier =   ebs_ObjectRef to NULL "
                "\nclass type =       "
                "2\npass color image = true\n");
  // Every key is required.
  EXPECT_THAT(ebs_errorOf([&] {
                // A record that ends before "pass color image" is refused by name.
                ebs_readText(read, std::string("vgc_VclClassifier\n") + kModuleBase +
                                       "1.00\nbin classifier = NULL\nclass type = 2\n");
              }),
              HasSubstr("expected 'pass color image ='"));
}

}  // namespace
}  // namespace gender_classifier_test
