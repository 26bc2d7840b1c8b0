// The face attribute set, the scorer and multi-class modules, the combined
// binary classifier and classifier input from pre-templates, with
// classifiers of a test library.
#include <cfloat>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vcl/Attributes.h"
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"
#include "vision/zendrik_legacy/vcl/MultiBinClassifier.h"
#include "vision/zendrik_legacy/vcl/MultiClassifierModule.h"
#include "vision/zendrik_legacy/vcl/ScorerModule.h"
#include "vision/zendrik_legacy/vcl/TestClassifiers.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/SclMap.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

namespace attribute_modules_test {
namespace {

using ::testing::HasSubstr;

// The epi_Module base record a module reader expects before the module's own fields; the tests
// append hand-written field text after it.
const char kModuleHeader[] =
    "epi_Module version = 2.01\nmodule id = 0\nprocess approved only = false\n1.00\n";

ebs_String key(const char* textA) { return ebs_String(textA); }

// Sizes the vector to the list's length first, then fills it by index in list order.
ets_FloatVec floats(std::initializer_list<float> valuesA) {
  ets_FloatVec result;
  result.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (float v : valuesA) result[i++] = v;
  return result;
}

// A selection record: the attribute's key, and a map and a default when
// given.
ebs_ObjectSSet pick(const char* typeA, const ebs_Object* mapA = nullptr,
                    const float* defaultA = nullptr) {
  // Map and default are set only when given, so a bare pick exercises the plain lookup of an
  // attribute.
  ebs_ObjectSSet record;
  record.set(key("type"), ebs_StringObj(key(typeA)));
  if (mapA != nullptr) record.set(key("map"), *mapA);
  if (defaultA != nullptr) record.set(key("default"), ebs_FloatObj(*defaultA));
  return record;
}

ebs_ObjectArr selection(std::initializer_list<ebs_ObjectSSet> recordsA) {
  ebs_ObjectArr result;
  // Each record is copied into a new slot in list order; that position is the selection index the
  // error texts report.
  for (const ebs_ObjectSSet& record : recordsA) result.add() = record;
  return result;
}

epi_CommonDCR carrierWithAttributes(std::initializer_list<std::pair<const char*, float>> valuesA) {
  epi_CommonDCR dcr;
  // The attributes slot is created as an empty ebs_ObjectSSet and filled through the reference set
  // returns, so the values land in the carrier itself.
  ebs_ObjectSSet& attributes =
      dynamic_cast<ebs_ObjectSSet&>(dcr.set(epi_ATTRIBUTES, ebs_ObjectSSet().pid()));
  for (const auto& value : valuesA) attributes.setFloat(key(value.first), value.second);
  return dcr;
}

const ebs_ObjectSSet& attributesOf(const epi_CommonDCR& dcrA) {
  // A reference dynamic_cast throws std::bad_cast if the slot holds another class.
  return dynamic_cast<const ebs_ObjectSSet&>(dcrA.object(epi_ATTRIBUTES));
}

// A carrier with a 4 x 4 gray image and a graph of one node.
epi_CommonDCR faceCarrier() {
  epi_CommonDCR dcr;
  eim_ByteImage image;
  image.size(4, 4);
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  // Node tuples are id, x, y, z; id 5 is not one of the eye ids 0 and 1 used below.
  dcr.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{5, 1, 1, 0}}));
  return dcr;
}

euc_FixedMultiClassifier threeClasses() {
  euc_FixedMultiClassifier classifier;
  // Class b has the highest score, 0.75, and bestE 1 points at it; confidenceE 0.5 is what the
  // module copies into the carrier's confidence.
  classifier.scoresE = {0.125f, 0.75f, 0.25f};
  classifier.tagsE = {"a", "b", "c"};
  classifier.bestE = 1;
  classifier.confidenceE = 0.5f;
  return classifier;
}

vcl_MultiClassifierModule multiModule(const euc_FixedMultiClassifier& classifierA) {
  vcl_MultiClassifierModule module;
  module.classifierE = classifierA;
  // Every module built for these tests has approved-only processing turned off before in() is
  // called.
  module.processApprovedOnly(false);
  return module;
}

