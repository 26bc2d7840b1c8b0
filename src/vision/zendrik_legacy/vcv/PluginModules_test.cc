// The plug-in converter module and the plug-in relator: the template format,
// the hand-over of carriers and templates through the callbacks, the header
// checks of the relator and their records.
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ConverterPluginModule.h"
#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

namespace vcv_plugin_modules_test {
namespace {

using ::testing::HasSubstr;

// A test library under the unused index 0x1A ("au"): a scalar operator and an
// image transform.
ebs_ClassId *pluginTestRows() {
  // Static table of three rows registered as library 0x1A; row 0 is the placeholder no-class row,
  // rows 1 and 2 are returned by the pid() of the two classes below and passed to
  // ebs_refuseCreation.
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x1A000, "eau_NoClass", "eau_NoClass"),
      ebs_ClassId(0x1A001, "eau_AffineOp", "ets_ScalarOperator"),
      ebs_ClassId(0x1A002, "eau_ShiftTrafo", "vde_ImageTrafo"),
  };
  return rowsG;
}

// 2 x + 1.
class eau_AffineOp : public ets_ScalarOperator {
 public:
  // Its pid points at row 1, which lets the registry recreate the object from a record by class
  // id.
  const ebs_ClassId &pid() const override { return pluginTestRows()[1]; }
  // No state, so assignment copies nothing.
  ebs_Object &operator=(const ebs_Object &) override { return *this; }
  using ets_ScalarOperator::operator=;
  // For example, a callback similarity of 1 maps to 3.
  float map(float valueA) const override { return 2.0f * valueA + 1.0f; }
};

// Images become 4 x 3 of value 7 and graphs move 100 to the right; a
// chrominance image becomes (1 + x of the graph's node 0) pixels wide, which
// shows the graph it was given.
class eau_ShiftTrafo : public vde_ImageTrafo {
 public:
  const ebs_ClassId &pid() const override { return pluginTestRows()[2]; }
  ebs_Object &operator=(const ebs_Object &) override { return *this; }
  using vde_ImageTrafo::operator=;
  // The output is (1 + x of node 0) by 1 pixels: a graph whose node 0 is at x 10 gives width 11,
  // revealing which graph was passed.
  void process(const eim_Image &, const egp_SpatialGraph &graphA,
               eim_Image &outImageA) const override {
    outImageA.size(1 + static_cast<int32>(graphA.position(0).xE), 1);
  }
  // Writes a 4 x 3 image filled with 7, copies the graph and shifts each node by +100 in x, so a
  // node at x 20 ends at 120.
  void process(const eim_Image &, const egp_SpatialGraph &graphA, eim_Image &outImageA,
               egp_SpatialGraph &outGraphA) const override {
    dynamic_cast<eim_ByteImage &>(outImageA).size(4, 3);
    dynamic_cast<eim_ByteImage &>(outImageA).init(7);
    outGraphA = graphA;
    for (int32 i = 0; i < outGraphA.numberOfNodes(); ++i) {
      outGraphA.position(i, outGraphA.position(i) + ets_Float3DVec(100, 0, 0));
    }
  }
};

// Factory registered for library 0x1A: the two full ids create their classes; any other id goes to
// ebs_refuseCreation with the table, its row count 3, and row 0 as not creatable.
ebs_Object *createPluginTestClass(uint32 classIdA) {
  if (classIdA == 0x1A001) return new eau_AffineOp();
  if (classIdA == 0x1A002) return new eau_ShiftTrafo();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eau_create( uint32 classIdA )", pluginTestRows(), 3, notCreatable,
                     1, classIdA);
}

// The owner of a plug-in: what its callbacks saw and what they answer.
struct Owner {
  // Both callbacks receive the Owner as their void* parent. carrierSlots records each carrier
  // handed over; nextId, nextBody and nextScore are what giveTemplate answers; fail makes both
  // callbacks throw.
  std::vector<int32> carrierSlots;  // slot count of each carrier handed over
  int32 nextId = 0;
  std::vector<uint8> nextBody;
  float nextScore = 0.5f;
  bool fail = false;
  // simCalls and the last* fields record what compareBodies was given; threadSafe is what
  // answerThreadSafe reports.
  int32 simCalls = 0;
  int32 lastId = 0;
  int32 lastBytes1 = 0;
  int32 lastBytes2 = 0;
  std::string lastBody1;
  bool threadSafe = true;
};

