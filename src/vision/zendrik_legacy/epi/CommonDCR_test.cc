/*
 * Checks epi_CommonDCR through its public members only: each test builds its own carriers, sets
 * slots, then compares results, full error texts, ASCII records and logged drawing calls. Error
 * texts are caught by ebs_errorOf as the error class name, a blank and the message, so a changed
 * message wording breaks these tests. epi_init runs once for the whole suite before any carrier is
 * made, and intIn is the one shared helper. Slot ids show up in messages and records as decimal
 * numbers, for example 45065 for epi_USER1 and 45073 for epi_IMAGE_ID.
 */
#include "vision/zendrik_legacy/epi/CommonDCR.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/IdCue.h"

namespace {

// Tests run after SetUpTestSuite, so every test sees the effects of the single epi_init call.
class CommonDCRTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { epi_init(); }
};

// The slot must exist and hold an object, else object() raises; static_cast does no class check,
// so callers pass only slots set to an ebs_IntObj.
int32 intIn(const epi_CommonDCR& carrierA, uint32 idA) {
  return static_cast<const ebs_IntObj&>(carrierA.object(idA)).value();
}

TEST_F(CommonDCRTest, NewCarrierIsEmptyNotReadyAndAnswersItsFallbacks) {
  epi_CommonDCR carrier;
  EXPECT_FALSE(carrier.ready());
  // The bool conversion answers false for this carrier, as ready() does.
  EXPECT_FALSE(static_cast<bool>(carrier));
  EXPECT_EQ(carrier.slotSet().size(), 0);
  // A new carrier writes only CURRENT_IDS_BIT in its status word, and an empty ebs_ObjectSet
  // writes just end_of_list.
  EXPECT_EQ(ebs_recordOf(carrier, esm_IO_ASCII),
            "epi_CommonDCR status = 0X1000000\nebs_ObjectSet end_of_list\n");
  // status() differs from the stored word in bit 0x40000000: stored 0x01000000 is reported as
  // 0x41000000 while not ready, and after ready(true) stored 0x81000000 is reported unchanged.
  EXPECT_EQ(carrier.status().bits(), 0x41000000u);
  EXPECT_EQ(carrier.trackID(), -1);
  EXPECT_EQ(carrier.numberOfNodes(), 0);
  EXPECT_EQ(carrier.classConfidence(0), -1.0f);
  EXPECT_EQ(carrier.classConfidence(7), -1.0f);
  // Each getter pairs with its full message; on an empty carrier neither the own slot nor the
  // epi_MAIN_IMAGE_INFO record exists, so all six raise ert_Error.
  const std::pair<std::function<void()>, const char*> getters[] = {
      {[&] { carrier.imageID(); },
       "int32 epi_CommonDCR::imageID() const: no image id information found"},
      {[&] { carrier.imageNr(); }, "int32 epi_CommonDCR::imageNr() const: no image info available"},
      {[&] { carrier.imageTag(); },
       "const ebs_String& epi_CommonDCR::imageTag() const: no image tag information availabe"},
      {[&] { carrier.confidence(); },
       "float epi_CommonDCR::confidence() const: no image info or confidence object available"},
      {[&] { carrier.acquisitionTime(); },
       "double epi_CommonDCR::acquisitionTime() const: no image info or acquisition time object "
       "available"},
      {[&] { carrier.boundingBox(); },
       "const ets_FloatRect& epi_CommonDCR::boundingBox() const: no bounding box available"},
  };
  for (const auto& getter : getters) {
    EXPECT_EQ(ebs_errorOf(getter.first), std::string("ert_Error ") + getter.second);
  }
  EXPECT_EQ(carrier.getUserData(nullptr, 10), 0u);
  // An absent slot raises the slot set's own error, not a carrier message; 45065 is epi_USER1's
  // id.
  EXPECT_EQ(ebs_errorOf([&] { carrier.object(epi_USER1); }),
            "ert_Error ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): id '45065' is not "
            "contained");
  carrier.ready(true);
  EXPECT_TRUE(carrier.ready());
  EXPECT_EQ(carrier.status().bits(), 0x81000000u);
}

