// The typed numeric arrays and their index-array operations.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/DoubleArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Int64Arr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"

namespace num_arr_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Tests the typed numeric arrays (byte, int16, int32, int64, float, double, complex) and the
// index-array operations built on them: heap sorting with a companion array, binary search,
// per-class statistics, growth on append, conversions, tolerant equality, text and binary records,
// count checks on read, selecting, sub-arrays, permutations, random shuffles and set operations on
// index lists. make builds an array of any class from a list of doubles by casting each value to
// the element type. values reads an array back as doubles, so one matcher form serves every class.
// The fixture initializes the registry once per suite, and each test collects warnings in
// warningsE so that they can be compared line by line.
template <class Arr>
Arr make(std::initializer_list<double> valuesA) {
  // The element type is taken from what operator[] returns, with the reference stripped, so the
  // same helper fills byte, int16, int32 and float arrays alike.
  typedef typename std::remove_reference<decltype(std::declval<Arr&>()[0])>::type Element;
  Arr arr;
  // The array is sized first because the elements are written by index, not appended.
  arr.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (double value : valuesA) arr[i++] = static_cast<Element>(value);
  return arr;
}

template <class Arr>
std::vector<double> values(const Arr& arrA) {
  std::vector<double> result;
  for (int32 i = 0; i < arrA.size(); ++i) result.push_back(static_cast<double>(arrA[i]));
  return result;
}

class NumArrTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ebs_init(); }
  ebs_WarningLog warningsE;  // the warnings raised during the test
};

TEST_F(NumArrTest, HeapSortMovesTheCompanionInItsFixedTieOrder) {
  // Three equal keys over the range 0 to 2 leave the companion as 1, 2, 0, not in input order, so
  // a change to how the sort treats ties fails here.
  ebs_FloatArr keys = make<ebs_FloatArr>({5, 5, 5});
  ebs_IntArr companion = make<ebs_IntArr>({0, 1, 2});
  ebs_sortAscend(keys, companion, 0, 2);
  EXPECT_THAT(values(companion), ElementsAre(1, 2, 0));

  ebs_IntArr arr = make<ebs_IntArr>({3, 1, 2});
  ebs_sortAscend(arr);
  EXPECT_THAT(values(arr), ElementsAre(1, 2, 3));
  ebs_sortDescend(arr);
  EXPECT_THAT(values(arr), ElementsAre(3, 2, 1));
  // Ranges that are empty or reversed are left alone, wherever they lie.
  ebs_sortAscend(arr, 7, 7);
  ebs_sortAscend(arr, 9, -4);
  EXPECT_THAT(values(arr), ElementsAre(3, 2, 1));
  // The end index is inclusive, so 0 to 3 on a three-element array reaches one past the end.
  EXPECT_EQ(ebs_errorOf([&] { ebs_sortAscend(arr, 0, 3); }),
            "ert_RangeError void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, int32 index1A, int32 "
            "index2A ): index invalid or out of range");
  ebs_IntArr shortCompanion = make<ebs_IntArr>({0, 1});
  // The companion has two entries against three keys and is refused before anything moves.
  EXPECT_EQ(ebs_errorOf([&] { ebs_sortAscend(keys, shortCompanion, 0, 2); }),
            "ert_RangeError void ebs_heapSortAscend( ert_TmplArr<Type>& arrA, "
            "ert_TmplArr<IndexType>& indexArrA, int32 index1A, int32 index2A ): arrA and indexArrA "
            "are different size");
  // Neither refused call changed arr.
  EXPECT_THAT(values(arr), ElementsAre(3, 2, 1));
}