// Throws before recording, so a refused carrier leaves carrierSlots unchanged.
void takeCarrier(void *parentA, const epi_CommonDCR &carrierA) {
  Owner &owner = *static_cast<Owner *>(parentA);
  if (owner.fail) throw ert_Error("carrier refused");
  owner.carrierSlots.push_back(carrierA.slotSet().size());
}

// Fills the id and the body through the out-parameters and returns the score as confidence; the
// body is resized to nextBody's length, and memcpy is skipped for an empty body.
float giveTemplate(void *parentA, int32 *idA, ebs_ByteArr *bodyA) {
  Owner &owner = *static_cast<Owner *>(parentA);
  if (owner.fail) throw ert_Error("no template");
  *idA = owner.nextId;
  bodyA->size(static_cast<int32>(owner.nextBody.size()), false);
  if (!owner.nextBody.empty()) {
    std::memcpy(bodyA->arrPtr(), owner.nextBody.data(), owner.nextBody.size());
  }
  return owner.nextScore;
}

// The number of body bytes that differ, as a similarity.
float compareBodies(void *parentA, int32 idA, const void *body1A, int32 bytes1A, const void *body2A,
                    int32 bytes2A) {
  Owner &owner = *static_cast<Owner *>(parentA);
  ++owner.simCalls;
  owner.lastId = idA;
  owner.lastBytes1 = bytes1A;
  owner.lastBytes2 = bytes2A;
  // Keeps the first body's raw bytes so tests can check which bytes the relator passed.
  owner.lastBody1.assign(static_cast<const char *>(body1A), static_cast<size_t>(bytes1A));
  int32 differ = 0;
  // Only the first min(bytes1, bytes2) bytes are compared, so extra bytes count for nothing:
  // bodies of 6 and 7 bytes differing in one of the first six give 1.0.
  for (int32 i = 0; i < bytes1A && i < bytes2A; ++i) {
    differ += static_cast<const uint8 *>(body1A)[i] != static_cast<const uint8 *>(body2A)[i];
  }
  return static_cast<float>(differ);
}

bool answerThreadSafe(void *parentA) { return static_cast<Owner *>(parentA)->threadSafe; }

// Copies exportArrSize words starting at dataPtr, the template words as exported.
std::vector<uint32> wordsOf(const vcv_SdkCue &cueA) {
  return std::vector<uint32>(cueA.dataPtr(), cueA.dataPtr() + cueA.exportArrSize());
}

// Unsigned addition wraps modulo 2^32, matching the checksum arithmetic.
uint32 sumOf(const std::vector<uint32> &wordsA) {
  uint32 sum = 0;
  for (uint32 word : wordsA) sum += word;
  return sum;
}

// The memcpy is skipped for an empty vector.
ebs_ByteArr bytes(const std::vector<uint8> &valuesA) {
  ebs_ByteArr arr(static_cast<int32>(valuesA.size()));
  if (!valuesA.empty()) std::memcpy(arr.arrPtr(), valuesA.data(), valuesA.size());
  return arr;
}

// A normal template typed by hand: size, class id, id, body bytes, checksum,
// body words.
std::vector<uint32> normalTemplate(uint32 idA, std::vector<uint32> bodyA, int32 bodyBytesA = -1) {
  // Normal layout: word 0 total bytes, word 1 0x42E008, word 2 id, word 3 body bytes, word 4
  // checksum. The checksum is still 0 while summing, so storing 0xFFFFFFFF minus the sum makes all
  // words sum to 0xFFFFFFFF; id 5 with one body word gives 6 words, size 24, body bytes 4.
  std::vector<uint32> words = {0, 0x42E008, idA, 0, 0};
  words.insert(words.end(), bodyA.begin(), bodyA.end());
  words[0] = static_cast<uint32>(words.size() * 4);
  // bodyBytesA lets a template claim fewer body bytes than its words hold, e.g. 6 of 8.
  words[3] =
      bodyBytesA >= 0 ? static_cast<uint32>(bodyBytesA) : static_cast<uint32>(bodyA.size() * 4);
  words[4] = 0xFFFFFFFFu - sumOf(words);
  return words;
}

// Compact layout: size, id, checksum, then body words; it has no class-id or body-size word, so
// the body length follows from the size, e.g. an empty body gives 12 bytes.
std::vector<uint32> compactTemplate(uint32 idA, std::vector<uint32> bodyA) {
  std::vector<uint32> words = {0, idA, 0};
  words.insert(words.end(), bodyA.begin(), bodyA.end());
  words[0] = static_cast<uint32>(words.size() * 4);
  words[2] = 0xFFFFFFFFu - sumOf(words);
  return words;
}