TEST_F(CommonDCRTest, ScalarsLiveInTheirSlotsAndInTheImageRecord) {
  epi_CommonDCR carrier;
  // The setter writes both the epi_CONFIDENCE slot and a newly made image record, so after the
  // slot is removed the getter still finds 0.5 in the record.
  carrier.confidence(0.5f);
  EXPECT_TRUE(carrier.contains(epi_MAIN_IMAGE_INFO));
  EXPECT_TRUE(carrier.contains(epi_CONFIDENCE));
  EXPECT_EQ(carrier.imageInfo(epi_MAIN_IMAGE_INFO).confidenceE, 0.5);
  carrier.remove(epi_CONFIDENCE);
  EXPECT_EQ(carrier.confidence(), 0.5f);

  carrier.set(epi_MAIN_VISUAL_CUE, evc_IdCue());
  // The id setter also reaches an evc_IdCue held in epi_MAIN_VISUAL_CUE, as the next check shows.
  carrier.imageID(12);
  EXPECT_EQ(static_cast<const evc_IdCue&>(carrier.object(epi_MAIN_VISUAL_CUE)).id(), 12);
  carrier.remove(epi_MAIN_VISUAL_CUE);
  carrier.imageNr(3);
  carrier.imageTag("frame");
  carrier.acquisitionTime(1500.25);
  EXPECT_EQ(carrier.imageID(), 12);
  EXPECT_EQ(carrier.imageNr(), 3);
  EXPECT_STREQ(carrier.imageTag().cStr(), "frame");
  EXPECT_EQ(carrier.acquisitionTime(), 1500.25);
  // The slots win over the record.
  carrier.set(epi_IMAGE_ID, ebs_IntObj(13));
  carrier.set(epi_IMAGE_TAG, ebs_StringObj("own"));
  carrier.set(epi_ACQUISITION_TIME, ebs_DoubleObj(7));
  EXPECT_EQ(carrier.imageID(), 13);
  EXPECT_STREQ(carrier.imageTag().cStr(), "own");
  EXPECT_EQ(carrier.acquisitionTime(), 7);
  // Own slots shadow but do not overwrite the record: it still holds id 12 and time 1500.25 while
  // the slots say 13 and 7.
  const eim_ImageInfo& info = carrier.imageInfo(epi_MAIN_IMAGE_INFO);
  EXPECT_EQ(info.idE, 12);
  EXPECT_EQ(info.acquisitionTimeE.seconds(), 1500.25);
  // With the own slots gone the getters fall back to the record again.
  for (uint32 id : {epi_IMAGE_ID, epi_IMAGE_TAG, epi_ACQUISITION_TIME}) carrier.remove(id);
  EXPECT_EQ(carrier.imageID(), 12);
  EXPECT_STREQ(carrier.imageTag().cStr(), "frame");

  // A record of another class is refused, and replaced by the setters.
  carrier.set(epi_MAIN_IMAGE_INFO, ebs_IntObj(1));
  // imageNr reads through imageInfo(), so the record's class check gives imageInfo's message.
  EXPECT_EQ(ebs_errorOf([&] { carrier.imageNr(); }),
            "ert_Error const eim_ImageInfo& epi_CommonDCR::imageInfo( uint32 dcrIDA ) const: "
            "inproper object pid 'ebs_IntObj' does not match");
  // The setter replaces the ebs_IntObj with a fresh record instead of raising.
  carrier.imageNr(4);
  EXPECT_EQ(carrier.imageNr(), 4);
  carrier.acquisitionTime(1500.25);  // a time whose text form is exact
  // An acquisition record is not an eim_Image, so image() refuses the slot even though it holds an
  // object.
  EXPECT_EQ(ebs_errorOf([&] { carrier.image(epi_MAIN_IMAGE_INFO); }),
            "ert_Error eim_Image& epi_CommonDCR::image( uint32 dcrIDA ): inproper object pid "
            "'eim_ImageInfo' does not match");

  // boundingBox reads an ets_FloatRect object directly; the ets_FloatRectObj wrapper set next is a
  // different class and is refused.
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(1, 2, 3, 4));
  EXPECT_EQ(carrier.boundingBox().vecMaxE.yE, 4);
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRectObj(ets_FloatRect(1, 2, 3, 4)));
  EXPECT_EQ(ebs_errorOf([&] { carrier.boundingBox(); }),
            "ert_Error const ets_FloatRect& epi_CommonDCR::boundingBox() const: inproper object "
            "pid 'ets_FloatRectObj' does not match");
  ebs_expectRoundTrip(carrier);
}

