// The module that holds other modules and runs them on one carrier.
//
// An `epi_ModuleList` (class 0xB010) is the inner node of every module tree.
// Its data flow type follows from its members: a source when the first member
// is a source, a sink when the last is a sink, a processing module otherwise.
// A processing list runs its members in one of four modes:
// - epi_SEQUENTIAL_PROCESSING: each member on the list's carrier in turn;
// - epi_SELECT_HIGHEST_CONFIDENCE: each member on a copy of the carrier; the
//   result of the highest confidence wins (ties to the later member);
// - epi_SELECT_FIRST_APPROVAL: as above, but the first member whose result
//   is ready wins at once;
// - epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT: each member runs as a
//   copy through a general module, and the best one (ties to the earlier) is
//   run again on the list's own carrier.
// Members find objects shared by the list (and the lists around it) by name.
//
// Text form: the base block, "epi_ModuleList version = 2.01", "module list
// mode = <mode>", each member behind a comment banner, "end_of_list",
// "shared item manager = <manager>" and "#### END OF epi_ModuleList ####".
// A text record may instead be "epi_ModuleList via" and a reference to the
// file that holds the list; a file list or object list of modules reads as a
// list of copies of them. Binary: the base block, int32 201, int32 mode,
// int32 member count, the members' records and the manager's record.
// Members are read through the nesting limits of the object streams, so a
// list that refers to itself stops with ert_Error.
#ifndef VISION_ZENDRIK_LEGACY_EPI_MODULE_LIST_H_
#define VISION_ZENDRIK_LEGACY_EPI_MODULE_LIST_H_

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/epi/SharedItem.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

class epi_ModuleList : public epi_Module, private ert_TmplList<epi_ModulePtr> {
 public:
  typedef ert_TmplList<epi_ModulePtr> Members;

  epi_ModuleList();
  epi_ModuleList(const epi_ModuleList& listA);
  explicit epi_ModuleList(const ebs_ObjectFList& listA);
  explicit epi_ModuleList(const ebs_Object& objectA);
  ~epi_ModuleList() override;

  // Accepts a module list (a deep copy of its members), a file list or an
  // object list (copies of their modules; other objects are skipped).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  // Removes every member; mode, flow type and shared items stay.
  void free() override;
  void freeTempData() override;
  void inProcess() const override;
  void outProcess() const override;
  // The last member's answer, or the own ready bit without members.
  operator bool() const override;
  epi_DataFlowType dataFlowType() const override { return flowTypeE; }
  using epi_Module::graphicsPtr;
  // Sets the list's own target and passes it to every member.
  void graphicsPtr(const egr_GraphicsPtr& graphicsA) override;
  void reset() const override;
  // Forwarded to the one member that executes the command; two such members
  // raise the ambiguity error before either runs; none, the base error.
  ebs_ObjectPtr execute(const ebs_String& commandA, const ebs_ObjectList& argumentsA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;
  // The list's own item of that name (an empty pointer when it holds no
  // object), else the enclosing lists' answer.
  ebs_ObjectPtr sharePtr(const ebs_String& nameA) const override;

  epi_ModuleList& operator=(const epi_ModuleList& listA);
  // Copies of the modules in the list (other objects skipped); flow type 3,
  // mode 1 and processApprovedOnly false.
  epi_ModuleList& operator=(const ebs_ObjectCollection& listA);

  int32 size() const { return Members::size(); }
  // The member at a position (ert_RangeError outside 0 to size() - 1).
  epi_Module& module(int32 indexA);
  const epi_Module& module(int32 indexA) const;
  // A new member of the class (epi_Module or derived) at the position (0 to
  // size()); returns it.
  epi_Module& insert(int32 indexA, const ebs_ClassId& classIdA);
  // The position of the (n+1)-th member of the class (or derived), or size().
  int32 index(const ebs_ClassId& classIdA, int32 numberA) const;
  void setParentPtrs();
  void setDataFlowType();

  epi_ModuleListMode mode() const { return modeE; }
  void mode(epi_ModuleListMode modeA) { modeE = modeA; }
  const epi_SharedItemManager& sharedItemManager() const { return sharedItemManagerE; }
  epi_SharedItemManager& sharedItemManager() { return sharedItemManagerE; }

  // Flow type 3, mode 1.
  void rawInit();

 private:
  void runSequential() const;
  void runHighestConfidence(bool firstApprovalA) const;
  void runMemoryEfficient() const;
  // Appends a copy of the module (a new object of its class assigned from it).
  void appendCopy(const epi_Module& moduleA);

  epi_ModuleListMode modeE;
  epi_SharedItemManager sharedItemManagerE;
  epi_DataFlowType flowTypeE;
};

class epi_ModuleListPtr : public epi_TypedModulePtr<epi_ModuleList> {};

#endif  // VISION_ZENDRIK_LEGACY_EPI_MODULE_LIST_H_
