// The double vectors, vector arrays and matrices.
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DoubleMat.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

namespace double_mat_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds a vector from the listed values. The vector is sized to the list first, and every element
// is then written, so none is left uninitialised.
ets_DoubleVec vec(std::initializer_list<double> valuesA) {
  ets_DoubleVec result;
  result.size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (double value : valuesA) result[i++] = value;
  return result;
}

// Builds an array holding copies of the given vectors, in list order.
ets_DoubleVecArr arr(std::initializer_list<ets_DoubleVec> vecsA) {
  ets_DoubleVecArr result;
  result.size(static_cast<int32>(vecsA.size()), false);
  int32 i = 0;
  for (const ets_DoubleVec& v : vecsA) result[i++] = v;
  return result;
}

// One row per inner list, converted by vec. Row lengths are not checked, so the tests can also
// build ragged or non-square matrices.
ets_DoubleMat mat(std::initializer_list<std::initializer_list<double>> rowsA) {
  ets_DoubleMat result;
  result.size(static_cast<int32>(rowsA.size()), false);
  int32 i = 0;
  for (auto row : rowsA) result[i++] = vec(row);
  return result;
}

// Copies the elements into a std::vector so that the gmock container matchers can compare them.
std::vector<double> values(const ebs_DoubleArr& arrA) {
  return std::vector<double>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

class DoubleMatTest : public testing::Test {
 protected:
  // ets_init runs once before the first test of the suite, not once per test.
  static void SetUpTestSuite() { ets_init(); }
  // Each test gets a new fixture and so an empty log. The Jacobi test can therefore count exactly
  // one warning.
  ebs_WarningLog warningsE;  // the warnings raised during the test
};

TEST_F(DoubleMatTest, VectorArithmeticFollowsTheSizeRule) {
  ets_DoubleVec empty;
  // An empty target takes the negated operand instead of raising the size error.
  empty -= vec({1, 2});
  EXPECT_THAT(values(empty), ElementsAre(-1, -2));
  ets_DoubleVec same = vec({1, 2});
  // An empty operand leaves the target as it is.
  same += ets_DoubleVec();
  EXPECT_THAT(values(same), ElementsAre(1, 2));
  // The 3 against 2 mismatch is refused, and the following check shows that the target kept {1,
  // 2}.
  EXPECT_EQ(ebs_errorOf([&] { same += vec({1, 2, 3}); }),
            "ert_Error ets_DoubleVec& ets_DoubleVec::operator+=( const ets_DoubleVec& doubleVecA "
            "):\ndoubleVecA.sizeE (3) != sizeE (2)");
  EXPECT_THAT(values(same), ElementsAre(1, 2));
  // Element by element: 1 - 0.5 = 0.5 and 2 - 4 = -2.
  EXPECT_THAT(values(vec({1, 2}) - vec({0.5, 4})), ElementsAre(0.5, -2));
  EXPECT_THAT(values(3.0 * vec({1, -2})), ElementsAre(3, -6));
  // The two zeros compare equal, so only the sign bit shows that negation produced -0.
  EXPECT_TRUE(std::signbit((-vec({0}))[0]));
  // The start of -2 is clamped to 0, and the length 3 then takes elements 1, 2 and 3.
  EXPECT_THAT(values(vec({1, 2, 3, 4}).subVec(3, -2)), ElementsAre(1, 2, 3));
  // The start of 4 is clamped to the size, so no element is left for the length of 10.
  EXPECT_THAT(values(vec({1, 2, 3, 4}).subVec(10, 4)), ElementsAre());
  // Scaled by the reciprocal of the length, 1 / 5 in double.
  EXPECT_THAT(values(vec({3, 4}).normalized()), ElementsAre(3 * 0.2, 4 * 0.2));
  // The dot product is 0, so the vector is not scaled and no division by zero happens.
  EXPECT_THAT(values(vec({0, 0}).normalized()), ElementsAre(0, 0));
}

TEST_F(DoubleMatTest, ConversionsTakeTheListedClassesOnly) {
  ets_FloatVec floats;
  floats.size(2, false);
  floats[0] = 0.1f;
  floats[1] = -2.0f;
  ets_DoubleVec widened(static_cast<const ebs_Object&>(floats));
  // 0.1f is not exactly 0.1, so the expected value is the widened float.
  EXPECT_THAT(values(widened), ElementsAre(static_cast<double>(0.1f), -2.0));

  ebs_DoubleArr plain;
  // ebs_DoubleArr is the base class of ets_DoubleVec and is still refused; only the listed classes
  // convert.
  EXPECT_EQ(ebs_errorOf([&] { widened = static_cast<const ebs_Object&>(plain); }),
            "ert_Error ets_DoubleVec& ets_DoubleVec::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'ebs_DoubleArr&' into 'ets_DoubleVec&'");
  ets_FloatMat floatMat(2, 2);
  ets_DoubleMat doubleMat;
  // The double matrix does not widen a float matrix.
  EXPECT_EQ(ebs_errorOf([&] { doubleMat = static_cast<const ebs_Object&>(floatMat); }),
            "ert_Error ebs_Object& ets_DoubleMat::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ets_FloatMat&' into 'ets_DoubleMat&'");
  // The float classes take the double ones, each value rounded to float.
  ets_FloatMat rounded(static_cast<const ebs_Object&>(mat({{0.1, 2}, {3, 4}})));
  ASSERT_EQ(rounded.height(), 2);
  // 0.1 rounded to float gives exactly the float literal 0.1f.
  EXPECT_EQ(rounded[0][0], 0.1f);
  EXPECT_EQ(rounded[1][1], 4.0f);
  ets_FloatVec narrowed(static_cast<const ebs_Object&>(vec({1.0 / 3.0})));
  EXPECT_EQ(narrowed[0], static_cast<float>(1.0 / 3.0));
  // The matrix is accepted as an array of one row vector.
  ets_DoubleVecArr asArr(static_cast<const ebs_Object&>(mat({{1, 2}})));
  EXPECT_EQ(asArr.size(), 1);
  // A float vector is not an array of double vectors.
  EXPECT_EQ(ebs_errorOf([&] { asArr = static_cast<const ebs_Object&>(floats); }),
            "ert_Error ebs_Object& ets_DoubleVecArr::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'ets_FloatVec&' into 'ets_DoubleVecArr&'");
}

TEST_F(DoubleMatTest, ArrayStatisticsAddVectorByVector) {
  // The empty first vector takes a copy of {1, 2} instead of raising an error.
  EXPECT_THAT(values(arr({vec({}), vec({1, 2})}).sum()), ElementsAre(1, 2));
  // {1} += {2, 3} raises the vector's error, with the operand's size 2 given first.
  EXPECT_EQ(ebs_errorOf([] { arr({vec({1}), vec({2, 3})}).sum(); }),
            "ert_Error ets_DoubleVec& ets_DoubleVec::operator+=( const ets_DoubleVec& doubleVecA "
            "):\ndoubleVecA.sizeE (2) != sizeE (1)");
  EXPECT_THAT(values(arr({vec({1, 1}), vec({3, 3})}).sumDif(vec({1, 1}))), ElementsAre(2, 2));
  EXPECT_THAT(values(ets_DoubleVecArr().sumDif(vec({1}))), ElementsAre());
  // The squared distances are 0 and 3² + 4² = 25.
  EXPECT_EQ(arr({vec({0, 0}), vec({3, 4})}).sumSqrDev(vec({0, 0})), 25.0);
  // One tenth is not a float: the deviation is summed in double.
  EXPECT_EQ(arr({vec({0.1})}).sumSqrDev(vec({0})), 0.1 * 0.1);
  // The counts differ, 0 against 1, so the arrays are unequal even though the only vector is
  // empty.
  EXPECT_FALSE(ets_DoubleVecArr() == arr({vec({})}));
  EXPECT_TRUE(ets_DoubleVecArr() == ets_DoubleVecArr());
  // 1.00001 differs from 1 by 1e-5, which is inside 1e-4 of the larger magnitude.
  EXPECT_TRUE(arr({vec({1, 2})}) == arr({vec({1.00001, 2})}));

  ets_DoubleVecArr five = arr({vec({0}), vec({1}), vec({2}), vec({3}), vec({4})});
  ets_DoubleVecArr part;
  // The length of 10 runs past the end, so only positions 2, 3 and 4 are copied.
  part.subArr(five, 2, 10);
  EXPECT_EQ(part.size(), 3);
  EXPECT_EQ(part[0][0], 2);
  EXPECT_THAT(ebs_errorOf([&] { part.subArr(five, -1, 1); }),
              HasSubstr("positionA = -1 or lengthA = 1 is smaller 0"));
  ebs_IntArr outside;
  outside.size(1, false);
  outside[0] = 5;
  // Index 5 lies outside the five vectors at 0 to 4. The size check that follows shows the array
  // kept its three vectors.
  EXPECT_THROW(part.subArr(five, outside), ert_RangeError);
  EXPECT_EQ(part.size(), 3);
}

TEST_F(DoubleMatTest, RecordsRoundTripAndReadHandTypedText) {
  ebs_expectRoundTrip(vec({1.5, -2}));
  ebs_expectRoundTrip(arr({vec({1, 2}), vec({}), vec({3})}));
  ebs_expectRoundTrip(ets_DoubleVecArr());
  // The returned object is the one read back, so it can be cast to the matrix and compared.
  ebs_ObjectPtr back = ebs_expectRoundTrip(mat({{1, 2}, {3, 4}}));
  EXPECT_TRUE(static_cast<const ets_DoubleMat&>(*back) == mat({{1, 2}, {3, 4}}));

  // The matrix writes its own class name and then the array's versioned data, with every row as a
  // complete vector record.
  EXPECT_EQ(ebs_recordOf(mat({{1, 2}}), esm_IO_ASCII),
            "ets_DoubleMat ets_DoubleVecArr version = 1.00 \nsize = 1 (\n"
            "ets_DoubleVec size = 2 ( 1, 2 ) )");
  EXPECT_EQ(ebs_recordOf(ets_DoubleVecArr(), esm_IO_ASCII),
            "ets_DoubleVecArr ets_DoubleVecArr version = 1.00 \nsize = 0 (\n )");

  ets_DoubleVecArr read;
  // The reader accepts any version up to 1.00 and does not depend on the exact whitespace.
  ebs_readRecord(read,
                 "ets_DoubleVecArr ets_DoubleVecArr version = 0.50\n size = 2 ( ets_DoubleVec size "
                 "= 1 ( 7 ), ets_DoubleVec size = 0 ( ) )",
                 esm_IO_ASCII);
  ASSERT_EQ(read.size(), 2);
  EXPECT_THAT(values(read[0]), ElementsAre(7));
  EXPECT_THAT(ebs_errorOf([&] {
                // 1.01 is above the newest version that can be read, so the record is refused.
                ebs_readRecord(read, "ets_DoubleVecArr ets_DoubleVecArr version = 1.01 size = 0 ( )",
                               esm_IO_ASCII);
              }),
              HasSubstr("higher version"));

  // A matrix also reads the bare rows, but not rows of different sizes.
  ets_DoubleMat bare;
  // Text without a class header is read as the size and the rows directly.
  ebs_readText(bare, "size = 1 ( ets_DoubleVec size = 2 ( 5, 6 ) )");
  EXPECT_TRUE(bare == mat({{5, 6}}));
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(bare,
                             "size = 2 ( ets_DoubleVec size = 2 ( 5, 6 ), ets_DoubleVec size = 1 ( "
                             "7 ) )");
              }),
              HasSubstr("row 1 has 1 entries, row 0 has 2"));
}

