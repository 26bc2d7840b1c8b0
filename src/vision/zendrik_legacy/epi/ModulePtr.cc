/*
 * Implements module pointers, the general module and the tree search declared in ModulePtr.h.
 * Objects reach an epi_ModulePtr through a class check, either in moduleOf or in
 * ebs_createTypedPtr, so a pointer filled here holds an epi_Module. Loading reads an object of any
 * class through ebs_ObjectPtr and only then converts it. The general module keeps its inner module
 * in such a pointer. It copies that module by creating a new object of the same class and
 * assigning to it, and it forwards running, commands and cleanup to it. epi_recSearchModulePtr
 * walks module lists, and the process module of a motion module, depth first.
 */
#include "vision/zendrik_legacy/epi/ModulePtr.h"

#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ModuleList.h"
#include "vision/zendrik_legacy/epi/MotionCor.h"

namespace {

// Rows of the class id table that the casts and class checks below compare against.
const ebs_ClassId& generalModuleRow() { return epi_classIdArrG[0x009]; }
const ebs_ClassId& searchedMotionCorRow() { return epi_classIdArrG[0x011]; }

// Casts the object to a module, or throws ert_Error naming the caller and the object's actual
// class. Callers pass their own signature so the message names the public entry. Callers rule out
// an empty pointer before calling, since objectA is dereferenced here.
epi_Module* moduleOf(ebs_Object* objectA, const char* functionA) {
  epi_Module* module = ebs_objectAs<epi_Module>(*objectA, moduleRow());
  if (module == nullptr) {
    throw ert_Error("%s: referenced class '%s' is not an 'epi_Module'", functionA,
                    objectA->pid().name());
  }
  return module;
}

}  // namespace

// ---------------------------------------------------------------------------
// epi_ModulePtr

epi_ModulePtr& epi_ModulePtr::operator=(const ebs_ObjectPtr& ptrA) {
  // An empty object pointer empties this one instead of raising the class error.
  if (ptrA.null()) {
    free();
    return *this;
  }
  // Goes through operator=(epi_Module*), so this pointer shares ptrA's object instead of copying
  // it.
  return *this =
             moduleOf(ptrA.ptr(),
                      "epi_ModulePtr& epi_ModulePtr::operator=( const ebs_ObjectPtr& objectPtrA )");
}

epi_ModulePtr& epi_ModulePtr::operator=(const ebs_ObjectFRPtr& ptrA) {
  static const char kFunction[] =
      "epi_ModulePtr& epi_ModulePtr::operator=( const ebs_ObjectFRPtr& objectFRPtrA )";
  // With neither a loaded object nor a name there is nothing to refer to, so this pointer is
  // emptied.
  if (!ptrA.loaded() && !ptrA.named()) {
    free();
    return *this;
  }
  // The reference's class id is checked first, with this function's message; moduleOf then checks
  // the object itself once object() has produced it.
  ebs_ClassId classId = ptrA.pid();
  if (!classId.is(moduleRow())) {
    throw ert_Error("%s: referenced class '%s' is not an 'epi_Module'", kFunction, classId.name());
  }
  return *this = moduleOf(ptrA.object(), kFunction);
}

epi_ModulePtr& epi_ModulePtr::create(const ebs_ClassId& classIdA) {
  // Makes a new object of the class in this pointer; the message, with the class name for %s, is
  // raised when the class is not derived from epi_Module.
  ebs_createTypedPtr(*this, classIdA, moduleRow(),
                     "epi_ModulePtr& epi_ModulePtr::create( const ebs_ClassId& classIdA ): '%s' is "
                     "not derived from epi_Module");
  return *this;
}

esm_InStream& epi_ModulePtr::load(esm_InStream& inA) {
  // A plain object pointer reads any class and follows file references. If the conversion then
  // throws, the assignment never happens and this pointer keeps its previous object.
  ebs_ObjectPtr loaded;
  loaded.load(inA);
  *this = loaded;
  return inA;
}

void epi_ModulePtr::load(const char* fileA) {
  // Opens the file with format detection and reads one record from it.
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  load(*in);
}

esm_OutStream& epi_ModulePtr::write(esm_OutStream& outA) const {
  // Binary streams need a presence flag so read() knows whether a record follows. Text needs none,
  // because read() recognises a module by its class header.
  if (!outA.ascii()) outA.write(!null());
  if (!null()) ptr()->write(outA);
  return outA;
}

esm_InStream& epi_ModulePtr::read(esm_InStream& inA) {
  // The old module is released before anything is read, so an absent module leaves the pointer
  // empty.
  free();
  if (inA.ascii()) {
    ebs_ClassId header;
    // The header is only peeked at. A header that names no module class leaves the stream where it
    // was; the ModulePointersLoadOnlyModules test checks tellg 0 after such a read.
    header.peek(inA);
    if (header.is(moduleRow())) load(inA);
    return inA;
  }
  bool held = false;
  // The bool written by write() tells whether a module record follows.
  inA.read(held);
  if (held) load(inA);
  return inA;
}

// ---------------------------------------------------------------------------
// epi_GeneralModule

epi_GeneralModule::epi_GeneralModule() { processApprovedOnlyE = false; }

// Starts from fresh bases with processApprovedOnly false, then copies only the inner module
// through the typed assignment; none of moduleA's base fields are taken.
epi_GeneralModule::epi_GeneralModule(const epi_GeneralModule& moduleA)
    : ert_RefCounter(), epi_Module() {
  processApprovedOnlyE = false;
  *this = moduleA;
}

