/*
 * Defines the name, parse and two stream functions of every pipeline enumeration from one row
 * table per type. EPI_TABLE gives each table its rows, their count and two error texts.
 * EPI_DEFINE_ENUM_FUNCTIONS then routes all four functions of a type through the shared lookups of
 * EnumTable.cc, so a value's name is its first row and parsing accepts any row. Both macros are
 * undefined at the end, so they serve only the definitions here.
 */
#include "vision/zendrik_legacy/epi/Enums.h"

#include "vision/zendrik_legacy/epi/EnumTable.h"

// The four functions of an enumeration over its table `tableName`.
#define EPI_DEFINE_ENUM_FUNCTIONS(Type, parseFunction, tableName)                 \
  const char* epi_name(Type valueA) {                                            \
    return epi_enumName(tableName, static_cast<uint32>(valueA));                 \
  }                                                                              \
  Type parseFunction(const char* nameA) {                                        \
    return static_cast<Type>(epi_enumValue(tableName, nameA));                   \
  }                                                                              \
  esm_OutStream& operator<<(esm_OutStream& outA, Type valueA) {                  \
    epi_writeEnum(outA, tableName, static_cast<uint32>(valueA));                 \
    return outA;                                                                 \
  }                                                                              \
  esm_InStream& operator>>(esm_InStream& inA, Type& valueA) {                    \
    valueA = static_cast<Type>(epi_readEnum(inA, tableName));                    \
    return inA;                                                                  \
  }

// The count comes from sizeof, so the argument must be the array itself, not a pointer. Adjacent
// literals join at compile time: for epi_ActionType the name error reads const char* epi_name(
// epi_ActionType actionTypeA ): unhandled type value '%lu', and the parse error reads
// epi_ActionType epi_actionType( const char* nameA ): could not parse '%s'.
#define EPI_TABLE(rows, typeName, argName, parseName)                                           \
  {rows, static_cast<int32>(sizeof(rows) / sizeof(rows[0])),                                   \
   "const char* epi_name( " typeName " " argName " ): unhandled type value '%lu'",              \
   typeName " " parseName "( const char* nameA ): could not parse '%s'"}

