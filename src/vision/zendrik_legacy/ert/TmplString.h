// String template of the legacy library, over `char` and `wchar_t`.
//
// A NUL-terminated character array with an explicit length. Assignments and
// copies allocate exactly length + 1 characters and never shrink the
// allocation; appending grows the capacity geometrically (twice the old size,
// at least 32), so building a string character by character is amortised
// linear. Characters after an embedded NUL are kept by copies, but everything
// that treats the string as a C string (output, `contains`, equality,
// conversion) stops at the first NUL.
//
// Order: character by character as signed 8-bit values over the shorter
// length, a proper prefix before its extensions. Equality: C-string equality.
//
// The char instance is the library's working string (formatting, search,
// insertion, path normalisation); the wchar_t instance offers the storage,
// construction, assignment and order.
#ifndef VISION_ZENDRIK_LEGACY_ERT_TMPL_STRING_H_
#define VISION_ZENDRIK_LEGACY_ERT_TMPL_STRING_H_

#include <cstdarg>
#include <cstring>
#include <string>

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/RefCounter.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/Types.h"

// Fixed texts of each instance.
template <class T>
struct ert_TmplStringTexts;
template <>
struct ert_TmplStringTexts<char> {
  static constexpr const char* EMPTY = "";
  static constexpr const char* INT32 = "%i";
  static constexpr const char* FLOAT = "%f";
  static constexpr const char* DOUBLE = "%lg";
  static constexpr const char* DOUBLE_PERIOD = "..";
};
template <>
struct ert_TmplStringTexts<wchar_t> {
  static constexpr const wchar_t* EMPTY = L"";
  static constexpr const wchar_t* INT32 = L"%i";
  static constexpr const wchar_t* FLOAT = L"%f";
  static constexpr const wchar_t* DOUBLE = L"%lg";
  static constexpr const wchar_t* DOUBLE_PERIOD = L"..";
};

template <class T>
class ert_TmplString : protected ert_TmplArr<T>, public virtual ert_RefCounter {
  typedef ert_TmplArr<T> ArrType;

 public:
  static constexpr const T* ert_EMPTY_STRING = ert_TmplStringTexts<T>::EMPTY;
  static constexpr const T* ert_FORMAT_INT32 = ert_TmplStringTexts<T>::INT32;
  static constexpr const T* ert_FORMAT_FLOAT = ert_TmplStringTexts<T>::FLOAT;
  static constexpr const T* ert_FORMAT_DOUBLE = ert_TmplStringTexts<T>::DOUBLE;
  static constexpr const T* ert_DOUBLE_PERIOD = ert_TmplStringTexts<T>::DOUBLE_PERIOD;

  // Empty string with a one-character buffer holding the terminator.
  ert_TmplString() : lengthE(0) {
    ArrType::size(1, false);
    (*this)[0] = 0;
  }
  // From a C string; null means empty.
  ert_TmplString(const T* cStringA) : ert_TmplString() { *this = cStringA; }
  ert_TmplString(const ert_TmplString& stringA)
      : ert_RefCounter(), ArrType(), lengthE(0) {
    assign(stringA.cStr(), stringA.lengthE);
  }
  ~ert_TmplString() override {}

  // Replace the contents (null means empty); return *this.
  ert_TmplString& operator=(const T* cStringA) {
    if (cStringA == nullptr) cStringA = ert_EMPTY_STRING;
    assign(cStringA, checkedLength(std::char_traits<T>::length(cStringA)));
    return *this;
  }
  ert_TmplString& operator=(const ert_TmplString& stringA) {
    if (this != &stringA) assign(stringA.cStr(), stringA.lengthE);
    return *this;
  }

  // Replaces the contents with the formatted text: at most 1022 characters
  // (char instance only).
  ert_TmplString& printf(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3) {
    va_list args;
    va_start(args, formatA);
    vprintf(formatA, args);
    va_end(args);
    return *this;
  }
  ert_TmplString& vprintf(const char* formatA, va_list argsA) ERT_PRINTF_FORMAT(2, 0);