class VcvPluginTest : public testing::Test {
 protected:
  // Registers library 0x1A before any test so records naming eau_ classes can be read back.
  static void SetUpTestSuite() {
    vfr_init();
    ebs_registerLib(0x1A, pluginTestRows(), 3, &createPluginTestClass);
  }

  // Turns approved-only processing off and connects to the fixture's owner; returning by value
  // relies on a copy keeping the parent.
  vcv_ConverterPluginModule connectedModule() {
    vcv_ConverterPluginModule module;
    module.processApprovedOnly(false);
    module.init(&owner, &takeCarrier, &giveTemplate);
    return module;
  }
  vcv_RelatorPluginRelator connectedRelator() {
    vcv_RelatorPluginRelator relator;
    relator.init(&owner, &compareBodies, &answerThreadSafe);
    return relator;
  }

  Owner owner;
};

// Errors raised in inProcess reach the caller wrapped by epi_Module::in with this prefix.
const char kInModule[] =
    "ert_Error const epi_Module& epi_Module::in( const "
    "epi_CommonDCR& commonDCRA ) const: In "
    "module 'vcv_ConverterPluginModule':\n-> ert_Error "
    "void vcv_ConverterPluginModule::inProcess() const:\n";
const char kWordSim[] =
    "ert_Error virtual float vcv_RelatorPluginRelator::sim( const uint32* "
    "arr1A, int32 arr1SizeA, "
    "const uint32* arr2A, int32 arr2SizeA ) const:";