TEST_F(NumArrTest, HeapSortMatchesAnIndependentSiftDown) {
  // The heap sort written out once more from its description, on a table
  // with many ties: the permutations must agree entry by entry.
  std::vector<int> keys;
  uint32 state = 7;
  // A linear congruential step; (state >> 16) % 6 keeps every key in 0 to 5, so 57 keys give many
  // ties.
  for (int i = 0; i < 57; ++i) {
    state = state * 1103515245u + 12345u;
    keys.push_back(static_cast<int>((state >> 16) % 6));
  }
  std::vector<int> b = keys;
  std::vector<int> c;
  for (int i = 0; i < 57; ++i) c.push_back(i);
  // Sifts v down from p in a min-heap: it takes the smaller child and stops as soon as that child
  // is not smaller than v, so on a tie v stays put. The companion c moves along with b.
  auto sift = [&](int v, int cv, int p, int last) {
    for (int ch = 2 * p + 1; ch <= last; ch = 2 * p + 1) {
      // The right child is chosen only when it is strictly smaller; on a tie the left one is
      // taken.
      if (ch + 1 <= last && b[ch + 1] < b[ch]) ++ch;  // descending
      if (!(b[ch] < v)) break;
      b[p] = b[ch];
      c[p] = c[ch];
      p = ch;
    }
    b[p] = v;
    c[p] = cv;
  };
  // Builds the heap bottom-up, from index 28 (56 / 2) down to the root.
  for (int k = 56 / 2; k >= 0; --k) sift(b[k], c[k], k, 56);
  // Each pass moves the current minimum from the root to slot i and sifts the old last value over
  // 0 to i − 1, so b ends descending and c records where each value came from.
  for (int i = 56; i >= 1; --i) {
    int v = b[i], cv = c[i];
    b[i] = b[0];
    c[i] = c[0];
    sift(v, cv, 0, i - 1);
  }
  ebs_IntArr arr;
  arr.size(57, false);
  for (int i = 0; i < 57; ++i) arr[i] = keys[i];
  ebs_IntArr sorted;
  // Comparing the permutation as well as the sorted values pins the order of ties, not just the
  // result.
  ebs_IntArr permutation = sorted.sortIndex(arr, ebs_DESCENDING);
  EXPECT_THAT(values(permutation), ElementsAreArray(std::vector<double>(c.begin(), c.end())));
  EXPECT_THAT(values(sorted), ElementsAreArray(std::vector<double>(b.begin(), b.end())));
}

TEST_F(NumArrTest, BinarySearchFindsTheLastEqualOrTheInsertionPoint) {
  struct Case {
    std::vector<int32> sorted;
    int32 value;
    int32 position;
  };
  // A present value gives the index of its last equal ({1, 2, 2, 2, 3} and 2 give 3); an absent
  // one gives its insertion point (5 gives 5, the size). Descending arrays are searched in their
  // own order, and an empty array gives 0.
  const Case cases[] = {
      {{1, 2, 2, 2, 3}, 2, 3},
      {{1, 2, 2, 2, 3}, 0, 0},
      {{1, 2, 2, 2, 3}, 5, 5},
      {{3, 2, 2, 1}, 2, 2},
      {{3, 2, 2, 1}, 0, 4},
      {{7}, 7, 0},
      {{7}, -3, 0},
      {{7}, 8, 1},
      {{}, 4, 0},
  };
  for (const Case& c : cases) {
    ebs_IntArr arr;
    arr.size(static_cast<int32>(c.sorted.size()), false);
    for (int32 i = 0; i < arr.size(); ++i) arr[i] = c.sorted[i];
    EXPECT_EQ(ebs_binSearch(c.value, arr), c.position) << c.value;
  }
  // 2.5 lands at 4, after the three 2s and before the 3.
  EXPECT_EQ(ebs_binSearch(
                2.5f, static_cast<const ert_TmplArr<float>&>(make<ebs_FloatArr>({1, 2, 2, 2, 3}))),
            4);

  // Through an index array: 30, 10, 20 read in the order 1, 2, 0.
  ebs_FloatArr floats = make<ebs_FloatArr>({30, 10, 20});
  ebs_IntArr order = make<ebs_IntArr>({1, 2, 0});
  // Through the index array the values read 10, 20, 30, so 20 sits at position 1 and 35 goes past
  // all three, to 3.
  EXPECT_EQ(ebs_search(20.0f, floats, order), 1);
  EXPECT_EQ(ebs_search(35.0f, floats, order), 3);
  ebs_ShortArr shorts = make<ebs_ShortArr>({30, 10, 20});
  // The value is cast to int16 to match the element type of the short array.
  EXPECT_EQ(ebs_search(static_cast<int16>(10), shorts, order), 0);
  // Index arrays that point outside the array, or are too short, are refused.
  ebs_IntArr outside = make<ebs_IntArr>({1, 7, 0});
  EXPECT_THROW(ebs_search(20.0f, floats, outside), ert_RangeError);
  ebs_IntArr tooShort = make<ebs_IntArr>({1});
  // One index against three elements is too short.
  EXPECT_THROW(ebs_binSearch(20, make<ebs_IntArr>({30, 10, 20}), tooShort), ert_RangeError);
}

