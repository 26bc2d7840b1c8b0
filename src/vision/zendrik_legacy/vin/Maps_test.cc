// The feature maps of the network engine: sizes and regions, the float and
// int8 maps with their window operations and conversions, the map arrays,
// their records and the module's registry.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/ImageArr.h"
#include "vision/zendrik_legacy/vin/TestMaps.h"

namespace maps_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Used to check NaN detection and quantisation of NaN.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// Used, with kNan, to check that create refuses elements with no exponent.
constexpr float kInf = std::numeric_limits<float>::infinity();

class MapsTest : public testing::Test {
 protected:
  // vin_init runs once before the suite, because the tests create classes by id and read and write
  // records.
  static void SetUpTestSuite() { vin_init(); }
};

// A map of wA x hA elements whose values are their indexes.
vin_Image indexMap(int32 wA, int32 hA) {
  vin_Image map(wA, hA);
  // Each element equals its row-major index y * w + x, so a copied window shows which elements it
  // came from.
  for (int32 i = 0; i < map.size(); ++i) map.pixels()[i] = static_cast<float>(i);
  return map;
}

ets_FloatVec vecOf(std::initializer_list<float> valuesA) {
  ets_FloatVec vec;
  // Sized to the list's length before copying into the raw array.
  vec.size(static_cast<int32>(valuesA.size()), false);
  std::copy(valuesA.begin(), valuesA.end(), vec.arrPtr());
  return vec;
}

TEST_F(MapsTest, RegistryCreatesTheBuiltClassesAndRefusesTheRest) {
  // The registry reports 39 classes; only the ids listed below are created here.
  EXPECT_EQ(vin_numberOfClasses(), 39);
  for (uint32 id : {0x432001u, 0x432002u, 0x432003u, 0x432004u, 0x432006u, 0x432007u, 0x432008u,
                    0x43200Du, 0x43200Eu, 0x43200Fu, 0x432010u, 0x432012u, 0x432013u, 0x432015u,
                    0x432016u, 0x43201Bu, 0x43201Cu, 0x43201Eu, 0x43201Fu}) {
    ebs_ObjectPtr object;
    // adopt takes ownership of the object that vin_create returns.
    object.adopt(vin_create(id));
    EXPECT_EQ(object->pid().id(), id);
    // The class id object is the entry of vin_classIdArrG at the id's low 12 bits.
    EXPECT_EQ(&object->pid(), &vin_classIdArrG[id & 0xFFF]);
    // Every class reads back its own default record, by name and by id.
    ebs_expectRoundTrip(*object);
  }
  // An id known to the registry whose creation is refused.
  EXPECT_EQ(ebs_errorOf([] { vin_create(0x432005); }),
            "ert_Error ebs_Object* vin_create( uint32 classIdA ): creation of class 'vin_Net' is "
            "disabled or not implemented");
  // An id with no registered class; the message prints it in decimal (0x432027 = 4399143).
  EXPECT_EQ(ebs_errorOf([] { vin_create(0x432027); }),
            "ert_Error ebs_Object* vin_create( uint32 classIdA ): cannot create class of type "
            "number '4399143' class is not registred");
}

