/*
 * Registers the GaborCue class table with the object system and builds objects of the module from
 * a class id. egc_init first sets up the evc and enn modules and then calls egc_classRegistryInit.
 * Registration and module start each have their own ebs_InitOnce guard, so repeated or nested
 * calls do the work at most once. Registration passes egc_create as the library's factory.
 * egc_create returns a new object for each creatable id and passes any other id on to
 * ebs_refuseCreation.
 */
#include "vision/zendrik_legacy/egc/ClassRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/egc/APhCue.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/APhCueImg.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/AbsCueImg.h"
#include "vision/zendrik_legacy/egc/CompactCueArr.h"
#include "vision/zendrik_legacy/egc/CompactRelator.h"
#include "vision/zendrik_legacy/egc/DispRelator.h"
#include "vision/zendrik_legacy/egc/FrqTrafo.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/egc/NetCue.h"
#include "vision/zendrik_legacy/egc/NetIntegrator.h"
#include "vision/zendrik_legacy/egc/SpcTrafo.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"

// Row i holds id 0x16000 + i, with the library number 0x016 in the bits above the row index; for
// example, row 34 is 0x16022. The ClassRows.h accessors depend on this positional match. Row 0 is
// a placeholder that names itself as its base. The other rows name a base from ebs, evc or this
// table, and egc_APhBunchCue derives from egc_APhHomCueArr.
ebs_ClassId egc_classIdArrG[] = {
    ebs_ClassId(0x16000, "egc_NoClass", "egc_NoClass"),
    ebs_ClassId(0x16001, "egc_GaborParam", "ebs_Object"),
    ebs_ClassId(0x16002, "egc_SpcTrafo", "ebs_Object"),
    ebs_ClassId(0x16003, "egc_FrqTrafo", "ebs_Object"),
    ebs_ClassId(0x16004, "egc_SpcKernel", "ebs_Object"),
    ebs_ClassId(0x16005, "egc_FrqKernel", "ebs_Object"),
    ebs_ClassId(0x16006, "egc_AbsCue", "evc_Cue"),
    ebs_ClassId(0x16007, "egc_APhCue", "evc_Cue"),
    ebs_ClassId(0x16008, "egc_AbsHomCueArr", "evc_CueCollection"),
    ebs_ClassId(0x16009, "egc_APhHomCueArr", "evc_CueCollection"),
    ebs_ClassId(0x1600A, "egc_AbsHomCueImg", "evc_CueImage"),
    ebs_ClassId(0x1600B, "egc_APhHomCueImg", "evc_CueImage"),
    ebs_ClassId(0x1600C, "egc_AbsPyrCueImg", "evc_CueImage"),
    ebs_ClassId(0x1600D, "egc_APhPyrCueImg", "evc_CueImage"),
    ebs_ClassId(0x1600E, "egc_APhSpcCueImg", "evc_CueImage"),
    ebs_ClassId(0x1600F, "egc_AbsHomTrf", "evc_Trafo"),
    ebs_ClassId(0x16010, "egc_APhHomTrf", "evc_Trafo"),
    ebs_ClassId(0x16011, "egc_AbsPyrTrf", "evc_Trafo"),
    ebs_ClassId(0x16012, "egc_APhPyrTrf", "evc_Trafo"),
    ebs_ClassId(0x16013, "egc_APhSpcTrf", "evc_Trafo"),
    ebs_ClassId(0x16014, "egc_AbsNetCue", "evc_Cue"),
    ebs_ClassId(0x16015, "egc_AbsNetCueArr", "evc_CueCollection"),
    ebs_ClassId(0x16016, "egc_AbsNetGraph", "evc_CueGraph"),
    ebs_ClassId(0x16017, "egc_APhBunchCue", "egc_APhHomCueArr"),
    ebs_ClassId(0x16018, "egc_APhBunchCueArr", "evc_CueCollection"),
    ebs_ClassId(0x16019, "egc_APhBunchGraph", "evc_CueGraph"),
    ebs_ClassId(0x1601A, "egc_DispGraphImageRelator", "evc_GraphImageRelator"),
    ebs_ClassId(0x1601B, "egc_DispCueArrThrRelator", "evc_DispSimRelator"),
    ebs_ClassId(0x1601C, "egc_DispCueArrThrWgtRelator", "evc_DispSimRelator"),
    ebs_ClassId(0x1601D, "egc_NetIntegrator", "evc_Integrator"),
    ebs_ClassId(0x1601E, "egc_TrainDataParam", "ebs_Object"),
    ebs_ClassId(0x1601F, "egc_NetGraphTrainParam", "evc_GraphTrainParam"),
    ebs_ClassId(0x16020, "egc_APhCompactCueArr", "evc_CueCollection"),
    ebs_ClassId(0x16021, "egc_APhCompactCueArrRelator", "evc_Relator"),
    ebs_ClassId(0x16022, "egc_APhReducedCueArr", "evc_CueCollection"),
};

