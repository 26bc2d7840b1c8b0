/*
 * Tests the enumeration helpers from Enums.h and the carrier id helpers from DCRID.h through their
 * public functions only. One template runs each enumeration's table through naming, parsing, text
 * and binary streaming and the error texts. Two further tests cover reading text word by word,
 * unchecked binary values, and the carrier ids' aliases, old names and temporary range. Errors are
 * caught with ebs_errorOf and compared as whole strings, so any change to an error's wording
 * breaks these tests.
 */
#include "vision/zendrik_legacy/epi/Enums.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/DCRID.h"

namespace {

// One table entry: the raw 32-bit value, its expected "epi_" name, and the short name that must
// also parse to it.
struct Row {
  int32 value;
  const char* name;
  const char* shortName;  // null: none
};

// Every row: the name of the value, both names parse to it, text and binary
// streams carry it; a value below the first and above the last has no name;
// the empty string, a lower-case name and a name with a trailing blank do
// not parse.
template <class Type>
void checkEnumeration(const char* typeNameA, const char* argNameA, const char* parseNameA,
                      Type (*parseA)(const char*), const std::vector<Row>& rowsA) {
  // Tags every failure below with the enumeration's name, because all thirteen tables go through
  // this one function.
  SCOPED_TRACE(typeNameA);
  for (const Row& row : rowsA) {
    Type value = static_cast<Type>(row.value);
    EXPECT_STREQ(epi_name(value), row.name);
    EXPECT_EQ(parseA(row.name), value);
    if (row.shortName != nullptr) {
      EXPECT_EQ(parseA(row.shortName), value);
    }
    // The text stream must hold exactly the "epi_" name, with no padding or line end around it.
    esm_OutMemStream text(esm_IO_ASCII);
    text << value;
    EXPECT_EQ(std::string(static_cast<const char*>(text.memPtr()), text.size()), row.name);
    esm_OutMemStream binary(esm_IO_BINARY);
    binary << value;
    // Fatal because the memcpy below reads 4 bytes from the buffer.
    ASSERT_EQ(binary.size(), 4);
    int32 raw;
    memcpy(&raw, binary.memPtr(), 4);
    EXPECT_EQ(raw, row.value);
    // Seeded with -7, which no table holds, so the check below proves that the binary read
    // overwrote it.
    Type back = static_cast<Type>(-7);
    esm_InMemStream in(binary.memPtr(), 4, esm_IO_BINARY);
    in >> back;
    EXPECT_EQ(back, value);
  }
  // The expected prefix has the form "ert_Error <type> <parse function>( const char* nameA ):
  // could not parse '", followed by the rejected input and a closing quote.
  std::string parseError = std::string("ert_Error ") + typeNameA + " " + parseNameA +
                           "( const char* nameA ): could not parse '";
  // For the first image format row the three inputs are "", "epi_GRAY_BYTE " and "EPI_GRAY_BYTE";
  // adding 4 to the name skips its "epi_" prefix.
  for (std::string bad : {std::string(""), std::string(rowsA[0].name) + " ",
                          std::string("EPI_") + (rowsA[0].name + 4)}) {
    EXPECT_EQ(ebs_errorOf([&] { parseA(bad.c_str()); }), parseError + bad + "'");
  }
  std::string nameError = std::string("ert_Error const char* epi_name( ") + typeNameA + " " +
                          argNameA + " ): unhandled type value '";
  // The value is printed as unsigned, so for epi_ScanType, whose first value is 0, the value -1
  // must show as '4294967295'.
  for (int32 outside : {rowsA.front().value - 1, rowsA.back().value + 1}) {
    EXPECT_EQ(ebs_errorOf([&] { epi_name(static_cast<Type>(outside)); }),
              nameError + std::to_string(static_cast<uint32>(outside)) + "'");
  }
}

TEST(EnumsTest, EveryEnumerationNamesParsesAndStreamsItsValues) {
  checkEnumeration<epi_ImageFormatType>("epi_ImageFormatType", "imageFormatTypeA",
                                        "epi_imageFormatType", &epi_imageFormatType,
                                        {{1, "epi_GRAY_BYTE", nullptr},
                                         {2, "epi_RGB_BYTE", nullptr},
                                         {3, "epi_YUV_420_888_NATIVE", nullptr},
                                         {4, "epi_YUV_444_888_NATIVE", nullptr},
                                         {5, "epi_YUV_420_888_NV21", nullptr},
                                         {6, "epi_YUV_444_888_NV21", nullptr}});
  checkEnumeration<epi_DataFlowType>("epi_DataFlowType", "dataFlowTypeA", "epi_dataFlowType",
                                     &epi_dataFlowType,
                                     {{1, "epi_DATA_SOURCE", "DataSource"},
                                      {2, "epi_DATA_SINK", "DataSink"},
                                      {3, "epi_DATA_PROCESS", "DataProcess"},
                                      {4, "epi_DATA_CONTAINER", "DataContainer"}});
  checkEnumeration<epi_ActionType>(
      "epi_ActionType", "actionTypeA", "epi_actionType", &epi_actionType,
      {{1, "epi_WAIVE", "Waive"}, {2, "epi_ENFORCE", "Enforce"}, {3, "epi_FALLBACK", "Fallback"}});
  checkEnumeration<epi_OutputStorageType>("epi_OutputStorageType", "outputStorageTypeA",
                                          "epi_outputStorageType", &epi_outputStorageType,
                                          {{1, "epi_REPLACE_GRAPH", "ReplaceGraph"},
                                           {2, "epi_COND_REPLACE_GRAPH", "CondReplaceGraph"},
                                           {3, "epi_INSERT_INTO_GRAPH", "InsertIntoGraph"},
                                           {4, "epi_ADD_TO_LIST", "AddToList"},
                                           {5, "epi_REPOSITION_GRAPH", "RepositionGraph"}});
  checkEnumeration<epi_ModuleListMode>(
      "epi_ModuleListMode", "moduleListModeA", "epi_moduleListMode", &epi_moduleListMode,
      {{1, "epi_SEQUENTIAL_PROCESSING", "SequentialProcessing"},
       {2, "epi_SELECT_HIGHEST_CONFIDENCE", "SelectHighestConfidence"},
       {3, "epi_SELECT_FIRST_APPROVAL", "SelectFirstApproval"},
       {4, "epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT",
        "SelectHighestConfidenceMemoryEfficient"}});
  checkEnumeration<epi_FeatureTrackerMode>(
      "epi_FeatureTrackerMode", "featureTrackerModeA", "epi_featureTrackerMode",
      &epi_featureTrackerMode,
      {{1, "epi_STD_DISPARITY", "StdDisparity"}, {2, "epi_PYR_DISPARITY", "PyrDisparity"}});
  checkEnumeration<epi_MotionCorMode>(
      "epi_MotionCorMode", "motionCorModeA", "epi_motionCorMode", &epi_motionCorMode,
      {{1, "epi_STD_MOMENTUM", "StdMomentum"}, {2, "epi_FLX_MOMENTUM", "FlxMomentum"}});
  checkEnumeration<epi_PoseEstMode>("epi_PoseEstMode", "poseEstModeA", "epi_poseEstMode",
                                    &epi_poseEstMode, {{1, "epi_LINEAR_RANSAC", "LinearRansac"}});
  checkEnumeration<epi_CopyActionType>(
      "epi_CopyActionType", "copyActionTypeA", "epi_copyActionType", &epi_copyActionType,
      {{1, "epi_COPY", "Copy"}, {2, "epi_REFERENCE", "Reference"}});
  checkEnumeration<epi_IdentifierConfType>(
      "epi_IdentifierConfType", "identifierConfTypeA", "epi_identifierConfType",
      &epi_identifierConfType,
      {{1, "epi_BEST_SIM", "BestSim"}, {2, "epi_DISTRIBUTED_SIM", "DistributedSim"}});
  checkEnumeration<epi_GalleryType>(
      "epi_GalleryType", "galleryTypeA", "epi_galleryType", &epi_galleryType,
      {{1, "epi_ALBUM_GALLERY", "AlbumGallery"}, {2, "epi_REFERENCE_GALLERY", "ReferenceGallery"}});
  // The scan types are built in a loop because there are 17 of them, they start at 0 and none has
  // a short name.
  std::vector<Row> scans;
  const char* scanNames[] = {"DETECT",
                             "JET_NET",
                             "JET_NET_ARR",
                             "JET",
                             "JET_ARR",
                             "JET_NET_GRAPH",
                             "JET_NET_GRAPH_ARR",
                             "JET_GRAPH",
                             "JET_GRAPH_MATCH",
                             "JET_GRAPH_ARR",
                             "JET_GRAPH_MATCH_ARR",
                             "CUE",
                             "CUE_ARR",
                             "CUE_GRAPH",
                             "CUE_GRAPH_ARR",
                             "CUE_GRAPH_MATCH",
                             "CUE_GRAPH_MATCH_ARR"};
  // Static, so the c_str pointers stored in the rows stay valid during the call below; they are
  // taken only after all 17 strings have been pushed, so no reallocation can move them afterwards.
  static std::vector<std::string> scanStrings;
  for (const char* name : scanNames) scanStrings.push_back(std::string("epi_SCAN_") + name);
  for (int32 i = 0; i < 17; ++i) scans.push_back({i, scanStrings[i].c_str(), nullptr});
  checkEnumeration<epi_ScanType>("epi_ScanType", "scanTypeA", "epi_scanType", &epi_scanType, scans);
  checkEnumeration<epi_ImageSectionType>(
      "epi_ImageSectionType", "imageSectionTypeA", "epi_imageSectionType", &epi_imageSectionType,
      {{1, "epi_SMOOTH_GRAPH_BOUNDING_BOX", "SmoothGraphBoundingBox"},
       {2, "epi_GRAPH_BOUNDING_BOX", "GraphBoundingBox"},
       {3, "epi_BOUNDING_BOX", "BoundingBox"},
       {4, "epi_WHOLE_IMAGE", "WholeImage"},
       {5, "epi_BOUNDING_POLYGON", "BoundingPolygon"},
       {6, "epi_POI_BOUNDING_BOX", "PoiBoundingBox"}});
}

// Shows that a text read skips leading blanks and line ends, reads one word per value, and takes
// short and "epi_" names mixed in one stream.
TEST(EnumsTest, TextStreamsReadOneWordAndBinaryValuesAreNotChecked) {
  std::string text = "  SelectFirstApproval epi_DATA_SOURCE\nWholeImage";
  esm_InMemStream in(text.data(), text.size(), esm_IO_ASCII);
  epi_ModuleListMode mode;
  epi_DataFlowType flow;
  epi_ImageSectionType section;
  in >> mode >> flow >> section;
  EXPECT_EQ(mode, epi_SELECT_FIRST_APPROVAL);
  EXPECT_EQ(flow, epi_DATA_SOURCE);
  EXPECT_EQ(section, epi_WHOLE_IMAGE);
  // Image formats have no short names.
  EXPECT_EQ(ebs_errorOf([] { epi_imageFormatType("GrayByte"); }),
            "ert_Error epi_ImageFormatType epi_imageFormatType( const char* nameA ): could not "
            "parse 'GrayByte'");
  // A binary value outside the table is kept; only naming it fails.
  int32 raw = 0;
  // 0 is below epi_DATA_SOURCE (1), yet the binary read stores it without complaint.
  esm_InMemStream zero(&raw, 4, esm_IO_BINARY);
  zero >> flow;
  EXPECT_EQ(static_cast<int32>(flow), 0);
  EXPECT_EQ(ebs_errorOf([&] { epi_name(flow); }),
            "ert_Error const char* epi_name( epi_DataFlowType dataFlowTypeA ): unhandled type "
            "value '0'");
  // Writing to a text stream goes through epi_name, so the unnamed value raises the same error
  // there.
  esm_OutMemStream out(esm_IO_ASCII);
  EXPECT_EQ(ebs_errorOf([&] { out << flow; }),
            "ert_Error const char* epi_name( epi_DataFlowType dataFlowTypeA ): unhandled type "
            "value '0'");
}

// Carrier ids differ from the plain enumerations: a value can have several accepted names, old
// short names map onto current values, and some values are temporary.
TEST(DcrIdTest, NamesAliasesOldNamesAndTemporaryIds) {
  EXPECT_STREQ(epi_name(epi_MAIN_BYTE_IMAGE), "epi_MAIN_BYTE_IMAGE");
  // Values given only as numbers still map back to their "epi_" names.
  EXPECT_STREQ(epi_name(static_cast<epi_DCRID>(0xB01F)), "epi_SURFACE_GRAPH");
  EXPECT_STREQ(epi_name(static_cast<epi_DCRID>(0xB224)), "epi_DISP_COR_DATA");
  EXPECT_STREQ(epi_name(static_cast<epi_DCRID>(0xB21E)), "epi_TOOLKIT_IMAGE");
  // Both names parse to 0xB015, but naming that value gives epi_POSE_INFO, so that is the name
  // written and epi_FACE_POSE_INFO is accepted only on input.
  EXPECT_EQ(epi_dcrId("epi_FACE_POSE_INFO"), 0xB015u);
  EXPECT_EQ(epi_dcrId("epi_POSE_INFO"), 0xB015u);
  EXPECT_STREQ(epi_name(epi_dcrId("epi_FACE_POSE_INFO")), "epi_POSE_INFO");
  // Old names may share a value: MainImage and MainByteImage both parse to 0xB001.
  const std::pair<const char*, uint32> oldNames[] = {
      {"Unused", 0xB000},        {"MainImage", 0xB001},  {"MainByteImage", 0xB001},
      {"MainImageInfo", 0xB003}, {"MainROIMap", 0xB004}, {"AudioBuffer", 0xB00D},
      {"TempImage", 0xB201},     {"MainRoi", 0xB210},    {"TempAlt", 0xB217}};
  for (const auto& old : oldNames) EXPECT_EQ(epi_dcrId(old.first), old.second) << old.first;
  // These old names, a lower-case "epi_" name and the empty string are all refused with the parse
  // error.
  for (const char* refused : {"MainLeftByteImage", "MainRightByteImage", "BeginRegularIOData",
                              "EndRegularIOData", "epi_main_byte_image", ""}) {
    EXPECT_EQ(ebs_errorOf([&] { epi_dcrId(refused); }),
              std::string("ert_Error epi_DCRID epi_dcrId( const char* nameA ): could not parse '") +
                  refused + "'");
  }
  // 0xB020 is 45088 in decimal, which is how the error message prints it.
  EXPECT_EQ(ebs_errorOf([] { epi_name(static_cast<epi_DCRID>(0xB020)); }),
            "ert_Error const char* epi_name( epi_DCRID dcrIdA ): unhandled type value '45088'");
  // The first two cases fix the edge of the temporary range: 0xB200 is not temporary and 0xB201
  // is.
  EXPECT_FALSE(epi_temporary(0xB200));
  EXPECT_TRUE(epi_temporary(0xB201));
  EXPECT_FALSE(epi_temporary(0xB01F));
  EXPECT_TRUE(epi_temporary(0xB224));

  esm_OutMemStream text(esm_IO_ASCII);
  text << epi_TOOLKIT_GRAPH;
  EXPECT_EQ(std::string(static_cast<const char*>(text.memPtr()), text.size()), "epi_TOOLKIT_GRAPH");
  // The leading blank is skipped and the old name MainSpatialGraph reads as
  // epi_MAIN_SPATIAL_GRAPH.
  std::string record = " MainSpatialGraph";
  esm_InMemStream in(record.data(), record.size(), esm_IO_ASCII);
  epi_DCRID id;
  in >> id;
  EXPECT_EQ(id, epi_MAIN_SPATIAL_GRAPH);
}

}  // namespace
