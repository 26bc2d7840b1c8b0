/*
 * Registers the statistics module's class table and creates its objects by class id. The table's
 * ids run from 0xC000 upward in row order. est_create maps the ids of creatable rows to new
 * objects and hands every other id to ebs_refuseCreation. est_init runs ets_init first and then
 * est_classRegistryInit, each body behind its own ebs_InitOnce.
 */
#include "vision/zendrik_legacy/est/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/est/ICA.h"
#include "vision/zendrik_legacy/est/KalmanFilters.h"
#include "vision/zendrik_legacy/est/KalmanSRIF.h"
#include "vision/zendrik_legacy/est/Kernels.h"
#include "vision/zendrik_legacy/est/LDA.h"
#include "vision/zendrik_legacy/est/LinearEstimator.h"
#include "vision/zendrik_legacy/est/SVM.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

// Each row gives the id, the class name and the registered base; an id's low bits equal its row's
// position.
ebs_ClassId est_classIdArrG[] = {
    ebs_ClassId(0xC000, "est_NoClass", "est_NoClass"),
    ebs_ClassId(0xC001, "est_FloatPCAResult", "est_PCAResult"),
    ebs_ClassId(0xC002, "est_Histogram", "est_NoClass"),
    ebs_ClassId(0xC003, "est_PCA", "est_NoClass"),
    ebs_ClassId(0xC004, "est_PCAResult", "est_NoClass"),
    ebs_ClassId(0xC005, "est_FloatLinEstResult", "ebs_Object"),
    ebs_ClassId(0xC006, "est_LinearEstimator", "ebs_Object"),
    ebs_ClassId(0xC007, "est_SvdEstimator", "ebs_Object"),
    ebs_ClassId(0xC008, "est_Kalman", "ebs_Object"),
    ebs_ClassId(0xC009, "est_KalmanReg", "est_Kalman"),
    ebs_ClassId(0xC00A, "est_KalmanSeq", "est_Kalman"),
    ebs_ClassId(0xC00B, "est_KalmanSRIF", "est_Kalman"),
    ebs_ClassId(0xC00C, "est_LDA", "ebs_Object"),
    ebs_ClassId(0xC00D, "est_ICA", "ebs_Object"),
    ebs_ClassId(0xC00E, "est_SVM", "ets_ScalarMap"),
    ebs_ClassId(0xC00F, "est_SVMTrainParam", "ebs_Object"),
    ebs_ClassId(0xC010, "est_IdentityKernel", "ets_ScalarRelation"),
    ebs_ClassId(0xC011, "est_GaussianKernel", "ets_ScalarRelation"),
    ebs_ClassId(0xC012, "est_SVMTrainData", "ebs_Object"),
    ebs_ClassId(0xC013, "est_FermiKernel", "ets_ScalarRelation"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(est_classIdArrG) / sizeof(est_classIdArrG[0]);
// Pins the row count at 20, so an added or removed row fails to compile instead of silently
// changing est_numberOfClasses.
static_assert(kNumberOfClasses == 20, "rows of the est class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 3, 4, 7, 8};

// Separate guards let est_classRegistryInit register the table on its own, while est_init's call
// to it through initModule still goes through the same registry guard.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { ebs_registerLib(0x00C, est_classIdArrG, kNumberOfClasses, &est_create); }

// ets_init comes first so that the ets classes named as bases in the table, ets_ScalarMap and
// ets_ScalarRelation, are started before this table is registered.
void initModule() {
  ets_init();
  est_classRegistryInit();
}

}  // namespace

int32 est_numberOfClasses() { return kNumberOfClasses; }

// Thirteen ids have a case. The seven rows of kNotCreatable, and any id outside the table, reach
// ebs_refuseCreation together with the table and that list.
ebs_Object* est_create(uint32 classIdA) {
  switch (classIdA) {
    case 0xC005:
      return new est_FloatLinEstResult();
    case 0xC006:
      return new est_LinearEstimator();
    case 0xC009:
      return new est_KalmanReg();
    case 0xC00A:
      return new est_KalmanSeq();
    case 0xC00B:
      return new est_KalmanSRIF();
    case 0xC00C:
      return new est_LDA();
    case 0xC00D:
      return new est_ICA();
    case 0xC00E:
      return new est_SVM();
    case 0xC00F:
      return new est_SVMTrainParam();
    case 0xC010:
      return new est_IdentityKernel();
    case 0xC011:
      return new est_GaussianKernel();
    case 0xC012:
      return new est_SVMTrainData();
    case 0xC013:
      return new est_FermiKernel();
    default:
      break;
  }
  ebs_refuseCreation("ebs_Object* est_create( uint32 classIdA )", est_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void est_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void est_init() { initOnceG.run(&initModule); }
