/*
 * Reads a byte block the caller owns, by position, and charges ert_ReadBudget a window at a time.
 * Each accessor first checks whether the position lies in the window charged last, [chargedFromE,
 * chargedToE), and calls charge only when it does not. close clears that window along with the
 * block, so a reopened block is charged afresh.
 */
#include "vision/zendrik_legacy/esm/InMemStream.h"

#include <cstring>

#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/esm/InFStream.h"

esm_InMemStream::esm_InMemStream()
    : blockE(nullptr), sizeE(0), positionE(0), chargedFromE(0), chargedToE(0) {}

esm_InMemStream::esm_InMemStream(const void* blockA, int64 sizeA, esm_IOType ioTypeA)
    : esm_InMemStream() {
  open(blockA, sizeA, ioTypeA);
}

esm_InMemStream::~esm_InMemStream() { close(); }

void esm_InMemStream::open(const void* blockA, int64 sizeA, esm_IOType ioTypeA) {
  close();
  if (blockA == nullptr) {
    throw ert_Error(
        "bool esm_InMemStream::open( const void* blockA, int64 sizeA, esm_IOType ioTypeA  ): "
        "blockA is NULL");
  }
  blockE = static_cast<const uint8*>(blockA);
  sizeE = sizeA > 0 ? sizeA : 0;
  positionE = 0;
  // Type detection peeks at this block, so blockE and sizeE must be set before it runs.
  esm_InStream::open(ioTypeA);
}

void esm_InMemStream::close() {
  blockE = nullptr;
  sizeE = 0;
  positionE = 0;
  chargedFromE = 0;
  chargedToE = 0;
}

void esm_InMemStream::charge(int64 endA) {
  if (positionE >= chargedFromE && endA <= chargedToE) return;
  // The charge covers at least a window from the position, clipped to the block. Position 100,
  // endA 101 and a 5000-byte block give an end of 5000 and a charge of 4900 bytes.
  int64 end = endA > positionE + esm_InFStream::BUFFER_SIZE ? endA
                                                            : positionE + esm_InFStream::BUFFER_SIZE;
  if (end > sizeE) end = sizeE;
  ert_ReadBudget::chargeInput(end - positionE, "void esm_InMemStream::charge( int64 endA )",
                              nullptr);
  chargedFromE = positionE;
  chargedToE = end;
}

uint8 esm_InMemStream::_get() {
  if (positionE >= chargedFromE && positionE < chargedToE) return blockE[positionE++];
  if (positionE < sizeE) {
    charge(positionE + 1);
    return blockE[positionE++];
  }
  // Past the end of an open block, get yields 0; only a closed block, with blockE null, raises.
  if (blockE == nullptr) throw ert_Error("uint8 esm_InMemStream::_get(): stream is closed");
  return 0;
}

uint8 esm_InMemStream::_peek() {
  if (positionE >= chargedFromE && positionE < chargedToE) return blockE[positionE];
  if (positionE < sizeE) {
    charge(positionE + 1);
    return blockE[positionE];
  }
  if (blockE == nullptr) throw ert_Error("uint8 esm_InMemStream::_peek(): stream is closed");
  return 0;
}

void esm_InMemStream::_putBack(uint8) {
  // The block still holds the byte, so stepping back is enough; at position 0 nothing happens.
  if (positionE > 0) --positionE;
}

int64 esm_InMemStream::copyOut(void* bufA, int64 sizeA) {
  int64 left = sizeE - positionE;
  int64 size = sizeA < left ? sizeA : left;
  // There is nothing to copy when sizeA is not positive or the position lies at or beyond the end.
  if (size <= 0) return 0;
  charge(positionE + size);
  memcpy(bufA, blockE + positionE, static_cast<size_t>(size));
  return size;
}

int64 esm_InMemStream::_read(void* bufA, int64 sizeA) {
  int64 size = copyOut(bufA, sizeA);
  positionE += size;
  return size;
}

int64 esm_InMemStream::_peek(void* bufA, int64 sizeA) { return copyOut(bufA, sizeA); }

int64 esm_InMemStream::seek(int64 offsetA, int32 whenceA) {
  positionE = seekTarget(positionE, sizeE, offsetA, whenceA,
                         "int64 esm_InMemStream::seek( int64 offsetA, int32 whenceA )");
  return positionE;
}

esm_InStream& esm_InMemStream::operator=(const esm_InStream& streamA) {
  esm_InStream::operator=(streamA);
  return *this;
}

esm_InMemStream& esm_InMemStream::operator=(const esm_InMemStream& streamA) {
  esm_InStream::operator=(streamA);
  return *this;
}
