/*
 * Builds the basic module's class table, which lives in library 0x000, and its creation function,
 * and starts the legacy library. The row index of the table equals the class id. ebs_create builds
 * the classes that have a case and passes every other id to ebs_refuseCreation. Two once-guards
 * cover start-up: ebs_classRegistryInit registers the table alone, and ebs_init first starts the
 * streams and then reaches the same guarded registration and the phase lookups. Whichever of the
 * two runs first, the table is registered once.
 */
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/DoubleArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/FloatArrArr.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/Int64Arr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// Each row's id equals its position, so ebs_OBJECT_ROW 11 is id 0xB. A row is retired by renaming
// it "removed" rather than deleting it, so later ids keep their positions. The base names are
// resolved by name when the table is registered.
ebs_ClassId ebs_classIdArrG[] = {
    ebs_ClassId(0x0, "ebs_NoClass", "ebs_NoClass"),
    ebs_ClassId(0x1, "ebs_AbsPhaseArr", "ebs_Object"),
    ebs_ClassId(0x2, "ebs_BoolArr", "ebs_Object"),
    ebs_ClassId(0x3, "ebs_ByteArr", "ebs_Object"),
    ebs_ClassId(0x4, "ebs_Command", "ebs_NoClass"),
    ebs_ClassId(0x5, "ebs_ComplexArr", "ebs_Object"),
    ebs_ClassId(0x6, "ebs_DoubleArr", "ebs_Object"),
    ebs_ClassId(0x7, "ebs_FloatArr", "ebs_Object"),
    ebs_ClassId(0x8, "ebs_FloatArrArr", "ebs_Object"),
    ebs_ClassId(0x9, "ebs_FloatArrArrArr", "ebs_Object"),
    ebs_ClassId(0xA, "ebs_IntArr", "ebs_Object"),
    ebs_ClassId(0xB, "ebs_Object", "ebs_NoClass"),
    ebs_ClassId(0xC, "ebs_RGBByteArr", "ebs_NoClass"),
    ebs_ClassId(0xD, "ebs_ShortArr", "ebs_Object"),
    ebs_ClassId(0xE, "ebs_String", "ebs_NoClass"),
    ebs_ClassId(0xF, "ebs_Time", "ebs_NoClass"),
    ebs_ClassId(0x10, "ebs_IntAssoc", "ebs_Object"),
    ebs_ClassId(0x11, "ebs_DataCarrier", "ebs_Object"),
    ebs_ClassId(0x12, "ebs_WString", "ebs_NoClass"),
    ebs_ClassId(0x13, "removed", "ebs_NoClass"),
    ebs_ClassId(0x14, "removed", "ebs_NoClass"),
    ebs_ClassId(0x15, "ebs_ObjectList", "ebs_ObjectCollection"),
    ebs_ClassId(0x16, "ebs_ObjectArr", "ebs_ObjectCollection"),
    ebs_ClassId(0x17, "ebs_ObjectRef", "ebs_NoClass"),
    ebs_ClassId(0x18, "ebs_ObjectFRef", "ebs_NoClass"),
    ebs_ClassId(0x19, "ebs_FloatObj", "ebs_Object"),
    ebs_ClassId(0x1A, "ebs_IntObj", "ebs_Object"),
    ebs_ClassId(0x1B, "ebs_StringObj", "ebs_Object"),
    ebs_ClassId(0x1C, "ebs_StringListObj", "ebs_Object"),
    ebs_ClassId(0x1D, "ebs_BoolObj", "ebs_Object"),
    ebs_ClassId(0x1E, "ebs_ObjectFList", "ebs_ObjectCollection"),
    ebs_ClassId(0x1F, "ebs_DoubleObj", "ebs_Object"),
    ebs_ClassId(0x20, "ebs_ObjectSet", "ebs_ObjectCollection"),
    ebs_ClassId(0x21, "ebs_ObjectCollection", "ebs_Object"),
    ebs_ClassId(0x22, "ebs_CodeVersion", "ebs_Object"),
    ebs_ClassId(0x23, "ebs_Int64Arr", "ebs_Object"),
    ebs_ClassId(0x24, "ebs_StringArr", "ebs_Object"),
    ebs_ClassId(0x25, "ebs_Int64Obj", "ebs_Object"),
    ebs_ClassId(0x26, "ebs_Test", "ebs_Object"),
    ebs_ClassId(0x27, "ebs_ObjectSSet", "ebs_ObjectArr"),
    ebs_ClassId(0x28, "ebs_ObjectSSetTest", "ebs_Test"),
    ebs_ClassId(0x29, "ebs_ObjectISet", "ebs_ObjectArr"),
    ebs_ClassId(0x2A, "ebs_ObjectISetTest", "ebs_Test"),
    ebs_ClassId(0x2B, "ebs_Job", "ebs_Object"),
    ebs_ClassId(0x2C, "ebs_JobResult", "ebs_Object"),
    ebs_ClassId(0x2D, "ebs_Processor", "ebs_Object"),
    ebs_ClassId(0x2E, "ebs_CallbackProcessor", "ebs_Processor"),
    ebs_ClassId(0x2F, "ebs_ObjectStack", "ebs_Object"),
};

