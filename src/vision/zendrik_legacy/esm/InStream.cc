/*
 * Implements the reading that all input streams share, on top of the byte primitives _get, _peek,
 * _putBack, _read and _eof that each subclass supplies. Typed reads branch on the stream's type.
 * Binary values are copied raw, and a short read raises a parse error. Text values go through a
 * small grammar of skipped white space and '#' comments, an optional sign, decimal or 0x digits
 * and an optional exponent, and each number is charged to ert_ReadBudget. get and putBack keep the
 * line counter that text errors report, so the text helpers move bytes through them and restore
 * what they took on a failed match. open resolves esm_IO_AUTO from the file extension first, then
 * from the first bytes, peeked without moving the position.
 */
#include "vision/zendrik_legacy/esm/InStream.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/esm/Error.h"

namespace {

// Whether byteA belongs to the set (a NUL byte never does). The sets hold a
// few characters and every byte of a text is tested against one or two:
// a loop here costs a fraction of a call to strchr.
bool inSet(uint8 byteA, const char* setA) {
  // A null set matches nothing, which is how esm_ws and esm_spc skip no comments.
  if (byteA == 0 || setA == nullptr) return false;
  for (const char* at = setA; *at != 0; ++at) {
    if (static_cast<uint8>(*at) == byteA) return true;
  }
  return false;
}

bool isDigit(uint8 byteA) { return byteA >= '0' && byteA <= '9'; }

int32 hexValue(uint8 byteA) {
  if (byteA >= '0' && byteA <= '9') return byteA - '0';
  if (byteA >= 'a' && byteA <= 'f') return byteA - 'a' + 10;
  if (byteA >= 'A' && byteA <= 'F') return byteA - 'A' + 10;
  return -1;
}

// Beyond this many digits a decimal exponent only saturates.
constexpr int32 kMaxExponent = 100000;

// The decimal exponent that may follow a number's digits: an 'e' or 'E',
// white space, an optional sign and digits (their value capped at
// kMaxExponent). False, with nothing read, when no exponent follows.
bool readExponent(esm_InStream& inA, bool* negativeA, int32* exponentA) {
  // Once the 'e' is taken the result is true even if no digit follows, so '1e' reads as exponent
  // 0. White space or a comment may stand between the 'e' and the sign.
  if (inA._eof() || (inA._peek() != 'e' && inA._peek() != 'E')) return false;
  inA.get();
  esm_cws(inA);
  *negativeA = false;
  if (!inA._eof() && (inA._peek() == '+' || inA._peek() == '-')) *negativeA = inA.get() == '-';
  *exponentA = 0;
  while (!inA._eof() && isDigit(inA._peek())) {
    int32 digit = inA.get() - '0';
    // Digits past the cap are still consumed: '1234567' stops growing at 123456.
    if (*exponentA < kMaxExponent) *exponentA = *exponentA * 10 + digit;
  }
  return true;
}

}  // namespace

esm_InStream::esm_InStream()
    : mbcsTypeE(ert_MBCS_UNSET), ioTypeE(esm_IO_AUTO), oldHeaderE(false), lineCounterE(0) {}

// A copy keeps only the multibyte type; its type and line counter start over, and its reference
// count comes from a fresh base.
esm_InStream::esm_InStream(const esm_InStream& streamA)
    : ert_RefCounter(), mbcsTypeE(streamA.mbcsTypeE), ioTypeE(esm_IO_AUTO), oldHeaderE(false),
      lineCounterE(0) {}

esm_InStream::~esm_InStream() {}

int64 esm_InStream::_read(void* bufA, int64 sizeA) {
  uint8* bytes = static_cast<uint8*>(bufA);
  int64 count = 0;
  while (count < sizeA && !_eof()) bytes[count++] = get();
  return count;
}

// Type recognition needs this block peek, so a stream that does not override it can open with
// esm_IO_AUTO only when its extension decides the type or it is empty.
int64 esm_InStream::_peek(void*, int64) {
  throw ert_NotImplementedError("int64 esm_InStream::_peek( void*, int64 ): function is not implemented");
}

