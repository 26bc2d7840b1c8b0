// 2D and 3D point clusters: records, storage, geometry, moves, drawing, the
// least-squares alignments and the radial-basis warps between clusters.
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sizes the cluster to the list's count first and then assigns the pairs in order, so point i of
// the cluster is the i-th pair of the list.
ege_Cluster2D cluster2D(std::initializer_list<std::pair<float, float>> pointsA) {
  ege_Cluster2D cluster;
  cluster.size(static_cast<int32>(pointsA.size()));
  int32 i = 0;
  for (const auto& p : pointsA) cluster[i++] = ets_Float2DVec(p.first, p.second);
  return cluster;
}

// Reads only the first three floats of each vector; every vector in the list must hold at least
// three.
ege_Cluster3D cluster3D(std::initializer_list<std::vector<float>> pointsA) {
  ege_Cluster3D cluster;
  cluster.size(static_cast<int32>(pointsA.size()));
  int32 i = 0;
  for (const auto& p : pointsA) cluster[i++] = ets_Float3DVec(p[0], p[1], p[2]);
  return cluster;
}

// Copies the size() ints that start at arrPtr() into a vector, so that gmock matchers such as
// ElementsAre can compare them.
std::vector<int32> values(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

// The source mapped by a 2x2 matrix about a centre: m (p - c) + c + shift.
ege_Cluster2D mapped(const ege_Cluster2D& srcA, float a11A, float a12A, float a21A, float a22A,
                     ets_Float2DVec shiftA) {
  // The centre is taken from the source once, before any point changes. For the identity matrix
  // with a zero shift each point comes back unchanged: d = p - c, then d + c.
  ets_Float2DVec c = srcA.center();
  // Starting from a copy keeps the class and the size of the source, so the loop only overwrites
  // the points.
  ege_Cluster2D result(srcA);
  for (int32 i = 0; i < result.size(); ++i) {
    ets_Float2DVec d = srcA[i] - c;
    result[i] = ets_Float2DVec(a11A * d.xE + a12A * d.yE + c.xE + shiftA.xE,
                               a21A * d.xE + a22A * d.yE + c.yE + shiftA.yE);
  }
  return result;
}

// Compares the four entries in row order. A tolerance of 0 demands exact equality, which the
// alignment tests use where two kinds must give the very same matrix.
void expectMat(const ets_Float2DMat& mA, float a11A, float a12A, float a21A, float a22A,
               float tolA) {
  EXPECT_NEAR(mA.a11E, a11A, tolA);
  EXPECT_NEAR(mA.a12E, a12A, tolA);
  EXPECT_NEAR(mA.a21E, a21A, tolA);
  EXPECT_NEAR(mA.a22E, a22A, tolA);
}

void expectMat(const ets_Float3DMat& mA, std::initializer_list<float> entriesA, float tolA) {
  // The nine entries are listed row by row, so the expected list is read as a11, a12, a13, a21 and
  // so on. It must not hold more than nine values.
  const float* own[9] = {&mA.a11E, &mA.a12E, &mA.a13E, &mA.a21E, &mA.a22E,
                         &mA.a23E, &mA.a31E, &mA.a32E, &mA.a33E};
  int32 i = 0;
  // The reported entry number is taken after the increment, so it counts from 1.
  for (float entry : entriesA) EXPECT_NEAR(*own[i++], entry, tolA) << "entry " << i;
}

// Every source point mapped onto its target.
template <class Alt, class Cluster>
void expectMapsOnto(const Alt& altA, const Cluster& srcA, const Cluster& dstA, float tolA) {
  // altA may be any object with a map(in, out) method: the alignments and the radial-basis warps
  // both pass through here. Each mapped source point must lie within tolA of the target point with
  // the same index.
  for (int32 i = 0; i < srcA.size(); ++i) {
    typename Cluster::PointType out;
    altA.map(srcA[i], out);
    EXPECT_NEAR((out - dstA[i]).norm(), 0.0, tolA) << "point " << i;
  }
}

// A drawing target that records the calls it receives; its clones record
// into the same log.
class RecordingGraphics : public egr_Graphics {
 public:
  // The log is held by a shared pointer, so an instance and all its clones push into the same
  // vector the test inspects.
  explicit RecordingGraphics(std::shared_ptr<std::vector<std::string>> logA) : logE(logA) {}
  // ege_paintPoints draws through a clone of its target. Because the clone shares logE, the calls
  // made on the copy still show up in the test's log.
  ebs_ObjectPtr clone() const override {
    ebs_ObjectPtr copy;
    copy.adopt(new RecordingGraphics(logE));
    return copy;
  }
  // A fixed 100 by 100 surface; nothing in these tests depends on its size.
  int32 width() const override { return 100; }
  int32 height() const override { return 100; }
  // Only the colour call and drawMark record their arguments; every other drawing call logs just
  // its name, so an unexpected call still shows up as a stray entry.
  int32 color(int32 rA, int32 gA, int32 bA) const override {
    log("color " + std::to_string(rA) + " " + std::to_string(gA) + " " + std::to_string(bA));
    return 0;
  }
  void drawPixel(int32, int32) const override { log("pixel"); }
  void drawLine(int32, int32, int32, int32) const override { log("line"); }
  void drawRect(int32, int32, int32, int32) const override { log("rect"); }
  void fillRect(int32, int32, int32, int32) const override { log("fill"); }
  void drawOval(int32, int32, int32, int32) const override { log("oval"); }
  void fillOval(int32, int32, int32, int32) const override { log("fillOval"); }
  void drawBall(int32, int32, int32) const override { log("ball"); }
  // Records the position and the marker size, which the paint test checks after the rounding and
  // the offset.
  void drawMark(int32 xA, int32 yA, int32 sizeA) const override {
    log("mark " + std::to_string(xA) + " " + std::to_string(yA) + " " + std::to_string(sizeA));
  }
  void drawText(int32, int32, const char*) const override { log("text"); }
  void drawPolyline(const int32*, const int32*, int32) const override { log("polyline"); }
  void drawBitmap(int32, int32, int32, int32, const egr_Bitmap&, int32, int32, int32,
                  int32) const override {
    log("bitmap");
  }

 private:
  void log(const std::string& entryA) const { logE->push_back(entryA); }
  std::shared_ptr<std::vector<std::string>> logE;
};

// A 2D object that is no cluster.
class Shape2D : public ege_Object2D {
 public:
  // Each override leaves the shape as it is. The class only serves as an ege_Object2D that is not
  // a cluster, so that rescale's class check can be reached.
  ets_Float2DVec center() const override { return ets_Float2DVec(); }
  Shape2D& move(const ets_Float2DVec&) override { return *this; }
  Shape2D& scale(float, const ets_Float2DVec&) override { return *this; }
  Shape2D& rotate(float, const ets_Float2DVec&) override { return *this; }
  Shape2D& rescale(const ege_Object2D&, const ets_FloatRect&, float, float) override {
    return *this;
  }
  Shape2D& invRescale(const ege_Object2D&, const ets_FloatRect&, float, float) override {
    return *this;
  }
  Shape2D& transform(const ets_VectorMap2D&) override { return *this; }
};

class ClusterTest : public testing::Test {
 protected:
  // The registry is set up once for the whole suite. The registry test then calls ege_init a
  // second time to show that a repeat does nothing.
  static void SetUpTestSuite() { ege_init(); }
};

// The id 12303 in the second message is 0x300F written in decimal.
TEST_F(ClusterTest, RegistryCreatesTheClusters) {
  ege_init();  // a second call does nothing
  EXPECT_EQ(ege_numberOfClasses(), 15);
  // For each of these ids, ege_create builds an object whose pid reports the same id. Two more ids
  // are checked the same way at the end of the radial-basis record test.
  for (uint32 id : {0x3002u, 0x3004u, 0x3006u, 0x300Cu, 0x300Du}) {
    ebs_ObjectPtr object;
    object.adopt(ege_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  EXPECT_EQ(ebs_errorOf([] { ege_create(0x3003); }),
            "ert_Error ebs_Object* ege_create( uint32 classIdA ): creation of class 'removed' is "
            "disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { ege_create(0x300F); }),
            "ert_Error ebs_Object* ege_create( uint32 classIdA ): cannot create class of type "
            "number '12303' class is not registred");
}

TEST_F(ClusterTest, RecordsRoundTripAndReadHandTypedText) {
  // The hand-typed reads below reuse the expected record formats. The 2D header is a single
  // class-and-version line, while the 3D record also carries its base class's header and then a
  // version line of its own.
  ege_Cluster2D flat = cluster2D({{1.5f, -2}, {0, 0.25f}});
  ebs_expectRoundTrip(flat);
  EXPECT_EQ(ebs_recordOf(flat, esm_IO_ASCII),
            "ege_Cluster2D 1.00\nsize = 2\n( 1.5, -2 )\n( 0, 0.25 )\n");
  ege_Cluster3D deep = cluster3D({{1, 2, 3}});
  ebs_expectRoundTrip(deep);
  EXPECT_EQ(ebs_recordOf(deep, esm_IO_ASCII),
            "ege_Cluster3D ege_Object3D version = 1.00\nversion nr. of ege_Cluster3D = 1.00\n"
            "size = 1\n( 1, 2, 3 )\n");
  ebs_expectRoundTrip(ege_Cluster2D());

  ege_Cluster2D read = cluster2D({{9, 9}, {9, 9}, {9, 9}});
  // This input has a version written as 1.0, a '#' comment, a leading space and a point with no
  // spaces. It still parses, and the three-point target shrinks to the single point it reads.
  ebs_readText(read, "ege_Cluster2D 1.0 # comment\n size = 1 (3,4)");
  EXPECT_TRUE(read == cluster2D({{3, 4}}));
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"ege_Cluster2D 1.01\nsize = 0\n", "newer"},
      {"ege_Cluster2D 1.00\nsize =5\n", "expected 'size = '"},
      {"ege_Cluster2D 1.00\nsize = -1\n", "array size -1"},
      {"ege_Cluster2D 1.00\nsize = 99999 ( 1, 2 )\n", "array size 99999"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(read, c.text); }), HasSubstr(c.error)) << c.text;
  }
  ege_Cluster3D deepRead;
  // The version of the derived 3D part is checked on its own, after the base header has been
  // accepted.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(deepRead,
                             "ege_Cluster3D ege_Object3D version = 1.00 version nr. of "
                             "ege_Cluster3D = 1.01 size = 0");
              }),
              HasSubstr("newer"));
  std::string binary = ebs_recordOf(flat, esm_IO_BINARY);
  int32 huge = 1 << 28;
  // The four bytes at offset 10 of the binary record become 1 << 28. The count check refuses that
  // value before any storage is sized.
  binary.replace(10, 4, reinterpret_cast<const char*>(&huge), 4);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, binary, esm_IO_BINARY); }),
              HasSubstr("array size"));
}

