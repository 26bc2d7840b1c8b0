// The whole registry after the toolkit's start-up.
#include "vision/zendrik_legacy/vtk/Init.h"

#include <cstring>
#include <set>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

namespace init_test {
namespace {

using ::testing::HasSubstr;

// The registry as the program finds it: taken before the first test, as
// every test starts the toolkit.
class EmptyAtStart : public testing::Environment {
 public:
  // Runs once before the first test of the program, before any test has called vtk_init.
  void SetUp() override {
    librariesE = ebs_totalNumberOfLibraries();
    validE = ebs_validClassId(0x400000);
  }

  // The start values differ from the expected ones, so the check fails if SetUp never ran.
  int32 librariesE = -1;
  bool validE = true;
};

// Created at static initialisation; AddGlobalTestEnvironment hands the object to gtest, which
// deletes it at the end.
EmptyAtStart* const emptyAtStartG = new EmptyAtStart();
testing::Environment* const emptyAtStartEnvironmentG = testing::AddGlobalTestEnvironment(emptyAtStartG);

TEST(ToolkitInitTest, RegistersEveryLibraryAndClassOnce) {
  // The values taken before any test ran. The registry starts with no libraries and not even this
  // id is valid.
  EXPECT_EQ(emptyAtStartG->librariesE, 0);
  EXPECT_FALSE(emptyAtStartG->validE);
  vtk_init();
  // A second call must change nothing. Registering a library twice otherwise throws, as the last
  // test shows.
  vtk_init();
  EXPECT_EQ(ebs_totalNumberOfLibraries(), 83);
  EXPECT_EQ(ebs_totalNumberOfClasses(), 767);
  EXPECT_TRUE(ebs_validClassId(0x400000));
  // The id is valid, yet ebs_existing refuses it: every table's row 0 is a placeholder that
  // EveryRowRoundTripsIdNameId also finds not existing.
  EXPECT_FALSE(ebs_existing(0x400000));
  // The rectangle-feature library is built but nothing starts it.
  EXPECT_FALSE(ebs_validClassId(0x1F001));
  EXPECT_FALSE(ebs_validClassId(0x3C00000));
}

TEST(ToolkitInitTest, SampleIdsAndNames) {
  vtk_init();
  struct Case {
    const char* name;
    uint32 id;
  };
  const Case cases[] = {
      {"ebs_Object", 0x00B},           {"vfr_VdeFaceFinder", 0x401001},
      {"ebs_NoClass", 0x000},          {"vfr_NoClass", 0x401000},
      {"eim_NoClass", 0x4000},         {"vlf_ChannelDetector", 0x42500D},
      {"vin_HmsTileMergeScanInt8Tracer", 0x432026}, {"vde_LandmarkerModule", 0x41F014},
      {"ets_Triangle3D", 0x1033},      {"epi_CommonDCR", 0xB002},
  };
  for (const Case& c : cases) {
    // Both directions are checked: name to id and id back to name.
    EXPECT_EQ(ebs_classId(c.name).id(), c.id) << c.name;
    EXPECT_STREQ(ebs_classId(c.id).name(), c.name) << c.name;
  }
  EXPECT_STREQ(ebs_classId(0x00B).name(), "ebs_Object");
}

TEST(ToolkitInitTest, EveryRowRoundTripsIdNameId) {
  vtk_init();
  int32 rows = 0;
  for (int32 b = 0; b < ebs_numberOfBranches(); ++b) {
    const ebs_BranchId& branch = ebs_branchId(b);
    for (int32 l = 0; l < branch.libCount(); ++l) {
      const ebs_LibId& lib = branch.libTable()[l];
      std::set<std::string> seen;
      for (int32 i = 0; i < lib.classCount(); ++i, ++rows) {
        // A class id is the library id shifted left by 12 bits, ORed with the row index. For
        // example library 0x401, row 2 gives 0x401002, the vfr_BckImgMDC id used further down.
        uint32 id = lib.id() << 12 | static_cast<uint32>(i);
        const ebs_ClassId& row = ebs_classId(id);
        ASSERT_EQ(row.id(), id);
        // The row must point back at the very library entry being walked, not at an equal copy.
        ASSERT_EQ(row.lib(), &lib);
        // Retired rows and repeated placeholders share a name with an
        // earlier row; a name finds its first row.
        bool repeated = !seen.insert(row.name()).second;
        if (repeated) {
          EXPECT_TRUE(strcmp(row.name(), "removed") == 0 || strstr(row.name(), "_NoClass") != nullptr)
              << row.name();
          continue;
        }
        // Retired rows are skipped for name lookup, because their shared name leads to an earlier
        // row.
        if (strcmp(row.name(), "removed") == 0) continue;
        EXPECT_EQ(ebs_classId(row.name()).id(), id) << row.name();
        uint32 found = 0xFFFFFFFF;
        // found starts as a value no row uses, so an ebs_existing that answers true without
        // setting it is caught. Only row 0, the placeholder, must answer false.
        EXPECT_EQ(ebs_existing(row.name(), &found), i != 0) << row.name();
        if (i != 0) {
          EXPECT_EQ(found, id) << row.name();
        }
      }
    }
  }
  // The walk must reach exactly the count ebs_totalNumberOfClasses reported after start-up.
  EXPECT_EQ(rows, 767);
}

TEST(ToolkitInitTest, BasesFollowTheTables) {
  vtk_init();
  struct Case {
    const char* name;
    const char* base;
    bool is;
  };
  const Case cases[] = {
      {"vcr_IdxSim", "ebs_Object", false},  // a root ("dcr_NoClass")
      {"vfv_Gabor", "ebs_Object", true},
      {"vfr_FusedCue", "evc_Cue", true},
      {"vbf_Detector", "vde_Detector", true},
      {"egp_BunchGraph", "egp_SpatialGraph", true},  // base later in the same table
      {"vfh_ClassifierCascade", "ets_ScalarMap", false},
      {"ets_DoubleVecArr", "ets_DoubleVec", false},
      {"ets_DoubleMat", "ebs_Object", true},
      {"vop_Fourier32ImgVecMap", "ets_VectorMap", true},
      {"ebs_String", "ebs_Object", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_classId(c.name).is(ebs_classId(c.base)), c.is) << c.name;
    ebs_ClassId copy = ebs_classId(c.name);
    // A copied ebs_ClassId, asked by base name instead of by row, must give the same answer.
    EXPECT_EQ(copy.is(c.base), c.is) << c.name;
  }
}

TEST(ToolkitInitTest, ClassesNotBuiltAreRefusedByTheirLibrary) {
  vtk_init();
  struct Case {
    uint32 id;
    const char* message;
  };
  const Case cases[] = {
      {0x401002,
       "ert_Error ebs_Object* vfr_create( uint32 classIdA ): creation of class 'vfr_BckImgMDC' is "
       "disabled or not implemented"},
      {0x41F001,
       "ert_Error ebs_Object* vde_create( uint32 classIdA ): creation of class 'vde_Detector' is "
       "disabled or not implemented"},
  };
  for (const Case& c : cases) {
    try {
      // The delete only matters if create unexpectedly returns; FAIL then reports which class was
      // built.
      delete ebs_classId(c.id).create();
      FAIL() << c.message;
    } catch (const ert_Error& error) {
      EXPECT_STREQ(error.msg(), c.message);
    }
  }
  try {
    // Called directly with an id past the vfr table; the message prints that id in decimal
    // (0x401FFF is 4202495).
    vfr_classIdArrG[0].lib()->createFunction()(0x401FFF);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error ebs_Object* vfr_create( uint32 classIdA ): cannot create class of type "
                 "number '4202495' class is not registred");
  }
  EXPECT_THROW(egp_create(0x7FFF), ert_Error);
  // A binary stream naming an interface reaches the same refusal.
  const uint8 header[] = {0, 3, 0x0C, 0x40, 0, 0};
  esm_InMemStream in(header, sizeof(header), esm_IO_AUTO);
  ebs_ClassId id;
  // The class id is read from a binary header and resolves to an interface row, whose create
  // throws like the rows above.
  id.read(in);
  EXPECT_STREQ(id.name(), "eim_Image");
  EXPECT_THROW(id.create(), ert_Error);
}

TEST(ToolkitInitTest, RegisteringALibraryTwiceIsRefused) {
  vtk_init();
  try {
    vbs_registerLib(0x401, vfr_classIdArrG, vfr_numberOfClasses(), &vfr_create);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("attempt to initialize library 'v_FaceRec' in branch "
                                       "'VisualSensing' twice"));
  }
  // A different library id handed the vfr table is refused as well.
  EXPECT_THROW(vbs_registerLib(0x433, vfr_classIdArrG, 1, &vfr_create), ert_Error);
}

}  // namespace
}  // namespace init_test