esm_InStream& esm_InStream::operator=(const esm_InStream& streamA) {
  mbcsTypeE = streamA.mbcsTypeE;
  return *this;
}

const char* esm_InStream::file() const { return nullptr; }
const char* esm_InStream::fileDir() const { return nullptr; }
long esm_InStream::handle() const { return 0; }
int64 esm_InStream::bytesLeft() { return -1; }

void esm_InStream::open(esm_IOType ioTypeA) {
  if (ioTypeA == esm_IO_AUTO) ioTypeA = detectIOType();
  ioTypeE = ioTypeA;
  lineCounterE = 0;
}

uint8 esm_InStream::get() {
  uint8 byte = _get();
  if (byte == '\n') ++lineCounterE;
  return byte;
}

void esm_InStream::putBack(uint8 byteA) {
  // Putting back a newline uncounts it, so the counter follows the position through take and peek.
  if (byteA == '\n') --lineCounterE;
  _putBack(byteA);
}

namespace {

// elementSizeA × countA, or -1 when it is negative or does not fit.
int64 byteCount(int64 elementSizeA, int64 countA) {
  if (elementSizeA < 0 || countA < 0) return -1;
  // For example, 8 × (INT64_MAX / 8 + 1) does not fit and gives -1, so read and peek return 0
  // without touching the buffer.
  if (elementSizeA != 0 && countA > INT64_MAX / elementSizeA) return -1;
  return elementSizeA * countA;
}

}  // namespace

int64 esm_InStream::read(void* bufA, int64 elementSizeA, int64 countA) {
  int64 size = byteCount(elementSizeA, countA);
  return size > 0 ? _read(bufA, size) : 0;
}

int64 esm_InStream::peek(void* bufA, int64 elementSizeA, int64 countA) {
  int64 size = byteCount(elementSizeA, countA);
  return size > 0 ? _peek(bufA, size) : 0;
}

// ---------------------------------------------------------------------------
// Text grammar

uint64 esm_InStream::readIntegerAscii(bool unsignedA, bool* fitsInt32A) {
  // Every number is charged the same fixed amount, whatever its length.
  ert_ReadBudget::charge(ert_TEXT_NUMBER_BYTES,
                         "uint64 esm_InStream::readIntegerAscii( bool unsignedA, bool* fitsInt32A )");
  if (fitsInt32A != nullptr) *fitsInt32A = true;
  esm_cws(*this);
  uint8 sign = 0;
  if (!_eof() && (_peek() == '+' || _peek() == '-')) sign = get();
  // An unsigned target takes a negative number as 0 and leaves its digits.
  if (sign == '-' && unsignedA) return 0;

  uint64 value = 0;
  // Whether the magnitude went beyond 64 bits, where the grammar cuts it.
  bool cut = false;
  bool digits = false;
  bool hex = false;
  // A leading 0 already counts as a digit, so '0x' with no hex digit after it reads as 0, with the
  // 'x' taken.
  if (!_eof() && _peek() == '0') {
    get();
    digits = true;
    if (!_eof() && (_peek() == 'x' || _peek() == 'X')) {
      get();
      hex = true;
      while (!_eof() && hexValue(_peek()) >= 0) {
        // Shifting by four more bits overflows once the value exceeds 2^60 - 1.
        cut = cut || value > (UINT64_MAX >> 4);
        value = value * 16 + hexValue(get());
      }
    }
  }
  if (!hex) {
    while (!_eof() && isDigit(_peek())) {
      uint64 digit = get() - '0';
      // value * 10 + digit exceeds 2^64 - 1 exactly when value > (2^64 - 1 - digit) / 10. So
      // 18446744073709551615 fits, while 18446744073709551616 sets cut.
      cut = cut || value > (UINT64_MAX - digit) / 10;
      value = value * 10 + digit;
      digits = true;
    }
  }
  if (!digits) {
    // With no digits the sign goes back, so only the skipped white space is gone and 0 is
    // returned.
    if (sign != 0) putBack(sign);
    return 0;
  }

  bool negative = false;
  int32 exponent = 0;
  if (readExponent(*this, &negative, &exponent)) {
    // A negative exponent makes any integer 0: '5e-1' reads as 0, while '5e-0' keeps 5.
    if (negative && exponent > 0) {
      value = 0;
      cut = false;
    } else {
      // 10^64 is a multiple of 2^64: beyond that the 64-bit product is 0.
      for (int32 i = 0; i < exponent && i < 64 && value != 0; ++i) {
        cut = cut || value > UINT64_MAX / 10;
        value *= 10;
      }
      if (exponent >= 64 && value != 0) {
        cut = true;
        value = 0;
      }
    }
  }

  if (!_eof()) {
    uint8 next = _peek();
    // A NUL, a 0x01 or any byte from 0x80 up that comes right after the number is taken along with
    // it.
    if (next == 0 || next == 1 || next >= 0x80) get();
  }
  if (fitsInt32A != nullptr) {
    *fitsInt32A = !cut && value <= (sign == '-' ? uint64(1) << 31 : uint64(INT32_MAX));
  }
  // Negation wraps in uint64, and the caller's cast to a signed type gives the two's-complement
  // value: '-5' becomes 2^64 - 5 here and -5 as an int64.
  return sign == '-' ? uint64(0) - value : value;
}