TEST_F(MapsTest, SizeAndRegionRecordsAndContainment) {
  vin_ImageSize size(3, 4);
  EXPECT_EQ(ebs_recordOf(size, esm_IO_ASCII), "vin_ImageSize 1.00\n{\n\tw = 3\n\th = 4\n}\n");
  // Binary: the class header, then w and h as int32.
  EXPECT_EQ(ebs_recordOf(size, esm_IO_BINARY),
            ebs_binaryHeader(0x432001) + ebs_rawBytes<int32>(3) + ebs_rawBytes<int32>(4));
  vin_Region region(vin_Offset(1, 2), size);
  EXPECT_EQ(ebs_recordOf(region, esm_IO_ASCII),
            "vin_Region 1.00\n{\n\toffset = ( 1, 2 )\n\tsize =   vin_ImageSize 1.00\n\t{\n\t\tw = "
            "3\n\t\th = 4\n\t}\n\n}\n");
  ebs_expectRoundTrip(region);

  // Keys in any order; an empty block keeps the values; unknown keys fail.
  vin_ImageSize read(7, 7);
  // The keys are read in any order and replace the starting 7, 7.
  ebs_readText(read, "vin_ImageSize 1.00 { h = 4 w = 3 }");
  EXPECT_EQ(read.wE, 3);
  EXPECT_EQ(read.hE, 4);
  // An empty block leaves 3 and 4 in place.
  ebs_readText(read, "vin_ImageSize 1.00 { }");
  EXPECT_TRUE(read.sameSize(size));
  // An unknown key ends the block, so the reader reports '}' expected.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(read, "vin_ImageSize 1.00 { x = 1 }"); }),
              HasSubstr("'}' expected"));
  // Equality is by class only.
  EXPECT_TRUE(vin_ImageSize(1, 2) == vin_ImageSize(5, 6));
  EXPECT_FALSE(vin_ImageSize() == vin_Region());
  // Assigning a region to a size is refused even through the generic operator=.
  EXPECT_EQ(ebs_errorOf([&] { read = vin_Region(); }),
            "ert_Error ebs_Object& vin_ImageSize::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vin_Region&' into 'vin_ImageSize&'");

  vin_ImageSize map(5, 4);
  EXPECT_TRUE(map.contains(vin_Offset(0, 0), map));
  // A negative offset never fits.
  EXPECT_FALSE(map.contains(vin_Offset(-1, 0), vin_ImageSize(1, 1)));
  EXPECT_TRUE(map.contains(vin_Offset(4, 3), vin_ImageSize(1, 1)));
  EXPECT_FALSE(map.contains(vin_Offset(4, 3), vin_ImageSize(2, 1)));
  // The offset at the int32 maximum plus a width of 1 is refused rather than wrapping around.
  EXPECT_FALSE(map.contains(vin_Offset(2147483647, 0), vin_ImageSize(1, 1)));
  // The inner region spans x 2..4 and y 1..3, inside x 1..4 and y 1..3. A width of 4 would reach x
  // = 5.
  EXPECT_TRUE(vin_Region(vin_Offset(1, 1), vin_ImageSize(4, 3))
                  .contains(vin_Region(vin_Offset(2, 1), vin_ImageSize(3, 3))));
  EXPECT_FALSE(vin_Region(vin_Offset(1, 1), vin_ImageSize(4, 3))
                   .contains(vin_Region(vin_Offset(2, 1), vin_ImageSize(4, 3))));
}

