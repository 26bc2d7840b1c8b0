// The toolkit's relator plug-in: a template similarity in the caller's code.
//
// A caller derives from vtk_RelatorPlugin and implements sim() and
// simIsThreadSafe(). The plug-in owns a legacy relator whose similarity calls
// back into it; handing plug() to vtk_Relator::setPlugin makes every
// comparison, gallery and clustering operation of that handle use the
// caller's similarity. The relator checks the two templates' headers first
// (the template format of the converter plug-in, normal or compact header)
// and passes sim() the first template's id and both bodies with their sizes
// in bytes.
//
// Settings (read from a file found along VORN_PATH, or from a memory block)
// give the relator an optional clusterer and cluster relator, a similarity
// map, the header form and the id mask; before any read it has neither
// clusterer nor map, expects the normal header and compares ids on all 32
// bits. Reading replaces the settings and keeps the connection; a read that
// fails keeps the settings as they were.
//
// The relator returned by plug() lives as long as the plug-in: a
// vtk_Relator that has it in force must switch it off or be destroyed first.
#ifndef VISION_ZENDRIK_LEGACY_VTK_RELATOR_PLUGIN_H_
#define VISION_ZENDRIK_LEGACY_VTK_RELATOR_PLUGIN_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/vtk/Error.h"

class ebs_Object;
class vcv_RelatorPluginRelator;

class vtk_RelatorPlugin {
 public:
  // Creates the relator and connects it to this plug-in.
  vtk_RelatorPlugin();
  // Its own relator, connected to the copy, with the other's settings.
  vtk_RelatorPlugin(const vtk_RelatorPlugin& pluginA);
  virtual ~vtk_RelatorPlugin();

  // Copies the other's settings; the relator stays connected to this
  // plug-in, so a copy never calls back into its source.
  virtual vtk_RelatorPlugin& operator=(const vtk_RelatorPlugin& pluginA);
  // Whether sim() may run on several threads at once.
  virtual bool simIsThreadSafe() const = 0;
  // The similarity of two template bodies (sizes in bytes) of the template
  // id.
  virtual float sim(int templateIdA, const void* body1A, int body1SizeA, const void* body2A,
                    int body2SizeA) const = 0;

  // The relator to pass to vtk_Relator::setPlugin; owned by the plug-in.
  ebs_Object* plug();
  // The relator settings (a vcv_RelatorPluginRelator record) from a file,
  // looked for along VORN_PATH, or from a memory block (type detected).
  void read(const char* fileA);
  void read(const void* bufferPtrA, uint32 bufferSizeA);

 private:
  vcv_RelatorPluginRelator* relatorPtrE;
};

// The relator's callbacks; parentA is the plug-in.
float vtk_relatorPluginSimilarityCallback(void* parentA, int templateIdA, const void* body1A,
                                          int body1SizeA, const void* body2A, int body2SizeA);
bool vtk_relatorPluginThreadSafeCallback(void* parentA);

#endif  // VISION_ZENDRIK_LEGACY_VTK_RELATOR_PLUGIN_H_