class AttributeModulesTest : public testing::Test {
 protected:
  // The operator module's classes stand in selections and maps.
  static void SetUpTestSuite() {
    // Registers the test classifiers and the operator classes so records naming them can be
    // created when read.
    euc_init();
    vop_init();
  }
};

TEST_F(AttributeModulesTest, AttributeSetFromTheCarrier) {
  const ebs_StringArr names = vcl_builtInAttributeNames();
  // Nine built-in names; the pose angles come first, eye-dist is at 3 and age at 8.
  ASSERT_EQ(names.size(), 9);
  EXPECT_STREQ(names[3].cStr(), "eye-dist");
  EXPECT_STREQ(names[8].cStr(), "age");

  // A graph alone: the pose angles and the eye distance, nothing else.
  epi_CommonDCR dcr;
  // Eye nodes 0 and 1 sit at (0,0,0) and (1,3,4,12), i.e. (3,4,12); node 7 plays no part in the
  // distance.
  egp_SpatialGraph graph = egp_testGraph({{0, 0, 0, 0}, {7, 9, 9, 9}, {1, 3, 4, 12}});
  graph.principalMat(vde_poseMat(ets_Float3DVec(10, 20, 30), vde_EULER_CONVENTION_0));
  dcr.set(epi_MAIN_SPATIAL_GRAPH, graph);
  ebs_ObjectSSet set;
  set.setFloat(key("stale"), 1);
  vcl_getAllAttributes(dcr, set, vde_EULER_CONVENTION_0);
  // The stale key is gone, leaving tilt, pan, roll and eye-dist, so the call clears the set before
  // filling it.
  EXPECT_EQ(set.size(), 4);
  EXPECT_NEAR(set.toFloat(key("tilt")), 10, 1e-4);
  EXPECT_NEAR(set.toFloat(key("pan")), 20, 1e-4);
  EXPECT_NEAR(set.toFloat(key("roll")), 30, 1e-4);
  EXPECT_EQ(set.toFloat(key("eye-dist")), 13);  // sqrt(9 + 16 + 144)

  // Light, age and the classifiers' tags; a short light vector is refused.
  dcr.set(epi_LIGHT_INFO, floats({1, 2, 3, 4}));
  dcr.set(epi_AGE, ebs_FloatObj(33));
  ebs_ObjectSSet tags;
  tags.setFloat(key("joy"), 0.75f);
  dcr.set(epi_ATTRIBUTES, tags);
  vcl_getAllAttributes(dcr, set, vde_EULER_CONVENTION_0);
  // Four pose and distance entries, four light entries, age and joy give 10; light-a takes the
  // last of the four light values.
  EXPECT_EQ(set.size(), 10);
  EXPECT_EQ(set.toFloat(key("light-a")), 4);
  EXPECT_EQ(set.toFloat(key("age")), 33);
  EXPECT_EQ(set.toFloat(key("joy")), 0.75f);
  // Three light values are one short and raise instead of filling part of the set.
  dcr.set(epi_LIGHT_INFO, floats({1, 2, 3}));
  EXPECT_EQ(ebs_errorOf([&] { vcl_getAllAttributes(dcr, set, vde_EULER_CONVENTION_0); }),
            "ert_Error void vcl_getAllAttributes( const epi_CommonDCR& dcrA, ebs_ObjectSSet& "
            "outSetA, vde_EulerConvention conventionA ):\ninvalid light vector");

  // The eye distance of a repeated eye id: the set takes the first node of
  // id 0, vcl_eyeDistance3D the last one before both ids were seen.
  epi_CommonDCR twice;
  twice.set(epi_MAIN_SPATIAL_GRAPH,
            egp_testGraph({{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 4, 0, 0}, {0, 9, 0, 0}}));
  // The set measures from x 0 to x 4, giving 4; vcl_eyeDistance3D measures from x 1 to x 4, giving
  // 3.
  vcl_getAllAttributes(twice, set, vde_EULER_CONVENTION_0);
  EXPECT_EQ(set.toFloat(key("eye-dist")), 4);
  EXPECT_EQ(vcl_eyeDistance3D(twice.spatialGraph(epi_MAIN_SPATIAL_GRAPH)), 3);
  // No node has id 1, so the distance reports -1.
  EXPECT_EQ(vcl_eyeDistance3D(egp_testGraph({{0, 0, 0, 0}, {2, 1, 0, 0}})), -1);

  // Numbers of any width convert to float, while a string, even one holding digits, is not a
  // number and raises.
  EXPECT_EQ(vcl_toFloat(ebs_IntObj(7)), 7.0f);
  EXPECT_EQ(vcl_toFloat(ebs_DoubleObj(0.5)), 0.5f);
  EXPECT_TRUE(vcl_isNumber(ebs_Int64Obj(1)));
  EXPECT_FALSE(vcl_isNumber(ebs_StringObj(key("1"))));
  EXPECT_EQ(ebs_errorOf([] { vcl_toFloat(ebs_StringObj(key("7"))); }),
            "ert_Error float vcl_toFloat( const ebs_Object& objectA ):\nunhandled object "
            "'ebs_StringObj'\n");
}

