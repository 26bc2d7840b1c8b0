// The base class of every processing module of the legacy pipeline.
//
// An `epi_Module` (class 0xB00F, never created by itself) consumes a data
// carrier and hands a carrier on. A caller runs a module with in(carrier)
// and then out(): in() makes the module's own carrier share the caller's
// slot set, runs inProcess() (unless the module processes approved carriers
// only and the carrier is not ready) and wraps any ert_Error from it as
// "...: In module '<class>':\n-> <message>", so the messages of nested
// modules stack up; out() runs outProcess(), hands on a carrier sharing the
// slots of outDCR() (the own carrier unless a module hands on another) and
// clears that carrier's ready bit. A module that
// approves its result sets the ready bit on its own carrier in inProcess.
//
// Derived modules follow the base's rules: their write and read begin with
// epi_Module::write and epi_Module::read (the base block), their free calls
// epi_Module::free, their operator=(const epi_Module&) forwards to
// operator=(const ebs_Object&), and commands they do not handle go to
// epi_Module::execute.
//
// Stream form of the base block, after the class header of the module's
// actual class: text a newline and the lines "epi_Module version =    2.01 ",
// "module id =             <id>" and "process approved only = <bool>";
// binary int32 201, int32 id, one bool byte. Records of version 2.00 carry
// two process masks instead of the flag; a record without the base block
// gets id 0 and processApprovedOnly false.
#ifndef VISION_ZENDRIK_LEGACY_EPI_MODULE_H_
#define VISION_ZENDRIK_LEGACY_EPI_MODULE_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/Enums.h"

class epi_ModuleList;

class epi_Module : public ebs_Object {
 public:
  epi_Module();
  // Default construction, then epi_Module::operator=(const epi_Module&).
  epi_Module(const epi_Module& moduleA);
  ~epi_Module() override {}

  // Accepts epi_Module (or a class derived from it) through the virtual
  // operator=(const epi_Module&).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The own carrier.
  virtual epi_CommonDCR& outDCR() const;
  // The module's work on its own carrier; nothing in the base class.
  virtual void inProcess() const {}
  // Prepares the own carrier before out() hands it on; nothing in the base.
  virtual void outProcess() const {}
  // Copies the id, the drawing target and window pointers (shared) and
  // processApprovedOnly (not the carrier, not the parent).
  virtual epi_Module& operator=(const epi_Module& moduleA);
  // Whether the module approved the last carrier (its own ready bit).
  virtual operator bool() const;
  virtual epi_DataFlowType dataFlowType() const { return epi_DATA_PROCESS; }
  // The drawing target the module may paint on (empty by default).
  virtual const egr_GraphicsPtr& graphicsPtr() const { return graphicsE; }
  // Raises "... '%s' is not handled" in the base class.
  virtual ebs_ObjectPtr getParameter(const ebs_String& idStringA) const;
  virtual void graphicsPtr(const egr_GraphicsPtr& graphicsA) { graphicsE = graphicsA; }
  virtual void setParameter(const ebs_String& idStringA, const ebs_Object& valueA);
  // The protocol of the class comment; in returns the module.
  virtual const epi_Module& in(const epi_CommonDCR& carrierA) const;
  virtual epi_CommonDCR out() const;
  // Forgets state kept between carriers; nothing in the base.
  virtual void reset() const {}
  // Run-time commands: the base handles none and raises "no function
  // matches" errors; executes tells whether a module handles a command.
  virtual ebs_ObjectPtr execute(const ebs_String& commandA, const ebs_ObjectList& argumentsA);
  virtual const void* execute(const ebs_String& commandA, const void* argPtrA);
  virtual bool executes(const ebs_String& commandA) const;
  // The object an enclosing module list shares under the name (searched from
  // the innermost list outwards), or an empty pointer.
  virtual ebs_ObjectPtr sharePtr(const ebs_String& nameA) const;

  // sharePtr's object; ert_Error when there is none.
  const ebs_Object& share(const ebs_String& nameA) const;
  const ebs_ObjectPtr& windowPtr() const { return windowE; }
  void windowPtr(const ebs_ObjectPtr& windowA) { windowE = windowA; }
  int32 moduleId() const { return moduleIdE; }
  void moduleId(int32 idA) { moduleIdE = idA; }
  bool processApprovedOnly() const { return processApprovedOnlyE; }
  void processApprovedOnly(bool flagA) { processApprovedOnlyE = flagA; }
  epi_ModuleList* parent() const { return parentE; }
  void parent(epi_ModuleList* parentA) { parentE = parentA; }

  // Id 0, processApprovedOnly true, no parent; the carrier and the pointers
  // stay.
  void rawInit();

 protected:
  int32 moduleIdE;
  bool processApprovedOnlyE;
  mutable epi_CommonDCR outDcrE;
  egr_GraphicsPtr graphicsE;
  ebs_ObjectPtr windowE;
  epi_ModuleList* parentE;
};

#endif  // VISION_ZENDRIK_LEGACY_EPI_MODULE_H_