TEST_F(NumArrTest, StatisticsFollowEachClassPrecision) {
  ebs_IntArr eleven = make<ebs_IntArr>({10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  // 0.2 * 10 formed in float is exactly 2 (in double it would round up to 3).
  EXPECT_EQ(eleven.percentile(0.2f), 2);
  // Read with the rounding-up rule above: 0.5 × (4 − 1) = 1.5 rounds up to 2, the third smallest
  // value, 3.
  EXPECT_EQ(make<ebs_FloatArr>({4, 1, 3, 2}).percentile(0.5f), 3.0f);
  EXPECT_EQ(make<ebs_ByteArr>({4, 1, 3, 2}).percentile(1.0f), 4);
  EXPECT_EQ(ebs_errorOf([] { make<ebs_FloatArr>({1}).percentile(1.5f); }),
            "ert_RangeError float ebs_FloatArr::percentile( float fractionA ) const: fractionA ( "
            "1.500000 ) is out of range [0, 1]");
  // A NaN fraction is refused as out of range too.
  EXPECT_THROW(make<ebs_FloatArr>({1}).percentile(std::nanf("")), ert_RangeError);
  // The fraction 7.0 is out of range as well, but the empty array is reported instead.
  EXPECT_EQ(
      ebs_errorOf([] { ebs_DoubleArr().percentile(7.0f); }),
      "ert_Error double ebs_DoubleArr::percentile( float percentA ) const: size 0 is too small");

  // The variance divides by n − 1: the mean is 2.5, the squared deviations add to 2.25 + 0.25 +
  // 0.25 + 2.25 = 5, and 5 / 3 follows.
  EXPECT_FLOAT_EQ(make<ebs_IntArr>({1, 2, 3, 4}).variance(), 5.0f / 3.0f);
  EXPECT_FLOAT_EQ(make<ebs_ShortArr>({1, 2, 3, 4}).variance(), 5.0f / 3.0f);
  EXPECT_DOUBLE_EQ(make<ebs_DoubleArr>({1, 2, 3, 4}).variance(), 5.0 / 3.0);
  // A single value leaves n − 1 = 0 and is refused.
  EXPECT_EQ(
      ebs_errorOf([] { make<ebs_ByteArr>({9}).variance(); }),
      "ert_Error float ebs_ByteArr::variance() const: cannot compute variance from 1 value(s) "
      "in array");

  // Integer sums wrap around in int32.
  EXPECT_EQ(make<ebs_IntArr>({2147483647, 1}).sum(), -2147483647 - 1);
  // (−32768)² = 2³⁰, and two of them make 2³¹, which wraps to the lowest int32.
  EXPECT_EQ(make<ebs_ShortArr>({-32768, -32768}).sqrSum(), -2147483647 - 1);
  // The float sum runs in double: 1e8 + 1 + 1 - 1e8 keeps the twos.
  EXPECT_EQ(make<ebs_FloatArr>({1e8f, 1, 1, -1e8f}).sum(), 2.0f);
  ebs_FloatArr mixed = make<ebs_FloatArr>({3, -1, 7, -1, 7});
  // Ties report their first occurrence: −1 at 1 and 3 gives 1, and 7 at 2 and 4 gives 2.
  EXPECT_EQ(mixed.minIndex(), 1);
  EXPECT_EQ(mixed.maxIndex(), 2);

  // Empty arrays: warnings where the class has them, 0 everywhere.
  EXPECT_EQ(ebs_ByteArr().mean(), 0.0f);
  EXPECT_EQ(ebs_IntArr().sum(), 0);
  EXPECT_EQ(ebs_DoubleArr().sqrSum(), 0.0);
  EXPECT_EQ(ebs_FloatArr().minIndex(), 0);
  // Only these three calls warn; the empty IntArr sum raises no warning.
  EXPECT_THAT(warningsE.lines(), ElementsAre("float ebs_ByteArr::mean() const: array is empty",
                                     "float ebs_DoubleArr::sqrSum() const: array is empty",
                                     "int32 ebs_FloatArr::minIndex() const: array is empty"));
}

TEST_F(NumArrTest, AppendingDoublesTheAllocation) {
  ebs_FloatArr arr;
  std::vector<int32> allocations;
  for (int32 i = 0; i < 5; ++i) {
    arr.add(static_cast<float>(i));
    allocations.push_back(arr.allocatedSize());
  }
  // The allocation doubles from 1 whenever it is full, so five appends see 1, 2, 4, 4, 8.
  EXPECT_THAT(allocations, ElementsAre(1, 2, 4, 4, 8));
  EXPECT_EQ(arr.size(), 5);
  ebs_IntArr exact;
  // With exactSize set, the allocation follows the size exactly: three appends leave 3.
  exact.exactSize(true);
  exact.add(1).add(2).add(3);
  EXPECT_EQ(exact.allocatedSize(), 3);
  ebs_IntArr twice = make<ebs_IntArr>({1, 2});
  // Appending an array to itself doubles its contents and does not re-read the elements it has
  // just added.
  twice.add(twice);
  EXPECT_THAT(values(twice), ElementsAre(1, 2, 1, 2));
}

TEST_F(NumArrTest, ConversionsTruncateKeepLowBitsAndTakeMagnitudes) {
  // Converting int to byte keeps the low 8 bits: 256 becomes 0, 257 becomes 1 and −1 becomes 255.
  ebs_ByteArr bytes(make<ebs_IntArr>({256, 257, -1}));
  EXPECT_THAT(values(bytes), ElementsAre(0, 1, 255));
  ebs_FloatArr floats = make<ebs_FloatArr>({1.9f, -1.9f});
  // The constructor truncates toward zero.
  EXPECT_THAT(values(ebs_IntArr(floats)), ElementsAre(1, -1));
  ebs_IntArr imported;
  EXPECT_THAT(values(imported.import(floats, ebs_ROUND)), ElementsAre(2, -2));
  EXPECT_THAT(values(imported.import(floats, ebs_FLOOR)), ElementsAre(1, -2));
  EXPECT_THAT(values(imported.import(floats, ebs_CEIL)), ElementsAre(2, -1));
  // −2.5 rounds to −2, not to −3.
  EXPECT_THAT(values(imported.import(make<ebs_DoubleArr>({-2.5}), ebs_ROUND)), ElementsAre(-2));
  EXPECT_EQ(ebs_errorOf([&] { imported.import(floats, static_cast<ebs_FloatConvType>(4)); }),
            "ert_Error ebs_IntArr& ebs_IntArr::import( const ebs_FloatArr& floatArrA, "
            "ebs_FloatConvType convTypeA ): unhandled conversion type");
  // Out of range and not-a-number values convert by one defined rule.
  EXPECT_THAT(values(ebs_IntArr(make<ebs_FloatArr>({3e9f, -3e9f, std::nanf("")}))),
              ElementsAre(2147483647, -2147483648.0, 0));
  // A complex value converts to its magnitude: |3 + 4i| = 5.
  ebs_ComplexArr complex(1);
  complex[0] = ebs_Complex(3, 4);
  EXPECT_THAT(values(ebs_FloatArr(complex)), ElementsAre(5));

  // operator=(const ebs_Object&) takes the listed classes in order.
  ebs_IntArr target;
  // The source is passed as ebs_Object, so the class is chosen at run time rather than by
  // overload.
  const ebs_Object& source = floats;
  target = source;
  EXPECT_THAT(values(target), ElementsAre(1, -1));
  ebs_Int64Arr wide;
  wide.size(1, false);
  wide[0] = 0x100000005LL;
  // An int64 keeps its low 32 bits: 0x100000005 becomes 5.
  target = static_cast<const ebs_Object&>(wide);
  EXPECT_THAT(values(target), ElementsAre(5));
  ebs_FloatArr refused = make<ebs_FloatArr>({8});
  EXPECT_EQ(ebs_errorOf([&] { refused = static_cast<const ebs_Object&>(target); }),
            "ert_Error ebs_Object& ebs_FloatArr::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_IntArr&' into 'ebs_FloatArr&'");
  // The refused assignment left the target's contents unchanged.
  EXPECT_THAT(values(refused), ElementsAre(8));
}

TEST_F(NumArrTest, EqualityUsesTheRelativeToleranceForFloatingArrays) {
  // 1.00005 matches 1 and 1.001 does not, so the relative tolerance lies between 5e-5 and 1e-3.
  EXPECT_TRUE(make<ebs_FloatArr>({1.0f, 2.0f}) == make<ebs_FloatArr>({1.00005f, 2.0f}));
  EXPECT_FALSE(make<ebs_FloatArr>({1.0f, 2.0f}) == make<ebs_FloatArr>({1.001f, 2.0f}));
  // Zeros compare equal even though their relative difference has no value.
  EXPECT_TRUE(make<ebs_DoubleArr>({0}) == make<ebs_DoubleArr>({0}));
  // NaN is not equal to NaN, so such arrays never compare equal.
  EXPECT_FALSE(make<ebs_FloatArr>({std::nanf("")}) == make<ebs_FloatArr>({std::nanf("")}));
  EXPECT_FALSE(make<ebs_FloatArr>({1}) == make<ebs_FloatArr>({1, 1}));
  // The integer arrays compare by class through the virtual comparison too.
  ebs_IntArr ints = make<ebs_IntArr>({4});
  ebs_Int64Arr wide;
  EXPECT_TRUE(static_cast<const ebs_Object&>(ints) == make<ebs_IntArr>({4}));
  // Compared through ebs_Object, an Int64Arr does not equal an IntArr.
  EXPECT_FALSE(ints == static_cast<const ebs_Object&>(wide));
}

TEST_F(NumArrTest, TextAndBinaryDataForms) {
  ebs_IntArr arr = make<ebs_IntArr>({4, 5, 6});
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII), "ebs_IntArr size = 3 ( 4, 5, 6 )");
  EXPECT_EQ(ebs_recordOf(ebs_DoubleArr(), esm_IO_ASCII), "ebs_DoubleArr size = 0 (  )");
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_BINARY),
            std::string("\0\3\x0A\0\0\0\3\0\0\0\4\0\0\0\5\0\0\0\6\0\0\0", 22));

  // Hand-typed records: comments, the open form where allowed, bytes read as
  // int16 numbers.
  struct Case {
    const char* text;
    std::vector<double> values;
  };
  // Commas may be left out or may trail, a # starts a comment, hex numbers are read, and an IntArr
  // may leave out its size.
  const Case intCases[] = {
      {"ebs_IntArr size = 3 ( 4, 5, 6 )", {4, 5, 6}},
      {"ebs_IntArr ( 1 2, 3 )", {1, 2, 3}},
      {"ebs_IntArr ( 1, 2, )", {1, 2}},
      {"ebs_IntArr # counted\n size = 2\n ( -1,\n 0x10 )", {-1, 16}},
  };
  for (const Case& c : intCases) {
    ebs_IntArr back;
    ebs_readRecord(back, c.text, esm_IO_ASCII);
    EXPECT_THAT(values(back), ElementsAreArray(c.values)) << c.text;
  }
  ebs_FloatArr floats;
  ebs_readRecord(floats, "ebs_FloatArr ( 3, 1 )", esm_IO_ASCII);
  EXPECT_THAT(values(floats), ElementsAre(3, 1));
  ebs_ByteArr bytes;
  ebs_readRecord(bytes, "ebs_ByteArr size = 3 ( -1, 300, 7 )", esm_IO_ASCII);
  // 300 keeps its low 8 bits as 44 (300 − 256), and −1 becomes 255.
  EXPECT_THAT(values(bytes), ElementsAre(255, 44, 7));
  ebs_DoubleArr doubles;
  // Unlike IntArr and FloatArr, a DoubleArr must state its size.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(doubles, "ebs_DoubleArr ( 3, 1 )", esm_IO_ASCII); }),
              HasSubstr("expected 'size ='"));
}