TEST_F(AttributeModulesTest, AttributeVectors) {
  ebs_ObjectSSet attributes;
  attributes.setFloat(key("pan"), 10);
  attributes.setFloat(key("joy"), 0.5f);
  const ebs_StringObj expression(key("x * 2 + 1"));
  const vop_LogitSclOp logistic(1, -10, 0, 1);
  const float half = 0.5f;
  // Each selection yields one value in order: pan through the expression, 10 x 2 + 1 = 21; missing
  // age replaced by the default 0.5; joy passed through as is; pan through the logistic operator.
  const ets_FloatVec v =
      vcl_attrVec(attributes, selection({pick("pan", &expression), pick("age", nullptr, &half),
                                         pick("joy"), pick("pan", &logistic)}));
  ASSERT_EQ(v.size(), 4);
  EXPECT_EQ(v[0], 21);
  EXPECT_EQ(v[1], 0.5f);
  EXPECT_EQ(v[2], 0.5f);
  EXPECT_EQ(v[3], 0.5f);  // 1 / (1 + e^0)

  const char kFunction[] =
      "ert_Error ets_FloatVec vcl_attrVec( const ebs_ObjectSSet& attrSetA, const "
      "ebs_ObjectCollection& selectionA ):\n";
  // A map that is not an operator is refused, and the message names the selection index and its
  // attribute.
  const ebs_IntObj notAnOperator(3);
  EXPECT_EQ(
      ebs_errorOf([&] { vcl_attrVec(attributes, selection({pick("pan", &notAnOperator)})); }),
      std::string(kFunction) + "Selection '0' (pan): 'map' contains invalid operator (ebs_IntObj)");
  // A missing attribute without a default raises, and the reported index is 1, the position of
  // age.
  EXPECT_EQ(ebs_errorOf([&] {
              vcl_attrVec(attributes, selection({pick("joy"), pick("age")}));
            }),
            std::string(kFunction) +
                "Selection '1': Required attribute 'age' not found.\nThere is pobably a missing "
                "module in the preceding pipeline.\n");
  // Every selection entry must be a keyed set; a number at index 0 is refused.
  ebs_ObjectArr odd;
  odd.add() = ebs_IntObj(1);
  EXPECT_EQ(ebs_errorOf([&] { vcl_attrVec(attributes, odd); }),
            std::string(kFunction) + "selection '0' must be ebs_ObjectSSet");
}

