/*
 * Collects output bytes in memory. blockE, blockSizeE and positionE always describe the block
 * being written. In caller-block mode that is the caller's buffer and blockListE stays empty. In
 * own-block mode it is the last entry of blockListE, and every earlier entry is completely full.
 * An empty blockListE is how _put and _write tell the modes apart when space runs out, and size(),
 * getData() and memPtr() rely on the earlier blocks being full.
 */
#include "vision/zendrik_legacy/esm/OutMemStream.h"

#include <cstring>

#include "vision/zendrik_legacy/esm/Error.h"

esm_OutMemStream::esm_OutMemStream() : blockE(nullptr), blockSizeE(0), positionE(0) {}

esm_OutMemStream::esm_OutMemStream(void* blockA, int64 sizeA, esm_IOType ioTypeA)
    : esm_OutMemStream() {
  open(blockA, sizeA, ioTypeA);
}

esm_OutMemStream::esm_OutMemStream(esm_IOType ioTypeA) : esm_OutMemStream() { open(ioTypeA); }

// close() frees own blocks; a caller's block is only forgotten, never freed.
esm_OutMemStream::~esm_OutMemStream() { close(); }

void esm_OutMemStream::open(void* blockA, int64 sizeA, esm_IOType ioTypeA) {
  close();
  if (blockA == nullptr && sizeA != 0) {
    throw ert_Error(
        "bool esm_OutMemStream::open( void* blockA, int64 sizeA, esm_IOType ioTypeA ): blockA is "
        "NULL");
  }
  blockE = static_cast<uint8*>(blockA);
  // A negative size is taken as 0, so a non-null block still opens but every write raises
  // esm_BoundsError.
  blockSizeE = sizeA > 0 ? sizeA : 0;
  positionE = 0;
  esm_OutStream::open(ioTypeA);
}

void esm_OutMemStream::open(esm_IOType ioTypeA) {
  close();
  appendBlock(BLOCK_SIZE);
  esm_OutStream::open(ioTypeA);
}

void esm_OutMemStream::close() {
  // Emptying the list frees own blocks; clearing blockE is what makes open() report false.
  blockListE.size(0);
  blockE = nullptr;
  blockSizeE = 0;
  positionE = 0;
}

void esm_OutMemStream::appendBlock(int64 sizeA) {
  // The new block becomes the write target at position 0, while the previous block keeps its full
  // allocated size, which size() counts as written.
  ert_TmplArr<uint8>& block = blockListE.add();
  block.size(static_cast<int32>(sizeA), false);
  blockE = block.arrPtr();
  blockSizeE = sizeA;
  positionE = 0;
}

int64 esm_OutMemStream::size() const {
  int32 count = blockListE.size();
  // Example: three 4096-byte blocks with 100 bytes in the last give 4096 + 4096 + 100 = 8292.
  if (count <= 1) return positionE;
  int64 total = positionE;
  for (int32 i = 0; i + 1 < count; ++i) total += blockListE[i].size();
  return total;
}

const void* esm_OutMemStream::memPtr() {
  int32 count = blockListE.size();
  if (count > 1) {
    int64 total = 0;
    for (int32 i = 0; i < count; ++i) total += blockListE[i].size();
    // The joined block is an int32-sized array, so more than 0x7FFFFFFF bytes cannot be compacted.
    if (total > 0x7FFFFFFF) {
      throw ert_Error("const void* esm_OutMemStream::memPtr(): %lli bytes do not fit one block",
                      total);
    }
    int64 position = positionE;
    for (int32 i = 0; i + 1 < count; ++i) position += blockListE[i].size();
    // The joined block is appended after the old ones and filled, and then the old entries are
    // removed from the front, leaving it alone at index 0. It keeps the last block's slack: in the
    // example above blockSizeE becomes 12288 and positionE 8292, so later writes continue in it.
    ert_TmplArr<uint8>& joined = blockListE.add();
    joined.size(static_cast<int32>(total), false);
    int64 offset = 0;
    for (int32 i = 0; i < count; ++i) {
      const ert_TmplArr<uint8>& block = blockListE[i];
      memcpy(joined.arrPtr() + offset, block.arrPtr(), static_cast<size_t>(block.size()));
      offset += block.size();
    }
    for (int32 i = 0; i < count; ++i) blockListE.remove(0);
    blockE = blockListE[0].arrPtr();
    blockSizeE = total;
    positionE = position;
  }
  return blockE;
}

