/*
 * Base classes for float and int8 networks. vin_Net serves as a vector map: map wraps the input
 * vector as a field-area image, runs fwdMap at zero offsets into a zero-filled result image and
 * copies that image out. activity runs a whole network on one image and returns its first result
 * element; the int8 version scales that element by the result exponent. The base int8 fwdMap and
 * convertToInt8 throw, so a derived class must override them to support them. Assignment from
 * ebs_Object checks the class, then delegates to the typed operator=, which copies nothing in the
 * base.
 */
#include "vision/zendrik_legacy/vin/Net.h"

#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/MapOps.h"

namespace {

const ebs_ClassId& vectorMapRow() { return ets_classIdArrG[0x23]; }

// Refuses a result area without elements, from which there is no element
// 0, and an input that does not hold the field area (the input bounds the
// result map the network asks for).
template <class Net, class T>
void checkActivityAreas(const Net& netA, const eim_TmplImage<T>& fImgA, const char* functionA) {
  const vin_ImageSize& areaA = netA.rArea();
  // A width or height of zero or less throws here, because activity later reads result element 0.
  if (areaA.wE <= 0 || areaA.hE <= 0) {
    throw ert_Error("%s:\nthe result area (%i,%i) holds no element", functionA, areaA.wE,
                    areaA.hE);
  }
  // The input, from (0,0), must cover the field area.
  vin_checkWindow(fImgA, vin_Offset(0, 0), netA.fArea(), functionA);
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_Net

ebs_Object& vin_Net::operator=(const ebs_Object& objectA) {
  // A null result, for an object that is not this class, goes to ebs_refuseConversion.
  const vin_Net* net = ebs_objectAs<vin_Net>(objectA, vin_netRow());
  if (net == nullptr) {
    ebs_refuseConversion("ebs_Object& vin_Net::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), vin_netRow());
  }
  // The qualified call does not dispatch virtually, so a derived typed operator= is not reached
  // from here.
  return vin_Net::operator=(*net);
}

bool vin_Net::operator==(const ebs_Object& objectA) const {
  // Only the other object's class is compared, not its contents: any object whose class id passes
  // is() against this row compares equal.
  return objectA.pid().is(vectorMapRow());
}

const ebs_ClassId& vin_Net::pid() const { return vin_netRow(); }

ets_VectorMap& vin_Net::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ets_VectorMap& vin_Net::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const char* function =
      "const ets_VectorMap& vin_Net::map( const ets_FloatVec& inA, ets_FloatVec& outA ) const";
  const vin_ImageSize& field = fArea();
  const vin_ImageSize& result = rArea();
  // The result size is checked before outA is resized to hold it.
  eim_checkImageSize(result.wE, result.hE, function);
  outA.size(result.wE * result.hE, false);
  vin_Image input;
  input.refFromVec(field.wE, field.hE, inA);
  vin_Image output(result, 0.0f);
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), input, output);
  // Skipped for an empty result, so memcpy gets no empty pixel buffer.
  if (output.size() > 0) std::memcpy(outA.arrPtr(), output.pixels(), sizeof(float) * output.size());
  return *this;
}

vin_Net& vin_Net::operator=(const vin_Net&) { return *this; }

float vin_Net::activity(const vin_Image& fImgA) const {
  checkActivityAreas(*this, fImgA, "float vin_Net::activity( const vin_Image& fImgA ) const");
  vin_Image result(rArea(), 0.0f);
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), fImgA, result);
  // Only the first element is returned, e.g. the single output of a 1 x 1 result area.
  return result.pixels()[0];
}

void vin_Net::fwdMap(const vin_Image& fImgA, vin_Image& rImgA) const {
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), fImgA, rImgA);
}

ebs_ObjectRef vin_Net::convertToInt8() const {
  // The message names the runtime class, so a float network without an int8 form fails with its
  // own name.
  throw ert_Error("%s:\nfunction is not available in %s",
                  "ebs_ObjectRef vin_Net::convertToInt8() const", pid().name());
}

// ---------------------------------------------------------------------------
// vin_Int8Net

ebs_Object& vin_Int8Net::operator=(const ebs_Object& objectA) {
  const vin_Int8Net* net = ebs_objectAs<vin_Int8Net>(objectA, vin_int8NetRow());
  if (net == nullptr) {
    ebs_refuseConversion("ebs_Object& vin_Int8Net::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), vin_int8NetRow());
  }
  return vin_Int8Net::operator=(*net);
}

bool vin_Int8Net::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vin_int8NetRow());
}

const ebs_ClassId& vin_Int8Net::pid() const { return vin_int8NetRow(); }

vin_Int8Net& vin_Int8Net::operator=(const vin_Int8Net&) { return *this; }

void vin_Int8Net::fwdMap(const vin_Offset&, const vin_Offset&, const vin_Int8Image&,
                         vin_Int8Image&, ebs_ObjectStack&) const {
  throw ert_Error("%s:Function is not available in %s\n",
                  "void vin_Int8Net::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
                  "const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) "
                  "const",
                  pid().name());
}

void vin_Int8Net::fwdMap(const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                         ebs_ObjectStack& stackA) const {
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), fImgA, rImgA, stackA);
}

float vin_Int8Net::activity(const vin_Int8Image& fImgA) const {
  checkActivityAreas(*this, fImgA,
                     "float vin_Int8Net::activity( const vin_Int8Image& fImgA ) const");
  vin_Int8Image result(rArea(), 0, 0);
  ebs_ObjectStack stack;
  fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), fImgA, result, stack);
  // The int8 value times 2 to the power of the exponent: 40 with exponent -4 gives 2.5.
  return std::ldexp(static_cast<float>(result.pixels()[0]), result.expE);
}

void vin_checkExp(int32 expA, const char* functionA, const char* whatA) {
  // Both bounds are inclusive; an exponent equal to vin_MIN_EXP or vin_MAX_EXP passes.
  if (expA < vin_MIN_EXP || expA > vin_MAX_EXP) {
    throw ert_Error("%s:\n%s exponent %i lies outside [%i, %i]", functionA, whatA, expA,
                    vin_MIN_EXP, vin_MAX_EXP);
  }
}
