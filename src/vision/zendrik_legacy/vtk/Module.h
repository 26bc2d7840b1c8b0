// The toolkit's module handles.
//
// vtk_Module is the abstract grip on one legacy processing module with the
// data-flow operators: (dcr >> handle) >> dcr runs the module over a carrier
// handle and leaves the carrier sharing the module's output slots with the
// output's status, so that dcr.approved() tells whether the module approved
// its result. vtk_GeneralModule loads any module from a module file or a
// memory buffer (text or binary object stream) and owns it; copying a handle
// clones the module.
//
// Errors are vtk_Error (Error.h): a file that cannot be read, a stream error
// or an object that is not a module ("invalid object"), and every failure of
// a module run, with the module's own message inside.
#ifndef VISION_ZENDRIK_LEGACY_VTK_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VTK_MODULE_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/Error.h"

class ebs_Object;
class ebs_ObjectRef;
class epi_Module;

class vtk_Module {
 public:
  virtual ~vtk_Module() {}

  // The module in force.
  virtual epi_Module& module() = 0;
  virtual const epi_Module& module() const = 0;
  // Runs the module on the carrier (the module's carrier then shares
  // dcrA's slots). Not available in the base class.
  virtual void in(const vtk_DCR& dcrA) const;
  // The module's output carrier. Not available in the base class.
  virtual vtk_DCR out() const;

  // The module's string command with its argument; returns the command's
  // result pointer. A command the module does not answer is an error.
  void* execute(const char* nameA, const void* argPtrA);
  bool canExecute(const char* nameA) const;
  // dcrA = out(); returns dcrA.
  vtk_DCR& operator>>(vtk_DCR& dcrA) const;
};

class vtk_GeneralModule : public vtk_Module {
 public:
  // No module until a read succeeds.
  vtk_GeneralModule();
  // Holds a clone of the other's loaded module (a plug-in is not carried).
  vtk_GeneralModule(const vtk_GeneralModule& moduleA);
  ~vtk_GeneralModule() override;

  virtual vtk_GeneralModule& operator=(const vtk_GeneralModule& moduleA);

  // The very object in force (not a copy); vtk_Error when none is loaded.
  epi_Module& module() override;
  const epi_Module& module() const override;
  void in(const vtk_DCR& dcrA) const override;
  vtk_DCR out() const override;

  // Reads the module file: a relative name is looked for along VORN_PATH,
  // else used as given. The file must hold an epi_Module (or derived);
  // otherwise, or when reading fails, the handle holds no module.
  void read(const char* fileA);
  // The same from a memory block of bufferSizeA bytes (type detected).
  void read(const void* bufferPtrA, uint32 bufferSizeA);
  // Puts a module owned by the caller in force (kept alive by the caller
  // while in use); null returns to the loaded module. An object that is not
  // an epi_Module is refused and changes nothing.
  void setPlugin(ebs_Object* pluginPtrA);

 private:
  // Takes the object just read into the reference as the module in force,
  // or empties the reference and raises the invalid-object error.
  void takeModule(const char* fileA, bool fromFileA);

  ebs_ObjectRef* moduleRefPtrE;
  epi_Module* modulePtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_MODULE_H_