TEST_F(NumArrTest, EveryArrayRoundTrips) {
  ebs_ByteArr bytes = make<ebs_ByteArr>({0, 200, 255});
  ebs_ShortArr shorts = make<ebs_ShortArr>({-32768, 7});
  ebs_IntArr ints = make<ebs_IntArr>({-5, 2147483647});
  ebs_Int64Arr wide;
  wide.size(2, false);
  wide[0] = -1;
  wide[1] = 1LL << 40;
  ebs_FloatArr floats = make<ebs_FloatArr>({0.5f, -1e-7f, 3e20f});
  ebs_DoubleArr doubles = make<ebs_DoubleArr>({1.0 / 3.0});
  ebs_IntArr empty;
  for (const ebs_Object* object :
       std::vector<const ebs_Object*>{&bytes, &shorts, &ints, &wide, &floats, &doubles, &empty}) {
    ebs_ObjectPtr back = ebs_expectRoundTrip(*object);
    // The binary forms must match byte for byte, so values such as −1e-7 and 3e20 come back
    // exactly.
    EXPECT_EQ(ebs_recordOf(*back, esm_IO_BINARY), ebs_recordOf(*object, esm_IO_BINARY));
  }
}

TEST_F(NumArrTest, StreamCountsAreCheckedBeforeSizing) {
  const std::string cases[] = {
      // A negative count and counts the data does not back.
      std::string("\0\3\x0A\0\0\0\xFF\xFF\xFF\xFF", 10),
      std::string("\0\3\x07\0\0\0\xFF\xFF\xFF\x7F\1\2\3\4", 14),
      std::string("\0\3\x06\0\0\0\2\0\0\0\1\2\3\4\5\6\7\x08", 18),
      "ebs_IntArr size = -3 ( )",
      "ebs_FloatArr size = 2000000000 ( 1 )",
      "ebs_IntArr size = 2 ( 1 )",
  };
  for (const std::string& record : cases) {
    ebs_ObjectPtr object;
    ebs_ClassId id;
    // The class is peeked on a stream of its own, so the read below starts again at the header;
    // the AUTO type lets each stream choose text or binary.
    esm_InMemStream probe(record.data(), static_cast<int64>(record.size()), esm_IO_AUTO);
    id.peek(probe);
    object.adopt(id.create());
    // The text cases give a negative size, a size of 2000000000 backed by one value, and a size of
    // 2 backed by one value.
    EXPECT_THROW(ebs_readRecord(*object, record, esm_IO_AUTO), ert_Error) << record;
  }
}