namespace {

// The row count is derived from the array itself. The static_assert stops compilation whenever a
// row is added or removed, so the ClassRows.h indices and the egc_create cases get checked again.
constexpr int32 kNumberOfClasses = sizeof(egc_classIdArrG) / sizeof(egc_classIdArrG[0]);
static_assert(kNumberOfClasses == 35, "rows of the egc class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0};

// There are two separate guards, so egc_classRegistryInit can register the table on its own
// without running the dependency start in initModule.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

// Hands the library number, the table, its row count and the factory to the base system in a
// single call.
void registerTable() { ebs_registerLib(0x016, egc_classIdArrG, kNumberOfClasses, &egc_create); }

// The modules this one builds on are started before the table is registered. Bases named in the
// table, such as evc_Cue, belong to evc.
void initModule() {
  evc_init();
  enn_init();
  egc_classRegistryInit();
}

}  // namespace

// Always 35, the compile-time row count.
int32 egc_numberOfClasses() { return kNumberOfClasses; }

// Each case allocates with new and returns the object to the caller. The cases for 0x16020 to
// 0x16022 come before 0x1601A, but the order of the cases has no effect on the result.
ebs_Object* egc_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x16001:
      return new egc_GaborParam();
    case 0x16002:
      return new egc_SpcTrafo();
    case 0x16003:
      return new egc_FrqTrafo();
    case 0x16004:
      return new egc_SpcKernel();
    case 0x16005:
      return new egc_FrqKernel();
    case 0x16006:
      return new egc_AbsCue();
    case 0x16007:
      return new egc_APhCue();
    case 0x16008:
      return new egc_AbsHomCueArr();
    case 0x16009:
      return new egc_APhHomCueArr();
    case 0x1600A:
      return new egc_AbsHomCueImg();
    case 0x1600B:
      return new egc_APhHomCueImg();
    case 0x1600C:
      return new egc_AbsPyrCueImg();
    case 0x1600D:
      return new egc_APhPyrCueImg();
    case 0x1600E:
      return new egc_APhSpcCueImg();
    case 0x1600F:
      return new egc_AbsHomTrf();
    case 0x16010:
      return new egc_APhHomTrf();
    case 0x16011:
      return new egc_AbsPyrTrf();
    case 0x16012:
      return new egc_APhPyrTrf();
    case 0x16013:
      return new egc_APhSpcTrf();
    case 0x16014:
      return new egc_AbsNetCue();
    case 0x16015:
      return new egc_AbsNetCueArr();
    case 0x16016:
      return new egc_AbsNetGraph();
    case 0x16017:
      return new egc_APhBunchCue();
    case 0x16018:
      return new egc_APhBunchCueArr();
    case 0x16019:
      return new egc_APhBunchGraph();
    case 0x16020:
      return new egc_APhCompactCueArr();
    case 0x16021:
      return new egc_APhCompactCueArrRelator();
    case 0x16022:
      return new egc_APhReducedCueArr();
    case 0x1601A:
      return new egc_DispGraphImageRelator();
    case 0x1601B:
      return new egc_DispCueArrThrRelator();
    case 0x1601C:
      return new egc_DispCueArrThrWgtRelator();
    case 0x1601D:
      return new egc_NetIntegrator();
    case 0x1601E:
      return new egc_TrainDataParam();
    case 0x1601F:
      return new egc_NetGraphTrainParam();
    // Every id without a case, including the placeholder 0x16000 and ids outside this library,
    // falls through to the refusal below.
    default:
      break;
  }
  // The refusal receives the table and the not-creatable list together with the requested id, so
  // it can report which kind of id was asked for.
  ebs_refuseCreation("ebs_Object* egc_create( uint32 classIdA )", egc_classIdArrG, kNumberOfClasses,
                     kNotCreatable, sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

// Reached directly or through egc_init. Either way, the guard lets the table be registered only
// once.
void egc_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// The public entry point that also starts the evc and enn modules first.
void egc_init() { initOnceG.run(&initModule); }