TEST_F(ClusterTest, ConversionsAndPointers) {
  ege_Cluster3D deep = cluster3D({{1, 2, 3}, {4, 5, 6}});
  // Building a 2D cluster from a 3D object drops z. Building a 3D cluster from a 2D one gives each
  // point z = 0.
  ege_Cluster2D flat(static_cast<const ebs_Object&>(deep));
  EXPECT_TRUE(flat == cluster2D({{1, 2}, {4, 5}}));
  ege_Cluster3D back(flat);
  EXPECT_EQ(back[1].zE, 0.0f);
  // xy replaces x and y point by point and keeps each z.
  deep.xy(cluster2D({{7, 8}, {9, 10}}));
  EXPECT_EQ(deep[1].xE, 9.0f);
  EXPECT_EQ(deep[1].zE, 6.0f);
  // A list of the wrong size raises before any point changes, so point 0 still holds the 7 written
  // just before.
  EXPECT_EQ(ebs_errorOf([&] { deep.xy(cluster2D({{1, 1}})); }),
            "ert_Error void ege_Cluster3D::xy( const ege_Cluster2D& cluster2DA ): *this and "
            "clusterA differ in size (2 vs. 1)");
  EXPECT_EQ(deep[0].xE, 7.0f);
  ebs_IntArr ints;
  EXPECT_EQ(ebs_errorOf([&] { flat = static_cast<const ebs_Object&>(ints); }),
            "ert_Error ebs_Object& ege_Cluster2D::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'ebs_IntArr&' into 'ege_Cluster2D&'");

  ege_Object2DPtr object;
  // Row 2 of the class table creates class 0x3002 through the generic 2D object pointer. Row 6 is
  // the 3D cluster, which that pointer refuses to create.
  object.create(ege_classIdArrG[2]);
  EXPECT_EQ(object->pid().id(), 0x3002u);
  EXPECT_EQ(ebs_errorOf([&] { object.create(ege_classIdArrG[6]); }),
            "ert_Error ege_Object2DPtr::create( const ebs_ClassId& classIdA ): request to create "
            "a class 'ege_Cluster3D' that is not derived from ege_Object2D");
  ebs_ObjectPtr any;
  any.adopt(new ege_Cluster3D());
  // A counted pointer to a 3D cluster cannot be shared as a 2D object, but the 3D object pointer
  // just below accepts it.
  EXPECT_EQ(ebs_errorOf([&] { object = any; }),
            "ert_Error ege_Object2DPtr& ege_Object2DPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): cannot convert class 'ege_Cluster3D*' to 'ege_Object2D*'");
  ege_Object3DPtr object3D;
  object3D = any;
  EXPECT_EQ(object3D->pid().id(), 0x3006u);

  std::string text = ebs_recordOf(cluster2D({{5, 6}}), esm_IO_ASCII);
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  // load reads the class from the record's header, so the 2D pointer ends up holding a 2D cluster
  // with the point (5, 6).
  object.load(in);
  EXPECT_TRUE(*object == cluster2D({{5, 6}}));
  std::string path = testing::TempDir() + "/cluster.txt";
  // The file is written as binary and loaded with the type detected. The same file loads both
  // through the typed cluster pointer and through the generic 3D object pointer.
  cluster3D({{1, 1, 1}}).ebs_Object::write(path.c_str(), esm_IO_BINARY);
  ege_Cluster3DPtr fromFile;
  fromFile.load(path.c_str());
  EXPECT_EQ((*fromFile)[0].zE, 1.0f);
  object3D.load(path.c_str());
  EXPECT_EQ(object3D->pid().id(), 0x3006u);
}

