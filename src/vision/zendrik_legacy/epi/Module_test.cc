// The module base, module lists, shared items, module pointers, the general
// module and the pipeline registry, run on the test library's modules.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/epi/ModuleList.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/epi/TestModules.h"

namespace {

// Warnings raised by the code under test are collected here instead of going to the usual handler.
// The function-local static keeps one vector for the process, and SetUp empties it before each
// test.
std::vector<std::string>& warnings() {
  static std::vector<std::string> collected;
  return collected;
}
void collectWarning(const char* textA) { warnings().push_back(textA); }

// Each test starts with an empty run log and no collected warnings, and the previous warning
// handler is restored afterwards.
class ModuleTest : public ::testing::Test {
 protected:
  // The test library is initialised once for the whole suite.
  static void SetUpTestSuite() { eap_init(); }
  void SetUp() override {
    eap_runLog().clear();
    warnings().clear();
    previousE = ert_setWarningHandler(&collectWarning);
  }
  void TearDown() override { ert_setWarningHandler(previousE); }

  ert_WarningFPtr previousE;
};

// A member of the list at the end, configured.
eap_TestModule& addTest(epi_ModuleList& listA, int32 idA, float confidenceA, bool approveA) {
  // insert creates a default test module at the end and makes the list its parent. The cast holds
  // because eap_classIdArrG[1] is the test module class.
  eap_TestModule& module =
      static_cast<eap_TestModule&>(listA.insert(listA.size(), eap_classIdArrG[1]));
  // Assigning configures the member in place. Copies do not take a parent, so the parent link set
  // by insert stays.
  module = eap_TestModule(idA, confidenceA, approveA);
  return module;
}

// A carrier with the ready bit set, so that modules which process approved carriers only will run.
epi_CommonDCR readyCarrier() {
  epi_CommonDCR carrier;
  carrier.ready(true);
  return carrier;
}

// The test modules write their id into the USER1 slot; the tests compare this value with the id of
// the member expected to win.
int32 user1(const epi_CommonDCR& carrierA) {
  return static_cast<const ebs_IntObj&>(carrierA.object(epi_USER1)).value();
}

// The hand-typed text of a sequential list of two test modules and a nested
// first-approval list, with one shared item.
const char kListText[] =
    "epi_ModuleList \n"
    "epi_Module version =    2.01 \n"
    "module id =             0\n"
    "process approved only = false\n"
    "epi_ModuleList version = 2.01\n"
    "module list mode = epi_SEQUENTIAL_PROCESSING\n"
    "\n"
    "################################################################################\n"
    "#                                                                              #\n"
    "#         ( 0 )   Module eap_TestModule                                        #\n"
    "#                                                                              #\n"
    "################################################################################\n"
    "eap_TestModule \n"
    "epi_Module version =    2.01 \n"
    "module id =             1\n"
    "process approved only = true\n"
    "confidence = 0.5\n"
    "approve = true\n"
    "\n"
    "\n"
    "################################################################################\n"
    "#                                                                              #\n"
    "#         ( 1 )   Module eap_TestModule                                        #\n"
    "#                                                                              #\n"
    "################################################################################\n"
    "eap_TestModule \n"
    "epi_Module version =    2.01 \n"
    "module id =             2\n"
    "process approved only = true\n"
    "confidence = 0.7\n"
    "approve = true\n"
    "\n"
    "\n"
    "################################################################################\n"
    "#                                                                              #\n"
    "#         ( 2 )   Module epi_ModuleList                                        #\n"
    "#                                                                              #\n"
    "################################################################################\n"
    "epi_ModuleList \n"
    "epi_Module version =    2.01 \n"
    "module id =             3\n"
    "process approved only = true\n"
    "epi_ModuleList version = 2.01\n"
    "module list mode = epi_SELECT_FIRST_APPROVAL\n"
    "\n"
    "################################################################################\n"
    "#                                                                              #\n"
    "#         ( 0 )   Module eap_TestModule                                        #\n"
    "#                                                                              #\n"
    "################################################################################\n"
    "eap_TestModule \n"
    "epi_Module version =    2.01 \n"
    "module id =             4\n"
    "process approved only = true\n"
    "confidence = 0.25\n"
    "approve = true\n"
    "\n"
    "\n"
    "end_of_list\n"
    "shared item manager = epi_SharedItemManager epi_SharedItemManager version = 1.00\n"
    "shared item list = ebs_ObjectList \n"
    "end_of_list\n"
    "\n"
    "\n"
    "#### END OF epi_ModuleList ####\n"
    "\n"
    "\n"
    "end_of_list\n"
    "shared item manager = epi_SharedItemManager epi_SharedItemManager version = 1.00\n"
    "shared item list = ebs_ObjectList \n"
    "ebs_ObjectRef to epi_SharedItem epi_SharedItem version = 1.00\n"
    "name = \"scale\"\n"
    "maintenance name = \"m\"\n"
    "shared ref = ebs_ObjectRef to ebs_FloatObj 1.5 \n"
    "\n"
    "end_of_list\n"
    "\n"
    "\n"
    "#### END OF epi_ModuleList ####\n";

// A module that processes approved carriers only passes a carrier that is not ready through
// without running, and shares that carrier's slots.
TEST_F(ModuleTest, InRunsApprovedCarriersAndOutPassesTheReadyBitOnce) {
  eap_TestModule module(1, 0.5f, true);
  epi_CommonDCR waiting;
  waiting.set(epi_USER2, ebs_IntObj(2));
  epi_CommonDCR passed = module.in(waiting).out();
  EXPECT_TRUE(eap_runLog().empty());
  EXPECT_FALSE(passed.ready());
  EXPECT_EQ(&passed.slotSet(), &waiting.slotSet());

  // A ready carrier runs the module. The run log records its id, and the module works on the
  // caller's own slots.
  epi_CommonDCR input = readyCarrier();
  module.in(input);
  EXPECT_EQ(eap_runLog(), std::vector<int>({1}));
  EXPECT_TRUE(input.contains(epi_CONFIDENCE));  // the caller's slots were worked on
  EXPECT_TRUE(static_cast<bool>(module));
  // out() hands the ready bit over once; a second out(), and then the bool conversion, report not
  // ready.
  EXPECT_TRUE(module.out().ready());
  EXPECT_FALSE(module.out().ready());
  EXPECT_FALSE(static_cast<bool>(module));

  // With processApprovedOnly off, the same carrier that is not ready now runs the module.
  module.processApprovedOnly(false);
  module.in(waiting);
  EXPECT_EQ(eap_runLog(), std::vector<int>({1, 1}));

  // A failure inside the module is wrapped once, with the in() signature and the module's class
  // name.
  module.fail("boom");
  EXPECT_EQ(ebs_errorOf([&] { module.in(input); }),
            "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: "
            "In module 'eap_TestModule':\n-> ert_Error boom");
}

// The base block of text and binary records, the mask forms of version 2.00 records, and the
// refusal of newer versions.
TEST_F(ModuleTest, BaseBlockRecordsOfEveryVersion) {
  eap_TestModule module(7, 0.5f, true);
  module.processApprovedOnly(false);
  EXPECT_EQ(ebs_recordOf(module, esm_IO_ASCII),
            "eap_TestModule \nepi_Module version =    2.01 \nmodule id =             7\n"
            "process approved only = false\nconfidence = 0.5\napprove = true\n");
  std::string binary = ebs_recordOf(module, esm_IO_BINARY);
  // After the six-byte header the base block takes nine bytes: int32 201 (0xC9) for version 2.01,
  // int32 module id 7, then a zero byte.
  EXPECT_EQ(binary.substr(6, 9), std::string("\xC9\0\0\0\x07\0\0\0\0", 9));
  ebs_ObjectPtr back = ebs_expectRoundTrip(module, false);
  EXPECT_EQ(static_cast<const epi_Module&>(*back).moduleId(), 7);

  // Version 2.00 records hold an input and an output process mask in place of the flag. Each case
  // gives the masks, the flag expected from them and how many warnings they raise.
  struct Case {
    const char* masks;
    bool approvedOnly;
    int warningCount;
  } cases[] = {{"0X80000001 output process mask = 0", true, 0},
               {"0X80000002 output process mask = 0", true, 1},
               {"2 output process mask = 16", false, 2}};
  for (const Case& c : cases) {
    warnings().clear();
    eap_TestModule old;
    ebs_readRecord(old,
                   std::string("eap_TestModule epi_Module version = 2.00 module id = 3 input "
                               "process mask = ") +
                       c.masks + " confidence = 1 approve = false",
                   esm_IO_ASCII);
    EXPECT_EQ(old.moduleId(), 3);
    EXPECT_EQ(old.processApprovedOnly(), c.approvedOnly) << c.masks;
    ASSERT_EQ(static_cast<int>(warnings().size()), c.warningCount) << c.masks;
  }
  // The loop clears the warnings before each case, so these two come from the last case, the only
  // one that raised two.
  EXPECT_EQ(warnings()[0],
            "esm_InStream& epi_Module::read( esm_InStream& inA ): module eap_TestModule reading "
            "file \nincompatible bits in inprocess mask '2'");
  EXPECT_EQ(warnings()[1],
            "esm_InStream& epi_Module::read( esm_InStream& inA ): module eap_TestModule reading "
            "file \nincompatible bits in outprocess mask '10'");

  // A record with no base block leaves the module id at 0 and the flag off, although the object
  // was built with id 5.
  eap_TestModule bare(5, 0, false);
  ebs_readRecord(bare, "eap_TestModule confidence = 0.25 approve = true", esm_IO_ASCII);
  EXPECT_EQ(bare.moduleId(), 0);
  EXPECT_FALSE(bare.processApprovedOnly());
  // A base block newer than 2.01 is refused with a version error.
  EXPECT_THAT(ebs_errorOf([] {
                eap_TestModule newer;
                ebs_readRecord(newer, "eap_TestModule epi_Module version = 2.02 module id = 1",
                               esm_IO_ASCII);
              }),
              ::testing::HasSubstr("Detected data block with higher version number '2.02'"));
}

TEST_F(ModuleTest, CopiesTakeTheFieldsButNeitherCarrierNorParent) {
  epi_ModuleList list;
  eap_TestModule& member = addTest(list, 4, 0.5f, true);
  ebs_ObjectPtr window;
  window.adopt(new ebs_IntObj(1));
  member.windowPtr(window);
  member.processApprovedOnly(false);
  // The member has run, so its result carrier holds a confidence slot; the copy below must not
  // carry that slot over.
  member.in(readyCarrier());
  eap_TestModule copy(member);
  EXPECT_EQ(copy.moduleId(), 4);
  EXPECT_FALSE(copy.processApprovedOnly());
  // The window object is shared by the copy, not duplicated.
  EXPECT_EQ(copy.windowPtr().ptr(), member.windowPtr().ptr());
  EXPECT_EQ(copy.parent(), nullptr);
  EXPECT_EQ(member.parent(), &list);
  EXPECT_FALSE(copy.outDCR().contains(epi_CONFIDENCE));

  // The base rejects parameters and commands that it does not handle; the messages are compared
  // exactly.
  EXPECT_EQ(ebs_errorOf([&] { copy.getParameter("gain"); }),
            "ert_Error ebs_ObjectPtr epi_Module::getParameter( const ebs_String& idStringA ) "
            "const: 'gain' is not handled");
  EXPECT_EQ(ebs_errorOf([&] { copy.setParameter("gain", ebs_IntObj(1)); }),
            "ert_Error void epi_Module::setParameter( const ebs_String& idStringA, const "
            "ebs_Object& ): 'gain' is not handled");
  EXPECT_EQ(ebs_errorOf([&] { copy.execute("go", ebs_ObjectList()); }),
            "ert_Error ebs_ObjectPtr epi_Module::execute( const ebs_String& commandA, const "
            "ebs_ObjectList& ): no function matches comand 'go'");
  EXPECT_EQ(ebs_errorOf([&] { copy.execute("go", nullptr); }),
            "ert_Error virtual void* epi_Module::execute( const ebs_String& commandA, void* ): no "
            "function matches command 'go'");
  // Assigning an object of an unrelated class raises the conversion error from the test module's
  // own operator=.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(copy) = ebs_IntObj(1); }),
            "ert_Error ebs_Object& eap_TestModule::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'ebs_IntObj&' into 'eap_TestModule&'");
}