TEST_F(CommonDCRTest, NodesComeFromTheMainSpatialGraph) {
  epi_CommonDCR carrier;
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 3; ++i) {
    graph.addNode();
    // Node i sits at (10i, 5 + i, 7); nodePosition(1) returns only x and y, giving (10, 6).
    graph.position(i, ets_Float3DVec(10.0f * i, 5.0f + i, 7));
  }
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
  EXPECT_EQ(carrier.numberOfNodes(), 3);
  ets_Float2DVec second = carrier.nodePosition(1);
  EXPECT_EQ(second.xE, 10);
  EXPECT_EQ(second.yE, 6);
  // With three nodes the valid range is [0,2]; both -1 and 3 fall outside it and raise
  // ert_RangeError.
  for (int32 index : {-1, 3}) {
    EXPECT_EQ(ebs_errorOf([&] { carrier.nodePosition(index); }),
              "ert_RangeError ets_Float2DVec epi_CommonDCR::nodePosition( int32 indexA ) const: "
              "indexA = " +
                  std::to_string(index) + " is out of range [0,2]");
  }
  // A spatial graph also passes graph()'s class check, and both return the same object.
  EXPECT_EQ(&carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH), &carrier.graph(epi_MAIN_SPATIAL_GRAPH));
  // An empty graph gives a plain ert_Error rather than a range error.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
  EXPECT_EQ(ebs_errorOf([&] { carrier.nodePosition(0); }),
            "ert_Error ets_Float2DVec epi_CommonDCR::nodePosition( int32 indexA ) const: no nodes "
            "available");
  // numberOfNodes answers 0 only when the slot is absent; an object of another class raises.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, ebs_IntObj(3));
  EXPECT_EQ(ebs_errorOf([&] { carrier.numberOfNodes(); }),
            "ert_Error int32 epi_CommonDCR::numberOfNodes() const: inproper object pid "
            "'ebs_IntObj' does not match");
  EXPECT_EQ(ebs_errorOf([&] { carrier.graph(epi_MAIN_SPATIAL_GRAPH); }),
            "ert_Error egp_Graph& epi_CommonDCR::graph( uint32 dcrIDA ): inproper object pid "
            "'ebs_IntObj' does not match");
}

