/*
 * Builds and registers the class table of library 0x015 and the factory that turns a class id into
 * a new object. Each row holds a class id, its name and its registered base; evc_create builds the
 * rows it can, and every other id goes to ebs_refuseCreation. Registration and module start-up
 * each sit behind their own ebs_InitOnce. evc_init starts eim and egp before registering this
 * table, so their classes are in place first; evc_classRegistryInit registers this table alone.
 */
#include "vision/zendrik_legacy/evc/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/CueArr.h"
#include "vision/zendrik_legacy/evc/CueGraph.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/GraphImageRelator.h"
#include "vision/zendrik_legacy/evc/IdCue.h"

// Row i has id 0x15000 + i, and the ClassId accessors elsewhere pick rows by position, so a row
// may be neither moved nor removed.
ebs_ClassId evc_classIdArrG[] = {
    ebs_ClassId(0x15000, "evc_NoClass", "evc_NoClass"),
    ebs_ClassId(0x15001, "evc_Cue", "ebs_Object"),
    ebs_ClassId(0x15002, "evc_CueImage", "evc_Cue"),
    ebs_ClassId(0x15003, "evc_Trafo", "ebs_Object"),
    ebs_ClassId(0x15004, "evc_Relator", "ebs_Object"),
    ebs_ClassId(0x15005, "evc_CueCollection", "evc_Cue"),
    ebs_ClassId(0x15006, "evc_CueGraph", "evc_Cue"),
    ebs_ClassId(0x15007, "evc_CueArr", "evc_CueCollection"),
    ebs_ClassId(0x15008, "evc_GraphImageRelator", "evc_Relator"),
    ebs_ClassId(0x15009, "evc_IdCue", "evc_Cue"),
    ebs_ClassId(0x1500A, "evc_CueCollectionRelator", "evc_Relator"),
    ebs_ClassId(0x1500B, "evc_DispSimRelator", "evc_Relator"),
    ebs_ClassId(0x1500C, "evc_Integrator", "ebs_Object"),
    ebs_ClassId(0x1500D, "evc_GraphTrainParam", "ebs_Object"),
    ebs_ClassId(0x1500E, "evc_ScanDispGraphImageRelator", "evc_GraphImageRelator"),
    ebs_ClassId(0x1500F, "evc_FloatCue", "evc_Cue"),
    ebs_ClassId(0x15010, "evc_CompactCue", "evc_Cue"),
    ebs_ClassId(0x15011, "evc_CompactCueRelator", "evc_Relator"),
    ebs_ClassId(0x15012, "evc_ObjectCue", "evc_Cue"),
    ebs_ClassId(0x15013, "evc_ArrRelator", "ebs_Object"),
    ebs_ClassId(0x15014, "evc_ExtCue", "evc_Cue"),
    ebs_ClassId(0x15015, "evc_ExtRelator", "evc_Relator"),
    ebs_ClassId(0x15016, "evc_Clusterer", "ebs_Object"),
    ebs_ClassId(0x15017, "evc_ClusterRelator", "ebs_Object"),
    ebs_ClassId(0x15018, "evc_Searcher", "ebs_Object"),
    ebs_ClassId(0x15019, "evc_PreCue", "eim_PreImage"),
    ebs_ClassId(0x1501A, "evc_PreCueCreator", "ebs_Object"),
    ebs_ClassId(0x1501B, "evc_CueInfo", "ebs_Object"),
    ebs_ClassId(0x1501C, "evc_CueInfoArr", "ebs_Object"),
};

namespace {

// The static_assert fails the build if a row is added or dropped without updating the positions
// that depend on the count.
constexpr int32 kNumberOfClasses = sizeof(evc_classIdArrG) / sizeof(evc_classIdArrG[0]);
static_assert(kNumberOfClasses == 29, "rows of the evc class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 1, 2, 3, 5, 12, 13, 22, 23, 24, 25, 26};

// Registration and full start-up use separate guards, so calling evc_classRegistryInit first does
// not stop evc_init from starting the dependent modules later.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// The factory passed here is what the base library calls to create objects of this library's ids.
void registerTable() { ebs_registerLib(0x015, evc_classIdArrG, kNumberOfClasses, &evc_create); }

void initModule() {
  eim_init();
  egp_init();
  evc_classRegistryInit();
}

}  // namespace

int32 evc_numberOfClasses() { return kNumberOfClasses; }

// Each case must keep the same id as its row in the table.
ebs_Object* evc_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x15004:
      return new evc_Relator();
    case 0x15006:
      return new evc_CueGraph();
    case 0x15007:
      return new evc_CueArr();
    case 0x15008:
      return new evc_GraphImageRelator();
    case 0x15009:
      return new evc_IdCue();
    case 0x1500A:
      return new evc_CueCollectionRelator();
    case 0x1500B:
      return new evc_DispSimRelator();
    case 0x1500E:
      return new evc_ScanDispGraphImageRelator();
    case 0x1500F:
      return new evc_FloatCue();
    case 0x15010:
      return new evc_CompactCue();
    case 0x15011:
      return new evc_CompactCueRelator();
    case 0x15012:
      return new evc_ObjectCue();
    case 0x15013:
      return new evc_ArrRelator();
    case 0x15014:
      return new evc_ExtCue();
    case 0x15015:
      return new evc_ExtRelator();
    case 0x1501B:
      return new evc_CueInfo();
    case 0x1501C:
      return new evc_CueInfoArr();
    default:
      break;
  }
  // Ids of non-creatable rows and ids outside the table both fall through to this call, together
  // with the table and the non-creatable positions.
  ebs_refuseCreation("ebs_Object* evc_create( uint32 classIdA )", evc_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void evc_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

void evc_init() { initOnceG.run(&initModule); }
