/*
 * Declares the class table of library 0x42A, the factory that creates the module's objects, and
 * once-only initialisation. Each table row pairs an id with a class name and a base name.
 * vcl_create builds the creatable classes and passes every other id to ebs_refuseCreation.
 * vcl_init starts the libraries this one depends on and then registers the table; each step is
 * guarded so it runs only once.
 */
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"

#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"
#include "vision/zendrik_legacy/vcl/MultiBinClassifier.h"
#include "vision/zendrik_legacy/vcl/MultiClassifierModule.h"
#include "vision/zendrik_legacy/vcl/ScorerModule.h"

// The row at index i has id 0x42A000+i; other files look rows up by position, so rows must not be
// reordered or removed.
ebs_ClassId vcl_classIdArrG[] = {
    ebs_ClassId(0x42A000, "vcl_NoClass", "vcl_NoClass"),
    ebs_ClassId(0x42A001, "vcl_BinClassifier", "ebs_Object"),
    ebs_ClassId(0x42A002, "vcl_BinClassifierModule", "epi_Module"),
    ebs_ClassId(0x42A003, "vcl_MultiClassifier", "ebs_Object"),
    ebs_ClassId(0x42A004, "vcl_MultiClassifierModule", "epi_Module"),
    ebs_ClassId(0x42A005, "vcl_Switch", "ebs_Object"),
    ebs_ClassId(0x42A006, "vcl_BinSwitch", "vcl_Switch"),
    ebs_ClassId(0x42A007, "vcl_ScorerModule", "epi_Module"),
    ebs_ClassId(0x42A008, "vcl_MultiBinClassifier", "vcl_BinClassifier"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vcl_classIdArrG) / sizeof(vcl_classIdArrG[0]);
static_assert(kNumberOfClasses == 9, "rows of the vcl class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 3, 5};

ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x42A, vcl_classIdArrG, kNumberOfClasses, &vcl_create); }

// The dependency libraries are initialised before this library's own table is registered.
void initModule() {
  epi_init();
  vde_init();
  vbs_init();
  vcl_classRegistryInit();
}

}  // namespace

int32 vcl_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vcl_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x42A002:
      return new vcl_BinClassifierModule();
    case 0x42A004:
      return new vcl_MultiClassifierModule();
    case 0x42A006:
      return new vcl_BinSwitch();
    case 0x42A007:
      return new vcl_ScorerModule();
    case 0x42A008:
      return new vcl_MultiBinClassifier();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* vcl_create( uint32 classIdA )", vcl_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

// A separate guard lets the table be registered without a full vcl_init, and it still registers
// only once when vcl_init later calls this.
void vcl_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vcl_init() { initOnceG.run(&initModule); }
