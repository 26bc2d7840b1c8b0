/*
 * Implements vcl_MultiClassifierModule's copying, record, class-type mapping, carrier update and
 * its three commands. classifier() is the single check of the attached object's class;
 * classType(), inProcess() and execute() all go through it. inProcess() computes every class type
 * before it alters the carrier, so a failing type lookup leaves the carrier untouched. Integer
 * command results are kept in resultE, which the next integer command overwrites.
 */
#include "vision/zendrik_legacy/vcl/MultiClassifierModule.h"

#include <cfloat>
#include <cstring>
#include <vector>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/ClassRows.h"

namespace {

const ebs_ClassId& multiModuleRow() { return vcl_classIdArrG[0x004]; }
const ebs_ClassId& intAssocRow() { return ebs_classIdArrG[0x10]; }
const ebs_ClassId& objectSetRow() { return ebs_classIdArrG[0x20]; }

constexpr int32 kMultiClassifierModuleVersion = 100;
// The first class type of classes without an associated number.
constexpr int32 kFirstFreeClassType = 0x8000;

const char kMultiInProcess[] = "void vcl_MultiClassifierModule::inProcess() const";
const char kMultiExecute[] =
    "const void* vcl_MultiClassifierModule::execute( const ebs_String& commandA, const void* "
    "argPtrA )";
const char kCommandClasses[] = "get number of classes";
const char kCommandClassTag[] = "get class tag";
const char kCommandClassType[] = "get class type";

}  // namespace

vcl_MultiClassifierModule::vcl_MultiClassifierModule(const vcl_MultiClassifierModule& moduleA)
    : vcl_MultiClassifierModule() {
  *this = moduleA;
}

vcl_MultiClassifierModule::vcl_MultiClassifierModule(const ebs_Object& objectA)
    : vcl_MultiClassifierModule() {
  *this = objectA;
}

ebs_Object& vcl_MultiClassifierModule::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_MultiClassifierModule>(
      *this, objectA, multiModuleRow(),
      "ebs_Object& vcl_MultiClassifierModule::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vcl_MultiClassifierModule::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vcl_MultiClassifierModule& vcl_MultiClassifierModule::operator=(
    const vcl_MultiClassifierModule& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  classifierE = moduleA.classifierE;
  classTypeAssocE = moduleA.classTypeAssocE;
  passColorImageE = moduleA.passColorImageE;
  classValueDcrIdE = moduleA.classValueDcrIdE;
  return *this;
}

bool vcl_MultiClassifierModule::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vcl_MultiClassifierModule::pid() const { return multiModuleRow(); }

esm_OutStream& vcl_MultiClassifierModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kMultiClassifierModuleVersion, true);
  ebs_writeField(outA, "classifier =       ", classifierE);
  ebs_writeField(outA, "class type assoc = ", classTypeAssocE);
  ebs_writeField(outA, "pass color image = ", passColorImageE);
  ebs_writeField(outA, "class value dcr id = ", classValueDcrIdE);
  return outA;
}

esm_InStream& vcl_MultiClassifierModule::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kMultiClassifierModuleVersion, true);
  // The fields are read in the order write() puts them; the class value slot is optional only in
  // text, and when it is absent the field keeps its current value (the constructor's -1 for a
  // fresh module).
  ebs_readField(inA, "classifier =", classifierE);
  ebs_readField(inA, "class type assoc =", classTypeAssocE);
  ebs_readField(inA, "pass color image =", passColorImageE);
  if (!inA.ascii()) {
    inA.read(classValueDcrIdE);
  } else if (inA.take("class value dcr id")) {
    inA.check("=");
    // A quoted entry is a slot name that epi_dcrId turns into its number; an unquoted entry is the
    // number itself.
    if (inA.match("\"")) {
      ebs_String name;
      name.readBlock(inA);
      classValueDcrIdE = static_cast<int32>(epi_dcrId(name.cStr()));
    } else {
      inA.read(classValueDcrIdE);
    }
  }
  return inA;
}

// Both hooks pass straight to the classifier and do nothing when none is attached.
void vcl_MultiClassifierModule::collectivate() {
  if (!classifierE.empty()) classifierE.ptr()->collectivate();
}

void vcl_MultiClassifierModule::freeTempData() {
  if (!classifierE.empty()) classifierE.ptr()->freeTempData();
}

const vcl_MultiClassifier* vcl_MultiClassifierModule::classifier(const char* functionA) const {
  if (classifierE.empty()) return nullptr;
  const vcl_MultiClassifier* result =
      ebs_objectAs<vcl_MultiClassifier>(*classifierE.ptr(), vcl_multiClassifierRow());
  if (result == nullptr) {
    throw ert_Error("%s:\nincorrect classifier attached (%s); must be vcl_MultiClassifier",
                    functionA, classifierE.ptr()->pid().name());
  }
  return result;
}

