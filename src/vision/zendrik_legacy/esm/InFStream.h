// Input file stream: reads a file, or a descriptor, through a 16 KB window.
//
// The operating system is touched only when the read position leaves the
// window. The length of a named file is measured when it is opened; a
// descriptor's length is measured on every use. Inside a read of legacy data
// every window loaded counts against the read's bytes read
// (ert/ReadBudget.h), loaded again after a seek or not: a load past the limit
// raises ert_Error naming the file before anything more is read.
//
// A named file must be a regular file within a size limit: a FIFO, a device
// or a socket in its place is refused without waiting for a writer, and a
// file above the limit before any byte of it is read.
#ifndef VISION_ZENDRIK_LEGACY_ESM_IN_F_STREAM_H_
#define VISION_ZENDRIK_LEGACY_ESM_IN_F_STREAM_H_

#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplString.h"
#include "vision/zendrik_legacy/esm/InStream.h"

namespace file {
class RegularFile;
}  // namespace file

class esm_InFStream : public esm_InStream {
 public:
  static constexpr int32 BUFFER_SIZE = 16384;
  // The largest file a named stream opens unless its opener says otherwise.
  static constexpr int64 MAX_FILE_BYTES = int64(256) << 20;

  esm_InFStream();
  esm_InFStream(const ert_TmplString<char>& fileA, esm_IOType ioTypeA);
  esm_InFStream(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA);
  // Reads a descriptor the stream does not own.
  esm_InFStream(long handleA, esm_IOType ioTypeA);
  esm_InFStream(const esm_InFStream&) = delete;
  ~esm_InFStream() override;

  // Opens the file read-only. Failures raise esm_NotFoundError,
  // esm_AccessError (also for a directory and for anything else that is not
  // a regular file), esm_HandleError or esm_Error (also for a file above
  // maxBytesA), naming the file.
  void open(const ert_TmplString<char>& fileA, esm_IOType ioTypeA,
            int64 maxBytesA = MAX_FILE_BYTES);
  void open(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA);
  void open(long handleA, esm_IOType ioTypeA);
  void close();

  int64 length() const;
  // whenceA 0 from the start, 1 from the position, 2 from the end; clamped
  // to 0, may lie beyond the end. Returns the new position.
  int64 seek(int64 offsetA, int32 whenceA);

  bool _eof() const override;
  uint8 _get() override;
  uint8 _peek() override;
  void _putBack(uint8 byteA) override;
  int64 _read(void* bufA, int64 sizeA) override;
  int64 _peek(void* bufA, int64 sizeA) override;
  bool open() const override { return handleE != -1; }
  esm_InStream& operator=(const esm_InStream& streamA) override;
  virtual esm_InFStream& operator=(const esm_InFStream& streamA);
  const char* file() const override;
  const char* fileDir() const override;
  long handle() const override { return handleE; }
  int64 seekg(int64 offsetA, int32 whenceA) override { return seek(offsetA, whenceA); }
  int64 tellg() override { return windowOffsetE + positionE; }
  int64 bytesLeft() override;

 private:
  // Makes the window hold min(sizeA, length) bytes from offsetA (never past
  // the end of the file) and the read position offsetA + indexA.
  void setBuffer(int64 offsetA, int64 indexA, int64 sizeA);
  // The file's length; -1 when a descriptor's length cannot be measured.
  int64 measuredLength() const;

  ert_TmplString<char> fileE;
  ert_TmplString<char> dirE;
  ert_TmplArr<uint8> windowE;
  int64 windowOffsetE;
  int64 positionE;
  int64 fileLengthE;
  long handleE;
  // The named file the stream reads (and owns); null for a descriptor.
  file::RegularFile* regularFileE;
};

#endif  // VISION_ZENDRIK_LEGACY_ESM_IN_F_STREAM_H_
