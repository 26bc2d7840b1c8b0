// The tensor module's class registry, the map interfaces, the map chains and
// the affine-transform kinds.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/ets/VectorMapArr.h"

namespace maps_test {
namespace {

using ets_test::vec;
using ::testing::HasSubstr;

class MapsTest : public testing::Test {
 protected:
  // Runs once before the suite, because creation and pid() use the class registry.
  static void SetUpTestSuite() { ets_init(); }
};

// Identity part plus offset: the map adds (xA, yA), so (3, 4) through shift(1, 0) becomes (4, 4).
ets_Float2DAlt shift(float xA, float yA) {
  ets_Float2DAlt alt;
  alt.setIdentity();
  alt.vecE = ets_Float2DVec(xA, yA);
  return alt;
}

TEST_F(MapsTest, CreateBuildsEachClassOfItsRowAndRefusesTheOthers) {
  // Each listed id creates an object reporting that id.
  for (uint32 id : {0x100Au, 0x100Cu, 0x1011u, 0x1014u, 0x101Bu, 0x101Du, 0x101Fu, 0x102Bu,
                    0x102Cu}) {
    ebs_ObjectPtr object;
    object.adopt(ets_create(id));
    EXPECT_EQ(object->pid().id(), id);
    // The pid refers to the registry entry indexed by the id's low 12 bits.
    EXPECT_EQ(&object->pid(), &ets_classIdArrG[id & 0xFFF]);
  }
  struct Case {
    uint32 id;
    const char* message;
  };
  // 0x1034 appears in decimal in the message as 4148.
  const Case cases[] = {
      {0x1000, "creation of class 'ets_NoClass' is disabled or not implemented"},
      {0x1002, "creation of class 'removed' is disabled or not implemented"},
      {0x1006, "creation of class 'ets_Double2DVec' is disabled or not implemented"},
      {0x1023, "creation of class 'ets_VectorMap' is disabled or not implemented"},
      {0x1034, "cannot create class of type number '4148' class is not registred"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_errorOf([&] { delete ets_create(c.id); }),
              std::string("ert_Error ebs_Object* ets_create( uint32 classIdA ): ") + c.message);
  }
  // 52 is 0x34, consistent with id 0x1034 being refused as not registered.
  EXPECT_EQ(ets_numberOfClasses(), 52);
  // A binary class header names the class to create.
  const std::string record = ebs_recordOf(ets_Float2DAlt(), esm_IO_BINARY);
  esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
  ebs_ObjectPtr alt;
  alt.load(in);
  // 0x101F is the id of the Float2DAlt written above.
  EXPECT_EQ(alt->pid().id(), 0x101Fu);
}

TEST_F(MapsTest, InterfacesCompareByFamilyOrClassAndRefuseOtherClasses) {
  ets_FloatMat mat;
  ets_VectorMapArr chain;
  EXPECT_TRUE(chain == mat);  // any object of the vector-map family
  // An affine map is also in the vector-map family.
  EXPECT_TRUE(chain == ets_FloatAlt());
  // A vector array is no map, so the comparison is false.
  EXPECT_FALSE(chain == ets_Float2DVecArr());
  ets_Float2DMat mat2D(1, 2, 3, 4);
  const ets_VectorMap2D& asMap2D = mat2D;
  EXPECT_TRUE(asMap2D == ets_Float2DMat());  // same class, data not compared
  // A different class of 2D map compares false.
  EXPECT_FALSE(asMap2D == ets_Float2DAlt());

  // The interface's conversion refuses an unrelated class, naming both.
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ets_VectorMap2D&>(mat2D) = shift(1, 0); }),
              HasSubstr("cannot convert class 'ets_Float2DAlt&' into 'ets_Float2DMat&'"));
  // The refused assignment left the matrix unchanged.
  EXPECT_EQ(mat2D, ets_Float2DMat(1, 2, 3, 4));
  // This message places a space before the colon; the test pins the exact text.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(mat) = ets_Float2DVecArr(); }),
            "ert_Error ebs_Object& ets_FloatMat::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'ets_Float2DVecArr&' into 'ets_FloatMat&'");
}

// A plain test outside the fixture, so it calls ets_init itself.
TEST(MapsChainTest, RefusesAssignmentOfANonCollection) {
  ets_init();
  ets_VectorMapArr chain;
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(chain) = ets_FloatVec(); }),
            "ert_Error ebs_Object& ets_VectorMapArr::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ets_FloatVec&' into 'ets_VectorMapArr&'");
  // The refused assignment left the chain without a map collection.
  EXPECT_TRUE(chain.mapArrRef().empty());
}

TEST_F(MapsTest, ChainsApplyTheirMapsFirstToLast) {
  ets_VectorMap2DArr chain;
  // An empty chain maps a vector to itself.
  EXPECT_EQ(chain(ets_Float2DVec(3, 4)), ets_Float2DVec(3, 4));
  ebs_ObjectList maps;
  // Assigning an empty list keeps the identity behaviour.
  chain = maps;
  EXPECT_EQ(chain(ets_Float2DVec(3, 4)), ets_Float2DVec(3, 4));

  ets_Float2DAlt scale;
  scale.setScale(2, ets_Float2DVec(0, 0));
  maps.size(2);
  maps.objectRef(0) = shift(1, 0);
  // The shift is element 0 and the scale element 1, so the shift is applied first.
  maps.objectRef(1) = scale;
  chain = maps;
  // (3, 4) + (1, 0), then doubled.
  EXPECT_EQ(chain * ets_Float2DVec(3, 4), ets_Float2DVec(8, 8));
  ets_VectorMap2DArr other;
  EXPECT_TRUE(chain == other);  // contents are never compared

  ets_FloatMat swap;
  swap.size(2, 2);
  // A 2 by 2 matrix that swaps the two components.
  swap[0][0] = 0, swap[0][1] = 1, swap[1][0] = 1, swap[1][1] = 0;
  ets_FloatAlt offset(vec({10, 20}), ets_FloatMat());
  // The identity matrix makes the affine map a pure offset by (10, 20).
  offset.matE.identity(2);
  ebs_ObjectArr vectorMaps;
  vectorMaps.size(2, false);
  vectorMaps[0] = swap;
  vectorMaps[1] = offset;
  ets_VectorMapArr vectorChain(vectorMaps);
  // (1, 2) is swapped to (2, 1), then offset to (12, 21).
  EXPECT_TRUE(vectorChain.map(vec({1, 2})) == vec({12, 21}));
}

