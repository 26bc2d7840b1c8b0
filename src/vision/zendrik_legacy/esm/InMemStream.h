// Input memory stream over a block the caller owns (never freed here).
//
// Inside a read of legacy data the bytes handed out count against the read's
// bytes read (ert/ReadBudget.h) as a file stream's windows do: the stream
// charges a window of esm_InFStream::BUFFER_SIZE bytes from the position
// whenever the position leaves the window charged last (again after a seek
// back), and a charge past the limit raises ert_Error before a byte of the
// new window is handed out. A byte within the window charged last is handed
// out without a call, so that text is read as fast as before.
#ifndef VISION_ZENDRIK_LEGACY_ESM_IN_MEM_STREAM_H_
#define VISION_ZENDRIK_LEGACY_ESM_IN_MEM_STREAM_H_

#include "vision/zendrik_legacy/esm/InStream.h"

class esm_InMemStream : public esm_InStream {
 public:
  esm_InMemStream();
  esm_InMemStream(const void* blockA, int64 sizeA, esm_IOType ioTypeA);
  esm_InMemStream(const esm_InMemStream&) = delete;
  ~esm_InMemStream() override;

  // Attaches the block (a null block raises ert_Error) and reads from its
  // start; esm_IO_AUTO recognises the type from the content.
  void open(const void* blockA, int64 sizeA, esm_IOType ioTypeA);
  // Detaches the block.
  void close();
  // whenceA 0 from the start, 1 from the position, 2 from the size; clamped
  // to 0. Returns the position.
  int64 seek(int64 offsetA, int32 whenceA);

  bool _eof() const override { return positionE >= sizeE; }
  uint8 _get() override;
  uint8 _peek() override;
  void _putBack(uint8 byteA) override;
  int64 _read(void* bufA, int64 sizeA) override;
  int64 _peek(void* bufA, int64 sizeA) override;
  bool open() const override { return blockE != nullptr; }
  esm_InStream& operator=(const esm_InStream& streamA) override;
  virtual esm_InMemStream& operator=(const esm_InMemStream& streamA);
  int64 seekg(int64 offsetA, int32 whenceA) override { return seek(offsetA, whenceA); }
  int64 tellg() override { return positionE; }
  int64 bytesLeft() override { return positionE < sizeE ? sizeE - positionE : 0; }

 private:
  // Charges the window from the position that holds its bytes up to endA
  // (at least a window's worth, at most to the end of the block), unless the
  // window charged last holds them.
  void charge(int64 endA);
  int64 copyOut(void* bufA, int64 sizeA);

  const uint8* blockE;
  int64 sizeE;
  int64 positionE;
  // The bytes charged last: [chargedFromE, chargedToE), within the block.
  int64 chargedFromE;
  int64 chargedToE;
};

#endif  // VISION_ZENDRIK_LEGACY_ESM_IN_MEM_STREAM_H_
