/*
 * Gathers the init functions of the legacy modules into one function that runs only through a
 * single ebs_InitOnce. Repeated or concurrent calls of vtk_init therefore start the modules just
 * once.
 */
#include "vision/zendrik_legacy/vtk/Init.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/vbs/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"
#include "vision/zendrik_legacy/vgc/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vmm/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"
#include "vision/zendrik_legacy/vtr/ClassRegistry.h"

namespace {

// Shared by every caller of vtk_init; it decides whether initToolkit still has to run.
ebs_InitOnce initOnceG;

// Called only through initOnceG, never directly, so a module's init runs at most once by way of
// this file.
void initToolkit() {
  vbs_init();
  vfr_init();
  vfh_init();
  vpf_init();
  vqc_init();
  vgc_init();
  vlf_init();
  vcs_init();
  vcf_init();
  vfv_init();
  vtr_init();
  vmm_init();
  vcr_init();
  vin_init();
}

}  // namespace

void vtk_init() { initOnceG.run(&initToolkit); }