double esm_InStream::readFloatAscii() {
  ert_ReadBudget::charge(ert_TEXT_NUMBER_BYTES, "double esm_InStream::readFloatAscii()");
  esm_cws(*this);
  uint8 sign = 0;
  if (!_eof() && (_peek() == '+' || _peek() == '-')) sign = get();
  double value = 0;
  bool digits = false;
  if (!_eof() && _peek() == '0') {
    get();
    digits = true;
    if (!_eof() && (_peek() == 'x' || _peek() == 'X')) {
      get();
      uint64 integer = 0;
      while (!_eof() && hexValue(_peek()) >= 0) integer = integer * 16 + hexValue(get());
      // A hex number ends at its last hex digit; no fraction or exponent is read after it.
      double magnitude = static_cast<double>(static_cast<int64>(integer));
      return sign == '-' ? -magnitude : magnitude;
    }
  }
  while (!_eof() && isDigit(_peek())) {
    value = value * 10 + (get() - '0');
    digits = true;
  }
  if (!_eof() && _peek() == '.') {
    get();
    digits = true;
    // The fraction: its digits over 10 to the power of their number (the
    // digits beyond what 64 bits hold no longer count).
    uint64 fraction = 0;
    int32 count = 0;
    while (!_eof() && isDigit(_peek())) {
      int32 digit = get() - '0';
      // Only the first 19 digits surely fit in a uint64; the rest are consumed but dropped.
      if (count < 19) {
        fraction = fraction * 10 + digit;
        ++count;
      }
    }
    // For example, '2.25' gives 2 + 25 / 10^2.
    if (count > 0) value += static_cast<double>(fraction) / std::pow(10.0, count);
  }
  // A lone '.' counts as digits and yields 0; only a sign with nothing after it is put back.
  if (!digits) {
    if (sign != 0) putBack(sign);
    return 0;
  }
  if (sign == '-') value = -value;

  bool negative = false;
  int32 exponent = 0;
  if (readExponent(*this, &negative, &exponent)) {
    // For example, '1.5e3' gives 1500 and '1.5e-3' gives 0.0015. An exponent capped at 100000
    // makes the scale infinite.
    if (exponent > 0) {
      double scale = std::pow(10.0, exponent);
      value = negative ? value / scale : value * scale;
    }
  }
  return value;
}

void esm_InStream::readBoolAscii(bool& valueA) {
  ert_ReadBudget::charge(ert_TEXT_NUMBER_BYTES, "bool esm_InStream::readBoolAscii( bool& boolA )");
  esm_cws(*this);
  // The literals are tried in order, and each failed take restores what it matched. 'True' matches
  // none of them and raises, and '10' reads as true, with the '0' left behind.
  if (take("1") || take("true") || take("TRUE")) {
    valueA = true;
  } else if (take("0") || take("false") || take("FALSE")) {
    valueA = false;
  } else {
    throw esm_Error("bool esm_InStream::readBoolAscii( bool& boolA ): could not read boolean from stream");
  }
}