TEST_F(AttributeModulesTest, ScorerModule) {
  vcl_ScorerModule scorer;
  scorer.processApprovedOnly(false);
  epi_CommonDCR dcr = carrierWithAttributes({{"joy", 0.5f}, {"blink", 0.25f}});
  const char kWrapped[] =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'vcl_ScorerModule':\n-> ert_Error void vcl_ScorerModule::inProcess() const:\n";
  // The selection is checked first, so the missing map is reported only once a selection is given.
  EXPECT_EQ(ebs_errorOf([&] { scorer.in(dcr); }),
            std::string(kWrapped) + "missing or invalid attrSelectionE");
  scorer.attrSelectionE = selection({pick("joy"), pick("blink")});
  EXPECT_EQ(ebs_errorOf([&] { scorer.in(dcr); }),
            std::string(kWrapped) + "missing or invalid scalarMapE");

  // 2 x 0.5 + 4 x 0.25 + 1 = 3, also under the score tag, which replaces
  // the classifier's value of that tag.
  scorer.scalarMapE = vop_LinSclMap(floats({2, 4}), 1);
  // The score tag routes the result into the attributes as well as into the confidence.
  scorer.scoreTagE = "joy";
  scorer.in(dcr);
  EXPECT_EQ(dcr.confidence(), 3);
  EXPECT_EQ(attributesOf(dcr).toFloat(key("joy")), 3);
  // The count stays 2 because the score overwrites joy instead of adding a key.
  EXPECT_EQ(attributesOf(dcr).size(), 2);
  // With an empty tag only the confidence is written; the attributes stay as they were.
  scorer.scoreTagE = "";
  epi_CommonDCR untagged = carrierWithAttributes({{"joy", 0.5f}, {"blink", 0.25f}});
  scorer.in(untagged);
  EXPECT_EQ(untagged.confidence(), 3);
  EXPECT_EQ(attributesOf(untagged).toFloat(key("joy")), 0.5f);

  // A key in angle brackets next to joy makes inProcess refuse the carrier with the old-tag
  // message.
  epi_CommonDCR old = carrierWithAttributes({{"joy", 0.5f}, {"blink", 0.25f}, {"<joy>", 1}});
  EXPECT_THAT(ebs_errorOf([&] { scorer.in(old); }),
              HasSubstr("inProcess() const:\nDetected an old tag from module BCLjoy_100.emd, "
                        "BCLanger_100.emd, BCLsurprise_100.emd or BCLsorrow_100.emd. These files "
                        "have been updated to pass information correctly to CLquality_100 and its "
                        "successors. Please obtain the most recent copy. For further help contact "
                        "the support team of the Kestamo. Thanks!\n"));
  // The refused carrier gets no confidence, so nothing is written before the check.
  EXPECT_FALSE(old.contains(epi_CONFIDENCE));

  scorer.scoreTagE = "quality";
  // Round trip with selection, map and tag all set.
  ebs_expectRoundTrip(scorer);
  EXPECT_THAT(ebs_recordOf(scorer, esm_IO_ASCII),
              HasSubstr("1.00\n{\n\tattr selection = ebs_ObjectRef to ebs_ObjectArr"));
  vcl_ScorerModule read;
  // Fields absent from the text keep their defaults: an empty selection and an empty tag.
  ebs_readText(read, std::string("vcl_ScorerModule\n") + kModuleHeader +
                         "{ scalar map = vop_LinSclMap 1.00 { vec = ets_FloatVec size = 1 ( 2 ) "
                         "offs = 0.5 } }");
  EXPECT_TRUE(read.attrSelectionE.empty());
  EXPECT_STREQ(read.scoreTagE.cStr(), "");
  EXPECT_EQ(dynamic_cast<const vop_LinSclMap&>(*read.scalarMapE.ptr()).offs(), 0.5f);
  // An unknown field key stops the parse, which then expects the closing brace.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(
                    read, std::string("vcl_ScorerModule\n") + kModuleHeader + "{ score = \"x\" }");
              }),
              HasSubstr("'}' expected"));
}

