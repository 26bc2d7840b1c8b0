/*
 * Implements vcl_MultiBinClassifier's registry-based copying and assignment (row 0x008), its
 * record, and the combination of member confidences. read() parses the array, the map and the tag,
 * then resolves the members in index order, so a successful read leaves only vcl_BinClassifier
 * objects in classifierArrE. process() builds the member vector with createVec and hands it to the
 * ets_ScalarMap in scalarMapE. createVec fetches each member by class row, so a member assigned
 * directly rather than read must also be a binary classifier.
 */
#include "vision/zendrik_legacy/vcl/MultiBinClassifier.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/ClassRows.h"

namespace {

const ebs_ClassId& multiBinRow() { return vcl_classIdArrG[0x008]; }

constexpr int32 kMultiBinClassifierVersion = 100;

const char kRead[] = "esm_InStream& vcl_MultiBinClassifier::read( esm_InStream& inA )";

// The member's classifier: the member itself, or a clone of the classifier a
// binary classifier module holds. Anything else is refused.
void resolveMember(esm_InStream& inA, ebs_ObjectRef& memberA, int32 indexA) {
  // The message carries the index, so a refusal points at the first bad member, since members are
  // resolved in index order.
  if (memberA.empty()) inA.parseError("%s:\nmember %i of 'classifier arr' is empty", kRead, indexA);
  const ebs_Object& member = *memberA.ptr();
  // A member that already is a binary classifier (or derived from one) stays as it is.
  if (ebs_objectAs<vcl_BinClassifier>(member, vcl_binClassifierRow()) != nullptr) return;
  const vcl_BinClassifierModule* module =
      ebs_objectAs<vcl_BinClassifierModule>(member, vcl_binClassifierModuleRow());
  if (module == nullptr) {
    inA.parseError(
        "%s:\nmember %i of 'classifier arr' is a '%s', not a vcl_BinClassifier or a "
        "vcl_BinClassifierModule",
        kRead, indexA, member.pid().name());
  }
  // A module passes only when it holds a binary classifier itself; an empty module reference is
  // refused like one of another class.
  const ebs_ObjectRef& inner = module->classifierE;
  if (inner.empty() ||
      ebs_objectAs<vcl_BinClassifier>(*inner.ptr(), vcl_binClassifierRow()) == nullptr) {
    inA.parseError("%s:\nthe vcl_BinClassifierModule of member %i holds no vcl_BinClassifier",
                   kRead, indexA);
  }
  // The inner reference is copied out first because it lives inside the module that memberA refers
  // to, and assigning to memberA changes what memberA refers to while inner is still being read.
  const ebs_ObjectRef classifier = inner;
  memberA = classifier;
}

}  // namespace

vcl_MultiBinClassifier::vcl_MultiBinClassifier(const vcl_MultiBinClassifier& classifierA)
    : vcl_MultiBinClassifier() {
  *this = classifierA;
}

vcl_MultiBinClassifier::vcl_MultiBinClassifier(const ebs_Object& objectA)
    : vcl_MultiBinClassifier() {
  *this = objectA;
}

ebs_Object& vcl_MultiBinClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_MultiBinClassifier>(
      *this, objectA, multiBinRow(),
      "ebs_Object& vcl_MultiBinClassifier::operator=( const ebs_Object& objectA ) ");
}

vcl_BinClassifier& vcl_MultiBinClassifier::operator=(const vcl_BinClassifier& classifierA) {
  operator=(static_cast<const ebs_Object&>(classifierA));
  return *this;
}

vcl_MultiBinClassifier& vcl_MultiBinClassifier::operator=(
    const vcl_MultiBinClassifier& classifierA) {
  // Self-assignment returns at once; the three fields are all of this class's state, since the
  // base classes hold no data.
  if (this == &classifierA) return *this;
  classifierArrE = classifierA.classifierArrE;
  scalarMapE = classifierA.scalarMapE;
  classTagE = classifierA.classTagE;
  return *this;
}

const ebs_ClassId& vcl_MultiBinClassifier::pid() const { return multiBinRow(); }

esm_OutStream& vcl_MultiBinClassifier::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version comes before the block, so a reader checks it before parsing any field.
  ebs_version(outA, pid(), kMultiBinClassifierVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "classifier arr = ", classifierArrE);
  ebs_writeField(outA, "scalar map =     ", scalarMapE);
  // The label and the line break go only into text; the binary record is the bare string.
  if (outA.ascii()) outA.write("class tag = ");
  classTagE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcl_MultiBinClassifier::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kMultiBinClassifierVersion, true);
  // Binary has a fixed order with all three values; text goes through the block reader, where the
  // class tag is taken only when its label is present.
  if (!inA.ascii()) {
    classifierArrE.read(inA);
    scalarMapE.read(inA);
    classTagE.readBlock(inA);
  } else {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "classifier arr", classifierArrE);
      ebs_readBlockField(inA, "scalar map", scalarMapE);
      if (inA.take("class tag")) {
        inA.check("=");
        classTagE.readBlock(inA);
      }
    });
  }
  // Resolution follows either form, so binary and text records are refused or rewritten alike.
  for (int32 i = 0; i < classifierArrE.size(); ++i) resolveMember(inA, classifierArrE[i], i);
  return inA;
}

float vcl_MultiBinClassifier::process(const eim_Image& imageA,
                                      const egp_SpatialGraph& graphA) const {
  const ets_ScalarMap& map =
      dynamic_cast<const ets_ScalarMap&>(scalarMapE.object(vcl_scalarMapRow()));
  return map.map(createVec(imageA, graphA));
}

ets_FloatVec vcl_MultiBinClassifier::createVec(const eim_Image& imageA,
                                               const egp_SpatialGraph& graphA) const {
  ets_FloatVec result;
  result.size(classifierArrE.size(), false);
  // Example: two members answering 0.2 and 0.9 give the vector (0.2, 0.9), which process() maps to
  // one confidence.
  for (int32 i = 0; i < classifierArrE.size(); ++i) {
    const vcl_BinClassifier& member =
        dynamic_cast<const vcl_BinClassifier&>(classifierArrE[i].object(vcl_binClassifierRow()));
    result[i] = member.process(imageA, graphA);
  }
  return result;
}