TEST_F(CommonDCRTest, RecordBoxesAreDrawnAsThreeOutlines) {
  epi_CommonDCR carrier;
  eim_ImageInfo info;
  // At offset (100, 200) the box corners land on (110, 220) and (130, 240): the fractions of 10.7
  // and 40.2 are dropped, not rounded. The white ring lies one pixel outside the red outline and
  // the outer red ring two pixels outside, each closed by four lines and ended by a flush.
  info.boundingBoxE = ets_FloatRect(10.7f, 20, 30, 40.2f);
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  egr_TestGraphics target;
  carrier.paint(target, 100, 200);
  const std::vector<std::string> expected = {"color 255 0 0",        "line 110 220 130 220",
                                             "line 130 220 130 240", "line 130 240 110 240",
                                             "line 110 240 110 220", "color 255 255 255",
                                             "line 109 219 131 219", "line 131 219 131 241",
                                             "line 131 241 109 241", "line 109 241 109 219",
                                             "color 255 0 0",        "line 108 218 132 218",
                                             "line 132 218 132 242", "line 132 242 108 242",
                                             "line 108 242 108 218", "flush"};
  EXPECT_EQ(target.log(), expected);
  // A graph is drawn (as far as the graph class can) instead of the box; a
  // zero box is not drawn.
  target.clear();
  egp_SpatialGraph graph;
  graph.addNode();
  carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
  // Drawing a one-node graph may raise, so the call is wrapped; the check is only that the
  // record's box was not drawn while a graph exists.
  ebs_errorOf([&] { carrier.paint(target, 100, 200); });
  EXPECT_EQ(std::count(target.log().begin(), target.log().end(), "line 110 220 130 220"), 0);
  target.clear();
  carrier.remove(epi_MAIN_SPATIAL_GRAPH);
  // Minimum and maximum x are both 5, so the box has zero width; paint then logs nothing at all,
  // not even a flush.
  carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE = ets_FloatRect(5, 5, 5, 9);
  carrier.paint(target, 0, 0);
  EXPECT_TRUE(target.log().empty());
}

TEST_F(CommonDCRTest, SetRefusesTheUnusedIdAndKeepsExactClasses) {
  epi_CommonDCR carrier;
  // 0xB000 is the id the message calls epi_UNUSED; both set overloads refuse it before inserting,
  // so the slot stays absent.
  EXPECT_EQ(ebs_errorOf([&] { carrier.set(0xB000); }),
            "ert_Error ebs_ObjectRef& epi_CommonDCR::set( uint32 dcrIdA ): attempt to set drc id "
            "epi_UNUSED");
  EXPECT_EQ(ebs_errorOf([&] { carrier.set(0xB000, ebs_IntObj(1)); }),
            "ert_Error ebs_Object& epi_CommonDCR::set( uint32 dcrIDA, ebs_ClassId pidA ): attempt "
            "to set drc id epi_UNUSED");
  EXPECT_FALSE(carrier.contains(0xB000));

  ebs_Object& held = carrier.set(epi_USER2, ebs_IntObj(5));
  // Same class: the held object receives the value, so its address is unchanged.
  EXPECT_EQ(&carrier.set(epi_USER2, ebs_IntObj(6)), &held);  // same class: assigned in place
  EXPECT_EQ(intIn(carrier, epi_USER2), 6);
  // A derived class (string-keyed set, registered under ebs_ObjectArr) is
  // replaced by a new object of exactly the requested class.
  carrier.set(epi_USER3, ebs_ObjectSSet());
  // set by class id compares ids exactly, so the derived ebs_ObjectSSet is replaced by a new
  // object of exactly ebs_ObjectArr.
  ebs_Object& replaced = carrier.set(epi_USER3, ebs_ObjectArr().pid());
  EXPECT_STREQ(replaced.pid().name(), "ebs_ObjectArr");

  ebs_ObjectPtr shared;
  // The counted pointer adopts the new object, and insert makes the slot share it, which the
  // address check confirms.
  shared.adopt(new ebs_IntObj(9));
  carrier.insert(epi_IMAGE_ID, shared);
  EXPECT_EQ(&carrier.object(epi_IMAGE_ID), shared.ptr());
  // Inserting into an existing slot raises the set's error with epi_IMAGE_ID's number, 45073.
  EXPECT_EQ(ebs_errorOf([&] { carrier.insert(epi_IMAGE_ID, shared); }),
            "ert_Error int32 ebs_ObjectSet::addId( int32 idA ): id = 45073 is already in use");
}

