/*
 * Holds the v_FaceRec class table, the factory that turns a class id into a new object, and two
 * once-guarded start-up routines. vfr_init runs initModule a single time, which starts the modules
 * this one builds on and then calls vfr_classRegistryInit. That call runs registerTable a single
 * time, handing the table, its row count and vfr_create to vbs_registerLib under library 0x401.
 * vfr_create builds one of the module's concrete classes, or passes the id on to
 * ebs_refuseCreation. Other vfr files read rows of the table by their position.
 */
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vfr/AdvancedConverter.h"
#include "vision/zendrik_legacy/vfr/ClusterRelators.h"
#include "vision/zendrik_legacy/vfr/Converter.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"
#include "vision/zendrik_legacy/vfr/FusedCue.h"
#include "vision/zendrik_legacy/vfr/GaborCreator.h"
#include "vision/zendrik_legacy/vfr/GradPhaseCreator.h"
#include "vision/zendrik_legacy/vfr/GroupRelator.h"
#include "vision/zendrik_legacy/vfr/HighResCreator.h"
#include "vision/zendrik_legacy/vfr/LiveCheckModule.h"
#include "vision/zendrik_legacy/vfr/MultiPoseFaceDetector.h"
#include "vision/zendrik_legacy/vfr/QualityFilter.h"
#include "vision/zendrik_legacy/vfr/RetiredRelators.h"
#include "vision/zendrik_legacy/vfr/SdkRelator.h"
#include "vision/zendrik_legacy/vfr/SivCue.h"
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"
#include "vision/zendrik_legacy/vfr/ToolkitGraphCreator.h"
#include "vision/zendrik_legacy/vfr/VbfFaceFinder.h"
#include "vision/zendrik_legacy/vfr/VbfLandmarker.h"
#include "vision/zendrik_legacy/vfr/VdeFaceFinder.h"
#include "vision/zendrik_legacy/vfr/VdeLandmarker.h"

