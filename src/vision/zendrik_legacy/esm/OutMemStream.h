// Output memory stream.
//
// Writes into a block the caller provides (caller-block mode: fixed size, a
// write beyond it raises esm_BoundsError) or into a chain of 4096-byte blocks
// the stream allocates itself (own-block mode). memPtr() gives everything
// written as one contiguous block, compacting the chain first.
#ifndef VISION_ZENDRIK_LEGACY_ESM_OUT_MEM_STREAM_H_
#define VISION_ZENDRIK_LEGACY_ESM_OUT_MEM_STREAM_H_

#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplList.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class esm_OutMemStream : public esm_OutStream {
 public:
  static constexpr int32 BLOCK_SIZE = 4096;

  esm_OutMemStream();
  // Caller-block mode.
  esm_OutMemStream(void* blockA, int64 sizeA, esm_IOType ioTypeA);
  // Own-block mode.
  explicit esm_OutMemStream(esm_IOType ioTypeA);
  esm_OutMemStream(const esm_OutMemStream&) = delete;
  ~esm_OutMemStream() override;

  // Closes the stream if open, then writes into the block from its start.
  // A null block of a size other than 0 raises ert_Error; a null block of
  // size 0 leaves the stream closed.
  void open(void* blockA, int64 sizeA, esm_IOType ioTypeA);
  // Closes the stream if open, then starts own-block mode with one block.
  void open(esm_IOType ioTypeA);
  // Detaches the caller's block or frees all own blocks.
  void close();

  // Number of bytes written.
  int64 size() const;
  // All bytes written as one block (valid until the next compaction or close).
  const void* memPtr();
  // 0 when nothing was written, 1 with at most one block, else the number of
  // blocks; their storage and allocated length (with at most one block,
  // blockSize gives size()).
  int32 blocks() const;
  const void* blockPtr(int32 indexA) const;
  int64 blockSize(int32 indexA) const;
  // Copies at most sizeA bytes, block by block; returns how many.
  int64 getData(uint8* targetA, int64 sizeA) const;

  void sync() override {}
  bool _put(uint8 byteA) override;
  int64 _write(const void* bufA, int64 sizeA) override;
  using esm_OutStream::_write;
  bool open() const override { return blockE != nullptr; }
  esm_OutStream& operator=(const esm_OutStream& streamA) override;
  virtual esm_OutMemStream& operator=(const esm_OutMemStream& streamA);
  int64 seekp(int64 indexA, int32 seekTypeA) override;
  int64 tellp() override { return size(); }

 private:
  void appendBlock(int64 sizeA);

  uint8* blockE;
  int64 blockSizeE;
  int64 positionE;
  ert_TmplList<ert_TmplArr<uint8> > blockListE;
};

#endif  // VISION_ZENDRIK_LEGACY_ESM_OUT_MEM_STREAM_H_
