// Dynamic float vectors, vector arrays, matrices and affine maps.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace float_mat_test {
namespace {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;
using ::testing::HasSubstr;

// ets_init() runs once, before the first test of the suite, so every test below finds it already
// done.
class FloatMatTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ets_init(); }
};

// Builds the index array in list order and keeps duplicates; the reorder and subArr tests below
// rely on repeated entries such as {2, 2, 0}.
ebs_IntArr indices(std::initializer_list<int32> valuesA) {
  ebs_IntArr result;
  for (int32 v : valuesA) result.add(v);
  return result;
}

TEST_F(FloatMatTest, VectorArithmeticFollowsTheSizeRule) {
  ets_FloatVec a = vec({1, 2});
  ets_FloatVec empty;
  // An empty operand leaves the target as it is, while an empty target takes a copy of the
  // operand; for subtraction that copy is negated, so {} -= {1, 2} gives {-1, -2}.
  EXPECT_EQ(values(a += empty), (std::vector<float>{1, 2}));
  EXPECT_EQ(values(ets_FloatVec() += a), (std::vector<float>{1, 2}));
  EXPECT_EQ(values(ets_FloatVec() -= a), (std::vector<float>{-1, -2}));
  // The message names the operand's size first and the target's second: 3, then 2.
  EXPECT_EQ(ebs_errorOf([&] { a += vec({1, 2, 3}); }),
            "ert_Error ets_FloatVec& ets_FloatVec::operator+=( const ets_FloatVec& floatVecA ):\n"
            "floatVecA.sizeE (3) != sizeE (2)");
  EXPECT_THAT(ebs_errorOf([&] { a -= vec({1}); }), HasSubstr("operator-=("));
  // Both refused operations left a untouched.
  EXPECT_EQ(values(a), (std::vector<float>{1, 2}));
  EXPECT_EQ(values(a - vec({3, 5})), (std::vector<float>{-2, -3}));
  // 2a = {2, 4} and a * 0.5 = {0.5, 1}, so the sum is {2.5, 5}.
  EXPECT_EQ(values(2.0f * a + a * 0.5f), (std::vector<float>{2.5f, 5}));
  ets_FloatVec negated = -vec({0});
  // -0 compares equal to 0, so only the sign bit shows that the element was negated.
  EXPECT_TRUE(std::signbit(negated[0]));

  ets_FloatVec ten;
  for (int32 i = 0; i < 10; ++i) ten.add(static_cast<float>(i));
  // The arguments are (length, start); from start 8 only two of the ten elements remain, so the
  // length 5 is cut to 2.
  EXPECT_EQ(values(ten.subVec(5, 8)), (std::vector<float>{8, 9}));
  ets_FloatVec four = vec({1, 2, 3, 4});
  // The start -2 is clamped to 0, and the first three elements follow.
  EXPECT_EQ(values(four.subVec(3, -2)), (std::vector<float>{1, 2, 3}));
  // A negative length gives an empty vector instead of an error.
  EXPECT_EQ(four.subVec(-1, 1).size(), 0);
  // Start 4 equals the size, so nothing is left to take.
  EXPECT_EQ(four.subVec(10, 4).size(), 0);

  // Normalising an all-zero vector keeps it unchanged instead of dividing by a zero length.
  EXPECT_EQ(values(vec({0, 0}).normalize()), (std::vector<float>{0, 0}));
  ets_FloatVec unit = vec({3, 4}).normalized();
  // For {3, 4} the length is 5, so the factor is 0.2; FLOAT_EQ allows for rounding in 1/sqrt.
  EXPECT_FLOAT_EQ(unit[0], 0.6f);
  EXPECT_FLOAT_EQ(unit[1], 0.8f);

  // Only float vectors convert: a plain float array is refused.
  ebs_FloatArr plain;
  // The cast selects the virtual operator=(const ebs_Object&), the path that checks the class.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(a) = plain; }),
            "ert_Error ets_FloatVec& ets_FloatVec::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'ebs_FloatArr&' into 'ets_FloatVec&'");
  EXPECT_EQ(ebs_recordOf(vec({1, 2.5f}), esm_IO_ASCII), "ets_FloatVec size = 2 ( 1, 2.5 )");
  ebs_expectRoundTrip(vec({1, -2, 1e-20f}));
}

