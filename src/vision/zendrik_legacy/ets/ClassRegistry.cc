/*
 * Builds the module's class table and the factory that turns a class id into a new object of one
 * of its classes. The entry with id 0x1000 + k sits at position k of the table, so an id, a table
 * position and a switch case must all agree. Each position is either created by ets_create or
 * listed in kNotCreatable: the 30 switch cases and the 22 listed positions together cover all 52
 * rows. ets_init starts the base module first and then registers the table with ets_create as its
 * factory. Each of the two entry points runs behind its own once-guard.
 */
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ets/CompactMat.h"
#include "vision/zendrik_legacy/ets/ComplexVec.h"
#include "vision/zendrik_legacy/ets/DoubleMat.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"
#include "vision/zendrik_legacy/ets/Normalizer.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ets/SparseMat.h"
#include "vision/zendrik_legacy/ets/Triangle3D.h"
#include "vision/zendrik_legacy/ets/VectorMapArr.h"

ebs_ClassId ets_classIdArrG[] = {
    ebs_ClassId(0x1000, "ets_NoClass", "ets_NoClass"),
    ebs_ClassId(0x1001, "ets_AbsPhaseVec", "ebs_AbsPhaseArr"),
    ebs_ClassId(0x1002, "removed", "ets_NoClass"),
    ebs_ClassId(0x1003, "ets_ComplexMat", "ets_NoClass"),
    ebs_ClassId(0x1004, "ets_ComplexVec", "ebs_ComplexArr"),
    ebs_ClassId(0x1005, "ets_Double2DMat", "ets_NoClass"),
    ebs_ClassId(0x1006, "ets_Double2DVec", "ets_NoClass"),
    ebs_ClassId(0x1007, "ets_Double3DMat", "ets_NoClass"),
    ebs_ClassId(0x1008, "ets_Double3DVec", "ets_NoClass"),
    ebs_ClassId(0x1009, "ets_DoubleVec", "ebs_DoubleArr"),
    ebs_ClassId(0x100A, "ets_Float2DMat", "ets_VectorMap2D"),
    ebs_ClassId(0x100B, "ets_Float2DVec", "ets_NoClass"),
    ebs_ClassId(0x100C, "ets_Float2DVecArr", "ebs_Object"),
    ebs_ClassId(0x100D, "ets_Float3DMat", "ets_VectorMap3D"),
    ebs_ClassId(0x100E, "ets_Float3DMatArr", "ebs_Object"),
    ebs_ClassId(0x100F, "ets_Float3DVec", "ets_NoClass"),
    ebs_ClassId(0x1010, "ets_Float3DVecArr", "ebs_Object"),
    ebs_ClassId(0x1011, "ets_FloatMat", "ets_FloatVecArr"),
    ebs_ClassId(0x1012, "ets_FloatPolygon", "ets_Float2DVecArr"),
    ebs_ClassId(0x1013, "ets_FloatRect", "ebs_Object"),
    ebs_ClassId(0x1014, "ets_FloatVec", "ebs_FloatArr"),
    ebs_ClassId(0x1015, "ets_Int2DVec", "ets_NoClass"),
    ebs_ClassId(0x1016, "ets_Int2DVecArr", "ebs_Object"),
    ebs_ClassId(0x1017, "ets_Int3DVec", "ets_NoClass"),
    ebs_ClassId(0x1018, "ets_Int3DVecArr", "ebs_Object"),
    ebs_ClassId(0x1019, "ets_IntPolygon", "ets_Int2DVecArr"),
    ebs_ClassId(0x101A, "ets_IntRect", "ebs_Object"),
    ebs_ClassId(0x101B, "ets_FloatAlt", "ets_VectorMap"),
    ebs_ClassId(0x101C, "ets_Line", "ets_NoClass"),
    ebs_ClassId(0x101D, "ets_FloatVecArr", "ets_VectorMap"),
    ebs_ClassId(0x101E, "ets_FloatRectObj", "ebs_Object"),
    ebs_ClassId(0x101F, "ets_Float2DAlt", "ets_VectorMap2D"),
    ebs_ClassId(0x1020, "ets_Float3DAlt", "ets_VectorMap3D"),
    ebs_ClassId(0x1021, "ets_VectorMap2D", "ebs_Object"),
    ebs_ClassId(0x1022, "ets_VectorMap3D", "ebs_Object"),
    ebs_ClassId(0x1023, "ets_VectorMap", "ebs_Object"),
    ebs_ClassId(0x1024, "ets_SparseMat", "ets_VectorMap"),
    ebs_ClassId(0x1025, "ets_SparseAlt", "ets_VectorMap"),
    ebs_ClassId(0x1026, "ets_CompactVec", "ebs_Object"),
    ebs_ClassId(0x1027, "ets_CompactMat", "ets_VectorMap"),
    ebs_ClassId(0x1028, "ets_CompactAlt", "ets_VectorMap"),
    ebs_ClassId(0x1029, "ets_ScalarRelation", "ebs_Object"),
    ebs_ClassId(0x102A, "ets_Normalizer", "ets_VectorMap"),
    ebs_ClassId(0x102B, "ets_VectorMapArr", "ets_VectorMap"),
    ebs_ClassId(0x102C, "ets_VectorMap2DArr", "ets_VectorMap2D"),
    ebs_ClassId(0x102D, "ets_ScalarMap", "ebs_Object"),
    ebs_ClassId(0x102E, "ets_VectorRelation", "ebs_Object"),
    ebs_ClassId(0x102F, "ets_DoubleVecArr", "ebs_Object"),
    ebs_ClassId(0x1030, "ets_DoubleMat", "ets_DoubleVecArr"),
    ebs_ClassId(0x1031, "ets_ScalarOperator", "ebs_Object"),
    ebs_ClassId(0x1032, "ets_FlagOperator", "ebs_Object"),
    ebs_ClassId(0x1033, "ets_Triangle3D", "ebs_Object"),
};