TEST_F(VcvPluginTest, TemplateFormat) {
  vcv_ConverterPluginModule module;
  // Ten body bytes under the normal header: 5 + 3 words, the last two bytes
  // zero.
  const vcv_SdkCue normal = module.createCue(77, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  const std::vector<uint32> words = wordsOf(normal);
  // Ten bytes round up to 3 body words; plus the 5 header words that makes 8 words, 32 bytes,
  // while word 3 keeps the exact 10.
  ASSERT_EQ(words.size(), 8u);
  EXPECT_EQ(words[0], 32u);
  EXPECT_EQ(words[1], 0x42E008u);
  EXPECT_EQ(words[2], 77u);
  EXPECT_EQ(words[3], 10u);
  // Bytes are packed low byte first: 1, 2, 3, 4 become 0x04030201, and the two pad bytes of the
  // last word are zero.
  EXPECT_EQ(words[5], 0x04030201u);
  EXPECT_EQ(words[6], 0x08070605u);
  EXPECT_EQ(words[7], 0x00000A09u);
  // 32 + 0x42E008 + 77 + 10 + the body words, complemented.
  EXPECT_EQ(words[4], ~(32u + 0x42E008u + 77u + 10u + 0x04030201u + 0x08070605u + 0xA09u));
  EXPECT_EQ(sumOf(words), 0xFFFFFFFFu);
  EXPECT_EQ(normal.formatId(), 10u);

  module.compactHeaderE = true;
  EXPECT_EQ(ebs_errorOf([&] {
              module.createCue(1, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
            }),
            "ert_Error vcv_SdkCue vcv_ConverterPluginModule::createCue( int32 "
            "idA, const "
            "ebs_ByteArr& dataA ) const:\nFor a compact header, the template "
            "body size "
            "(currently 10 bytes) must be a multiple of 4 bytes.");
  // Id -3 is stored as 0xFFFFFFFD; an empty body gives 3 words, size 12.
  const std::vector<uint32> empty = wordsOf(module.createCue(-3, ebs_ByteArr()));
  EXPECT_EQ(empty, (std::vector<uint32>{12, 0xFFFFFFFDu, ~(12u + 0xFFFFFFFDu)}));
  const std::vector<uint32> compact = wordsOf(module.createCue(9, bytes({1, 0, 0, 0, 2, 0, 0, 0})));
  EXPECT_EQ(compact, compactTemplate(9, {1, 2}));

  ebs_IntArr none;
  // checksumOffset is 0xFFFFFFFF minus the element sum modulo 2^32: an empty array and {1, -1}
  // (sum 0) give 0xFFFFFFFF, {1, 2} (sum 3) gives 0xFFFFFFFC.
  EXPECT_EQ(vcv_ConverterPluginModule::checksumOffset(none), 0xFFFFFFFFu);
  ebs_IntArr two;
  two.size(2, false);
  two[0] = 1;
  two[1] = -1;
  EXPECT_EQ(vcv_ConverterPluginModule::checksumOffset(two), 0xFFFFFFFFu);
  two[1] = 2;
  EXPECT_EQ(vcv_ConverterPluginModule::checksumOffset(two), 0xFFFFFFFCu);
}

TEST_F(VcvPluginTest, ModuleHandsCarriersOutAndTemplatesBack) {
  vcv_ConverterPluginModule unconnected;
  unconnected.processApprovedOnly(false);
  // Without init, in fails with no parent connection and out fails because the cue callback is
  // missing.
  EXPECT_EQ(ebs_errorOf([&] { unconnected.in(epi_CommonDCR()); }),
            std::string(kInModule) + "This plugin has no connection to a parent implementation.");
  EXPECT_EQ(ebs_errorOf([&] { unconnected.out(); }),
            "ert_Error void vcv_ConverterPluginModule::outProcess() "
            "const:\ncue callback not set");

  vcv_ConverterPluginModule module = connectedModule();
  // Nothing pending: an empty carrier, not ready.
  epi_CommonDCR none = module.out();
  EXPECT_EQ(none.slotSet().size(), 0);
  EXPECT_FALSE(none.ready());

  // Without a transform the carrier reaches the plug-in unchanged, even
  // without image or graph.
  epi_CommonDCR first;
  first.set(epi_IMAGE_ID, ebs_IntObj(1));
  first.set(epi_PRE_CUE, ebs_IntObj(0));
  epi_CommonDCR second;
  second.set(epi_IMAGE_ID, ebs_IntObj(2));
  module.in(first);
  module.in(second);
  // Slot counts arrive in the order of the in calls: 2 for the first carrier, 1 for the second.
  EXPECT_EQ(owner.carrierSlots, (std::vector<int32>{2, 1}));
  EXPECT_EQ(module.pendingCount(), 2);

  // With two pending the first template comes alone; the last one comes in
  // the module's carrier.
  owner.nextId = 5;
  owner.nextBody = {1, 2, 3, 4};
  owner.nextScore = 0.25f;
  // With two pending, the first out builds a fresh two-slot carrier whose cue is the normal
  // template of the callback's id and body and whose confidence is the callback's score.
  epi_CommonDCR alone = module.out();
  EXPECT_TRUE(alone.ready());
  EXPECT_EQ(alone.slotSet().size(), 2);
  const vcv_SdkCue &cue = dynamic_cast<const vcv_SdkCue &>(alone.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(wordsOf(cue), normalTemplate(5, {0x04030201u}));
  EXPECT_EQ(alone.confidence(), 0.25f);
  // The last out returns the carrier kept from the last in, so its slots are shared with `second`,
  // which now holds the cue as well.
  epi_CommonDCR last = module.out();
  EXPECT_TRUE(last.ready());
  EXPECT_TRUE(last.contains(epi_IMAGE_ID));
  EXPECT_TRUE(last.contains(epi_MAIN_VISUAL_CUE));
  EXPECT_TRUE(second.contains(epi_MAIN_VISUAL_CUE));  // the caller's slots
  EXPECT_EQ(module.pendingCount(), 0);
  EXPECT_FALSE(module.out().ready());

  // A failing callback leaves the count alone; so does a refused body.
  owner.fail = true;
  EXPECT_THAT(ebs_errorOf([&] { module.in(first); }), HasSubstr("carrier refused"));
  EXPECT_EQ(module.pendingCount(), 0);
  owner.fail = false;
  module.in(first);
  owner.fail = true;
  EXPECT_THAT(ebs_errorOf([&] { module.out(); }), HasSubstr("no template"));
  EXPECT_EQ(module.pendingCount(), 1);
  owner.fail = false;
  module.compactHeaderE = true;
  owner.nextBody = {1, 2, 3};
  EXPECT_THAT(ebs_errorOf([&] { module.out(); }), HasSubstr("must be a multiple of 4 bytes"));
  EXPECT_EQ(module.pendingCount(), 1);
  // An empty body is a valid compact body; the returned carrier lacks `first`'s pre-cue slot, and
  // its cue is compactTemplate(5, {}), with nextId still 5.
  owner.nextBody = {};
  epi_CommonDCR compact = module.out();
  EXPECT_FALSE(compact.contains(epi_PRE_CUE));
  EXPECT_EQ(wordsOf(dynamic_cast<const vcv_SdkCue &>(compact.object(epi_MAIN_VISUAL_CUE))),
            compactTemplate(5, {}));
}

TEST_F(VcvPluginTest, ModuleTransformsTheFaceFirst) {
  vcv_ConverterPluginModule module = connectedModule();
  // With a transform attached, in needs a graph and then an image; the graph is checked first.
  module.imageTrafoRefE = eau_ShiftTrafo();
  epi_CommonDCR carrier;
  EXPECT_EQ(ebs_errorOf([&] { module.in(carrier); }),
            std::string(kInModule) + "data carrier has no graph");
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{0, 10, 5, 0}, {1, 20, 5, 0}}));
  EXPECT_EQ(ebs_errorOf([&] { module.in(carrier); }),
            std::string(kInModule) + "data carrier has no image");
  eim_ByteImage image;
  image.size(40, 30);
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  carrier.set(epi_MAIN_UV_IMAGE, eim_UVByteImage());
  carrier.set(epi_TOOLKIT_GRAPH, egp_testGraph({{0, 1, 1, 0}}));
  // After in, the byte image is 4 wide, main-graph node 1 moves from x 20 to 120, and the toolkit
  // graph is replaced by the transformed main graph: 2 nodes, node 0 at 110.
  module.in(carrier);
  EXPECT_EQ(module.pendingCount(), 1);
  EXPECT_EQ(carrier.image(epi_MAIN_BYTE_IMAGE).width(), 4);
  EXPECT_EQ(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1).xE, 120.0f);
  EXPECT_EQ(carrier.spatialGraph(epi_TOOLKIT_GRAPH).numberOfNodes(), 2);
  EXPECT_EQ(carrier.spatialGraph(epi_TOOLKIT_GRAPH).position(0).xE, 110.0f);
  // The chrominance follows the untransformed graph.
  EXPECT_EQ(carrier.image(epi_MAIN_UV_IMAGE).width(), 11);

  // An object in the reference that is not an image transform is refused, naming its class.
  module.imageTrafoRefE = eau_AffineOp();
  EXPECT_EQ(ebs_errorOf([&] { module.in(carrier); }),
            std::string(kInModule) + "wrong image trafo object attached (eau_AffineOp)");
}