TEST_F(MapsTest, WindowsAreCopiedAndGatheredInsideTheMap) {
  vin_Image map = indexMap(9, 3);
  vin_Image out;
  // Step (2,2) and bundle 3: the bundles start at x = j * 3 * 2 = 0 and 6, and at y = 0 and 2. Out
  // is 6x2 and holds 0-2, 6-8 / 18-20, 24-26. The fit area is 3 * ((2 - 1) * 2 + 1) = 9 by 3.
  map.getSubImage(vin_Offset(0, 0), ets_Int2DVec(2, 2), vin_ImageSize(2, 2), 3, out);
  EXPECT_EQ(out.width(), 6);
  EXPECT_EQ(out.height(), 2);
  EXPECT_THAT(vin_valuesOf(out), ElementsAre(0, 1, 2, 6, 7, 8, 18, 19, 20, 24, 25, 26));
  // A plain 2x2 copy at (7,1) takes indexes 16, 17 and 25, 26.
  map.getSubImage(vin_Offset(7, 1), vin_ImageSize(2, 2), out);
  EXPECT_THAT(vin_valuesOf(out), ElementsAre(16, 17, 25, 26));

  // The gather's fit test covers 9 x 3 elements.
  vin_Image narrow = indexMap(8, 3);
  EXPECT_EQ(ebs_errorOf([&] {
              narrow.getSubImage(vin_Offset(0, 0), ets_Int2DVec(2, 2), vin_ImageSize(2, 2), 3, out);
            }),
            "ert_Error void vin_Image::getSubImage( const vin_Offset& offsetA, const ets_Int2DVec& "
            "stepA, const vin_ImageSize& sizeA, int32 xBundleA, vin_Image& imageA ) const:\noffset "
            "(0,0) and area (9,3) does not fit into image (8,3)");
  // x 8 plus width 2 reaches past the 9-wide map.
  EXPECT_EQ(ebs_errorOf([&] { map.getSubImage(vin_Offset(8, 0), vin_ImageSize(2, 1), out); }),
            "ert_Error void vin_Image::getSubImage( const vin_Offset& offsetA, const "
            "vin_ImageSize& sizeA, vin_Image& imageA ) const:\noffset (8,0) and area (2,1) does "
            "not fit into image (9,3)");
  // checkContains names itself in the error.
  EXPECT_THAT(ebs_errorOf([&] { map.checkContains(vin_Offset(0, -1), vin_ImageSize(1, 1)); }),
              HasSubstr("vin_Image::checkContains"));

  vin_Int8Image bytes = vin_int8Map(4, 2, -3, {1, 2, 3, 4, 5, 6, 7, 8});
  vin_Int8Image window;
  // One bundle of 2 at x = 1 from each of rows 0 and 1; the window keeps the source's exponent -3.
  bytes.getSubImage(vin_Offset(1, 0), ets_Int2DVec(1, 1), vin_ImageSize(1, 2), 2, window);
  EXPECT_THAT(vin_valuesOf(window), ElementsAre(2, 3, 6, 7));
  EXPECT_EQ(window.expE, -3);
  int16 wide[4];
  // A 2x2 window at (2,0) is copied into a plain int16 buffer.
  bytes.getSubImage(vin_Offset(2, 0), vin_ImageSize(2, 2), wide);
  EXPECT_THAT(wide, ElementsAre(3, 4, 7, 8));
  // x 3 plus width 2 passes the 4-wide map.
  EXPECT_THAT(ebs_errorOf([&] { bytes.getSubImage(vin_Offset(3, 1), vin_ImageSize(2, 1), window); }),
              HasSubstr("vin_Int8Image::getSubImage( const vin_Offset& offsetA, const "
                        "vin_ImageSize& sizeA, vin_Int8Image& imageA ) const:\noffset (3,1) and "
                        "area (2,1) does not fit into image (4,2)"));

  vin_Image target(4, 3, 0.0f);
  // Pasted with its top-left at (1,1); the zero border stays.
  target.insert(vin_Offset(1, 1), vin_floatMap(2, 2, {1, 2, 3, 4}));
  EXPECT_THAT(vin_valuesOf(target), ElementsAre(0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0));
}