TEST_F(DoubleMatTest, StreamCountsAreCheckedBeforeSizing) {
  ets_DoubleVecArr arr;
  // A negative count and a count of two thousand million, backed by only one record, must both
  // fail before the array is sized.
  for (const char* text : {"ets_DoubleVecArr ets_DoubleVecArr version = 1.00 size = -1 ( )",
                           "ets_DoubleVecArr ets_DoubleVecArr version = 1.00 size = 2000000000 ( "
                           "ets_DoubleVec size = 0 ( ) )"}) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(arr, text, esm_IO_ASCII); }),
                HasSubstr("array size")) << text;
  }
  std::string binary = ebs_recordOf(ets_DoubleVecArr(), esm_IO_BINARY);
  // The count sits behind the 6-byte class header and the version.
  for (int32 count : {-5, 1 << 30}) {
    std::string bytes = binary;
    // Offset 10 is the 6-byte header plus the 4-byte version. The count's bytes are written in
    // host order.
    bytes.replace(10, 4, reinterpret_cast<const char*>(&count), 4);
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(arr, bytes, esm_IO_BINARY); }),
                HasSubstr("array size")) << count;
  }
}

TEST_F(DoubleMatTest, ShapeAndProducts) {
  // Width comes first: 2 rows of 3 entries.
  ets_DoubleMat m(3, 2);
  EXPECT_EQ(m.width(), 3);
  EXPECT_EQ(m.height(), 2);
  ets_DoubleMat three = mat({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // Both counts of 5 are clamped to the 2 rows and columns left from (1, 1).
  EXPECT_TRUE(three.subMat(5, 5, 1, 1) == mat({{5, 6}, {8, 9}}));
  EXPECT_TRUE(three.transposed() == mat({{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}));
  // Each row gives first minus last: 1 - 3, 4 - 6 and 7 - 9 are all -2.
  EXPECT_THAT(values(three * vec({1, 0, -1})), ElementsAre(-2, -2, -2));
  // The rows have 3 entries but the vector only 2, so the product is refused.
  EXPECT_THROW(three * vec({1, 2}), ert_RangeError);
  // The product is 1 * 3 + 2 * 4 = 11, which forms the single entry.
  EXPECT_TRUE(mat({{1, 2}}) * mat({{3}, {4}}) == mat({{11}}));
  // A width of 3 does not match the other matrix's 2 rows.
  EXPECT_EQ(ebs_errorOf([] { mat({{1, 2, 3}, {1, 2, 3}}) * mat({{1, 2, 3}, {1, 2, 3}}); }),
            "ert_Error ets_DoubleMat ets_DoubleMat::operator*( const ets_DoubleMat& doubleMatA ) "
            "const: matrix multiplication is not possible due to wrong matrix dimensions: this "
            "matrix is 2 x 3, given matrix is 2 x 3");
  // Valid indices run from 0 to 2. The message gives the width 3 as the bound.
  EXPECT_EQ(ebs_errorOf([&] { three.column(3); }),
            "ert_RangeError ets_DoubleVec ets_DoubleMat::column( int32 indexA ) const: index '3' out "
            "of range [0, 3]");
  ebs_IntArr order;
  order.size(2, false);
  order[0] = 2;
  order[1] = 0;
  ets_DoubleMat rows(three);
  // Row 0 becomes old row 2 and row 1 becomes old row 0. Row 2 is beyond the order, so it keeps
  // its old contents.
  rows.reorderRows(order);
  EXPECT_TRUE(rows == mat({{7, 8, 9}, {1, 2, 3}, {7, 8, 9}}));
  ets_DoubleMat cols(three);
  // The same order is applied to columns: column 0 takes old column 2 and column 1 takes old
  // column 0, while column 2 stays.
  cols.reorderCols(order);
  EXPECT_TRUE(cols == mat({{3, 1, 3}, {6, 4, 6}, {9, 7, 9}}));
  ets_DoubleMat sum(three);
  sum -= three;
  EXPECT_TRUE(sum == mat({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  // The operand has 1 row against 3, and this is checked before any row changes.
  EXPECT_THROW(sum += mat({{1, 2, 3}}), ert_RangeError);
  EXPECT_TRUE(ets_DoubleMat().identity(2) == mat({{1, 0}, {0, 1}}));
  // The 0 is not above the tolerance of (5 - 0) * 3e-8, so the pair 5 and 0 is skipped.
  EXPECT_TRUE(mat({{1, 5}, {0, 1}}).isSymmetric());
  // 5 and 4 differ by 1, which is more than 1e-4 * 5.
  EXPECT_FALSE(mat({{1, 5}, {4, 1}}).isSymmetric());
  EXPECT_FALSE(mat({{1, 5, 0}, {5, 1, 0}}).isSymmetric());
  // In double, 100 * 1 + 1e20 rounds back to 1e20, which equals |1e20|.
  EXPECT_TRUE(ets_DoubleMat::neglectable(1e20, 1));
  // The signed sum stays near -1e20, which never equals |a| = 1e20.
  EXPECT_FALSE(ets_DoubleMat::neglectable(-1e20, 1));
}

TEST_F(DoubleMatTest, JacobiAndGaussJordanInDouble) {
  ets_DoubleMat a = mat({{2, 1}, {1, 2}});
  ets_DoubleMat vectors;
  ebs_DoubleArr eigenvalues;
  // The eigenvalues of [[2, 1], [1, 2]] are 1 and 3. Their unit eigenvectors have entries of
  // ±√0.5.
  a.extractOrthonormalEigenspace(vectors, eigenvalues);
  ASSERT_EQ(eigenvalues.size(), 2);
  EXPECT_NEAR(eigenvalues[0], 1, 1e-15);
  EXPECT_NEAR(eigenvalues[1], 3, 1e-15);
  // Only the upper triangle is rotated, and it is restored from the lower one at the end, so the
  // input is unchanged.
  EXPECT_TRUE(a == mat({{2, 1}, {1, 2}}));
  EXPECT_NEAR(std::fabs(vectors[0][1]), std::sqrt(0.5), 1e-15);
  EXPECT_TRUE(warningsE.lines().empty());

  // NaN entries never reach a zero sum, so all 30 sweeps run and a single warning is logged.
  ets_DoubleMat notANumber = mat({{1, NAN}, {NAN, 1}});
  notANumber.extractOrthonormalEigenspace(vectors, eigenvalues);
  ASSERT_EQ(warningsE.lines().size(), 1u);
  EXPECT_THAT(warningsE.lines()[0], HasSubstr("not convergent after 30 sweeps"));
  EXPECT_THAT(ebs_errorOf([] {
                ets_DoubleMat v;
                ebs_DoubleArr d;
                mat({{1, 2, 3}, {4, 5, 6}}).extractOrthonormalEigenspace(v, d);
              }),
              HasSubstr("matrix is not square but 2 x 3"));

  bool ok = false;
  // A permutation matrix is its own inverse.
  EXPECT_TRUE(mat({{0, 1}, {1, 0}}).inverse(&ok) == mat({{0, 1}, {1, 0}}));
  EXPECT_TRUE(ok);
  // 1/3 needs double: the float twin would be off in the 8th digit.
  ets_DoubleMat inverse = mat({{3, 0}, {0, 1}}).inverse(&ok);
  EXPECT_EQ(inverse[0][0], 1.0 / 3.0);
  ets_DoubleMat singular = mat({{1, 2}, {2, 4}});
  // A singular matrix reports failure, and the following check shows its entries are unchanged.
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(singular == mat({{1, 2}, {2, 4}}));
  // From 2x + y = 3 and x + 3y = 5 the solution is x = 0.8, y = 1.4.
  EXPECT_THAT(values(mat({{2, 1}, {1, 3}}).solve(vec({3, 5}), &ok)), ElementsAre(0.8, 1.4));
  EXPECT_EQ(ebs_errorOf([] { mat({{1, 0}, {0, 1}}).solve(vec({1, 2, 3})); }),
            "ert_Error ets_DoubleVec ets_DoubleMat::solve( const ets_DoubleVec& vecA, bool* "
            "successPtrA ) const: matrix size differs from vector size");
  // A matrix without rows is refused before the square check.
  EXPECT_THAT(ebs_errorOf([] { ets_DoubleMat().inverse(); }), HasSubstr("matrix size is zero"));
}

TEST_F(DoubleMatTest, ModuleCreatesTheDoubleClasses) {
  // Each identifier handed to ets_create comes back from the new object's pid().
  for (uint32 id : {0x1009u, 0x102Fu, 0x1030u}) {
    ebs_ObjectPtr object;
    object.adopt(ets_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  ets_DoubleVecArrPtr ptr;
  ebs_ObjectPtr matrix;
  matrix.adopt(new ets_DoubleMat());
  // The matrix derives from the array, so the pointer accepts it and keeps the matrix's own class
  // id.
  ptr = matrix;
  EXPECT_EQ(ptr->pid().id(), 0x1030u);
  ebs_ObjectPtr vector;
  vector.adopt(new ets_DoubleVec());
  // A bare vector is not an array, so the assignment raises the conversion error.
  EXPECT_EQ(ebs_errorOf([&] { ptr = vector; }),
            "ert_Error ets_DoubleVecArrPtr& ets_DoubleVecArrPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): cannot convert class 'ets_DoubleVec*' to 'ets_DoubleVecArr*'");
}

}  // namespace
}  // namespace double_mat_test