TEST_F(ModuleTest, DrawingTargetsArePassedDownAndShared) {
  egr_GraphicsPtr target;
  target.adopt(new egr_TestGraphics());
  epi_ModuleList outer;
  // epi_classIdArrG[0x10] is the module list class, so insert returns a nested list.
  epi_ModuleList& inner = static_cast<epi_ModuleList&>(outer.insert(0, epi_classIdArrG[0x10]));
  eap_TestModule& member = addTest(inner, 1, 0, true);
  // A target set on the outer list reaches the member two levels down.
  outer.graphicsPtr(target);
  EXPECT_EQ(member.graphicsPtr().ptr(), target.ptr());
  eap_TestModule copy(member);
  // A copy keeps the same target object.
  EXPECT_EQ(copy.graphicsPtr().ptr(), target.ptr());

  // A general module hands its own target to its copy on every run; the
  // memory-saving list mode runs members without one.
  epi_GeneralModule general;
  // Assigning through the ebs_Object overload makes the general module wrap a copy of the member,
  // and that copy keeps the member's target.
  static_cast<ebs_Object&>(general) = member;
  EXPECT_EQ(general.inner()->graphicsPtr().ptr(), target.ptr());
  // The general module itself has no target, so running it clears the target of its inner module.
  general.in(readyCarrier());
  EXPECT_TRUE(general.inner()->graphicsPtr().null());
  general.graphicsPtr(target);
  general.out();
  EXPECT_EQ(general.inner()->graphicsPtr().ptr(), target.ptr());
}

