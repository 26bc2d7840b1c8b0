/*
 * Implements the format side of every output stream. Each typed write() picks its form by ioTypeE.
 * Text goes through writeText() (printf into a 64-byte buffer) and then write(const char*), byte
 * by byte via put(). Binary goes through writeBinary() and the virtual _write(), or through put()
 * for single bytes. put() is the only place that inserts indentation, and only in text streams, so
 * bytes sent straight to _put or _write carry no tabs.
 */
#include "vision/zendrik_legacy/esm/OutStream.h"

#include <cstdarg>
#include <cstdio>

esm_OutStream::esm_OutStream()
    : mbcsTypeE(ert_MBCS_UNSET), ioTypeE(esm_IO_ASCII), indentE(0), lineStartE(true) {}

// A copy keeps only the conversion mode; type, indentation and line state start fresh until open()
// sets them.
esm_OutStream::esm_OutStream(const esm_OutStream& streamA)
    : ert_RefCounter(), mbcsTypeE(streamA.mbcsTypeE), ioTypeE(esm_IO_ASCII), indentE(0),
      lineStartE(true) {}

esm_OutStream::~esm_OutStream() {}

void esm_OutStream::sync() {}

int64 esm_OutStream::_write(const void* bufA, int64 sizeA) {
  const uint8* bytes = static_cast<const uint8*>(bufA);
  int64 written = 0;
  while (written < sizeA && put(bytes[written])) ++written;
  return written;
}

int64 esm_OutStream::_write(const void* bufA, int64 typeSizeA, int64 sizeA) {
  // Negative counts write nothing; otherwise the byte count is typeSizeA times sizeA, for example
  // 4 × 3 = 12.
  if (typeSizeA < 0 || sizeA < 0) return 0;
  return _write(bufA, typeSizeA * sizeA);
}

esm_OutStream& esm_OutStream::operator=(const esm_OutStream& streamA) {
  mbcsTypeE = streamA.mbcsTypeE;
  return *this;
}

const char* esm_OutStream::file() const { return nullptr; }
const char* esm_OutStream::fileDir() const { return nullptr; }
long esm_OutStream::handle() const { return 0; }

void esm_OutStream::open(esm_IOType ioTypeA) {
  ioTypeE = ioTypeA;
  indentE = 0;
  lineStartE = true;
}

bool esm_OutStream::put(uint8 byteA) {
  if (!ascii()) return _put(byteA);
  // Example with indentation 2 and "a\n\nb": tab tab a, newline, then a second newline with no
  // tabs because the line is empty, then tab tab b. A negative indentation writes no tabs. If a
  // tab fails, lineStartE is unchanged, so the next put() tries the indentation again.
  if (lineStartE && byteA != '\n') {
    for (int32 i = 0; i < indentE; ++i) {
      if (!_put('\t')) return false;
    }
  }
  lineStartE = byteA == '\n';
  return _put(byteA);
}

void esm_OutStream::writeBinary(const void* valueA, int64 sizeA, const char* errorA) {
  if (_write(valueA, sizeA, 1) < sizeA) throw ert_Error("%s", errorA);
}

void esm_OutStream::writeText(const char* formatA, ...) {
  char text[64];
  va_list args;
  va_start(args, formatA);
  // vsnprintf cuts the text to 63 characters plus NUL; the formats used in this file produce far
  // fewer.
  vsnprintf(text, sizeof(text), formatA, args);
  va_end(args);
  write(text);
}

void esm_OutStream::write(uint8 valueA) {
  if (ascii()) {
    // The text form is decimal, so 200 becomes "200"; the binary form is the single byte.
    writeText("%u", valueA);
  } else if (!put(valueA)) {
    throw ert_Error("void esm_OutStream::write( uint8 uint8A ): could not write uint8");
  }
}

void esm_OutStream::write(int8 valueA) {
  if (ascii()) {
    writeText("%i", valueA);
  } else if (!put(static_cast<uint8>(valueA))) {
    throw ert_Error("void esm_OutStream::write( int8 int8A ): could not write int8");
  }
}

void esm_OutStream::write(char valueA) {
  // A char is the same byte in both modes, so text output shows the character itself, not its
  // code.
  if (!put(static_cast<uint8>(valueA))) {
    throw ert_Error("void esm_OutStream::write( char charA ): could not write character '%c'",
                    valueA);
  }
}

