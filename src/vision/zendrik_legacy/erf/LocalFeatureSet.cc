/*
 * Keeps a list of entries, each an ebs_ObjectSet with a feature under id 0, a position, range and
 * step triple under id 1 and a tag under id 2, beside a reference to a graph. convert builds an
 * entry and add appends it at the end. The accessors cast a part to its class and throw ert_Error
 * on a mismatch. read parses into a local set, checks every entry, then assigns, so a failing read
 * leaves the object as it was. Pre-1.02 parallel-array records are rebuilt entry by entry through
 * add, and write emits only the 1.02 form.
 */
#include "vision/zendrik_legacy/erf/LocalFeatureSet.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/erf/Cascade.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"
#include "vision/zendrik_legacy/erf/Tree.h"
#include "vision/zendrik_legacy/esm/FileSystem.h"

namespace {

// Both the version that write stamps and the version that read checks against; read takes the list
// form at 102 or above and the parallel-array form below that.
constexpr int32 kLocalSetVersion = 102;

// Looks up id idA in the entry as class rowA and narrows the result to T, so callers get the
// concrete part or an ert_Error naming the id and the class.
template <class T>
const T& typedPart(const ebs_ObjectSet& entryA, int32 idA, const ebs_ClassId& rowA) {
  // object() yields a base reference, so the dynamic_cast is what tells a part of another class
  // from the expected one; a null result means the class differs.
  const T* part = dynamic_cast<const T*>(&entryA.objectRef(idA).object(rowA));
  if (part == nullptr) {
    throw ert_Error("%s:\nid %i holds no %s", "erf_LocalFeatureSet", idA, rowA.name());
  }
  return *part;
}

// Refuses an entry of a read whose feature (id 0), position, range and step
// (id 1) or tag (id 2) is there but empty, naming the part; the accessors
// would name only the class they asked for.
void checkPartsHeld(const ebs_ObjectSet& entryA, int32 indexA, const char* functionA) {
  // Indexed by id, so parts[id] names the part stored under that id.
  const char* const parts[] = {"feature", "position, range and step", "tag"};
  for (int32 id = 0; id < 3; ++id) {
    // Only ids the entry contains are checked, so an entry without some id passes here and read
    // accepts it.
    if (entryA.contains(id) && entryA.objectRef(id).empty()) {
      throw ert_Error("%s:\nentry %i of the local list holds no %s (id %i is NULL)", functionA,
                      indexA, parts[id], id);
    }
  }
}

}  // namespace

// The ert_RefCounter base is default-constructed, not copied, and the members are then taken over
// by the assignment below.
erf_LocalFeatureSet::erf_LocalFeatureSet(const erf_LocalFeatureSet& setA)
    : ert_RefCounter(), ebs_Object(setA) {
  *this = setA;
}

// Goes through the virtual ebs_Object assignment, so an object of another class is refused by its
// class check.
erf_LocalFeatureSet::erf_LocalFeatureSet(const ebs_Object& objectA) { *this = objectA; }

erf_LocalFeatureSet& erf_LocalFeatureSet::operator=(const erf_LocalFeatureSet& setA) {
  // Returns early on self-assignment, so the members are never copied onto themselves.
  if (this == &setA) return *this;
  refGraphRefE = setA.refGraphRefE;
  localListE = setA.localListE;
  return *this;
}

// The long string names this function in the error raised when objectA is not an
// erf_LocalFeatureSet.
ebs_Object& erf_LocalFeatureSet::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, erf_localSetRow(),
                      "ebs_Object& erf_LocalFeatureSet::operator=( const ebs_Object& objectA ) ");
}

// Compares the class row only, so a two-entry set equals an empty one.
bool erf_LocalFeatureSet::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(erf_localSetRow());
}

const ebs_ClassId& erf_LocalFeatureSet::pid() const { return erf_localSetRow(); }

void erf_LocalFeatureSet::free() {
  refGraphRefE.free();
  localListE.free();
}

