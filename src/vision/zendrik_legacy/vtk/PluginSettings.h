// How the toolkit's plug-ins read their settings record: from a file found
// along VORN_PATH, or from a memory block of the caller (type detected). A
// read that fails leaves the plug-in's settings as they were.
#ifndef VISION_ZENDRIK_LEGACY_VTK_PLUGIN_SETTINGS_H_
#define VISION_ZENDRIK_LEGACY_VTK_PLUGIN_SETTINGS_H_

#include "vision/zendrik_legacy/ebs/SearchPath.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vtk/Error.h"

// Reads a Settings record from the file and hands it to takeA. Internal
// errors become "Error in function <classNameA>::read( fileA )\nReading
// file <file>\n<message>" (a null name reads as "").
template <class Settings, class Take>
void vtk_readPluginSettings(const char* fileA, const char* classNameA, Take&& takeA) {
  const char* file = fileA == nullptr ? "" : fileA;
  try {
    const ebs_String path = ebs_composePath(file, "VORN_PATH", 4, nullptr);
    Settings settings;
    settings.read(path.cStr());
    takeA(settings);
  } catch (const ert_Error& errorA) {
    throw vtk_Error("Error in function %s::read( fileA )\nReading file %s\n%s", classNameA, file,
                    errorA.msg());
  }
}

// Reads a Settings record from the block and hands it to takeA; internal
// errors become the vtk_BUFFER_READ message with signatureA.
template <class Settings, class Take>
void vtk_readPluginSettings(const void* bufferPtrA, uint32 bufferSizeA, const char* signatureA,
                            Take&& takeA) {
  vtk_convertErrors(vtk_BUFFER_READ, signatureA, [&] {
    esm_InMemStream in(bufferPtrA, bufferSizeA, esm_IO_AUTO);
    Settings settings;
    settings.read(in);
    takeA(settings);
  });
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_PLUGIN_SETTINGS_H_