TEST_F(CommonDCRTest, AssignedCarriersShareSlotsUntilOneIsFreed) {
  epi_CommonDCR first;
  first.set(epi_USER1, ebs_IntObj(1));
  first.ready(true);
  epi_CommonDCR second;
  // Both assignment and copy construction share first's set, so a slot written through second is
  // visible through first and third.
  second = first;
  epi_CommonDCR third(first);
  EXPECT_TRUE(second.ready());
  second.set(epi_USER2, ebs_IntObj(2));
  EXPECT_EQ(intIn(first, epi_USER2), 2);
  EXPECT_EQ(intIn(third, epi_USER2), 2);

  // free() detaches only second: first keeps epi_USER1 and epi_USER2 and stays ready.
  second.free();
  EXPECT_FALSE(second.ready());
  EXPECT_EQ(second.slotSet().size(), 0);
  EXPECT_EQ(first.slotSet().size(), 2);
  EXPECT_TRUE(first.ready());
}

TEST_F(CommonDCRTest, CopySkipsTemporarySlotsAndKeepsTheTargetsOwn) {
  epi_CommonDCR source;
  source.set(epi_USER1, ebs_IntObj(1));
  source.set(epi_TOOLKIT_GRAPH, ebs_IntObj(2));
  source.ready(true);
  epi_CommonDCR target;
  target.set(epi_USER3, ebs_IntObj(3));
  // copy() takes the source's status, so target becomes ready; epi_USER1 is copied to a new
  // object, the temporary epi_TOOLKIT_GRAPH is skipped, and target's own epi_USER3 stays.
  target.copy(source);
  EXPECT_TRUE(target.ready());
  EXPECT_EQ(intIn(target, epi_USER1), 1);
  EXPECT_NE(&target.object(epi_USER1), &source.object(epi_USER1));
  EXPECT_FALSE(target.contains(epi_TOOLKIT_GRAPH));
  EXPECT_EQ(intIn(target, epi_USER3), 3);

  // Assignment from an ebs_Object and construction from one copy as well.
  epi_CommonDCR assigned;
  // Assignment through ebs_Object& dispatches to the carrier's operator=(const ebs_Object&), which
  // copies; each result holds only epi_USER1, one slot.
  static_cast<ebs_Object&>(assigned) = static_cast<const ebs_Object&>(source);
  epi_CommonDCR constructed(static_cast<const ebs_Object&>(source));
  for (const epi_CommonDCR* copy : {&assigned, &constructed}) {
    EXPECT_EQ(copy->slotSet().size(), 1);
    EXPECT_NE(&copy->object(epi_USER1), &source.object(epi_USER1));
  }

  // A carrier sharing the source's set gets a set of its own first; a copy
  // onto itself changes nothing.
  epi_CommonDCR sharing(source);
  sharing.copy(source);
  EXPECT_NE(&sharing.slotSet(), &source.slotSet());
  EXPECT_EQ(sharing.slotSet().size(), 1);
  // The self-copy leaves the temporary slot in place, so source still counts two slots.
  source.copy(source);
  EXPECT_EQ(source.slotSet().size(), 2);
  // copy and operator= refuse a non-carrier with different messages.
  EXPECT_EQ(ebs_errorOf([&] { target.copy(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& epi_CommonDCR::copy( const ebs_Object& objectA ): cannot copy "
            "object 'ebs_IntObj'");
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(target) = ebs_IntObj(1); }),
            "ert_Error ebs_Object& epi_CommonDCR::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_IntObj&' into 'epi_CommonDCR&'");
}

