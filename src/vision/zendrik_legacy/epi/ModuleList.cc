/*
 * Runs a sequence of member modules as one module, so a list can sit wherever a single module can,
 * nested lists included. Members are reference-counted module pointers; copying and converting
 * build a fresh member of each source member's class. read accepts a text or binary list record, a
 * text reference to another object, or a flat object list of either kind, keeping only its
 * modules. After each rebuild the flow type is recomputed from the first and last members and the
 * parent pointers are reset. inProcess and outProcess pick the run by flow type and mode. Commands
 * go to the one member that handles them, and shared names resolve here before parent lists.
 */
#include "vision/zendrik_legacy/epi/ModuleList.h"

#include <cfloat>
#include <cstring>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"

namespace {

// Stream headers and object class ids are compared against this row, so that flat object lists
// convert into module lists.
const ebs_ClassId& objectFListRow() { return ebs_classIdArrG[0x1E]; }

// Lists stored with version 201 or later carry a shared item manager after the members.
constexpr int32 kModuleListVersion = 201;
// Bytes of the shortest binary class header, the least a member record takes.
constexpr int64 kMinMemberBytes = 6;

const char kListReadFunction[] = "esm_InStream& epi_ModuleList::read( esm_InStream& inA )";

// The result of running a module on a carrier: in, then out.
epi_CommonDCR run(const epi_Module& moduleA, const epi_CommonDCR& carrierA) {
  moduleA.in(carrierA);
  return moduleA.out();
}

void writeBanner(esm_OutStream& outA, int32 indexA, const char* classNameA) {
  char title[256];
  snprintf(title, sizeof(title), "#         ( %i )   Module %s", indexA, classNameA);
  ebs_String line(title);
  while (line.length() < 79) line += ' ';
  const char kHashes[] =
      "################################################################################";
  const char kEmpty[] =
      "#                                                                              #";
  outA.write('\n');
  outA.write(kHashes);
  outA.write('\n');
  outA.write(kEmpty);
  outA.write('\n');
  outA.write(line.cStr());
  outA.write("#\n");
  outA.write(kEmpty);
  outA.write('\n');
  outA.write(kHashes);
  outA.write('\n');
}

}  // namespace

epi_ModuleList::epi_ModuleList() { rawInit(); }

epi_ModuleList::epi_ModuleList(const epi_ModuleList& listA)
    : ert_RefCounter(), epi_Module(), Members() {
  rawInit();
  *this = listA;
}

epi_ModuleList::epi_ModuleList(const ebs_ObjectFList& listA) {
  // The cast selects the collection assignment, which keeps only the modules and resets the mode.
  rawInit();
  *this = static_cast<const ebs_ObjectCollection&>(listA);
}

