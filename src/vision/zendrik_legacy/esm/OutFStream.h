// Output file stream: writes a file, or a descriptor, through a 16 KB buffer.
//
// The operating system is called only when the buffer is full, on sync() and
// on closing. A write the operating system does not complete raises esm_Error;
// the destructor, which cannot raise, reports it as a warning.
#ifndef VISION_ZENDRIK_LEGACY_ESM_OUT_F_STREAM_H_
#define VISION_ZENDRIK_LEGACY_ESM_OUT_F_STREAM_H_

#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplString.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class esm_OutFStream : public esm_OutStream {
 public:
  static constexpr int32 BUFFER_SIZE = 16384;

  esm_OutFStream();
  // Opens the file, creating (permission 0600) or truncating it.
  esm_OutFStream(const ert_TmplString<char>& fileA, esm_IOType ioTypeA);
  esm_OutFStream(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA);
  // Writes a descriptor the stream does not own.
  esm_OutFStream(long handleA, esm_IOType ioTypeA);
  esm_OutFStream(const esm_OutFStream&) = delete;
  ~esm_OutFStream() override;

  // Opens a file for writing; truncateA false overwrites from the start.
  // Failures raise esm_NotFoundError, esm_HandleError, esm_AccessError or
  // esm_Error, naming the file as the caller passed it.
  void open(const ert_TmplString<char>& fileA, esm_IOType ioTypeA, bool truncateA);
  void open(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA, bool truncateA);
  void open(long handleA, esm_IOType ioTypeA);
  // Flushes, closes an owned descriptor and resets the stream to closed.
  void close();

  void sync() override;
  bool _put(uint8 byteA) override;
  int64 _write(const void* bufA, int64 sizeA) override;
  using esm_OutStream::_write;
  bool open() const override { return handleE != -1; }
  esm_OutStream& operator=(const esm_OutStream& streamA) override;
  virtual esm_OutFStream& operator=(const esm_OutFStream& streamA);
  const char* file() const override;
  const char* fileDir() const override;
  long handle() const override { return handleE; }
  int64 seekp(int64 indexA, int32 seekTypeA) override { return seek(indexA, seekTypeA); }
  int64 tellp() override { return tell(); }

  // Positions, binary streams only (ert_NotImplementedError in text).
  int64 tell();
  int64 length();
  // whenceA 0 absolute, 1 from tell(), 2 from length(); returns tell().
  int64 seek(int64 offsetA, int32 whenceA);

 private:
  void flushBuffer();
  void setBuffer(int64 indexA);
  void openBuffer(int64 knownLengthA);

  ert_TmplString<char> fileE;
  ert_TmplString<char> dirE;
  ert_TmplArr<uint8> bufferE;
  int64 fileLengthE;
  int64 bufferOffsetE;
  int64 bufferFillE;
  long handleE;
  bool ownsHandleE;
};

#endif  // VISION_ZENDRIK_LEGACY_ESM_OUT_F_STREAM_H_