TEST_F(MapsTest, FloatArithmeticFollowsItsSummationRules) {
  vin_Image map = vin_floatMap(3, 2, {1, 2, 3, 4, 5, 6});
  // Rows by the float dot product, summed in double; sampled products.
  EXPECT_EQ(map.dotPrd(vin_Offset(1, 0), vin_floatMap(2, 2, {1, 10, 100, 1000})),
            2 + 30 + 500 + 6000);
  // Step (2,1) samples x 0 and 2 of rows 0 and 1: 1, 3, 4, 6 against 1, 10, 100, 1000.
  EXPECT_EQ(map.dotPrd(vin_Offset(0, 0), ets_Int2DVec(2, 1), vin_floatMap(2, 2, {1, 10, 100, 1000})),
            1 + 30 + 400 + 6000);
  // The whole-map product: 1 + 2 + 3 + 4 + 5 - 6 = 9.
  EXPECT_EQ(map * vin_floatMap(3, 2, {1, 1, 1, 1, 1, -1}), 9);

  vin_Image v = vin_floatMap(2, 1, {3, 4});
  // norm2 is the squared length: 9 + 16.
  EXPECT_EQ(v.norm2(), 25);
  // Length 5 scaled to 10 gives (6, 8).
  v.normalize(10);
  EXPECT_THAT(vin_valuesOf(v), ElementsAre(6, 8));
  vin_Image zero(2, 1, 0.0f);
  // A zero vector stays zero rather than being divided by its zero length.
  zero.normalize(1);
  EXPECT_THAT(vin_valuesOf(zero), ElementsAre(0, 0));

  // A 1x2 map is added to a 2x1 one, because the sizes compared are element counts, as the 2 vs. 3
  // error shows.
  v += vin_floatMap(1, 2, {1, 1});
  EXPECT_THAT(vin_valuesOf(v), ElementsAre(7, 9));
  EXPECT_EQ(ebs_errorOf([&] { v -= vin_floatMap(3, 1, {1, 1, 1}); }),
            "ert_Error vin_Image& operator-=( const vin_Image& imageA ):\nimages differ in size "
            "(2 vs. 3)");

  // A zero factor adds nothing, not even NaN or infinity.
  vin_Image bad = vin_floatMap(2, 1, {kNan, kInf});
  // Factor 0 leaves v unchanged even though bad holds NaN and infinity.
  v.move(bad, 0.0f);
  EXPECT_THAT(vin_valuesOf(v), ElementsAre(7, 9));
  // Each element gains 2 * source: 7 + 2 = 9 and 9 + 4 = 13.
  v.move(vin_floatMap(2, 1, {1, 2}), 2.0f);
  EXPECT_THAT(vin_valuesOf(v), ElementsAre(9, 13));

  // Bundled moves: two bundles of two, spaced two bundles apart.
  vin_Image wide(8, 1, 0.0f);
  // The source's bundles of 2 go to x = 0 and x = 1 * 2 * 2 = 4 of the wide map.
  wide.move(vin_Offset(0, 0), ets_Int2DVec(2, 1), 2, vin_floatMap(4, 1, {1, 2, 3, 4}), 1.0f);
  EXPECT_THAT(vin_valuesOf(wide), ElementsAre(1, 2, 0, 0, 3, 4, 0, 0));
  vin_Image gathered(4, 1, 0.0f);
  // Gathers the same bundles back, scaled by 0.5.
  gathered.move(wide, vin_Offset(0, 0), ets_Int2DVec(2, 1), 2, 0.5f);
  EXPECT_THAT(vin_valuesOf(gathered), ElementsAre(0.5, 1, 1.5, 2));
  // Adds the 4x1 window at (1,1) of the 5x2 index map, which holds 6, 7, 8, 9.
  gathered.move(indexMap(5, 2), vin_Offset(1, 1), 1.0f);
  EXPECT_THAT(vin_valuesOf(gathered), ElementsAre(6.5, 8, 9.5, 11));
}

