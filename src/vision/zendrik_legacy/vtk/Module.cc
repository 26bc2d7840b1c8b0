/*
 * Implements the module handles. vtk_Module passes string commands to whatever module() returns
 * and turns the module's internal errors into vtk_Error; its in and out only raise "not
 * available". vtk_GeneralModule owns the object it read through moduleRefPtrE. modulePtrE points
 * at the module in force, which is either that object or a caller's plug-in given to setPlugin.
 * Each read fills a local reference first, swaps it into the held one, and then lets takeModule
 * either accept it or empty the handle. Assignment clones the other handle's reference and points
 * back at the loaded module.
 */
#include "vision/zendrik_legacy/vtk/Module.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/SearchPath.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"

namespace {

// The class id that asModule tests objects against before it casts them.
const ebs_ClassId& moduleRow() { return epi_classIdArrG[0x00F]; }

// The object as a processing module, or null.
epi_Module* asModule(ebs_Object* objectA) {
  // The class-id check runs before the dynamic_cast, so an object counts as a module only if it
  // reports that class and also derives from epi_Module. Null input yields null.
  if (objectA == nullptr || !objectA->pid().is(moduleRow())) return nullptr;
  return dynamic_cast<epi_Module*>(objectA);
}

const char kColorHelp[] =
    "This module requires a color image.\n"
    "Use function vtk_DCR::readImage or vtk_DCR::putImage with type vtk_RGB_BYTE.\n"
    "If your original image is monochrome, pass same values as RGB.\n";

}  // namespace

// ---------------------------------------------------------------------------
// vtk_Module

void vtk_Module::in(const vtk_DCR&) const {
  throw vtk_Error("void vtk_Module::in( const vtk_DCR& dcrA ) const: function is not available");
}

vtk_DCR vtk_Module::out() const {
  throw vtk_Error("vtk_DCR vtk_Module::out() const: function is not available");
}

void* vtk_Module::execute(const char* nameA, const void* argPtrA) {
  static const char kSignature[] = "void* vtk_Module::execute( const char* nameA, const void* argPtrA )";
  // The module is fetched outside the conversion, so a missing module raises module()'s own
  // message unwrapped. Only the module's execute runs inside vtk_convertErrors.
  epi_Module& target = module();
  return vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    return const_cast<void*>(target.execute(ebs_String(nameA), argPtrA));
  });
}

bool vtk_Module::canExecute(const char* nameA) const {
  static const char kSignature[] = "bool vtk_Module::canExecute( const char* nameA ) const";
  const epi_Module& target = module();
  return vtk_convertErrors(vtk_PLAIN, kSignature,
                           [&] { return target.executes(ebs_String(nameA)); });
}

vtk_DCR& vtk_Module::operator>>(vtk_DCR& dcrA) const {
  // This goes through the virtual out(), so on a class that does not override it the "not
  // available" error is raised.
  dcrA = out();
  return dcrA;
}

// ---------------------------------------------------------------------------
// vtk_GeneralModule

vtk_GeneralModule::vtk_GeneralModule() : moduleRefPtrE(new ebs_ObjectRef()), modulePtrE(nullptr) {}

vtk_GeneralModule::vtk_GeneralModule(const vtk_GeneralModule& moduleA)
    : moduleRefPtrE(new ebs_ObjectRef()), modulePtrE(nullptr) {
  *this = moduleA;
}

vtk_GeneralModule::~vtk_GeneralModule() { delete moduleRefPtrE; }

vtk_GeneralModule& vtk_GeneralModule::operator=(const vtk_GeneralModule& moduleA) {
  if (this == &moduleA) return *this;
  vtk_convertErrors(vtk_PLAIN,
                    "vtk_GeneralModule& vtk_GeneralModule::operator=( const vtk_GeneralModule& "
                    "moduleA )",
                    [&] {
                      // The clone is made into a local and then swapped in, so a clone that throws
                      // never reaches this handle's reference.
                      ebs_ObjectRef copy(*moduleA.moduleRefPtrE);
                      moduleRefPtrE->swap(copy);
                    });
  // The pointer is recomputed from the new reference, so a plug-in set on either handle is not
  // carried over.
  modulePtrE = asModule(moduleRefPtrE->ptr());
  return *this;
}

