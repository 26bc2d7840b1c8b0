// The data channel: first in, first out through a ring of fixed capacity,
// copied or shared carriers, refilled nodes, assignment and its record.
#include "vision/zendrik_legacy/epi/DataChannel.h"

#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"

namespace data_channel_test {

class DataChannelTest : public ::testing::Test {
 protected:
  // Registers the classes once for the suite; epi_create below needs them.
  static void SetUpTestSuite() { epi_init(); }
};

// A carrier with the value in epi_USER1.
epi_CommonDCR carrierOf(int32 valueA, bool readyA = true) {
  epi_CommonDCR carrier;
  carrier.set(epi_USER1, ebs_IntObj(valueA));
  carrier.ready(readyA);
  return carrier;
}

int32 user1Of(const epi_CommonDCR& carrierA) {
  // Assumes the slot holds an ebs_IntObj, which carrierOf always puts there.
  return static_cast<const ebs_IntObj&>(carrierA.object(epi_USER1)).value();
}

TEST_F(DataChannelTest, DeliversTheOldestFirstAndDropsWhatDoesNotFit) {
  epi_DataChannel channel(2);
  EXPECT_EQ(channel.dataFlowType(), epi_DATA_CONTAINER);
  EXPECT_EQ(channel.versionNr(), 104);
  EXPECT_FALSE(static_cast<bool>(channel));
  // Capacity 2: 1 and 2 are stored, and 3 arrives at a full channel and is dropped.
  for (int32 value : {1, 2, 3}) channel.in(carrierOf(value));
  channel.in(carrierOf(4, false));  // not approved: not stored either
  EXPECT_TRUE(channel.bufferFull());
  EXPECT_TRUE(static_cast<bool>(channel));
  EXPECT_EQ(user1Of(channel[1]), 2);
  // Only indexes 0 and 1 are stored, so 2 is refused and the message names the range [0,1].
  EXPECT_EQ(ebs_errorOf([&] { channel[2]; }),
            "ert_RangeError epi_CommonDCR epi_DataChannel::operator[]( int32 indexA ) const: "
            "indexA = '2' is out of range [0,1]");

  epi_CommonDCR a = channel.out();
  EXPECT_TRUE(a.ready());
  EXPECT_EQ(user1Of(a), 1);
  EXPECT_EQ(channel.bufferSize(), 1);
  epi_CommonDCR b = channel.out();
  EXPECT_TRUE(b.ready());
  EXPECT_EQ(user1Of(b), 2);
  // The channel is empty now, so the carrier last delivered comes back with its ready bit cleared.
  epi_CommonDCR again = channel.out();
  EXPECT_FALSE(again.ready());
  EXPECT_EQ(user1Of(again), 2);
  EXPECT_TRUE(channel.bufferEmpty());
  EXPECT_EQ(user1Of(a), 1);  // delivered carriers keep their slots

  // Capacity 0 is always full; a new capacity drops what is stored, the
  // same one keeps it.
  epi_DataChannel none;
  none.in(carrierOf(5));
  EXPECT_TRUE(none.bufferFull());
  EXPECT_EQ(none.bufferSize(), 0);
  EXPECT_FALSE(none.out().ready());
  channel.in(carrierOf(6));
  // Same capacity: the stored carrier stays. Capacity 3 then drops it.
  channel.maxBufferSize(2);
  EXPECT_EQ(channel.bufferSize(), 1);
  channel.maxBufferSize(3);
  EXPECT_EQ(channel.bufferSize(), 0);
  EXPECT_EQ(channel.maxBufferSize(), 3);
  // A negative capacity is refused and leaves the capacity at 3.
  EXPECT_EQ(ebs_errorOf([&] { channel.maxBufferSize(-1); }),
            "ert_Error void epi_DataChannel::maxBufferSize( int32 sizeA ): sizeA = -1 < 0");
  EXPECT_EQ(channel.maxBufferSize(), 3);
}

TEST_F(DataChannelTest, CopiesOrSharesAndRefilledNodesHoldOnlyTheirNewSlots) {
  for (bool suppress : {false, true}) {
    SCOPED_TRACE(suppress);
    epi_DataChannel channel(2);
    channel.suppressCopy(suppress);
    epi_CommonDCR producer = carrierOf(1);
    producer.set(epi_TEMP_IMAGE, ebs_IntObj(9));
    channel.in(producer);
    // Changed after storing: a copied node keeps 1, while a shared node sees 2.
    producer.set(epi_USER1, ebs_IntObj(2));
    EXPECT_EQ(user1Of(channel[0]), suppress ? 2 : 1);
    // Temporary slots are stored only when the node shares the carrier's slot set.
    EXPECT_EQ(channel[0].contains(epi_TEMP_IMAGE), suppress);
    // A shared carrier leaves the module's own carrier a new empty set.
    EXPECT_EQ(channel.epi_Module::outDCR().contains(epi_USER1), !suppress);
  }

  // A node that held a dropped carrier: only the new carrier's slots.
  epi_CommonDCR first = carrierOf(1);
  first.set(epi_USER2, ebs_IntObj(5));
  epi_DataChannel refill(2);
  // Trace with 3 places: first goes to place 0, clear() sets readE to 1, 7 and 8 go to places 1
  // and 2, both are delivered, and 9 goes back to place 0.
  refill.in(first);
  refill.clear();
  EXPECT_TRUE(refill.bufferEmpty());
  refill.in(carrierOf(7));
  refill.in(carrierOf(8));
  EXPECT_EQ(user1Of(refill.out()), 7);
  EXPECT_EQ(user1Of(refill.out()), 8);
  refill.in(carrierOf(9));  // back in the first node
  EXPECT_EQ(user1Of(refill[0]), 9);
  // One slot, so the dropped carrier's epi_USER2 did not survive in the node.
  EXPECT_EQ(refill[0].slotSet().size(), 1);

  // Assignment passes copies through this channel's in(); suppressCopy is
  // not taken over.
  epi_DataChannel shared(3);
  shared.suppressCopy(true);
  shared.in(carrierOf(1));
  // Not approved, so it is not stored, and only 1 and 3 reach the assigned channel.
  shared.in(carrierOf(2, false));
  shared.in(carrierOf(3));
  epi_DataChannel assigned;
  static_cast<ebs_Object&>(assigned) = shared;
  EXPECT_FALSE(assigned.suppressCopy());
  EXPECT_EQ(assigned.maxBufferSize(), 3);
  ASSERT_EQ(assigned.bufferSize(), 2);
  EXPECT_EQ(user1Of(assigned[1]), 3);
  // The assigned channel copies, so its slot sets differ from the shared ones.
  EXPECT_NE(&assigned[0].slotSet(), &shared[0].slotSet());
  epi_CommonDCR notChannel;
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(assigned) = notChannel; }),
            "ert_Error ebs_Object& epi_DataChannel::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'epi_CommonDCR&' into 'epi_DataChannel&'");
  assigned.free();
  EXPECT_EQ(assigned.maxBufferSize(), 0);
}