TEST_F(ModuleTest, HandTypedListReadsWritesBackAndRuns) {
  epi_ModuleList list;
  // The whole text is consumed, and writing the list reproduces it byte for byte, banners and
  // blank lines included.
  int64 end = ebs_readRecord(list, kListText, esm_IO_ASCII);
  EXPECT_EQ(end, static_cast<int64>(strlen(kListText)));
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list.mode(), epi_SEQUENTIAL_PROCESSING);
  EXPECT_EQ(ebs_recordOf(list, esm_IO_ASCII), kListText);
  const epi_ModuleList& inner = static_cast<const epi_ModuleList&>(list.module(2));
  EXPECT_EQ(inner.mode(), epi_SELECT_FIRST_APPROVAL);
  EXPECT_EQ(inner.module(0).parent(), &inner);
  EXPECT_EQ(inner.parent(), &list);

  epi_CommonDCR input = readyCarrier();
  epi_CommonDCR result = list.in(input).out();
  // A sequential run: members 1 and 2, then the nested first-approval list, which runs its single
  // member 4.
  EXPECT_EQ(eap_runLog(), std::vector<int>({1, 2, 4}));
  EXPECT_TRUE(result.ready());
  // The result's confidence is the last member's, 0.25.
  EXPECT_FLOAT_EQ(result.confidence(), 0.25f);
  // The nested member finds 'scale' in the outer list's manager, because the nested list's own
  // manager is empty.
  EXPECT_FLOAT_EQ(static_cast<const ebs_FloatObj&>(inner.module(0).share("scale")).value(), 1.5f);

  ebs_ObjectPtr back = ebs_expectRoundTrip(list, false);
  EXPECT_EQ(ebs_recordOf(*back, esm_IO_ASCII), kListText);
  EXPECT_EQ(static_cast<const epi_ModuleList&>(*back).sharedItemManager().size(), 1);

  // A 2.00 list has no manager; a list without "end_of_list" is cut short.
  std::string old =
      "epi_ModuleList epi_Module version = 2.01 module id = 0 process approved only = true "
      "epi_ModuleList version = 2.00 module list mode = SequentialProcessing "
      "eap_TestModule confidence = 1 approve = true end_of_list";
  epi_ModuleList oldList;
  // An older list: the mode under another name, a member with no banner and no manager section. It
  // still reads to the end with one member.
  EXPECT_EQ(ebs_readRecord(oldList, old, esm_IO_ASCII), static_cast<int64>(old.size()));
  EXPECT_EQ(oldList.size(), 1);
  EXPECT_EQ(oldList.sharedItemManager().size(), 0);
  EXPECT_EQ(ebs_errorOf([&] {
              epi_ModuleList cut;
              // Dropping the last 11 characters removes exactly 'end_of_list' and leaves the space
              // before it.
              ebs_readRecord(cut, old.substr(0, old.size() - 11), esm_IO_ASCII);
            }),
            "ert_Error epi_ModuleList::read( esm_InStream& inA ): unexpected end of file; "
            "'end_of_list' expected");
}