  // True when subA occurs anywhere (an empty subA always).
  bool contains(const T* subA) const {
    int32 position = 0;
    return contains(subA, position, 0);
  }
  // True when subA occurs at or after startA; positionA then receives the
  // first occurrence and is left unchanged otherwise. An empty subA is found
  // at startA, also at or beyond the end. A negative start counts as 0.
  bool contains(const T* subA, int32& positionA, int32 startA) const {
    if (startA < 0) startA = 0;
    if (subA == nullptr || subA[0] == 0) {
      positionA = startA;
      return true;
    }
    const T* text = cStr();
    int32 end = cLength();
    for (int32 candidate = startA; candidate < end; ++candidate) {
      int32 i = 0;
      while (subA[i] != 0 && candidate + i < end && text[candidate + i] == subA[i]) ++i;
      if (subA[i] == 0) {
        positionA = candidate;
        return true;
      }
      if (candidate + i >= end) return false;
    }
    return false;
  }
  bool contains(const ert_TmplString& subA, int32& positionA, int32 startA) const {
    return contains(subA.cStr(), positionA, startA);
  }

  // Inserts subA (null means nothing) before the character at positionA;
  // a position beyond the length raises ert_RangeError and changes nothing
  // (char instance only).
  ert_TmplString& insert(int32 positionA, const T* subA);

  // The countA characters from positionA, clipped at the end; empty for a
  // position beyond the length or a negative count.
  ert_TmplString subString(int32 positionA, int32 countA) const {
    if (positionA < 0) positionA = 0;
    if (positionA > lengthE || countA < 0) return ert_TmplString();
    if (positionA < lengthE - countA) {
      ert_TmplString result(countA + 1, BufferTag());
      result.append(cStr() + positionA, countA);
      return result;
    }
    ert_TmplString result(lengthE - positionA + 1, BufferTag());
    result.append(cStr() + positionA, lengthE - positionA);
    return result;
  }

  // A new string holding this text followed by the argument (a null C
  // string counts as empty).
  ert_TmplString operator+(const T* cStringA) const {
    if (cStringA == nullptr) cStringA = ert_EMPTY_STRING;
    return concatenate(cStringA, checkedLength(std::char_traits<T>::length(cStringA)));
  }
  ert_TmplString operator+(const ert_TmplString& stringA) const {
    return concatenate(stringA.cStr(), stringA.lengthE);
  }
  ert_TmplString operator+(T charA) const { return concatenate(&charA, 1); }

  // Appending: growth by checkIncrementSize, then the characters and a NUL.
  ert_TmplString& operator+=(const ert_TmplString& stringA) {
    append(stringA.cStr(), stringA.lengthE);
    return *this;
  }
  ert_TmplString& operator+=(const T* cStringA) {
    if (cStringA != nullptr) {
      append(cStringA, checkedLength(std::char_traits<T>::length(cStringA)));
    }
    return *this;
  }
  ert_TmplString& operator+=(T charA) {
    append(&charA, 1);
    return *this;
  }

  // Makes room for countA more characters behind the current end: when
  // length + countA reaches the size, the size becomes the larger of twice
  // the old size (at most the largest int32) and max(32, length + countA +
  // 1). A length beyond the int32 range raises ert_RangeError and changes
  // nothing.
  void checkIncrementSize(int32 countA) {
    int64 needed = static_cast<int64>(lengthE) + countA + 1;
    if (needed <= ArrType::size()) return;
    checkedLength(needed - 1);
    int64 grown = 2 * static_cast<int64>(ArrType::size());
    if (grown > INT32_MAX) grown = INT32_MAX;
    if (needed < 32) needed = 32;
    ArrType::size(static_cast<int32>(grown > needed ? grown : needed), true);
  }

  // Rewrites the string as a normalised absolute path, in place: "\" becomes
  // "/", a relative path is put behind the current directory, "/./" steps
  // and "dir/../" steps are removed (char instance only).
  void normalizePath();

  int32 length() const { return lengthE; }
  T& operator[](int32 indexA) { return ArrType::operator[](indexA); }
  const T& operator[](int32 indexA) const { return ArrType::operator[](indexA); }
  const T* cStr() const { return ArrType::arrPtr(); }

  // Capacity in characters (terminator included) and the allocation behind it.
  int32 bufferSize() const { return ArrType::size(); }
  int32 allocatedSize() const { return ArrType::allocatedSize(); }