TEST_F(ClusterTest, StorageGrowsByDoublingAndChecksPairedLists) {
  ege_Cluster2D cluster;
  std::vector<int32> allocations;
  // The capacity doubles only when the storage is full. Traced over the five adds, with the size
  // before each add: at size 0 the capacity goes to 1; at 1 it goes to 2; at 2 it goes to 4; at
  // size 3 there is still room, so it stays 4; at 4 it goes to 8.
  for (int32 i = 0; i < 5; ++i) {
    cluster.add(ets_Float2DVec(i, -i));
    allocations.push_back(cluster.allocatedSize());
  }
  EXPECT_THAT(allocations, ElementsAre(1, 2, 4, 4, 8));
  EXPECT_EQ(cluster[4].yE, -4.0f);
  // ege_addPoint copies its argument before any growth, so adding a point that lives in the
  // cluster's own storage is allowed. Here the new point 5 equals point 0.
  cluster.add(cluster[0]);  // a point of the cluster itself
  EXPECT_EQ(cluster[5].xE, 0.0f);
  ege_Cluster2D twice = cluster2D({{1, 2}, {3, 4}});
  // Adding a cluster to itself goes through a copy, so the cluster gains its two former points
  // exactly once.
  twice.add(twice);
  EXPECT_TRUE(twice == cluster2D({{1, 2}, {3, 4}, {1, 2}, {3, 4}}));
  ege_Cluster3D deep = cluster3D({{1, 2, 3}});
  // After the self-add, point 1 is a copy of the former point 0, so its z is 3.
  deep.add(deep);
  deep.add(ets_Float3DVec(0, 0, 9));
  EXPECT_EQ(deep.size(), 3);
  EXPECT_EQ(deep[1].zE, 3.0f);

  ege_Cluster2D three = cluster2D({{0, 0}, {1, 0}, {2, 0}});
  ege_Cluster2D two = cluster2D({{0, 0}, {1, 0}});
  ets_Float2DVecArr shifts;
  shifts.size(2, false);
  // Each of these pairs the three-point cluster with a list of only two. The size check raises
  // before anything past the shorter list is read.
  EXPECT_THROW(three - two, ert_RangeError);
  EXPECT_THROW(three.distance2Arr(two), ert_RangeError);
  EXPECT_THROW(three.move(shifts), ert_RangeError);
  EXPECT_THROW(three.invMove(shifts), ert_RangeError);
  ebs_IntArr indices;
  indices.size(2, false);
  indices[0] = 2;
  indices[1] = 3;
  // All indices are checked before the target is resized, so the refused call leaves two at its
  // size of 2.
  EXPECT_THROW(two.subCluster(three, indices), ert_RangeError);
  EXPECT_EQ(two.size(), 2);
  indices[1] = 0;
  // The source is the cluster itself here, so a copy is taken first. The indices 2 and 0 then pick
  // (2, 0) and (0, 0).
  three.subCluster(three, indices);
  EXPECT_TRUE(three == cluster2D({{2, 0}, {0, 0}}));
  // These are squared distances to the points with the same index: (2, 0) to (2, 1) gives 1, and
  // (0, 0) to (3, 4) gives 9 + 16 = 25.
  ebs_FloatArr distances = three.distance2Arr(cluster2D({{2, 1}, {3, 4}}));
  EXPECT_THAT(std::vector<float>(distances.arrPtr(), distances.arrPtr() + distances.size()),
              ElementsAre(1, 25));
  ege_Cluster3D lattice;
  // Going by the cube created further down, these arguments would ask for 70000 by 70000 by 1
  // points. That count is more than an int32 can hold, and the call raises ert_RangeError.
  EXPECT_THROW(lattice.create(0, 0, 0, 70000, 70000, 1, 1), ert_RangeError);
}

