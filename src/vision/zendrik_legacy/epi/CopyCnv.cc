/*
 * Implements the slot converter. It keeps a list of integer-array actions and turns each one to
 * and from a text line through the two convert overloads. It stores the list after the module base
 * block in text or binary form, and inProcess replays it on the module's own carrier. read empties
 * the list through free before parsing, and each text line goes through add, so record lines and
 * lines added in code use one parser. Assigning one converter to another copies only the action
 * list.
 */
#include "vision/zendrik_legacy/epi/CopyCnv.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/Command.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// The class row of this converter, returned by pid and passed to ebs_assignAs when assigning from
// a generic object.
const ebs_ClassId& copyCnvRow() { return epi_classIdArrG[0x003]; }

constexpr int32 kCopyCnvVersion = 200;
// An action in binary: its int32 count and three values at least.
constexpr int64 kMinBinaryAction = 16;

// Function signature used as the prefix of read's error messages.
const char kCopyCnvRead[] = "esm_InStream& epi_CopyCnv::read( esm_InStream& inA )";

// The object of the slot; a slot that is missing or holds nothing is the
// carrier's missing-slot error.
ebs_ObjectPtr copySource(const epi_CommonDCR& carrierA, uint32 idA) {
  // The object pointer is returned by value, so the caller's pointer does not depend on the slot
  // entry this reference is bound to.
  const ebs_ObjectPtr& object = carrierA.slotSet().objectRef(static_cast<int32>(idA)).objectPtr();
  if (object.null()) {
    // The message uses the slot set's own wording, so a slot that is absent and a slot that holds
    // nothing give the same error.
    throw ert_Error("ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): id '%i' is not contained",
                    static_cast<int32>(idA));
  }
  return object;
}

}  // namespace

// Only the base flag is set; the action list starts as a default-constructed, empty list.
epi_CopyCnv::epi_CopyCnv() { processApprovedOnlyE = false; }

epi_CopyCnv::epi_CopyCnv(const epi_CopyCnv& cnvA) : epi_CopyCnv() { *this = cnvA; }

epi_CopyCnv::epi_CopyCnv(const ebs_Object& objectA) : epi_CopyCnv() { *this = objectA; }

ebs_Object& epi_CopyCnv::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_CopyCnv>(*this, objectA, copyCnvRow(),
                                   "ebs_Object& epi_CopyCnv::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_CopyCnv::operator=(const epi_Module& moduleA) {
  // Forwards to the object overload, so a module of another class is refused the same way.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_CopyCnv& epi_CopyCnv::operator=(const epi_CopyCnv& cnvA) {
  // Only the actions are copied; the base module fields of this object stay as they are.
  actionsE = cnvA.actionsE;
  return *this;
}

const ebs_ClassId& epi_CopyCnv::pid() const { return copyCnvRow(); }

esm_OutStream& epi_CopyCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  // The version line sits between the module base block and the actions; read expects the same
  // order.
  epi_writeConverterVersion(outA, pid(), kCopyCnvVersion);
  if (outA.ascii()) {
    for (int32 i = 0; i < actionsE.size(); ++i) {
      // Text form: each action becomes its convert line, for example {epi_COPY, a, b} gives "copy
      // <name of a>\tto <name of b>".
      convert(actionsE[i]).write(outA);
      outA.write('\n');
    }
    // read stops at this terminator; without it, reaching end of stream is a parse error.
    outA.write("end_of_list\n");
  } else {
    // Binary form: the count, then each action's raw integer data, with no check of their sizes
    // here.
    outA.write(actionsE.size());
    for (int32 i = 0; i < actionsE.size(); ++i) actionsE[i].writeData(outA);
  }
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_CopyCnv::read(esm_InStream& inA) {
  // Emptying first makes reading into a used converter replace its actions instead of appending to
  // them.
  free();
  epi_Module::read(inA);
  epi_readConverterVersion(inA, pid(), kCopyCnvVersion);
  if (inA.ascii()) {
    for (;;) {
      esm_cws(inA);
      // The terminator is tested before end of stream, so a record that ends right after it is
      // accepted.
      if (inA.take("end_of_list")) break;
      if (inA._eof()) inA.parseError("%s: 'end_of_list' expected", kCopyCnvRead);
      ebs_String line;
      // The rest of the line goes to add, so an unknown word or slot name raises convert's error.
      line.readLine(inA);
      add(line);
    }
  } else {
    int32 count = 0;
    inA.read(count);
    esm_checkArrSize(inA, count, kMinBinaryAction);
    for (int32 i = 0; i < count; ++i) {
      ebs_IntArr& action = actionsE.add();
      action.readData(inA);
      // Actions from text always hold three values. Binary ones are checked here because inProcess
      // indexes 0 to 2 without checking.
      if (action.size() < 3) {
        throw ert_Error("%s: action %i holds %i values, fewer than 3", kCopyCnvRead, i,
                        action.size());
      }
    }
  }
  epi_readConverterEnd(inA);
  return inA;
}