TEST_F(CommonDCRTest, RecordsLeaveTemporarySlotsOut) {
  epi_CommonDCR carrier;
  carrier.set(epi_USER1, ebs_IntObj(7));
  carrier.set(epi_TEMP_IMAGE, ebs_IntObj(8));
  carrier.ready(true);
  std::string text = ebs_recordOf(carrier, esm_IO_ASCII);
  // The record writes the stored word (0X81000000, bit 0x40000000 absent) and only epi_USER1;
  // epi_TEMP_IMAGE stays in the carrier itself.
  EXPECT_EQ(text,
            "epi_CommonDCR status = 0X81000000\nebs_ObjectSet id = 45065\nebs_ObjectRef to "
            "ebs_IntObj 7 \nend_of_list\n");
  EXPECT_TRUE(carrier.contains(epi_TEMP_IMAGE));
  // The carrier read back from the record keeps ready but lacks the temporary slot.
  ebs_ObjectPtr back = ebs_expectRoundTrip(carrier);
  const epi_CommonDCR& read = static_cast<const epi_CommonDCR&>(*back);
  EXPECT_TRUE(read.ready());
  EXPECT_FALSE(read.contains(epi_TEMP_IMAGE));
  EXPECT_EQ(intIn(read, epi_USER1), 7);

  // A hand-typed record; the slots read into the set the carrier shares.
  epi_CommonDCR reader;
  epi_CommonDCR sharer(reader);
  // The slots are read into the set reader shares with sharer; 45074 is epi_CONFIDENCE, and a
  // status without the ready bit leaves the reader not ready.
  ebs_readRecord(reader,
                 "epi_CommonDCR status = 0X1000000 ebs_ObjectSet { id = 45074 ebs_ObjectRef to "
                 "ebs_FloatObj 0.25 }",
                 esm_IO_ASCII);
  EXPECT_FALSE(reader.ready());
  EXPECT_FLOAT_EQ(sharer.confidence(), 0.25f);
}

TEST_F(CommonDCRTest, SlotReadersRefuseEmptySlotsAndOtherClasses) {
  epi_CommonDCR carrier;
  carrier.set(epi_TRACK_ID, ebs_IntObj(4));
  EXPECT_EQ(carrier.trackID(), 4);
  carrier.set(epi_TRACK_ID, ebs_FloatObj(4));
  EXPECT_EQ(ebs_errorOf([&] { carrier.trackID(); }),
            "ert_Error int32 epi_CommonDCR::trackID() const: inproper object pid 'ebs_FloatObj' "
            "does not match");
  // The reference is emptied while the slot stays, so the class check reports 'NULL'.
  carrier.set(epi_TRACK_ID).free();
  EXPECT_EQ(ebs_errorOf([&] { carrier.trackID(); }),
            "ert_Error int32 epi_CommonDCR::trackID() const: inproper object pid 'NULL' does not "
            "match");
  carrier.set(epi_CONFIDENCE, ebs_IntObj(1));
  EXPECT_EQ(ebs_errorOf([&] { carrier.confidence(); }),
            "ert_Error float epi_CommonDCR::confidence() const: inproper object pid 'ebs_IntObj' "
            "does not match");
  carrier.set(epi_USER_DATA, ebs_IntObj(1));
  char buffer[4];
  EXPECT_EQ(ebs_errorOf([&] { carrier.getUserData(buffer, 4); }),
            "ert_Error uint32 epi_CommonDCR::getUserData( void* dataPtrA, uint32 sizeA ) const: "
            "inproper object pid 'ebs_IntObj' does not match");
  // object() on a present but empty slot gives its own message with the id, 45079 for
  // epi_TRACK_ID.
  EXPECT_EQ(ebs_errorOf([&] { carrier.object(epi_TRACK_ID); }),
            "ert_Error ebs_Object& epi_CommonDCR::object( uint32 dcrIdA ): element 45079 holds no "
            "object");
}

TEST_F(CommonDCRTest, ClassConfidencesComeFromTheClassInfoSet) {
  epi_CommonDCR carrier;
  ebs_ObjectSet classes;
  // Key 3 holds a float, key 4 an int, and key 5 is absent, so the lookups give 0.75, an error and
  // -1.
  classes.insert(3, ebs_FloatObj(0.75f));
  classes.insert(4, ebs_IntObj(1));
  carrier.set(epi_CLASS_INFO, classes);
  EXPECT_EQ(carrier.classConfidence(3), 0.75f);
  EXPECT_EQ(carrier.classConfidence(5), -1.0f);
  EXPECT_EQ(ebs_errorOf([&] { carrier.classConfidence(4); }),
            "ert_Error float epi_CommonDCR::classConfidence( epi_ObjectClassId classTypeA ):\n"
            "Invalid object 'ebs_IntObj' attached to requested class type");
  // A epi_CLASS_INFO slot that is not an ebs_ObjectSet raises a message different from a bad
  // key's.
  carrier.set(epi_CLASS_INFO, ebs_IntObj(1));
  EXPECT_EQ(ebs_errorOf([&] { carrier.classConfidence(3); }),
            "ert_Error float epi_CommonDCR::classConfidence( epi_ObjectClassId classTypeA ):\n"
            "The associated object to epi_CLASS_INFO is 'ebs_IntObj' but must be ebs_ObjectSet");
}