TEST_F(ModuleTest, TreesOfPipelineClassesRoundTrip) {
  epi_ModuleList root;
  // A tree that uses the three selection modes, with ids, flags and shared items at two levels.
  root.mode(epi_SELECT_HIGHEST_CONFIDENCE);
  root.moduleId(11);
  epi_ModuleList& middle = static_cast<epi_ModuleList&>(root.insert(0, epi_classIdArrG[0x10]));
  middle.mode(epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT);
  middle.processApprovedOnly(false);
  static_cast<epi_ModuleList&>(middle.insert(0, epi_classIdArrG[0x10]))
      .mode(epi_SELECT_FIRST_APPROVAL);
  root.insert(1, epi_classIdArrG[0x10]);
  epi_CommonDCR carrier;
  carrier.set(epi_CONFIDENCE, ebs_FloatObj(0.5f));
  carrier.ready(true);
  // The root shares a whole carrier under a maintenance name; the middle list shares a count with
  // an empty maintenance name.
  root.sharedItemManager().insert("carrier", carrier, "kept");
  middle.sharedItemManager().insert("count", ebs_IntObj(3), "");
  ebs_ObjectPtr back = ebs_expectRoundTrip(root);
  const epi_ModuleList& list = static_cast<const epi_ModuleList&>(*back);
  EXPECT_EQ(list.moduleId(), 11);
  EXPECT_EQ(static_cast<const epi_ModuleList&>(list.module(0)).mode(),
            epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT);
  // Module 1 is the empty list inserted at position 1. After reading, it still finds the root's
  // shared carrier through its parent.
  EXPECT_FLOAT_EQ(static_cast<const epi_CommonDCR&>(list.module(1).share("carrier")).confidence(),
                  0.5f);
  // A single shared item also round-trips on its own.
  ebs_expectRoundTrip(root.sharedItemManager().sharedItem(0));
}

TEST_F(ModuleTest, BinaryListsCheckTheirMembers) {
  epi_ModuleList list;
  ebs_readRecord(list, kListText, esm_IO_ASCII);
  std::string binary = ebs_recordOf(list, esm_IO_BINARY);
  // Header (6), base block (9), version, mode and count.
  EXPECT_EQ(binary.substr(15, 12), std::string("\xC9\0\0\0\x01\0\0\0\x03\0\0\0", 12));
  std::string huge = binary;
  // Byte 23 is the low byte of the member count. 127 members cannot fit in the bytes that remain,
  // and the read refuses the count.
  huge[23] = '\x7F';
  EXPECT_THAT(ebs_errorOf([&] {
                epi_ModuleList back;
                ebs_readRecord(back, huge, esm_IO_BINARY);
              }),
              ::testing::HasSubstr("member count 127 does not fit the data"));
  // A member record of another class: an object list where a module belongs.
  epi_ModuleList other;
  // An empty list's record, with its count set to 1 and an integer's record put at offset 27,
  // where the member belongs.
  std::string list2 = ebs_recordOf(other, esm_IO_BINARY);
  list2[23] = 1;
  list2.insert(27, ebs_recordOf(ebs_IntObj(3), esm_IO_BINARY));
  EXPECT_THAT(ebs_errorOf([&] {
                epi_ModuleList back;
                ebs_readRecord(back, list2, esm_IO_BINARY);
              }),
              ::testing::HasSubstr("'ebs_IntObj' is not derived from epi_Module"));
}

TEST_F(ModuleTest, DeeplyNestedListsStopAtTheNestingLimit) {
  const std::string open =
      "epi_ModuleList epi_ModuleList version = 2.01 module list mode = SequentialProcessing ";
  std::string text;
  // 300 nested text records, each opening a list that never ends, go past the limit of 256 levels.
  for (int i = 0; i < 300; ++i) text += open;
  EXPECT_THAT(ebs_errorOf([&] {
                epi_ModuleList list;
                ebs_readRecord(list, text, esm_IO_ASCII);
              }),
              ::testing::HasSubstr("nested more than 256 levels deep"));
  epi_ModuleList binaryList;
  std::string binary = ebs_recordOf(binaryList, esm_IO_BINARY);
  binary = binary.substr(0, 27);  // no manager: version 2.00 below
  // The version is set to 200 (0xC8), so no manager record is expected, and the count to 1, so
  // each copy holds the next copy as its member.
  binary[15] = '\xC8';
  binary[23] = 1;
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += binary;
  EXPECT_THAT(ebs_errorOf([&] {
                epi_ModuleList list;
                ebs_readRecord(list, nested, esm_IO_BINARY);
              }),
              ::testing::HasSubstr("nested more than 256 levels deep"));
}