namespace {

// The count is taken from the table itself, so it follows any rows that are added.
constexpr int32 kNumberOfClasses = sizeof(ets_classIdArrG) / sizeof(ets_classIdArrG[0]);
// Adding or removing a row stops the build here until the count is updated. The switch in
// ets_create and kNotCreatable must then be updated along with it.
static_assert(kNumberOfClasses == 52, "rows of the ets class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 2, 3, 5, 6, 7, 8, 11, 15, 18, 21, 23, 25, 28, 33, 34, 35, 41, 45, 46, 49, 50};

// Separate guards let ets_classRegistryInit be called on its own. A later ets_init then does not
// register the table a second time.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Registers all kNumberOfClasses rows under library 0x001, with ets_create as the factory for its
// ids.
void registerTable() { ebs_registerLib(0x001, ets_classIdArrG, kNumberOfClasses, &ets_create); }

void initModule() {
  // The base module is started before this module's table is registered, and the table's rows name
  // base classes that module provides.
  ebs_init();
  ets_classRegistryInit();
}

}  // namespace

int32 ets_numberOfClasses() { return kNumberOfClasses; }

// Every case returns a new default-constructed object, which the caller receives.
ebs_Object* ets_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x1001:
      return new ets_AbsPhaseVec();
    case 0x1004:
      return new ets_ComplexVec();
    case 0x1009:
      return new ets_DoubleVec();
    case 0x102F:
      return new ets_DoubleVecArr();
    case 0x1030:
      return new ets_DoubleMat();
    case 0x100A:
      return new ets_Float2DMat();
    case 0x100C:
      return new ets_Float2DVecArr();
    case 0x100D:
      return new ets_Float3DMat();
    case 0x100E:
      return new ets_Float3DMatArr();
    case 0x1010:
      return new ets_Float3DVecArr();
    case 0x1011:
      return new ets_FloatMat();
    case 0x1013:
      return new ets_FloatRect();
    case 0x1014:
      return new ets_FloatVec();
    case 0x1016:
      return new ets_Int2DVecArr();
    case 0x1018:
      return new ets_Int3DVecArr();
    case 0x101A:
      return new ets_IntRect();
    case 0x101B:
      return new ets_FloatAlt();
    case 0x101D:
      return new ets_FloatVecArr();
    case 0x101E:
      return new ets_FloatRectObj();
    case 0x101F:
      return new ets_Float2DAlt();
    case 0x1020:
      return new ets_Float3DAlt();
    case 0x1024:
      return new ets_SparseMat();
    case 0x1025:
      return new ets_SparseAlt();
    case 0x1026:
      return new ets_CompactVec();
    case 0x1027:
      return new ets_CompactMat();
    case 0x1028:
      return new ets_CompactAlt();
    case 0x102A:
      return new ets_Normalizer();
    case 0x102B:
      return new ets_VectorMapArr();
    case 0x102C:
      return new ets_VectorMap2DArr();
    case 0x1033:
      return new ets_Triangle3D();
    default:
      break;
  }
  // Any other id, including a listed non-creatable position or an id outside the table, is handed
  // to ebs_refuseCreation along with the table and the position list.
  ebs_refuseCreation("ebs_Object* ets_create( uint32 classIdA )", ets_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void ets_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void ets_init() { initOnceG.run(&initModule); }