TEST_F(MapsTest, ChainRecordsRoundTripAndRefuseElementsThatAreNoMaps) {
  ets_VectorMapArr empty;
  // An empty chain writes its class name, version 1.00 and a null reference.
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_ASCII), "ets_VectorMapArr 1.00\nmap arr ref = ebs_ObjectRef to NULL \n");
  ebs_expectRoundTrip(empty);

  ebs_ObjectList maps;
  maps.size(2);
  maps.objectRef(0) = shift(1, 2);
  maps.objectRef(1) = ets_Float2DMat(0, 1, 1, 0);
  ets_VectorMap2DArr chain(maps);
  ebs_ObjectPtr back = ebs_expectRoundTrip(chain);
  // (0, 0) is shifted to (1, 2), then swapped to (2, 1), so the read-back chain keeps both maps
  // and their order.
  EXPECT_EQ(static_cast<ets_VectorMap2DArr&>(*back)(ets_Float2DVec(0, 0)), ets_Float2DVec(2, 1));

  ets_FloatMat mat;
  mat.identity(2);
  ebs_ObjectArr vectorMaps;
  vectorMaps.size(1, false);
  vectorMaps[0] = mat;
  // A chain of vector maps also round-trips.
  ebs_expectRoundTrip(ets_VectorMapArr(vectorMaps));

  // A 2D map in a vector-map chain, a plain object in a 2D chain, and a
  // reference to something that is no collection are refused when read.
  ebs_ObjectArr wrong;
  wrong.size(1, false);
  // A 2D matrix is not a vector map, so a vector-map chain refuses it when read, naming the
  // element index.
  wrong[0] = ets_Float2DMat();
  const std::string wrongChain =
      "ets_VectorMapArr 1.00\nmap arr ref = ebs_ObjectRef to " + ebs_recordOf(wrong, esm_IO_ASCII);
  ets_VectorMapArr read;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, wrongChain, esm_IO_ASCII); }),
              HasSubstr("element 0 of the map collection is a 'ets_Float2DMat', not a "
                        "'ets_VectorMap'"));
  EXPECT_THAT(
      ebs_errorOf([&] {
        // The reference must lead to an object collection, not a single vector.
        ebs_readRecord(read, "ets_VectorMapArr 1.00\nmap arr ref = ebs_ObjectRef to ets_FloatVec "
                             "size = 0 (  )",
                       esm_IO_ASCII);
      }),
      HasSubstr("holds a 'ets_FloatVec', not an object collection"));
  // A record with version 1.01 is refused.
  EXPECT_THROW(ebs_readRecord(read, "ets_VectorMapArr 1.01\nmap arr ref = ebs_ObjectRef to NULL", esm_IO_ASCII),
               ert_Error);
  // Applying a chain whose collection changed to hold a non-map is refused too.
  ets_VectorMapArr applied(vectorMaps);
  // The collection is changed behind the chain; map() checks its elements again when applied.
  static_cast<ebs_ObjectArr&>(*applied.mapArrRef().ptr())[0] = ets_Float2DMat();
  EXPECT_THAT(ebs_errorOf([&] { applied.map(vec({1, 2})); }),
              HasSubstr("element 0 of the map collection is a 'ets_Float2DMat'"));
}

TEST(AltTypeTest, NamesRoundTripExactly) {
  // Names convert to types by exact spelling.
  EXPECT_EQ(ets_altType("ets_RIGID"), ets_RIGID);
  EXPECT_STREQ(ets_string(ets_RIGID_MIRROR_L2).cStr(), "ets_RIGID_MIRROR_L2");
  // Lower case is refused.
  EXPECT_EQ(ebs_errorOf([] { ets_altType("ets_rigid"); }),
            "ert_Error ets_AltType ets_altType( ebs_String stringA ): invalid string 'ets_rigid'");
  // A trailing space is refused too.
  EXPECT_THROW(ets_altType("ets_RIGID "), ert_Error);
  EXPECT_EQ(ebs_errorOf([] { ets_string(static_cast<ets_AltType>(10)); }),
            "ert_Error ebs_String ets_string( ets_AltType altTypeA ): invalid type number '10'");
  // 0 is refused like 10, leaving 1 to 9 as valid numbers.
  EXPECT_THROW(ets_string(static_cast<ets_AltType>(0)), ert_Error);
  // Each valid type is written as text and read back to the same number.
  for (int32 type = 1; type <= 9; ++type) {
    esm_OutMemStream out(esm_IO_ASCII);
    out << static_cast<ets_AltType>(type);
    std::string text(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
    ets_AltType back = ets_IDENTITY;
    esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
    in >> back;
    EXPECT_EQ(back, type) << text;
  }
}

}  // namespace
}  // namespace maps_test