int32 vcl_MultiClassifierModule::classType(int32 classIdxA) const {
  static const char kFunction[] =
      "int32 vcl_MultiClassifierModule::classType( int32 classIdxA ) const";
  // Without an association the index is not checked at all: any index maps to 0x8000 + index, so
  // -1 gives 0x7FFF.
  if (classTypeAssocE.empty()) return kFirstFreeClassType + classIdxA;
  const vcl_MultiClassifier* multi = classifier(kFunction);
  // With no classifier the count is 0, so every index is refused and the message shows the range
  // as [0,-1].
  const int32 classes = multi != nullptr ? multi->classes() : 0;
  if (classIdxA < 0 || classIdxA >= classes) {
    throw ert_Error("%s:\nindex (%i) out of range [0,%i]", kFunction, classIdxA, classes - 1);
  }
  const ebs_IntAssoc* assoc = ebs_objectAs<ebs_IntAssoc>(*classTypeAssocE.ptr(), intAssocRow());
  if (assoc == nullptr) {
    throw ert_Error("%s:\nclass type assoc holds a '%s', not an ebs_IntAssoc", kFunction,
                    classTypeAssocE.ptr()->pid().name());
  }
  int32 type = 0;
  // Example: if the association gives tag "joy" the number 7, that class's type is 7; a class
  // whose tag is absent falls back to 0x8000 + its index.
  if (assoc->contains(ebs_String(multi->classTag(classIdxA)), type)) return type;
  return kFirstFreeClassType + classIdxA;
}

void vcl_MultiClassifierModule::inProcess() const {
  // classifier() has already rejected an object of the wrong class; here only the empty reference
  // is left to refuse.
  const vcl_MultiClassifier* multi = classifier(kMultiInProcess);
  if (multi == nullptr) throw ert_Error("%s:\ndetector is missing", kMultiInProcess);
  epi_CommonDCR& carrier = outDCR();
  ebs_ObjectPtr image;
  ebs_ObjectPtr graph;
  vcl_getImageGraph(carrier, image, graph, passColorImageE);
  ebs_FloatArr scores;
  // These presets are the "no decision" markers that the checks below compare against.
  int best = -1;
  float bestValue = -FLT_MAX;
  const float confidence =
      multi->process(dynamic_cast<const eim_Image&>(*image),
                     dynamic_cast<const egp_SpatialGraph&>(*graph), scores, &best, &bestValue);

  // Every class type first, so that a refusal leaves the carrier as it was.
  std::vector<int32> types(static_cast<size_t>(scores.size()));
  for (int32 i = 0; i < scores.size(); ++i) types[static_cast<size_t>(i)] = classType(i);
  // The best type is looked up only when a best class exists; otherwise 0 is a placeholder that is
  // never written.
  const int32 bestType = best != -1 ? classType(best) : 0;

  // Results from an earlier run are removed first, so a run without a decision leaves no stale
  // class value or type behind.
  carrier.remove(epi_CLASS_VALUE);
  carrier.remove(epi_CLASS_TYPE);
  // The value and the index are tested separately, so a classifier that sets only one of them
  // produces only that entry.
  if (bestValue != -FLT_MAX) {
    carrier.set(epi_CLASS_VALUE, ebs_FloatObj(bestValue));
    // The default -1 turns the extra copy off; any non-negative id is used as a slot number.
    if (classValueDcrIdE >= 0) {
      carrier.set(static_cast<uint32>(classValueDcrIdE), ebs_FloatObj(bestValue));
    }
  }
  if (best != -1) carrier.set(epi_CLASS_TYPE, ebs_IntObj(bestType));
  // Scores go into the slot's object set keyed by class type. Example: scores (0.1, 0.8) with no
  // association land under 0x8000 and 0x8001.
  ebs_ObjectSet& classInfo =
      dynamic_cast<ebs_ObjectSet&>(carrier.set(epi_CLASS_INFO, objectSetRow()));
  for (int32 i = 0; i < scores.size(); ++i) {
    classInfo.set(types[static_cast<size_t>(i)], ebs_FloatObj(scores[i]));
  }
  // The carrier's confidence is set last, after all class entries are in place.
  carrier.confidence(confidence);
}

const void* vcl_MultiClassifierModule::execute(const ebs_String& commandA, const void* argPtrA) {
  // Commands this module does not know go to epi_Module unchanged.
  if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
  // The class check runs before dispatch, so a wrongly typed classifier throws for all three
  // commands, including the one that takes no argument.
  const vcl_MultiClassifier* multi = classifier(kMultiExecute);
  const char* command = commandA.cStr();
  if (strcmp(command, kCommandClasses) == 0) {
    if (multi == nullptr) return nullptr;
    resultE = multi->classes();
    return &resultE;
  }
  // The tag and type commands read their argument as a pointer to an int32 class index.
  const int32* index = static_cast<const int32*>(argPtrA);
  if (strcmp(command, kCommandClassTag) == 0) {
    // The index goes to the classifier's classTag as given; this branch performs no range check of
    // its own.
    if (multi == nullptr || index == nullptr) return "";
    return multi->classTag(*index);
  }
  if (multi == nullptr || index == nullptr) return nullptr;
  // classType() checks the index against the classifier's classes only when an association is set.
  resultE = classType(*index);
  return &resultE;
}

// The match is exact and case-sensitive, so "Get class tag" is not recognised.
bool vcl_MultiClassifierModule::executes(const ebs_String& commandA) const {
  const char* command = commandA.cStr();
  return strcmp(command, kCommandClasses) == 0 || strcmp(command, kCommandClassTag) == 0 ||
         strcmp(command, kCommandClassType) == 0;
}
