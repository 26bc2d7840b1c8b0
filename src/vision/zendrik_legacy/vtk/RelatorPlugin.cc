/*
 * Keeps a vcv_RelatorPluginRelator that the plug-in owns and wires it to the plug-in's virtual
 * sim() and simIsThreadSafe(). The wiring goes through two free callbacks, which receive the
 * plug-in as an untyped parent pointer. Every path that changes the relator's settings (copy
 * construction, assignment and both reads) copies a whole relator over it and then wires it back
 * to this plug-in. Errors raised while assigning are turned into vtk errors named after operator=.
 */
#include "vision/zendrik_legacy/vtk/RelatorPlugin.h"

#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"
#include "vision/zendrik_legacy/vtk/PluginSettings.h"

// parentA is the plug-in given in connectRelatorPlugin; the virtual call reaches the derived
// class's sim().
float vtk_relatorPluginSimilarityCallback(void* parentA, int templateIdA, const void* body1A,
                                          int body1SizeA, const void* body2A, int body2SizeA) {
  return static_cast<const vtk_RelatorPlugin*>(parentA)->sim(templateIdA, body1A, body1SizeA,
                                                             body2A, body2SizeA);
}

bool vtk_relatorPluginThreadSafeCallback(void* parentA) {
  return static_cast<const vtk_RelatorPlugin*>(parentA)->simIsThreadSafe();
}

namespace {

void connectRelatorPlugin(vcv_RelatorPluginRelator& relatorA, vtk_RelatorPlugin* pluginA) {
  relatorA.init(pluginA, &vtk_relatorPluginSimilarityCallback,
                &vtk_relatorPluginThreadSafeCallback);
}

// Takes the settings of a relator read in full; the connection stays.
void takeRelatorSettings(vcv_RelatorPluginRelator& relatorA, const vcv_RelatorPluginRelator& readA,
                         vtk_RelatorPlugin* pluginA) {
  // The whole relator is overwritten, whatever connection readA carried included; reconnecting
  // right after points it back at pluginA.
  relatorA = readA;
  connectRelatorPlugin(relatorA, pluginA);
}

}  // namespace

vtk_RelatorPlugin::vtk_RelatorPlugin() : relatorPtrE(new vcv_RelatorPluginRelator()) {
  connectRelatorPlugin(*relatorPtrE, this);
}

// The relator is created and connected first, so operator= has something to copy into. Called from
// a constructor, operator= resolves to vtk_RelatorPlugin's own version.
vtk_RelatorPlugin::vtk_RelatorPlugin(const vtk_RelatorPlugin& pluginA)
    : relatorPtrE(new vcv_RelatorPluginRelator()) {
  connectRelatorPlugin(*relatorPtrE, this);
  *this = pluginA;
}

vtk_RelatorPlugin::~vtk_RelatorPlugin() { delete relatorPtrE; }

vtk_RelatorPlugin& vtk_RelatorPlugin::operator=(const vtk_RelatorPlugin& pluginA) {
  // Guards against self-assignment, which would only copy the relator onto itself and reconnect
  // it.
  if (this == &pluginA) return *this;
  vtk_convertErrors(vtk_PLAIN,
                    "vtk_RelatorPlugin& vtk_RelatorPlugin::operator=( const vtk_RelatorPlugin& "
                    "pluginA )",
                    [&] { takeRelatorSettings(*relatorPtrE, *pluginA.relatorPtrE, this); });
  return *this;
}

ebs_Object* vtk_RelatorPlugin::plug() { return relatorPtrE; }

void vtk_RelatorPlugin::read(const char* fileA) {
  vtk_readPluginSettings<vcv_RelatorPluginRelator>(
      fileA, "vtk_RelatorPlugin", [&](const vcv_RelatorPluginRelator& settingsA) {
        takeRelatorSettings(*relatorPtrE, settingsA, this);
      });
}

void vtk_RelatorPlugin::read(const void* bufferPtrA, uint32 bufferSizeA) {
  vtk_readPluginSettings<vcv_RelatorPluginRelator>(
      bufferPtrA, bufferSizeA,
      "void vtk_RelatorPlugin::read( void* bufferPtrA, uint32 bufferSizeA )",
      [&](const vcv_RelatorPluginRelator& settingsA) {
        takeRelatorSettings(*relatorPtrE, settingsA, this);
      });
}