TEST_F(ClusterTest, GeometryOfTwoDimensionalClusters) {
  ege_Cluster2D empty;
  // An empty cluster yields a box whose corner sits at the origin.
  ets_FloatRect box = empty.boundingBox();
  EXPECT_EQ(box.vecMaxE.xE, 0.0f);
  ege_Cluster2D square = cluster2D({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}});
  box = square.boundingBox();
  EXPECT_EQ(box.vecMaxE.xE, 2.0f);
  // The box test is half-open. The point (0, 0) on the lower edge counts as inside, while every
  // point with x or y equal to 2 counts as outside.
  EXPECT_THAT(values(square.indexArrInside(box)), ElementsAre(0, 4));
  EXPECT_THAT(values(square.indexArrOutside(box)), ElementsAre(1, 2, 3));
  // The outline starts at point 0, which ties for the smallest y. It runs counter-clockwise
  // through the corners, and the interior point (1, 1) is left out.
  ets_FloatPolygon outline = square.boundingPolygon();
  ASSERT_EQ(outline.size(), 4);
  EXPECT_TRUE(outline[0] == ets_Float2DVec(0, 0));
  EXPECT_TRUE(outline[1] == ets_Float2DVec(2, 0));
  EXPECT_TRUE(outline[2] == ets_Float2DVec(2, 2));
  EXPECT_TRUE(outline[3] == ets_Float2DVec(0, 2));
  // Two corners share the smallest y and neither is point 0: the higher
  // position starts the outline.
  ets_FloatPolygon shifted = cluster2D({{1, 1}, {0, 2}, {2, 0}, {0, 0}, {2, 2}}).boundingPolygon();
  // Points 2 and 3 share y = 0. The higher index, 3 at (0, 0), starts the outline.
  EXPECT_TRUE(shifted[0] == ets_Float2DVec(0, 0));
  // An outline of a single point has just that one vertex.
  EXPECT_EQ(cluster2D({{3, 4}}).boundingPolygon().size(), 1);

  ets_Float2DMat cov = cluster2D({{1, 0}, {-1, 0}}).covMat();
  // For deviations of +1 and -1 along x the entry a11 is exactly 2, and all the y entries are 0.
  expectMat(cov, 2, 0, 0, 0, 0);
  EXPECT_EQ(cluster2D({{5, 5}}).expansion(), 0.0f);
  // The centre is (1, 0) and each point lies 1 away from it, so the spread is sqrt((1 + 1) / 2) =
  // 1.
  EXPECT_FLOAT_EQ(cluster2D({{0, 0}, {2, 0}}).expansion(), 1.0f);
  EXPECT_TRUE(square.center() == ets_Float2DVec(1, 1));

  ege_Cluster2D grid;
  // Three columns and two rows span the rectangle, edges included, with x varying fastest: x steps
  // by 4 / 2 = 2 and y steps by 2. A 1 by 1 grid is the rectangle's minimum corner alone.
  grid.create(3, 2, ets_FloatRect(0, 0, 4, 2));
  EXPECT_TRUE(grid == cluster2D({{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}}));
  grid.create(1, 1, ets_FloatRect(1, 3, 4, 5));
  EXPECT_TRUE(grid == cluster2D({{1, 3}}));

  ege_Cluster2D moved = cluster2D({{1, 1}});
  // A positive angle turns the point counter-clockwise: (1, 1) moves to (-1, 1).
  moved.rotate(static_cast<float>(M_PI / 2), ets_Float2DVec(0, 0));
  EXPECT_NEAR(moved[0].xE, -1.0f, 1e-6);
  EXPECT_NEAR(moved[0].yE, 1.0f, 1e-6);
  ege_Cluster2D frame = cluster2D({{10, 20}, {30, 60}});
  ege_Cluster2D scaledDown;
  // The 40 by 80 rectangle is mapped onto a 4 by 8 range, a factor of 1/10 on each axis after its
  // corner is subtracted. (30, 60) becomes (20 / 10, 40 / 10) = (2, 4), and invRescale maps the
  // result back onto the frame exactly.
  scaledDown.rescale(frame, ets_FloatRect(10, 20, 50, 100), 4, 8);
  EXPECT_TRUE(scaledDown == cluster2D({{0, 0}, {2, 4}}));
  ege_Cluster2D back;
  back.invRescale(scaledDown, ets_FloatRect(10, 20, 50, 100), 4, 8);
  EXPECT_TRUE(back == frame);
  // rescale needs its source to be a cluster, so the plain shape is refused.
  EXPECT_THAT(ebs_errorOf([&] { back.rescale(Shape2D(), ets_FloatRect(0, 0, 1, 1), 1, 1); }),
              HasSubstr("object2DA 'ege_Object2D' is not an ege_Cluster2D "));
}

TEST_F(ClusterTest, GeometryOfThreeDimensionalClusters) {
  // The box corners come out as each coordinate truncated toward zero: -1.5 becomes -1, -0.2
  // becomes 0, 3.9 becomes 3 and 2.7 becomes 2.
  ets_FloatRect box = cluster3D({{-1.5f, 2.7f, 0}, {3.9f, -0.2f, 5}}).boundingBoxXY();
  EXPECT_TRUE(box.vecMinE == ets_Float2DVec(-1, 0));
  EXPECT_TRUE(box.vecMaxE == ets_Float2DVec(3, 2));
  expectMat(cluster3D({{1, 0, 0}, {-1, 0, 0}}).covMat(), {2, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  // The comparison is strict, so the point with z = 0 is left out.
  EXPECT_THAT(values(cluster3D({{0, 0, -1}, {0, 0, 0}, {0, 0, 2}}).indexArrZLarger(0)),
              ElementsAre(2));
  ege_Cluster3D cube;
  // With extents of 2 and a step of 1, each axis takes the values 0 and 1. The points are ordered
  // with x fastest, then y, then z.
  cube.create(0, 0, 0, 2, 2, 2, 1);
  EXPECT_TRUE(cube == cluster3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}));
  ege_Cluster3D turned = cluster3D({{1, 0, 5}});
  // Turning about z moves (1, 0, 5) to (0, 1, 5). Turning about x then gives y' = 1 * cos - 5 *
  // sin = -5 and z' = 1 * sin + 5 * cos = 1.
  turned.rotateZ(static_cast<float>(M_PI / 2), ets_Float3DVec(0, 0, 0));
  EXPECT_NEAR(turned[0].xE, 0.0f, 1e-6);
  EXPECT_NEAR(turned[0].yE, 1.0f, 1e-6);
  EXPECT_EQ(turned[0].zE, 5.0f);
  turned.rotateX(static_cast<float>(M_PI / 2), ets_Float3DVec(0, 0, 0));
  EXPECT_NEAR(turned[0].yE, -5.0f, 1e-6);
  EXPECT_NEAR(turned[0].zE, 1.0f, 1e-6);

  ege_Cluster3D sphere;
  // Here s / r = 7 / 2 = 3.5, which is at least pi, so no ring is produced and the sphere stays
  // empty.
  sphere.createSphere(2.0f, 0.5f, 7.0f);  // s / r >= pi
  EXPECT_EQ(sphere.size(), 0);
  sphere.createSphere(2.0f, 0.5f, 0.4f);
  ASSERT_GT(sphere.size(), 0);
  for (int32 i = 0; i < sphere.size(); ++i) EXPECT_NEAR(sphere[i].norm(), 2.0, 1e-5);
  // The first ring that adds points lies at theta = pi/2 - s/r.
  EXPECT_NEAR(sphere[0].yE, std::sin(1.5707964f - 0.2f) * 2.0f, 1e-5);
  // A step of zero is refused with ert_RangeError.
  EXPECT_THROW(sphere.createSphere(2.0f, 0.5f, 0.0f), ert_RangeError);
}

TEST_F(ClusterTest, PaintDrawsMarkersThroughACopy) {
  auto log = std::make_shared<std::vector<std::string>>();
  RecordingGraphics graphics(log);
  // The marks show the rounding with floor(v + 0.5) plus the offset. (1.5, 2.4) gives 2 + 10 = 12
  // and 2 + 20 = 22; (-0.6, 0) gives -1 + 10 = 9 and 0 + 20 = 20.
  cluster2D({{1.5f, 2.4f}, {-0.6f, 0}}).paint(graphics, ets_Int2DVec(10, 20));
  EXPECT_THAT(*log, ElementsAre("color 0 255 0", "mark 12 22 2", "mark 9 20 2"));
  log->clear();
  // A 3D cluster paints only its x-y projection; z = 9 has no effect on the mark.
  cluster3D({{3, 4, 9}}).paint(graphics, 0, 0);
  EXPECT_THAT(*log, ElementsAre("color 0 255 0", "mark 3 4 2"));
  // The qualified call skips the cluster's override and reaches the base version, which raises a
  // not-implemented error.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<const ege_Object2D&>(ege_Cluster2D()).ege_Object2D::paint(graphics, 0, 0); }),
            "ert_NotImplementedError ege_Object2D::paint( egr_Graphics&, int32, int32 ): not "
            "implemented");
}

