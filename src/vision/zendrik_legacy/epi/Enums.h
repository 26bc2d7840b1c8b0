// The pipeline's enumerations: modes and kinds that module files name.
//
// Each enumeration is a 32-bit type with four operations: epi_name gives the
// "epi_" name of a value (a value outside the table raises ert_Error "...:
// unhandled type value '%lu'"); the parse function (the type's name with a
// lower-case first letter) takes the "epi_" name or the short name, exactly
// and whole ("...: could not parse '%s'" otherwise); operator<< writes the
// "epi_" name to a text stream and the 4 raw bytes to a binary one; operator>>
// reads one word from a text stream and parses it, or 4 raw bytes (not
// checked) from a binary one. Module files written here always carry the
// "epi_" names.
#ifndef VISION_ZENDRIK_LEGACY_EPI_ENUMS_H_
#define VISION_ZENDRIK_LEGACY_EPI_ENUMS_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// Pixel layouts of the planes handed to the carrier (no short names).
enum epi_ImageFormatType : int32 {
  epi_GRAY_BYTE = 1,
  epi_RGB_BYTE = 2,
  epi_YUV_420_888_NATIVE = 3,
  epi_YUV_444_888_NATIVE = 4,
  epi_YUV_420_888_NV21 = 5,
  epi_YUV_444_888_NV21 = 6,
};

// What a module does with carriers.
enum epi_DataFlowType : int32 {
  epi_DATA_SOURCE = 1,
  epi_DATA_SINK = 2,
  epi_DATA_PROCESS = 3,
  epi_DATA_CONTAINER = 4,
};

// What a converter does when its input is unusable.
enum epi_ActionType : int32 {
  epi_WAIVE = 1,
  epi_ENFORCE = 2,
  epi_FALLBACK = 3,
};

enum epi_OutputStorageType : int32 {
  epi_REPLACE_GRAPH = 1,
  epi_COND_REPLACE_GRAPH = 2,
  epi_INSERT_INTO_GRAPH = 3,
  epi_ADD_TO_LIST = 4,
  epi_REPOSITION_GRAPH = 5,
};

// How a module list runs its members.
enum epi_ModuleListMode : int32 {
  epi_SEQUENTIAL_PROCESSING = 1,
  epi_SELECT_HIGHEST_CONFIDENCE = 2,
  epi_SELECT_FIRST_APPROVAL = 3,
  epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT = 4,
};

enum epi_FeatureTrackerMode : int32 {
  epi_STD_DISPARITY = 1,
  epi_PYR_DISPARITY = 2,
};

enum epi_MotionCorMode : int32 {
  epi_STD_MOMENTUM = 1,
  epi_FLX_MOMENTUM = 2,
};

enum epi_PoseEstMode : int32 {
  epi_LINEAR_RANSAC = 1,
};

enum epi_CopyActionType : int32 {
  epi_COPY = 1,
  epi_REFERENCE = 2,
};

enum epi_IdentifierConfType : int32 {
  epi_BEST_SIM = 1,
  epi_DISTRIBUTED_SIM = 2,
};

enum epi_GalleryType : int32 {
  epi_ALBUM_GALLERY = 1,
  epi_REFERENCE_GALLERY = 2,
};

// The only enumeration that starts at 0 (no short names).
enum epi_ScanType : int32 {
  epi_SCAN_DETECT = 0,
  epi_SCAN_JET_NET = 1,
  epi_SCAN_JET_NET_ARR = 2,
  epi_SCAN_JET = 3,
  epi_SCAN_JET_ARR = 4,
  epi_SCAN_JET_NET_GRAPH = 5,
  epi_SCAN_JET_NET_GRAPH_ARR = 6,
  epi_SCAN_JET_GRAPH = 7,
  epi_SCAN_JET_GRAPH_MATCH = 8,
  epi_SCAN_JET_GRAPH_ARR = 9,
  epi_SCAN_JET_GRAPH_MATCH_ARR = 10,
  epi_SCAN_CUE = 11,
  epi_SCAN_CUE_ARR = 12,
  epi_SCAN_CUE_GRAPH = 13,
  epi_SCAN_CUE_GRAPH_ARR = 14,
  epi_SCAN_CUE_GRAPH_MATCH = 15,
  epi_SCAN_CUE_GRAPH_MATCH_ARR = 16,
};

// Which part of the image a converter works on.
enum epi_ImageSectionType : int32 {
  epi_SMOOTH_GRAPH_BOUNDING_BOX = 1,
  epi_GRAPH_BOUNDING_BOX = 2,
  epi_BOUNDING_BOX = 3,
  epi_WHOLE_IMAGE = 4,
  epi_BOUNDING_POLYGON = 5,
  epi_POI_BOUNDING_BOX = 6,
};

#define EPI_DECLARE_ENUM_FUNCTIONS(Type, parseFunction)        \
  const char* epi_name(Type valueA);                           \
  Type parseFunction(const char* nameA);                       \
  esm_OutStream& operator<<(esm_OutStream& outA, Type valueA); \
  esm_InStream& operator>>(esm_InStream& inA, Type& valueA)

EPI_DECLARE_ENUM_FUNCTIONS(epi_ImageFormatType, epi_imageFormatType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_DataFlowType, epi_dataFlowType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_ActionType, epi_actionType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_OutputStorageType, epi_outputStorageType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_ModuleListMode, epi_moduleListMode);
EPI_DECLARE_ENUM_FUNCTIONS(epi_FeatureTrackerMode, epi_featureTrackerMode);
EPI_DECLARE_ENUM_FUNCTIONS(epi_MotionCorMode, epi_motionCorMode);
EPI_DECLARE_ENUM_FUNCTIONS(epi_PoseEstMode, epi_poseEstMode);
EPI_DECLARE_ENUM_FUNCTIONS(epi_CopyActionType, epi_copyActionType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_IdentifierConfType, epi_identifierConfType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_GalleryType, epi_galleryType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_ScanType, epi_scanType);
EPI_DECLARE_ENUM_FUNCTIONS(epi_ImageSectionType, epi_imageSectionType);

#endif  // VISION_ZENDRIK_LEGACY_EPI_ENUMS_H_
