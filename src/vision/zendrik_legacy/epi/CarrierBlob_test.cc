// The carrier's memory blob (bytes typed from the format, damaged blobs,
// confined payloads) and the old slot ids with the old carrier form.
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/CopyCnv.h"
#include "vision/zendrik_legacy/epi/OldDCRID.h"

namespace carrier_blob_test {
namespace {

// The suite setup runs epi_init once, before any test builds or reads a carrier.
class CarrierBlobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { epi_init(); }
};

// Writes the carrier into a buffer of exactly writeToMemSize bytes and expects writeToMem to
// report that whole count as written.
std::string blobOf(const epi_CommonDCR& carrierA) {
  std::string bytes(static_cast<size_t>(carrierA.writeToMemSize()), '\0');
  EXPECT_EQ(carrierA.writeToMem(&bytes[0], static_cast<int32>(bytes.size())),
            static_cast<int32>(bytes.size()));
  return bytes;
}

// A blob around the payload, its header typed from the format.
std::string blobAround(const std::string& payloadA) {
  // The header is three 4-byte fields, 12 bytes in all: the blob size counting the header, the
  // identifier value and the byte sum of the payload alone. The sum wraps modulo 2^32.
  uint32 sum = 0;
  for (unsigned char byte : payloadA) sum += byte;
  return ebs_rawBytes(static_cast<int32>(payloadA.size() + 12)) + ebs_rawBytes(0xCDC0CDC1u) +
         ebs_rawBytes(sum) + payloadA;
}

// Reads into a fresh carrier, with sizeA as the memory size handed over, and returns the error
// text the read raises.
std::string readError(const std::string& blobA, int32 sizeA) {
  epi_CommonDCR carrier;
  return ebs_errorOf([&] { carrier.readFromMem(blobA.data(), sizeA); });
}

// Every error from readFromMem starts with this function line.
const char kReadFromMem[] =
    "ert_Error int32 epi_CommonDCR::readFromMem( const void* memPtrA, int32 memSizeInBytesA ):\n";

TEST_F(CarrierBlobTest, AnEmptyCarrierIsThirtyEightBytes) {
  const unsigned char expected[] = {
      0x26, 0, 0, 0, 0xC1, 0xCD, 0xC0, 0xCD, 233, 0, 0, 0,       // size, identifier, sum
      0, 4, 0x02, 0xB0, 0, 0, 0, 0, 0, 1,                        // carrier, status word
      0, 4, 0x20, 0, 0, 0, 0, 4, 0x0A, 0, 0, 0, 0, 0, 0, 0};     // slot set, no ids
  epi_CommonDCR carrier;
  // The size of an empty carrier is fixed, and writeToMemSize agrees with the bytes actually
  // written.
  EXPECT_EQ(carrier.writeToMemSize(), 38);
  EXPECT_EQ(blobOf(carrier), std::string(reinterpret_cast<const char*>(expected), 38));

  // One byte short, the write is refused and the buffer keeps all its 'x' bytes, so nothing is
  // written partway. A negative size gets the same refusal.
  std::string buffer(37, 'x');
  EXPECT_EQ(ebs_errorOf([&] { carrier.writeToMem(&buffer[0], 37); }),
            "ert_Error int32 epi_CommonDCR::writeToMem( void* memPtrA, int32 memSizeInBytesA ) "
            "const:\nInsufficient memory allocated (memSizeInBytesA = 37); required is at least 38 "
            "bytes\n");
  EXPECT_EQ(buffer, std::string(37, 'x'));
  EXPECT_NE(ebs_errorOf([&] { carrier.writeToMem(&buffer[0], -1); })
                .find("Insufficient memory allocated (memSizeInBytesA = -1)"),
            std::string::npos);
}

TEST_F(CarrierBlobTest, ACarrierComesBackWithoutItsTemporarySlotsAndTrailingBytesIgnored) {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, eim_ByteImage(3, 2, false));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{4, 1, 2, 3}}));
  carrier.set(epi_USER1, ebs_IntObj(7));
  // A temporary slot is never written, so the read-back carrier lacks it.
  carrier.set(epi_TEMP_IMAGE, eim_ByteImage(1, 1, false));
  carrier.ready(true);
  const std::string blob = blobOf(carrier);
  // The read returns the blob's own size, not the larger memory size, so the trailing bytes play
  // no part.
  const std::string padded = blob + "trailing bytes";

  epi_CommonDCR back;
  // This slot, set before reading, must be gone afterwards, since the read replaces the carrier's
  // slots instead of merging into them.
  back.set(epi_USER2, ebs_IntObj(1));
  EXPECT_EQ(back.readFromMem(padded.data(), static_cast<int32>(padded.size())),
            static_cast<int32>(blob.size()));
  EXPECT_TRUE(back.ready());
  EXPECT_FALSE(back.contains(epi_TEMP_IMAGE));
  EXPECT_FALSE(back.contains(epi_USER2));
  EXPECT_EQ(static_cast<const ebs_IntObj&>(back.object(epi_USER1)).value(), 7);
  EXPECT_EQ(back.image(epi_MAIN_BYTE_IMAGE).width(), 3);
  // Writing the read-back carrier gives the very same bytes, ready flag included.
  EXPECT_EQ(blobOf(back), blob);
}

