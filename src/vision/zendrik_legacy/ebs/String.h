// The legacy library's strings: `ebs_String` (char) and `ebs_WString` (wide).
//
// Strings are plain values: every copy owns its characters. Holders that
// share one string use the counted `ebs_StringPtr`; arrays of such pointers
// hold sorted string keys searched with `ebs_binPtrSearch`.
//
// Stream forms (text in esm_IO_ASCII streams, binary in all others):
// - block: text a double quote, the characters, a double quote (no escapes:
//   a string holding a double quote cannot be read back as one block);
//   binary the characters and a NUL;
// - bare: the characters as they are;
// - line, word and delimited text, read only.
// Every reader empties the string first and stops at the end of the data
// without an error.
#ifndef VISION_ZENDRIK_LEGACY_EBS_STRING_H_
#define VISION_ZENDRIK_LEGACY_EBS_STRING_H_

#include <cstdarg>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ert/Convert.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"
#include "vision/zendrik_legacy/ert/TmplString.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class ebs_String : public ert_TmplString<char> {
 public:
  ebs_String() {}
  ebs_String(const char* cStringA) : ert_TmplString<char>(cStringA) {}
  ebs_String(const ert_TmplString<char>& stringA) : ert_TmplString<char>(stringA) {}
  ebs_String(const ebs_String& stringA) : ert_RefCounter(), ert_TmplString<char>(stringA) {}
  // The value formatted with "%i".
  explicit ebs_String(int32 valueA) { printf(ert_FORMAT_INT32, valueA); }
  ~ebs_String() override {}

  // The row of ebs_String in the basic class table (no base, not an object).
  virtual const ebs_ClassId& pid() const;

  ebs_String& operator=(char charA) {
    assign(&charA, 1);
    return *this;
  }
  ebs_String& operator=(const char* cStringA) {
    ert_TmplString<char>::operator=(cStringA);
    return *this;
  }
  ebs_String& operator=(const ebs_String& stringA) {
    ert_TmplString<char>::operator=(stringA);
    return *this;
  }
  ebs_String& operator=(const ert_TmplString<char>& stringA) {
    ert_TmplString<char>::operator=(stringA);
    return *this;
  }

  // The characters as they are.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_OutStream& writeBlock(esm_OutStream& outA) const;
  // Characters up to a NUL (consumed) or the end; nothing skipped.
  esm_InStream& read(esm_InStream& inA);
  esm_InStream& readBlock(esm_InStream& inA);
  // Up to a line feed (consumed); carriage returns are dropped.
  esm_InStream& readLine(esm_InStream& inA);
  // After white space, up to a blank, TAB, CR or LF (left in the stream).
  esm_InStream& readWord(esm_InStream& inA);
  // After white space, up to the delimiter (left in the stream).
  esm_InStream& read(esm_InStream& inA, char delimiterA);
  // Creates or truncates the file and writes the characters.
  void write(const char* fileA, esm_IOType ioTypeA) const;
  // Reads the whole file (type detected) as read(esm_InStream&).
  void read(const char* fileA);

 protected:
  // Over characters of the caller's (ert_TmplString's ViewTag constructor),
  // for holders that keep the characters of many strings together.
  ebs_String(char* textA, int32 lengthA, ViewTag tagA)
      : ert_TmplString<char>(textA, lengthA, tagA) {}
};

class ebs_WString : public ert_TmplString<wchar_t> {
 public:
  ebs_WString() {}
  ebs_WString(const wchar_t* cStringA) : ert_TmplString<wchar_t>(cStringA) {}
  ebs_WString(const ert_TmplString<wchar_t>& stringA) : ert_TmplString<wchar_t>(stringA) {}
  ebs_WString(const ebs_WString& stringA)
      : ert_RefCounter(), ert_TmplString<wchar_t>(stringA) {}
  ~ebs_WString() override {}

  // The row of ebs_WString in the basic class table.
  virtual const ebs_ClassId& pid() const;

  ebs_WString& operator=(const ebs_WString& stringA) {
    ert_TmplString<wchar_t>::operator=(stringA);
    return *this;
  }
  ebs_WString& operator=(const wchar_t* cStringA) {
    ert_TmplString<wchar_t>::operator=(cStringA);
    return *this;
  }

  // This string becomes the conversion of stringA (ert_convert).
  ebs_WString& import(const ebs_String& stringA, ert_MBCSType modeA) {
    ert_convert(stringA, *this, modeA);
    return *this;
  }
  // Converts this string into stringA and returns it.
  ebs_String& exportIt(ebs_String& stringA, ert_MBCSType modeA) const {
    ert_convert(*this, stringA, modeA);
    return stringA;
  }

  // The stream forms of ebs_String, converted with the stream's mode.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_OutStream& writeBlock(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  esm_InStream& readBlock(esm_InStream& inA);
  esm_InStream& readLine(esm_InStream& inA);
  esm_InStream& readWord(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);
};

// Counted pointer to a string; never null in use.
class ebs_StringPtr : public ert_TmplPtr<ebs_String> {
 public:
  // Holds a new empty string.
  ebs_StringPtr() { adopt(new ebs_String()); }
  ebs_StringPtr(const ebs_StringPtr& ptrA) : ert_TmplPtr<ebs_String>(ptrA) {}
  ~ebs_StringPtr() override {}

  // Shares the other's string.
  ebs_StringPtr& operator=(const ebs_StringPtr& ptrA) {
    ert_TmplPtr<ebs_String>::operator=(ptrA);
    return *this;
  }
  // Releases the string and holds a new empty one.
  void free() { adopt(new ebs_String()); }
};

// Array of string pointers. On reallocation every new element holds a new
// empty string; with keep the first elements share the old elements' strings.
class ebs_StringPtrArr : public ert_TmplArr<ebs_StringPtr> {
 public:
  ~ebs_StringPtrArr() override {}
};

// Position of keyA among the strings that the pointers designate, by the
// string order (the last equal string, or the insertion position).
template <class KeyType, class PtrType>
int32 ebs_binPtrSearch(const KeyType& keyA, const ert_TmplArr<PtrType>& arrA) {
  return ebs_binSearchIn(keyA, arrA.size(),
                         [&arrA](int32 indexA) -> const KeyType& { return *arrA[indexA]; });
}
inline int32 ebs_binPtrSearch(const ebs_String& keyA, const ebs_StringPtrArr& arrA) {
  return ebs_binPtrSearch<ebs_String, ebs_StringPtr>(keyA, arrA);
}

// A new string holding the formatted text (at most 1022 characters).
ebs_String ebs_sprintf(const char* formatA, ...) ERT_PRINTF_FORMAT(1, 2);
ebs_String ebs_vsprintf(const char* formatA, va_list argsA) ERT_PRINTF_FORMAT(1, 0);

#endif  // VISION_ZENDRIK_LEGACY_EBS_STRING_H_