// Three members with confidences 0.5, 0.7 and 0.7. Each case gives their approvals, the order of
// runs, the id of the winning member and whether the caller's carrier was worked on.
TEST_F(ModuleTest, SelectionModesPickTheirMember) {
  struct Case {
    epi_ModuleListMode mode;
    bool approvals[3];
    std::vector<int> runs;
    int32 winner;
    bool inputWorkedOn;
  } cases[] = {
      {epi_SELECT_HIGHEST_CONFIDENCE, {false, false, false}, {1, 2, 3}, 3, false},
      {epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT,
       {false, false, false},
       {1, 2, 3, 2},
       2,
       true},
      {epi_SELECT_FIRST_APPROVAL, {false, true, true}, {1, 2}, 2, false},
      {epi_SELECT_FIRST_APPROVAL, {false, false, false}, {1, 2, 3}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(epi_name(c.mode));
    eap_runLog().clear();
    epi_ModuleList list;
    list.mode(c.mode);
    const float confidences[] = {0.5f, 0.7f, 0.7f};
    for (int32 i = 0; i < 3; ++i) addTest(list, i + 1, confidences[i], c.approvals[i]);
    epi_CommonDCR input = readyCarrier();
    // A temporary slot on the input; only the memory-efficient mode, which ends on the list's own
    // carrier, still holds it in the result.
    input.set(epi_TEMP_IMAGE, ebs_IntObj(9));
    epi_CommonDCR result = list.in(input).out();
    EXPECT_EQ(eap_runLog(), c.runs);
    EXPECT_EQ(user1(result), c.winner);
    EXPECT_FLOAT_EQ(result.confidence(), c.winner == 1 ? 0.5f : 0.7f);
    EXPECT_EQ(input.contains(epi_USER1), c.inputWorkedOn);
    // Members ran on copies, which leave temporary slots out.
    EXPECT_EQ(result.contains(epi_TEMP_IMAGE), c.inputWorkedOn);
  }
}

TEST_F(ModuleTest, SequentialListsPassUnapprovedCarriersOnUnprocessed) {
  epi_ModuleList list;
  // Member 1 runs but does not approve. The carrier it passes on is not ready, so members 2 and 3,
  // which process approved carriers only, do not run.
  addTest(list, 1, 0.5f, false);
  addTest(list, 2, 0.5f, true);
  addTest(list, 3, 0.5f, true);
  epi_CommonDCR result = list.in(readyCarrier()).out();
  EXPECT_EQ(eap_runLog(), std::vector<int>({1}));
  EXPECT_FALSE(result.ready());
  EXPECT_FALSE(static_cast<bool>(list));

  // An empty list passes the carrier through with its ready bit and its slots.
  epi_ModuleList empty;
  epi_CommonDCR input = readyCarrier();
  input.set(epi_USER2, ebs_IntObj(1));
  epi_CommonDCR through = empty.in(input).out();
  EXPECT_TRUE(through.ready());
  EXPECT_TRUE(through.contains(epi_USER2));
}

TEST_F(ModuleTest, NestedErrorsStackOnePrefixPerLevel) {
  epi_ModuleList outer;
  epi_ModuleList& middle = static_cast<epi_ModuleList&>(outer.insert(0, epi_classIdArrG[0x10]));
  epi_ModuleList& inner = static_cast<epi_ModuleList&>(middle.insert(0, epi_classIdArrG[0x10]));
  addTest(inner, 1, 0.5f, true).fail("Color image required");
  // Each of the three list levels adds one prefix with its class name around the failing member's
  // message.
  std::string message = ebs_errorOf([&] { outer.in(readyCarrier()); });
  const std::string prefix =
      "const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In module '";
  EXPECT_EQ(message, "ert_Error " + prefix + "epi_ModuleList':\n-> ert_Error " + prefix +
                         "epi_ModuleList':\n-> ert_Error " + prefix +
                         "epi_ModuleList':\n-> ert_Error " + prefix +
                         "eap_TestModule':\n-> ert_Error Color image required");
  // The memory-saving mode runs members through a general module, which adds
  // its own prefix.
  epi_ModuleList proxied;
  proxied.mode(epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT);
  addTest(proxied, 1, 0.5f, true).fail("boom");
  EXPECT_EQ(ebs_errorOf([&] { proxied.in(readyCarrier()); }),
            "ert_Error " + prefix + "epi_ModuleList':\n-> ert_Error " + prefix +
                "epi_GeneralModule':\n-> ert_Error " + prefix +
                "eap_TestModule':\n-> ert_Error boom");
}

TEST_F(ModuleTest, CommandsGoToTheOneMemberThatExecutesThem) {
  epi_ModuleList list;
  // The first member handles 'set range', and a member of the nested list handles 'set roll'.
  addTest(list, 1, 0, true).command("set range");
  epi_ModuleList& inner = static_cast<epi_ModuleList&>(list.insert(1, epi_classIdArrG[0x10]));
  addTest(inner, 2, 0, true).command("set roll");
  int value = 3;
  // The command reaches the nested member through the inner list and returns its argument pointer.
  // The log entry 1002 records member 2's command.
  EXPECT_EQ(list.execute("set roll", &value), &value);
  EXPECT_TRUE(list.executes("set range"));
  // No member handles 'set pan', so executes is false and execute raises the base error.
  EXPECT_FALSE(list.executes("set pan"));
  EXPECT_EQ(eap_runLog(), std::vector<int>({1002}));
  EXPECT_EQ(ebs_errorOf([&] { list.execute("set pan", nullptr); }),
            "ert_Error virtual void* epi_Module::execute( const ebs_String& commandA, void* ): no "
            "function matches command 'set pan'");
  // A second handler of 'set range' in the nested list makes the command ambiguous. The log shows
  // that neither handler ran.
  addTest(inner, 3, 0, true).command("set range");
  EXPECT_EQ(ebs_errorOf([&] { list.execute("set range", nullptr); }),
            "ert_Error const void* epi_ModuleList::execute( const ebs_String& commandA, const "
            "void* argPtrA ):\nAmbiguous command 'set range' in ModuleList\nMore than one "
            "submodule executes command");
  EXPECT_EQ(eap_runLog(), std::vector<int>({1002}));
}

TEST_F(ModuleTest, SharedItemsAreFoundFromTheInnermostList) {
  epi_SharedItemManager manager;
  // Inserting a name a second time replaces that item in place: 'model' stays at position 0 but
  // takes the new object and maintenance name.
  manager.insert("model", ebs_IntObj(1), "first");
  manager.insert("other", ebs_IntObj(2), "");
  manager.insert("model", ebs_IntObj(3), "second");
  ASSERT_EQ(manager.size(), 2);
  EXPECT_EQ(manager.index("model"), 0);
  // Names are matched case sensitively.
  EXPECT_EQ(manager.index("Model"), -1);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(manager.shared("model")).value(), 3);
  EXPECT_EQ(manager.sharedItem(0).maintenanceName(), ebs_String("second"));
  EXPECT_EQ(ebs_errorOf([&] { manager.shared("none"); }),
            "ert_Error const epi_SharedItemManager::ebs_Object& shared( const ebs_String& nameA ) "
            "const:\nItem of name 'none' not found");
  ebs_expectRoundTrip(manager);

  // The member finds 'model' in its own list's manager (20) before the outer one (10), and finds
  // 'outer' only in the outer list.
  epi_ModuleList outer;
  outer.sharedItemManager().insert("model", ebs_IntObj(10), "");
  outer.sharedItemManager().insert("outer", ebs_IntObj(11), "");
  epi_ModuleList& inner = static_cast<epi_ModuleList&>(outer.insert(0, epi_classIdArrG[0x10]));
  inner.sharedItemManager().insert("model", ebs_IntObj(20), "");
  eap_TestModule& member = addTest(inner, 1, 0, true);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(member.share("model")).value(), 20);
  EXPECT_EQ(static_cast<const ebs_IntObj&>(member.share("outer")).value(), 11);
  // sharePtr answers an unknown name with an empty pointer, while share raises an error for it.
  EXPECT_TRUE(member.sharePtr("none").null());
  EXPECT_EQ(ebs_errorOf([&] { member.share("none"); }),
            "ert_Error const ebs_Object& epi_Module::share( const ebs_String& nameA ) "
            "const:\nshared object of name 'none' not found");
  // A module without a parent list finds nothing.
  eap_TestModule alone;
  EXPECT_TRUE(alone.sharePtr("model").null());
}