TEST_F(AttributeModulesTest, MultiClassModuleFillsTheClassSlots) {
  epi_CommonDCR dcr = faceCarrier();
  // A class value stored beforehand shows what happens when the classifier gives none.
  dcr.set(epi_CLASS_VALUE, ebs_FloatObj(9));
  multiModule(threeClasses()).in(dcr);
  EXPECT_EQ(dynamic_cast<const ebs_ObjectSet&>(dcr.object(epi_CLASS_INFO)).size(), 3);
  // With no association, class index i gets type 32768 + i: 32768, 32769 and 32770.
  EXPECT_EQ(dcr.classConfidence(32768), 0.125f);
  EXPECT_EQ(dcr.classConfidence(32769), 0.75f);
  EXPECT_EQ(dcr.classConfidence(32770), 0.25f);
  // The class type stored is the best class's, index 1, hence 32769.
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(dcr.object(epi_CLASS_TYPE)).value(), 32769);
  EXPECT_FALSE(dcr.contains(epi_CLASS_VALUE));  // no best value: the old one is removed
  EXPECT_EQ(dcr.confidence(), 0.5f);

  // The association maps the second tag to 2; the best value also goes to
  // the slot the record names.
  vcl_MultiClassifierModule module;
  ebs_readText(module, std::string("vcl_MultiClassifierModule\n") + kModuleHeader +
                           "classifier = NULL class type assoc = NULL pass color image = false "
                           "class value dcr id = \"epi_USER1\"");
  // The dcr id is given by name in the record and stored as its number.
  EXPECT_EQ(module.classValueDcrIdE, 0xB009);
  euc_FixedMultiClassifier valued = threeClasses();
  valued.hasValueE = true;
  valued.valueE = 0.375f;
  module.classifierE = valued;
  ebs_IntAssoc assoc;
  // Only tag b is mapped, so classes a and c keep their default types.
  assoc.add(key("b"), 2);
  module.classTypeAssocE = assoc;
  epi_CommonDCR second = faceCarrier();
  module.in(second);
  EXPECT_EQ(second.classConfidence(32768), 0.125f);
  EXPECT_EQ(second.classConfidence(2), 0.75f);
  EXPECT_EQ(second.classConfidence(32770), 0.25f);
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(second.object(epi_CLASS_TYPE)).value(), 2);
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(second.object(epi_CLASS_VALUE)).value(), 0.375f);
  // The best value is written to both epi_CLASS_VALUE and the slot named by classValueDcrIdE.
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(second.object(0xB009)).value(), 0.375f);
  // Three classes give the valid range 0 to 2, so index 3 raises.
  EXPECT_EQ(module.classType(0), 32768);
  EXPECT_EQ(ebs_errorOf([&] { module.classType(3); }),
            "ert_Error int32 vcl_MultiClassifierModule::classType( int32 classIdxA ) const:\n"
            "index (3) out of range [0,2]");

  vcl_MultiClassifierModule empty;
  empty.processApprovedOnly(false);
  // Without a classifier inProcess raises, and a binary classifier is refused by class name.
  EXPECT_THAT(ebs_errorOf([&] { empty.in(faceCarrier()); }),
              HasSubstr("void vcl_MultiClassifierModule::inProcess() const:\ndetector is missing"));
  empty.classifierE = euc_FixedClassifier(0.5f, "");
  EXPECT_THAT(ebs_errorOf([&] { empty.in(faceCarrier()); }),
              HasSubstr("incorrect classifier attached (euc_FixedClassifier); must be "
                        "vcl_MultiClassifier"));
}

