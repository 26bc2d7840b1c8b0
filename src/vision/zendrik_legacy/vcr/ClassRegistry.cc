/*
 * Defines the clusterer module's class table, its factory and the two entry points that register
 * them. vcr_init starts the evc and vbs modules and then calls vcr_classRegistryInit, which hands
 * the table, its row count and vcr_create to vbs_registerLib under library 0x431. Each of the two
 * steps runs through its own ebs_InitOnce guard. vcr_create builds the object for a creatable id
 * and sends every other id to ebs_refuseCreation.
 */
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vcr/Clusterer.h"
#include "vision/zendrik_legacy/vcr/CueInfo.h"
#include "vision/zendrik_legacy/vcr/Job.h"
#include "vision/zendrik_legacy/vcr/SimCache.h"

// The low part of each id equals the row's position, e.g. 0x431006 at index 6; adding a row needs
// a case in vcr_create or an entry in the not-creatable list.
ebs_ClassId vcr_classIdArrG[] = {
    ebs_ClassId(0x431000, "vcr_NoClass", "vcr_NoClass"),
    ebs_ClassId(0x431001, "vcr_Thread", "ebs_Object"),
    ebs_ClassId(0x431002, "vcr_ThreadPool", "ebs_Object"),
    ebs_ClassId(0x431003, "vcr_CueInfo", "ebs_Object"),
    ebs_ClassId(0x431004, "vcr_CueInfoBase", "ebs_Object"),
    ebs_ClassId(0x431005, "vcr_SimCache", "ebs_Object"),
    ebs_ClassId(0x431006, "vcr_Clusterer", "evc_Clusterer"),
    ebs_ClassId(0x431007, "vcr_IdxSim", "dcr_NoClass"),
    ebs_ClassId(0x431008, "vcr_IdxSimArr", "ebs_Object"),
    ebs_ClassId(0x431009, "vcr_ClustererCache", "ebs_Object"),
    ebs_ClassId(0x43100A, "vcr_DistributedClustererJobResult", "ebs_JobResult"),
    ebs_ClassId(0x43100B, "vcr_DistributedClustererJob", "ebs_Job"),
    ebs_ClassId(0x43100C, "vcr_DistributedClusterer", "evc_Clusterer"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(vcr_classIdArrG) / sizeof(vcr_classIdArrG[0]);
// Adding or removing a row fails to compile until this count is updated.
static_assert(kNumberOfClasses == 13, "rows of the vcr class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 7};

// One guard per step, so vcr_classRegistryInit can be called on its own and vcr_init reaches it
// through the same guard.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { vbs_registerLib(0x431, vcr_classIdArrG, kNumberOfClasses, &vcr_create); }

void initModule() {
  // Modules this one builds on are started before the module's own table is registered.
  evc_init();
  vbs_init();
  vcr_classRegistryInit();
}

}  // namespace

int32 vcr_numberOfClasses() { return kNumberOfClasses; }

ebs_Object* vcr_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x431001:
      return new vcr_Thread();
    case 0x431002:
      return new vcr_ThreadPool();
    case 0x431003:
      return new vcr_CueInfo();
    case 0x431004:
      return new vcr_CueInfoBase();
    case 0x431005:
      return new vcr_SimCache();
    case 0x431006:
      return new vcr_Clusterer();
    case 0x431008:
      return new vcr_IdxSimArr();
    case 0x431009:
      return new vcr_ClustererCache();
    case 0x43100A:
      return new vcr_DistributedClustererJobResult();
    case 0x43100B:
      return new vcr_DistributedClustererJob();
    case 0x43100C:
      return new vcr_DistributedClusterer();
    default:
      break;
  }
  // Ids without a case end here, together with the table and the positions 0 and 7 that are never
  // created; the function has no return after this call, so ebs_refuseCreation must not return
  // normally.
  ebs_refuseCreation("ebs_Object* vcr_create( uint32 classIdA )", vcr_classIdArrG, kNumberOfClasses,
                     kNotCreatable, sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void vcr_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void vcr_init() { initOnceG.run(&initModule); }