void esm_InStream::readBinary(void* valueA, int64 sizeA, const char* errorA) {
  // A short binary read raises a parse error that names the file when there is one.
  if (_read(valueA, sizeA) < sizeA) parseError("%s", errorA);
}

// ---------------------------------------------------------------------------
// Typed reads

void esm_InStream::read(bool& valueA) {
  if (ascii()) {
    readBoolAscii(valueA);
    return;
  }
  // In binary, any nonzero byte is true.
  if (_eof()) parseError("void esm_InStream::read( bool& boolA ): could not read binary value");
  valueA = get() != 0;
}

void esm_InStream::read(uint8& valueA) {
  if (ascii()) {
    valueA = static_cast<uint8>(readIntegerAscii(true));
    return;
  }
  if (_eof()) parseError("void esm_InStream::read( uint8& uint8A ): could not read binary value");
  valueA = get();
}

void esm_InStream::read(int8& valueA) {
  if (ascii()) {
    valueA = static_cast<int8>(readIntegerAscii(false));
    return;
  }
  if (_eof()) parseError("void esm_InStream::read( int8& int8A ): could not read binary value");
  valueA = static_cast<int8>(get());
}

// A char is always one raw byte, read without skipping white space, in text and binary alike.
void esm_InStream::read(char& valueA) { valueA = static_cast<char>(get()); }

#define ESM_READ_INTEGER(Type, Unsigned, Signature)                                        \
  void esm_InStream::read(Type& valueA) {                                                  \
    if (ascii()) {                                                                         \
      valueA = static_cast<Type>(readIntegerAscii(Unsigned));                             \
    } else {                                                                               \
      readBinary(&valueA, sizeof(valueA), Signature ": could not read binary value");      \
    }                                                                                      \
  }

// In text the cast cuts the value: '70000' read into a uint16 gives 4464.
ESM_READ_INTEGER(uint16, true, "void esm_InStream::read( uint16& uint16A )")
ESM_READ_INTEGER(int16, false, "void esm_InStream::read( int16& int16A )")
ESM_READ_INTEGER(uint32, true, "void esm_InStream::read( uint32& uint32A )")
ESM_READ_INTEGER(long, false, "void esm_InStream::read( long& longA )")
// Read like a signed number: a leading "-" gives the two's-complement value.
ESM_READ_INTEGER(unsigned long, false, "void esm_InStream::read( unsigned long& ulongA )")
ESM_READ_INTEGER(uint64, true, "void esm_InStream::read( uint64& uint64A )")
ESM_READ_INTEGER(int64, false, "void esm_InStream::read( int64& int64A )")

#undef ESM_READ_INTEGER

// Counts and sizes are int32 values: a text number beyond the int32 range
// is refused rather than cut to 32 bits, where it could turn into any count.
void esm_InStream::read(int32& valueA) {
  if (!ascii()) {
    readBinary(&valueA, sizeof(valueA),
               "void esm_InStream::read( int32& int32A ): could not read binary value");
    return;
  }
  bool fits = true;
  uint64 value = readIntegerAscii(false, &fits);
  // Only the int32 read refuses out-of-range text; binary values are taken as they are.
  if (!fits) parseError("void esm_InStream::read( int32& int32A ): number beyond the int32 range");
  valueA = static_cast<int32>(value);
}

int64 esm_InStream::seekTarget(int64 currentA, int64 endA, int64 offsetA, int32 whenceA,
                               const char* whereA) {
  int64 base = 0;
  switch (whenceA) {
    case 0: base = 0; break;
    case 1: base = currentA; break;
    case 2: base = endA; break;
    // An unknown whence leaves the position unchanged and raises nothing.
    default: return currentA;
  }
  int64 target = 0;
  if (__builtin_add_overflow(base, offsetA, &target)) {
    throw ert_Error("%s: position beyond the int64 range", whereA);
  }
  // A target before the start is clamped to 0; a target past the end is kept.
  return target < 0 ? 0 : target;
}