TEST_F(MapsTest, ExtremesKeepTheFirstOfEqualValues) {
  vin_Image map = vin_floatMap(3, 3, {1, 9, 0, 9, -2, 5, -2, 4, 3});
  vin_Region all(vin_Offset(0, 0), vin_ImageSize(3, 3));
  // 9 occurs at (1,0) and (0,1); the first in row-major order, (1,0), is reported.
  EXPECT_EQ(map.max(all), 9);
  EXPECT_EQ(map.maxPos(all).xE, 1);
  EXPECT_EQ(map.maxPos(all).yE, 0);
  // -2 occurs at (1,1) and (0,2); (1,1) comes first.
  EXPECT_EQ(map.minPos(all).xE, 1);
  EXPECT_EQ(map.minPos(all).yE, 1);
  // Step 2 samples (0,0) = 1, (2,0) = 0, (0,2) = -2 and (2,2) = 3.
  vin_Offset sampled = map.maxPos(vin_Offset(0, 0), ets_Int2DVec(2, 2), vin_ImageSize(2, 2));
  EXPECT_EQ(map.max(vin_Offset(0, 0), ets_Int2DVec(2, 2), vin_ImageSize(2, 2)), 3);
  EXPECT_EQ(sampled.xE, 2);
  EXPECT_EQ(sampled.yE, 2);
  // A window of width 0 gives the float limits and position (0,0).
  vin_Region empty(vin_Offset(2, 2), vin_ImageSize(0, 3));
  EXPECT_EQ(map.min(empty), 3.4028235e38f);
  EXPECT_EQ(map.max(empty), -3.4028235e38f);
  EXPECT_EQ(map.maxPos(empty).xE, 0);
  EXPECT_EQ(map.maxPos(empty).yE, 0);

  vin_Int8Image bytes = vin_int8Map(2, 2, 0, {-5, 7, 7, -5});
  EXPECT_EQ(bytes.max(), 7);
  // -5 first occurs at x = 0 and 7 first at x = 1 of row 0.
  EXPECT_EQ(bytes.minPos(vin_Region(vin_Offset(0, 0), vin_ImageSize(2, 2))).xE, 0);
  EXPECT_EQ(bytes.maxPos(vin_Region(vin_Offset(0, 0), vin_ImageSize(2, 2))).xE, 1);
  // An empty window's min is the int8 maximum 127.
  EXPECT_EQ(bytes.min(vin_Region(vin_Offset(0, 0), vin_ImageSize(0, 0))), 127);
  vin_Int8Image none;
  // A map with no elements gives 127 for its min and -128 for its max.
  EXPECT_EQ(none.min(), 127);
  EXPECT_EQ(none.max(), -128);

  // Channel maxima of a map of two channels per position, three positions
  // and three rows.
  vin_Int8Image bundled =
      vin_int8Map(6, 3, 0, {1, -9, 5, -8, 2, -7, 0, -1, 3, -3, 9, -128, -4, 6, 0, 0, 1, -6});
  int8 out[2];
  // Positions 0-1 of rows 0-1: channel 0 max(1,5,0,3) = 5, channel 1 max(-9,-8,-1,-3) = -1.
  bundled.maxBundle2x2(vin_Offset(0, 0), 2, out);
  EXPECT_THAT(out, ElementsAre(5, -1));
  bundled.maxBundle3x3(vin_Offset(0, 0), 2, out);
  EXPECT_THAT(out, ElementsAre(9, 6));
  // The offset is in elements, so x = 2 is position 1. Positions 1-2 of rows 1-2 give 9 and 0.
  bundled.maxBundle(vin_Offset(2, 1), 2, vin_ImageSize(2, 2), out);
  EXPECT_THAT(out, ElementsAre(9, 0));
}

TEST_F(MapsTest, VectorsAreCopiedOrShared) {
  vin_Image map;
  // A 3-element vector cannot back a 2x2 map.
  EXPECT_EQ(ebs_errorOf([&] { map.refFromVec(2, 2, vecOf({1, 2, 3})); }),
            "ert_Error vin_Image& vin_Image::refFromVec( int32 wA, int32 hA, const ets_FloatVec& "
            "vecA ):\n vector size (3) differs from required size (2x2)");
  EXPECT_THAT(ebs_errorOf([&] { map.copyFromVec(1, 2, vecOf({1, 2, 3})); }),
              HasSubstr("vin_Image::copyFromVec"));
  ets_FloatVec shared = vecOf({1, 2, 3, 4, 5, 6});
  // The map refers to shared's buffer, so the write to shared[4] shows in the map.
  map.refFromVec(3, 2, shared);
  shared[4] = 50;
  EXPECT_EQ(map.pixels()[4], 50);
  // A resize gives the map a buffer of its own.
  map.size(2, 3);
  map.init(0.0f);
  EXPECT_EQ(shared[0], 1);

  map.copyFromVec(2, 1, vecOf({7, 8}));
  ets_FloatVec vec = vecOf({1});
  map.appendToVec(vec);
  EXPECT_THAT(std::vector<float>(vec.arrPtr(), vec.arrPtr() + vec.size()), ElementsAre(1, 7, 8));
  // Reads the map's 2 elements from index 1 onward and returns the next index, 3.
  EXPECT_EQ(map.readFromVec(vecOf({0, 3, 4, 5}), 1), 3);
  EXPECT_THAT(vin_valuesOf(map), ElementsAre(3, 4));
  // The vector now refers to the map's buffer, so writing vec[1] changes the map.
  map.refToVec(vec);
  vec[1] = 9;
  EXPECT_THAT(vin_valuesOf(map), ElementsAre(3, 9));
  EXPECT_FALSE(map.hasNan());
  EXPECT_TRUE(vin_floatMap(2, 1, {0, kNan}).hasNan());
}