// The typed writes of the wider values: text by format, binary by bytes.
#define ESM_WRITE_VALUE(Type, Format, Signature)                               \
  void esm_OutStream::write(Type valueA) {                                     \
    if (ascii()) {                                                             \
      writeText(Format, valueA);                                               \
    } else {                                                                   \
      writeBinary(&valueA, sizeof(valueA), Signature ": could not write binary value"); \
    }                                                                          \
  }

ESM_WRITE_VALUE(uint16, "%hu", "void esm_OutStream::write( uint16 uint16A )")
ESM_WRITE_VALUE(int16, "%hi", "void esm_OutStream::write( int16 int16A )")
ESM_WRITE_VALUE(uint32, "%u", "void esm_OutStream::write( uint32 uint32A )")
ESM_WRITE_VALUE(int32, "%i", "void esm_OutStream::write( int32 int32A )")
ESM_WRITE_VALUE(long, "%li", "void esm_OutStream::write( long longA )")
ESM_WRITE_VALUE(unsigned long, "%lu", "void esm_OutStream::write( unsigned long ulongA )")
ESM_WRITE_VALUE(uint64, "%llu", "void esm_OutStream::write( uint64 uint64A )")
ESM_WRITE_VALUE(int64, "%lli", "void esm_OutStream::write( int64 int64A )")
ESM_WRITE_VALUE(double, "%g", "void esm_OutStream::write( double doubleA )")

#undef ESM_WRITE_VALUE

void esm_OutStream::write(float valueA) {
  if (ascii()) {
    writeText("%g", static_cast<double>(valueA));
  } else {
    writeBinary(&valueA, sizeof(valueA),
                "void esm_OutStream::write( float floatA ): could not write binary value");
  }
}

void esm_OutStream::write(bool valueA) {
  if (ascii()) {
    // A binary bool is a single byte, 1 or 0.
    write(valueA ? "true" : "false");
  } else if (!put(valueA ? 1 : 0)) {
    throw ert_Error("void esm_OutStream::write( bool boolA ): could not write binary value");
  }
}

void esm_OutStream::writeHex(uint32 valueA) {
  if (ascii()) {
    // The text form has no padding: 255 gives "0XFF".
    writeText("0X%X", valueA);
  } else {
    writeBinary(&valueA, sizeof(valueA),
                "void esm_OutStream::writeHex( uint32 uint32A ): could not write binary value");
  }
}

void esm_OutStream::writeHex(uint64 valueA) {
  if (ascii()) {
    // Two zero-padded 32-bit halves, high half first, give every value 16 digits: 0x1000000FF
    // becomes "0X00000001000000FF".
    writeText("0X%08X%08X", static_cast<uint32>(valueA >> 32), static_cast<uint32>(valueA));
  } else {
    writeBinary(&valueA, sizeof(valueA),
                "void esm_OutStream::writeHex( uint64 uint64A ): could not write binary value");
  }
}

void esm_OutStream::write(const char* stringA) {
  for (const char* c = stringA; *c != 0; ++c) {
    if (!put(static_cast<uint8>(*c))) {
      // The error quotes the whole string, and the characters before the failing one remain
      // written.
      throw ert_Error("void esm_OutStream::write( const char* stringA ): could not write string '%s'",
                      stringA);
    }
  }
}

void esm_OutStream::write(const wchar_t* stringA) {
  ert_TmplString<char> narrow;
  ert_convert(ert_TmplString<wchar_t>(stringA), narrow, mbcsTypeE);
  write(narrow.cStr());
}

esm_OutStream& esm_flush(esm_OutStream& outA) {
  outA.sync();
  return outA;
}

esm_OutStream& esm_endl(esm_OutStream& outA) {
  // In text streams lineStart is set before the newline goes straight to _put, so the newline gets
  // no tabs and the next byte starts an indented line. In binary streams the newline byte is
  // written and line state plays no part.
  if (outA.ascii()) outA.lineStart(true);
  outA._put('\n');
  outA.sync();
  return outA;
}

esm_OutStream& esm_ends(esm_OutStream& outA) {
  // This goes through put(), so at the start of a text line the NUL is preceded by indentation
  // tabs.
  outA.put(0);
  return outA;
}

esm_OutStream& esm_ind(esm_OutStream& outA) {
  outA.indentation(outA.indentation() + 1);
  return outA;
}

esm_OutStream& esm_uind(esm_OutStream& outA) {
  // There is no lower bound; below 0 put() writes no tabs until esm_ind raises the level back
  // above 0.
  outA.indentation(outA.indentation() - 1);
  return outA;
}
