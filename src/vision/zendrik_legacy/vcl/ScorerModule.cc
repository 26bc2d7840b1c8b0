/*
 * Scores a face from the attributes that earlier modules left in the carrier. The copy and
 * converting constructors both go through the typed operator=, which copies the module base and
 * then the three fields. write and read put the module base first, then a version header, then the
 * fields, so read must follow the same order as write. inProcess checks that both references hold
 * objects of the expected classes and refuses attribute sets that carry a retired tag. It then
 * maps the selected attributes to one float and stores it as the carrier's confidence and, when a
 * tag is set, as a float attribute under that tag.
 */
#include "vision/zendrik_legacy/vcl/ScorerModule.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vcl/Attributes.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/ClassRows.h"

namespace {

// Registry row of this class; pid, the generic assignment and the version header all use it, so
// the row is part of the stream identity.
const ebs_ClassId& scorerRow() { return vcl_classIdArrG[0x007]; }

// Written after the module base, and on read passed to ebs_version at the same position.
constexpr int32 kScorerModuleVersion = 100;

// Prefix of every error that inProcess raises.
const char kScorerInProcess[] = "void vcl_ScorerModule::inProcess() const";

// Tags of the retired emotion modules, whose results the scorer cannot use.
const char* const kOldTags[] = {"<joy>", "<surprise>", "<sorrow>"};

}  // namespace

// Delegates to the default constructor and then assigns, so copying shares one path with
// assignment.
vcl_ScorerModule::vcl_ScorerModule(const vcl_ScorerModule& moduleA) : vcl_ScorerModule() {
  *this = moduleA;
}

vcl_ScorerModule::vcl_ScorerModule(const ebs_Object& objectA) : vcl_ScorerModule() {
  *this = objectA;
}

// Passes objectA to ebs_assignAs together with this class's row and this function's name.
ebs_Object& vcl_ScorerModule::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_ScorerModule>(
      *this, objectA, scorerRow(),
      "ebs_Object& vcl_ScorerModule::operator=( const ebs_Object& objectA ) ");
}

vcl_ScorerModule& vcl_ScorerModule::operator=(const vcl_ScorerModule& moduleA) {
  // On self-assignment, returns before copying anything.
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  attrSelectionE = moduleA.attrSelectionE;
  scalarMapE = moduleA.scalarMapE;
  scoreTagE = moduleA.scoreTagE;
  return *this;
}

// The three fields take no part here; only the ebs_Object comparison decides.
bool vcl_ScorerModule::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vcl_ScorerModule::pid() const { return scorerRow(); }

esm_OutStream& vcl_ScorerModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kScorerModuleVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "attr selection = ", attrSelectionE);
  ebs_writeField(outA, "scalar map =     ", scalarMapE);
  // Text streams get the label and a closing newline around the string block; binary streams get
  // the string block alone.
  if (outA.ascii()) outA.write("score tag = ");
  scoreTagE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcl_ScorerModule::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kScorerModuleVersion, true);
  // Binary records hold the three fields in fixed order with no labels, so this order must match
  // write.
  if (!inA.ascii()) {
    attrSelectionE.read(inA);
    scalarMapE.read(inA);
    scoreTagE.readBlock(inA);
    return inA;
  }
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "attr selection", attrSelectionE);
    ebs_readBlockField(inA, "scalar map", scalarMapE);
    // When the "score tag" label is absent, scoreTagE keeps its previous value, which is empty on
    // a fresh module.
    if (inA.take("score tag")) {
      inA.check("=");
      scoreTagE.readBlock(inA);
    }
  });
  return inA;
}

void vcl_ScorerModule::inProcess() const {
  // Null both for an empty reference and for an object that ebs_objectAs does not yield as a
  // collection.
  const ebs_ObjectCollection* selection =
      attrSelectionE.empty()
          ? nullptr
          : ebs_objectAs<ebs_ObjectCollection>(*attrSelectionE.ptr(), vcl_collectionRow());
  if (selection == nullptr)
    throw ert_Error("%s:\nmissing or invalid attrSelectionE", kScorerInProcess);
  const ets_ScalarMap* map =
      scalarMapE.empty() ? nullptr
                         : ebs_objectAs<ets_ScalarMap>(*scalarMapE.ptr(), vcl_scalarMapRow());
  if (map == nullptr) throw ert_Error("%s:\nmissing or invalid scalarMapE", kScorerInProcess);

  epi_CommonDCR& carrier = outDCR();
  ebs_ObjectSSet attributes;
  vcl_getAllAttributes(carrier, attributes, vde_EULER_CONVENTION_0);
  // A retired tag that is present but refers to an empty object is let through; only a non-empty
  // one raises.
  for (const char* tag : kOldTags) {
    const ebs_String key(tag);
    if (attributes.index(key) >= 0 && !attributes.objectRef(key).empty()) {
      throw ert_Error(
          "%s:\nDetected an old tag from module BCLjoy_100.emd, BCLanger_100.emd, "
          "BCLsurprise_100.emd or BCLsorrow_100.emd. These files have been updated to pass "
          "information correctly to CLquality_100 and its successors. Please obtain the most "
          "recent copy. For further help contact the support team of the Kestamo. Thanks!\n",
          kScorerInProcess);
    }
  }
  // The selection picks the attributes that make up the vector, and the map reduces that vector to
  // the score.
  const float score = map->map(vcl_attrVec(attributes, *selection));
  carrier.confidence(score);
  // With an empty tag, the score is stored only as the confidence.
  if (scoreTagE.length() > 0) {
    // The dynamic_cast on a reference throws std::bad_cast if the set stored under epi_ATTRIBUTES
    // is not an ebs_ObjectSSet.
    ebs_ObjectSSet& tagged =
        dynamic_cast<ebs_ObjectSSet&>(carrier.set(epi_ATTRIBUTES, vcl_stringSetRow()));
    tagged.setFloat(scoreTagE, score);
  }
}