TEST_F(FloatMatTest, VectorArraysComputeStatisticsAndSubArrays) {
  ets_FloatVecArr arr(3);
  arr[0] = vec({1, 2});
  arr[1] = vec({3, 4});
  arr[2] = vec({5, 9});
  // Element by element: 1 + 3 + 5 = 9 and 2 + 4 + 9 = 15.
  EXPECT_EQ(values(arr.sum()), (std::vector<float>{9, 15}));
  ets_FloatVec mean = arr.avg();
  // The mean is the sum times the float of 1/3, so the exact expected value is 9 * float(1/3) and
  // not 3.
  EXPECT_EQ(mean[0], 9.0f * static_cast<float>(1.0 / 3.0));
  // The sum of (row - {1, 1}) is {0 + 2 + 4, 1 + 3 + 8} = {6, 12}.
  EXPECT_EQ(values(arr.sumDif(vec({1, 1}))), (std::vector<float>{6, 12}));
  // The squared distances of the rows from {1, 2} are 0, 2² + 2² = 8 and 4² + 7² = 65.
  EXPECT_EQ(arr.sumSqrDev(vec({1, 2})), 0.0f + 8.0f + 65.0f);
  ets_FloatVecArr ragged(2);
  ragged[0] = vec({1, 2});
  ragged[1] = vec({3});
  EXPECT_EQ(ebs_errorOf([&] { ragged.sum(); }),
            "ert_Error ets_FloatVec ets_FloatVecArr::sum() const\n:vectors differ in size");
  // Two empty rows sum to an empty vector, and an empty array averages to an empty vector without
  // dividing by zero.
  EXPECT_EQ(ets_FloatVecArr(2).sum().size(), 0);
  EXPECT_EQ(ets_FloatVecArr().avg().size(), 0);
  // Equality first compares the numbers of vectors, so an empty array differs from one that holds
  // two empty vectors.
  EXPECT_FALSE(ets_FloatVecArr() == ets_FloatVecArr(2));
  EXPECT_TRUE(ets_FloatVecArr() == ets_FloatVecArr());

  ets_FloatVecArr five(5);
  for (int32 i = 0; i < 5; ++i) five[i] = vec({static_cast<float>(i)});
  ets_FloatVecArr part;
  // The arguments are (source, position, length); from position 2 only three of the five vectors
  // remain, so the length 10 is clamped to 3.
  EXPECT_EQ(part.subArr(five, 2, 10).size(), 3);
  EXPECT_EQ(part[0][0], 2.0f);
  // A position equal to the size gives an empty result, while a negative position raises.
  EXPECT_EQ(part.subArr(five, 5, 1).size(), 0);
  EXPECT_THAT(ebs_errorOf([&] { part.subArr(five, -1, 1); }),
              HasSubstr("positionA = -1 or lengthA = 1 is smaller 0"));
  // The index form copies the vectors in order and may repeat one: part[2] is five[4].
  part.subArr(five, indices({4, 0, 4}));
  EXPECT_EQ(part[2][0], 4.0f);
  EXPECT_THAT(ebs_errorOf([&] { part.subArr(five, indices({1, 5})); }),
              HasSubstr("ert_RangeError ets_FloatVecArr& ets_FloatVecArr::subArr("));
  // The failed index copy, with 5 out of range, left the earlier three-vector result in place.
  EXPECT_EQ(part.size(), 3);

  // A plain vector array has no map of its own.
  EXPECT_EQ(ebs_errorOf([&] { arr.map(vec({1})); }),
            "ert_Error const ets_VectorMap& ets_FloatVecArr::map( const ets_FloatVec& inVecA, "
            "ets_FloatVec& outVecA ) const:\nFunction is not available in ets_FloatVecArr");
  ets_FloatMat twice = mat({{2, 0}, {0, 2}});
  // Mapping by a matrix replaces each vector in place by its image: {5, 9} becomes {10, 18}.
  arr.map(twice);
  EXPECT_EQ(values(arr[2]), (std::vector<float>{10, 18}));
}

