/*
 * Registers the image neural network module's classes with the class registry and builds their
 * objects by id. The table vin_classIdArrG is the single list of rows: ClassRows.h indexes it by
 * position, vin_create maps each id to a constructor, and kNotCreatable names the rows vin_create
 * must refuse. vin_init first starts the modules this one builds on and then registers the table.
 * Two separate once-guards let vin_classRegistryInit be called on its own as well as from
 * vin_init, and the table is registered only once either way.
 */
#include "vision/zendrik_legacy/vin/ClassRegistry.h"

#include "vision/zendrik_legacy/vin/ActivationLayers.h"
#include "vision/zendrik_legacy/vin/ConvPoolLayer.h"
#include "vision/zendrik_legacy/vin/Feature.h"
#include "vision/zendrik_legacy/vin/FullLayer.h"
#include "vision/zendrik_legacy/vin/HmsTracer.h"
#include "vision/zendrik_legacy/vin/ImageArr.h"
#include "vision/zendrik_legacy/vin/Int8NetDetector.h"
#include "vision/zendrik_legacy/vin/MaxPoolLayer.h"
#include "vision/zendrik_legacy/vin/NetStack.h"
#include "vision/zendrik_legacy/vin/NetTracer.h"
#include "vision/zendrik_legacy/vin/NormLayer.h"
#include "vision/zendrik_legacy/vin/TileMergeTracers.h"
#include "vision/zendrik_legacy/vin/TracerSequence.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"