TEST_F(VcvPluginTest, ModuleCopiesAndRecords) {
  vcv_ConverterPluginModule module = connectedModule();
  module.compactHeaderE = true;
  module.moduleId(4);
  module.in(epi_CommonDCR());
  // The copy keeps the parent and the compact flag but none of the pending carriers.
  vcv_ConverterPluginModule copy(module);
  EXPECT_EQ(copy.pluginParent(), &owner);
  EXPECT_TRUE(copy.compactHeaderE);
  EXPECT_EQ(copy.pendingCount(), 0);
  EXPECT_EQ(ebs_errorOf([&] { copy = vcv_RelatorPluginRelator(); }),
            "ert_Error ebs_Object& vcv_ConverterPluginModule::operator=( const "
            "ebs_Object& "
            "objectA ) : cannot convert class 'vcv_RelatorPluginRelator&' into "
            "'vcv_ConverterPluginModule&'");

  module.imageTrafoRefE = eau_ShiftTrafo();
  // A record round trip keeps the flag, module id and transform class; the parent is not written,
  // so it reads back null.
  ebs_ObjectPtr back = ebs_expectRoundTrip(module);
  const auto &read = dynamic_cast<const vcv_ConverterPluginModule &>(*back);
  EXPECT_TRUE(read.compactHeaderE);
  EXPECT_EQ(read.moduleId(), 4);
  EXPECT_EQ(read.imageTrafoRefE.ptr()->pid().id(), 0x1A002u);
  EXPECT_EQ(read.pluginParent(), nullptr);

  // The text block, typed by hand after the module base; keys in any order.
  const std::string text = ebs_recordOf(module, esm_IO_ASCII);
  const std::string block = "\n{\n\timage trafo ref = ebs_ObjectRef to eau_ShiftTrafo ";
  EXPECT_THAT(text, HasSubstr("1.00" + block)) << text;
  EXPECT_THAT(text, HasSubstr("\tcompact header = true\n}\n")) << text;
  const std::string base = text.substr(0, text.find(block) + 1);
  vcv_ConverterPluginModule typed;
  // A NULL reference reads back empty; an unknown key such as "compact" fails with "'}' expected".
  ebs_readText(typed, base + "{\ncompact header = true\nimage trafo ref = NULL\n}\n");
  EXPECT_TRUE(typed.compactHeaderE);
  EXPECT_TRUE(typed.imageTrafoRefE.empty());
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, base + "{\ncompact = true\n}\n"); }),
              HasSubstr("'}' expected"));
}