TEST_F(FloatMatTest, VectorArrayRecordsRoundTripAndCheckVersionAndCount) {
  ets_FloatVecArr arr(2);
  arr[0] = vec({1, 2});
  // The second vector was never set, so its record has size 0.
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_ASCII),
            "ets_FloatVecArr ets_FloatVecArr version = 1.00 \nsize = 2 (\nets_FloatVec size = 2 ( "
            "1, 2 ), \nets_FloatVec size = 0 (  ) )");
  EXPECT_EQ(ebs_recordOf(ets_FloatVecArr(), esm_IO_ASCII),
            "ets_FloatVecArr ets_FloatVecArr version = 1.00 \nsize = 0 (\n )");
  ebs_ObjectPtr back = ebs_expectRoundTrip(arr);
  EXPECT_TRUE(*back == arr);
  ebs_expectRoundTrip(ets_FloatVecArr());

  ets_FloatVecArr read;
  // Both version 1.00 and version 0.50 are read; 1.01 is refused below.
  for (const char* version : {"1.00", "0.50"}) {
    ebs_readRecord(read,
                   std::string("ets_FloatVecArr ets_FloatVecArr version = ") + version +
                       "\nsize = 1 ( ets_FloatVec size = 1 ( 7 ) )",
                   esm_IO_ASCII);
    EXPECT_EQ(read[0][0], 7.0f) << version;
  }
  EXPECT_THROW(ebs_readRecord(read,
                              "ets_FloatVecArr ets_FloatVecArr version = 1.01\nsize = 0 ( )",
                              esm_IO_ASCII),
               ert_Error);
  // A negative count and a very large count are both refused, with an "array size" message.
  for (const char* text : {"ets_FloatVecArr ets_FloatVecArr version = 1.00 size = -2 ( )",
                           "ets_FloatVecArr ets_FloatVecArr version = 1.00 size = 99999 ( )"}) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, text, esm_IO_ASCII); }),
                HasSubstr("array size")) << text;
  }
  // Binary: header, version 100, a count of 1000 vectors with no data behind.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, std::string("\0\3\x1D\x10\0\0d\0\0\0\xE8\x03\0\0", 14),
                               esm_IO_BINARY);
              }),
              HasSubstr("array size 1000"));

  ets_FloatVecArrPtr ptr;
  // A default ets_FloatVecArrPtr already holds an empty array instead of being null.
  ASSERT_FALSE(ptr.null());
  EXPECT_EQ(ptr->size(), 0);
  ebs_ObjectPtr matrix;
  matrix.adopt(new ets_FloatMat(2, 2));
  // A matrix is a vector array, so the pointer accepts it and keeps the matrix's own class id.
  ptr = matrix;
  EXPECT_EQ(ptr->pid().id(), 0x1011u);
  ebs_ObjectPtr other;
  other.adopt(new ets_FloatVec());
  // A vector is not a vector array, and the message names both pointer types.
  EXPECT_EQ(ebs_errorOf([&] { ptr = other; }),
            "ert_Error ets_FloatVecArrPtr& ets_FloatVecArrPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): cannot convert class 'ets_FloatVec*' to 'ets_FloatVecArr*'");
}