TEST_F(ClusterTest, TwoDimensionalAlignments) {
  ege_Cluster2D src = cluster2D({{0, 0}, {4, 1}, {1, 3}, {-2, 2}, {3, -1}});
  float c30 = std::cos(static_cast<float>(M_PI / 6));
  float s30 = std::sin(static_cast<float>(M_PI / 6));
  // The target is the source turned by 30 degrees and scaled by 2 about its centre. ets_RIGID
  // recovers that scale along with the rotation.
  ege_Cluster2D turned = mapped(src, 2 * c30, -2 * s30, 2 * s30, 2 * c30, ets_Float2DVec(0, 0));
  ets_Float2DAlt rigid = src.alt(turned, ets_RIGID);
  expectMat(rigid.matE, 2 * c30, -2 * s30, 2 * s30, 2 * c30, 1e-5);
  expectMapsOnto(rigid, src, turned, 1e-4);
  for (ets_AltType kind : {ets_RIGID_L2, ets_RIGID_MIRROR_L2, ets_LINEAR, ets_RIGID_MIRROR}) {
    expectMapsOnto(src.alt(turned, kind), src, turned, 1e-4);
  }

  // The target is reflected in x and shifted. Only the kinds that allow a mirror give a negative
  // determinant; ets_RIGID keeps a positive one.
  ege_Cluster2D mirrored = mapped(src, -1, 0, 0, 1, ets_Float2DVec(3, 0));
  ets_Float2DAlt reflection = src.alt(mirrored, ets_RIGID_MIRROR);
  EXPECT_LT(reflection.matE.det(), 0.0f);
  expectMapsOnto(reflection, src, mirrored, 1e-4);
  EXPECT_GT(src.alt(mirrored, ets_RIGID).matE.det(), 0.0f);
  EXPECT_LT(src.alt(mirrored, ets_RIGID_MIRROR_L2).matE.det(), 0.0f);

  ege_Cluster2D general = mapped(src, 1.5f, 0.25f, -0.5f, 0.75f, ets_Float2DVec(1, 2));
  expectMapsOnto(src.alt(general, ets_LINEAR), src, general, 1e-4);
  // The three source points all lie on y = 1, so LINEAR falls back to the exact identity. The
  // shift is the difference of the means: (19/3, 7) - (4/3, 1).
  ege_Cluster2D line = cluster2D({{0, 1}, {1, 1}, {3, 1}});
  ets_Float2DAlt identity = line.alt(cluster2D({{5, 5}, {6, 7}, {8, 9}}), ets_LINEAR);
  expectMat(identity.matE, 1, 0, 0, 1, 0);
  EXPECT_TRUE(identity.vecE == ets_Float2DVec(19.0f / 3 - 4.0f / 3, 7 - 1));

  // Every kind in this range gives the identity and a zero shift for two empty clusters.
  for (int32 kind = ets_IDENTITY; kind <= ets_RIGID_MIRROR_L2; ++kind) {
    ets_Float2DAlt none = ege_Cluster2D().alt(ege_Cluster2D(), static_cast<ets_AltType>(kind));
    expectMat(none.matE, 1, 0, 0, 1, 0);
    EXPECT_TRUE(none.vecE == ets_Float2DVec(0, 0));
  }
  ege_Cluster2D one = cluster2D({{1, 2}});
  // With a single point, each of these kinds gives the identity and the shift dst - src = (3, 4).
  for (ets_AltType kind : {ets_RIGID, ets_LINEAR, ets_TRANS_SCALE}) {
    ets_Float2DAlt shift = one.alt(cluster2D({{4, 6}}), kind);
    expectMat(shift.matE, 1, 0, 0, 1, 0);
    EXPECT_TRUE(shift.vecE == ets_Float2DVec(3, 4));
  }
  // The per-axis kind is not handled for 2D clusters.
  EXPECT_THAT(ebs_errorOf([&] { one.alt(one, ets_TRANS_SCALE_XYZ); }),
              HasSubstr("altType 'ets_TRANS_SCALE_XYZ' is not handled"));
  ege_Cluster2D pair = cluster2D({{0, 0}, {2, 0}});
  ege_Cluster2D pairTarget = cluster2D({{1, 1}, {1, 3}});
  // For two points, LINEAR and RIGID_MIRROR give the very same matrix as RIGID, at tolerance 0.
  for (ets_AltType kind : {ets_LINEAR, ets_RIGID_MIRROR}) {
    ets_Float2DAlt alt = pair.alt(pairTarget, kind);
    ets_Float2DAlt rigidPair = pair.alt(pairTarget, ets_RIGID);
    expectMat(alt.matE, rigidPair.matE.a11E, rigidPair.matE.a12E, rigidPair.matE.a21E,
              rigidPair.matE.a22E, 0);
  }
  // Both source points coincide, so the centred sum S11 = 0 falls below 1e-20. The target's centre
  // is (1, 0), its sum S22 = 1 + 1 = 2, and the scale is therefore sqrt(2 / 1e-20), computed in
  // double.
  ets_Float2DAlt spread = cluster2D({{1, 1}, {1, 1}}).alt(cluster2D({{0, 0}, {2, 0}}), ets_TRANS_SCALE);
  EXPECT_FLOAT_EQ(spread.matE.a11E, static_cast<float>(std::sqrt(2.0 / 1e-20)));
  // Clusters of different sizes are refused, and the message names both sizes.
  EXPECT_EQ(ebs_errorOf([&] { pair.alt(one, ets_RIGID); }),
            "ert_Error ets_Float2DAlt ege_Cluster2D::alt( const ege_Cluster2D& clusterA, "
            "ets_AltType altTypeA ) const: clusterA.size() = '1' differs from size() = '2' ");
}

