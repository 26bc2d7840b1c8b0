// The legacy output object stream.
//
// Legacy objects write themselves to an `esm_OutStream`. The abstract stream
// turns typed values into the text or binary forms of the object-stream
// format, keeps the indentation of text output (one TAB per level at the
// start of every line that is not empty) and hands bytes to a few virtual byte
// operations that the concrete streams implement: `esm_OutFStream` (a file or
// descriptor), `esm_OutMemStream` (memory) and `esm_OutStreamRef` (forwarding,
// the standard streams `eout`, `eerr` and `elog`).
//
// Every typed write raises ert_Error when its bytes cannot be written; bytes
// written before a failure stay where they are.
#ifndef VISION_ZENDRIK_LEGACY_ESM_OUT_STREAM_H_
#define VISION_ZENDRIK_LEGACY_ESM_OUT_STREAM_H_

#include "vision/zendrik_legacy/ert/Convert.h"
#include "vision/zendrik_legacy/ert/RefCounter.h"
#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/esm/IOType.h"

class esm_OutStream : public ert_RefCounter {
 public:
  // Conversion mode 1, text type, indentation 0, at the start of a line.
  esm_OutStream();
  ~esm_OutStream() override;

  // Pushes buffered bytes to their destination; nothing in the base class.
  virtual void sync();
  // Writes one byte; false when it could not be written.
  virtual bool _put(uint8 byteA) = 0;
  // Writes sizeA bytes, returns how many were written; the base class
  // writes them one by one and stops at the first failure.
  virtual int64 _write(const void* bufA, int64 sizeA);
  virtual int64 _write(const void* bufA, int64 typeSizeA, int64 sizeA);
  // Whether the stream has a destination.
  virtual bool open() const = 0;
  // Copies the conversion mode only.
  virtual esm_OutStream& operator=(const esm_OutStream& streamA);
  // File name and directory (null when there is none) and descriptor (0).
  virtual const char* file() const;
  virtual const char* fileDir() const;
  virtual long handle() const;
  virtual int64 seekp(int64 indexA, int32 seekTypeA) = 0;
  virtual int64 tellp() = 0;

  // Sets the type, indentation 0 and the start of a line; the concrete
  // streams call it when they open.
  void open(esm_IOType ioTypeA);
  // One byte, with indentation in text streams.
  bool put(uint8 byteA);

  // Text form (printf format) or binary form (host bytes) of a value.
  void write(uint8 valueA);
  void write(int8 valueA);
  void write(char valueA);
  void write(uint16 valueA);
  void write(int16 valueA);
  void write(uint32 valueA);
  void write(int32 valueA);
  void write(long valueA);
  void write(unsigned long valueA);
  void write(uint64 valueA);
  void write(int64 valueA);
  void write(float valueA);
  void write(double valueA);
  void write(bool valueA);
  void writeHex(uint32 valueA);
  void writeHex(uint64 valueA);
  // The characters up to the NUL, each through put().
  void write(const char* stringA);
  // Converted with the stream's conversion mode, then as write(const char*).
  void write(const wchar_t* stringA);
  void free() {}

  esm_IOType ioType() const { return ioTypeE; }
  bool ascii() const { return ioTypeE == esm_IO_ASCII; }
  ert_MBCSType mbcsType() const { return mbcsTypeE; }
  void mbcsType(ert_MBCSType typeA) { mbcsTypeE = typeA; }
  int32 indentation() const { return indentE; }
  void indentation(int32 levelA) { indentE = levelA; }
  void lineStart(bool atStartA) { lineStartE = atStartA; }

 protected:
  esm_OutStream(const esm_OutStream& streamA);

 private:
  // Binary form of a value: its bytes through _write, or the error.
  void writeBinary(const void* valueA, int64 sizeA, const char* errorA);
  void writeText(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);

  ert_MBCSType mbcsTypeE;
  esm_IOType ioTypeE;
  int32 indentE;
  bool lineStartE;
};

// Manipulators.
esm_OutStream& esm_flush(esm_OutStream& outA);  // sync()
// Newline (also in binary streams), then sync().
esm_OutStream& esm_endl(esm_OutStream& outA);
esm_OutStream& esm_ends(esm_OutStream& outA);  // put(0)
esm_OutStream& esm_ind(esm_OutStream& outA);   // one level deeper
esm_OutStream& esm_uind(esm_OutStream& outA);  // one level back

inline esm_OutStream& operator<<(esm_OutStream& outA,
                                 esm_OutStream& (*manipulatorA)(esm_OutStream&)) {
  return manipulatorA(outA);
}

// Once per process: ert_init(), then esm_initStdStream().
void esm_init();
// Once per process: the standard streams get their descriptors (eout 1,
// eerr 2, ein 0) and elog becomes a copy of eout.
void esm_initStdStream();
// Whether esm_initStdStream() has run in this process.
bool esm_stdStreamsReady();

#endif  // VISION_ZENDRIK_LEGACY_ESM_OUT_STREAM_H_