TEST_F(CarrierBlobTest, DamagedBlobsAreRefusedBeforeTheCarrierChanges) {
  epi_CommonDCR source;
  source.set(epi_USER1, ebs_IntObj(7));
  const std::string blob = blobOf(source);
  const int32 size = static_cast<int32>(blob.size());
  // Replaces the leading size field and keeps the rest of the blob.
  auto withSize = [&](int32 sizeA) { return ebs_rawBytes(sizeA) + blob.substr(4); };
  std::string flipped = blob;
  // Byte 20 lies in the payload, past the 12 header bytes, so only the checksum is off.
  flipped[20] = static_cast<char>(flipped[20] ^ 0x10);
  std::string otherId = blob;
  // This is the first byte of the identifier field.
  otherId[4] = 0x00;
  struct Case {
    std::string blob;
    int32 size;
    std::string message;
  };
  const std::string sizeError = std::string(kReadFromMem) + "Memory size mismatch (size of data block = ";
  // Sizes -1 and 11 are below the 12 header bytes. The last case declares the true size but hands
  // over one byte less memory, and its message quotes the declared size.
  const Case cases[] = {
      {flipped, size, std::string(kReadFromMem) + "Checksum incorrect. Input data is corrupt.\n"},
      {otherId, size, std::string(kReadFromMem) + "Identifier mismatch. Input data is corrupt.\n"},
      {withSize(-1), size, sizeError + "-1) data might be corrupt\n"},
      {withSize(11), size, sizeError + "11) data might be corrupt\n"},
      {blob, size - 1, sizeError + std::to_string(size) + ") data might be corrupt\n"},
  };
  for (const Case& c : cases) {
    // Each case reads into a carrier holding epi_USER2. Afterwards it still holds it and has
    // gained no epi_USER1, so a refused blob leaves the carrier as it was.
    epi_CommonDCR carrier;
    carrier.set(epi_USER2, ebs_IntObj(3));
    EXPECT_EQ(ebs_errorOf([&] { carrier.readFromMem(c.blob.data(), c.size); }), c.message);
    EXPECT_TRUE(carrier.contains(epi_USER2));
    EXPECT_FALSE(carrier.contains(epi_USER1));
  }
  // Eleven bytes of memory cannot hold the header, and the read fails while taking its binary
  // values.
  EXPECT_NE(readError(blob, 11).find("could not read binary value"), std::string::npos);
}

