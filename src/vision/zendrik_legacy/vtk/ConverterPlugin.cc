/*
 * Connects a caller-derived plug-in to a legacy converter module through two free callbacks that
 * receive the plug-in as an untyped pointer. The data callback copies the module's carrier into a
 * vtk_DCR and hands it to convert(). The template callback sizes a zero-filled byte array from
 * templateSize() and has createTemplate() fill it. Each plug-in owns its module. Construction,
 * assignment and every successful settings read reconnect that module to this plug-in, so settings
 * move between modules while the callbacks stay on their own plug-in.
 */
#include "vision/zendrik_legacy/vtk/ConverterPlugin.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vcv/ConverterPluginModule.h"
#include "vision/zendrik_legacy/vtk/PluginSettings.h"

void vtk_converterPluginDcrCallback(void* pluginA, const epi_CommonDCR& dcrA) {
  vtk_DCR dcr;
  // The module's carrier is copied into a handle of its own, so convert() works on a vtk_DCR and
  // not on the module's carrier.
  dcr = dcrA;
  static_cast<vtk_ConverterPlugin*>(pluginA)->convert(dcr);
}

float vtk_converterPluginCueCallback(void* pluginA, int32* idPtrA, ebs_ByteArr* bytesA) {
  auto* plugin = static_cast<vtk_ConverterPlugin*>(pluginA);
  const int32 size = plugin->templateSize(idPtrA);
  // A negative size is refused before the byte array is resized or createTemplate() runs.
  if (size < 0) {
    throw ert_Error(
        "float vtk_converterPluginCueCallback( void* pluginA, int32* idPtrA, ebs_ByteArr* bytesA "
        "):\ntemplateSize returned %i bytes",
        size);
  }
  bytesA->size(size, false);
  // Zeroing means bytes that createTemplate() leaves alone stay zero. A zero size skips the fill
  // but still calls createTemplate() with an empty buffer.
  if (size > 0) memset(bytesA->arrPtr(), 0, static_cast<size_t>(size));
  return plugin->createTemplate(idPtrA, bytesA->arrPtr(), static_cast<uint32>(size));
}

namespace {

void connectConverterPlugin(vcv_ConverterPluginModule& moduleA, vtk_ConverterPlugin* pluginA) {
  moduleA.init(pluginA, &vtk_converterPluginDcrCallback, &vtk_converterPluginCueCallback);
}

// Takes the settings of a module read in full; the connection stays.
void takeConverterSettings(vcv_ConverterPluginModule& moduleA,
                           const vcv_ConverterPluginModule& readA, vtk_ConverterPlugin* pluginA) {
  // The assignment copies the other module's settings. Reconnecting right after it keeps the
  // callbacks on this plug-in, whatever the assignment brought along.
  moduleA = readA;
  connectConverterPlugin(moduleA, pluginA);
}

}  // namespace

vtk_ConverterPlugin::vtk_ConverterPlugin() : pluginModulePtrE(new vcv_ConverterPluginModule()) {
  connectConverterPlugin(*pluginModulePtrE, this);
}

vtk_ConverterPlugin::vtk_ConverterPlugin(const vtk_ConverterPlugin& pluginA)
    : pluginModulePtrE(new vcv_ConverterPluginModule()) {
  // The module is connected before the settings are copied; operator= then reconnects it once
  // more.
  connectConverterPlugin(*pluginModulePtrE, this);
  *this = pluginA;
}

vtk_ConverterPlugin::~vtk_ConverterPlugin() { delete pluginModulePtrE; }

vtk_ConverterPlugin& vtk_ConverterPlugin::operator=(const vtk_ConverterPlugin& otherA) {
  if (this == &otherA) return *this;
  // Errors from the module assignment come out as vtk_Error under this signature.
  vtk_convertErrors(
      vtk_PLAIN,
      "vtk_ConverterPlugin& vtk_ConverterPlugin::operator=( const "
      "vtk_ConverterPlugin& otherA )",
      [&] { takeConverterSettings(*pluginModulePtrE, *otherA.pluginModulePtrE, this); });
  return *this;
}

ebs_Object* vtk_ConverterPlugin::plug() { return pluginModulePtrE; }

void vtk_ConverterPlugin::read(const char* fileA) {
  vtk_readPluginSettings<vcv_ConverterPluginModule>(
      fileA, "vtk_ConverterPlugin", [&](const vcv_ConverterPluginModule& settingsA) {
        // This runs only for a record that was read in full, so a failing read keeps the module's
        // settings as they were.
        takeConverterSettings(*pluginModulePtrE, settingsA, this);
      });
}

void vtk_ConverterPlugin::read(const void* bufferPtrA, uint32 bufferSizeA) {
  vtk_readPluginSettings<vcv_ConverterPluginModule>(
      bufferPtrA, bufferSizeA,
      "void vtk_ConverterPlugin::read( void* bufferPtrA, uint32 bufferSizeA )",
      [&](const vcv_ConverterPluginModule& settingsA) {
        takeConverterSettings(*pluginModulePtrE, settingsA, this);
      });
}
