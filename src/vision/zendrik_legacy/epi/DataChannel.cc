/*
 * Implements the storing module as a ring of owned carrier nodes that writeE and readE index. in()
 * reaches inProcess, which puts the module's input carrier at writeE. out() reaches outProcess,
 * which moves the node at readE into outCarrierE. The ring and both indexes are mutable because
 * the process methods are const. read() parses the whole record into locals and only then changes
 * the channel, so a refused record leaves it as it was.
 */
#include "vision/zendrik_legacy/epi/DataChannel.h"

#include <vector>

#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// Row 0x005 of the class-id table; pid() and the typed assignment both use this row.
const ebs_ClassId& dataChannelRow() { return epi_classIdArrG[0x005]; }

// The largest capacity a record may ask for (each place costs a pointer,
// whatever the record holds).
constexpr int32 kMaxReadCapacity = 65536;
// A stored carrier in binary: class header, status word and slot count.
constexpr int64 kMinBinaryCarrier = 14;

}  // namespace

// The ring starts empty, so places() is 0, maxBufferSize() and bufferSize() are 0, and
// bufferFull() is true.
epi_DataChannel::epi_DataChannel() : writeE(0), readE(0), suppressCopyE(false) {}

epi_DataChannel::epi_DataChannel(int32 maxBufferSizeA) : epi_DataChannel() {
  maxBufferSize(maxBufferSizeA);
}

epi_DataChannel::epi_DataChannel(const epi_DataChannel& channelA) : epi_DataChannel() {
  *this = channelA;
}

ebs_Object& epi_DataChannel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_DataChannel>(
      *this, objectA, dataChannelRow(),
      "ebs_Object& epi_DataChannel::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_DataChannel::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// The self check matters because free() would empty channelA's ring before its carriers are
// copied. free() also sets suppressCopy back to false.
epi_DataChannel& epi_DataChannel::operator=(const epi_DataChannel& channelA) {
  if (&channelA == this) return *this;
  free();
  maxBufferSize(channelA.maxBufferSize());
  for (int32 i = 0; i < channelA.bufferSize(); ++i) in(channelA[i]);
  epi_Module::operator=(channelA);
  return *this;
}

const ebs_ClassId& epi_DataChannel::pid() const { return dataChannelRow(); }

esm_OutStream& epi_DataChannel::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  if (outA.ascii()) outA.write("max buffer size = ");
  outA.write(maxBufferSize());
  if (outA.ascii()) outA.write("\nbuffer size =     ");
  outA.write(bufferSize());
  if (outA.ascii()) outA.write("\nsuppress copy =   ");
  outA.write(suppressCopyE);
  if (outA.ascii()) outA.write('\n');
  // operator[] gives carriers that share the stored slots, so each one is written oldest first
  // without copying it.
  for (int32 i = 0; i < bufferSize(); ++i) (*this)[i].write(outA);
  return outA;
}

esm_InStream& epi_DataChannel::read(esm_InStream& inA) {
  const char* function = "esm_InStream& epi_DataChannel::read( esm_InStream& inA )";
  // Everything is read before the channel changes.
  epi_DataChannel base;
  // A scratch channel takes the module base fields, so moduleId and processApprovedOnly reach this
  // one only after the whole record has been read.
  base.epi_Module::read(inA);
  int32 capacity = 0;
  int32 count = 0;
  bool suppress = false;
  if (inA.ascii()) inA.check("max buffer size =");
  inA.read(capacity);
  if (inA.ascii()) inA.check("buffer size =");
  inA.read(count);
  if (inA.ascii()) inA.check("suppress copy =");
  inA.read(suppress);
  if (capacity < 0 || capacity > kMaxReadCapacity) {
    throw ert_Error("%s: max buffer size %i is not in [0,%i]", function, capacity,
                    kMaxReadCapacity);
  }
  if (count < 0) throw ert_Error("%s: buffer size %i is negative", function, count);
  // Binary only: the count is checked against kMinBinaryCarrier bytes per carrier before any
  // carrier is built.
  if (!inA.ascii()) esm_checkArrSize(inA, count, kMinBinaryCarrier);
  std::vector<epi_CommonDCR> carriers;
  for (int32 i = 0; i < count; ++i) {
    carriers.emplace_back();
    carriers.back().read(inA);
  }
  // From here on nothing can fail to parse. maxBufferSize drops the stored carriers when the
  // capacity changes, and in() then applies this channel's approval rule to each carrier read.
  moduleId(base.moduleId());
  processApprovedOnly(base.processApprovedOnly());
  suppressCopyE = suppress;
  maxBufferSize(capacity);
  for (const epi_CommonDCR& carrier : carriers) in(carrier);
  return inA;
}

