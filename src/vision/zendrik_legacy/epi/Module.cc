/*
 * Implements the base module: its copy rules, its versioned stream block, the in/out carrier
 * protocol, error-raising defaults for parameters and commands, and shared-object lookup through
 * enclosing lists. read accepts three record shapes: the current one with the flag, older ones
 * with two process masks, and text records with no base block. in() only takes over a carrier and
 * runs inProcess(); a caller must call out() afterwards to get the result and clear the ready bit.
 * The carrier is a mutable member, so the const methods in, out and the process hooks can change
 * it.
 */
#include "vision/zendrik_legacy/epi/Module.h"

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ModuleList.h"

namespace {

// Written as the version. Stored version 201 or later means the flag follows the id; an older
// version such as 200 means two process masks follow instead.
constexpr int32 kModuleVersion = 201;
// In a legacy input mask, only the top bit carries meaning: it becomes processApprovedOnly.
constexpr uint32 kApprovedOnlyMask = 0x80000000u;
// Any set bit of a legacy input mask other than the top and lowest bits draws a warning; the
// lowest bit is passed over silently.
constexpr uint32 kIncompatibleInMask = 0x7FFFFFFEu;

// The function name printed at the head of each legacy-mask warning.
const char kModuleReadFunction[] = "esm_InStream& epi_Module::read( esm_InStream& inA )";

// The stored version, refused when newer than the class's.
int32 readVersion(esm_InStream& inA) {
  ebs_Version version;
  version.read(inA);
  ebs_Version(kModuleVersion).checkNewer(version, moduleRow());
  return version.value();
}

}  // namespace

epi_Module::epi_Module() : parentE(nullptr) { rawInit(); }

// The copy starts from defaults with no parent, so a copied module is not attached to the source's
// list until a list sets it.
epi_Module::epi_Module(const epi_Module& moduleA)
    : ert_RefCounter(), ebs_Object(), parentE(nullptr) {
  rawInit();
  // The qualified call copies only the base fields, even when a derived class overrides the
  // assignment.
  epi_Module::operator=(moduleA);
}

void epi_Module::rawInit() {
  moduleIdE = 0;
  processApprovedOnlyE = true;
  parentE = nullptr;
}

ebs_Object& epi_Module::operator=(const ebs_Object& objectA) {
  const epi_Module* module = ebs_objectAs<epi_Module>(objectA, moduleRow());
  if (module == nullptr) {
    ebs_refuseConversion("ebs_Object& epi_Module::operator=( const ebs_Object& objectA )",
                         objectA.pid(), moduleRow());
  }
  return operator=(*module);
}

epi_Module& epi_Module::operator=(const epi_Module& moduleA) {
  moduleIdE = moduleA.moduleIdE;
  graphicsE = moduleA.graphicsE;
  windowE = moduleA.windowE;
  processApprovedOnlyE = moduleA.processApprovedOnlyE;
  return *this;
}

const ebs_ClassId& epi_Module::pid() const { return moduleRow(); }

esm_OutStream& epi_Module::write(esm_OutStream& outA) const {
  // The object header comes first, because read begins with ebs_Object::read and expects it there.
  ebs_Object::write(outA);
  if (outA.ascii()) {
    outA.write('\n');
    outA.write("epi_Module version =    ");
    ebs_Version(kModuleVersion).write(outA);
    outA.write("\nmodule id =             ");
    outA.write(moduleIdE);
    outA.write("\nprocess approved only = ");
    outA.write(processApprovedOnlyE);
    outA.write('\n');
  } else {
    outA.write(kModuleVersion);
    outA.write(moduleIdE);
    outA.write(processApprovedOnlyE);
  }
  return outA;
}