TEST_F(ModuleTest, TrainableDataFillsTheManager) {
  auto strings = [](ebs_ObjectList& listA, std::initializer_list<const char*> textsA) {
    for (const char* text : textsA) listA.Elements::add() = ebs_StringObj(text);
  };
  // Two groups, each starting with an integer object. The first gives item 0, whose maintenance
  // name is 'keep'; the second gives the item named 'two'.
  ebs_ObjectList data;
  data.Elements::add() = ebs_IntObj(1);
  strings(data, {"one", "keep", "skipped"});
  data.Elements::add() = ebs_StringListObj();
  data.Elements::add() = ebs_IntObj(2);
  strings(data, {"two"});
  epi_SharedItemManager manager;
  manager.insertTrainableData(data);
  ASSERT_EQ(manager.size(), 2);
  EXPECT_EQ(manager.sharedItem(0).maintenanceName(), ebs_String("keep"));
  EXPECT_EQ(manager.index("two"), 1);

  // A lone object is refused as a format error, and a float where a string belongs is refused as a
  // wrong object at its position.
  ebs_ObjectList single;
  single.Elements::add() = ebs_IntObj(1);
  EXPECT_EQ(ebs_errorOf([&] { manager.insertTrainableData(single); }),
            "ert_Error void epi_SharedItemManager::insertTrainableData( const ebs_ObjectList& "
            "trainableDataA ):\nIncorrect format of object list");
  single.Elements::add() = ebs_FloatObj(1);
  EXPECT_EQ(ebs_errorOf([&] { manager.insertTrainableData(single); }),
            "ert_Error void epi_SharedItemManager::insertTrainableData( const ebs_ObjectList& "
            "trainableDataA ):\nIncorrect object 'ebs_FloatObj' at position '0', ebs_StringObj "
            "expected");
  // Reading the trainable data back raises an error.
  EXPECT_EQ(ebs_errorOf([&] { manager.trainableData(); }),
            "ert_Error ebs_ObjectList epi_SharedItemManager::trainableData() const:\nFunction was "
            "disabled because of change in trainable data format");
}