TEST_F(VcvPluginTest, RelatorComparesBodies) {
  vcv_RelatorPluginRelator relator;
  // Unconnected: the relator needs a parent, is not thread-safe and reports format id 0xFFFFFFFF.
  EXPECT_TRUE(relator.needsParent());
  EXPECT_FALSE(relator.simIsThreadSafe());
  EXPECT_EQ(relator.cueFormatId(), 0xFFFFFFFFu);
  // Both are 7 words; a claims 6 body bytes and b 7, and these claimed counts, not the word
  // counts, reach the callback.
  const std::vector<uint32> a = normalTemplate(7, {0x01020304u, 0x05060708u}, 6);
  const std::vector<uint32> b = normalTemplate(7, {0x01020304u, 0x05060709u}, 7);
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(a.data(), 7, b.data(), 7); }),
            std::string(kWordSim) + "\nThis plugin has no connection to a parent implementation.");

  relator.init(&owner, &compareBodies, &answerThreadSafe);
  EXPECT_FALSE(relator.needsParent());
  EXPECT_TRUE(relator.simIsThreadSafe());
  // Of the first six bytes only the fifth differs (08 vs 09), so the callback returns 1.
  EXPECT_EQ(relator.sim(a.data(), 7, b.data(), 7), 1.0f);
  EXPECT_EQ(owner.lastId, 7);
  EXPECT_EQ(owner.lastBytes1, 6);
  EXPECT_EQ(owner.lastBytes2, 7);
  EXPECT_EQ(owner.lastBody1, std::string("\x04\x03\x02\x01\x08\x07", 6));

  // Cues of exactly vcv_SdkCue.
  const vcv_SdkCue cueA(a.data(), true);
  const vcv_SdkCue cueB(b.data(), false);
  // The cue overload goes through the same body comparison; a cue of another class is refused with
  // both class names.
  EXPECT_EQ(relator.sim(cueA, cueB), 1.0f);
  EXPECT_TRUE(relator.cue1(cueA.pid()));
  EXPECT_FALSE(relator.cue2(evc_FloatCue().pid()));
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(cueA, evc_FloatCue()); }),
            "ert_Error float vcv_RelatorPluginRelator::sim( const evc_Cue& "
            "cue1A, const evc_Cue& "
            "cue2A ) const:\nincorrect cue (vcv_SdkCue, evc_FloatCue)");

  // Ids agree on the mask's bits only.
  const std::vector<uint32> other = normalTemplate(8, {0x01020304u, 0x05060708u}, 8);
  // Under the default mask (all bits, 4294967295 in the record) ids 7 and 8 differ; mask 0
  // compares no bits, and the identical bodies then give 0.
  EXPECT_EQ(ebs_errorOf([&] { relator.sim(a.data(), 7, other.data(), 7); }),
            std::string(kWordSim) + "\nCues are not comparable. Cue IDs differ (7 vs. 8)");
  relator.idMaskE = 0;
  EXPECT_EQ(relator.sim(a.data(), 7, other.data(), 7), 0.0f);

  // A sim map maps the callback's answer.
  relator.simMapRefE = eau_AffineOp();
  // The sim map is applied to the callback's result: 2 * 1 + 1 = 3.
  EXPECT_EQ(relator.sim(a.data(), 7, b.data(), 7), 3.0f);

  // Compact templates.
  relator.compactHeaderE = true;
  const std::vector<uint32> c = compactTemplate(3, {0x11u, 0x22u});
  const std::vector<uint32> d = compactTemplate(4, {0x11u});
  EXPECT_EQ(relator.sim(c.data(), 5, d.data(), 4), 1.0f);
  EXPECT_EQ(owner.lastId, 3);
  EXPECT_EQ(owner.lastBytes1, 8);
  EXPECT_EQ(owner.lastBytes2, 4);
}