// Row n holds class id 0x401000 + n (row 0x26 is 0x401026, vfr_AdvancedConverter). ClassRows.h and
// kNotCreatable depend on that, so a new class goes at the end and no row may be removed or moved.
// The third column names the registered base of each class.
ebs_ClassId vfr_classIdArrG[] = {
    ebs_ClassId(0x401000, "vfr_NoClass", "vfr_NoClass"),
    ebs_ClassId(0x401001, "vfr_VdeFaceFinder", "epi_Module"),
    ebs_ClassId(0x401002, "vfr_BckImgMDC", "epi_Module"),
    ebs_ClassId(0x401003, "vfr_DifImgMDC", "epi_Module"),
    ebs_ClassId(0x401004, "vfr_LinearLightCor", "epi_Module"),
    ebs_ClassId(0x401005, "vfr_ObjectSizeFilter", "epi_Module"),
    ebs_ClassId(0x401006, "vfr_SivCue", "evc_Cue"),
    ebs_ClassId(0x401007, "vfr_PoiMarker", "epi_Module"),
    ebs_ClassId(0x401008, "vfr_IdCueCollectionRelator", "evc_CueCollectionRelator"),
    ebs_ClassId(0x401009, "vfr_Identifier", "vfr_NoClass"),
    ebs_ClassId(0x40100A, "vfr_Verifier", "vfr_NoClass"),
    ebs_ClassId(0x40100B, "vfr_ToolkitGraphCreator", "epi_Module"),
    ebs_ClassId(0x40100C, "vfr_VbfLandmarker", "epi_Module"),
    ebs_ClassId(0x40100D, "vfr_VdeLandmarker", "epi_Module"),
    ebs_ClassId(0x40100E, "vfr_InterlaceMotionCor", "epi_Module"),
    ebs_ClassId(0x40100F, "vfr_FaceFinder", "epi_Module"),
    ebs_ClassId(0x401010, "vfr_ExperimentalConverter", "epi_Module"),
    ebs_ClassId(0x401011, "vfr_DispCueArrThrIndexRelator", "evc_DispSimRelator"),
    ebs_ClassId(0x401012, "vfr_RangePoiScanner", "epi_Module"),
    ebs_ClassId(0x401013, "vfr_AbsFocusSpcCueImg", "evc_CueImage"),
    ebs_ClassId(0x401014, "vfr_AbsPyrFocusSpcCueImg", "evc_CueImage"),
    ebs_ClassId(0x401015, "vfr_Converter", "epi_Module"),
    ebs_ClassId(0x401016, "vfr_LiveCheckModule", "epi_Module"),
    ebs_ClassId(0x401017, "vfr_GroupCue", "evc_CueCollection"),
    ebs_ClassId(0x401018, "vfr_GroupRelator", "evc_Relator"),
    ebs_ClassId(0x401019, "vfr_CpsCue", "evc_CueCollection"),
    ebs_ClassId(0x40101A, "vfr_CscCue", "evc_CueCollection"),
    ebs_ClassId(0x40101B, "vfr_ExperimentalCue", "evc_Cue"),
    ebs_ClassId(0x40101C, "vfr_ExperimentalRelator", "evc_Relator"),
    ebs_ClassId(0x40101D, "vfr_FusedConverter", "epi_Module"),
    ebs_ClassId(0x40101E, "vfr_FusedCue", "evc_Cue"),
    ebs_ClassId(0x40101F, "vfr_FusedRelator", "evc_Relator"),
    ebs_ClassId(0x401020, "vfr_QualityFilter", "epi_Module"),
    ebs_ClassId(0x401021, "vfr_FeatureVectorCreator", "vcv_FeatureVectorCreator"),
    ebs_ClassId(0x401022, "vfr_GaborFeatureVectorCreator", "vfr_FeatureVectorCreator"),
    ebs_ClassId(0x401023, "vfr_DirectFeatureVectorCreator", "vfr_FeatureVectorCreator"),
    ebs_ClassId(0x401024, "vfr_FeatureVectorCreatorArr", "vfr_FeatureVectorCreator"),
    ebs_ClassId(0x401025, "vfr_HighResFeatureVectorCreator", "vfr_FeatureVectorCreator"),
    ebs_ClassId(0x401026, "vfr_AdvancedConverter", "epi_Module"),
    ebs_ClassId(0x401027, "vfr_CascadeRelator", "evc_Relator"),
    ebs_ClassId(0x401028, "vfr_FermiRelator", "evc_Relator"),
    ebs_ClassId(0x401029, "vfr_DummyRelator", "evc_Relator"),
    ebs_ClassId(0x40102A, "vfr_ScalarMapRelator", "evc_Relator"),
    ebs_ClassId(0x40102B, "vfr_ConfCue", "evc_Cue"),
    ebs_ClassId(0x40102C, "vfr_ConfConverter", "epi_Module"),
    ebs_ClassId(0x40102D, "vfr_DistanceRelator", "evc_Relator"),
    ebs_ClassId(0x40102E, "vfr_VbfFaceFinder", "epi_Module"),
    ebs_ClassId(0x40102F, "vfr_MirrorConverter", "epi_Module"),
    ebs_ClassId(0x401030, "vfr_MirrorCue", "evc_Cue"),
    ebs_ClassId(0x401031, "vfr_SowGrowClusterRelator", "evc_Relator"),
    ebs_ClassId(0x401032, "vfr_AdvancedSowGrowRelator", "evc_Relator"),
    ebs_ClassId(0x401033, "vfr_MultiPoseFaceDetector", "epi_Module"),
    ebs_ClassId(0x401034, "vfr_SowGrowClusterer", "evc_Clusterer"),
    ebs_ClassId(0x401035, "vfr_StdClusterRelator", "evc_ClusterRelator"),
    ebs_ClassId(0x401036, "vfr_SdkRelator", "evc_Relator"),
    ebs_ClassId(0x401037, "vfr_GradPhaseFeatureVectorCreator", "vfr_FeatureVectorCreator"),
    ebs_ClassId(0x401038, "vfr_SowGrowStampClusterer", "evc_Clusterer"),
    ebs_ClassId(0x401039, "vfr_SimMapClusterRelator", "evc_ClusterRelator"),
};