TEST_F(NumArrTest, CountingAndSelecting) {
  ebs_IntArr arr = make<ebs_IntArr>({5, 3, 5, 1});
  EXPECT_EQ(arr.countEqual(5), 2);
  // The range is inclusive at both ends, so 1 and 3 both count.
  EXPECT_EQ(arr.countRange(1, 3), 2);
  EXPECT_THAT(values(arr.indexArrEqual(5)), ElementsAre(0, 2));
  EXPECT_THAT(values(arr.indexArrNotEqual(5)), ElementsAre(1, 3));
  // 3 lies inside 2 to 4, so only positions 0, 2 and 3 remain.
  EXPECT_THAT(values(arr.indexArrNotRange(2, 4)), ElementsAre(0, 2, 3));
  EXPECT_EQ(arr.firstIndexEqual(5), 0);
  // An absent value gives the size, 4.
  EXPECT_EQ(arr.firstIndexEqual(7), 4);
  EXPECT_THAT(values(arr.replace(5, 0)), ElementsAre(0, 3, 0, 1));
  ebs_FloatArr floats = make<ebs_FloatArr>({1, std::nanf(""), 3});
  EXPECT_THAT(values(floats.indexArrLarger(2)), ElementsAre(2));
  // NaN is not larger than 2 and is also not smaller, so it appears in both of the negated
  // selections.
  EXPECT_THAT(values(floats.indexArrNotLarger(2)), ElementsAre(0, 1));
  EXPECT_THAT(values(floats.indexArrNotSmaller(2)), ElementsAre(1, 2));
}

