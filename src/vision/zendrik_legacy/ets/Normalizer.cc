/*
 * Implements a parameterless vector map that copies its input and normalizes the copy. Assignment
 * from a generic object goes through ebs_assignAs with this class's registry row, and the stream
 * record adds only a version tag after the base object's record.
 */
#include "vision/zendrik_legacy/ets/Normalizer.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

constexpr int32 kNormalizerVersion = 100;

// pid and the assignment check share this one row, so both name the same class.
const ebs_ClassId& normalizerRow() { return ets_classIdArrG[0x2A]; }

}  // namespace

ets_Normalizer::ets_Normalizer(const ebs_Object& objectA) { *this = objectA; }

ets_Normalizer& ets_Normalizer::operator=(const ets_Normalizer& normalizerA) {
  if (this != &normalizerA) ets_VectorMap::operator=(normalizerA);
  return *this;
}

ebs_Object& ets_Normalizer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, normalizerRow(),
                      "ebs_Object& ets_Normalizer::operator=( const ebs_Object& objectA ) ");
}

ets_VectorMap& ets_Normalizer::operator=(const ets_VectorMap& mapA) {
  // Routes through the ebs_Object overload so that the class check of ebs_assignAs also applies to
  // plain maps.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& ets_Normalizer::pid() const { return normalizerRow(); }

esm_OutStream& ets_Normalizer::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version follows the base record; read expects the same value at the same position, so
  // write and read must change together.
  ebs_version(outA, pid(), kNormalizerVersion, true);
  return outA;
}

esm_InStream& ets_Normalizer::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kNormalizerVersion, true);
  return inA;
}

const ets_VectorMap& ets_Normalizer::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  // outA takes inA's values before normalize scales them.
  outA = inA;
  outA.normalize();
  return *this;
}