TEST_F(FloatMatTest, MatrixShapeAccessAndProducts) {
  // The constructor takes (width, height): three columns and two rows.
  ets_FloatMat sized(3, 2);
  EXPECT_EQ(sized.height(), 2);
  EXPECT_EQ(sized.width(), 3);
  ets_FloatMat m = mat({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // subMat takes (rows, columns, first row, first column); 5 x 5 from (1, 1) is clamped to the 2 x
  // 2 block at the lower right.
  EXPECT_EQ(values(m.subMat(5, 5, 1, 1)), (std::vector<std::vector<float>>{{5, 6}, {8, 9}}));
  EXPECT_EQ(values(m.column(1)), (std::vector<float>{2, 5, 8}));
  // An index equal to the width is refused.
  EXPECT_EQ(ebs_errorOf([&] { m.column(3); }),
            "ert_RangeError ets_FloatVec ets_FloatMat::column( int32 indexA ) const: index '3' out "
            "of range [0, 3]");
  EXPECT_THAT(ebs_errorOf([&] { m.column(-1); }), HasSubstr("index '-1'"));
  // Setting a column needs a vector with exactly height() elements.
  EXPECT_THAT(ebs_errorOf([&] { m.column(0, vec({1})); }),
              HasSubstr("colA.size() '1' and height() '3' differ"));
  EXPECT_EQ(values(m.transposed()),
            (std::vector<std::vector<float>>{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}));

  // Each row dotted with {1, 0, -1} gives its first entry minus its last: 1 - 3, 4 - 6 and 7 - 9,
  // which are all -2.
  EXPECT_EQ(values(m * vec({1, 0, -1})), (std::vector<float>{-2, -2, -2}));
  // map uses only the first three elements of the longer input and ignores the 99, so it returns
  // column 1.
  EXPECT_EQ(values(m.map(vec({0, 1, 0, 99}))), (std::vector<float>{2, 5, 8}));
  EXPECT_THAT(ebs_errorOf([&] { m * vec({1, 2}); }),
              HasSubstr("ert_RangeError ets_FloatVec ets_FloatMat::operator*("));

  ets_FloatMat a = mat({{1, 2, 3}, {4, 5, 6}});
  // A 2 x 3 times a 3 x 3; for example, entry (0, 0) is 1·1 + 2·4 + 3·7 = 30.
  EXPECT_EQ(values(a * m), (std::vector<std::vector<float>>{{30, 36, 42}, {66, 81, 96}}));
  // The width of a (3) must equal the height of the other matrix (2).
  EXPECT_EQ(ebs_errorOf([&] { a * a; }),
            "ert_Error ets_FloatMat ets_FloatMat::operator*( const ets_FloatMat& floatMatA ) "
            "const: matrix multiplication is not possible due to wrong matrix dimensions: this "
            "matrix is 2 x 3, given matrix is 2 x 3");
  EXPECT_THAT(ebs_errorOf([&] { ets_FloatMat() * mat({{1, 2}, {3, 4}}); }),
              HasSubstr("this matrix is 0 x 0, given matrix is 2 x 2"));
  ets_FloatMat noEntries(0, 2);
  // The rows of noEntries have width 0, which matches the height 0 of the empty matrix, and the
  // product keeps 2 rows.
  EXPECT_EQ((noEntries * ets_FloatMat()).height(), 2);
  EXPECT_EQ((ets_FloatMat() * ets_FloatMat()).height(), 0);

  // Row-wise sums; an operand with fewer rows is refused, nothing changes.
  ets_FloatMat b = mat({{1, 1}, {2, 2}});
  b += mat({{1, 0}, {0, 1}});
  EXPECT_EQ(values(b), (std::vector<std::vector<float>>{{2, 1}, {2, 3}}));
  // The operand has one row against b's two.
  EXPECT_THAT(ebs_errorOf([&] { b -= mat({{1, 1}}); }),
              HasSubstr("ert_RangeError ets_FloatMat& ets_FloatMat::operator-=("));
  EXPECT_THAT(ebs_errorOf([&] { b += mat({{1, 1}, {1, 1, 1}}); }), HasSubstr("sizeE (3) != sizeE (2)"));
  EXPECT_THROW(b + mat({{1, 1}}), ert_RangeError);
  EXPECT_EQ(values(b), (std::vector<std::vector<float>>{{2, 1}, {2, 3}}));
  // Unary minus binds first: (-b) * 2 - b = -3b.
  EXPECT_EQ(values(-b * 2.0f - b), (std::vector<std::vector<float>>{{-6, -3}, {-6, -9}}));

  // Row 0 becomes old row 2 and row 1 becomes old row 0; row 2 lies beyond the order and keeps {7,
  // 8, 9}.
  m.reorderRows(indices({2, 0}));
  EXPECT_EQ(values(m), (std::vector<std::vector<float>>{{7, 8, 9}, {1, 2, 3}, {7, 8, 9}}));
  EXPECT_THAT(ebs_errorOf([&] { m.reorderRows(indices({0, 3})); }),
              HasSubstr("ert_RangeError ets_FloatMat& ets_FloatMat::reorderRows("));
  // Every entry is in range, but the order has four entries for three rows.
  EXPECT_THROW(m.reorderRows(indices({0, 1, 2, 0})), ert_RangeError);
  // Column i takes old column order[i], so row {7, 8, 9} becomes {9, 9, 7}.
  m.reorderCols(indices({2, 2, 0}));
  EXPECT_EQ(values(m), (std::vector<std::vector<float>>{{9, 9, 7}, {3, 3, 1}, {9, 9, 7}}));
  EXPECT_THROW(m.reorderCols(indices({3})), ert_RangeError);
  EXPECT_EQ(values(m), (std::vector<std::vector<float>>{{9, 9, 7}, {3, 3, 1}, {9, 9, 7}}));

  EXPECT_EQ(values(ets_FloatMat().identity(2)), (std::vector<std::vector<float>>{{1, 0}, {0, 1}}));
  EXPECT_EQ(values(ets_FloatMat().diagonal(vec({3, 4}))),
            (std::vector<std::vector<float>>{{3, 0}, {0, 4}}));
}

TEST_F(FloatMatTest, SymmetryAndJacobiEigenDecomposition) {
  // The 0 is near zero, so its pair with 5 is skipped, and the matrix counts as symmetric.
  EXPECT_TRUE(mat({{1, 5}, {0, 1}}).isSymmetric());
  EXPECT_FALSE(mat({{1, 5}, {4, 1}}).isSymmetric());
  EXPECT_FALSE(mat({{1, 2, 3}, {4, 5, 6}}).isSymmetric());
  EXPECT_TRUE(ets_FloatMat().isSymmetric());
  // The float spacing near 1e10 is 1024, so adding 100 rounds back to 1e10; near 1e9 the spacing
  // is 64, so adding 100 changes the value.
  EXPECT_TRUE(ets_FloatMat::neglectable(1e10f, 1.0f));
  EXPECT_FALSE(ets_FloatMat::neglectable(1e9f, 1.0f));
  // -1e10 + 100 rounds to -1e10, which does not equal |aA| = 1e10.
  EXPECT_FALSE(ets_FloatMat::neglectable(-1e10f, 1.0f));

  ets_FloatMat a = mat({{2, 1}, {1, 2}});
  ets_FloatMat v;
  ebs_FloatArr d;
  a.extractOrthonormalEigenspace(v, d);
  // The eigenvalues of {{2, 1}, {1, 2}} are 1 and 3; the order is whatever the rotations leave and
  // is not sorted.
  EXPECT_EQ(values(d), (std::vector<float>{1, 3}));
  // Symmetrising from the lower triangle leaves an already symmetric matrix as it was.
  EXPECT_EQ(values(a), (std::vector<std::vector<float>>{{2, 1}, {1, 2}}));
  // Columns are unit eigenvectors: A v = d v.
  for (int32 i = 0; i < 2; ++i) {
    ets_FloatVec column = v.column(i);
    ets_FloatVec image = a * column;
    EXPECT_NEAR(image[0], d[i] * column[0], 1e-6);
    EXPECT_NEAR(image[1], d[i] * column[1], 1e-6);
    EXPECT_NEAR(column[0] * column[0] + column[1] * column[1], 1, 1e-6);
  }
  ets_FloatMat diagonal = mat({{4, 0, 0}, {0, -1, 0}, {0, 0, 2}});
  diagonal.extractOrthonormalEigenspace(v, d);
  // An already diagonal matrix needs no rotation: its diagonal comes back in place, and the
  // eigenvectors form the identity.
  EXPECT_EQ(values(d), (std::vector<float>{4, -1, 2}));
  EXPECT_TRUE(v == ets_FloatMat().identity(3));
  EXPECT_EQ(ebs_errorOf([&] { mat({{1, 2, 3}, {4, 5, 6}}).extractOrthonormalEigenspace(v, d); }),
            "ert_Error void ets_FloatMat::extractOrthonormalEigenspace( ets_FloatMat& "
            "eigenVectorMatA, ebs_FloatArr& eigenValueArrA ): matrix is not square but 2 x 3");

  // It is static so that the capture-less lambda, which converts to a function pointer, can write
  // to it.
  static std::string warningG;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The previous handler is restored at 373, so the handler change does not reach other tests.
  ert_WarningFPtr previous = ert_setWarningHandler([](const char* textA) { warningG = textA; });
  // A NaN off-diagonal entry never becomes negligible, so every one of the 30 sweeps runs.
  mat({{1, nan}, {nan, 1}}).extractOrthonormalEigenspace(v, d);
  ert_setWarningHandler(previous);
  EXPECT_THAT(warningG, HasSubstr("algorithm is not convergent after 30 sweeps; stopping"));
}

TEST_F(FloatMatTest, GaussJordanInverseAndSolver) {
  bool ok = false;
  ets_FloatMat swap = mat({{0, 1}, {1, 0}});
  // The zero at (0, 0) forces a pivot swap; the swap matrix is its own inverse.
  EXPECT_EQ(values(swap.inverse(&ok)), (std::vector<std::vector<float>>{{0, 1}, {1, 0}}));
  EXPECT_TRUE(ok);
  // The second row is twice the first, so the matrix is singular.
  ets_FloatMat singular = mat({{1, 2}, {2, 4}});
  singular.inverse(&ok);
  EXPECT_FALSE(ok);
  ok = true;
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(values(singular), (std::vector<std::vector<float>>{{1, 2}, {2, 4}}));

  // The determinant is 4·6 - 7·2 = 10, so the inverse is {{6, -7}, {-2, 4}} / 10.
  ets_FloatMat m = mat({{4, 7}, {2, 6}});
  ets_FloatMat inverse = m.inverse();
  EXPECT_NEAR(inverse[0][0], 0.6, 1e-6);
  EXPECT_NEAR(inverse[0][1], -0.7, 1e-6);
  EXPECT_NEAR(inverse[1][0], -0.2, 1e-6);
  EXPECT_NEAR(inverse[1][1], 0.4, 1e-6);
  // x = inverse · {1, 2} = {0.6 - 1.4, -0.2 + 0.8}.
  ets_FloatVec x = m.solve(vec({1, 2}), &ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(x[0], -0.8, 1e-6);
  EXPECT_NEAR(x[1], 0.6, 1e-6);
  EXPECT_THAT(ebs_errorOf([&] { m.solve(vec({1, 2, 3})); }),
              HasSubstr("matrix size differs from vector size"));
  // An empty matrix raises instead of reporting through the flag.
  EXPECT_THAT(ebs_errorOf([&] { ets_FloatMat().inverse(); }), HasSubstr("matrix size is zero"));
  EXPECT_THAT(ebs_errorOf([&] { mat({{1, 2}}).solve(vec({1})); }),
              HasSubstr("not a square matrix"));
}

TEST_F(FloatMatTest, MatrixRecordsRoundTripAndReadTheBareForm) {
  ets_FloatMat m = mat({{1, 2}, {3, 4.5f}});
  // The class name is the matrix's own, but the version key stays the vector array's.
  EXPECT_EQ(ebs_recordOf(m, esm_IO_ASCII),
            "ets_FloatMat ets_FloatVecArr version = 1.00 \nsize = 2 (\nets_FloatVec size = 2 ( 1, "
            "2 ), \nets_FloatVec size = 2 ( 3, 4.5 ) )");
  ebs_ObjectPtr back = ebs_expectRoundTrip(m);
  // The cast selects the matrix's operator== instead of the vector array's.
  EXPECT_TRUE(static_cast<ets_FloatMat&>(*back) == m);
  ebs_expectRoundTrip(ets_FloatMat());

  ets_FloatMat bare;
  // The bare form has no header and no version.
  ebs_readText(bare, "size = 1 ( ets_FloatVec size = 2 ( 5, 6 ) )");
  EXPECT_EQ(values(bare), (std::vector<std::vector<float>>{{5, 6}}));
  // A vector array's header is not a matrix's; ragged rows are refused.
  EXPECT_THROW(ebs_readRecord(bare, ebs_recordOf(ets_FloatVecArr(1), esm_IO_ASCII), esm_IO_ASCII),
               ert_Error);
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(bare,
                               "ets_FloatMat ets_FloatVecArr version = 1.00 size = 2 ( ets_FloatVec "
                               "size = 2 ( 1, 2 ), ets_FloatVec size = 1 ( 3 ) )",
                               esm_IO_ASCII);
              }),
              HasSubstr("row 1 has 1 entries, row 0 has 2"));
}