// The tag is set first, then the feature, then the triple; the ids, not this order, decide where
// each part lives.
ebs_ObjectSet erf_LocalFeatureSet::convert(const erf_Feature& featureA,
                                           const ets_Float3DVec& positionA,
                                           const ets_Float3DVec& rangeA,
                                           const ets_Float3DVec& stepA, const char* tagA) {
  ebs_ObjectSet entry;
  entry.set(2, ebs_StringObj(ebs_String(tagA)));
  entry.set(0, featureA);
  ets_Float3DVecArr triple;
  // Exactly three vectors, so positionRangeStep accepts the entry: index 0 position, 1 range, 2
  // step.
  triple.size(3, false);
  triple[0] = positionA;
  triple[1] = rangeA;
  triple[2] = stepA;
  entry.set(1, triple);
  return entry;
}

void erf_LocalFeatureSet::add(const erf_Feature& featureA, const ets_Float3DVec& positionA,
                              const ets_Float3DVec& rangeA, const ets_Float3DVec& stepA,
                              const char* tagA) {
  add(convert(featureA, positionA, rangeA, stepA, tagA));
}

// Inserting at size() appends, so entries keep the order in which they were added.
void erf_LocalFeatureSet::add(const ebs_ObjectSet& entryA) {
  localListE.insert(localListE.size()) = entryA;
}

// Each list element must itself be an ebs_ObjectSet; anything else raises ert_Error carrying the
// index.
const ebs_ObjectSet& erf_LocalFeatureSet::entry(int32 indexA) const {
  const ebs_ObjectSet* set = ebs_objectAs<ebs_ObjectSet>(localListE.object(indexA), erf_objectSetRow());
  if (set == nullptr) {
    throw ert_Error("%s:\nentry %i is no ebs_ObjectSet",
                    "const ebs_ObjectSet& erf_LocalFeatureSet::entry( int32 indexA ) const", indexA);
  }
  return *set;
}

const erf_Feature& erf_LocalFeatureSet::feature(int32 indexA) const {
  return typedPart<erf_Feature>(entry(indexA), 0, erf_featureRow());
}

// Beyond the class check, the array must hold exactly three vectors; a two-vector triple in a
// record is refused on read with this message.
const ets_Float3DVecArr& erf_LocalFeatureSet::positionRangeStep(int32 indexA) const {
  const ets_Float3DVecArr& triple = typedPart<ets_Float3DVecArr>(entry(indexA), 1, erf_vecArrRow());
  if (triple.size() != 3) {
    throw ert_Error("%s:\nentry %i holds %i vectors in place of position, range and step",
                    "const ets_Float3DVecArr& erf_LocalFeatureSet::positionRangeStep( int32 "
                    "indexA ) const",
                    indexA, triple.size());
  }
  return triple;
}

const ebs_String& erf_LocalFeatureSet::tag(int32 indexA) const {
  return typedPart<ebs_StringObj>(entry(indexA), 2, erf_stringObjRow()).value();
}

// The cluster is sized first and filled in order, so an invalid entry throws partway, leaving the
// earlier points set. Example: position (30, 12, 2) gives point (30, 12), and the scale z is
// dropped.
void erf_LocalFeatureSet::getCluster(ege_Cluster2D& clusterA) const {
  clusterA.size(size());
  for (int32 i = 0; i < size(); ++i) {
    const ets_Float3DVec& position = positionRangeStep(i)[0];
    clusterA[i] = ets_Float2DVec(position.xE, position.yE);
  }
}

// Returns a fresh cluster filled by getCluster.
ege_Cluster2D erf_LocalFeatureSet::cluster() const {
  ege_Cluster2D result;
  getCluster(result);
  return result;
}

// The tag is read before the feature, so an entry without id 2 fails before its feature is looked
// at.
void erf_LocalFeatureSet::printStructure(esm_OutStream& outA) const {
  for (int32 i = 0; i < size(); ++i) {
    outA.write('\n');
    outA.write(tag(i).cStr());
    outA.write(':');
    esm_endl(outA);
    const erf_Feature& local = feature(i);
    // A tree feature prints directly. A local cascade is first turned into a temporary tree. Any
    // other class prints only its tag line.
    if (const erf_LocalTreeFeature* tree = ebs_objectAs<erf_LocalTreeFeature>(local, erf_localTreeRow())) {
      tree->root().printTree(outA, 0, true);
    } else if (local.pid().is(erf_localCascadeRow())) {
      erf_LocalTreeFeature converted(local);
      converted.root().printTree(outA, 0, true);
    }
  }
  esm_endl(outA);
}