TEST_F(AttributeModulesTest, MultiClassModuleCommandsAndRecords) {
  vcl_MultiClassifierModule none;
  const int32 one = 1;
  // With no classifier attached, the tag command yields an empty string and the others yield null
  // rather than raising.
  EXPECT_STREQ(static_cast<const char*>(none.execute(key("get class tag"), &one)), "");
  EXPECT_EQ(none.execute(key("get number of classes"), nullptr), nullptr);
  EXPECT_EQ(none.execute(key("get class type"), &one), nullptr);

  vcl_MultiClassifierModule module = multiModule(threeClasses());
  ebs_IntAssoc assoc;
  assoc.add(key("b"), 2);
  module.classTypeAssocE = assoc;
  EXPECT_TRUE(module.executes(key("get class type")));
  // Command names match only in exact case.
  EXPECT_FALSE(module.executes(key("get class Type")));
  EXPECT_EQ(*static_cast<const int32*>(module.execute(key("get number of classes"), nullptr)), 3);
  EXPECT_STREQ(static_cast<const char*>(module.execute(key("get class tag"), &one)), "b");
  EXPECT_EQ(*static_cast<const int32*>(module.execute(key("get class type"), &one)), 2);
  // A null argument pointer: the failure value.
  EXPECT_STREQ(static_cast<const char*>(module.execute(key("get class tag"), nullptr)), "");
  EXPECT_EQ(module.execute(key("get class type"), nullptr), nullptr);
  // A command that matches no name raises instead of returning null.
  EXPECT_THAT(ebs_errorOf([&] { module.execute(key("get classes"), nullptr); }),
              HasSubstr("no function matches command 'get classes'"));
  module.classifierE = vcl_BinSwitch();
  // Attaching a binary switch makes execute raise, where no classifier at all gave failure values.
  EXPECT_THAT(ebs_errorOf([&] { module.execute(key("get number of classes"), nullptr); }),
              HasSubstr("const void* vcl_MultiClassifierModule::execute( const ebs_String& "
                        "commandA, const void* argPtrA ):\nincorrect classifier attached "
                        "(vcl_BinSwitch); must be vcl_MultiClassifier"));

  vcl_MultiClassifierModule stored;
  stored.classTypeAssocE = assoc;
  stored.passColorImageE = true;
  stored.classValueDcrIdE = 12;
  // Round trip with all four module fields set to non-default values.
  ebs_expectRoundTrip(stored);
  EXPECT_THAT(ebs_recordOf(stored, esm_IO_ASCII),
              HasSubstr("1.00\nclassifier =       ebs_ObjectRef to NULL \nclass type assoc = "));
  EXPECT_THAT(ebs_recordOf(stored, esm_IO_ASCII),
              HasSubstr("pass color image = true\nclass value dcr id = 12\n"));
  vcl_MultiClassifierModule read;
  ebs_readText(read, std::string("vcl_MultiClassifierModule\n") + kModuleHeader +
                         "classifier = NULL class type assoc = NULL pass color image = true");
  // A record without the dcr id field reads it as -1.
  EXPECT_EQ(read.classValueDcrIdE, -1);
  EXPECT_TRUE(read.passColorImageE);
  // An id name that is not known is refused when read.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(read, std::string("vcl_MultiClassifierModule\n") + kModuleHeader +
                                       "classifier = NULL class type assoc = NULL pass color "
                                       "image = true class value dcr id = \"epi_NOTHING\"");
              }),
              HasSubstr("could not parse 'epi_NOTHING'"));
}

TEST_F(AttributeModulesTest, ClassifierModulesTakeAPreTemplate) {
  for (bool chroma : {false, true}) {
    // Each run inserts a pre-cue whose chroma flag selects the image class: the binary module,
    // with passColorImageE set, receives the colour class when chroma is on, while the multi-class
    // module, with passColorImageE left unset, receives eim_ByteImage both times. Both see a graph
    // of two nodes.
    SCOPED_TRACE(chroma);
    epi_CommonDCR dcr;
    ebs_ObjectPtr preCue;
    // adopt takes ownership of the new pre-cue, which is then inserted into the carrier.
    preCue.adopt(new euc_TestPreCue(chroma));
    dcr.insert(epi_PRE_CUE, preCue);
    vcl_BinClassifierModule binary;
    binary.classifierE = euc_FixedClassifier(0.5f, "");
    binary.passColorImageE = true;
    binary.processApprovedOnly(false);
    binary.in(dcr);
    const auto& classifier = dynamic_cast<const euc_FixedClassifier&>(*binary.classifierE.ptr());
    EXPECT_EQ(classifier.imageClassE, chroma ? "eim_SegmLCByteImage" : "eim_ByteImage");
    EXPECT_EQ(classifier.graphNodesE, 2);

    vcl_MultiClassifierModule multi = multiModule(threeClasses());
    multi.in(dcr);
    const auto& scorer = dynamic_cast<const euc_FixedMultiClassifier&>(*multi.classifierE.ptr());
    EXPECT_EQ(scorer.imageClassE, "eim_ByteImage");
    EXPECT_EQ(scorer.graphNodesE, 2);
  }
  epi_CommonDCR wrong;
  // A pre-cue slot holding another class is refused, and the message names that class.
  wrong.set(epi_PRE_CUE, ebs_IntObj(1));
  vcl_BinClassifierModule binary;
  binary.classifierE = euc_FixedClassifier(0.5f, "");
  binary.processApprovedOnly(false);
  EXPECT_THAT(ebs_errorOf([&] { binary.in(wrong); }),
              HasSubstr("epi_PRE_CUE holds a 'ebs_IntObj', not an evc_PreCue"));
}

