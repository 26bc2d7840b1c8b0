// Holding and loading modules: module pointers, the general module and the
// search of a module tree.
//
// - epi_ModulePtr: a counted pointer to a module, through which module lists
//   own their members and any module is read from a stream or a file.
// - Typed pointers (epi_ModuleListPtr, ...): load always creates their own
//   fixed class, which then reads itself.
// - epi_GeneralModule (class 0xB009): a module that wraps one other module
//   and passes carriers through it; it processes every carrier and writes
//   nothing but the inner module's record. Module lists run their members
//   through one to keep no result carrier per member.
// - epi_recSearchModulePtr: the n-th module of a class in a depth-first walk
//   of a module tree.
#ifndef VISION_ZENDRIK_LEGACY_EPI_MODULE_PTR_H_
#define VISION_ZENDRIK_LEGACY_EPI_MODULE_PTR_H_

#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"

class epi_ModuleList;

class epi_ModulePtr : public ert_TmplPtr<epi_Module> {
 public:
  epi_ModulePtr() {}
  explicit epi_ModulePtr(epi_Module* moduleA) : ert_TmplPtr<epi_Module>(moduleA) {}
  epi_ModulePtr(const epi_ModulePtr& ptrA) : ert_TmplPtr<epi_Module>(ptrA) {}
  ~epi_ModulePtr() override {}

  epi_ModulePtr& operator=(epi_Module* moduleA) {
    ert_TmplPtr<epi_Module>::operator=(moduleA);
    return *this;
  }
  epi_ModulePtr& operator=(const epi_ModulePtr& ptrA) {
    ert_TmplPtr<epi_Module>::operator=(ptrA);
    return *this;
  }
  // Shares the object, which must be a module; an empty pointer empties this
  // one.
  epi_ModulePtr& operator=(const ebs_ObjectPtr& ptrA);
  // The file pointer's object (loaded first when only named), which must be
  // a module; a pointer with neither object nor name empties this one.
  epi_ModulePtr& operator=(const ebs_ObjectFRPtr& ptrA);

  // A new module of the class (epi_Module or derived).
  epi_ModulePtr& create(const ebs_ClassId& classIdA);
  // The object whose record follows (any class; a file reference is
  // followed), which must be a module; otherwise the pointer stays as it was.
  virtual esm_InStream& load(esm_InStream& inA);
  // The object in the named file (type detected; the name is used as given).
  void load(const char* fileA);

  // Binary streams first get a bool byte (a module follows); then the
  // module's record. Text streams get the record only.
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // Releases the module; then text: loads a module only when the next class
  // header names a module class (else nothing is consumed); binary: reads the
  // bool byte and loads a module when it is set.
  virtual esm_InStream& read(esm_InStream& inA);
};

// A pointer whose load creates a new T, which reads itself from the stream.
template <class T>
class epi_TypedModulePtr : public epi_ModulePtr {
 public:
  using epi_ModulePtr::operator=;
  esm_InStream& load(esm_InStream& inA) override {
    adopt(new T());
    ptr()->read(inA);
    return inA;
  }
  void load(const char* fileA) {
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
    load(*in);
  }
};

class epi_GeneralModule : public epi_Module {
 public:
  // No inner module; processApprovedOnly false.
  epi_GeneralModule();
  epi_GeneralModule(const epi_GeneralModule& moduleA);
  ~epi_GeneralModule() override {}

  // A general module through the typed assignment; any other module becomes
  // the inner module as a copy.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The inner module's record only (nothing without one).
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Loads the inner module; a record of a general module itself is refused
  // (a general module has no record of its own).
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  // Releases the inner module.
  void free() override;
  void freeTempData() override;
  // Runs the inner module on the own carrier.
  void inProcess() const override;
  // The own carrier becomes the inner module's result.
  void outProcess() const override;
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }
  ebs_ObjectPtr execute(const ebs_String& commandA, const ebs_ObjectList& argumentsA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;
  virtual int32 versionNr() const { return 105; }

  // The inner module becomes a copy of the other's (or none); the base
  // fields are not copied.
  epi_GeneralModule& operator=(const epi_GeneralModule& moduleA);
  const epi_ModulePtr& inner() const { return innerE; }

 private:
  epi_ModulePtr innerE;
};

// The nth module (from 0) of the class (or derived) met in a depth-first,
// front-to-back walk from moduleA, or an empty pointer; countA keeps the
// number of matches passed over. The walk does not enter a matching module.
epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA, const ebs_ClassId& classIdA,
                                     int32 nA, int32& countA);
epi_ModulePtr epi_recSearchModulePtr(const epi_Module& moduleA, const ebs_ClassId& classIdA,
                                     int32 nA);

#endif  // VISION_ZENDRIK_LEGACY_EPI_MODULE_PTR_H_
