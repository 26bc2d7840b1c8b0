/*
 * Builds the colour module's 18-row class table and its factory. Row i holds id 0x427000 + i, and
 * its registered base must be a class already known by then. vcf_create maps each creatable id to
 * a new default-constructed object. Every other id goes to ebs_refuseCreation together with the
 * list of rows the module never creates. vcf_init starts the detector module and then registers
 * this table under library 0x427, each step once per process.
 */
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"

#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vcf/AngleMap.h"
#include "vision/zendrik_legacy/vcf/ChannelArr.h"
#include "vision/zendrik_legacy/vcf/Image3C.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Patch.h"
#include "vision/zendrik_legacy/vcf/PatchSize.h"
#include "vision/zendrik_legacy/vcf/PrecisionDetector.h"
#include "vision/zendrik_legacy/vcf/QuadFeature.h"
#include "vision/zendrik_legacy/vcf/RectFeature.h"
#include "vision/zendrik_legacy/vcf/Sequence.h"
#include "vision/zendrik_legacy/vcf/Specs.h"
#include "vision/zendrik_legacy/vcf/WaveFeature.h"

ebs_ClassId vcf_classIdArrG[] = {
    ebs_ClassId(0x427000, "vcf_NoClass", "vcf_NoClass"),
    ebs_ClassId(0x427001, "vcf_RectData", "vcf_NoClass"),
    ebs_ClassId(0x427002, "vcf_QuadData", "vcf_NoClass"),
    ebs_ClassId(0x427003, "vcf_WaveData", "vcf_NoClass"),
    ebs_ClassId(0x427004, "vcf_Patch", "ebs_Object"),
    ebs_ClassId(0x427005, "vcf_Opinion", "ebs_Object"),
    ebs_ClassId(0x427006, "vcf_Feature", "ebs_Object"),
    ebs_ClassId(0x427007, "vcf_Sequence", "vcf_Feature"),
    ebs_ClassId(0x427008, "vcf_Specs", "ebs_Object"),
    ebs_ClassId(0x427009, "vcf_RectFeature", "vcf_Feature"),
    ebs_ClassId(0x42700A, "vcf_QuadFeature", "vcf_Feature"),
    ebs_ClassId(0x42700B, "vcf_WaveFeature", "vcf_Feature"),
    ebs_ClassId(0x42700C, "vcf_PatchSize", "ebs_Object"),
    ebs_ClassId(0x42700D, "vcf_ChannelArr", "ebs_Object"),
    ebs_ClassId(0x42700E, "vcf_AngleMap", "ebs_Object"),
    ebs_ClassId(0x42700F, "vcf_PatchBuf", "ebs_Object"),
    ebs_ClassId(0x427010, "vcf_PrecisionDetector", "vde_Detector"),
    ebs_ClassId(0x427011, "vcf_Image3C", "ebs_Object"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vcf_classIdArrG) / sizeof(vcf_classIdArrG[0]);
// The test checks the same count, so a new row needs this number, the test's row list and the
// factory kept in step.
static_assert(kNumberOfClasses == 18, "rows of the vcf class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 3, 6};

ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Library 0x427 selects row 39 of branch 1; the factory is stored with the table for later
// creation by id.
void registerTable() { vbs_registerLib(0x427, vcf_classIdArrG, kNumberOfClasses, &vcf_create); }

void initModule() {
  // The detector module is started before this table is registered; the test checks afterwards
  // that its class 0x41F002 exists, since row 16 names vde_Detector as base.
  vde_init();
  vcf_classRegistryInit();
}

}  // namespace

int32 vcf_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vcf_create(uint32 classIdA) {
  // The cases cover rows 4, 5 and 7 to 17; rows 0 to 3 and 6 fall to the default, exactly the rows
  // listed in kNotCreatable.
  switch (classIdA) {
    case 0x427004:
      return new vcf_Patch();
    case 0x427005:
      return new vcf_Opinion();
    case 0x427007:
      return new vcf_Sequence();
    case 0x427008:
      return new vcf_Specs();
    case 0x427009:
      return new vcf_RectFeature();
    case 0x42700A:
      return new vcf_QuadFeature();
    case 0x42700B:
      return new vcf_WaveFeature();
    case 0x42700C:
      return new vcf_PatchSize();
    case 0x42700D:
      return new vcf_ChannelArr();
    case 0x42700E:
      return new vcf_AngleMap();
    case 0x42700F:
      return new vcf_PatchBuf();
    case 0x427010:
      return new vcf_PrecisionDetector();
    case 0x427011:
      return new vcf_Image3C();
    default:
      break;
  }
  // Any id not matched above comes here with the table and the never-created rows. Examples are
  // 0x427006 (vcf_Feature, row 6) and 0x427012, one past the last row.
  ebs_refuseCreation("ebs_Object* vcf_create( uint32 classIdA )", vcf_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vcf_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vcf_init() { initOnceG.run(&initModule); }