TEST_F(AttributeModulesTest, CombinedBinaryClassifier) {
  vcl_BinClassifierModule first;
  first.classifierE = euc_FixedClassifier(0.25f, "a");
  vcl_BinClassifierModule second;
  second.classifierE = euc_FixedClassifier(0.5f, "b");
  vcl_MultiBinClassifier combined;
  combined.classifierArrE.add() = first;
  combined.classifierArrE.add() = second;
  combined.classifierArrE.add() = euc_FixedClassifier(1, "c");
  // The weights multiply the members' outputs in order: 2 x 0.25 + 4 x 0.5 + 8 x 1 = 10.5, with
  // offset 0.
  combined.scalarMapE = vop_LinSclMap(floats({2, 4, 8}), 0);
  combined.classTagE = "both";
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vcl_MultiBinClassifier read;
    // Both record formats must read back the same members, tag and result.
    ebs_readRecord(read, ebs_recordOf(combined, type), type);
    ASSERT_EQ(read.classifierArrE.size(), 3);
    for (int32 i = 0; i < 3; ++i) {
      // The two module members come back as bare euc_FixedClassifier objects, like the third one.
      EXPECT_STREQ(read.classifierArrE.object(i).pid().name(), "euc_FixedClassifier");
    }
    EXPECT_STREQ(read.classTag(), "both");
    EXPECT_EQ(read.process(eim_ByteImage(), egp_SpatialGraph()), 10.5f);  // 0.5 + 2 + 8
  }
  EXPECT_THAT(ebs_recordOf(combined, esm_IO_ASCII),
              HasSubstr("vcl_MultiBinClassifier 1.00\n{\n\tclassifier arr = ebs_ObjectArr"));

  // Members that are no binary classifier are refused when read.
  vcl_MultiBinClassifier odd;
  // A number as a member is written without complaint; the refusal comes only on reading.
  odd.classifierArrE.add() = ebs_IntObj(1);
  vcl_MultiBinClassifier emptyModule;
  // A module member holding no classifier is refused on reading too, shown here in binary.
  emptyModule.classifierArrE.add() = vcl_BinClassifierModule();
  vcl_MultiBinClassifier read;
  EXPECT_THAT(
      ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(odd, esm_IO_ASCII), esm_IO_ASCII); }),
      HasSubstr("member 0 of 'classifier arr' is a 'ebs_IntObj', not a "
                "vcl_BinClassifier or a vcl_BinClassifierModule"));
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, ebs_recordOf(emptyModule, esm_IO_BINARY), esm_IO_BINARY);
              }),
              HasSubstr("the vcl_BinClassifierModule of member 0 holds no vcl_BinClassifier"));

  // No members: the map of the empty vector. No map: refused when run, not
  // when read.
  vcl_MultiBinClassifier none;
  // A record with only the tag reads fine and leaves no map.
  ebs_readText(none, "vcl_MultiBinClassifier 1.00 { class tag = \"x\" }");
  // Without a map, process raises.
  EXPECT_THAT(ebs_errorOf([&] { none.process(eim_ByteImage(), egp_SpatialGraph()); }),
              HasSubstr("ert_Error"));
  none.scalarMapE = vop_LinSclMap(ets_FloatVec(), 0.75f);
  // With no members the map sees the empty vector and returns its offset, 0.75.
  EXPECT_EQ(none.process(eim_ByteImage(), egp_SpatialGraph()), 0.75f);
  ebs_expectRoundTrip(none);

  // The factory builds an object for each listed id, and each object reports the id it was created
  // from.
  for (uint32 id : {0x42A004u, 0x42A007u, 0x42A008u}) {
    ebs_ObjectPtr created;
    created.adopt(vcl_create(id));
    EXPECT_EQ(created->pid().id(), id);
  }
}

}  // namespace
}  // namespace attribute_modules_test