TEST_F(ModuleTest, TheRegistryCreatesTheBuiltClasses) {
  ebs_ObjectPtr list;
  // 0xB010 creates a module list and 0xB002 a carrier. The abstract base, a removed row and an
  // unregistered id are each refused with their own message.
  list.adopt(epi_create(0xB010));
  EXPECT_STREQ(list->pid().name(), "epi_ModuleList");
  ebs_ObjectPtr carrier;
  carrier.adopt(epi_create(0xB002));
  EXPECT_STREQ(carrier->pid().name(), "epi_CommonDCR");
  EXPECT_EQ(ebs_errorOf([] { epi_create(0xB00F); }),
            "ert_Error ebs_Object* epi_create( uint32 classIdA ): creation of class 'epi_Module' "
            "is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { epi_create(0xB006); }),
            "ert_Error ebs_Object* epi_create( uint32 classIdA ): creation of class 'removed' is "
            "disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { epi_create(0xB026); }),
            "ert_Error ebs_Object* epi_create( uint32 classIdA ): cannot create class of type "
            "number '45094' class is not registred");
  EXPECT_EQ(epi_numberOfClasses(), 38);
}

TEST_F(ModuleTest, FlowTypesFollowTheFirstAndLastMember) {
  epi_ModuleList source;
  // A source member first makes the list a source. Such a list refuses in(), but its out() runs
  // the members, here logging member 1.
  source.insert(0, eap_classIdArrG[2]);
  addTest(source, 1, 0, true).processApprovedOnly(false);
  EXPECT_EQ(source.dataFlowType(), epi_DATA_SOURCE);
  EXPECT_THAT(ebs_errorOf([&] { source.in(readyCarrier()); }),
              ::testing::HasSubstr("void epi_ModuleList::inProcess() const: Data flow type is "
                                   "epi_DATA_SOURCE. Module cannot receive data."));
  source.out();
  EXPECT_EQ(eap_runLog(), std::vector<int>({1}));

  epi_ModuleList sink;
  addTest(sink, 1, 0, true);
  // A sink member last makes the list a sink, and a sink refuses out().
  sink.insert(1, eap_classIdArrG[3]);
  EXPECT_EQ(sink.dataFlowType(), epi_DATA_SINK);
  sink.in(readyCarrier());
  EXPECT_EQ(ebs_errorOf([&] { sink.out(); }),
            "ert_Error void epi_ModuleList::outProcess() const: Data flow type is epi_DATA_SINK. "
            "Module cannot submit data.");
  // Range errors name the valid range, [0, 1] for two members.
  EXPECT_EQ(ebs_errorOf([&] { sink.module(2); }),
            "ert_RangeError epi_Module& epi_ModuleList::module( int32 indexA ): indexA = 2 is out "
            "of range [ 0, 1 ] ");
  EXPECT_EQ(ebs_errorOf([&] { sink.insert(0, ebs_IntObj().pid()); }),
            "ert_Error epi_Module& epi_ModuleList::insert( int32 indexA, const ebs_ClassId& "
            "classIdA ): cannot put class 'ebs_IntObj' in module list since it is not derived from "
            "epi_Module");
  // index counts members of the class: the first sink member is at 1, and with no second one the
  // answer is size(), 2.
  EXPECT_EQ(sink.index(eap_classIdArrG[3], 0), 1);
  EXPECT_EQ(sink.index(eap_classIdArrG[3], 1), 2);
}

TEST_F(ModuleTest, GeneralModulesWrapACopyOfTheirModule) {
  epi_GeneralModule general;
  EXPECT_FALSE(general.processApprovedOnly());
  epi_CommonDCR input;
  input.set(epi_USER2, ebs_IntObj(1));
  // Without an inner module the carrier passes through with the same slots.
  epi_CommonDCR through = general.in(input).out();
  EXPECT_EQ(&through.slotSet(), &input.slotSet());

  eap_TestModule member(5, 0.5f, true);
  static_cast<ebs_Object&>(general) = member;
  ASSERT_FALSE(general.inner().null());
  // The general module holds a copy, not the member itself.
  EXPECT_NE(general.inner().ptr(), &member);
  epi_CommonDCR result = general.in(readyCarrier()).out();
  EXPECT_EQ(user1(result), 5);
  EXPECT_TRUE(result.ready());
  // Its text record is the member's record, since the general module writes none of its own.
  EXPECT_EQ(ebs_recordOf(general, esm_IO_ASCII), ebs_recordOf(member, esm_IO_ASCII));
  ebs_expectRoundTrip(general, false);
  EXPECT_EQ(general.versionNr(), 105);

  // A record naming the general module itself is refused (it has none).
  EXPECT_THAT(ebs_errorOf([] {
                ebs_ObjectPtr loaded;
                std::string text = "epi_GeneralModule eap_TestModule confidence = 1 approve = true";
                esm_InMemStream in(text.data(), text.size(), esm_IO_ASCII);
                loaded.load(in);
              }),
              ::testing::HasSubstr("a general module has no record of its own"));
}

