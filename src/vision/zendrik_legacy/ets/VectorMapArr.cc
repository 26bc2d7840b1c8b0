/*
 * Implements two map chains, one over float vectors and one over 2D points, with a single set of
 * templates specialised through ChainOf. ChainOf ties each map interface to its chain class,
 * vector type, class entries and error texts. Each chain keeps its maps in one object reference to
 * an object collection. Assignment stores either another chain's reference or a collection,
 * reading restores it after checking every element, and mapping walks the elements in order.
 * Element types are checked again on every map call, since assignment from a collection does not
 * inspect them.
 */
#include "vision/zendrik_legacy/ets/VectorMapArr.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

// The version that both chains write, and the one ebs_version is given when reading.
constexpr int32 kMapChainVersion = 100;

// The object collection's entry in the base registry. Both assignment and reading accept only
// objects of this family as the chain's content.
const ebs_ClassId& collectionRow() { return ebs_classIdArrG[0x21]; }

// The element maps of a chain of Map (ets_VectorMap or ets_VectorMap2D).
template <class Map>
struct ChainOf;

// Traits for the float-vector chain. The texts name the public methods, so errors point at them
// rather than at these templates.
template <>
struct ChainOf<ets_VectorMap> {
  using Chain = ets_VectorMapArr;
  using Vec = ets_FloatVec;
  static const ebs_ClassId& chainRow() { return ets_classIdArrG[0x2B]; }
  static const ebs_ClassId& mapRow() { return ets_classIdArrG[0x23]; }
  static constexpr const char* ASSIGN =
      "ebs_Object& ets_VectorMapArr::operator=( const ebs_Object& objectA ) ";
  static constexpr const char* MAP =
      "const ets_VectorMap& ets_VectorMapArr::map( const ets_FloatVec& inVecA, ets_FloatVec& "
      "outVecA ) const";
  static constexpr const char* READ = "esm_InStream& ets_VectorMapArr::read( esm_InStream& inA )";
};

// The same traits for the 2D chain, which works on ets_Float2DVec points.
template <>
struct ChainOf<ets_VectorMap2D> {
  using Chain = ets_VectorMap2DArr;
  using Vec = ets_Float2DVec;
  static const ebs_ClassId& chainRow() { return ets_classIdArrG[0x2C]; }
  static const ebs_ClassId& mapRow() { return ets_classIdArrG[0x21]; }
  static constexpr const char* ASSIGN =
      "ebs_Object& ets_VectorMap2DArr::operator=( const ebs_Object& objectA ) ";
  static constexpr const char* MAP =
      "const ets_VectorMap2D& ets_VectorMap2DArr::map( const ets_Float2DVec& inVecA, "
      "ets_Float2DVec& outVecA ) const";
  static constexpr const char* READ =
      "esm_InStream& ets_VectorMap2DArr::read( esm_InStream& inA )";
};

// Element i of the collection as a Map, or the error naming functionA.
template <class Map>
const Map& elementMap(const ebs_ObjectCollection& collectionA, int32 indexA,
                      const char* functionA) {
  const ebs_Object& object = collectionA.object(indexA);
  // ebs_objectAs yields nullptr when the element's class is outside the map family, and the throw
  // below turns that into an error naming both classes.
  const Map* map = ebs_objectAs<Map>(object, ChainOf<Map>::mapRow());
  if (map == nullptr) {
    throw ert_Error("%s: element %i of the map collection is a '%s', not a '%s'", functionA, indexA,
                    object.pid().name(), ChainOf<Map>::mapRow().name());
  }
  return *map;
}

template <class Map>
ebs_Object& assignChain(typename ChainOf<Map>::Chain& chainA, ebs_ObjectRef& refA,
                        const ebs_Object& objectA) {
  using Chain = typename ChainOf<Map>::Chain;
  // A chain of the same kind is copied through its typed assignment, which copies only its
  // reference.
  if (const Chain* chain = ebs_objectAs<Chain>(objectA, ChainOf<Map>::chainRow())) {
    return chainA = *chain;
  }
  // Any object that is neither a chain nor a collection is refused here. A collection's elements
  // are not inspected until the chain is applied.
  if (!objectA.pid().is(collectionRow())) {
    ebs_refuseConversion(ChainOf<Map>::ASSIGN, objectA.pid(), chainA.pid());
  }
  refA = objectA;
  return chainA;
}

void writeChain(esm_OutStream& outA, const ebs_ClassId& rowA, const ebs_ObjectRef& refA) {
  // Writes the version header, then the reference record. The text label matches what readChain
  // checks.
  ebs_version(outA, rowA, kMapChainVersion, true);
  if (outA.ascii()) outA.write("map arr ref = ");
  refA.write(outA);
  if (outA.ascii()) outA.write('\n');
}

template <class Map>
void readChain(esm_InStream& inA, ebs_ObjectRef& refA) {
  ebs_version(inA, ChainOf<Map>::chainRow(), kMapChainVersion, true);
  if (inA.ascii()) inA.check("map arr ref =");
  // Reads into a local reference and stores it in refA only at the end, so a throw from elementMap
  // leaves refA as it was.
  ebs_ObjectRef ref;
  ref.read(inA);
  // An empty reference is accepted and gives a chain that maps each input to itself.
  if (!ref.empty()) {
    const ebs_ObjectCollection* collection =
        ebs_objectAs<ebs_ObjectCollection>(*ref.ptr(), collectionRow());
    if (collection == nullptr) {
      inA.parseError("%s: the map reference holds a '%s', not an object collection",
                     ChainOf<Map>::READ, ref.ptr()->pid().name());
    }
    // Fetches each element only for the type check in elementMap, and the results are discarded.
    for (int32 i = 0; i < collection->size(); ++i) {
      elementMap<Map>(*collection, i, ChainOf<Map>::READ);
    }
  }
  refA = ref;
}

