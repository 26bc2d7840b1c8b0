/*
 * Builds the vcv module's class table, a factory for its creatable rows and two once-only entry
 * points. vcv_init first runs the epi and vbs initializations and then vcv_classRegistryInit,
 * which registers the table and vcv_create under library 0x42E. Each entry point runs through its
 * own ebs_InitOnce object. vcv_create builds seven of the twelve rows and passes every other id to
 * ebs_refuseCreation together with the rows listed as not creatable.
 */
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vcv/ConverterModule.h"
#include "vision/zendrik_legacy/vcv/ConverterPluginModule.h"
#include "vision/zendrik_legacy/vcv/FvcCatArr.h"
#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"
#include "vision/zendrik_legacy/vcv/ScoredCue.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"

// Each row's id is the library number 0x42E followed by the row index, and vcv_create switches on
// these same ids.
ebs_ClassId vcv_classIdArrG[] = {
    ebs_ClassId(0x42E000, "vcv_NoClass", "vcv_NoClass"),
    ebs_ClassId(0x42E001, "vcv_CueCreator", "ebs_Object"),
    ebs_ClassId(0x42E002, "vcv_ConverterModule", "epi_Module"),
    ebs_ClassId(0x42E003, "vcv_FeatureVectorCreator", "ebs_Object"),
    ebs_ClassId(0x42E004, "vcv_FvcCatArr", "vcv_FeatureVectorCreator"),
    ebs_ClassId(0x42E005, "vcv_ModelManager", "ebs_Object"),
    ebs_ClassId(0x42E006, "vcv_ScoredCue", "evc_Cue"),
    ebs_ClassId(0x42E007, "vcv_Model", "evc_Cue"),
    ebs_ClassId(0x42E008, "vcv_SdkCue", "evc_Cue"),
    ebs_ClassId(0x42E009, "vcv_SdkCueRelator", "evc_Relator"),
    ebs_ClassId(0x42E00A, "vcv_ConverterPluginModule", "epi_Module"),
    ebs_ClassId(0x42E00B, "vcv_RelatorPluginRelator", "evc_Relator"),
};

namespace {

// Counts the table rows; the static_assert makes a build fail if a row is added or removed without
// updating this check.
constexpr int32 kNumberOfClasses = sizeof(vcv_classIdArrG) / sizeof(vcv_classIdArrG[0]);
static_assert(kNumberOfClasses == 12, "rows of the vcv class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 3, 5, 7};

// There are two separate guards so that vcv_classRegistryInit can be called on its own and can
// also be reached from vcv_init without registering the table twice.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x42E, vcv_classIdArrG, kNumberOfClasses, &vcv_create); }

// The libraries this module depends on are initialized before its own table is registered.
void initModule() {
  epi_init();
  vbs_init();
  vcv_classRegistryInit();
}

}  // namespace

int32 vcv_numberOfClasses() { return kNumberOfClasses; }

// Rows 2, 4, 6, 8, 9, 10 and 11 are created here. Rows 1, 3, 5 and 7, plus the placeholder row 0,
// are listed as not creatable.
ebs_Object* vcv_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x42E002:
      return new vcv_ConverterModule();
    case 0x42E004:
      return new vcv_FvcCatArr();
    case 0x42E006:
      return new vcv_ScoredCue();
    case 0x42E008:
      return new vcv_SdkCue();
    case 0x42E009:
      return new vcv_SdkCueRelator();
    case 0x42E00A:
      return new vcv_ConverterPluginModule();
    case 0x42E00B:
      return new vcv_RelatorPluginRelator();
    default:
      break;
  }
  // Any id not matched by the switch, whether a listed row or an unknown id, is passed on together
  // with the table and the not-creatable list.
  ebs_refuseCreation("ebs_Object* vcv_create( uint32 classIdA )", vcv_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vcv_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vcv_init() { initOnceG.run(&initModule); }