TEST_F(NumArrTest, SubArraysAndReordering) {
  ebs_IntArr five = make<ebs_IntArr>({1, 2, 3, 4, 5});
  // A length past the end is clipped to the three remaining elements, and a position at the end
  // gives an empty array.
  EXPECT_THAT(values(five.subArr(2, 10)), ElementsAre(3, 4, 5));
  EXPECT_EQ(five.subArr(5, 1).size(), 0);
  EXPECT_EQ(ebs_errorOf([&] { five.subArr(-1, 2); }),
            "ert_Error ebs_IntArr& ebs_IntArr::subArr( const ebs_IntArr& intArrA, int32 positionA, "
            "int32 lengthA ): positionA = -1 or lengthA = 2 is smaller 0");
  ebs_DoubleArr doubles = make<ebs_DoubleArr>({1, 2, 3});
  doubles.subArr(doubles, 1, 5);  // in place
  EXPECT_THAT(values(doubles), ElementsAre(2, 3));

  ebs_FloatArr tens = make<ebs_FloatArr>({10, 20, 30, 40});
  ebs_FloatArr reordered;
  reordered.reorder(tens, make<ebs_IntArr>({3, 2}));
  // Only the first two positions follow the index array; positions 2 and 3 keep the source's own
  // 30 and 40.
  EXPECT_THAT(values(reordered), ElementsAre(40, 30, 30, 40));
  tens.subArr(tens, make<ebs_IntArr>({3, 3, 0}));  // from a copy of itself
  EXPECT_THAT(values(tens), ElementsAre(40, 40, 10));

  // Index arrays are checked before anything changes.
  ebs_IntArr bad = make<ebs_IntArr>({0, 3});
  // tens now has three elements, so index 3 is refused.
  EXPECT_EQ(
      ebs_errorOf([&] { reordered.reorder(tens, bad); }),
      "ert_RangeError ebs_FloatArr& ebs_FloatArr::reorder( const ebs_FloatArr& floatArrA, const "
      "ebs_IntArr& indexArrA ): index 3 at position 1 is outside the source of size 3");
  EXPECT_THROW(five.subArr(make<ebs_IntArr>({-1})), ert_RangeError);
  // doubles now has two elements, so index 2 is outside.
  EXPECT_THROW(doubles.subArr(doubles, make<ebs_IntArr>({2})), ert_RangeError);
  EXPECT_THAT(values(reordered), ElementsAre(40, 30, 30, 40));
  // A longer index array than the source only reorders the source's size.
  EXPECT_THAT(values(reordered.reorder(make<ebs_FloatArr>({7, 8}), make<ebs_IntArr>({1, 0, 99}))),
              ElementsAre(8, 7));
}

