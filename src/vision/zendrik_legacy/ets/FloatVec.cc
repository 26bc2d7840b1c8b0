#include "vision/zendrik_legacy/ets/FloatVec.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

const ebs_ClassId& vecRow() { return ets_classIdArrG[0x14]; }

// The size rule of += and -=: true when the element loop must run.
bool sizesFit(ets_FloatVec& targetA, const ets_FloatVec& operandA, bool negateA,
              const char* functionA) {
  if (operandA.size() == 0) return false;
  if (targetA.size() == 0) {
    targetA = negateA ? -operandA : operandA;
    return false;
  }
  if (operandA.size() != targetA.size()) {
    throw ert_Error("%s:\nfloatVecA.sizeE (%i) != sizeE (%i)", functionA, operandA.size(),
                    targetA.size());
  }
  return true;
}

}  // namespace

ets_FloatVec::ets_FloatVec(const ebs_Object& objectA) { *this = objectA; }

ets_FloatVec& ets_FloatVec::operator=(const ets_FloatVec& vecA) {
  ebs_FloatArr::operator=(vecA);
  return *this;
}

ebs_Object& ets_FloatVec::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vecRow(),
                      "ets_FloatVec& ets_FloatVec::operator=( const ebs_Object& objectA )");
}

const ebs_ClassId& ets_FloatVec::pid() const { return vecRow(); }

ets_FloatVec operator-(const ets_FloatVec& vecA) {
  ets_FloatVec result;
  result.size(vecA.size(), false);
  for (int32 i = 0; i < vecA.size(); ++i) result[i] = -vecA[i];
  return result;
}

ets_FloatVec ets_FloatVec::operator*(float factorA) const {
  ets_FloatVec result(*this);
  return result *= factorA;
}

ets_FloatVec operator*(float factorA, const ets_FloatVec& vecA) { return vecA * factorA; }

ets_FloatVec& ets_FloatVec::operator*=(float factorA) {
  float* values = arrPtr();
  for (int32 i = 0; i < size(); ++i) values[i] *= factorA;
  return *this;
}

ets_FloatVec& ets_FloatVec::operator+=(const ets_FloatVec& vecA) {
  if (!sizesFit(*this, vecA, false,
                "ets_FloatVec& ets_FloatVec::operator+=( const ets_FloatVec& floatVecA )")) {
    return *this;
  }
  float* values = arrPtr();
  const float* other = vecA.arrPtr();
  for (int32 i = 0; i < size(); ++i) values[i] = other[i] + values[i];
  return *this;
}

ets_FloatVec& ets_FloatVec::operator-=(const ets_FloatVec& vecA) {
  if (!sizesFit(*this, vecA, true,
                "ets_FloatVec& ets_FloatVec::operator-=( const ets_FloatVec& floatVecA )")) {
    return *this;
  }
  float* values = arrPtr();
  const float* other = vecA.arrPtr();
  for (int32 i = 0; i < size(); ++i) values[i] = values[i] - other[i];
  return *this;
}

ets_FloatVec ets_FloatVec::operator+(const ets_FloatVec& vecA) const {
  ets_FloatVec result(*this);
  return result += vecA;
}

ets_FloatVec ets_FloatVec::operator-(const ets_FloatVec& vecA) const {
  ets_FloatVec result(*this);
  return result -= vecA;
}

ets_FloatVec ets_FloatVec::subVec(int32 lengthA, int32 startA) const {
  int32 start = startA < 0 ? 0 : (startA > size() ? size() : startA);
  int32 length = lengthA < 0 ? 0 : (lengthA > size() - start ? size() - start : lengthA);
  ets_FloatVec result;
  result.size(length, false);
  for (int32 i = 0; i < length; ++i) result[i] = (*this)[start + i];
  return result;
}

ets_FloatVec& ets_FloatVec::normalize() {
  float sum = ebs_dotProduct_uSSE(arrPtr(), arrPtr(), size());
  if (sum == 0.0f) return *this;
  return *this *= 1.0f / std::sqrt(sum);
}

ets_FloatVec ets_FloatVec::normalized() const {
  ets_FloatVec result(*this);
  return result.normalize();
}