TEST_F(MapsTest, FloatMapsQuantiseRoundingHalfToEven) {
  vin_Int8Image bytes;
  // Values saturate to [-128, 127], halves round to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), and NaN
  // stores 0.
  bytes.create(vin_floatMap(7, 1, {200, -200, 2.5, 3.5, -2.5, 126.6, kNan}), 0);
  EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(127, -128, 2, 4, -2, 127, 0));
  // Exponent -2 scales by 4: 0.75 -> 3 and -1 -> -4.
  bytes.create(vin_floatMap(2, 1, {0.75, -1}), -2);
  EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(3, -4));
  EXPECT_EQ(bytes.expE, -2);

  // The automatic exponent brings the largest magnitude to (63.5, 127].
  struct Case {
    std::vector<float> values;
    int32 exp;
    std::vector<int> stored;
  };
  // 63.5 is not above 63.5, so it is doubled to 127 at -1. 200 halves to 100 at exponent 1. 1
  // scales by 2^6 to 64. Maps that are all zero or empty get exponent -7.
  for (const Case& c : std::vector<Case>{{{127}, 0, {127}},
                                         {{63.5}, -1, {127}},
                                         {{64}, 0, {64}},
                                         {{200}, 1, {100}},
                                         {{1}, -6, {64}},
                                         {{-100, 50}, 0, {-100, 50}},
                                         {{0, 0}, -7, {0, 0}},
                                         {{}, -7, {}}}) {
    vin_Image map(static_cast<int32>(c.values.size()), 1);
    std::copy(c.values.begin(), c.values.end(), map.pixels());
    bytes.create(map);
    // A failure is tagged with the case's size.
    EXPECT_EQ(bytes.expE, c.exp) << c.values.size();
    EXPECT_THAT(vin_valuesOf(bytes), ElementsAreArray(c.stored));
  }
  // Infinity and NaN have no exponent; the map stays as it was.
  for (float bad : {kInf, -kInf, kNan}) {
    // Assigning a float map converts it through create, which refuses infinity and NaN.
    EXPECT_EQ(ebs_errorOf([&] { bytes = vin_floatMap(2, 1, {1, bad}); }),
              "ert_Error void vin_Int8Image::create( const vin_Image& imageA ):\nelement 1 is "
              "infinite or not a number; the map has no exponent");
    // The exponent stays -7, left from the last case above.
    EXPECT_EQ(bytes.expE, -7);
  }

  ets_FloatVec vec;
  // Each value times 2^-7: 127 -> 0.9921875, -128 -> -1 and 64 -> 0.5.
  vin_int8Map(3, 1, -7, {127, -128, 64}).copyToVec(vec);
  EXPECT_THAT(std::vector<float>(vec.arrPtr(), vec.arrPtr() + vec.size()),
              ElementsAre(0.9921875f, -1.0f, 0.5f));
  vin_Int8Image a = vin_int8Map(3, 1, 0, {100, -100, 3});
  // 10000 - 10000 - 3 = -3, summed without int8 overflow.
  EXPECT_EQ(a * vin_int8Map(3, 1, 0, {100, 100, -1}), -3);
  // 100^2 + 100^2 + 3^2.
  EXPECT_EQ(a.norm2(), 20009);
  // The 2x2 window at (1,0) holds 2, 3 / 5, 6, against 1, 10, 100, -1.
  EXPECT_EQ(vin_int8Map(3, 2, 0, {1, 2, 3, 4, 5, 6}).dotPrd(vin_Offset(1, 0), vin_int8Map(2, 2, 0, {1, 10, 100, -1})),
            2 + 30 + 500 - 6);
}