TEST_F(ModuleTest, ModulePointersLoadOnlyModules) {
  epi_ModulePtr ptr;
  std::string text = "ebs_FloatObj 1.5 ";
  esm_InMemStream in(text.data(), text.size(), esm_IO_ASCII);
  // load reads the float, and the conversion then refuses it with the message of the object
  // pointer assignment.
  EXPECT_EQ(ebs_errorOf([&] { ptr.load(in); }),
            "ert_Error epi_ModulePtr& epi_ModulePtr::operator=( const ebs_ObjectPtr& objectPtrA ): "
            "referenced class 'ebs_FloatObj' is not an 'epi_Module'");
  esm_InMemStream again(text.data(), text.size(), esm_IO_ASCII);
  // read only peeks at a header that names no module, so it consumes nothing and leaves the
  // pointer empty.
  ptr.read(again);
  EXPECT_TRUE(ptr.null());
  EXPECT_EQ(again.tellg(), 0);
  // An empty pointer writes no text, and a single zero byte in binary.
  EXPECT_EQ(ebs_textOf(ptr), "");
  esm_OutMemStream binary(esm_IO_BINARY);
  ptr.write(binary);
  EXPECT_EQ(std::string(static_cast<const char*>(binary.memPtr()), binary.size()),
            std::string("\0", 1));

  // An object list of modules reads as a list of copies of them.
  ebs_ObjectList objects;
  objects.Elements::add() = eap_TestModule(1, 0.5f, true);
  objects.Elements::add() = ebs_IntObj(2);
  objects.Elements::add() = eap_TestModule(3, 0.5f, true);
  epi_ModuleListPtr listPtr;
  std::string record = ebs_recordOf(objects, esm_IO_ASCII);
  esm_InMemStream listIn(record.data(), record.size(), esm_IO_ASCII);
  // The integer is skipped, so the two test modules become members 0 and 1; the list takes
  // processApprovedOnly false.
  listPtr.load(listIn);
  const epi_ModuleList& list = static_cast<const epi_ModuleList&>(*listPtr);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list.module(1).moduleId(), 3);
  EXPECT_FALSE(list.processApprovedOnly());

  // The second copy converter of a tree, counted depth first.
  epi_ModuleList root;
  addTest(root, 1, 0, true);
  epi_ModuleList& inner = static_cast<epi_ModuleList&>(root.insert(1, epi_classIdArrG[0x10]));
  addTest(inner, 2, 0, true);
  inner.insert(1, eap_classIdArrG[2]);
  // Test modules counted depth first: root's first member is match 0 and the nested member is
  // match 1; there is no match 2.
  EXPECT_EQ(epi_recSearchModulePtr(root, eap_classIdArrG[1], 1)->moduleId(), 2);
  EXPECT_EQ(epi_recSearchModulePtr(root, eap_classIdArrG[2], 0).ptr(), &inner.module(1));
  EXPECT_TRUE(epi_recSearchModulePtr(root, eap_classIdArrG[1], 2).null());
  // The root itself is of the list class, so the walk returns it without entering it.
  EXPECT_EQ(epi_recSearchModulePtr(root, epi_classIdArrG[0x10], 0).ptr(), &root);
}

// Lists that refer to files.
class ModuleFileTest : public ModuleTest {
 protected:
  // Each test gets its own temporary directory, set as VORN_PATH, and removes it afterwards.
  void SetUp() override {
    ModuleTest::SetUp();
    char pattern[] = "/tmp/epi_module_list_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    setenv("VORN_PATH", dirE.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORN_PATH");
    ASSERT_EQ(system(("rm -rf " + dirE).c_str()), 0);
    ModuleTest::TearDown();
  }
  void put(const char* nameA, const std::string& contentA) const {
    // Writes a file into the test directory, where the via references below are looked up.
    std::ofstream(dirE + "/" + nameA, std::ios::binary) << contentA;
  }

  std::string dirE;
};

TEST_F(ModuleFileTest, ListsReadThroughViaReferences) {
  put("inner.emd", kListText);
  epi_ModuleList list;
  // The via record reads the list from the file, and writing gives the file's own text back, not
  // the reference.
  ebs_readRecord(list, "epi_ModuleList via \"inner.emd\"", esm_IO_ASCII);
  EXPECT_EQ(list.size(), 3);
  EXPECT_EQ(ebs_recordOf(list, esm_IO_ASCII), kListText);

  // An absolute path and a path that climbs out of the directory are both refused.
  for (const char* name : {"/etc/passwd", "../inner.emd"}) {
    EXPECT_THAT(ebs_errorOf([&] {
                  epi_ModuleList refused;
                  ebs_readRecord(refused, std::string("epi_ModuleList via \"") + name + "\"",
                                 esm_IO_ASCII);
                }),
                ::testing::HasSubstr("read from data leaves the data directories"))
        << name;
  }
  // A list that refers to itself stops at the file nesting limit.
  put("self.emd", "epi_ModuleList via \"self.emd\"");
  EXPECT_THAT(ebs_errorOf([] {
                epi_ModuleList self;
                ebs_readRecord(self, "epi_ModuleList via \"self.emd\"", esm_IO_ASCII);
              }),
              ::testing::HasSubstr("more than 32 levels deep"));
  // So does one whose member refers back to the file.
  put("loop.emd",
      "epi_ModuleList epi_ModuleList version = 2.01 module list mode = SequentialProcessing "
      "epi_ModuleList via \"loop.emd\" end_of_list");
  EXPECT_THAT(ebs_errorOf([] {
                epi_ModuleList loop;
                ebs_readRecord(loop, "epi_ModuleList via \"loop.emd\"", esm_IO_ASCII);
              }),
              ::testing::HasSubstr("more than 32 levels deep"));
}

}  // namespace
