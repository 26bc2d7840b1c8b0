// The toolkit's converter plug-in: a template maker in the caller's code.
//
// A caller derives from vtk_ConverterPlugin and implements convert(),
// templateSize() and createTemplate(). The plug-in owns a legacy converter
// module whose callbacks call those operations; handing plug() to
// vtk_GeneralModule::setPlugin makes dcr >> module >> dcr run the caller's
// code in the pipeline: on the way in the module hands convert() the carrier
// (image and graph normalised by the module's optional image transform); on
// the way out it asks templateSize() for the body size and createTemplate()
// for the body, id and confidence, stores the template and the confidence
// in the carrier and approves it.
//
// Settings (read from a file found along VORN_PATH, or from a memory block)
// give the module its image transform and the template header form; a read
// that fails keeps the settings as they were. The module returned by plug()
// lives as long as the plug-in, which must outlive every handle using it.
// Exceptions the caller's operations throw pass through the module
// unchanged.
#ifndef VISION_ZENDRIK_LEGACY_VTK_CONVERTER_PLUGIN_H_
#define VISION_ZENDRIK_LEGACY_VTK_CONVERTER_PLUGIN_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/Error.h"

class ebs_ByteArr;
class ebs_Object;
class epi_CommonDCR;
class vcv_ConverterPluginModule;

class vtk_ConverterPlugin {
 public:
  // Creates the module and connects it to this plug-in.
  vtk_ConverterPlugin();
  // Its own module, connected to the copy, with the other's settings.
  vtk_ConverterPlugin(const vtk_ConverterPlugin& pluginA);
  virtual ~vtk_ConverterPlugin();

  // Copies the other's settings; the module stays connected to this
  // plug-in, so a copy never calls back into its source.
  virtual vtk_ConverterPlugin& operator=(const vtk_ConverterPlugin& otherA);
  // Receives the carrier the module works on.
  virtual void convert(const vtk_DCR& dcrA) = 0;
  // The byte size of the template body to make; may set the template id.
  virtual int32 templateSize(int32* idPtrA) = 0;
  // Writes the body into the zero-filled buffer of templateSize() bytes; may
  // set the template id; returns the template's confidence.
  virtual float createTemplate(int32* idPtrA, void* bufferPtrA, uint32 bufferSizeA) = 0;

  // The module settings (a vcv_ConverterPluginModule record) from a file,
  // looked for along VORN_PATH, or from a memory block (type detected).
  void read(const char* fileA);
  void read(const void* bufferPtrA, uint32 bufferSizeA);
  // The module to pass to vtk_GeneralModule::setPlugin; owned by the plug-in.
  ebs_Object* plug();

 private:
  vcv_ConverterPluginModule* pluginModulePtrE;
};

// The module's callbacks; pluginA is the plug-in. A negative templateSize()
// is refused with ert_Error before createTemplate() runs.
void vtk_converterPluginDcrCallback(void* pluginA, const epi_CommonDCR& dcrA);
float vtk_converterPluginCueCallback(void* pluginA, int32* idPtrA, ebs_ByteArr* bytesA);

#endif  // VISION_ZENDRIK_LEGACY_VTK_CONVERTER_PLUGIN_H_
