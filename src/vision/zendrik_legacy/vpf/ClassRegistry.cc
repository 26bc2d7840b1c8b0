/*
 * Defines the vpf class table, the factory handed to vbs_registerLib for building objects by id,
 * and the guarded start-up that registers them. Each class id is 0x41C000 plus the row's position
 * in the table, and both vpf_create and the accessors in ClassRows.h depend on that position.
 * vpf_init starts vbf first and then registers the table, and each of these two steps has its own
 * ebs_InitOnce.
 */
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"

#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vpf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vpf/EigenShapeMap.h"
#include "vision/zendrik_legacy/vpf/LocalDetector.h"
#include "vision/zendrik_legacy/vpf/LocalScanner.h"
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"
#include "vision/zendrik_legacy/vpf/PoseFeature.h"
#include "vision/zendrik_legacy/vpf/PyramidSatDetector.h"
#include "vision/zendrik_legacy/vpf/PyramidSatFeature.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"
#include "vision/zendrik_legacy/vpf/RollEstimator.h"
#include "vision/zendrik_legacy/vpf/Sample.h"
#include "vision/zendrik_legacy/vpf/SatDetector.h"
#include "vision/zendrik_legacy/vpf/SatFeature.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"
#include "vision/zendrik_legacy/vpf/ScanDetector.h"
#include "vision/zendrik_legacy/vpf/Scanner.h"
#include "vision/zendrik_legacy/vpf/Sequence.h"
#include "vision/zendrik_legacy/vpf/SpectrumFeatures.h"

// Columns are id, name and registered base name, and row 0 names itself as its own base. The low
// 12 bits of each id equal its index: vpf_RectFeature is 0x41C009 and sits at index 9. Moving a
// row breaks that match.
ebs_ClassId vpf_classIdArrG[] = {
    ebs_ClassId(0x41C000, "vpf_NoClass", "vpf_NoClass"),
    ebs_ClassId(0x41C001, "vpf_Feature", "ebs_Object"),
    ebs_ClassId(0x41C002, "vpf_Sequence", "vpf_Feature"),
    ebs_ClassId(0x41C003, "vpf_LogisticFeature", "vpf_Feature"),
    ebs_ClassId(0x41C004, "vpf_Sample", "ebs_Object"),
    ebs_ClassId(0x41C005, "vpf_Scanner", "ebs_Object"),
    ebs_ClassId(0x41C006, "vpf_ScanDetector", "vde_Detector"),
    ebs_ClassId(0x41C007, "vpf_PixelFeature", "vpf_Feature"),
    ebs_ClassId(0x41C008, "vpf_NdpFeature", "vpf_Feature"),
    ebs_ClassId(0x41C009, "vpf_RectFeature", "vpf_Feature"),
    ebs_ClassId(0x41C00A, "vpf_FourierFeature", "vpf_Feature"),
    ebs_ClassId(0x41C00B, "vpf_GlpFeature", "vpf_Feature"),
    ebs_ClassId(0x41C00C, "vpf_SatScanner", "ebs_Object"),
    ebs_ClassId(0x41C00D, "vpf_SatDetector", "vde_Detector"),
    ebs_ClassId(0x41C00E, "vpf_SatFeature", "vpf_Feature"),
    ebs_ClassId(0x41C00F, "vpf_RollEstimator", "ebs_Object"),
    ebs_ClassId(0x41C010, "vpf_LocalScanner", "ebs_Object"),
    ebs_ClassId(0x41C011, "vpf_LocalDetector", "vde_LocalDetector"),
    ebs_ClassId(0x41C012, "vpf_CompactRectFeature", "vpf_Feature"),
    ebs_ClassId(0x41C013, "vpf_PyramidSatFeature", "vpf_Feature"),
    ebs_ClassId(0x41C014, "vpf_PoseFeature", "vpf_Feature"),
    ebs_ClassId(0x41C015, "vpf_PyramidSatDetector", "ebs_Object"),
    ebs_ClassId(0x41C016, "vpf_EigenShapeMap", "egp_SpatialMap"),
};

namespace {

// The count is derived from the array. The static_assert turns any added or removed row into a
// compile error until the 23 is changed to match.
constexpr int32 kNumberOfClasses = sizeof(vpf_classIdArrG) / sizeof(vpf_classIdArrG[0]);
static_assert(kNumberOfClasses == 23, "rows of the vpf class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1};

// These are separate guards because vpf_classRegistryInit may be called directly or through
// initModule, and registration keeps its own guard either way.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Registers all 23 rows under library code 0x41C, with vpf_create as their factory.
void registerTable() { vbs_registerLib(0x41C, vpf_classIdArrG, kNumberOfClasses, &vpf_create); }

void initModule() {
  vbf_init();
  vpf_classRegistryInit();
}

}  // namespace

int32 vpf_numberOfClasses() { return kNumberOfClasses; }

// Each case id 0x41C0nn builds the class of row nn, for rows 2 through 22. An unmatched id leaves
// the switch.
ebs_Object* vpf_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x41C002:
      return new vpf_Sequence();
    case 0x41C003:
      return new vpf_LogisticFeature();
    case 0x41C004:
      return new vpf_Sample();
    case 0x41C005:
      return new vpf_Scanner();
    case 0x41C006:
      return new vpf_ScanDetector();
    case 0x41C007:
      return new vpf_PixelFeature();
    case 0x41C008:
      return new vpf_NdpFeature();
    case 0x41C009:
      return new vpf_RectFeature();
    case 0x41C00A:
      return new vpf_FourierFeature();
    case 0x41C00B:
      return new vpf_GlpFeature();
    case 0x41C00C:
      return new vpf_SatScanner();
    case 0x41C00D:
      return new vpf_SatDetector();
    case 0x41C00E:
      return new vpf_SatFeature();
    case 0x41C00F:
      return new vpf_RollEstimator();
    case 0x41C010:
      return new vpf_LocalScanner();
    case 0x41C011:
      return new vpf_LocalDetector();
    case 0x41C012:
      return new vpf_CompactRectFeature();
    case 0x41C013:
      return new vpf_PyramidSatFeature();
    case 0x41C014:
      return new vpf_PoseFeature();
    case 0x41C015:
      return new vpf_PyramidSatDetector();
    case 0x41C016:
      return new vpf_EigenShapeMap();
    default:
      break;
  }
  // Any id not built above reaches ebs_refuseCreation along with the table and kNotCreatable.
  // kNotCreatable marks rows 0 and 1 (vpf_NoClass, vpf_Feature), the only two rows without a case.
  // For example, 0x41C001 or an id from another library ends up here.
  ebs_refuseCreation("ebs_Object* vpf_create( uint32 classIdA )", vpf_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vpf_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vpf_init() { initOnceG.run(&initModule); }