TEST_F(CarrierBlobTest, APayloadHoldsPlainDataOnly) {
  // A module in a slot, and a reference that names a file.
  epi_CommonDCR withModule;
  // A module object is written as slot content, and reading it back is refused by its class. A
  // memory size of 1000 exceeds the blob, which the read allows.
  withModule.set(epi_USER1, epi_CopyCnv());
  EXPECT_EQ(readError(blobOf(withModule), 1000),
            std::string(kReadFromMem) + "objects of class 'epi_CopyCnv' may not be read here");

  // Built by hand in the layout of the empty-carrier table: the carrier, the status word, a slot
  // set with the single id epi_USER1, then a slot reference followed by the text 'face.bin' and
  // its terminating zero.
  std::string payload = std::string("\0\4\x02\xB0\0\0", 6) + ebs_rawBytes(0x1000000u) +
                        std::string("\0\4\x20\0\0\0\0\4\x0A\0\0\0", 12) + ebs_rawBytes(1) +
                        ebs_rawBytes(static_cast<int32>(epi_USER1)) +
                        std::string("\0\4\x18\0\0\0\1\1", 8) + "face.bin" + std::string(1, '\0');
  std::string blob = blobAround(payload);
  EXPECT_EQ(readError(blob, static_cast<int32>(blob.size())),
            std::string(kReadFromMem) + "the data may not refer to files (found 'face.bin')");
}

TEST_F(CarrierBlobTest, OldIdsHaveNamesAndCurrentIds) {
  struct Case {
    uint32 oldId;
    uint32 currentId;
  };
  // Old ids 0x100 and 0x101 share one current id, and the clash case further down relies on that.
  for (Case c : {Case{0x100, 0xB001}, Case{0x101, 0xB001}, Case{0x1A0A, 0xB008},
                 Case{0x1A28, 0xB217}, Case{0xB00, 0xB003}}) {
    EXPECT_EQ(epi_dcrId(static_cast<epi_OldDCRID>(c.oldId)), c.currentId) << c.oldId;
  }
  // These old ids have names but no current id. The error gives the value in decimal and the name
  // from epi_name.
  for (uint32 none : {0x102u, 0x1A0Fu, 0x1A10u, 0x1A11u}) {
    EXPECT_EQ(ebs_errorOf([&] { epi_dcrId(static_cast<epi_OldDCRID>(none)); }),
              "ert_Error epi_DCRID epi_dcrId( epi_OldDCRID idA ): cannot convert old dcr id "
              "value '" + std::to_string(none) + "' '" + epi_name(static_cast<epi_OldDCRID>(none)) +
                  "'");
  }
  // 0x103, which is 259, has no name either, so the failure comes from epi_name and not from the
  // conversion.
  EXPECT_EQ(ebs_errorOf([] { epi_dcrId(static_cast<epi_OldDCRID>(0x103)); }),
            "ert_Error const char* epi_name( epi_OldDCRID oldDcrIdA ): unhandled type value '259'");
  EXPECT_STREQ(epi_name(epi_OLD_MAIN_RIGHT_BYTE_IMAGE), "epi_OLD_MAIN_RIGHT_BYTE_IMAGE");
  // Names parse in both the short form and the enumerator form; a current-id name is refused.
  EXPECT_EQ(epi_oldDcrId("MainImageTrafoDcr"), epi_OLD_MAIN_IMAGE_TRAFO_DCR);
  EXPECT_EQ(epi_oldDcrId("epi_OLD_USER2"), epi_OLD_USER2);
  EXPECT_EQ(ebs_errorOf([] { epi_oldDcrId("epi_MAIN_BYTE_IMAGE"); }),
            "ert_Error epi_OldDCRID epi_oldDcrId( const char* nameA ): could not parse "
            "'epi_MAIN_BYTE_IMAGE'");
  // In ASCII an old id is written as its enumerator name.
  esm_OutMemStream out(esm_IO_ASCII);
  out << epi_OLD_TEMP_ALT;
  EXPECT_EQ(ebs_bytesOf(out), "epi_OLD_TEMP_ALT");
}