namespace {

// Derived from the initialiser so that registerTable, vfr_numberOfClasses and ebs_refuseCreation
// all get the same count.
constexpr int32 kNumberOfClasses = sizeof(vfr_classIdArrG) / sizeof(vfr_classIdArrG[0]);
static_assert(kNumberOfClasses == 58, "rows of the vfr class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 2, 3, 4, 5, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 25, 26, 27, 28, 33, 39, 40, 41, 43, 44, 45, 47, 48};

// Guards registerTable on its own, so vfr_classRegistryInit can register the table without
// starting the other modules.
ebs_InitOnce classRegistryOnceG;
// Guards initModule, so repeated vfr_init calls start the dependent modules and register the table
// a single time.
ebs_InitOnce initOnceG;

// The count bounds the rows read from vfr_classIdArrG. vfr_create becomes the library's factory
// for ids of this table.
void registerTable() { vbs_registerLib(0x401, vfr_classIdArrG, kNumberOfClasses, &vfr_create); }

// The other modules start before this table is registered. The last step goes through
// vfr_classRegistryInit, so its separate guard still blocks a second registration if that function
// was also called directly.
void initModule() {
  vbs_init();
  vfs_init();
  vde_init();
  epi_init();
  vbf_init();
  vpf_init();
  vcv_init();
  vfr_classRegistryInit();
}

}  // namespace

// Always 58, as the static_assert pins.
int32 vfr_numberOfClasses() { return kNumberOfClasses; }

// Each of the 29 cases builds a concrete class of the table. The other 29 rows are all listed in
// kNotCreatable, so every row is covered by one of the two. To make a retired row creatable again,
// add a case here and drop its index from kNotCreatable.
ebs_Object* vfr_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x401001:
      return new vfr_VdeFaceFinder();
    case 0x401006:
      return new vfr_SivCue();
    case 0x40100B:
      return new vfr_ToolkitGraphCreator();
    case 0x40100C:
      return new vfr_VbfLandmarker();
    case 0x40100D:
      return new vfr_VdeLandmarker();
    case 0x401015:
      return new vfr_Converter();
    case 0x401016:
      return new vfr_LiveCheckModule();
    case 0x401017:
      return new vfr_GroupCue();
    case 0x401018:
      return new vfr_GroupRelator();
    case 0x40101D:
      return new vfr_FusedConverter();
    case 0x40101E:
      return new vfr_FusedCue();
    case 0x40101F:
      return new vfr_FusedRelator();
    case 0x401020:
      return new vfr_QualityFilter();
    case 0x401022:
      return new vfr_GaborFeatureVectorCreator();
    case 0x401023:
      return new vfr_DirectFeatureVectorCreator();
    case 0x401024:
      return new vfr_FeatureVectorCreatorArr();
    case 0x401025:
      return new vfr_HighResFeatureVectorCreator();
    case 0x401026:
      return new vfr_AdvancedConverter();
    case 0x40102A:
      return new vfr_ScalarMapRelator();
    case 0x40102E:
      return new vfr_VbfFaceFinder();
    case 0x401031:
      return new vfr_SowGrowClusterRelator();
    case 0x401032:
      return new vfr_AdvancedSowGrowRelator();
    case 0x401033:
      return new vfr_MultiPoseFaceDetector();
    case 0x401034:
      return new vfr_SowGrowClusterer();
    case 0x401035:
      return new vfr_StdClusterRelator();
    case 0x401036:
      return new vfr_SdkRelator();
    case 0x401037:
      return new vfr_GradPhaseFeatureVectorCreator();
    case 0x401038:
      return new vfr_SowGrowStampClusterer();
    case 0x401039:
      return new vfr_SimMapClusterRelator();
    default:
      break;
  }
  // Any id without a case ends here, whether a listed row or an id outside the table.
  // ebs_refuseCreation gets the function name, the table with its count, the indices of rows the
  // module does not create and the id that was asked for.
  ebs_refuseCreation("ebs_Object* vfr_create( uint32 classIdA )", vfr_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

// Safe to call again; later calls find the guard already run.
void vfr_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// The only entry point that also starts vbs, vfs, vde, epi, vbf, vpf and vcv.
void vfr_init() { initOnceG.run(&initModule); }