void esm_InStream::read(float& valueA) {
  if (ascii()) {
    valueA = static_cast<float>(readFloatAscii());
  } else {
    readBinary(&valueA, sizeof(valueA), "void esm_InStream::read( float& floatA ): could not read binary value");
  }
}

void esm_InStream::read(double& valueA) {
  if (ascii()) {
    valueA = readFloatAscii();
  } else {
    readBinary(&valueA, sizeof(valueA), "void esm_InStream::read( double& doubleA ): could not read binary value");
  }
}

// ---------------------------------------------------------------------------
// Text toolkit

void esm_InStream::removeWhitespaces(const char* whiteSpaceA, const char* commentStartA) {
  // Looks before it takes: the byte that ends the white space stays where it
  // is rather than being taken and put back.
  while (!_eof()) {
    uint8 byte = _peek();
    // A comment start drops the rest of the line. The newline it stops at is then skipped as white
    // space when the set holds it, as esm_cws's set does.
    if (inSet(byte, commentStartA)) {
      get();
      removeUntil('\n');
    } else if (inSet(byte, whiteSpaceA)) {
      get();
    } else {
      return;
    }
  }
}

bool esm_InStream::take(const char* literalA) {
  if (literalA == nullptr) return true;
  esm_cws(*this);
  // Each matched byte is taken through get. On a mismatch, the wrong byte and then the matched
  // ones go back in reverse, so only the leading white space stays consumed.
  for (int32 i = 0; literalA[i] != 0; ++i) {
    uint8 byte = 0;
    bool mismatch = _eof();
    if (!mismatch) {
      byte = get();
      if (byte != static_cast<uint8>(literalA[i])) {
        putBack(byte);
        mismatch = true;
      }
    }
    if (mismatch) {
      while (i > 0) putBack(static_cast<uint8>(literalA[--i]));
      return false;
    }
  }
  return true;
}

bool esm_InStream::match(const char* literalA) {
  if (!take(literalA)) return false;
  if (literalA != nullptr) {
    // The literal goes back last byte first, so match leaves the position just after the skipped
    // white space.
    for (int32 i = static_cast<int32>(strlen(literalA)); i > 0;) {
      putBack(static_cast<uint8>(literalA[--i]));
    }
  }
  return true;
}

void esm_InStream::check(const char* literalA) {
  if (take(literalA)) return;
  char rest[64];
  int32 length = 0;
  // Up to 63 bytes of the rest of the line, stopping before a carriage return or newline, are
  // quoted in the message.
  while (length < 63 && !_eof() && _peek() != '\r' && _peek() != '\n') {
    rest[length++] = static_cast<char>(get());
  }
  rest[length] = 0;
  parseError("reading  '%s'\nexpected '%s'", rest, literalA);
}

template <class Delimiter>
int32 esm_InStream::readUntil(char* targetA, int32 sizeA, Delimiter isDelimiterA) {
  if (sizeA <= 0) return 0;
  int32 count = 0;
  // Stops before the delimiter, leaving it in the stream, and copies at most sizeA - 1 bytes. The
  // rest of the target is zero-filled, so it is always terminated.
  while (count < sizeA - 1 && !_eof() && !isDelimiterA(_peek())) {
    targetA[count++] = static_cast<char>(get());
  }
  memset(targetA + count, 0, static_cast<size_t>(sizeA - count));
  return count;
}

void esm_InStream::read(char* targetA, int32 sizeA, char delimiterA) {
  readUntil(targetA, sizeA, [delimiterA](uint8 byteA) { return byteA == static_cast<uint8>(delimiterA); });
}

void esm_InStream::read(char* targetA, int32 sizeA, const char* delimitersA) {
  readUntil(targetA, sizeA, [delimitersA](uint8 byteA) { return inSet(byteA, delimitersA); });
}