TEST_F(NumArrTest, SortingWithThePermutation) {
  ebs_IntArr arr = make<ebs_IntArr>({30, 10, 20});
  ebs_IntArr sorted;
  // The returned permutation maps each sorted slot to its source: 10 from 1, 20 from 2 and 30 from
  // 0.
  EXPECT_THAT(values(sorted.sortIndex(arr, ebs_ASCENDING)), ElementsAre(1, 2, 0));
  EXPECT_THAT(values(sorted), ElementsAre(10, 20, 30));
  EXPECT_THAT(values(arr.indexArrSorted(ebs_DESCENDING)), ElementsAre(0, 2, 1));
  // An unknown direction gives the identity permutation, and arr itself stays unsorted.
  EXPECT_THAT(values(arr.indexArrSorted(static_cast<ebs_SortDir>(5))), ElementsAre(0, 1, 2));
  EXPECT_THAT(values(arr), ElementsAre(30, 10, 20));

  ebs_IntArr seq;
  // create counts from the first bound to the second inclusive, in either direction.
  EXPECT_THAT(values(seq.create(3, 0)), ElementsAre(3, 2, 1, 0));
  EXPECT_THAT(values(seq.create(4, 4)), ElementsAre(4));
  seq.size(3, false);
  EXPECT_THAT(values(seq.init(ebs_DESCENDING)), ElementsAre(2, 1, 0));
  // The span from the lowest to the highest int32 holds more elements than an int32 count can
  // hold, and it is refused.
  EXPECT_THROW(seq.create(-2147483647 - 1, 2147483647), ert_RangeError);
}

