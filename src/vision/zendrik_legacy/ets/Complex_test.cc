// The complex and magnitude/phase vectors and the complex matrix.
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ComplexMat.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace complex_test {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;

// Builds a vector with exactly as many elements as the list, filled in order.
ets_ComplexVec cvec(std::initializer_list<ebs_Complex> valuesA) {
  ets_ComplexVec result(static_cast<int32>(valuesA.size()));
  int32 i = 0;
  for (const ebs_Complex& c : valuesA) result[i++] = c;
  return result;
}

// Sets the rows directly rather than through size(width, height), so a test can give each row its
// own length. The row count is the outer list's length.
ets_ComplexMat cmat(std::initializer_list<std::initializer_list<ebs_Complex>> rowsA) {
  ets_ComplexMat result;
  result.ert_TmplArr<ets_ComplexVec>::size(static_cast<int32>(rowsA.size()), false);
  int32 i = 0;
  for (auto row : rowsA) result[i++] = cvec(row);
  return result;
}

ets_AbsPhaseVec pvec(std::initializer_list<ebs_AbsPhase> valuesA) {
  ets_AbsPhaseVec result(static_cast<int32>(valuesA.size()));
  int32 i = 0;
  for (const ebs_AbsPhase& a : valuesA) result[i++] = a;
  return result;
}

// Phases are given as raw ebs_Phase steps, cast to uint16.
ebs_AbsPhase polar(float absA, int32 phaseA) {
  return ebs_AbsPhase(absA, ebs_Phase(static_cast<uint16>(phaseA)));
}

// The parts of a complex vector, re and im interleaved.
std::vector<float> parts(const ebs_ComplexArr& arrA) {
  // Flattens re and im of each element so that one matcher checks the whole vector.
  std::vector<float> result;
  for (int32 i = 0; i < arrA.size(); ++i) {
    result.push_back(arrA[i].reE);
    result.push_back(arrA[i].imE);
  }
  return result;
}

std::vector<int32> phases(const ebs_AbsPhaseArr& arrA) {
  std::vector<int32> result;
  // Gives raw phase steps as ints, so expected values can be written as wrapped sums.
  for (int32 i = 0; i < arrA.size(); ++i) result.push_back(arrA[i].phaseE.phaseE);
  return result;
}

std::vector<float> magnitudes(const ebs_AbsPhaseArr& arrA) {
  std::vector<float> result;
  for (int32 i = 0; i < arrA.size(); ++i) result.push_back(arrA[i].absE);
  return result;
}

class ComplexTest : public testing::Test {
 protected:
  // ets_init runs once, before the suite's first test.
  static void SetUpTestSuite() { ets_init(); }
};

TEST_F(ComplexTest, ComplexVectorArithmetic) {
  // (1 + i)(1 + i) = 1 + 2i - 1 = 2i; a conjugating product would give 2.
  ebs_Complex square = cvec({{1, 1}}) * cvec({{1, 1}});  // no conjugation
  EXPECT_EQ(square, ebs_Complex(0, 2));
  ets_FloatVec floats;
  floats.add(1);
  floats.add(-2);
  EXPECT_THAT(parts(ets_ComplexVec(floats)), ElementsAre(1, 0, -2, 0));
  EXPECT_THAT(parts(cvec({{1, 2}, {3, 4}}) - cvec({{1, 1}, {1, 1}})), ElementsAre(0, 1, 2, 3));
  // (1 + 2i) i = i + 2i^2 = -2 + i.
  EXPECT_THAT(parts(cvec({{1, 2}}) * ebs_Complex(0, 1)), ElementsAre(-2, 1));
  EXPECT_THAT(parts(-cvec({{1, -2}})), ElementsAre(-1, 2));
  // 3^2 + 4^2 + 0^2 + 1^2 = 26.
  EXPECT_DOUBLE_EQ(cvec({{3, 4}, {0, 1}}).norm2(), 26.0);
  EXPECT_THAT(parts(cvec({{3, 4}}).normalize()),
              ElementsAre(FloatNear(0.6f, 1e-7f), FloatNear(0.8f, 1e-7f)));
  EXPECT_THAT(parts(cvec({{0, 0}, {0, 0}}).normalize()), ElementsAre(0, 0, 0, 0));

  ets_ComplexVec two = cvec({{1, 0}, {2, 0}});
  // The full text shows the error class name before the function, then both sizes with the operand
  // first.
  EXPECT_EQ(ebs_errorOf([&] {
              two += cvec({{1, 1}});
            }),
            "ert_RangeError ets_ComplexVec& ets_ComplexVec::operator+=( const ets_ComplexVec& vecA "
            "): the operand has 1 elements, the vector 2: sizes do not fit");
  EXPECT_THAT(ebs_errorOf([&] { two* cvec({{1, 1}}); }), HasSubstr("sizes do not fit"));
  // Neither failed operation changed two.
  EXPECT_THAT(parts(two), ElementsAre(1, 0, 2, 0));
}

TEST_F(ComplexTest, PolarVectorsTurnTheirPhases) {
  ets_AbsPhaseVec v = pvec({polar(1, 0), polar(3, 60000)});
  // Times -2, magnitudes 1 and 3 double, and each phase gains a half turn.
  ets_AbsPhaseVec doubled = v * -2.0f;
  EXPECT_THAT(magnitudes(doubled), ElementsAre(2, 6));
  EXPECT_THAT(phases(doubled), ElementsAre(32768, (60000 + 32768) % 65536));
  // A phase of 32768 plus a half turn wraps to 0.
  EXPECT_THAT(phases(-pvec({polar(1, 32768)})), ElementsAre(0));
  // With the polar factor on the left, magnitudes double and phases gain a quarter turn of 16384.
  ets_AbsPhaseVec turned = polar(2, 16384) * v;
  EXPECT_THAT(magnitudes(turned), ElementsAre(2, 6));
  EXPECT_THAT(phases(turned), ElementsAre(16384, (60000 + 16384) % 65536));
  // Magnitudes 3 and 4 have length 5, so the factor 0.2 gives 0.6 and 0.8.
  EXPECT_THAT(magnitudes(pvec({polar(3, 5), polar(4, 7)}).normalize()),
              ElementsAre(FloatNear(0.6f, 1e-7f), FloatNear(0.8f, 1e-7f)));
  EXPECT_THAT(magnitudes(pvec({polar(0, 5)}).normalize()), ElementsAre(0));
}

TEST_F(ComplexTest, VectorsConvertToMagnitudes) {
  ets_ComplexVec c = cvec({{3, 4}, {0, -2}});
  // Converted through ebs_Object, each complex element becomes its magnitude: |3 + 4i| = 5 and |0
  // - 2i| = 2.
  ets_DoubleVec doubles(static_cast<const ebs_Object&>(c));
  EXPECT_THAT(std::vector<double>(doubles.arrPtr(), doubles.arrPtr() + 2), ElementsAre(5, 2));
  ets_FloatVec floats(static_cast<const ebs_Object&>(c));
  EXPECT_THAT(std::vector<float>(floats.arrPtr(), floats.arrPtr() + 2), ElementsAre(5, 2));
  ets_AbsPhaseVec polarForm(c);
  EXPECT_THAT(magnitudes(polarForm), ElementsAre(5, 2));
  // 49152 is three quarters of 65536 steps.
  EXPECT_EQ(phases(polarForm)[1], 49152);  // (0, -2) points down
  // Polar elements convert to the same magnitudes, in float and in double.
  ets_FloatVec fromPolar(static_cast<const ebs_Object&>(polarForm));
  EXPECT_THAT(std::vector<float>(fromPolar.arrPtr(), fromPolar.arrPtr() + 2), ElementsAre(5, 2));
  ets_DoubleVec fromPolarDoubles(static_cast<const ebs_Object&>(polarForm));
  EXPECT_EQ(fromPolarDoubles[0], 5.0);

  ebs_expectRoundTrip(c);
  ebs_expectRoundTrip(polarForm);
  ebs_ObjectPtr created;
  // Objects created by class id report that same id from pid, 0x1004 for the complex vector and
  // 0x1001 for the polar one.
  created.adopt(ets_create(0x1004));
  EXPECT_EQ(created->pid().id(), 0x1004u);
  created.adopt(ets_create(0x1001));
  EXPECT_EQ(created->pid().id(), 0x1001u);
}

TEST_F(ComplexTest, MatrixInverseProductsAndTranspose) {
  bool ok = false;
  // A permutation that swaps two rows is its own inverse.
  ets_ComplexMat swap = cmat({{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}});
  EXPECT_TRUE(swap.inverse(&ok) == swap);
  EXPECT_TRUE(ok);
  // [[1, i], [0, 2]] has the inverse [[1, -i / 2], [0, 1 / 2]].
  ets_ComplexMat upper = cmat({{{1, 0}, {0, 1}}, {{0, 0}, {2, 0}}});
  EXPECT_TRUE(upper.inverse(&ok) == cmat({{{1, 0}, {0, -0.5f}}, {{0, 0}, {0.5f, 0}}}));
  EXPECT_TRUE(ok);
  // The constructor takes 2 columns by 2 rows; the matrix is then set to zero so the elimination
  // must fail.
  ets_ComplexMat zero(2, 2);
  zero.init(ebs_Complex(0, 0));
  zero.invert(&ok);
  EXPECT_FALSE(ok);
  // The failed invert left the zeros in place.
  EXPECT_TRUE(zero == cmat({{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}));
  EXPECT_EQ(ebs_errorOf([] { ets_ComplexMat().inverse(); }),
            "ert_Error ets_ComplexMat ets_ComplexMat::inverse( bool* successPtrA ) const: matrix "
            "size is zero");
  // The constructor takes the width first, so this matrix is 2 rows of 3.
  EXPECT_THAT(ebs_errorOf([] { ets_ComplexMat(3, 2).inverse(); }),
              HasSubstr(") const: not a square matrix"));

  // (2 rows, 3 columns) times (3 x 4): entry (i, j) = sum_k a_ik b_kj.
  ets_ComplexMat a(3, 2);
  // a has 2 rows by 3 columns and b has 3 rows of 4, so the product is 2 x 4.
  ets_ComplexMat b(4, 3);
  a.init(ebs_Complex(1, 1));
  b.init(ebs_Complex(0, 1));
  ets_ComplexMat product = a * b;
  ASSERT_EQ(product.height(), 2);
  ASSERT_EQ(product.width(), 4);
  EXPECT_EQ(product[1][3], ebs_Complex(-3, 3));  // 3 (1 + i) i
  // a's width of 3 differs from a's height of 2.
  EXPECT_EQ(ebs_errorOf([&] { a* a; }),
            "ert_Error ets_ComplexMat ets_ComplexMat::operator*( const ets_ComplexMat& complexMatA "
            ") const: matrix multiplication is not possible due to wrong matrix dimensions: this "
            "matrix is 2 x 3, given matrix is 2 x 3");
  // Each row of (1 + i) times (1, i, 1) gives (1 + i) + (i - 1) + (1 + i) = 1 + 3i.
  EXPECT_THAT(parts(a * cvec({{1, 0}, {0, 1}, {1, 0}})), ElementsAre(1, 3, 1, 3));
  // A shape mismatch in += names the operand's size before the matrix's.
  EXPECT_THAT(ebs_errorOf([&] { a += b; }), HasSubstr("the operand is 3 x 4, the matrix 2 x 3"));

  ets_ComplexMat rect = cmat({{{1, 0}, {2, 0}, {3, 0}}, {{4, 0}, {5, 0}, {6, 1}}});
  ets_ComplexMat t = rect.transposed();
  ASSERT_EQ(t.height(), 3);
  ASSERT_EQ(t.width(), 2);
  // t[2][1] is rect[1][2], and t[1][0] is rect[0][1].
  EXPECT_EQ(t[2][1], ebs_Complex(6, 1));
  EXPECT_EQ(t[1][0], ebs_Complex(2, 0));
  // rect has 3 columns, so index 3 is the first invalid one.
  EXPECT_THAT(ebs_errorOf([&] { rect.column(3); }), HasSubstr("index '3' out of range"));
}

TEST_F(ComplexTest, MatrixRecordHoldsRowsAsVectorObjects) {
  ets_ComplexMat m = cmat({{{1, 2}}});
  // Each row appears as a full ets_ComplexVec record, with its class name, inside the matrix's own
  // size = 1 ( ... ) frame.
  EXPECT_EQ(ebs_textOf(m), "size = 1 (\nets_ComplexVec size = 1 ( ( 1 + i2 ) ) )");
  ets_ComplexMat two = cmat({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}});
  ets_ComplexMat back;
  // Text written by ebs_textOf reads back to an equal matrix.
  ebs_readText(back, ebs_textOf(two));
  EXPECT_TRUE(back == two);
  // Binary: the int32 height and the rows' records.
  std::string bytes = ebs_rawBytes<int32>(1) + ebs_recordOf(m[0], esm_IO_BINARY);
  esm_InMemStream in(bytes.data(), static_cast<int64>(bytes.size()), esm_IO_BINARY);
  back.read(in);
  EXPECT_TRUE(back == m);
  esm_OutMemStream out(esm_IO_BINARY);
  m.write(out);
  // Writing gives back exactly the bytes that were read.
  EXPECT_EQ(ebs_bytesOf(out), bytes);

  // Rows of different lengths would let later products overrun.
  EXPECT_THAT(ebs_errorOf([&] {
                // Row 0 has 2 elements and row 1 only 1, so read reports row 1.
                ebs_readText(back,
                             "size = 2 (\nets_ComplexVec size = 2 ( ( 1 + i0 ), ( 0 + i1 ) "
                             "),\nets_ComplexVec size = 1 ( ( 1 + i0 ) ) )");
              }),
              HasSubstr("row 1 has 1 elements, row 0 has 2"));
}

}  // namespace
}  // namespace complex_test