// The bytes read are put back last first, so the position returns to where it was.
void esm_InStream::peek(char* targetA, int32 sizeA, char delimiterA) {
  int32 count = readUntil(targetA, sizeA, [delimiterA](uint8 byteA) {
    return byteA == static_cast<uint8>(delimiterA);
  });
  while (count > 0) putBack(static_cast<uint8>(targetA[--count]));
}

void esm_InStream::peek(char* targetA, int32 sizeA, const char* delimitersA) {
  int32 count = readUntil(targetA, sizeA, [delimitersA](uint8 byteA) { return inSet(byteA, delimitersA); });
  while (count > 0) putBack(static_cast<uint8>(targetA[--count]));
}

// The delimiter itself stays in the stream.
void esm_InStream::removeUntil(char delimiterA) {
  while (!_eof() && _peek() != static_cast<uint8>(delimiterA)) get();
}

void esm_InStream::removeUntil(const char* delimitersA) {
  while (!_eof() && !inSet(_peek(), delimitersA)) get();
}

void esm_InStream::parseError(const char* formatA, ...) {
  char text[ert_MESSAGE_BUFFER_SIZE];
  va_list args;
  va_start(args, formatA);
  ert_vformat(text, ert_MESSAGE_BUFFER_SIZE, formatA, args);
  va_end(args);
  const char* kind = "esm_InStream parse error";
  const char* name = file();
  if (ascii()) {
    // The counter holds the number of newlines read, so one is added to name the current line.
    if (name != nullptr) throw ert_Error("%s in file '%s', line %i:\n%s\n", kind, name, lineCounterE + 1, text);
    throw ert_Error("%s in line %i:\n%s\n", kind, lineCounterE + 1, text);
  }
  if (name != nullptr) throw ert_Error("%s in file '%s':\n%s\n", kind, name, text);
  throw ert_Error("%s:\n%s\n", kind, text);
}

esm_IOType esm_InStream::detectIOType() {
  oldHeaderE = false;
  // A known extension decides before any byte is looked at, so 'j.TIFF' is TIFF whatever it holds.
  const char* name = file();
  if (name != nullptr) {
    const char* dot = strrchr(name, '.');
    esm_IOType type = esm_IO_AUTO;
    if (esm_ioTypeFromExtension(ert_TmplString<char>(dot != nullptr ? dot + 1 : ""), type)) {
      return type;
    }
  }
  if (_eof()) return esm_IO_ASCII;
  uint8 head[7] = {0, 0, 0, 0, 0, 0, 0};
  // Peeks up to 7 bytes without moving the position; missing bytes stay 0.
  int64 count = _peek(head, sizeof(head));
  switch (head[0]) {
    case 0:
      // The second byte is taken as the type value as it stands.
      return static_cast<esm_IOType>(head[1]);
    case 1:
    case 2:
    case 3:
      oldHeaderE = true;
      // Old headers 1, 2 and 3 map to type values 3, 4 and 5.
      return static_cast<esm_IOType>(head[0] + 2);
    case 'B':
      // BMP needs all 7 bytes, 'M' as the second byte and a zero sixth byte; anything else falls
      // through to text.
      if (count >= 7 && head[1] == 'M' && head[5] == 0) return esm_IO_BMP;
      break;
    case 'I':
      if (count >= 4 && head[1] == 'I' && head[2] == '*' && head[3] == 0) return esm_IO_TIFF;
      break;
    case 'M':
      if (count >= 4 && head[1] == 'M' && head[2] == 0 && head[3] == '*') return esm_IO_TIFF;
      break;
    default:
      break;
  }
  return esm_IO_ASCII;
}

esm_InStream& esm_ws(esm_InStream& inA) {
  // esm_ws skips all white space, esm_spc skips only blanks and tabs so it stays on the line, and
  // esm_cws also drops '#' comments.
  inA.removeWhitespaces(" \t\r\n", nullptr);
  return inA;
}

esm_InStream& esm_spc(esm_InStream& inA) {
  inA.removeWhitespaces(" \t", nullptr);
  return inA;
}

esm_InStream& esm_cws(esm_InStream& inA) {
  inA.removeWhitespaces(" \t\r\n", "#");
  return inA;
}
