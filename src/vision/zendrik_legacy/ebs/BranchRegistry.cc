// The branch table of the class registry.
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ert/Error.h"

// Entry i must carry id i, because lookups index this table by branch id; ebs_branchRegistryInit
// verifies that order at run time.
ebs_BranchId ebs_branchIdArrG[] = {
    ebs_BranchId(0, "Kernel", "e"),        ebs_BranchId(1, "VisualSensing", "v"),
    ebs_BranchId(2, "Embedded", "b"),      ebs_BranchId(3, "Avatar", "a"),
    ebs_BranchId(4, "Communication", "c"), ebs_BranchId(5, "DataMining", "d"),
    ebs_BranchId(6, "Pulse", "u"),         ebs_BranchId(7, "Player", "p"),
    ebs_BranchId(8, "Application", "x"),   ebs_BranchId(9, "Shout", "h"),
    ebs_BranchId(10, "Shared", "s"),       ebs_BranchId(11, "Tracking", "t"),
    ebs_BranchId(12, "Animation", "n"),    ebs_BranchId(13, "CTI", "i"),
    ebs_BranchId(14, "ObjectRec", "o"),
};

// Fixes the table length at compile time, so adding a branch fails to build until this count is
// raised too.
static_assert(sizeof(ebs_branchIdArrG) / sizeof(ebs_branchIdArrG[0]) == 15, "15 branches");

namespace {

// Ensures the position check runs once for the whole process.
ebs_InitOnce branchRegistryOnceG;

void checkBranchPositions() {
  for (int32 i = 0; i < ebs_numberOfBranches(); ++i) {
    if (ebs_branchIdArrG[i].id() != static_cast<uint32>(i)) {
      // Stops at the first entry whose id differs from its position, naming both numbers.
      throw ert_Error("ebs_branchRegistryInit(): branch id number '%i' and branch registration "
                      "position '%i' does not match",
                      static_cast<int>(ebs_branchIdArrG[i].id()), i);
    }
  }
}

}  // namespace

// Safe to call from every registry entry point, since later calls do not repeat the check.
void ebs_branchRegistryInit() { branchRegistryOnceG.run(&checkBranchPositions); }
