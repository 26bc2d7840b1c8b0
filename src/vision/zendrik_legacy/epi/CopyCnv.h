// epi_CopyCnv (class 0xB003): the converter that copies, shares or removes
// carrier slots, so that a module list can move a result from where one
// module leaves it to where the next one looks for it.
//
// Conventions of every converter module: it works in place on the slots of
// its own carrier (shared with the caller's, Module.h), processes every
// carrier unless its module file says otherwise, writes results with the
// carrier's typed set (an object of exactly the class, reused when the slot
// holds one), and its record is the module base block, the version line,
// the fields and the closing comment (ConverterRecord.h).
//
// An action is an integer array (type, source slot, target slot): type
// epi_COPY (1) deep-copies the source object into the target slot, any other
// type (epi_REFERENCE) makes the target share it; target epi_UNUSED removes
// the source slot. Actions run in list order. As text an action is one line:
// "copy      <source>\tto <target>", "reference <source>\tto <target>" or
// "remove    <source>" with the slots' epi_ names; reading accepts the
// words exactly, "to" optional, any slot name the carrier parses.
//
// Record after the module base block: version 2.00; text one line per
// action and "end_of_list"; binary the int32 count and the actions as
// integer arrays. Copies and assignments take the action list only.
#ifndef VISION_ZENDRIK_LEGACY_EPI_COPY_CNV_H_
#define VISION_ZENDRIK_LEGACY_EPI_COPY_CNV_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/epi/ModulePtr.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

class epi_CopyCnv : public epi_Module {
 public:
  // No actions; processApprovedOnly false.
  epi_CopyCnv();
  // The action list only (the base fields start at their defaults).
  epi_CopyCnv(const epi_CopyCnv& cnvA);
  explicit epi_CopyCnv(const ebs_Object& objectA);
  ~epi_CopyCnv() override {}

  // Accepts epi_CopyCnv (or derived): the action list only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  epi_CopyCnv& operator=(const epi_CopyCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Empties the list first. An action of fewer than three values is refused.
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the list.
  void free() override;
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // Runs the actions on the own carrier. A source slot that is missing or
  // holds no object raises the carrier's missing-slot error; actions before
  // it stay applied. Removing a missing slot does nothing.
  void inProcess() const override;

  // The text line of an action (ert_Error for fewer than three values).
  ebs_String convert(const ebs_IntArr& actionA) const;
  // The action of a text line (ert_Error for an unknown word or slot name).
  ebs_IntArr convert(const ebs_String& lineA) const;
  // Appends the action of the line.
  void add(const ebs_String& lineA);
  // Removes every action equal to the given one.
  void remove(const ebs_IntArr& actionA);
  const ert_TmplList<ebs_IntArr>& actions() const { return actionsE; }

 private:
  ert_TmplList<ebs_IntArr> actionsE;
};

class epi_CopyCnvPtr : public epi_TypedModulePtr<epi_CopyCnv> {};

#endif  // VISION_ZENDRIK_LEGACY_EPI_COPY_CNV_H_
