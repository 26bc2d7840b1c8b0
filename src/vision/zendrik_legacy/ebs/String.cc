/*
 * Implements the stream and file forms of the char and wide strings, plus printf-style
 * construction. ebs_String reads and writes bytes directly and stops at a NUL, a quote, a line
 * feed or a delimiter, depending on the form. ebs_WString routes every form through a temporary
 * ebs_String, converting with the stream's multibyte mode: exportIt runs before writing and import
 * after reading. Each file overload opens a counted stream pointer and passes the stream to the
 * matching stream form.
 */
#include "vision/zendrik_legacy/ebs/String.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

const ebs_ClassId& ebs_String::pid() const { return ebs_classIdArrG[14]; }

const ebs_ClassId& ebs_WString::pid() const { return ebs_classIdArrG[18]; }

// vprintf consumes argsA, so the caller must call va_start before and va_end after, as ebs_sprintf
// does.
ebs_String ebs_vsprintf(const char* formatA, va_list argsA) {
  ebs_String text;
  text.vprintf(formatA, argsA);
  return text;
}

ebs_String ebs_sprintf(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  ebs_String text = ebs_vsprintf(formatA, args);
  va_end(args);
  return text;
}

namespace {

// Only blank, TAB, LF and CR end a word; other control characters stay part of it.
bool isWordEnd(uint8 byteA) {
  return byteA == ' ' || byteA == '\t' || byteA == '\n' || byteA == '\r';
}

}  // namespace

esm_OutStream& ebs_String::write(esm_OutStream& outA) const {
  outA.write(cStr());
  return outA;
}

esm_OutStream& ebs_String::writeBlock(esm_OutStream& outA) const {
  if (outA.ascii()) {
    outA.write('"');
    outA.write(cStr());
    outA.write('"');
  } else {
    // Up to and with the first NUL, as every C-string output stops there:
    // the reader ends the string at that NUL.
    const char* text = cStr();
    // The condition is tested before each write, so index 0 is written unconditionally and the
    // loop stops right after a NUL has gone out; "ab" writes 'a', 'b' and a NUL.
    for (int32 i = 0; i == 0 || text[i - 1] != 0; ++i) outA.write(text[i]);
  }
  return outA;
}

esm_InStream& ebs_String::read(esm_InStream& inA) {
  *this = "";
  while (!inA._eof()) {
    char c = static_cast<char>(inA.get());
    // get() has already consumed the NUL, and it is not stored, which matches the binary block
    // terminator.
    if (c == 0) break;
    *this += c;
  }
  return inA;
}

esm_InStream& ebs_String::readBlock(esm_InStream& inA) {
  *this = "";
  // Binary blocks end at a NUL because end stays 0; text blocks must open with a quote, enforced
  // by check, and end at the next quote.
  char end = 0;
  if (inA.ascii()) {
    inA.check("\"");
    end = '"';
  }
  while (!inA._eof()) {
    char c = static_cast<char>(inA.get());
    // The terminator is consumed but not appended.
    if (c == end) break;
    *this += c;
  }
  return inA;
}

esm_InStream& ebs_String::readLine(esm_InStream& inA) {
  *this = "";
  while (!inA._eof()) {
    char c = static_cast<char>(inA.get());
    if (c == '\n') break;
    if (c != '\r') *this += c;
  }
  return inA;
}

esm_InStream& ebs_String::readWord(esm_InStream& inA) {
  *this = "";
  // Leading white space is skipped first; the stop character is only peeked, so it stays in the
  // stream for the next reader.
  esm_ws(inA);
  while (!inA._eof() && !isWordEnd(inA._peek())) *this += static_cast<char>(inA.get());
  return inA;
}

esm_InStream& ebs_String::read(esm_InStream& inA, char delimiterA) {
  *this = "";
  esm_ws(inA);
  // delimiterA is cast to uint8, so a char with the high bit set still compares equal to the byte
  // _peek yields.
  while (!inA._eof() && inA._peek() != static_cast<uint8>(delimiterA)) {
    *this += static_cast<char>(inA.get());
  }
  return inA;
}

void ebs_String::write(const char* fileA, esm_IOType ioTypeA) const {
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(fileA, ioTypeA, true);
  write(*out);
}

void ebs_String::read(const char* fileA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  read(*in);
}

// ---------------------------------------------------------------------------
// ebs_WString: the char forms, converted with the stream's mode.

esm_OutStream& ebs_WString::write(esm_OutStream& outA) const {
  ebs_String narrow;
  // exportIt fills narrow and returns it, so the char form writes the converted text.
  return exportIt(narrow, outA.mbcsType()).write(outA);
}

esm_OutStream& ebs_WString::writeBlock(esm_OutStream& outA) const {
  ebs_String narrow;
  return exportIt(narrow, outA.mbcsType()).writeBlock(outA);
}

esm_InStream& ebs_WString::read(esm_InStream& inA) {
  ebs_String narrow;
  // The char form is read first, then converted into wide characters with the input stream's mode.
  narrow.read(inA);
  import(narrow, inA.mbcsType());
  return inA;
}

esm_InStream& ebs_WString::readBlock(esm_InStream& inA) {
  ebs_String narrow;
  narrow.readBlock(inA);
  import(narrow, inA.mbcsType());
  return inA;
}

esm_InStream& ebs_WString::readLine(esm_InStream& inA) {
  ebs_String narrow;
  narrow.readLine(inA);
  import(narrow, inA.mbcsType());
  return inA;
}

esm_InStream& ebs_WString::readWord(esm_InStream& inA) {
  ebs_String narrow;
  narrow.readWord(inA);
  import(narrow, inA.mbcsType());
  return inA;
}

void ebs_WString::write(const char* fileA, esm_IOType ioTypeA) const {
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(fileA, ioTypeA, true);
  write(*out);
}

void ebs_WString::read(const char* fileA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  read(*in);
}