TEST_F(MapsTest, MapRecordsRoundTripInTheirFormats) {
  vin_Int8Image bytes = vin_int8Map(2, 1, -3, {5, -6});
  EXPECT_EQ(ebs_recordOf(bytes, esm_IO_ASCII),
            "vin_Int8Image 1.00\n{\n\twidth =  2\n\theight = 1\n\texp =    -3\n\t   5   -6 \n}\n");
  EXPECT_EQ(ebs_recordOf(bytes, esm_IO_BINARY),
            ebs_binaryHeader(0x432012) + ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(1) +
                ebs_rawBytes<int32>(-3) + std::string("\x05\xFA", 2));
  ebs_ObjectPtr back = ebs_expectRoundTrip(bytes);
  EXPECT_TRUE(*back == bytes);
  // The reader takes the keys in rounds; a missing one keeps its value.
  vin_Int8Image read;
  // The keys come in any order, and the element values follow them.
  ebs_readText(read, "vin_Int8Image 1.00 { height = 2 width = 1 exp = -2 7 8 }");
  EXPECT_THAT(vin_valuesOf(read), ElementsAre(7, 8));
  EXPECT_EQ(read.expE, -2);
  // An empty block keeps the 1x2 map.
  ebs_readText(read, "vin_Int8Image 1.00 { }");
  EXPECT_EQ(read.width(), 1);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(read, "vin_Int8Image 1.00 { width = -1 }"); }),
              HasSubstr("negative"));
  EXPECT_THAT(ebs_errorOf([&] {
                // The header claims 4000 x 4000 bytes but only 2 follow, so the read is refused.
                ebs_readRecord(read,
                               ebs_binaryHeader(0x432012) + ebs_rawBytes<int32>(4000) +
                                   ebs_rawBytes<int32>(4000) + ebs_rawBytes<int32>(0) + "ab",
                               esm_IO_BINARY);
              }),
              HasSubstr("exceeds the data left"));

  vin_Image map = vin_floatMap(2, 1, {0.5, -3});
  // The float map's text record has no braces.
  EXPECT_EQ(ebs_recordOf(map, esm_IO_ASCII), "vin_Image 1.00 width = 2\nheight = 1\n0.5, -3\n");
  ebs_expectRoundTrip(map);
  // Equal maps of the same class only.
  EXPECT_TRUE(map == vin_floatMap(2, 1, {0.5, -3}));
  EXPECT_FALSE(map == vin_floatMap(2, 1, {0.5, 3}));
  // A base eim_FloatImage with the same values still differs by class.
  EXPECT_FALSE(map == eim_FloatImage(map));
  vin_Image fromFloat(eim_FloatImage(vin_floatMap(1, 1, {4})));
  EXPECT_THAT(vin_valuesOf(fromFloat), ElementsAre(4));
  EXPECT_EQ(ebs_errorOf([&] { map = ebs_FloatArr(); }),
            "ert_Error ebs_Object& vin_Image::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_FloatArr&' into 'vin_Image&'");
}