void epi_CopyCnv::free() {
  epi_Module::free();
  actionsE.size(0);
}

// Actions see the carrier as the earlier ones left it: copy A to B and then reference B to C makes
// C share the new B.
void epi_CopyCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  for (int32 i = 0; i < actionsE.size(); ++i) {
    const ebs_IntArr& action = actionsE[i];
    const uint32 source = static_cast<uint32>(action[1]);
    const uint32 target = static_cast<uint32>(action[2]);
    // A remove ignores the type value; convert stores epi_COPY there for remove lines.
    if (target == epi_UNUSED) {
      carrier.remove(source);
      continue;
    }
    ebs_ObjectPtr object = copySource(carrier, source);
    if (action[0] == epi_COPY) {
      // Copy: the typed set gives the target slot an object of the source's class, and the source
      // object is assigned into it.
      carrier.set(target, object->pid()) = *object;
    } else {
      // Reference: the target slot is pointed at the source object, so both slots hold the same
      // object.
      carrier.set(target).objectPtr(object);
    }
  }
}

ebs_String epi_CopyCnv::convert(const ebs_IntArr& actionA) const {
  if (actionA.size() < 3) {
    throw ert_Error(
        "ebs_String epi_CopyCnv::convert( const ebs_IntArr& actionA ) const:actionA has size "
        "'%i' < 3 ",
        actionA.size());
  }
  const char* source = epi_name(static_cast<epi_DCRID>(actionA[1]));
  // A target of epi_UNUSED is written as remove, whatever the type value is.
  if (static_cast<uint32>(actionA[2]) == epi_UNUSED) return ebs_sprintf("remove    %s", source);
  // Any type other than epi_COPY prints as reference, matching inProcess, which shares the object
  // for every type that is not a copy.
  return ebs_sprintf("%s%s\tto %s", actionA[0] == epi_COPY ? "copy      " : "reference ", source,
                     epi_name(static_cast<epi_DCRID>(actionA[2])));
}

ebs_IntArr epi_CopyCnv::convert(const ebs_String& lineA) const {
  ebs_Command command(lineA);
  ebs_String word = command++;
  ebs_IntArr action;
  if (strcmp(word.cStr(), "remove") == 0) {
    action.add(epi_COPY);
    // A remove takes its slot name from field 1 and stores epi_COPY with target epi_UNUSED, which
    // convert writes back as a remove line.
    action.add(static_cast<int32>(epi_dcrId(command.field(1).cStr())));
    action.add(static_cast<int32>(epi_UNUSED));
    return action;
  }
  bool copy = strcmp(word.cStr(), "copy") == 0;
  if (!copy && strcmp(word.cStr(), "reference") != 0) {
    throw ert_Error("unhandled command '%s'", lineA.cStr());
  }
  action.add(copy ? epi_COPY : epi_REFERENCE);
  action.add(static_cast<int32>(epi_dcrId((command++).cStr())));
  // "to" is skipped only when present, so "copy A B" and "copy A to B" give the same action.
  if (command == "to") command++;
  action.add(static_cast<int32>(epi_dcrId(command.field(1).cStr())));
  return action;
}

// Appends without looking for duplicates; remove deletes every equal entry.
void epi_CopyCnv::add(const ebs_String& lineA) { actionsE.add(convert(lineA)); }

void epi_CopyCnv::remove(const ebs_IntArr& actionA) {
  // The loop walks backwards so that removing an entry does not shift the entries still to be
  // checked.
  for (int32 i = actionsE.size() - 1; i >= 0; --i) {
    if (actionsE[i] == actionA) actionsE.remove(i);
  }
}