epi_ModuleList::epi_ModuleList(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

epi_ModuleList::~epi_ModuleList() {}

void epi_ModuleList::rawInit() {
  flowTypeE = epi_DATA_PROCESS;
  modeE = epi_SEQUENTIAL_PROCESSING;
}

ebs_Object& epi_ModuleList::operator=(const ebs_Object& objectA) {
  // A module list keeps its mode and shared items. Either flat list kind goes through the
  // collection path, and anything else is refused.
  if (const epi_ModuleList* list = ebs_objectAs<epi_ModuleList>(objectA, moduleListRow())) {
    return *this = *list;
  }
  if (objectA.pid().is(objectFListRow()) || objectA.pid().is(objectListRow())) {
    // A matching class id alone is not enough; the object must also be usable as a collection.
    if (const ebs_ObjectCollection* list = dynamic_cast<const ebs_ObjectCollection*>(&objectA)) {
      return *this = *list;
    }
  }
  ebs_refuseConversion("ebs_Object& epi_ModuleList::operator=( const ebs_Object& objectA )",
                       objectA.pid(), moduleListRow());
}

epi_Module& epi_ModuleList::operator=(const epi_Module& moduleA) {
  // A module that is not a list takes the refusal path of the ebs_Object assignment.
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_ModuleList& epi_ModuleList::operator=(const epi_ModuleList& listA) {
  if (this == &listA) return *this;
  // The source may be held only by a member of this list.
  epi_ModulePtr source(const_cast<epi_ModuleList*>(&listA));
  // Without the pointer above, free() could destroy a source held only by a member.
  free();
  modeE = listA.modeE;
  // Each copy goes through insert, which gives it this list as parent and recomputes the flow
  // type, so the flow type is not copied.
  for (int32 i = 0; i < listA.size(); ++i) appendCopy(listA.module(i));
  // Base fields are copied after the members: the id, drawing target, window and flag.
  epi_Module::operator=(static_cast<const epi_Module&>(listA));
  sharedItemManagerE = listA.sharedItemManagerE;
  setParentPtrs();
  return *this;
}

epi_ModuleList& epi_ModuleList::operator=(const ebs_ObjectCollection& listA) {
  // Keeps the source alive while free() drops the members, as in the list assignment.
  ebs_ObjectPtr source(const_cast<ebs_ObjectCollection*>(&listA));
  free();
  flowTypeE = epi_DATA_PROCESS;
  modeE = epi_SEQUENTIAL_PROCESSING;
  processApprovedOnlyE = false;
  // Null entries and items that are not modules are skipped without error. An empty result keeps
  // the DATA_PROCESS flow type set above.
  for (int32 i = 0; i < listA.size(); ++i) {
    ebs_ObjectPtr object = listA.objectPtr(i);
    if (object.null()) continue;
    if (const epi_Module* module = ebs_objectAs<epi_Module>(*object, moduleRow())) {
      appendCopy(*module);
    }
  }
  setParentPtrs();
  return *this;
}

void epi_ModuleList::appendCopy(const epi_Module& moduleA) {
  // insert creates a default member of moduleA's class; the virtual assignment then fills it.
  insert(size(), moduleA.pid()) = moduleA;
}

const ebs_ClassId& epi_ModuleList::pid() const { return moduleListRow(); }

esm_OutStream& epi_ModuleList::write(esm_OutStream& outA) const {
  // Order: base block, list version header, mode, each member with its own class header, then the
  // shared item manager. Text adds banners and an end_of_list marker; binary writes the member
  // count in their place.
  epi_Module::write(outA);
  ebs_version(outA, moduleListRow(), kModuleListVersion, false);
  if (outA.ascii()) {
    outA.write("module list mode = ");
    outA << modeE;
    outA.write('\n');
    for (int32 i = 0; i < size(); ++i) {
      const epi_Module& member = module(i);
      writeBanner(outA, i, member.pid().name());
      member.write(outA);
      outA.write('\n');
    }
    outA.write("\nend_of_list\n");
    outA.write("shared item manager = ");
    sharedItemManagerE.write(outA);
    outA.write("\n#### END OF epi_ModuleList ####\n");
    return outA;
  }
  outA.write(static_cast<int32>(modeE));
  outA.write(size());
  for (int32 i = 0; i < size(); ++i) module(i).write(outA);
  sharedItemManagerE.write(outA);
  return outA;
}

esm_InStream& epi_ModuleList::read(esm_InStream& inA) {
  ebs_ClassId header;
  // The header is only peeked; each branch reads the record from its start.
  header.peek(inA);
  if (header.is(moduleListRow())) {
    // Text only: the list is taken from the referenced object through the ebs_Object assignment.
    if (inA.ascii() && inA.take("epi_ModuleList via")) {
      ebs_ObjectRef reference;
      reference.read(inA);
      if (reference.empty()) {
        inA.parseError("%s: the reference after 'epi_ModuleList via' holds no object",
                       kListReadFunction);
      }
      *this = *reference.ptr();
    } else {
      epi_Module::read(inA);
      int32 version = ebs_version(inA, moduleListRow(), kModuleListVersion, false);
      if (inA.ascii()) {
        inA.check("module list mode =");
        inA >> modeE;
        Members::size(0);
        for (;;) {
          // Text members are counted by the end_of_list marker, and each is loaded by the class
          // header in front of it.
          if (inA.take("end_of_list")) break;
          esm_cws(inA);
          // A stream that ends before end_of_list is an error rather than a shorter list.
          if (inA._eof()) {
            throw ert_Error(
                "epi_ModuleList::read( esm_InStream& inA ): unexpected end of file; 'end_of_list' "
                "expected");
          }
          epi_ModulePtr member;
          member.load(inA);
          Members::add(member);
        }
        if (version >= kModuleListVersion) {
          inA.check("shared item manager =");
          sharedItemManagerE.read(inA);
        }
        // The closing comment line belongs to the record.
        esm_cws(inA);
      } else {
        int32 mode = 0;
        int32 count = 0;
        inA.read(mode);
        inA.read(count);
        int64 left = inA.bytesLeft();
        // E.g. 100 bytes left allow at most 16 members. A negative byte count, meaning the size is
        // unknown, leaves only the sign check.
        if (count < 0 || (left >= 0 && count > left / kMinMemberBytes)) {
          inA.parseError("%s: member count %i does not fit the data", kListReadFunction, count);
        }
        modeE = static_cast<epi_ModuleListMode>(mode);
        Members::size(0);
        for (int32 i = 0; i < count; ++i) {
          ebs_ClassId memberClass;
          memberClass.peek(inA);
          epi_ModulePtr member;
          // The member is created from the peeked class; its read consumes the whole record,
          // header included.
          member.create(memberClass);
          ebs_NestingGuard objects(ebs_NestingGuard::OBJECTS, memberClass.name());
          Members::add(member);
          member->read(inA);
        }
        if (version >= kModuleListVersion) sharedItemManagerE.read(inA);
      }
    }
  } else if (header.is(objectFListRow()) || header.is(objectListRow())) {
    // Read as a flat list, then converted: only its modules remain, and the mode becomes
    // sequential.
    ebs_ObjectFList files;
    files.read(inA);
    *this = static_cast<const ebs_ObjectCollection&>(files);
  } else {
    throw ert_Error("%s: cannot convert file of '%s' to '%s'", kListReadFunction, header.name(),
                    pid().name());
  }
  // Members read through load or create are added without insert, so their flow type and parents
  // must be set here.
  setDataFlowType();
  setParentPtrs();
  return inA;
}

void epi_ModuleList::collectivate() {
  ebs_NestingGuard objects(ebs_NestingGuard::OBJECTS, pid().name());
  for (int32 i = 0; i < size(); ++i) module(i).collectivate();
  sharedItemManagerE.collectivate();
}

void epi_ModuleList::free() {
  // Keeps the mode, the base fields and the shared items; only the members go.
  epi_Module::free();
  Members::size(0);
}

void epi_ModuleList::freeTempData() {
  for (int32 i = 0; i < size(); ++i) module(i).freeTempData();
}

void epi_ModuleList::graphicsPtr(const egr_GraphicsPtr& graphicsA) {
  epi_Module::graphicsPtr(graphicsA);
  // The drawing target is passed on to every member, nested lists included.
  for (int32 i = 0; i < size(); ++i) module(i).graphicsPtr(graphicsA);
}

void epi_ModuleList::reset() const {
  for (int32 i = 0; i < size(); ++i) module(i).reset();
}

epi_ModuleList::operator bool() const {
  // The list approves when its last member approved; an empty list reports its own ready bit.
  return size() > 0 ? static_cast<bool>(module(size() - 1)) : outDcrE.ready();
}

epi_Module& epi_ModuleList::module(int32 indexA) {
  if (indexA < 0 || indexA >= size()) {
    // E.g. with 3 members, index 3 reports the range "[ 0, 2 ]".
    throw ert_RangeError(
        "epi_Module& epi_ModuleList::module( int32 indexA ): indexA = %i is out of range [ 0, %i "
        "] ",
        indexA, size() - 1);
  }
  return *Members::operator[](indexA);
}

const epi_Module& epi_ModuleList::module(int32 indexA) const {
  if (indexA < 0 || indexA >= size()) {
    throw ert_RangeError(
        "const epi_Module& epi_ModuleList::module( int32 indexA ) const: indexA = %i is out of "
        "range [ 0, %i ] ",
        indexA, size() - 1);
  }
  return *Members::operator[](indexA);
}

epi_Module& epi_ModuleList::insert(int32 indexA, const ebs_ClassId& classIdA) {
  // Derived classes pass the check. The index may equal size(), which appends.
  if (!classIdA.is(moduleRow())) {
    throw ert_Error(
        "epi_Module& epi_ModuleList::insert( int32 indexA, const ebs_ClassId& classIdA ): cannot "
        "put class '%s' in module list since it is not derived from epi_Module",
        classIdA.name());
  }
  if (indexA < 0 || indexA > size()) {
    throw ert_RangeError(
        "epi_Module& epi_ModuleList::insert( int32 indexA, const ebs_ClassId& classIdA ): indexA "
        "= %i is out of range [ 0, %i ] ",
        indexA, size());
  }
  epi_ModulePtr member;
  member.create(classIdA);
  Members::insert(indexA, member);
  member->parent(this);
  // Recomputed on every insert, since a new first or last member can change the flow type.
  setDataFlowType();
  return *member;
}

int32 epi_ModuleList::index(const ebs_ClassId& classIdA, int32 numberA) const {
  // The position of the numberA-th member (counting from 0) whose class is classIdA or derived
  // from it; size() when there is none or numberA is negative.
  if (numberA < 0) return size();
  int32 seen = 0;
  for (int32 i = 0; i < size(); ++i) {
    // Because of &&, seen counts only matching members. E.g. classes A, B, A with numberA 1 for A
    // give 2.
    if (module(i).pid().is(classIdA) && seen++ == numberA) return i;
  }
  return size();
}

void epi_ModuleList::setParentPtrs() {
  for (int32 i = 0; i < size(); ++i) module(i).parent(this);
}

void epi_ModuleList::setDataFlowType() {
  // A source as first member wins over a sink as last member. E.g. a list running from a source to
  // a sink counts as a source.
  if (size() == 0) {
    flowTypeE = epi_DATA_PROCESS;
  } else if (module(0).dataFlowType() == epi_DATA_SOURCE) {
    flowTypeE = epi_DATA_SOURCE;
  } else if (module(size() - 1).dataFlowType() == epi_DATA_SINK) {
    flowTypeE = epi_DATA_SINK;
  } else {
    flowTypeE = epi_DATA_PROCESS;
  }
}

void epi_ModuleList::inProcess() const {
  if (size() == 0) return;
  switch (flowTypeE) {
    case epi_DATA_SINK:
      // In a sink list, every member but the last runs in and out; the last only takes in, since a
      // sink hands nothing on.
      for (int32 i = 0; i + 1 < size(); ++i) outDcrE = run(module(i), outDcrE);
      module(size() - 1).in(outDcrE);
      return;
    case epi_DATA_PROCESS:
      break;
    default:
      throw ert_Error(
          "void epi_ModuleList::inProcess() const: Data flow type is %s. Module cannot receive "
          "data.",
          epi_name(flowTypeE));
  }
  switch (modeE) {
    case epi_SEQUENTIAL_PROCESSING:
      runSequential();
      return;
    case epi_SELECT_HIGHEST_CONFIDENCE:
      runHighestConfidence(false);
      return;
    case epi_SELECT_FIRST_APPROVAL:
      runHighestConfidence(true);
      return;
    case epi_SELECT_HIGHEST_CONFIDENCE_MEMORY_EFFICIENT:
      runMemoryEfficient();
      return;
  }
  // Reached by mode values outside the enum, such as an unknown number cast from a binary record.
  throw ert_Error("unhandled module list mode '%s'", epi_name(modeE));
}

void epi_ModuleList::runSequential() const {
  // Each member's output becomes the next member's input.
  for (int32 i = 0; i < size(); ++i) outDcrE = run(module(i), outDcrE);
}

void epi_ModuleList::runHighestConfidence(bool firstApprovalA) const {
  epi_CommonDCR trial;
  epi_CommonDCR best;
  float bestConfidence = -FLT_MAX;
  for (int32 i = 0; i < size(); ++i) {
    // Each member starts from a copy of the incoming carrier, so no member sees another's result.
    trial.copy(outDcrE);
    trial = run(module(i), trial);
    // In first-approval mode, the first ready result ends the search. If none is ready, the
    // highest confidence is used as in the other mode.
    if (firstApprovalA && trial.ready()) {
      best = trial;
      break;
    }
    // With >=, the later member wins a tie, and the first result is always taken unless its
    // confidence is NaN.
    if (trial.confidence() >= bestConfidence) {
      best.copy(trial);
      bestConfidence = best.confidence();
    }
  }
  outDcrE = best;
}

void epi_ModuleList::runMemoryEfficient() const {
  epi_GeneralModule proxy;
  epi_CommonDCR trial;
  int32 bestIndex = 0;
  float bestConfidence = -FLT_MAX;
  for (int32 i = 0; i < size(); ++i) {
    // Each member is copied into the one proxy and tried there; the members themselves never run
    // in this mode. The window pointer is set on the proxy explicitly.
    proxy = static_cast<const ebs_Object&>(module(i));
    proxy.windowPtr(module(i).windowPtr());
    trial.copy(outDcrE);
    proxy.in(trial);
    float confidence = proxy.out().confidence();
    // Strict >, so the earlier member wins a tie. If no confidence exceeds -FLT_MAX, member 0 is
    // used.
    if (confidence > bestConfidence) {
      bestIndex = i;
      bestConfidence = confidence;
    }
  }
  proxy = static_cast<const ebs_Object&>(module(bestIndex));
  proxy.windowPtr(module(bestIndex).windowPtr());
  // The winner is loaded again and run for real on the incoming carrier, so only its result is
  // kept.
  outDcrE = run(proxy, outDcrE);
}

void epi_ModuleList::outProcess() const {
  // A process list hands on its own carrier as the base does; a sink list cannot hand anything on.
  if (size() == 0 || flowTypeE == epi_DATA_PROCESS) return;
  if (flowTypeE != epi_DATA_SOURCE) {
    throw ert_Error(
        "void epi_ModuleList::outProcess() const: Data flow type is %s. Module cannot submit "
        "data.",
        epi_name(flowTypeE));
  }
  // The source's output starts the chain, and each later member then runs in and out on it.
  outDcrE = module(0).out();
  for (int32 i = 1; i < size(); ++i) outDcrE = run(module(i), outDcrE);
}

bool epi_ModuleList::executes(const ebs_String& commandA) const {
  for (int32 i = 0; i < size(); ++i) {
    if (module(i).executes(commandA)) return true;
  }
  return false;
}

namespace {

// The one member that executes the command, or null; a second one raises
// the ambiguity error under the function's name.
template <class List>
epi_Module* executingMember(List& listA, const ebs_String& commandA, const char* functionA) {
  epi_Module* found = nullptr;
  // The scan goes on past the first match so that a second handler is detected.
  for (int32 i = 0; i < listA.size(); ++i) {
    if (!listA.module(i).executes(commandA)) continue;
    if (found != nullptr) {
      throw ert_Error(
          "%s:\nAmbiguous command '%s' in ModuleList\nMore than one submodule executes command",
          functionA, commandA.cStr());
    }
    found = &listA.module(i);
  }
  return found;
}

}  // namespace

ebs_ObjectPtr epi_ModuleList::execute(const ebs_String& commandA,
                                      const ebs_ObjectList& argumentsA) {
  epi_Module* member = executingMember(
      *this, commandA,
      "ebs_ObjectPtr epi_ModuleList::execute( const ebs_String& commandA, const ebs_ObjectList& "
      "objectListA )");
  // With no handler among the members, the base raises its "no function matches" error.
  if (member == nullptr) return epi_Module::execute(commandA, argumentsA);
  return member->execute(commandA, argumentsA);
}

const void* epi_ModuleList::execute(const ebs_String& commandA, const void* argPtrA) {
  epi_Module* member = executingMember(
      *this, commandA,
      "const void* epi_ModuleList::execute( const ebs_String& commandA, const void* argPtrA )");
  if (member == nullptr) return epi_Module::execute(commandA, argPtrA);
  return member->execute(commandA, argPtrA);
}

ebs_ObjectPtr epi_ModuleList::sharePtr(const ebs_String& nameA) const {
  // The own manager is searched first; with no items or no such name, the search moves to the
  // parent lists.
  int32 at = sharedItemManagerE.size() > 0 ? sharedItemManagerE.index(nameA) : -1;
  if (at < 0) return epi_Module::sharePtr(nameA);
  return sharedItemManagerE.sharedItem(at).sharedRef().objectPtr();
}