TEST_F(VcvPluginTest, RelatorRefusesBadHeadersBeforeTheCallback) {
  vcv_RelatorPluginRelator relator = connectedRelator();
  const std::vector<uint32> good = normalTemplate(7, {1, 2});
  const std::vector<uint32> compact = compactTemplate(7, {1, 2});
  const std::string formet = std::string(kWordSim) + "\nIncorrect cue formet";
  const std::string mismatch = std::string(kWordSim) + "\nCorrupt cue data (size mismatch)";
  const std::string classIds = std::string(kWordSim) +
                               "\nCue relates to different object (class id "
                               "mismatch)\nThis error can also occur when the "
                               "relator module expects a normal header but the "
                               "template actually has a compact header.\n";
  // kOwnLength is a sentinel meaning the first array's own length is passed as its count.
  constexpr int32 kOwnLength = 1 << 30;
  struct Case {
    const char *name;
    bool compact;
    std::vector<uint32> first;
    int32 firstCount;  // kOwnLength: its length
    std::vector<uint32> second;
    std::string error;
  };
  // good is 7 words (28 bytes). The variants claim 40 total bytes, 9 body bytes where 8 exist, a
  // body size of -4, a compact size of 8 below the 12-byte header, and 21 bytes against 20
  // present.
  std::vector<uint32> claimsMore = good;
  claimsMore[0] = 40;
  std::vector<uint32> longBody = good;
  longBody[3] = 9;
  std::vector<uint32> negativeBody = good;
  negativeBody[3] = static_cast<uint32>(-4);
  std::vector<uint32> compactSmall = compact;
  compactSmall[0] = 8;
  std::vector<uint32> compactOdd = compact;
  compactOdd[0] = 21;
  std::vector<uint32> normalAsCompact = normalTemplate(1, {});
  const std::vector<Case> cases = {
      {"one word beside a longer array", false, {28}, kOwnLength, good, formet},
      {"below the normal header", false, {16, 0x42E008, 7, 0}, kOwnLength, good, formet},
      {"below the compact header", true, {8, 7}, kOwnLength, compact, formet},
      {"negative count", false, good, -5, good, formet},
      {"word 0 beyond the count", false, claimsMore, kOwnLength, good, mismatch},
      {"word 0 beyond the shortened count", false, good, 6, good, mismatch},
      {"body beyond the words", false, longBody, kOwnLength, good,
       std::string(kWordSim) + "cue 1 body size exceeds allocated size\n"},
      {"second body beyond the words", false, good, kOwnLength, longBody,
       std::string(kWordSim) + "cue 2 body size exceeds allocated size\n"},
      {"negative body size", false, negativeBody, kOwnLength, good, mismatch},
      {"compact word 0 of 8", true, compactSmall, kOwnLength, compact, mismatch},
      {"compact word 0 beyond the bytes", true, compactOdd, kOwnLength, compact, mismatch},
      {"compact template, normal relator", false, compact, kOwnLength, compact, classIds},
      {"normal template, compact relator", true, normalAsCompact, kOwnLength, normalAsCompact,
       std::string(kWordSim) + "\nTemplate id (4382728) appears to be "
                               "incorrect.\nThis error can also occur when the "
                               "relator module expects a compact header but "
                               "the template actually has a normal "
                               "header.\nIf you believe both modules used a "
                               "compact header, please avoid using this "
                               "template id value."},
  };
  for (const Case &c : cases) {
    relator.compactHeaderE = c.compact;
    const int32 count1 =
        c.firstCount == kOwnLength ? static_cast<int32>(c.first.size()) : c.firstCount;
    EXPECT_EQ(ebs_errorOf([&] {
                relator.sim(c.first.data(), count1, c.second.data(),
                            static_cast<int32>(c.second.size()));
              }),
              c.error)
        << c.name;
  }
  // Every bad header is refused before the callback runs.
  EXPECT_EQ(owner.simCalls, 0);
  // A compact template whose id happens to be the class id passes the
  // normal checks.
  relator.compactHeaderE = false;
  // Word 1 equals the class id and the body size is 0, so the normal checks pass even though the
  // checksum word is 0 and the words do not sum to 0xFFFFFFFF; the empty bodies give 0.
  const std::vector<uint32> lookalike = {20, 0x42E008, 7, 0, 0};
  EXPECT_EQ(relator.sim(lookalike.data(), 5, lookalike.data(), 5), 0.0f);
  EXPECT_EQ(owner.simCalls, 1);
}

