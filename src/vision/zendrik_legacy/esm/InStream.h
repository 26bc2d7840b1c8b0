// The legacy input object stream.
//
// Legacy objects read themselves from an `esm_InStream`: the typed reads of
// the text and binary forms, the text reader's toolkit (white space and "#"
// comment skipping, literal tests, parse errors that name the file and the
// line) and the recognition of a stream's encoding, all built on a few
// virtual byte operations with one byte of look-ahead and put-back. The
// concrete streams are `esm_InFStream` (a file or descriptor through a 16 KB
// window), `esm_InMemStream` (a caller's block) and `esm_InStreamRef`
// (forwarding; the standard input `ein`).
//
// The data is outside input: truncated data, absurd counts and malformed text
// raise ert_Error; no read goes past the data. At the end of the data the
// byte operations return 0 and consume nothing.
#ifndef VISION_ZENDRIK_LEGACY_ESM_IN_STREAM_H_
#define VISION_ZENDRIK_LEGACY_ESM_IN_STREAM_H_

#include "vision/zendrik_legacy/ert/Convert.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/RefCounter.h"
#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/esm/IOType.h"

class esm_InStream : public ert_RefCounter {
 public:
  // Conversion mode 1, type esm_IO_AUTO, line counter 0.
  esm_InStream();
  ~esm_InStream() override;

  // No byte left.
  virtual bool _eof() const = 0;
  // Consume one byte (0 at the end).
  virtual uint8 _get() = 0;
  // The next byte without consuming it (0 at the end).
  virtual uint8 _peek() = 0;
  // Step back by one byte.
  virtual void _putBack(uint8 byteA) = 0;
  // Consume up to sizeA bytes; returns how many.
  virtual int64 _read(void* bufA, int64 sizeA);
  // Copy up to sizeA bytes without consuming them; not in the base class.
  virtual int64 _peek(void* bufA, int64 sizeA);
  virtual bool open() const = 0;
  // Copies the conversion mode only.
  virtual esm_InStream& operator=(const esm_InStream& streamA);
  virtual const char* file() const;
  virtual const char* fileDir() const;
  virtual long handle() const;
  virtual int64 seekg(int64 offsetA, int32 whenceA) = 0;
  virtual int64 tellg() = 0;
  // Bytes between the read position and the end of the data; -1 when the
  // stream cannot tell. Readers check counts against it before they trust
  // them.
  virtual int64 bytesLeft();

  // Sets the type (esm_IO_AUTO is replaced by the recognised type) and the
  // line counter to 0; the concrete streams call it when they open.
  void open(esm_IOType ioTypeA);

  // _get and _putBack with line counting.
  uint8 get();
  void putBack(uint8 byteA);
  // Raw bytes: elementSizeA × countA bytes; returns the number of bytes.
  int64 read(void* bufA, int64 elementSizeA, int64 countA);
  int64 peek(void* bufA, int64 elementSizeA, int64 countA);

  // Typed reads of both encodings.
  void read(bool& valueA);
  void read(uint8& valueA);
  void read(int8& valueA);
  void read(char& valueA);  // one raw byte in both encodings
  void read(uint16& valueA);
  void read(int16& valueA);
  void read(uint32& valueA);
  void read(int32& valueA);
  void read(long& valueA);
  void read(unsigned long& valueA);
  void read(uint64& valueA);
  void read(int64& valueA);
  void read(float& valueA);
  void read(double& valueA);
  esm_InStream& operator>>(bool& valueA) {
    read(valueA);
    return *this;
  }

  // Skips bytes of whiteSpaceA; a byte of commentStartA skips to the end of
  // its line.
  void removeWhitespaces(const char* whiteSpaceA, const char* commentStartA);
  // Literal tests, after white space and comments: take consumes the literal
  // when it follows exactly; match only looks; check raises the parse error
  // "reading  '<rest of line>'\nexpected '<literal>'" when it does not follow.
  bool take(const char* literalA);
  bool match(const char* literalA);
  void check(const char* literalA);
  // At most sizeA - 1 bytes up to (not including) the delimiter, or any byte
  // of the delimiter set, NUL-terminated; peek puts them back.
  void read(char* targetA, int32 sizeA, char delimiterA);
  void read(char* targetA, int32 sizeA, const char* delimitersA);
  void peek(char* targetA, int32 sizeA, char delimiterA);
  void peek(char* targetA, int32 sizeA, const char* delimitersA);
  // Skip up to, not including, the byte (or any byte of the set).
  void removeUntil(char delimiterA);
  void removeUntil(const char* delimitersA);
  // Raises ert_Error "esm_InStream parse error ..." with the file and, in
  // text, the line.
  [[noreturn]] void parseError(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);
  // Recognises the encoding from the file extension or the first bytes,
  // which are left in the stream.
  esm_IOType detectIOType();

  esm_IOType ioType() const { return ioTypeE; }
  bool ascii() const { return ioTypeE == esm_IO_ASCII; }
  bool oldHeader() const { return oldHeaderE; }
  int32 lineCounter() const { return lineCounterE; }
  ert_MBCSType mbcsType() const { return mbcsTypeE; }
  void mbcsType(ert_MBCSType typeA) { mbcsTypeE = typeA; }

 protected:
  esm_InStream(const esm_InStream& streamA);

  // The position a seek arrives at: offsetA from the start (whenceA 0), from
  // currentA (1) or from endA (2), clamped to 0; currentA for another
  // whence. A position beyond the int64 range raises ert_Error
  // "<whereA>: position beyond the int64 range".
  static int64 seekTarget(int64 currentA, int64 endA, int64 offsetA, int32 whenceA,
                          const char* whereA);

 private:
  // The text integer grammar, cut to 64 bits; *fitsInt32A, when given,
  // tells whether the number read lies in the int32 range. Each of the three
  // number reads charges the read open on the thread for one number read
  // from text (ert/ReadBudget.h).
  uint64 readIntegerAscii(bool unsignedA, bool* fitsInt32A = nullptr);
  double readFloatAscii();
  void readBoolAscii(bool& valueA);
  void readBinary(void* valueA, int64 sizeA, const char* errorA);
  template <class Delimiter>
  int32 readUntil(char* targetA, int32 sizeA, Delimiter isDelimiterA);

  ert_MBCSType mbcsTypeE;
  esm_IOType ioTypeE;
  bool oldHeaderE;
  int32 lineCounterE;
};

// White-space manipulators: blank, TAB, CR, LF; blank and TAB; blank, TAB,
// CR, LF and "#" comments.
esm_InStream& esm_ws(esm_InStream& inA);
esm_InStream& esm_spc(esm_InStream& inA);
esm_InStream& esm_cws(esm_InStream& inA);

inline esm_InStream& operator>>(esm_InStream& inA, esm_InStream& (*manipulatorA)(esm_InStream&)) {
  return manipulatorA(inA);
}

#endif  // VISION_ZENDRIK_LEGACY_ESM_IN_STREAM_H_