esm_InStream& epi_Module::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version;
  if (inA.ascii()) {
    // Only the text form tolerates a missing base block; binary records must hold the version.
    if (!inA.take("epi_Module version =")) {
      moduleIdE = 0;
      processApprovedOnlyE = false;
      return inA;
    }
    version = readVersion(inA);
    inA.check("module id =");
  } else {
    inA.read(version);
    // A binary version is a plain int32, checked against 201 the same way readVersion checks the
    // text form.
    ebs_Version(kModuleVersion).checkNewer(version, moduleRow());
  }
  inA.read(moduleIdE);
  if (version >= kModuleVersion) {
    if (inA.ascii()) inA.check("process approved only =");
    inA.read(processApprovedOnlyE);
    return inA;
  }
  ebs_BitField inMask;
  ebs_BitField outMask;
  // Both legacy masks are consumed in order so that the stream reaches the derived class's fields,
  // even though only one bit is kept.
  if (inA.ascii()) inA.check("input process mask =");
  inMask.read(inA);
  if (inA.ascii()) inA.check("output process mask =");
  outMask.read(inA);
  processApprovedOnlyE = (inMask.bits() & kApprovedOnlyMask) != 0;
  // Streams without a file name print an empty name in the warnings.
  const char* file = inA.file() != nullptr ? inA.file() : "";
  if ((inMask.bits() & kIncompatibleInMask) != 0) {
    ert_warning("%s: module %s reading file %s\nincompatible bits in inprocess mask '%lx'",
                kModuleReadFunction, pid().name(), file, static_cast<unsigned long>(inMask.bits()));
  }
  // Any bit in the output mask draws a warning; reading continues after both warnings.
  if (outMask.bits() != 0) {
    ert_warning("%s: module %s reading file %s\nincompatible bits in outprocess mask '%lx'",
                kModuleReadFunction, pid().name(), file,
                static_cast<unsigned long>(outMask.bits()));
  }
  return inA;
}

epi_CommonDCR& epi_Module::outDCR() const { return outDcrE; }

epi_Module::operator bool() const { return outDcrE.ready(); }

ebs_ObjectPtr epi_Module::getParameter(const ebs_String& idStringA) const {
  throw ert_Error(
      "ebs_ObjectPtr epi_Module::getParameter( const ebs_String& idStringA ) const: '%s' is not "
      "handled",
      idStringA.cStr());
}

void epi_Module::setParameter(const ebs_String& idStringA, const ebs_Object&) {
  throw ert_Error(
      "void epi_Module::setParameter( const ebs_String& idStringA, const ebs_Object& ): '%s' is "
      "not handled",
      idStringA.cStr());
}

const epi_Module& epi_Module::in(const epi_CommonDCR& carrierA) const {
  outDcrE = carrierA;
  // A carrier that is not ready still becomes the own carrier, but inProcess does not run, so
  // out() hands on what this module received.
  if (processApprovedOnlyE && !carrierA.ready()) return *this;
  // Only ert_Error is wrapped with the class name; any other exception passes through unchanged.
  try {
    inProcess();
  } catch (const ert_Error& error) {
    throw ert_Error(
        "const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In module "
        "'%s':\n-> %s",
        pid().name(), error.msg());
  }
  return *this;
}

epi_CommonDCR epi_Module::out() const {
  outProcess();
  epi_CommonDCR& own = outDCR();
  // The copy is taken before the ready bit is cleared, so the caller still sees the approval.
  // Afterwards the base operator bool reads false until the next in().
  epi_CommonDCR result(own);
  own.ready(false);
  return result;
}

ebs_ObjectPtr epi_Module::execute(const ebs_String& commandA, const ebs_ObjectList&) {
  throw ert_Error(
      "ebs_ObjectPtr epi_Module::execute( const ebs_String& commandA, const ebs_ObjectList& ): no "
      "function matches comand '%s'",
      commandA.cStr());
}

const void* epi_Module::execute(const ebs_String& commandA, const void*) {
  throw ert_Error(
      "virtual void* epi_Module::execute( const ebs_String& commandA, void* ): no function "
      "matches command '%s'",
      commandA.cStr());
}

bool epi_Module::executes(const ebs_String&) const { return false; }

ebs_ObjectPtr epi_Module::sharePtr(const ebs_String& nameA) const {
  // A module outside any list finds nothing. ModuleList::sharePtr falls back to this method, which
  // is how the search moves outwards.
  return parentE != nullptr ? parentE->sharePtr(nameA) : ebs_ObjectPtr();
}

const ebs_Object& epi_Module::share(const ebs_String& nameA) const {
  ebs_ObjectPtr shared = sharePtr(nameA);
  if (shared.null()) {
    throw ert_Error(
        "const ebs_Object& epi_Module::share( const ebs_String& nameA ) const:\nshared object of "
        "name '%s' not found",
        nameA.cStr());
  }
  return *shared;
}