TEST_F(MapsTest, ArraysHoldMapsAndTakeAnyCollection) {
  vin_ImageArr floats;
  floats.size(2, false);
  floats[0] = vin_floatMap(2, 1, {-0.25, 1});
  floats[1] = vin_floatMap(1, 1, {3});
  // The minimum and maximum are taken over the elements of every map in the array.
  EXPECT_EQ(floats.min(), -0.25);
  EXPECT_EQ(floats.max(), 3);
  EXPECT_FALSE(floats.hasNan());
  std::string text = ebs_recordOf(floats, esm_IO_ASCII);
  EXPECT_EQ(text.substr(0, 20), "vin_ImageArr 1.00\n{\n");
  EXPECT_EQ(ebs_recordOf(floats, esm_IO_BINARY).substr(0, 18),
            ebs_binaryHeader(0x432004) + ebs_rawBytes<int64>(2));
  ebs_ObjectPtr back = ebs_expectRoundTrip(floats);
  EXPECT_THAT(vin_valuesOf(dynamic_cast<vin_ImageArr&>(*back)[0]), ElementsAre(-0.25, 1));

  // Every map gets its own exponent.
  vin_Int8ImageArr bytes;
  // Map 0 peaks at 1, and 1 * 64 = 64, so its exponent is -6 and -0.25 -> -16. Map 1 is 3, and 3 *
  // 32 = 96, so its exponent is -5.
  floats.convertTo(bytes);
  ASSERT_EQ(bytes.size(), 2);
  EXPECT_EQ(bytes[0].expE, -6);
  EXPECT_THAT(vin_valuesOf(bytes[0]), ElementsAre(-16, 64));
  EXPECT_EQ(bytes[1].expE, -5);
  EXPECT_THAT(vin_valuesOf(bytes[1]), ElementsAre(96));
  // The int8 array's min and max are the stored values, not the scaled ones.
  EXPECT_EQ(bytes.min(), -16);
  EXPECT_EQ(bytes.max(), 96);
  ebs_expectRoundTrip(bytes);
  // Empty arrays give 0 for their min and max.
  EXPECT_EQ(vin_Int8ImageArr().min(), 0);
  EXPECT_EQ(vin_ImageArr().max(), 0);

  // From a collection: float maps convert, an empty entry empties its map.
  ebs_ObjectArr collection;
  collection.size(3, false);
  collection[0] = vin_floatMap(1, 1, {0.5});
  collection[2] = vin_int8Map(1, 1, -2, {3});
  // Entry 0 converts (0.5 -> 64 at -7), the empty entry 1 becomes an empty map, and the int8 entry
  // 2 is copied.
  bytes = collection;
  ASSERT_EQ(bytes.size(), 3);
  EXPECT_EQ(bytes[0].expE, -7);
  EXPECT_EQ(bytes[1].size(), 0);
  EXPECT_THAT(vin_valuesOf(bytes[2]), ElementsAre(3));
  // The float array refuses the int8 entry through vin_Image's operator=.
  EXPECT_EQ(ebs_errorOf([&] { floats = collection; }),
            "ert_Error ebs_Object& vin_Image::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vin_Int8Image&' into 'vin_Image&'");
  EXPECT_EQ(ebs_errorOf([&] { floats = ebs_FloatArr(); }),
            "ert_Error ebs_Object& vin_ImageArr::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ebs_FloatArr&' into 'vin_ImageArr&'");
  // The text form names a NULL map.
  ebs_readText(bytes, "vin_Int8ImageArr 1.00 { NULL " + ebs_recordOf(bytes[2], esm_IO_ASCII) + "}");
  ASSERT_EQ(bytes.size(), 2);
  EXPECT_EQ(bytes[0].size(), 0);
  EXPECT_EQ(bytes[1].expE, -2);
  // A record cut off after NULL is refused.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(bytes, "vin_Int8ImageArr 1.00 { NULL "); }),
              HasSubstr("'}' expected"));
  EXPECT_THAT(ebs_errorOf([&] {
                // A count of 2^40 maps is refused as invalid.
                ebs_readRecord(floats, ebs_binaryHeader(0x432004) + ebs_rawBytes<int64>(1LL << 40),
                               esm_IO_BINARY);
              }),
              HasSubstr("invalid map count"));
  EXPECT_TRUE(floats == vin_ImageArr());
}

}  // namespace
}  // namespace maps_test
