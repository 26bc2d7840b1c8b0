/*
 * Gives the suppressor interface its shared behaviour. Its record is only the ebs_Object header,
 * and the tone-decrease accessors throw unless a concrete suppressor overrides them.
 */
#include "vision/zendrik_legacy/eim/BackgrSuppr.h"

#include "vision/zendrik_legacy/eim/ClassRegistry.h"

const ebs_ClassId& eim_BackgrSuppr::pid() const { return eim_classIdArrG[0x03]; }

// The interface has no fields, so reading and writing are left entirely to ebs_Object.
esm_OutStream& eim_BackgrSuppr::write(esm_OutStream& outA) const { return ebs_Object::write(outA); }

esm_InStream& eim_BackgrSuppr::read(esm_InStream& inA) { return ebs_Object::read(inA); }

double eim_BackgrSuppr::toneDecFactor() {
  throw ert_NotImplementedError("double eim_BackgrSuppr::toneDecFactor(): not implemented");
}

void eim_BackgrSuppr::toneDecFactor(double) {
  throw ert_NotImplementedError("void eim_BackgrSuppr::toneDecFactor( double ): not implemented");
}
