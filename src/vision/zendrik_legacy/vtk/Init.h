// Start-up of the legacy toolkit.
//
// vtk_init() runs, once per process, the init functions of every legacy
// module the kit uses, in a fixed order; each starts the modules it builds on
// and then registers its class table, so that afterwards every class a module
// file may name can be created by class id. Two detectors may call it from
// two threads at once: the second waits until the first has finished.
#ifndef VISION_ZENDRIK_LEGACY_VTK_INIT_H_
#define VISION_ZENDRIK_LEGACY_VTK_INIT_H_

void vtk_init();

#endif  // VISION_ZENDRIK_LEGACY_VTK_INIT_H_