void epi_DataChannel::free() {
  epi_Module::free();
  ringE.clear();
  writeE = 0;
  readE = 0;
  suppressCopyE = false;
}

epi_CommonDCR& epi_DataChannel::outDCR() const { return outCarrierE; }

void epi_DataChannel::inProcess() const {
  // A full channel drops the incoming carrier, and capacity 0 drops every one.
  if (bufferFull()) return;
  // Always a new node: one still holding a dropped carrier would keep its
  // slots.
  std::unique_ptr<epi_CommonDCR>& node = ringE[static_cast<size_t>(writeE)];
  if (suppressCopyE) {
    node.reset(new epi_CommonDCR(outDcrE));
    // The node now shares the carrier's slot set, and free() gives the module's own carrier a new
    // one.
    outDcrE.free();
  } else {
    node.reset(new epi_CommonDCR());
    node->copy(outDcrE);
  }
  writeE = next(writeE);
}

void epi_DataChannel::outProcess() const {
  // Cleared first, so on an empty channel the carrier last delivered is handed on again, not
  // ready.
  outCarrierE.ready(false);
  if (bufferEmpty()) return;
  std::unique_ptr<epi_CommonDCR>& node = ringE[static_cast<size_t>(readE)];
  outCarrierE = *node;
  outCarrierE.ready(true);
  // Releasing the node leaves outCarrierE holding the slots, and this place empty for the next
  // write.
  node.reset();
  readE = next(readE);
}

epi_DataChannel::operator bool() const { return !bufferEmpty(); }

// One place stays free so that a full ring can be told from an empty one: 3 places hold at most 2
// carriers.
int32 epi_DataChannel::maxBufferSize() const { return places() == 0 ? 0 : places() - 1; }

int32 epi_DataChannel::bufferSize() const {
  if (places() == 0) return 0;
  // Adding places keeps the difference non-negative: with 3 places, writeE 0 and readE 2 give (0 -
  // 2 + 3) % 3 = 1.
  return (writeE - readE + places()) % places();
}

void epi_DataChannel::maxBufferSize(int32 sizeA) {
  if (sizeA < 0) {
    throw ert_Error("void epi_DataChannel::maxBufferSize( int32 sizeA ): sizeA = %i < 0", sizeA);
  }
  if (sizeA == maxBufferSize()) return;
  ringE.clear();
  ringE.resize(static_cast<size_t>(sizeA) + 1);
  writeE = 0;
  readE = 0;
}

// Nodes stay in place until overwritten; inProcess always builds a new node, so no old slots
// survive.
void epi_DataChannel::clear() { readE = writeE; }

epi_CommonDCR epi_DataChannel::operator[](int32 indexA) const {
  if (indexA < 0 || indexA >= bufferSize()) {
    throw ert_RangeError(
        "epi_CommonDCR epi_DataChannel::operator[]( int32 indexA ) const: indexA = '%i' is out of "
        "range [0,%i]",
        indexA, bufferSize() - 1);
  }
  // Counts from the oldest carrier with wrap-around: with readE 2 and 3 places, index 1 is place
  // (2 + 1) % 3 = 0.
  return epi_CommonDCR(*ringE[static_cast<size_t>((readE + indexA) % places())]);
}
