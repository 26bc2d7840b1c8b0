// The sparse matrices and sparse affine maps.
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/SparseMat.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

namespace sparse_test {
namespace {

using ets_test::mat;
using ets_test::values;
using ets_test::vec;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// import stores every dense row under the significance rule. For example, sparse({{0, 0, 3}})
// keeps the run {3} starting at column 2.
ets_SparseMat sparse(std::initializer_list<std::initializer_list<float>> rowsA) {
  ets_SparseMat result;
  result.import(mat(rowsA));
  return result;
}

// The dense rows of a sparse matrix.
std::vector<std::vector<float>> rowsOf(const ets_SparseMat& matA) {
  std::vector<std::vector<float>> result;
  // row(i) expands each stored run back to width values, so comparisons on these rows ignore how
  // the runs and start columns are stored.
  for (int32 i = 0; i < matA.height(); ++i) result.push_back(values(matA.row(i)));
  return result;
}

class SparseTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ets_init(); }
  ebs_WarningLog warningsE;  // the warnings raised during the test
};

TEST_F(SparseTest, RowsKeepTheirSignificantRun) {
  ets_SparseMat m;
  m.size(6, 3);
  // The run spans from the first to the last significant column, so the inner zero is kept: run
  // {3, 0, 4} from column 2.
  m.row(0, vec({0, 0, 3, 0, 4, 0}));
  EXPECT_THAT(values(m.runOf(0)), ElementsAre(3, 0, 4));
  EXPECT_EQ(m.startOf(0), 2);
  EXPECT_THAT(values(m.row(0)), ElementsAre(0, 0, 3, 0, 4, 0));
  m.row(1, vec({5, 0, 0, 0, 0, 0}));
  EXPECT_THAT(values(m.runOf(1)), ElementsAre(5));
  EXPECT_EQ(m.startOf(1), 0);
  // e = sqrt(3) / |v| (about 1.73) scales the row to a root mean square of
  // 1: 1e-7 e stays below 1e-5.
  ets_SparseMat three;
  three.size(3, 1);
  three.row(0, vec({1e-7f, 1, 1e-7f}));
  EXPECT_THAT(values(three.runOf(0)), ElementsAre(1));
  EXPECT_EQ(three.startOf(0), 1);
  // An all-zero row keeps no values and starts at the width, 6, so even the empty run lies inside
  // the width.
  m.row(2, vec({0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(m.runOf(2).size(), 0);
  EXPECT_EQ(m.startOf(2), 6);
  EXPECT_THAT(values(m.row(2)), ElementsAre(0, 0, 0, 0, 0, 0));
  // With all ones as input, each output is the row sum: 3 + 0 + 4 = 7, then 5, then 0 for the
  // empty row.
  EXPECT_THAT(values(m.map(vec({1, 1, 1, 1, 1, 1}))), ElementsAre(7, 5, 0));
  EXPECT_THAT(values(m.col(4)), ElementsAre(4, 0, 0));
  EXPECT_EQ(m.element(1, 0), 5.0f);

  // These error texts are compared in full, so the function signature and wording inside each one
  // must stay exactly as the library writes them.
  EXPECT_EQ(ebs_errorOf([&] {
              m.row(3, vec({1, 2, 3, 4, 5, 6}));
            }),
            "ert_Error ets_FloatVec ets_SparseMat::row( int32 indexA, const ets_FloatVec& vecA "
            "):\nindexA is out of range");
  // A dense row must have width values; one value for width 6 is refused.
  EXPECT_EQ(ebs_errorOf([&] { m.row(0, vec({1})); }),
            "ert_Error ets_FloatVec ets_SparseMat::row( int32 indexA, const ets_FloatVec& vecA "
            "):\nvecA has wrong size");
  EXPECT_EQ(ebs_errorOf([&] { m.map(vec({1})); }),
            "ert_Error const ets_VectorMap& ets_SparseMat::map( const ets_FloatVec& inVecA, "
            "ets_FloatVec& outVecA ) const:\ninVecA has wrong size");
  // Reading indexes are checked too.
  EXPECT_THAT(ebs_errorOf([&] { m.row(3); }), HasSubstr("ert_RangeError"));
  // Range messages give a half-open interval: columns are checked against [0, 6) and rows against
  // [0, 3).
  EXPECT_THAT(ebs_errorOf([&] { m.col(6); }), HasSubstr("index 6 is outside [0, 6)"));
  EXPECT_THAT(ebs_errorOf([&] { m.element(-1, 0); }), HasSubstr("index -1 is outside [0, 3)"));
}

TEST_F(SparseTest, IdentityDiagonalAndArithmetic) {
  ets_SparseMat id;
  id.identity(3);
  EXPECT_THAT(values(id * vec({1, 2, 3})), ElementsAre(1, 2, 3));
  ets_SparseMat d;
  d.diagonal(vec({2, 0, 5}));
  // diagonal stores zeros as values, so row 1 keeps the run {0} at column 1 and not the empty run
  // at the width that row() would give.
  EXPECT_THAT(values(d.runOf(1)), ElementsAre(0));  // the zero is stored
  EXPECT_EQ(d.startOf(1), 1);

  // Row 1 sums to {0 + 0, 1 - 1} = {0, 0}. The sum is stored again under the significance rule, so
  // the row becomes empty and starts at width 2.
  ets_SparseMat sum = sparse({{1, 0}, {0, 1}}) + sparse({{0, 1}, {0, -1}});
  EXPECT_THAT(rowsOf(sum), ElementsAre(ElementsAre(1, 1), ElementsAre(0, 0)));
  EXPECT_EQ(sum.startOf(1), 2);
  EXPECT_THAT(rowsOf(sparse({{1, 2}}) - sparse({{1, 1}})), ElementsAre(ElementsAre(0, 1)));
  EXPECT_THAT(rowsOf(sparse({{1, 2}}) * 3.0f), ElementsAre(ElementsAre(3, 6)));
  EXPECT_EQ(
      ebs_errorOf([&] {
        // A 1 x 3 matrix does not match the 2 x 2 sum.
        sum += sparse({{1, 2, 3}});
      }),
      "ert_Error ets_SparseMat& ets_SparseMat::operator+=( const ets_SparseMat& matA ):\nmatA "
      "has wrong size");

  ets_SparseMat a = sparse({{1, 0, 2}, {0, 3, 0}});
  ets_SparseMat b = sparse({{1, 2, 0, 0}, {0, 0, 1, 0}, {4, 0, 0, 5}});
  // Row 0 of a is (1, 0, 2): 1 * (1, 2, 0, 0) + 2 * (4, 0, 0, 5) = (9, 2, 0, 10). Row 1 is 3 * (0,
  // 0, 1, 0). The width 4 comes from b.
  ets_SparseMat product = a * b;
  EXPECT_EQ(product.width(), 4);
  EXPECT_THAT(rowsOf(product), ElementsAre(ElementsAre(9, 2, 0, 10), ElementsAre(0, 0, 3, 0)));
  // a is 2 x 3, and its width 3 differs from its own height 2, so a * a is refused.
  EXPECT_EQ(ebs_errorOf([&] { a* a; }),
            "ert_Error ets_SparseMat& ets_SparseMat::operator*( const ets_SparseMat& matA ):\nmatA "
            "has wrong size");
  EXPECT_THAT(rowsOf(a.transposed()),
              ElementsAre(ElementsAre(1, 0), ElementsAre(0, 3), ElementsAre(2, 0)));

  ets_SparseMat nine = sparse({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // Both sizes are clamped, so 10 x 10 from (1, 1) of a 3 x 3 matrix gives its 2 x 2 lower right
  // block.
  EXPECT_THAT(rowsOf(nine.subMat(10, 10, 1, 1)), ElementsAre(ElementsAre(5, 6), ElementsAre(8, 9)));
  // ok starts false, so the check below shows that inverse set it.
  bool ok = false;
  EXPECT_THAT(rowsOf(sparse({{2, 0}, {0, 4}}).inverse(&ok)),
              ElementsAre(ElementsAre(0.5f, 0), ElementsAre(0, 0.25f)));
  EXPECT_TRUE(ok);
}

TEST_F(SparseTest, AffineMapInvertsAndConvertsToTheDenseMap) {
  ets_SparseMat id;
  id.identity(2);
  // The map is x -> x + (1, -1), so (2, 3) goes to (3, 2).
  ets_SparseAlt alt(vec({1, -1}), id);
  EXPECT_THAT(values(alt.map(vec({2, 3}))), ElementsAre(3, 2));
  ets_FloatAlt denseAlt(static_cast<const ebs_Object&>(alt));
  EXPECT_THAT(values(denseAlt * vec({2, 3})), ElementsAre(3, 2));
  // The inverse is y -> y - (1, -1), so (3, 2) goes back to (2, 3).
  alt.invert();
  EXPECT_THAT(values(alt.map(vec({3, 2}))), ElementsAre(2, 3));
  // Built from the dense map taken before the inversion, so it still adds (1, -1).
  ets_SparseAlt fromDense(static_cast<const ebs_Object&>(denseAlt));
  EXPECT_THAT(values(fromDense * vec({2, 3})), ElementsAre(3, 2));
  // The 1 x 1 block is M[1][1] = 1 with offset element -1, so 3 goes to 2.
  EXPECT_THAT(values(fromDense.subAlt(1, 1, 1, 1) * vec({3})), ElementsAre(2));

  // M = diag(1, 0) is singular: M stays unchanged, one warning is raised, and t becomes -(M t) =
  // -(1 * 1, 0 * 1) = (-1, 0).
  ets_SparseAlt singular(vec({1, 1}), sparse({{1, 0}, {0, 0}}));
  singular.invert();
  ASSERT_EQ(ebs_WarningLog::lines().size(), 1u);
  EXPECT_THAT(ebs_WarningLog::lines()[0], HasSubstr("singular"));
  EXPECT_THAT(values(singular.vecE), ElementsAre(-1, 0));

  ets_FloatMat back(static_cast<const ebs_Object&>(sparse({{1, 0}, {0, 2}})));
  EXPECT_TRUE(back == mat({{1, 0}, {0, 2}}));
  // Converting assignment through ebs_Object is refused in both directions between the matrix and
  // the affine map.
  EXPECT_EQ(ebs_errorOf([&] { id = static_cast<const ebs_Object&>(alt); }),
            "ert_Error ebs_Object& ets_SparseMat::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_SparseAlt&' into 'ets_SparseMat&'");
  EXPECT_EQ(ebs_errorOf([&] { alt = static_cast<const ebs_Object&>(id); }),
            "ert_Error ebs_Object& ets_SparseAlt::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_SparseMat&' into 'ets_SparseAlt&'");
}

TEST_F(SparseTest, RecordsRoundTripAndRefuseRunsOutsideTheMatrix) {
  ets_SparseMat id;
  id.identity(2);
  std::string text = ebs_recordOf(id, esm_IO_ASCII);
  EXPECT_THAT(text, StartsWith("ets_SparseMat 1.00\nwidth =    2\nheight =   2\nvec arr =  "
                               "ets_FloatVecArr "));
  // The identity's two rows start at columns 0 and 1.
  EXPECT_THAT(text, HasSubstr("\noffs arr = ebs_IntArr size = 2 ( 0, 1 )\n"));
  ets_SparseMat wide;
  // Width 3 with no rows: the round trip must keep the width although both arrays are empty.
  wide.size(3, 0);
  // Binary: class header, version 100, width, height and the two records.
  EXPECT_EQ(ebs_recordOf(id, esm_IO_BINARY).substr(0, 18),
            ebs_binaryHeader(0x1024) + ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(2));
  ebs_expectRoundTrip(id);
  ebs_expectRoundTrip(sparse({{0, 0, 3, 0, 4, 0}, {0, 0, 0, 0, 0, 0}}));
  ebs_expectRoundTrip(wide);
  ebs_expectRoundTrip(ets_SparseAlt(vec({1, -1}), id));

  // Each edit gives the original text, its replacement and a fragment of the expected read error.
  // Width 1 puts row 1's run at column 1 outside the width, and a start of -1 falls before column
  // 0. The last two edits make the array sizes disagree with the height.
  ebs_expectEditsRefused(
      id,
      {{"width =    2", "width =    1", "row 1 runs over columns 1 .. 1 of a matrix of width 1"},
       {"( 0, 1 )", "( 0, -1 )", "row 1 runs over columns -1 .. -1"},
       {"height =   2", "height =   3", "cannot hold 2 rows and 2 start columns"},
       {"size = 2 ( 0, 1 )", "size = 1 ( 0 )", "cannot hold 2 rows and 1 start columns"}});

  // Each class id creates an object through the registry, and that object reports the same id
  // back.
  for (uint32 classId : {0x1024u, 0x1025u}) {
    ebs_ObjectPtr object;
    object.adopt(ets_create(classId));
    EXPECT_EQ(object->pid().id(), classId);
  }
}

}  // namespace
}  // namespace sparse_test