// outA = the last map of ... the first map of inA.
template <class Map>
void applyChain(const ebs_ObjectRef& refA, const typename ChainOf<Map>::Vec& inA,
                typename ChainOf<Map>::Vec& outA) {
  // Works on a copy so that inA and outA may be one object. For a chain of a doubling map then a
  // map adding 1, an input of 3 becomes 6 and then 7, and only then is outA written.
  typename ChainOf<Map>::Vec value(inA);
  if (!refA.empty()) {
    // The static cast relies on every path that fills the reference (assignChain, readChain, or a
    // copy of another chain) having required a collection.
    const ebs_ObjectCollection& collection = static_cast<const ebs_ObjectCollection&>(*refA.ptr());
    for (int32 i = 0; i < collection.size(); ++i) {
      // Each element's one-argument map returns a new value, which becomes the next element's
      // input.
      value = elementMap<Map>(collection, i, ChainOf<Map>::MAP).map(value);
    }
  }
  outA = value;
}

void collectivateRef(const ebs_ObjectRef& refA) {
  // Forwards to the held collection; an empty reference has nothing to forward to.
  if (!refA.empty()) refA.ptr()->collectivate();
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_VectorMapArr

ets_VectorMapArr::ets_VectorMapArr(const ets_VectorMapArr& arrA)
    : ert_RefCounter(), ets_VectorMap(arrA) {
  *this = arrA;
}

// Routes through assignChain, so the source must be a chain or an object collection.
ets_VectorMapArr::ets_VectorMapArr(const ebs_Object& objectA) { *this = objectA; }

ets_VectorMapArr& ets_VectorMapArr::operator=(const ets_VectorMapArr& arrA) {
  // Copies the reference member, and the self-test skips assigning a reference to itself.
  if (this != &arrA) mapArrRefE = arrA.mapArrRefE;
  return *this;
}

ebs_Object& ets_VectorMapArr::operator=(const ebs_Object& objectA) {
  return assignChain<ets_VectorMap>(*this, mapArrRefE, objectA);
}

// Sends the typed interface assignment to the object form, so the source's class decides between
// copying a chain and refusal.
ets_VectorMap& ets_VectorMapArr::operator=(const ets_VectorMap& mapA) {
  *this = static_cast<const ebs_Object&>(mapA);
  return *this;
}

const ebs_ClassId& ets_VectorMapArr::pid() const { return ChainOf<ets_VectorMap>::chainRow(); }

// Writes the base record first, then the chain's version and reference.
esm_OutStream& ets_VectorMapArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeChain(outA, pid(), mapArrRefE);
  return outA;
}

esm_InStream& ets_VectorMapArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  readChain<ets_VectorMap>(inA, mapArrRefE);
  return inA;
}

void ets_VectorMapArr::collectivate() { collectivateRef(mapArrRefE); }

void ets_VectorMapArr::free() { mapArrRefE.free(); }

// Returns *this, as the interface's two-argument map requires.
const ets_VectorMap& ets_VectorMapArr::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  applyChain<ets_VectorMap>(mapArrRefE, inA, outA);
  return *this;
}

// ---------------------------------------------------------------------------
// ets_VectorMap2DArr

ets_VectorMap2DArr::ets_VectorMap2DArr(const ets_VectorMap2DArr& arrA)
    : ert_RefCounter(), ets_VectorMap2D(arrA) {
  *this = arrA;
}

// Mirrors the float-vector chain above; only ChainOf's types and texts differ.
ets_VectorMap2DArr::ets_VectorMap2DArr(const ebs_Object& objectA) { *this = objectA; }

ets_VectorMap2DArr& ets_VectorMap2DArr::operator=(const ets_VectorMap2DArr& arrA) {
  if (this != &arrA) mapArrRefE = arrA.mapArrRefE;
  return *this;
}

ebs_Object& ets_VectorMap2DArr::operator=(const ebs_Object& objectA) {
  return assignChain<ets_VectorMap2D>(*this, mapArrRefE, objectA);
}

ets_VectorMap2D& ets_VectorMap2DArr::operator=(const ets_VectorMap2D& mapA) {
  *this = static_cast<const ebs_Object&>(mapA);
  return *this;
}

const ebs_ClassId& ets_VectorMap2DArr::pid() const {
  return ChainOf<ets_VectorMap2D>::chainRow();
}

esm_OutStream& ets_VectorMap2DArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeChain(outA, pid(), mapArrRefE);
  return outA;
}

esm_InStream& ets_VectorMap2DArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  readChain<ets_VectorMap2D>(inA, mapArrRefE);
  return inA;
}

void ets_VectorMap2DArr::collectivate() { collectivateRef(mapArrRefE); }

void ets_VectorMap2DArr::free() { mapArrRefE.free(); }

const ets_VectorMap2D& ets_VectorMap2DArr::map(const ets_Float2DVec& inA,
                                               ets_Float2DVec& outA) const {
  // A 2D point passes through each element's 2D map in collection order.
  applyChain<ets_VectorMap2D>(mapArrRefE, inA, outA);
  return *this;
}