// Row i carries id 0x432000 + i, so position and id move together: row 17 is 0x432011,
// vin_Feature. Each row gives the class name and then the name of its registered base.
ebs_ClassId vin_classIdArrG[] = {
    ebs_ClassId(0x432000, "vin_NoClass", "vin_NoClass"),
    ebs_ClassId(0x432001, "vin_ImageSize", "ebs_Object"),
    ebs_ClassId(0x432002, "vin_Region", "ebs_Object"),
    ebs_ClassId(0x432003, "vin_Image", "eim_FloatImage"),
    ebs_ClassId(0x432004, "vin_ImageArr", "ebs_Object"),
    ebs_ClassId(0x432005, "vin_Net", "ets_VectorMap"),
    ebs_ClassId(0x432006, "vin_NetStack", "vin_Net"),
    ebs_ClassId(0x432007, "vin_BiasedFermiLayer", "vin_Net"),
    ebs_ClassId(0x432008, "vin_BiasedTanhLayer", "vin_Net"),
    ebs_ClassId(0x432009, "vin_BundledConvLayer", "vin_Net"),
    ebs_ClassId(0x43200A, "vin_BundledConvPoolFwdLayer", "vin_Net"),
    ebs_ClassId(0x43200B, "vin_BundledMaxPoolLayer", "vin_Net"),
    ebs_ClassId(0x43200C, "vin_BundledNormLayer", "vin_Net"),
    ebs_ClassId(0x43200D, "vin_ClinActLayer", "vin_Net"),
    ebs_ClassId(0x43200E, "vin_FullLayer", "vin_Net"),
    ebs_ClassId(0x43200F, "vin_RlinActLayer", "vin_Net"),
    ebs_ClassId(0x432010, "vin_TanhLayer", "vin_Net"),
    ebs_ClassId(0x432011, "vin_Feature", "vlf_Feature"),
    ebs_ClassId(0x432012, "vin_Int8Image", "ebs_Object"),
    ebs_ClassId(0x432013, "vin_Int8ImageArr", "ebs_Object"),
    ebs_ClassId(0x432014, "vin_Int8Net", "ebs_Object"),
    ebs_ClassId(0x432015, "vin_Int8NetStack", "vin_Int8Net"),
    ebs_ClassId(0x432016, "vin_BiasedTanhInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x432017, "vin_BundledConvInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x432018, "vin_BundledConvPoolInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x432019, "vin_BundledMaxPoolInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x43201A, "vin_BundledNormInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x43201B, "vin_ClinActInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x43201C, "vin_FullInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x43201D, "vin_Int8Feature", "vlf_Feature"),
    ebs_ClassId(0x43201E, "vin_RlinActInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x43201F, "vin_TanhInt8Layer", "vin_Int8Net"),
    ebs_ClassId(0x432020, "vin_NetTracer", "vlf_Tracer"),
    ebs_ClassId(0x432021, "vin_TracerSequence", "vlf_Tracer"),
    ebs_ClassId(0x432022, "vin_TileMergeScanTracer", "vlf_Tracer"),
    ebs_ClassId(0x432023, "vin_TileMergeScanInt8Tracer", "vlf_Tracer"),
    ebs_ClassId(0x432024, "vin_Int8NetDetector", "vtp_Detector"),
    ebs_ClassId(0x432025, "vin_HmsTracer", "vlf_Tracer"),
    ebs_ClassId(0x432026, "vin_HmsTileMergeScanInt8Tracer", "vlf_Tracer"),
};

namespace {

// Derived from the array, so the count follows the initializer. The static_assert below stops a
// row being added or removed silently, because ClassRows.h reads fixed positions up to 38.
constexpr int32 kNumberOfClasses = sizeof(vin_classIdArrG) / sizeof(vin_classIdArrG[0]);
static_assert(kNumberOfClasses == 39, "rows of the vin class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 5, 20};

ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Registers the table under library number 0x432 with vin_create as the factory for its ids.
void registerTable() { vbs_registerLib(0x432, vin_classIdArrG, kNumberOfClasses, &vin_create); }

// The modules started here include those that own the base classes named in the table
// (eim_FloatImage, ets_VectorMap, vlf_Feature, vlf_Tracer). They start before this table is
// registered in the last step.
void initModule() {
  eim_init();
  enn_init();
  ets_init();
  vbs_init();
  vlf_init();
  vin_classRegistryInit();
}

}  // namespace

int32 vin_numberOfClasses() { return kNumberOfClasses; }

// Gives each creatable id a new object of its class. Any other value falls to the default branch,
// including the three rows in kNotCreatable and ids outside 0x432000 to 0x432026.
ebs_Object* vin_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x432001:
      return new vin_ImageSize();
    case 0x432002:
      return new vin_Region();
    case 0x432003:
      return new vin_Image();
    case 0x432004:
      return new vin_ImageArr();
    case 0x432006:
      return new vin_NetStack();
    case 0x432007:
      return new vin_BiasedFermiLayer();
    case 0x432008:
      return new vin_BiasedTanhLayer();
    case 0x432009:
      return new vin_BundledConvLayer();
    case 0x43200A:
      return new vin_BundledConvPoolFwdLayer();
    case 0x43200B:
      return new vin_BundledMaxPoolLayer();
    case 0x43200C:
      return new vin_BundledNormLayer();
    case 0x43200D:
      return new vin_ClinActLayer();
    case 0x43200E:
      return new vin_FullLayer();
    case 0x43200F:
      return new vin_RlinActLayer();
    case 0x432010:
      return new vin_TanhLayer();
    case 0x432011:
      return new vin_Feature();
    case 0x432012:
      return new vin_Int8Image();
    case 0x432013:
      return new vin_Int8ImageArr();
    case 0x432015:
      return new vin_Int8NetStack();
    case 0x432016:
      return new vin_BiasedTanhInt8Layer();
    case 0x432017:
      return new vin_BundledConvInt8Layer();
    case 0x432018:
      return new vin_BundledConvPoolInt8Layer();
    case 0x432019:
      return new vin_BundledMaxPoolInt8Layer();
    case 0x43201A:
      return new vin_BundledNormInt8Layer();
    case 0x43201B:
      return new vin_ClinActInt8Layer();
    case 0x43201C:
      return new vin_FullInt8Layer();
    case 0x43201D:
      return new vin_Int8Feature();
    case 0x43201E:
      return new vin_RlinActInt8Layer();
    case 0x43201F:
      return new vin_TanhInt8Layer();
    case 0x432020:
      return new vin_NetTracer();
    case 0x432021:
      return new vin_TracerSequence();
    case 0x432022:
      return new vin_TileMergeScanTracer();
    case 0x432023:
      return new vin_TileMergeScanInt8Tracer();
    case 0x432024:
      return new vin_Int8NetDetector();
    case 0x432025:
      return new vin_HmsTracer();
    case 0x432026:
      return new vin_HmsTileMergeScanInt8Tracer();
    default:
      break;
  }
  // The refusal receives the whole table and the non-creatable row indices along with the rejected
  // id, so it can tell a known but abstract row apart from an unknown id.
  ebs_refuseCreation("ebs_Object* vin_create( uint32 classIdA )", vin_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

// Guarded separately from vin_init, so a direct call and the call made inside initModule register
// the table only once.
void vin_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// The first call runs initModule, which in turn calls vin_classRegistryInit.
void vin_init() { initOnceG.run(&initModule); }
