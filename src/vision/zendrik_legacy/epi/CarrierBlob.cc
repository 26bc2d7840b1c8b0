// The carrier's memory blob and the reading of carriers with old slot ids.
#include "vision/zendrik_legacy/ebs/ConfinedRead.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/OldDCRID.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

// Written after the size and compared on read; a mismatch is refused as corrupt.
constexpr uint32 kBlobIdentifier = 0xCDC0CDC1u;
// The header is three 4-byte values before the payload: total size, identifier and byte sum.
constexpr int32 kBlobHeaderBytes = 12;
// The binary layout the blob's payload is written in.
constexpr esm_IOType kBlobIOType = esm_IO_BINARY2;

const char kWriteToMem[] =
    "int32 epi_CommonDCR::writeToMem( void* memPtrA, int32 memSizeInBytesA ) const";
const char kReadFromMem[] =
    "int32 epi_CommonDCR::readFromMem( const void* memPtrA, int32 memSizeInBytesA )";

// The libraries of plain data: basic values and collections, tensors,
// clusters, images, graphs and cues.
constexpr uint32 kDataLibraries[] = {0x000, 0x001, 0x003, 0x004, 0x007, 0x015};

// An unsigned sum that wraps modulo 2^32; for example, bytes {1, 2, 255} give 258.
uint32 byteSum(const uint8* bytesA, int64 countA) {
  uint32 sum = 0;
  for (int64 i = 0; i < countA; ++i) sum += bytesA[i];
  return sum;
}

}  // namespace

bool epi_carrierDataClass(const ebs_ClassId& classIdA) {
  // Module classes are refused before any library test, so no module counts as data.
  if (classIdA.is(moduleRow())) return false;
  // Templates of every recognition module are cues; they are data too.
  if (classIdA.is(imageRow()) || classIdA.is(preCueRow()) || classIdA.is(evc_classIdArrG[0x001])) {
    return true;
  }
  // Ids with any bit set from bit 22 up are refused, and bits 12 to 21 give the library. For
  // example, id 0x3005 gives library 3, which is in the data list.
  if ((classIdA.id() >> 22) != 0) return false;
  uint32 library = (classIdA.id() >> 12) & 0x3FF;
  for (uint32 data : kDataLibraries) {
    if (library == data) return true;
  }
  return false;
}

// Serializes the whole carrier only to measure it, so the result matches what writeToMem needs,
// header included.
int32 epi_CommonDCR::writeToMemSize() const {
  esm_OutMemStream payload(kBlobIOType);
  write(payload);
  return static_cast<int32>(payload.size() + kBlobHeaderBytes);
}

int32 epi_CommonDCR::writeToMem(void* memPtrA, int32 memSizeInBytesA) const {
  esm_OutMemStream payload(kBlobIOType);
  write(payload);
  const int64 length = payload.size();
  const int32 total = static_cast<int32>(length + kBlobHeaderBytes);
  // Checked before anything is written to memPtrA, so a buffer that is too small is left
  // untouched.
  if (memSizeInBytesA < 0 || total > memSizeInBytesA) {
    throw ert_Error(
        "%s:\nInsufficient memory allocated (memSizeInBytesA = %i); required is at least %i "
        "bytes\n",
        kWriteToMem, memSizeInBytesA, total);
  }
  const uint8* bytes = static_cast<const uint8*>(payload.memPtr());
  esm_OutMemStream out(memPtrA, memSizeInBytesA, kBlobIOType);
  out.write(total);
  out.write(kBlobIdentifier);
  // The sum covers the payload only, which is the range readFromMem recomputes.
  out.write(byteSum(bytes, length));
  out._write(bytes, length);
  return total;
}

int32 epi_CommonDCR::readFromMem(const void* memPtrA, int32 memSizeInBytesA) {
  esm_InMemStream header(memPtrA, memSizeInBytesA, kBlobIOType);
  int32 size = 0;
  uint32 identifier = 0;
  uint32 checksum = 0;
  header.read(size);
  header.read(identifier);
  header.read(checksum);
  // The size must cover the header and fit the buffer, so the checksum range below stays inside
  // memPtrA.
  if (size > memSizeInBytesA || size < kBlobHeaderBytes) {
    throw ert_Error("%s:\nMemory size mismatch (size of data block = %i) data might be corrupt\n",
                    kReadFromMem, size);
  }
  if (identifier != kBlobIdentifier) {
    throw ert_Error("%s:\nIdentifier mismatch. Input data is corrupt.\n", kReadFromMem);
  }
  const uint8* bytes = static_cast<const uint8*>(memPtrA);
  if (byteSum(bytes + kBlobHeaderBytes, size - kBlobHeaderBytes) != checksum) {
    throw ert_Error("%s:\nChecksum incorrect. Input data is corrupt.\n", kReadFromMem);
  }
  esm_InMemStream payload(bytes + kBlobHeaderBytes, size - kBlobHeaderBytes, kBlobIOType);
  // Created before read with epi_carrierDataClass and the function name used in its errors.
  ebs_ConfinedRead confined(&epi_carrierDataClass, kReadFromMem);
  read(payload);
  // Returns the stored size; bytes of the buffer past it are not read.
  return size;
}

void epi_CommonDCR::readOldFormat(esm_InStream& inA) {
  slotSetE->read(inA);
  // Only binary carriers were written with the old ids.
  if (!inA.ascii()) epi_convertIdArr(*slotSetE);
  // Marks the carrier as holding current ids once any conversion is done.
  statusE.set(CURRENT_IDS_BIT, true);
  if (contains(epi_MAIN_IMAGE_INFO)) {
    // Each image value is written back through its own setter once the ids are current.
    imageID(imageID());
    imageNr(imageNr());
    imageTag(imageTag());
  }
  if (contains(epi_MAIN_SPATIAL_GRAPH)) {
    const egp_SpatialGraph& graph = spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    // A box over all nodes, stored together with a copy of the main graph in the toolkit slots.
    ets_FloatRect box = graph.boundingBoxXY(ebs_BitField(0xFFFFFFFFu));
    set(epi_TOOLKIT_GRAPH, graph);
    set(epi_TOOLKIT_BOUNDING_BOX, box);
  }
}