TEST_F(DataChannelTest, RecordHoldsTheStoredCarriersOldestFirst) {
  epi_DataChannel channel(3);
  channel.moduleId(4);
  channel.in(carrierOf(1));
  channel.in(carrierOf(2));
  const std::string text = ebs_recordOf(channel, esm_IO_ASCII);
  EXPECT_EQ(text,
            "epi_DataChannel \nepi_Module version =    2.01 \nmodule id =             4\n"
            "process approved only = true\nmax buffer size = 3\nbuffer size =     2\n"
            "suppress copy =   false\n" +
                ebs_recordOf(channel[0], esm_IO_ASCII) + ebs_recordOf(channel[1], esm_IO_ASCII));
  // Past the first 6 bytes: module version 201 for 2.01, module id 4 and approved-only true, then
  // capacity 3, count 2 and suppressCopy false, then both carriers' records.
  EXPECT_EQ(ebs_recordOf(channel, esm_IO_BINARY).substr(6),
            ebs_rawBytes(int32{201}) + ebs_rawBytes(int32{4}) + std::string(1, '\1') +
                ebs_rawBytes(int32{3}) + ebs_rawBytes(int32{2}) + std::string(1, '\0') +
                ebs_recordOf(channel[0], esm_IO_BINARY) + ebs_recordOf(channel[1], esm_IO_BINARY));
  ebs_ObjectPtr back = ebs_expectRoundTrip(channel);
  const epi_DataChannel& read = static_cast<const epi_DataChannel&>(*back);
  EXPECT_EQ(user1Of(read[1]), 2);

  // Stored carriers read back go through in(): an unapproved one is left
  // out by a channel that takes approved carriers only.
  std::string unapproved = text;
  // Clears the top status bit of the last stored carrier: 0X81000000 becomes 0X1000000.
  unapproved.replace(unapproved.rfind("0X81000000"), 10, "0X1000000");
  epi_DataChannel reader;
  ebs_readRecord(reader, unapproved, esm_IO_ASCII);
  EXPECT_EQ(reader.bufferSize(), 1);
  EXPECT_EQ(user1Of(reader[0]), 1);

  // Each entry gives the text to find, its replacement and a piece of the expected error.
  ebs_expectEditsRefused(channel, {{"max buffer size = 3", "max buffer size = -1", "is not in"},
                                   {"max buffer size = 3", "max buffer size = 99999999",
                                    "is not in"},
                                   {"buffer size =     2", "buffer size = -2",
                                    "): buffer size -2 is negative"},
                                   {"suppress copy", "suppress kopy", "suppress copy ="}});
  const std::string binary = ebs_recordOf(channel, esm_IO_BINARY);
  epi_DataChannel tooMany;
  // Keeps 6 bytes plus the 9-byte module block and the 4-byte capacity, then replaces the 4-byte
  // count with 1000000. The error leaves tooMany at capacity 0.
  std::string inflated = binary.substr(0, 6 + 9 + 4) + ebs_rawBytes(int32{1000000}) +
                         binary.substr(6 + 9 + 8);
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(tooMany, inflated, esm_IO_BINARY); }), "no error");
  EXPECT_EQ(tooMany.maxBufferSize(), 0);

  ebs_ObjectPtr made;
  // Builds the channel from its class id alone, through the registry filled by epi_init.
  made.adopt(epi_create(0xB005));
  EXPECT_STREQ(made->pid().name(), "epi_DataChannel");
}

}  // namespace data_channel_test