namespace {

// The static_assert ties the row count to 48, the count the registry test expects after the first
// start.
constexpr int32 kNumberOfClasses = sizeof(ebs_classIdArrG) / sizeof(ebs_classIdArrG[0]);
static_assert(kNumberOfClasses == 48, "rows of the basic class table");

// Rows the module never creates (placeholders, retired rows, interfaces and
// classes that are not objects).
constexpr uint16 kNotCreatable[] = {0, 4, 11, 12, 14, 15, 17, 18, 19, 20, 23, 24, 33, 38, 40, 42, 43, 44};

// Two guards: one for table registration alone and one for the whole start-up.
// ebs_classRegistryInit can therefore run before or without ebs_init and still register only once.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Hands over the whole table with ebs_create as its creation function.
void registerTable() { ebs_registerLib(0x000, ebs_classIdArrG, kNumberOfClasses, &ebs_create); }

// The streams are started first, and the class table is registered before the phase lookups are
// built.
void initLibrary() {
  esm_init();
  ebs_classRegistryInit();
  ebs_Phase::initLookups();
}

}  // namespace

int32 ebs_numberOfClasses() { return kNumberOfClasses; }

// The ids without a case are exactly those in kNotCreatable. These, and any id of 48 or above,
// fall through to ebs_refuseCreation with the table and the list.
ebs_Object* ebs_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x1:
      return new ebs_AbsPhaseArr();
    case 0x2:
      return new ebs_BoolArr();
    case 0x3:
      return new ebs_ByteArr();
    case 0x5:
      return new ebs_ComplexArr();
    case 0x6:
      return new ebs_DoubleArr();
    case 0x7:
      return new ebs_FloatArr();
    case 0x8:
      return new ebs_FloatArrArr();
    case 0x9:
      return new ebs_FloatArrArrArr();
    case 0xA:
      return new ebs_IntArr();
    case 0xD:
      return new ebs_ShortArr();
    case 0x10:
      return new ebs_IntAssoc();
    case 0x15:
      return new ebs_ObjectList();
    case 0x16:
      return new ebs_ObjectArr();
    case 0x19:
      return new ebs_FloatObj();
    case 0x1A:
      return new ebs_IntObj();
    case 0x1B:
      return new ebs_StringObj();
    case 0x1C:
      return new ebs_StringListObj();
    case 0x1D:
      return new ebs_BoolObj();
    case 0x1E:
      return new ebs_ObjectFList();
    case 0x1F:
      return new ebs_DoubleObj();
    case 0x20:
      return new ebs_ObjectSet();
    case 0x22:
      return new ebs_CodeVersion();
    case 0x23:
      return new ebs_Int64Arr();
    case 0x24:
      return new ebs_StringArr();
    case 0x25:
      return new ebs_Int64Obj();
    case 0x27:
      return new ebs_ObjectSSet();
    case 0x29:
      return new ebs_ObjectISet();
    case 0x2D:
      return new ebs_Processor();
    case 0x2E:
      return new ebs_CallbackProcessor();
    case 0x2F:
      return new ebs_ObjectStack();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* ebs_create( uint32 classIdA )", ebs_classIdArrG, kNumberOfClasses,
                     kNotCreatable, sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA,
                     true);
}

// Repeated calls run registerTable at most once through classRegistryOnceG.
void ebs_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// Every module's init reaches this, and later calls do nothing.
void ebs_init() { initOnceG.run(&initLibrary); }