int32 esm_OutMemStream::blocks() const {
  // Caller-block mode with bytes written reports 1 through the second branch.
  if (size() == 0) return 0;
  return blockListE.size() <= 1 ? 1 : blockListE.size();
}

const void* esm_OutMemStream::blockPtr(int32 indexA) const {
  // In caller-block mode every index gives the caller's block.
  if (blockListE.size() == 0) return blockE;
  return blockListE[indexA].arrPtr();
}

int64 esm_OutMemStream::blockSize(int32 indexA) const {
  if (blockListE.size() <= 1) return size();
  return blockListE[indexA].size();
}

int64 esm_OutMemStream::getData(uint8* targetA, int64 sizeA) const {
  int64 copied = 0;
  int32 count = blockListE.size();
  if (count <= 1) {
    // With one block positionE is the byte count; a negative sizeA copies nothing and returns 0.
    int64 n = sizeA < positionE ? sizeA : positionE;
    if (n > 0) memcpy(targetA, blockE, static_cast<size_t>(n));
    return n > 0 ? n : 0;
  }
  for (int32 i = 0; i < count && copied < sizeA; ++i) {
    const ert_TmplArr<uint8>& block = blockListE[i];
    // Earlier blocks count whole, and the last counts only up to positionE.
    int64 used = i + 1 < count ? block.size() : positionE;
    int64 n = sizeA - copied < used ? sizeA - copied : used;
    memcpy(targetA + copied, block.arrPtr(), static_cast<size_t>(n));
    copied += n;
  }
  return copied;
}

bool esm_OutMemStream::_put(uint8 byteA) {
  // A closed stream also has blockSizeE 0, so it lands here and is reported before the
  // caller-block bounds check.
  if (positionE >= blockSizeE) {
    if (!open()) throw ert_Error("bool esm_OutMemStream::_put( uint8 byteA ): stream is closed");
    if (blockListE.size() == 0) {
      throw esm_BoundsError(
          "bool esm_OutMemStream::_put( uint8 byteA ): attempt to write beyond end of stream");
    }
    appendBlock(BLOCK_SIZE);
  }
  blockE[positionE++] = byteA;
  return true;
}

int64 esm_OutMemStream::_write(const void* bufA, int64 sizeA) {
  if (sizeA <= 0) return 0;
  if (!open()) {
    throw ert_Error(
        "int64 esm_OutMemStream::_write( const void* bufA, int64 sizeA ): stream is closed");
  }
  const uint8* bytes = static_cast<const uint8*>(bufA);
  int64 taken = 0;
  for (;;) {
    int64 room = blockSizeE - positionE;
    // Example: in own-block mode at position 4000, a 200-byte write copies 96, appends a block and
    // copies 104. In caller-block mode the copied part stays and esm_BoundsError follows; a
    // 10-byte block at position 8 takes 2 of 5 bytes.
    int64 chunk = sizeA - taken < room ? sizeA - taken : room;
    memcpy(blockE + positionE, bytes + taken, static_cast<size_t>(chunk));
    positionE += chunk;
    taken += chunk;
    if (taken == sizeA) return taken;
    if (blockListE.size() == 0) {
      throw esm_BoundsError(
          "int64 esm_OutMemStream::_write( const void* bufA, int64 sizeA ): attempt to write "
          "beyond end of stream");
    }
    appendBlock(BLOCK_SIZE);
  }
}

esm_OutStream& esm_OutMemStream::operator=(const esm_OutStream& streamA) {
  esm_OutStream::operator=(streamA);
  return *this;
}

esm_OutMemStream& esm_OutMemStream::operator=(const esm_OutMemStream& streamA) {
  esm_OutStream::operator=(streamA);
  return *this;
}

// Output memory streams cannot reposition; tellp() reports size() instead.
int64 esm_OutMemStream::seekp(int64, int32) {
  throw ert_NotImplementedError(
      "int64 esm_OutMemStream::seekp( int64, int32 ): the function is not available for output "
      "memory stream");
}