TEST_F(CommonDCRTest, UserDataIsCopiedInAndOut) {
  epi_CommonDCR carrier;
  const char data[] = "abcdef";
  // The six bytes are stored without the terminating zero, and storing sets the ready bit.
  carrier.putUserData(data, 6);
  EXPECT_TRUE(carrier.ready());
  char small[4] = {0, 0, 0, 0};
  // Only the four bytes that fit are copied, and the count returned is 4.
  EXPECT_EQ(carrier.getUserData(small, 4), 4u);
  EXPECT_EQ(std::string(small, 4), "abcd");
  // The buffer is zeroed first, so the six copied bytes end in a zero and compare as a C string.
  char large[16] = {};
  EXPECT_EQ(carrier.getUserData(large, 16), 6u);
  EXPECT_STREQ(large, "abcdef");
  EXPECT_STREQ(carrier.object(epi_USER_DATA).pid().name(), "ebs_ByteArr");
}

TEST_F(CommonDCRTest, DetectionResetRemovesThePerDetectionSlots) {
  epi_CommonDCR carrier;
  const uint32 kept[] = {epi_MAIN_BYTE_IMAGE,      epi_IMAGE_ID,  epi_CONFIDENCE, epi_USER_DATA,
                         epi_TOOLKIT_BOUNDING_BOX, epi_TEMP_IMAGE};
  const uint32 removed[] = {epi_MAIN_SPATIAL_GRAPH, epi_TOOLKIT_GRAPH, epi_POSE_INFO,
                            epi_CLASS_INFO,         epi_PRE_CUE,       epi_MAIN_VISUAL_CUE,
                            epi_CLASS_TYPE,         epi_CLASS_VALUE,   epi_AGE,
                            epi_LIGHT_INFO,         epi_LM_ID,         epi_ATTRIBUTES,
                            epi_SURFACE_GRAPH};
  // Both lists are filled with ebs_IntObj; detectionReset must remove by id without looking at the
  // class.
  for (uint32 id : kept) carrier.set(id, ebs_IntObj(1));
  for (uint32 id : removed) carrier.set(id, ebs_IntObj(2));
  epi_CommonDCR::detectionReset(carrier.slotSet());
  for (uint32 id : kept) EXPECT_TRUE(carrier.contains(id)) << id;
  for (uint32 id : removed) EXPECT_FALSE(carrier.contains(id)) << id;
  // A second reset finds none of its slots and raises nothing; the six kept slots remain.
  epi_CommonDCR::detectionReset(carrier.slotSet());
  EXPECT_EQ(carrier.slotSet().size(), 6);

  esm_OutMemStream out(esm_IO_ASCII);
  // An empty slot is added so the listing shows "NULL" for it.
  carrier.set(epi_USER1);
  epi_status(carrier, out);
  // Seven lines, the six kept slots plus the empty epi_USER1 (45065), listed in ascending id
  // order.
  EXPECT_EQ(std::string(static_cast<const char*>(out.memPtr()), out.size()),
            "45057 ebs_IntObj\n45064 ebs_IntObj\n45065 NULL\n45073 ebs_IntObj\n45074 "
            "ebs_IntObj\n45569 ebs_IntObj\n45600 ebs_IntObj\n");
}

}  // namespace