  bool operator<(const ert_TmplString& stringA) const { return compare(stringA) < 0; }
  bool operator>(const ert_TmplString& stringA) const { return stringA.compare(*this) < 0; }
  bool operator==(const ert_TmplString& stringA) const {
    return cStringEqual(cStr(), stringA.cStr());
  }
  bool operator!=(const ert_TmplString& stringA) const { return !(*this == stringA); }
  bool operator==(const T* cStringA) const {
    return cStringEqual(cStr(), cStringA != nullptr ? cStringA : ert_EMPTY_STRING);
  }
  bool operator!=(const T* cStringA) const { return !(*this == cStringA); }

 protected:
  struct BufferTag {};
  // Empty string with a buffer of exactly bufferSizeA characters.
  ert_TmplString(int32 bufferSizeA, BufferTag) : lengthE(0) {
    ArrType::size(bufferSizeA > 0 ? bufferSizeA : 1, false);
    (*this)[0] = 0;
  }
  struct ViewTag {};
  // The lengthA characters at textA, followed there by a NUL, as the string's
  // buffer without allocating or charging anything: the string neither owns
  // nor frees them, so they must outlive it, and it must not be changed in
  // place (an assignment or a growing append gives it a buffer of its own).
  ert_TmplString(T* textA, int32 lengthA, ViewTag) : ArrType(), lengthE(lengthA) {
    ArrType::view(textA, lengthA + 1);
  }

  // Gives the string new contents of lengthA characters (the source may lie
  // inside this string's own buffer).
  void assign(const T* textA, int32 lengthA) {
    checkedLength(lengthA);
    ArrType::size(lengthA + 1, false);
    std::char_traits<T>::move(ArrType::arrPtr(), textA, lengthA);
    (*this)[lengthA] = 0;
    lengthE = lengthA;
  }

  void append(const T* textA, int32 countA) {
    // The source may lie inside this buffer, which growth may move.
    const T* own = ArrType::arrPtr();
    bool inside = textA >= own && textA <= own + lengthE;
    int32 offset = inside ? static_cast<int32>(textA - own) : 0;
    checkIncrementSize(countA);
    if (inside) textA = ArrType::arrPtr() + offset;
    std::char_traits<T>::move(ArrType::arrPtr() + lengthE, textA, countA);
    lengthE += countA;
    (*this)[lengthE] = 0;
  }

 private:
  // lengthA as the length of a string, whose buffer (one more, for the
  // terminator) is sized in int32; raises ert_RangeError when that buffer
  // would exceed the int32 range.
  static int32 checkedLength(uint64 lengthA) {
    if (lengthA >= static_cast<uint64>(INT32_MAX)) {
      throw ert_RangeError("ert_TmplString: %llu characters exceed the int32 length of a string",
                           static_cast<unsigned long long>(lengthA));
    }
    return static_cast<int32>(lengthA);
  }

  // Length up to the first NUL.
  int32 cLength() const {
    return static_cast<int32>(std::char_traits<T>::length(cStr()));
  }

  static bool cStringEqual(const T* aA, const T* bA) {
    while (*aA != 0 && *aA == *bA) {
      ++aA;
      ++bA;
    }
    return *aA == *bA;
  }

  static int32 signedValue(T charA) {
    if (sizeof(T) == 1) return static_cast<signed char>(charA);
    return static_cast<int32>(charA);
  }

  int32 compare(const ert_TmplString& stringA) const {
    int32 common = lengthE < stringA.lengthE ? lengthE : stringA.lengthE;
    for (int32 i = 0; i < common; ++i) {
      int32 a = signedValue((*this)[i]);
      int32 b = signedValue(stringA[i]);
      if (a != b) return a < b ? -1 : 1;
    }
    return lengthE - stringA.lengthE;
  }

  ert_TmplString concatenate(const T* textA, int32 countA) const {
    ert_TmplString result(checkedLength(static_cast<int64>(lengthE) + countA) + 1, BufferTag());
    result.append(cStr(), lengthE);
    result.append(textA, countA);
    return result;
  }

  int32 lengthE;
};

// The working (char) instance of the library's messages.
typedef ert_TmplString<char> ert_String;

template <>
ert_TmplString<char>& ert_TmplString<char>::vprintf(const char* formatA, va_list argsA)
    ERT_PRINTF_FORMAT(2, 0);
template <>
ert_TmplString<char>& ert_TmplString<char>::insert(int32 positionA, const char* subA);
template <>
void ert_TmplString<char>::normalizePath();

#endif  // VISION_ZENDRIK_LEGACY_ERT_TMPL_STRING_H_