TEST_F(NumArrTest, RandomSequencesAndShuffles) {
  ebs_IntArr chain;
  chain.size(3, false);
  chain.randomInit(0);
  // Each element is ebs_random of the one before, starting from ebs_random(0).
  EXPECT_THAT(values(chain), ElementsAre(ebs_random(0), ebs_random(ebs_random(0)),
                                         ebs_random(ebs_random(ebs_random(0)))));
  ebs_IntArr a;
  a.create(0, 9);
  ebs_IntArr b(a);
  double seed = a.shuffle(0.25);
  // The same seed gives the same permutation and returns the same value.
  EXPECT_EQ(b.shuffle(0.25), seed);
  EXPECT_TRUE(a == b);
  // The shuffle is the sort of the generator's keys.
  ebs_FloatArr keys;
  double value = 0.25;
  // Ten successive ebs_random32 values serve as keys; the shuffle equals their ascending
  // permutation and returns the last of them.
  for (int32 i = 0; i < 10; ++i) keys.add(static_cast<float>(value = ebs_random32(value)));
  EXPECT_EQ(seed, value);
  EXPECT_TRUE(a == keys.indexArrSorted(ebs_ASCENDING));
  // An empty array draws nothing and returns its seed unchanged.
  EXPECT_EQ(ebs_IntArr().shuffle(0.5), 0.5);
}

TEST_F(NumArrTest, SetOperationsOnIndexLists) {
  ebs_IntArr arr = make<ebs_IntArr>({4, 1, 4, 9});
  ebs_IntArr other = make<ebs_IntArr>({4, 9, 7});
  // The intersection keeps arr's own elements found in other, duplicates and order included (4, 4,
  // 9); separation keeps the rest (1).
  EXPECT_THAT(values(arr.intersection(other)), ElementsAre(4, 4, 9));
  EXPECT_THAT(values(arr.separation(other)), ElementsAre(1));
  // The indices 0 to 4 that are missing from the list: 7 lies outside and is ignored, and the
  // repeated 3 does no harm.
  EXPECT_THAT(values(make<ebs_IntArr>({3, 0, 7, 3}).complementedIndexArr(5)), ElementsAre(1, 2, 4));
  EXPECT_EQ(arr.complementedIndexArr(0).size(), 0);
  // The input maps 0 to 2, 1 to 0 and 2 to 1, so the inverse reads 1, 2, 0.
  EXPECT_THAT(values(make<ebs_IntArr>({2, 0, 1}).invertedIndexArr()), ElementsAre(1, 2, 0));
  EXPECT_EQ(
      ebs_errorOf([] {
        make<ebs_IntArr>({0, 0, 1}).invertedIndexArr();
      }),
      "ert_Error ebs_IntArr ebs_IntArr::invertedIndexArr() const: index array is not bijective "
      "(index 0 occurs twice): cannot invert");
  EXPECT_EQ(ebs_errorOf([] {
              // Two entries allow indices 0 and 1 only, so 3 is outside.
              make<ebs_IntArr>({0, 3}).invertedIndexArr();
            }),
            "ert_Error ebs_IntArr ebs_IntArr::invertedIndexArr() const: min(0) or max(3) out of "
            "range[ 0, 1 ]: cannot invert");
}

}  // namespace
}  // namespace num_arr_test
