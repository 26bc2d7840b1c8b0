/*
 * Serialises three small colour types and an array of byte colours, in text or binary form as each
 * stream's ascii() decides. Each value's read and write list pointers to its members in stream
 * order and pass them, with a matching label table, to one template pair, so labels and values are
 * paired by index. In text, bytes go through a different path from floats. The file overloads pass
 * the value to the value-file helpers.
 */
#include "vision/zendrik_legacy/ebs/Color.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

namespace {

// A colour or chroma byte is a number in text, read as an int16 of which the
// low byte is kept; a float component is a float.
void writeComponent(esm_OutStream& outA, uint8 valueA) {
  // Only text output takes the esm_ByteAsShort path; binary output is the single byte.
  if (outA.ascii()) {
    esm_ByteAsShort::write(outA, valueA);
  } else {
    outA.write(valueA);
  }
}

void writeComponent(esm_OutStream& outA, float valueA) { outA.write(valueA); }

void readComponent(esm_InStream& inA, uint8& valueA) {
  if (inA.ascii()) {
    esm_ByteAsShort::read(inA, valueA);
  } else {
    inA.read(valueA);
  }
}

void readComponent(esm_InStream& inA, float& valueA) { inA.read(valueA); }

// The components in their order, each after its text label, and "]" last.
template <class T, int N>
esm_OutStream& writeLabelled(esm_OutStream& outA, const char* const (&labelsA)[N],
                             const T* const (&valuesA)[N]) {
  // Labels and the closing bracket go only to text streams, so binary output is just the N
  // components back to back, e.g. three bytes r, g, b for ebs_RGBByte.
  for (int32 i = 0; i < N; ++i) {
    if (outA.ascii()) outA.write(labelsA[i]);
    writeComponent(outA, *valuesA[i]);
  }
  if (outA.ascii()) outA.write("]");
  return outA;
}

// Mirror of writeLabelled: in text every label, the opening "[" included, and the closing "]" go
// through check(), so reading must follow the writing order.
template <class T, int N>
esm_InStream& readLabelled(esm_InStream& inA, const char* const (&labelsA)[N],
                           T* const (&valuesA)[N]) {
  for (int32 i = 0; i < N; ++i) {
    if (inA.ascii()) inA.check(labelsA[i]);
    readComponent(inA, *valuesA[i]);
  }
  if (inA.ascii()) inA.check("]");
  return inA;
}

// The first label carries the opening bracket. N is deduced from both the label array and the
// pointer array, so a table and a value list of different lengths do not compile.
const char* const kRGBLabels[] = {"[r = ", ", g = ", ", b = "};
const char* const kBGRLabels[] = {"[b = ", ", g = ", ", r = "};
const char* const kUVLabels[] = {"[u = ", ", v = "};

}  // namespace

esm_OutStream& ebs_RGBByte::write(esm_OutStream& outA) const {
  const uint8* const values[] = {&rE, &gE, &bE};
  return writeLabelled(outA, kRGBLabels, values);
}

esm_InStream& ebs_RGBByte::read(esm_InStream& inA) {
  uint8* const values[] = {&rE, &gE, &bE};
  return readLabelled(inA, kRGBLabels, values);
}

esm_OutStream& ebs_RGBFloat::write(esm_OutStream& outA) const {
  // Members are listed b, g, r, the order set() fills from first to third, so an ebs_RGBByte (10,
  // 20, 30) converted to float writes b = 10 first.
  const float* const values[] = {&bE, &gE, &rE};
  return writeLabelled(outA, kBGRLabels, values);
}

esm_InStream& ebs_RGBFloat::read(esm_InStream& inA) {
  float* const values[] = {&bE, &gE, &rE};
  return readLabelled(inA, kBGRLabels, values);
}

esm_OutStream& ebs_UVByte::write(esm_OutStream& outA) const {
  const uint8* const values[] = {&uE, &vE};
  return writeLabelled(outA, kUVLabels, values);
}

esm_InStream& ebs_UVByte::read(esm_InStream& inA) {
  uint8* const values[] = {&uE, &vE};
  return readLabelled(inA, kUVLabels, values);
}

void ebs_RGBByte::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}
void ebs_RGBByte::read(const char* fileA) { ebs_readValueFile(*this, fileA); }
void ebs_RGBFloat::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}
void ebs_RGBFloat::read(const char* fileA) { ebs_readValueFile(*this, fileA); }
void ebs_UVByte::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}
void ebs_UVByte::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// ---------------------------------------------------------------------------
// ebs_RGBByteArr

void ebs_RGBByteArr::init(const ebs_RGBByte& valueA) {
  // Assigns every current element, and an empty array is left as it is; resizing first does not
  // keep the old colours.
  for (int32 i = 0; i < size(); ++i) (*this)[i] = valueA;
}

const ebs_ClassId& ebs_RGBByteArr::pid() const { return ebs_classIdArrG[12]; }

esm_OutStream& ebs_RGBByteArr::write(esm_OutStream& outA) const {
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_RGBByteArr::read(esm_InStream& inA) {
  esm_readArr<ebs_RGBByte>(inA, *this, false);
  return inA;
}

void ebs_RGBByteArr::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_RGBByteArr::read(const char* fileA) { ebs_readValueFile(*this, fileA); }