// The directory is created with mode 0750 before any file is written.
void erf_LocalFeatureSet::writeNodes(const char* dirA) const {
  esm_createDir(dirA, 0750);
  for (int32 i = 0; i < size(); ++i) {
    // %02i pads to two digits, so entries 0 to 9 become Node00.txt to Node09.txt; indices from 100
    // up take three digits.
    ebs_String path = ebs_sprintf("%s/Node%02i.txt", dirA, i);
    // Writes the raw list element, that is the whole entry record, in ASCII.
    localListE.object(i).write(path.cStr(), esm_IO_ASCII);
  }
}

// Writes the base part, then the version header with 102, then the two fields; the labels are
// padded so the values line up in text.
esm_OutStream& erf_LocalFeatureSet::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalSetVersion, true);
  ebs_writeField(outA, "ref graph ref = ", refGraphRefE);
  ebs_writeField(outA, "local list =    ", localListE);
  return outA;
}

// The function string names read in every error raised while checking entries.
esm_InStream& erf_LocalFeatureSet::read(esm_InStream& inA) {
  const char* function = "esm_InStream& erf_LocalFeatureSet::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  // The version read decides which of the two record layouts follows.
  const int32 version = ebs_version(inA, pid(), kLocalSetVersion, true);
  // Fields go into this local set so that *this changes only once everything has passed.
  erf_LocalFeatureSet in;
  if (version >= 102) {
    ebs_readField(inA, "ref graph ref =", in.refGraphRefE);
    ebs_readField(inA, "local list =", in.localListE);
    // The accessor results are dropped and only their checks matter. entry() refuses a non-set,
    // checkPartsHeld refuses a NULL part, and each contained id must hold its class.
    for (int32 i = 0; i < in.size(); ++i) {
      const ebs_ObjectSet& entry = in.entry(i);
      checkPartsHeld(entry, i, function);
      if (entry.contains(0)) in.feature(i);
      if (entry.contains(1)) in.positionRangeStep(i);
      if (entry.contains(2)) in.tag(i);
    }
  } else {
    // A pre-1.02 record holds a whole graph record, not a reference, and five or six parallel
    // arrays.
    egp_SpatialGraph graph;
    ebs_ObjectArr features;
    ets_Float3DVecArr positions;
    ets_Float3DVecArr ranges;
    ets_Float3DVecArr steps;
    ebs_StringList tags;
    ebs_readField(inA, "ref graph =", graph);
    ebs_readField(inA, "feature arr =", features);
    ebs_readField(inA, "pos arr =", positions);
    ebs_readField(inA, "rng arr =", ranges);
    ebs_readField(inA, "stp arr =", steps);
    if (version >= 101) {
      // Only ASCII records carry the label, so binary reads go straight to the list block.
      if (inA.ascii()) inA.check("tag list =");
      tags.readBlock(inA);
    }
    // The feature count is the length every other array must match.
    const int32 n = features.size();
    erf_checkFeatures(features, function);
    // Tags are counted only from 1.01. Example: 2 positions, ranges and steps with 1 tag against 2
    // features is refused.
    if (positions.size() != n || ranges.size() != n || steps.size() != n ||
        (version >= 101 && tags.size() != n)) {
      throw ert_Error("%s:\n%i positions, %i ranges, %i steps and %i tags do not fit %i features",
                      function, positions.size(), ranges.size(), steps.size(), tags.size(), n);
    }
    // The read graph becomes the set's reference graph.
    in.refGraphRefE = graph;
    for (int32 i = 0; i < n; ++i) {
      // Entries are rebuilt in array order; 1.00 records have no tags, so each entry gets an empty
      // one.
      in.add(*erf_featureOf(features[i]), positions[i], ranges[i], steps[i],
             version >= 101 ? tags[i].cStr() : "");
    }
  }
  *this = in;
  return inA;
}