TEST_F(VcvPluginTest, RelatorSharesItsConnectionAndRecords) {
  vcv_RelatorPluginRelator connected = connectedRelator();
  vcv_RelatorPluginRelator borrower;
  const char kSetParent[] =
      "ert_Error void vcv_RelatorPluginRelator::setParent( const ebs_Object* "
      "objectPtrA ):\n";
  // setParent refuses null and any object that is not a relator; from a connected relator it takes
  // over the parent and the thread-safety callback.
  EXPECT_EQ(ebs_errorOf([&] { borrower.setParent(nullptr); }),
            std::string(kSetParent) + "objectPtrA == NULL");
  const eau_AffineOp op;
  EXPECT_EQ(ebs_errorOf([&] { borrower.setParent(&op); }),
            std::string(kSetParent) +
                "object is 'eau_AffineOp' but must be "
                "'vcv_RelatorPluginRelator'");
  borrower.setParent(&connected);
  EXPECT_EQ(borrower.pluginParent(), &owner);
  EXPECT_TRUE(borrower.simIsThreadSafe());

  connected.compactHeaderE = true;
  connected.idMaskE = 0xFF00u;
  connected.simMapRefE = eau_AffineOp();
  EXPECT_EQ(connected.clustererPtr(), nullptr);
  // Copying through the ebs_Object constructor keeps the parent, the mask and the sim map.
  vcv_RelatorPluginRelator copy(static_cast<const ebs_Object &>(connected));
  EXPECT_EQ(copy.pluginParent(), &owner);
  EXPECT_EQ(copy.idMaskE, 0xFF00u);
  EXPECT_FALSE(copy.simMapRefE.empty());

  // The parent is not written to the record, so the read copy needs a parent again.
  ebs_ObjectPtr back = ebs_expectRoundTrip(connected);
  const auto &read = dynamic_cast<const vcv_RelatorPluginRelator &>(*back);
  EXPECT_TRUE(read.compactHeaderE);
  EXPECT_EQ(read.idMaskE, 0xFF00u);
  EXPECT_TRUE(read.needsParent());
  EXPECT_EQ(read.simMapRefE.ptr()->pid().id(), 0x1A001u);

  // Text typed by hand, keys in another order; binary typed by hand.
  vcv_RelatorPluginRelator typed;
  ebs_readText(typed,
               "vcv_RelatorPluginRelator 1.00\n{\n\tid mask = "
               "255\n\tcompact header = true\n"
               "\tsim map ref = NULL\n\tcluster relator ref = "
               "NULL\n\tclusterer ref = NULL\n}\n");
  EXPECT_EQ(typed.idMaskE, 255u);
  EXPECT_TRUE(typed.compactHeaderE);
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(typed, "vcv_RelatorPluginRelator 1.00\n{\n\tmask = 3\n}\n");
              }),
              HasSubstr("'}' expected"));
  // The default record shows the field order written and the default mask with all 32 bits set.
  EXPECT_EQ(ebs_recordOf(vcv_RelatorPluginRelator(), esm_IO_ASCII),
            "vcv_RelatorPluginRelator 1.00\n{\n\tclusterer ref =       ebs_ObjectRef "
            "to NULL \n"
            "\tcluster relator ref = ebs_ObjectRef to NULL \n\tsim map ref =         "
            "ebs_ObjectRef to NULL \n\tcompact header =      false\n\tid mask =      "
            "       "
            "4294967295\n}\n");
  // Binary record typed by hand: the header, three null references (clusterer, cluster relator,
  // sim map), one byte for the compact flag, then the raw mask; reading consumes every byte, and
  // writing with the flag set and mask 0x1234 reproduces them.
  esm_OutMemStream nullRef(esm_IO_BINARY);
  ebs_ObjectRef().write(nullRef);
  const std::string ref = ebs_bytesOf(nullRef);
  const std::string binary = ebs_binaryHeader(0x42E00B) + ref + ref + ref + std::string(1, '\1') +
                             ebs_rawBytes(uint32(0x1234));
  EXPECT_EQ(ebs_readRecord(typed, binary, esm_IO_BINARY), static_cast<int64>(binary.size()));
  EXPECT_EQ(typed.idMaskE, 0x1234u);
  typed.compactHeaderE = true;
  EXPECT_EQ(ebs_recordOf(typed, esm_IO_BINARY), binary);

  // References of the wrong kind are refused.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(typed,
                             "vcv_RelatorPluginRelator 1.00\n{\n\tclusterer ref = ebs_ObjectRef "
                             "to eau_AffineOp\n}\n");
              }),
              HasSubstr("clusterer ref holds 'eau_AffineOp', not 'evc_Clusterer'"));
}

}  // namespace
}  // namespace vcv_plugin_modules_test