ebs_Object& epi_GeneralModule::operator=(const ebs_Object& objectA) {
  // A general module source goes to the typed assignment, which copies its inner module instead of
  // wrapping the general module inside another.
  if (const epi_GeneralModule* general =
          ebs_objectAs<epi_GeneralModule>(objectA, generalModuleRow())) {
    return *this = *general;
  }
  const epi_Module* module = ebs_objectAs<epi_Module>(objectA, moduleRow());
  // Objects that are not modules are refused with a conversion error naming both classes.
  if (module == nullptr) {
    ebs_refuseConversion("ebs_Object& epi_GeneralModule::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), generalModuleRow());
  }
  // The copy is built in a local pointer and stored only at the end, so a throw during the
  // assignment leaves the old inner module in place.
  epi_ModulePtr inner;
  inner.create(module->pid());
  *inner = static_cast<const ebs_Object&>(*module);
  innerE = inner;
  return *this;
}

epi_Module& epi_GeneralModule::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_GeneralModule& epi_GeneralModule::operator=(const epi_GeneralModule& moduleA) {
  // Self-assignment keeps the current inner module instead of replacing it with a copy of itself.
  if (this == &moduleA) return *this;
  if (moduleA.innerE.null()) {
    innerE.free();
    return *this;
  }
  // Same class as the source's inner module, assigned from it, so the two general modules never
  // share one inner object.
  epi_ModulePtr inner;
  inner.create(moduleA.innerE->pid());
  *inner = *moduleA.innerE;
  innerE = inner;
  return *this;
}

const ebs_ClassId& epi_GeneralModule::pid() const { return generalModuleRow(); }

esm_OutStream& epi_GeneralModule::write(esm_OutStream& outA) const {
  // No header of its own is written, so the record equals the inner module's record; read() takes
  // that record back as the inner module.
  if (!innerE.null()) innerE->write(outA);
  return outA;
}

esm_InStream& epi_GeneralModule::read(esm_InStream& inA) {
  // write() never produces a record headed by the general module itself, so such a header is
  // refused. Any other record is loaded through epi_ModulePtr::load, which rejects non-modules.
  ebs_ClassId header;
  header.peek(inA);
  if (header.is(generalModuleRow())) {
    inA.parseError(
        "esm_InStream& epi_GeneralModule::read( esm_InStream& inA ): a general module has no "
        "record of its own; the record of the module it holds was expected");
  }
  innerE.load(inA);
  return inA;
}

void epi_GeneralModule::collectivate() {
  if (!innerE.null()) innerE->collectivate();
}

// Releases the inner module first, then clears the base state.
void epi_GeneralModule::free() {
  innerE.free();
  epi_Module::free();
}

void epi_GeneralModule::freeTempData() {
  if (!innerE.null()) innerE->freeTempData();
}

void epi_GeneralModule::inProcess() const {
  if (innerE.null()) return;
  // The inner module gets this module's drawing target anew on every run, even an empty one. A
  // target set directly on the inner module is therefore overwritten.
  innerE->graphicsPtr(graphicsE);
  // Runs the inner module on outDcrE, this module's own carrier.
  innerE->in(outDcrE);
}

void epi_GeneralModule::outProcess() const {
  if (innerE.null()) return;
  innerE->graphicsPtr(graphicsE);
  // The result carrier, and with it the ready bit, comes from the inner module's out().
  outDcrE = innerE->out();
}

ebs_ObjectPtr epi_GeneralModule::execute(const ebs_String& commandA,
                                         const ebs_ObjectList& argumentsA) {
  // Without an inner module the base answers, raising its no-match error.
  if (innerE.null()) return epi_Module::execute(commandA, argumentsA);
  return innerE->execute(commandA, argumentsA);
}

const void* epi_GeneralModule::execute(const ebs_String& commandA, const void* argPtrA) {
  if (innerE.null()) return epi_Module::execute(commandA, argPtrA);
  return innerE->execute(commandA, argPtrA);
}

bool epi_GeneralModule::executes(const ebs_String& commandA) const {
  // Always false without an inner module.
  return !innerE.null() && innerE->executes(commandA);
}

// ---------------------------------------------------------------------------
// epi_recSearchModulePtr

epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA, const ebs_ClassId& classIdA,
                                     int32 nA, int32& countA) {
  epi_ModulePtr result;
  // A match is counted but never entered, so modules inside a matching list are not searched.
  // Example: with nA 1, the first match raises countA from 0 to 1 and the second match is
  // returned.
  if (moduleA.pid().is(classIdA)) {
    if (countA == nA) {
      result = const_cast<epi_Module*>(&moduleA);
    } else {
      ++countA;
    }
    return result;
  }
  // A list that does not match is searched front to back, and the loop stops at the first member
  // that yields a module; countA carries over between members.
  if (const epi_ModuleList* list = ebs_objectAs<epi_ModuleList>(moduleA, moduleListRow())) {
    for (int32 i = 0; i < list->size() && result.null(); ++i) {
      result = epi_recSearchModulePtr(list->module(i), classIdA, nA, countA);
    }
  } else if (const epi_MotionCor* motion =
                 ebs_objectAs<epi_MotionCor>(moduleA, searchedMotionCorRow())) {
    // The process module, loaded first when it is only named; an object
    // that is no module holds nothing to search.
    if (!motion->processModuleE.empty()) {
      const ebs_ObjectPtr process(motion->processModuleE.ptr());
      const epi_Module* inner =
          process.null() ? nullptr : ebs_objectAs<epi_Module>(*process, moduleRow());
      // A process module that is not an epi_Module ends the search of this branch with an empty
      // result.
      if (inner != nullptr) result = epi_recSearchModulePtr(*inner, classIdA, nA, countA);
    }
  }
  return result;
}

epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA, const ebs_ClassId& classIdA,
                                     int32 nA) {
  // The public entry starts the count of passed matches at zero.
  int32 count = 0;
  return epi_recSearchModulePtr(moduleA, classIdA, nA, count);
}