// The payload of a carrier in the old form, typed from the format: the
// carrier, status 0, the slot set with the old ids and each slot's reference.
std::string oldPayload(const std::vector<std::pair<uint32, const ebs_Object*>>& slotsA) {
  // All the ids come first, then one reference per slot in the same order, each object written in
  // BINARY2. A status of 0 leaves the current-ids bit clear, so the read takes the old path.
  std::string payload = std::string("\0\4\x02\xB0\0\0", 6) + ebs_rawBytes(0u) +
                        std::string("\0\4\x20\0\0\0\0\4\x0A\0\0\0", 12) +
                        ebs_rawBytes(static_cast<int32>(slotsA.size()));
  for (const auto& slot : slotsA) payload += ebs_rawBytes(slot.first);
  for (const auto& slot : slotsA) {
    esm_OutMemStream out(esm_IO_BINARY2);
    slot.second->write(out);
    payload += std::string("\0\4\x17\0\0\0\1", 7) + ebs_bytesOf(out);
  }
  return payload;
}

TEST_F(CarrierBlobTest, AnOldCarrierGetsCurrentIdsAndItsDerivedSlots) {
  eim_ImageInfo info;
  info.idE = 17;
  info.imageTagE = "face";
  ebs_ByteArr bytes(2);
  // Old id 0xB00 holds an image info with id 17 and tag 'face', and 0x1A0A holds two bytes.
  const std::string blob = blobAround(oldPayload({{0xB00, &info}, {0x1A0A, &bytes}}));
  epi_CommonDCR carrier;
  carrier.readFromMem(blob.data(), static_cast<int32>(blob.size()));
  // The read marks the carrier as holding current ids, so a later read of its blob takes the
  // current path.
  EXPECT_NE(carrier.status().bits() & epi_CommonDCR::CURRENT_IDS_BIT, 0u);
  std::vector<int32> ids(carrier.slotSet().ids().arrPtr(),
                         carrier.slotSet().ids().arrPtr() + carrier.slotSet().size());
  // The two converted slots keep their order and are followed by the tag and id slots derived from
  // the image info.
  EXPECT_EQ(ids, (std::vector<int32>{epi_MAIN_IMAGE_INFO, epi_USER_DATA, epi_IMAGE_TAG,
                                     epi_IMAGE_ID}));
  EXPECT_EQ(static_cast<const ebs_IntObj&>(carrier.object(epi_IMAGE_ID)).value(), 17);
  EXPECT_STREQ(carrier.imageTag().cStr(), "face");

  // A graph gains the toolkit graph and its box; text keeps its ids as read
  // (45061 is the main spatial graph's current id, 1024 an old one); two
  // old ids of one slot clash.
  const egp_SpatialGraph graph = egp_testGraph({{1, 10, 20, 0}, {2, 30, 60, 0}});
  for (const int32 id : {45061, 1024}) {
    SCOPED_TRACE(id);
    // A status of 0X0 in the text sends the read down the old path as well.
    std::string text = "epi_CommonDCR status = 0X0 ebs_ObjectSet { id = " + std::to_string(id) +
                       " ebs_ObjectRef to " + ebs_recordOf(graph, esm_IO_ASCII) + " }";
    epi_CommonDCR fromText;
    ebs_readRecord(fromText, text, esm_IO_ASCII);
    EXPECT_TRUE(fromText.contains(id));
    EXPECT_EQ(fromText.contains(epi_TOOLKIT_GRAPH), id == epi_MAIN_SPATIAL_GRAPH);
    if (id == epi_MAIN_SPATIAL_GRAPH) {
      // The box spans the two node positions, from (10,20) to (30,60).
      EXPECT_EQ(fromText.boundingBox(), ets_FloatRect(10, 20, 30, 60));
    }
  }
  // Both old ids map to 45057, which is 0xB001, so the second addId fails and the message names
  // both old ids in decimal.
  const std::string clash = blobAround(oldPayload({{0x100, &bytes}, {0x101, &bytes}}));
  EXPECT_EQ(readError(clash, static_cast<int32>(clash.size())),
            "ert_Error int32 ebs_ObjectSet::addId( int32 idA ): the id 45057 comes twice, for the "
            "old ids 256 and 257");
}

}  // namespace
}  // namespace carrier_blob_test