TEST_F(ClusterTest, ThreeDimensionalAlignments) {
  ege_Cluster3D src = cluster3D({{0, 0, 0}, {2, 1, 0}, {1, 3, 1}, {-1, 2, 3}, {1, -1, -2}});
  ege_Cluster3D turned(src);
  for (int32 i = 0; i < turned.size(); ++i) {
    // The target is the source turned by 90 degrees about z and scaled by 3, which gives the
    // matrix checked below.
    turned[i] = ets_Float3DVec(-3 * src[i].yE, 3 * src[i].xE, 3 * src[i].zE);
  }
  ets_Float3DAlt rigid = src.alt(turned, ets_RIGID);
  expectMat(rigid.matE, {0, -3, 0, 3, 0, 0, 0, 0, 3}, 1e-4);
  expectMapsOnto(rigid, src, turned, 1e-3);

  ege_Cluster3D mirrored(src);
  for (int32 i = 0; i < mirrored.size(); ++i) mirrored[i].xE = -mirrored[i].xE;
  // Unlike the 2D case, the 3D RIGID kind here returns a matrix with a negative determinant for
  // the reflected target.
  EXPECT_LT(src.alt(mirrored, ets_RIGID).matE.det(), 0.0f);

  ege_Cluster3D scaled(src);
  ets_Float3DVec c = src.center();
  for (int32 i = 0; i < scaled.size(); ++i) {
    scaled[i] = ets_Float3DVec(2 * (src[i].xE - c.xE) + c.xE, 3 * (src[i].yE - c.yE) + c.yE,
                               4 * (src[i].zE - c.zE) + c.zE);
  }
  // Each axis is scaled about the centre by its own factor, and TRANS_SCALE_XYZ recovers the
  // diagonal (2, 3, 4).
  expectMat(src.alt(scaled, ets_TRANS_SCALE_XYZ).matE, {2, 0, 0, 0, 3, 0, 0, 0, 4}, 1e-5);

  ege_Cluster3D general(src);
  for (int32 i = 0; i < general.size(); ++i) {
    const ets_Float3DVec& p = src[i];
    general[i] = ets_Float3DVec(p.xE + 0.5f * p.yE + 1, -p.zE + 2, 0.25f * p.xE + p.yE + p.zE);
  }
  expectMapsOnto(src.alt(general, ets_LINEAR), src, general, 1e-4);

  ege_Cluster3D flat = cluster3D({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {2, 3, 1}});
  // Capture starts before the alignment, because LINEAR prints "no success" when the four coplanar
  // points (all at z = 1) do not fit. Its fallback still yields 2 times the identity for a target
  // scaled by 2 about the origin.
  testing::internal::CaptureStdout();
  ege_Cluster3D flatTarget(flat);
  flatTarget.scale(2.0f, ets_Float3DVec(0, 0, 0));
  ets_Float3DAlt fallback = flat.alt(flatTarget, ets_LINEAR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no success\n");
  expectMat(fallback.matE, {2, 0, 0, 0, 2, 0, 0, 0, 2}, 1e-6);

  ege_Cluster3D three = cluster3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  ege_Cluster3D threeTarget = cluster3D({{1, 1, 1}, {1, 3, 1}, {-1, 1, 1}});
  // For three points, LINEAR gives exactly the RIGID matrix.
  const ets_Float3DMat& viaRigid = three.alt(threeTarget, ets_RIGID).matE;
  expectMat(three.alt(threeTarget, ets_LINEAR).matE,
            {viaRigid.a11E, viaRigid.a12E, viaRigid.a13E, viaRigid.a21E, viaRigid.a22E,
             viaRigid.a23E, viaRigid.a31E, viaRigid.a32E, viaRigid.a33E},
            0);
  // Two points whose distance grows from 1 to 2 give a uniform scale of 2. A single point gives
  // the identity with the shift dst - src = (1, 0, -1).
  ets_Float3DAlt two = cluster3D({{0, 0, 0}, {1, 0, 0}}).alt(cluster3D({{1, 1, 1}, {3, 1, 1}}),
                                                            ets_LINEAR);
  expectMat(two.matE, {2, 0, 0, 0, 2, 0, 0, 0, 2}, 0);
  ets_Float3DAlt one = cluster3D({{1, 2, 3}}).alt(cluster3D({{2, 2, 2}}), ets_LINEAR);
  EXPECT_TRUE(one.vecE == ets_Float3DVec(1, 0, -1));
  // RIGID_L2 is refused for non-empty 3D clusters. Empty clusters still get the identity, so the
  // empty case is settled before the kind is examined.
  EXPECT_THAT(ebs_errorOf([&] { src.alt(src, ets_RIGID_L2); }),
              HasSubstr("altType 'ets_RIGID_L2' is not handled"));
  expectMat(ege_Cluster3D().alt(ege_Cluster3D(), ets_RIGID_L2).matE, {1, 0, 0, 0, 1, 0, 0, 0, 1},
            0);
}

TEST_F(ClusterTest, RigidProjectionOfAFlatSource) {
  // Destination: the source's x-y rotated by a, scaled by s and shifted.
  const float a = 0.6f;
  const float s = 1.5f;
  const float z0 = 2;
  ege_Cluster3D src = cluster3D({{0, 0, z0}, {4, 1, z0}, {1, 3, z0}, {-2, 2, z0}, {3, -1, z0}});
  ege_Cluster2D dst;
  dst.size(src.size());
  for (int32 i = 0; i < src.size(); ++i) {
    const ets_Float3DVec& p = src[i];
    dst[i] = ets_Float2DVec(s * (std::cos(a) * p.xE - std::sin(a) * p.yE) + 5,
                            s * (std::sin(a) * p.xE + std::cos(a) * p.yE) - 1);
  }
  // A flat source at z0 is aligned to a 2D target: the x-y block is s times the rotation, and z is
  // scaled by s. The z shift of -s * z0 sends every source point to z = 0; only x and y are
  // compared with the target.
  ets_Float3DAlt alt = ege_rigidAlt(src, dst);
  expectMat(alt.matE,
            {s * std::cos(a), -s * std::sin(a), 0, s * std::sin(a), s * std::cos(a), 0, 0, 0, s},
            1e-4);
  EXPECT_NEAR(alt.vecE.zE, -s * z0, 1e-4);
  for (int32 i = 0; i < src.size(); ++i) {
    ets_Float3DVec out;
    alt.map(src[i], out);
    EXPECT_NEAR(out.xE, dst[i].xE, 1e-4);
    EXPECT_NEAR(out.yE, dst[i].yE, 1e-4);
  }
  // Unlike alt, two empty clusters give an all-zero matrix and a zero shift here.
  ets_Float3DAlt empty = ege_rigidAlt(ege_Cluster3D(), ege_Cluster2D());
  expectMat(empty.matE, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_TRUE(empty.vecE == ets_Float3DVec(0, 0, 0));
  EXPECT_EQ(ebs_errorOf([&] { ege_rigidAlt(src, ege_Cluster2D()); }),
            "ert_Error ets_Float3DAlt ege_rigidAlt( const ege_Cluster3D& srcA, const "
            "ege_Cluster2D& dstA ):\ncluster-sizes differ");
}

// A smooth non-affine warp of the plane and of space.
ets_Float2DVec bent(const ets_Float2DVec& pA) {
  // Both coordinates bend non-linearly, so no affine map can hit all the targets; only the
  // radial-basis part can make up the difference.
  return ets_Float2DVec(pA.xE + 0.1f * pA.yE * pA.yE, pA.yE + 0.5f * std::sin(pA.xE));
}

ets_Float3DVec bent(const ets_Float3DVec& pA) {
  return ets_Float3DVec(pA.xE + 0.1f * pA.yE * pA.yE, pA.yE + 0.5f * std::sin(pA.xE),
                        pA.zE + 0.2f * pA.xE * pA.yE);
}

TEST_F(ClusterTest, RadialBasisWarpsInterpolateTheirPoints) {
  ege_Cluster2D src = cluster2D({{0, 0}, {3, 0.5f}, {1, 2.5f}, {-2, 1}, {2.5f, -2}, {-1, -1.5f}});
  ege_Cluster2D dst(src);
  for (int32 i = 0; i < dst.size(); ++i) dst[i] = bent(src[i]);
  ege_Cluster3D src3 = cluster3D(
      {{0, 0, 0}, {3, 0.5f, 1}, {1, 2.5f, -1}, {-2, 1, 2}, {2.5f, -2, 0.5f}, {-1, -1.5f, -2}});
  ege_Cluster3D dst3(src3);
  for (int32 i = 0; i < dst3.size(); ++i) dst3[i] = bent(src3[i]);
  const struct {
    ege_RBFType type;
    float sigma;
  } kCases[] = {{ege_RBF_LINEAR, 1},
                {ege_RBF_THIN_PLATE_SPLINE, 1},
                {ege_RBF_GAUSSIAN, 2},
                {ege_RBF_GAUSSIAN_AUTO, 1},
                {ege_RBF_HAIRY, 1},
                {ege_RBF_HAIRY_AUTO, 1}};
  // Each basis type has to interpolate its own points, both for the 2D warp configured through
  // setters and for the 3D warp built by map(). For the 3D warp, sigmaE is written directly, so
  // initialize() is called to solve again with the new width.
  for (const auto& c : kCases) {
    SCOPED_TRACE(ege_string(c.type).cStr());
    ege_RBFMap2D map;
    map.type(c.type);
    map.sigma(c.sigma);
    map.srcCluster(src, true);
    map.dstCluster(dst, true);
    expectMapsOnto(map, src, dst, 1e-4);
    // The warp holds one x coefficient per source point.
    EXPECT_EQ(map.xCoeffs().size(), src.size());
    ege_RBFMap3D map3 = src3.map(dst3, ets_LINEAR, c.type);
    map3.sigmaE = c.sigma;
    map3.initialize();
    expectMapsOnto(map3, src3, dst3, 1e-4);
    // Between the points the warp differs from its affine part.
    ets_Float2DVec between;
    map.map(ets_Float2DVec(0.5f, 0.5f), between);
    ets_Float2DVec affine;
    map.alt().map(ets_Float2DVec(0.5f, 0.5f), affine);
    // At (0.5, 0.5), between the points, the warp has to move away from its affine part by more
    // than 1e-3.
    EXPECT_GT((between - affine).norm(), 1e-3);
  }
}

// A solve grows with the cube of the points: more than ege_MAX_RBF_POINTS
// are refused before the system is built; as many are solved.
TEST_F(ClusterTest, RadialBasisWarpsOfTooManyPointsAreRefused) {
  // The limit itself is solved and one point more is refused, for both the 2D and the 3D warp. The
  // messages show the limit to be 128.
  for (int32 n : {ege_MAX_RBF_POINTS, ege_MAX_RBF_POINTS + 1}) {
    SCOPED_TRACE(n);
    ege_Cluster2D src;
    ege_Cluster3D src3;
    src.size(n);
    src3.size(n);
    for (int32 i = 0; i < n; ++i) {
      // The points lie on a grid 12 columns wide; the 3D copies get z = i % 5, so they do not all
      // lie in one plane.
      src[i] = ets_Float2DVec(static_cast<float>(i % 12), static_cast<float>(i / 12));
      src3[i] = ets_Float3DVec(src[i].xE, src[i].yE, static_cast<float>(i % 5));
    }
    ege_Cluster2D dst(src);
    dst.move(ets_Float2DVec(1, 2));
    ege_RBFMap2D map;
    map.srcCluster(src, true);
    map.dstCluster(dst, true);
    ege_RBFMap3D map3;
    map3.srcE = src3;
    map3.dstE = src3;
    // Errors are caught as text, so that both warps are tried even when the first one raises. The
    // text "no error" is what a call that raises nothing produces.
    const std::string error = ebs_errorOf([&] { map.init(); });
    const std::string error3 = ebs_errorOf([&] { map3.initialize(); });
    if (n > ege_MAX_RBF_POINTS) {
      EXPECT_EQ(error,
                "ert_Error void ege_RBFMap2D::init() const: 129 points, more than the 128 "
                "a radial-basis warp solves for");
      EXPECT_EQ(error3,
                "ert_Error bool ege_RBFMap3D::initialize() const: 129 points, more than "
                "the 128 a radial-basis warp solves for");
    } else {
      EXPECT_EQ(error, "no error");
      EXPECT_EQ(error3, "no error");
      expectMapsOnto(map, src, dst, 1e-3);
    }
  }
}

TEST_F(ClusterTest, RadialBasisWarpSolvesLazilyAndSetsItsWidth) {
  // Two points: the affine part alone, no coefficients.
  ege_Cluster2D two = cluster2D({{0, 0}, {2, 0}});
  ege_RBFMap2D pair = two.map(cluster2D({{1, 1}, {1, 5}}), ets_LINEAR, ege_RBF_THIN_PLATE_SPLINE);
  ets_Float2DVec out;
  // With two points there are no radial coefficients, and the warp gives exactly what its affine
  // part gives.
  pair.map(ets_Float2DVec(3, 4), out);
  ets_Float2DVec affine;
  pair.alt().map(ets_Float2DVec(3, 4), affine);
  EXPECT_TRUE(out == affine);
  EXPECT_EQ(pair.xCoeffs().size(), 0);

  // Automatic Gaussian width: the closest pair is 2 apart.
  ege_Cluster2D src = cluster2D({{0, 0}, {2, 0}, {0, 5}, {6, 6}});
  ege_Cluster2D dst = cluster2D({{0, 1}, {2.5f, 0}, {0, 5.5f}, {6, 7}});
  // The pairwise distances are 2, 5, sqrt(61), sqrt(72) and sqrt(37). The smallest, 2, becomes the
  // width and appears in the text record.
  ege_RBFMap2D gauss = src.map(dst, ets_LINEAR, ege_RBF_GAUSSIAN_AUTO);
  EXPECT_FLOAT_EQ(gauss.sigma(), 2);
  EXPECT_THAT(ebs_textOf(gauss), HasSubstr("\nsigma = 2\n"));

  // Sigma forces a new solve only for the types that read it as given.
  ege_RBFMap2D linear = src.map(dst, ets_LINEAR, ege_RBF_LINEAR);
  // The linear basis has no use for sigma, so setting it keeps the solve. The fixed Gaussian does
  // use it, so setting it asks for a new solve.
  linear.sigma(3);
  EXPECT_TRUE(linear.initialized());
  ege_RBFMap2D fixed = src.map(dst, ets_LINEAR, ege_RBF_GAUSSIAN);
  fixed.sigma(3);
  EXPECT_FALSE(fixed.initialized());
  // Passing false keeps the current state, while true marks the warp for a new solve even when the
  // cluster is unchanged.
  fixed.srcCluster(src, false);
  fixed.init();
  fixed.srcCluster(src, false);
  EXPECT_TRUE(fixed.initialized());
  fixed.srcCluster(src, true);
  EXPECT_FALSE(fixed.initialized());

  // Coincident source points leave the automatic widths undefined.
  ege_Cluster2D twice = cluster2D({{0, 0}, {1, 1}, {1, 1}});
  // The repeated point (1, 1) makes the closest distance 0, and each automatic-width type refuses
  // to go on.
  for (ege_RBFType type : {ege_RBF_GAUSSIAN_AUTO, ege_RBF_HAIRY_AUTO, ege_RBF_GAUSSIAN_AUTO_LOCAL}) {
    EXPECT_THAT(ebs_errorOf([&] { twice.map(twice, ets_LINEAR, type); }),
                HasSubstr("coincident source points give the"));
  }
  // Four source points against two targets are refused when the solve runs.
  EXPECT_EQ(ebs_errorOf([&] { src.map(two, ets_LINEAR, ege_RBF_LINEAR); }),
            "ert_Error void ege_RBFMap2D::init() const: source and destination clusters have "
            "incompatible size '4' '2'");

  // A 3D map evaluated before it is solved.
  ege_RBFMap3D unsolved;
  unsolved.srcE = cluster3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  unsolved.dstE = unsolved.srcE;
  ets_Float3DVec out3;
  // Until the warp is solved, its coefficients do not match the four points, and map raises. After
  // initialize(), source equals target, so (1, 1, 1) maps to itself.
  EXPECT_THAT(ebs_errorOf([&] { unsolved.map(ets_Float3DVec(1, 1, 1), out3); }),
              HasSubstr("the coefficients do not belong to the 4 source points"));
  unsolved.initialize();
  unsolved.map(ets_Float3DVec(1, 1, 1), out3);
  EXPECT_NEAR((out3 - ets_Float3DVec(1, 1, 1)).norm(), 0, 1e-5);
}

TEST_F(ClusterTest, RadialBasisRecordsAndNames) {
  ege_RBFMap2D map = cluster2D({{0, 0}, {1, 0}, {0, 1}})
                         .map(cluster2D({{0, 0}, {2, 0}, {0, 3}}), ets_RIGID, ege_RBF_HAIRY);
  // The record lists the source and target records, the basis type and the alt kind by name, and
  // then sigma.
  EXPECT_EQ(ebs_recordOf(map, esm_IO_ASCII),
            "ege_RBFMap2D ege_RBFMap2D version = 1.01 \n"
            "src cluster = ege_Cluster2D 1.00\nsize = 3\n( 0, 0 )\n( 1, 0 )\n( 0, 1 )\n\n"
            "dst cluster = ege_Cluster2D 1.00\nsize = 3\n( 0, 0 )\n( 2, 0 )\n( 0, 3 )\n\n"
            "type = ege_RBF_HAIRY\nalt type = ets_RIGID\nsigma = 1\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(map);
  EXPECT_TRUE(*back == map);
  ege_RBFMap3D map3 = cluster3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}})
                          .map(cluster3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 1}}),
                               ets_LINEAR, ege_RBF_GAUSSIAN);
  back = ebs_expectRoundTrip(map3);
  EXPECT_TRUE(*back == map3);

  // Reading into a solved map asks for a new solve.
  EXPECT_TRUE(map.initialized());
  ege_RBFMap2D larger =
      cluster2D({{0, 0}, {1, 0}, {0, 1}, {2, 2}}).map(cluster2D({{0, 0}, {1, 0}, {0, 1}, {3, 2}}),
                                                      ets_LINEAR, ege_RBF_LINEAR);
  // Reading a new record into a solved warp clears the solved state. The following map calls still
  // hit the four points of the larger warp.
  ebs_readRecord(map, ebs_recordOf(larger, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_FALSE(map.initialized());
  expectMapsOnto(map, larger.srcCluster(), larger.dstCluster(), 1e-4);

  std::string text = ebs_recordOf(map, esm_IO_ASCII);
  // Cutting out everything from "alt type" up to "sigma" leaves a record that fails on the missing
  // label.
  std::string noAltType = text.substr(0, text.find("alt type")) + text.substr(text.find("sigma"));
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(map, noAltType, esm_IO_ASCII); }),
              HasSubstr("expected 'alt type ='"));
  std::string newer = text;
  // Raising the version to 1.02 makes the reader refuse the record as newer, and the error names
  // the class.
  newer.replace(newer.find("1.01"), 4, "1.02");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(map, newer, esm_IO_ASCII); }),
              HasSubstr("ege_RBFMap2D"));
  // Binary: the type and the kind (the two words before sigma) must have names.
  std::string bytes = ebs_recordOf(map3, esm_IO_BINARY);
  const struct {
    size_t offset;
    int32 value;
    const char* error;
  } kBadWords[] = {{12, 12, "undefined radial basis function type 12"},
                   {12, 0, "undefined radial basis function type 0"},
                   {8, 0x3F800000, "undefined alt type 1065353216"},
                   {8, 10, "undefined alt type 10"}};
  for (const auto& bad : kBadWords) {
    std::string broken = bytes;
    // Each case overwrites four bytes counted from the end: 12 from the end is the basis type and
    // 8 from the end is the alt kind. The values 0 and 12, and the two alt values, are all refused
    // with their number in the message.
    broken.replace(broken.size() - bad.offset, 4, reinterpret_cast<const char*>(&bad.value), 4);
    ege_RBFMap3D target;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, broken, esm_IO_BINARY); }),
                HasSubstr(bad.error));
  }

  EXPECT_EQ(ege_rbfType("ege_RBF_ONE_SIDE_CUBIC_SPLINE"), ege_RBF_ONE_SIDE_CUBIC_SPLINE);
  // Name lookup is exact and case-sensitive, so the lower-case spelling is invalid.
  EXPECT_EQ(ebs_errorOf([] { ege_rbfType("ege_rbf_linear"); }),
            "ert_Error ege_RBFType( ebs_String stringA ): invalid string 'ege_rbf_linear'");
  EXPECT_EQ(ebs_errorOf([] { ets_string(static_cast<ege_RBFType>(12)); }),
            "ert_Error ets_string( ege_RBFType ): invalid type number '12'");
  // Building a 2D warp from a cluster goes through the object assignment, which refuses the class.
  EXPECT_EQ(ebs_errorOf([] { ege_RBFMap2D map2D(ege_Cluster2D{}); }),
            "ert_Error ebs_Object& ege_RBFMap2D::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'ege_Cluster2D&' into 'ege_RBFMap2D&'");
  for (uint32 id : {0x300Bu, 0x300Eu}) {
    ebs_ObjectPtr object;
    object.adopt(ege_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
}

}  // namespace