epi_Module& vtk_GeneralModule::module() {
  if (modulePtrE == nullptr) {
    throw vtk_Error("epi_Module& vtk_GeneralModule::module(): module is not loaded");
  }
  return *modulePtrE;
}

const epi_Module& vtk_GeneralModule::module() const {
  if (modulePtrE == nullptr) {
    throw vtk_Error("const epi_Module& vtk_GeneralModule::module() const: module is not loaded");
  }
  return *modulePtrE;
}

void vtk_GeneralModule::in(const vtk_DCR& dcrA) const {
  static const char kSignature[] = "void vtk_GeneralModule::in( const vtk_DCR& dcrA ) const";
  const epi_Module& target = module();
  try {
    target.in(dcrA.dcr());
  } catch (const ert_Error& errorA) {
    // A module's colour-image refusal is recognised by its message text. It is replaced by advice
    // on passing an RGB image, with the module's message appended. Every other ert_Error goes
    // through the plain conversion.
    if (strstr(errorA.msg(), "Color image required") != nullptr) {
      throw vtk_Error("%s:\n%s\nOriginal Error: %s", kSignature, kColorHelp, errorA.msg());
    }
    vtk_throwConverted(vtk_PLAIN, kSignature, errorA.msg());
  }
}

vtk_DCR vtk_GeneralModule::out() const {
  const epi_Module& target = module();
  return vtk_convertErrors(vtk_PLAIN, "vtk_DCR vtk_GeneralModule::out() const",
                           [&] { return vtk_DCR(target.out()); });
}

void vtk_GeneralModule::takeModule(const char* fileA, bool fromFileA) {
  // A module just read becomes the module in force, which also drops any plug-in.
  if (asModule(moduleRefPtrE->ptr()) != nullptr) {
    modulePtrE = asModule(moduleRefPtrE->ptr());
    return;
  }
  // The class name is copied before the reference is freed, so the message is built without
  // touching the released object. An empty reference reports "NULL".
  const char* className = moduleRefPtrE->empty() ? "NULL" : moduleRefPtrE->ptr()->pid().name();
  ebs_String name(className);
  moduleRefPtrE->free();
  modulePtrE = nullptr;
  if (fromFileA) {
    throw vtk_Error("vtk_GeneralModule::read( fileA ): invalid object '%s' in file %s",
                    name.cStr(), fileA);
  }
  // For memory reads, fileA carries the caller's signature, which opens this message.
  throw vtk_Error("%s: invalid object '%s' in memory buffer", fileA, name.cStr());
}

void vtk_GeneralModule::read(const char* fileA) {
  // A null name is read as the empty string.
  const char* file = fileA == nullptr ? "" : fileA;
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_FILE_READ, file, [&] {
    ebs_String path = ebs_composePath(file, "VORN_PATH", 4, nullptr);
    loaded.read(path.cStr());
  });
  // The swap comes only after the read has returned, so the held reference changes only once a
  // whole object was read.
  moduleRefPtrE->swap(loaded);
  takeModule(file, true);
}

void vtk_GeneralModule::read(const void* bufferPtrA, uint32 bufferSizeA) {
  static const char kSignature[] =
      "void vtk_GeneralModule::read( void* bufferPtrA, uint32 bufferSizeA )";
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_BUFFER_READ, kSignature, [&] {
    esm_InMemStream in(bufferPtrA, bufferSizeA, esm_IO_AUTO);
    loaded.read(in);
  });
  moduleRefPtrE->swap(loaded);
  takeModule(kSignature, false);
}

void vtk_GeneralModule::setPlugin(ebs_Object* pluginPtrA) {
  if (pluginPtrA == nullptr) {
    // Null leaves the reference untouched and points back at the loaded module, or at nothing when
    // none was loaded.
    modulePtrE = asModule(moduleRefPtrE->ptr());
    return;
  }
  epi_Module* plugin = asModule(pluginPtrA);
  // A non-module is refused before modulePtrE changes, so the current module stays in force.
  if (plugin == nullptr) {
    throw vtk_Error("Error in %s:\nObject '%s' is not a valid plugin for this module.\n",
                    "void vtk_GeneralModule::setPlugin( ebs_Object* pluginPtrA )",
                    pluginPtrA->pid().name());
  }
  modulePtrE = plugin;
}
