// The compact quantised vectors, matrices and affine maps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/CompactMat.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/SparseMat.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace compact_test {
namespace {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;

// Returns the words as unsigned 16-bit values held in int32, so expected words such as 0xC07F
// compare without sign extension.
std::vector<int32> words(const ets_CompactVec& vecA) {
  std::vector<int32> result;
  for (int32 i = 0; i < vecA.dataArr().size(); ++i) {
    result.push_back(static_cast<uint16>(vecA.dataArr()[i]));
  }
  return result;
}

// sizeA values spread over (-1, 1), different for each seed.
ets_FloatVec spread(int32 sizeA, int32 seedA) {
  ets_FloatVec result;
  for (int32 k = 0; k < sizeA; ++k) {
    // With nonnegative k and seed the numerator lies in -1000 .. 1000; the primes spread k and the
    // seed over the 2001 residues.
    result.add(static_cast<float>((k * 7919 + seedA * 104729) % 2001 - 1000) / 997.0f);
  }
  return result;
}

// The integers of the vector, read bit by bit from the words (element k in
// bits b k .. b k + b - 1, least significant bit of word 0 first).
std::vector<int32> integersOf(const ets_CompactVec& vecA) {
  std::vector<int32> result;
  int32 b = vecA.bits();
  for (int32 k = 0; k < vecA.size(); ++k) {
    int32 value = 0;
    for (int32 i = 0; i < b; ++i) {
      int32 s = k * b + i;
      // Bit s of the stream is bit s % 16 of word s / 16; the integer is assembled from its least
      // significant bit up.
      value |= ((static_cast<uint16>(vecA.dataArr()[s / 16]) >> (s % 16)) & 1) << i;
    }
    // Sign extension of the b-bit field: for b = 4, a raw 9 becomes 9 - 16 = -7.
    result.push_back(value >= (1 << (b - 1)) ? value - (1 << b) : value);
  }
  return result;
}

// The integers that quantisation gives: v g / m rounded half to even.
std::vector<int32> expectedIntegers(const ets_FloatVec& vecA, int32 bitsA) {
  float m = 0;
  for (int32 k = 0; k < vecA.size(); ++k) m = std::max(m, std::fabs(vecA[k]));
  // The same float division create uses (top over the largest magnitude), so both round identical
  // products; m must be nonzero here.
  float scale = static_cast<float>((1 << (bitsA - 1)) - 1) / m;
  std::vector<int32> result;
  for (int32 k = 0; k < vecA.size(); ++k) {
    // nearbyint follows the current rounding mode, by default round half to even, as create does.
    result.push_back(static_cast<int32>(std::nearbyint(vecA[k] * scale)));
  }
  return result;
}

class CompactTest : public testing::Test {
 protected:
  // ets_init runs once, before any test of the suite.
  static void SetUpTestSuite() { ets_init(); }
  // Each test gets a fresh log, so the counts checked at the end of a test cover that test only.
  ebs_WarningLog warningsE;  // the warnings raised during the test
};

TEST_F(CompactTest, CreateRoundsHalfToEvenAndPacksLowBitsFirst) {
  // m = 1, g = 127: 127, -63.5 -> -64 (to even), 31.75 -> 32.
  ets_CompactVec v(vec({1, -0.5f, 0.25f}), 8);
  // Word 0 holds 127 (0x7F) in its low byte and -64 (0xC0) in its high byte; 32 (0x20) starts word
  // 1.
  EXPECT_THAT(words(v), ElementsAre(0xC07F, 0x0020));
  EXPECT_EQ(v.bwdFactor(), 1.0f / (127.0f * 256.0f));
  ets_FloatVec expanded;
  v.exportIt(expanded);
  EXPECT_THAT(values(expanded), ElementsAre(FloatNear(1, 1e-6f), FloatNear(-64.0f / 127, 1e-6f),
                                            FloatNear(32.0f / 127, 1e-6f)));
  // Four values of 4 bits fill word 0; the array always has one more.
  EXPECT_THAT(words(ets_CompactVec(vec({7, -7, 1, 0}), 4)), ElementsAre(0x0197, 0));

  // 1 and 17 are the widths just outside 2 .. 16.
  for (int32 bits : {1, 17}) {
    EXPECT_EQ(ebs_errorOf([&] { v.create(vec({1}), bits); }),
              "ert_Error void ets_CompactVec::create( const ets_FloatVec& vecA, int32 bitsA "
              ")\nbitsA > 16 or bitsA < 2 not supported");
  }
  EXPECT_EQ(ebs_errorOf([&] {
              v.create(vec({1, NAN}), 8);
            }),
            "ert_Error void ets_CompactVec::create( const ets_FloatVec& vecA, int32 bitsA )\nvecA "
            "holds a value that is not finite");
  // Both checks come before the words are resized, so the failed calls leave v as it was.
  EXPECT_THAT(words(v), ElementsAre(0xC07F, 0x0020));  // unchanged
  EXPECT_EQ(ets_CompactVec(vec({1, -1}), 2).bits(), 2);
  EXPECT_EQ(ets_CompactVec(vec({1, -1}), 16).bits(), 16);

  // All zeros: the magnitude 0 gives factor 0 and scale 1; 3 * 6 = 18 bits need 18 / 16 + 1 = 2
  // words.
  ets_CompactVec zeros(vec({0, 0, 0}), 6);
  EXPECT_EQ(zeros.bwdFactor(), 0.0f);
  EXPECT_THAT(words(zeros), ElementsAre(0, 0));
  EXPECT_EQ(zeros * zeros, 0.0f);
  EXPECT_TRUE(warningsE.lines().empty());
  // An empty vector still gets 0 / 16 + 1 = 1 word.
  ets_CompactVec empty(ets_FloatVec(), 8);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_THAT(words(empty), ElementsAre(0));
  EXPECT_EQ(warningsE.lines().size(), 2u);  // the empty maximum and minimum
}

TEST_F(CompactTest, EveryWidthPacksAndMultipliesTheQuantisedIntegers) {
  // 300 elements cross the unpacking runs and end inside a word group.
  const int32 n = 300;
  ets_FloatVec x = spread(n, 1);
  ets_FloatVec y = spread(n, 2);
  for (int32 bits = 2; bits <= 16; ++bits) {
    SCOPED_TRACE(bits);
    ets_CompactVec a(x, bits);
    // The word count create derives from bits and size, floor(b n / 16) + 1.
    ASSERT_EQ(a.dataArr().size(), bits * n / 16 + 1);
    std::vector<int32> q = integersOf(a);
    // Checks the packing bit by bit, independently of the unpacking loops.
    EXPECT_EQ(q, expectedIntegers(x, bits));
    // Equal widths exercise the specialised paths for 2, 4, 8 and 16 bits; 12 mixes widths and,
    // from 13 bits on, exceeds the 24-bit total that selects the 64-bit sum.
    for (int32 otherBits : {bits, 12}) {
      ets_CompactVec c(y, otherBits);
      std::vector<int32> r = integersOf(c);
      double sum = 0;
      for (int32 k = 0; k < n; ++k) {
        // Each product is an exact integer below 2^30 in magnitude and 300 of them sum exactly in
        // double, so the result is exact and EXPECT_EQ can demand equality.
        sum += static_cast<double>(q[k] * (1 << (16 - bits))) *
               static_cast<double>(r[k] * (1 << (16 - otherBits)));
      }
      // Same order of the two factor multiplications as operator*, so the float results match bit
      // for bit.
      float expected = static_cast<float>(static_cast<double>(c.bwdFactor()) *
                                          (static_cast<double>(a.bwdFactor()) * sum));
      EXPECT_EQ(a * c, expected) << otherBits;
    }
    // With floats: each product in float, summed in double in order.
    double sum = 0;
    for (int32 k = 0; k < n; ++k) {
      // Mirrors dotPrd: the product rounds to float first, then accumulates in double in element
      // order.
      sum += static_cast<double>(static_cast<float>(q[k] * (1 << (16 - bits))) * y[k]);
    }
    EXPECT_EQ(a * y, static_cast<float>(static_cast<double>(a.bwdFactor()) * sum));
  }
  // The dot product approximates that of the expanded vectors.
  ets_CompactVec a(x, 6);
  ets_CompactVec c(y, 6);
  ets_FloatVec ax;
  ets_FloatVec cx;
  a.exportIt(ax);
  c.exportIt(cx);
  double expanded = 0;
  double scale = 0;
  for (int32 k = 0; k < n; ++k) {
    expanded += static_cast<double>(ax[k]) * cx[k];
    scale += std::fabs(static_cast<double>(ax[k]) * cx[k]);
  }
  // The tolerance scales with the sum of absolute products, since cancellation can make the dot
  // product itself small.
  EXPECT_NEAR(a * c, expanded, 1e-6 * scale);

  // Both overloads check sizes before touching the words.
  EXPECT_EQ(ebs_errorOf([&] { a* ets_CompactVec(vec({1}), 6); }),
            "ert_Error float ets_CompactVec::operator*( const ets_CompactVec& vecA ):\nVectors "
            "have different size\n");
  EXPECT_EQ(ebs_errorOf([&] { a* vec({1}); }),
            "ert_Error float ets_CompactVec::operator*( const ets_FloatVec& vecA ):\nVectors have "
            "different size\n");
}

TEST_F(CompactTest, ConversionsExpandIntoFloatsOnly) {
  ets_CompactVec v(vec({1, -0.5f, 0.25f}), 8);
  // Converting through ebs_Object expands the quantised integers times the factor.
  ets_FloatVec expanded(static_cast<const ebs_Object&>(v));
  EXPECT_EQ(expanded.size(), 3);
  // Element 0 is 127 top-aligned by 2^8, times the factor.
  EXPECT_EQ(expanded[0], 127.0f * 256.0f * v.bwdFactor());
  ets_DoubleVec doubles;
  EXPECT_EQ(ebs_errorOf([&] { doubles = static_cast<const ebs_Object&>(v); }),
            "ert_Error ets_DoubleVec& ets_DoubleVec::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'ets_CompactVec&' into 'ets_DoubleVec&'");
  // A float vector is quantised with the current bits.
  ets_CompactVec fourBits(vec({1}), 4);
  // The float vector is quantised with the 4 bits the target already has: 7 and -7 give 0x97, and
  // 2 * 4 / 16 + 1 = 1 word.
  fourBits = static_cast<const ebs_Object&>(vec({1, -1}));
  EXPECT_EQ(fourBits.bits(), 4);
  EXPECT_THAT(words(fourBits), ElementsAre(0x97));
  EXPECT_EQ(ebs_errorOf([&] { fourBits = static_cast<const ebs_Object&>(doubles); }),
            "ert_Error ebs_Object& ets_CompactVec::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_DoubleVec&' into 'ets_CompactVec&'");
  // Equality also compares the width, so the 5-bit quantisation of the same values differs.
  EXPECT_TRUE(fourBits == ets_CompactVec(vec({1, -1}), 4));
  EXPECT_FALSE(fourBits == ets_CompactVec(vec({1, -1}), 5));
}

TEST_F(CompactTest, VectorRecordsRefuseFieldsThatDoNotFit) {
  ets_CompactVec v(vec({1, -0.5f, 0.25f}), 8);
  std::string text = ebs_recordOf(v, esm_IO_ASCII);
  char factor[32];
  snprintf(factor, sizeof(factor), "%g", static_cast<double>(v.bwdFactor()));
  // -16257 is 0xC07F written as a signed 16-bit value.
  EXPECT_EQ(text,
            std::string("ets_CompactVec 1.00\nsize =       3\nbits =       8\nbwd factor = ") +
                factor + "\ndata arr =   ebs_ShortArr size = 2 ( -16257, 32 )\n");
  ets_CompactVec back;
  ebs_readRecord(back, text, esm_IO_ASCII);
  EXPECT_EQ(integersOf(back), integersOf(v));
  // The text record keeps six significant digits of the factor, so only that rounded value comes
  // back.
  EXPECT_EQ(back.bwdFactor(), strtof(factor, nullptr));  // six significant digits
  ebs_expectRoundTrip(v);
  ebs_expectRoundTrip(ets_CompactVec());
  // A freed vector has size 0 and no words but keeps 8 bits, the case read accepts without words.
  ets_CompactVec freed(v);
  freed.free();
  EXPECT_EQ(freed.bits(), 8);
  ebs_expectRoundTrip(freed);

  // 17 bits fall outside 2 .. 16; one word cannot hold 3 * 8 bits, which need 2; a negative size
  // is refused outright.
  ebs_expectEditsRefused(
      v, {{"bits =       8", "bits =       17", "17 bits per element are not supported"},
          {"size = 2 ( -16257, 32 )", "size = 1 ( -16257 )", "3 elements of 8 bits do not fit 1"},
          {"size =       3", "size =       -3", "-3 elements of 8 bits"}});
}

TEST_F(CompactTest, MatricesMapThroughPackedRows) {
  // With 16 bits the identity-like rows reproduce the map to about 1e-3.
  ets_CompactMat m(mat({{1, 0}, {0, 2}}), 16);
  EXPECT_THAT(values(m.map(vec({3, 4}))), ElementsAre(FloatNear(3, 1e-3f), FloatNear(8, 1e-3f)));
  EXPECT_EQ(ebs_errorOf([&] {
              m.map(vec({3, 4, 5}));
            }),
            "ert_Error const ets_VectorMap& ets_CompactMat::map( const ets_FloatVec& inVecA, "
            "ets_FloatVec& outVecA ) const:\ninVecA has wrong size 3 - it should be 2");
  m *= 2.0f;
  // Scaling by 2 doubles both outputs.
  EXPECT_THAT(values(m.map(vec({3, 4}))), ElementsAre(FloatNear(6, 2e-3f), FloatNear(16, 2e-3f)));
  EXPECT_THAT(ebs_errorOf([&] {
                m.create(mat({{1, 0}, {2}}), 8);
              }),
              HasSubstr("row 1 has 1 entries, row 0 has 2: sizes do not fit"));
  EXPECT_EQ(ebs_errorOf([&] {
              m.create(mat({{1, 0}, {0, 2}}), 1);
            }),
            "ert_Error void ets_CompactVec::create( const ets_FloatVec& vecA, int32 bitsA "
            ")\nbitsA > 16 or bitsA < 2 not supported");
  EXPECT_EQ(m.height(), 2);  // unchanged

  // From a sparse matrix: the runs keep their start columns.
  ets_SparseMat sparse;
  sparse.import(mat({{0, 0, 3, 4}, {1, 0, 0, 0}}));
  // Row 0 keeps only its nonzero run, columns 2 .. 3, with its start column.
  ets_CompactMat banded(sparse, 12);
  EXPECT_EQ(banded.startOf(0), 2);
  EXPECT_EQ(banded.row(0).size(), 2);
  EXPECT_THAT(values(banded.map(vec({1, 1, 1, 1}))),
              ElementsAre(FloatNear(7, 1e-2f), FloatNear(1, 1e-3f)));
  ets_FloatMat expanded(static_cast<const ebs_Object&>(banded));
  ASSERT_EQ(expanded.width(), 4);
  EXPECT_THAT(values(expanded[0]), ElementsAre(0, 0, FloatNear(3, 1e-3f), FloatNear(4, 1e-3f)));
  ets_SparseMat sparseBack;
  banded.exportIt(sparseBack);
  EXPECT_EQ(sparseBack.startOf(0), 2);
  EXPECT_EQ(ebs_errorOf([&] { banded = static_cast<const ebs_Object&>(sparse); }),
            "ert_Error ebs_Object& ets_CompactMat::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_SparseMat&' into 'ets_CompactMat&'");
}

TEST_F(CompactTest, AffineMapsQuantiseTheMatrixAndKeepTheOffset) {
  ets_FloatAlt floatAlt(vec({1, -1}), mat({{1, 0}, {0, 2}}));
  ets_CompactAlt alt(floatAlt, 16);
  // The offset is added after the matrix: (3, 8) plus (1, -1) gives (4, 7).
  EXPECT_THAT(values(alt.map(vec({3, 4}))), ElementsAre(FloatNear(4, 1e-3f), FloatNear(7, 1e-3f)));
  ets_FloatAlt back(static_cast<const ebs_Object&>(alt));
  EXPECT_THAT(values(back * vec({3, 4})), ElementsAre(FloatNear(4, 1e-3f), FloatNear(7, 1e-3f)));
  ets_CompactAlt shifted;
  // Reinitialising with a zero offset leaves the plain matrix map (3, 8).
  shifted.init(vec({0, 0}), alt);
  EXPECT_THAT(values(shifted * vec({3, 4})), ElementsAre(FloatNear(3, 1e-3f), FloatNear(8, 1e-3f)));
  ets_SparseAlt sparseAlt(static_cast<const ebs_Object&>(floatAlt));
  EXPECT_THAT(values(ets_CompactAlt(sparseAlt, 8).map(vec({3, 4}))),
              ElementsAre(FloatNear(4, 1e-1f), FloatNear(7, 1e-1f)));
  EXPECT_EQ(ebs_errorOf([&] { alt = static_cast<const ebs_Object&>(floatAlt); }),
            "ert_Error ebs_Object& ets_CompactAlt::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_FloatAlt&' into 'ets_CompactAlt&'");
}

TEST_F(CompactTest, MatrixRecordsRefuseRowsOutsideTheMatrix) {
  ets_SparseMat sparse;
  sparse.import(mat({{0, 0, 3, 4}, {1, 0, 0, 0}}));
  ets_CompactMat m(sparse, 8);
  ebs_expectRoundTrip(m);
  ebs_expectRoundTrip(ets_CompactMat());
  ebs_expectRoundTrip(ets_CompactAlt(ets_FloatAlt(vec({1, -1}), mat({{1, 0}, {0, 2}})), 16));
  std::string text = ebs_recordOf(m, esm_IO_ASCII);
  // Compares only the first 50 characters, the header, width, height and start of the next field.
  EXPECT_EQ(text.substr(0, 50), "ets_CompactMat 1.00\nwidth =    4\nheight =   2\nvec ");

  // Each edit puts a row outside the matrix, too few rows for the record, or a row of another
  // class.
  ebs_expectEditsRefused(
      m, {{"width =    4", "width =    3", "row 0 runs over columns 2 .. 3 of a matrix of width 3"},
          {"( 2, 0 )", "( 2, -1 )", "row 1 runs over columns -1 .. -1"},
          {"height =   2", "height =   1", "cannot hold 2 rows and 2 start columns"},
          {ebs_recordOf(m.row(1), esm_IO_ASCII), ebs_recordOf(vec({1}), esm_IO_ASCII),
           "row 1 is not an ets_CompactVec"}});

  // Creating each compact class by id yields an object that reports that same id.
  for (uint32 classId : {0x1026u, 0x1027u, 0x1028u}) {
    ebs_ObjectPtr object;
    object.adopt(ets_create(classId));
    EXPECT_EQ(object->pid().id(), classId);
  }
}

}  // namespace
}  // namespace compact_test