namespace {

// The "epi_" names first: the name function returns the first row of a value.
const epi_EnumName kImageFormatNames[] = {
    {1, "epi_GRAY_BYTE"},          {2, "epi_RGB_BYTE"},
    {3, "epi_YUV_420_888_NATIVE"}, {4, "epi_YUV_444_888_NATIVE"},
    {5, "epi_YUV_420_888_NV21"},   {6, "epi_YUV_444_888_NV21"},
};
// Each of the values 1 to 4 has two rows. Parsing DataSink gives 2, but epi_name(2) gives
// epi_DATA_SINK, so a text record that is read and written again comes out with the long name.
const epi_EnumName kDataFlowNames[] = {
    {1, "epi_DATA_SOURCE"}, {2, "epi_DATA_SINK"}, {3, "epi_DATA_PROCESS"},
    {4, "epi_DATA_CONTAINER"}, {1, "DataSource"}, {2, "DataSink"},
    {3, "DataProcess"},     {4, "DataContainer"},
};
const epi_EnumName kActionNames[] = {
    {1, "epi_WAIVE"}, {2, "epi_ENFORCE"}, {3, "epi_FALLBACK"},
    {1, "Waive"},     {2, "Enforce"},     {3, "Fallback"},
};
// The short names are mixed case and compared exactly, so ReplaceGraph parses and replacegraph is
// refused with the parse error.
const epi_EnumName kOutputStorageNames[] = {
    {1, "epi_REPLACE_GRAPH"},   {2, "epi_COND_REPLACE_GRAPH"}, {3, "epi_INSERT_INTO_GRAPH"},
    {4, "epi_ADD_TO_LIST"},     {5, "epi_REPOSITION_GRAPH"},   {1, "ReplaceGraph"},
    {2, "CondReplaceGraph"},    {3, "InsertIntoGraph"},        {4, "AddToList"},
    {5, "RepositionGraph"},
};
const epi_EnumName kModuleListModeNames[] = {
    {1, "epi_SEQUENTIAL_PROCESSING"},
    {2, "epi_SELECT_HIGHEST_CONFIDENCE"},
    {3, "epi_SELECT_FIRST_APPROVAL"},
    {4, "epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT"},
    {1, "SequentialProcessing"},
    {2, "SelectHighestConfidence"},
    {3, "SelectFirstApproval"},
    {4, "SelectHighestConfidenceMemoryEfficient"},
};
const epi_EnumName kFeatureTrackerModeNames[] = {
    {1, "epi_STD_DISPARITY"}, {2, "epi_PYR_DISPARITY"}, {1, "StdDisparity"}, {2, "PyrDisparity"},
};
const epi_EnumName kMotionCorModeNames[] = {
    {1, "epi_STD_MOMENTUM"}, {2, "epi_FLX_MOMENTUM"}, {1, "StdMomentum"}, {2, "FlxMomentum"},
};
// This table holds the single value 1; any other value has no name and raises the name error.
const epi_EnumName kPoseEstModeNames[] = {
    {1, "epi_LINEAR_RANSAC"}, {1, "LinearRansac"},
};
const epi_EnumName kCopyActionNames[] = {
    {1, "epi_COPY"}, {2, "epi_REFERENCE"}, {1, "Copy"}, {2, "Reference"},
};
const epi_EnumName kIdentifierConfNames[] = {
    {1, "epi_BEST_SIM"}, {2, "epi_DISTRIBUTED_SIM"}, {1, "BestSim"}, {2, "DistributedSim"},
};
const epi_EnumName kGalleryNames[] = {
    {1, "epi_ALBUM_GALLERY"}, {2, "epi_REFERENCE_GALLERY"},
    {1, "AlbumGallery"},      {2, "ReferenceGallery"},
};
// This is the only table whose values start at 0. It has 17 values and no short names, so only the
// epi_ spellings parse.
const epi_EnumName kScanNames[] = {
    {0, "epi_SCAN_DETECT"},
    {1, "epi_SCAN_JET_NET"},
    {2, "epi_SCAN_JET_NET_ARR"},
    {3, "epi_SCAN_JET"},
    {4, "epi_SCAN_JET_ARR"},
    {5, "epi_SCAN_JET_NET_GRAPH"},
    {6, "epi_SCAN_JET_NET_GRAPH_ARR"},
    {7, "epi_SCAN_JET_GRAPH"},
    {8, "epi_SCAN_JET_GRAPH_MATCH"},
    {9, "epi_SCAN_JET_GRAPH_ARR"},
    {10, "epi_SCAN_JET_GRAPH_MATCH_ARR"},
    {11, "epi_SCAN_CUE"},
    {12, "epi_SCAN_CUE_ARR"},
    {13, "epi_SCAN_CUE_GRAPH"},
    {14, "epi_SCAN_CUE_GRAPH_ARR"},
    {15, "epi_SCAN_CUE_GRAPH_MATCH"},
    {16, "epi_SCAN_CUE_GRAPH_MATCH_ARR"},
};
// Of these six types, the enhancement tests show both converters refusing 1, 2 and 6 by name.
const epi_EnumName kImageSectionNames[] = {
    {1, "epi_SMOOTH_GRAPH_BOUNDING_BOX"}, {2, "epi_GRAPH_BOUNDING_BOX"},
    {3, "epi_BOUNDING_BOX"},              {4, "epi_WHOLE_IMAGE"},
    {5, "epi_BOUNDING_POLYGON"},          {6, "epi_POI_BOUNDING_BOX"},
    {1, "SmoothGraphBoundingBox"},        {2, "GraphBoundingBox"},
    {3, "BoundingBox"},                   {4, "WholeImage"},
    {5, "BoundingPolygon"},               {6, "PoiBoundingBox"},
};

// Each table pairs its rows with the type name, argument name and parse function name, and these
// names appear only in the error texts.
const epi_EnumTable kImageFormatTable = EPI_TABLE(kImageFormatNames, "epi_ImageFormatType",
                                                  "imageFormatTypeA", "epi_imageFormatType");
const epi_EnumTable kDataFlowTable =
    EPI_TABLE(kDataFlowNames, "epi_DataFlowType", "dataFlowTypeA", "epi_dataFlowType");
const epi_EnumTable kActionTable =
    EPI_TABLE(kActionNames, "epi_ActionType", "actionTypeA", "epi_actionType");
const epi_EnumTable kOutputStorageTable = EPI_TABLE(
    kOutputStorageNames, "epi_OutputStorageType", "outputStorageTypeA", "epi_outputStorageType");
const epi_EnumTable kModuleListModeTable = EPI_TABLE(kModuleListModeNames, "epi_ModuleListMode",
                                                     "moduleListModeA", "epi_moduleListMode");
const epi_EnumTable kFeatureTrackerModeTable =
    EPI_TABLE(kFeatureTrackerModeNames, "epi_FeatureTrackerMode", "featureTrackerModeA",
              "epi_featureTrackerMode");
const epi_EnumTable kMotionCorModeTable = EPI_TABLE(kMotionCorModeNames, "epi_MotionCorMode",
                                                    "motionCorModeA", "epi_motionCorMode");
const epi_EnumTable kPoseEstModeTable =
    EPI_TABLE(kPoseEstModeNames, "epi_PoseEstMode", "poseEstModeA", "epi_poseEstMode");
const epi_EnumTable kCopyActionTable = EPI_TABLE(kCopyActionNames, "epi_CopyActionType",
                                                 "copyActionTypeA", "epi_copyActionType");
const epi_EnumTable kIdentifierConfTable =
    EPI_TABLE(kIdentifierConfNames, "epi_IdentifierConfType", "identifierConfTypeA",
              "epi_identifierConfType");
const epi_EnumTable kGalleryTable =
    EPI_TABLE(kGalleryNames, "epi_GalleryType", "galleryTypeA", "epi_galleryType");
const epi_EnumTable kScanTable = EPI_TABLE(kScanNames, "epi_ScanType", "scanTypeA", "epi_scanType");
const epi_EnumTable kImageSectionTable = EPI_TABLE(
    kImageSectionNames, "epi_ImageSectionType", "imageSectionTypeA", "epi_imageSectionType");

}  // namespace

// Each line defines epi_name, the parse function and both stream operators for one type. epi_name
// is overloaded on its argument type, so all thirteen overloads share the one name.
EPI_DEFINE_ENUM_FUNCTIONS(epi_ImageFormatType, epi_imageFormatType, kImageFormatTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_DataFlowType, epi_dataFlowType, kDataFlowTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_ActionType, epi_actionType, kActionTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_OutputStorageType, epi_outputStorageType, kOutputStorageTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_ModuleListMode, epi_moduleListMode, kModuleListModeTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_FeatureTrackerMode, epi_featureTrackerMode, kFeatureTrackerModeTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_MotionCorMode, epi_motionCorMode, kMotionCorModeTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_PoseEstMode, epi_poseEstMode, kPoseEstModeTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_CopyActionType, epi_copyActionType, kCopyActionTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_IdentifierConfType, epi_identifierConfType, kIdentifierConfTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_GalleryType, epi_galleryType, kGalleryTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_ScanType, epi_scanType, kScanTable)
EPI_DEFINE_ENUM_FUNCTIONS(epi_ImageSectionType, epi_imageSectionType, kImageSectionTable)

#undef EPI_TABLE
#undef EPI_DEFINE_ENUM_FUNCTIONS