TEST_F(FloatMatTest, AffineMapsMapInvertAndRoundTrip) {
  ets_FloatAlt alt(vec({1, 2}), mat({{2, 0}, {0, 4}}));
  // The map is M v + t: {2, 4} + {1, 2} = {3, 6}.
  EXPECT_EQ(values(alt * vec({1, 1})), (std::vector<float>{3, 6}));
  // With an empty translation, only the matrix is applied.
  EXPECT_EQ(values(ets_FloatAlt(ets_FloatVec(), mat({{2, 0}, {0, 4}})).map(vec({1, 1}))),
            (std::vector<float>{2, 4}));
  ets_FloatAlt inverse(alt);
  bool ok = false;
  inverse.invert(&ok);
  EXPECT_TRUE(ok);
  // Mapping back through the inverse recovers {5, -3} exactly.
  EXPECT_EQ(values(inverse * (alt * vec({5, -3}))), (std::vector<float>{5, -3}));

  ets_FloatAlt singular(vec({1, 1}), mat({{1, 2}, {2, 4}}));
  singular.invert(&ok);
  EXPECT_FALSE(ok);
  // A singular matrix stays as it was.
  EXPECT_EQ(values(singular.matE), (std::vector<std::vector<float>>{{1, 2}, {2, 4}}));
  EXPECT_EQ(values(singular.vecE), (std::vector<float>{-3, -6}));

  ets_FloatMat b = mat({{0, 1}, {1, 0}});
  // Composing with a plain matrix on either side gives the same results as mapping one after the
  // other.
  EXPECT_EQ(values((alt * b) * vec({1, 2})), values(alt * (b * vec({1, 2}))));
  EXPECT_EQ(values((b * alt) * vec({1, 2})), values(b * (alt * vec({1, 2}))));
  EXPECT_EQ(values(ets_FloatAlt().setIdentity(2) * vec({7, 8})), (std::vector<float>{7, 8}));
  ets_FloatAlt sub = alt.subAlt(1, 1, 1, 1);
  // The 1 x 1 block at (1, 1) is 4, and the translation's element 1 is 2, so 4 · 2 + 2 = 10.
  EXPECT_EQ(values(sub * vec({2})), (std::vector<float>{10}));

  EXPECT_EQ(ebs_recordOf(alt, esm_IO_ASCII),
            "ets_FloatAlt 1.00\nmat = ets_FloatMat ets_FloatVecArr version = 1.00 \nsize = 2 (\n"
            "ets_FloatVec size = 2 ( 2, 0 ), \nets_FloatVec size = 2 ( 0, 4 ) )\nvec = "
            "ets_FloatVec size = 2 ( 1, 2 )\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(alt);
  EXPECT_TRUE(*back == alt);
  EXPECT_FALSE(*back == inverse);
  ets_FloatAlt typed;
  // The mat field accepts the bare matrix form: 3 · 2 + 1 = 7.
  ebs_readRecord(typed,
                 "ets_FloatAlt 1.00 mat = size = 1 ( ets_FloatVec size = 1 ( 3 ) ) vec = "
                 "ets_FloatVec size = 1 ( 1 )",
                 esm_IO_ASCII);
  EXPECT_EQ(values(typed * vec({2})), (std::vector<float>{7}));
  // Version 1.01 of the map record is refused.
  EXPECT_THROW(ebs_readRecord(typed, "ets_FloatAlt 1.01 mat = size = 0 ( ) vec = ets_FloatVec "
                                     "size = 0 ( )",
                              esm_IO_ASCII),
               ert_Error);
}

}  // namespace
}  // namespace float_mat_test
