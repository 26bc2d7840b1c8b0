/*
 * Maps a C++ element type to its TfLiteType at compile time. Explicit specialisations list the
 * supported types, and the primary template answers for every other one.
 */
#ifndef TFLITE_TYPE_TO_TFLITETYPE_H_
#define TFLITE_TYPE_TO_TFLITETYPE_H_

// The TfLiteType that holds elements of the C++ type T.

#include <cstdint>

#include "tflite/c/common.h"

namespace tflite {

// Any type without a specialisation below, such as a struct or a pointer, gives kTfLiteNoType
// rather than failing to compile, so callers must check for that result.
template <typename T>
constexpr TfLiteType typeToTfLiteType() {
  return kTfLiteNoType;
}
template <>
constexpr TfLiteType typeToTfLiteType<float>() {
  return kTfLiteFloat32;
}
template <>
constexpr TfLiteType typeToTfLiteType<double>() {
  return kTfLiteFloat64;
}
template <>
constexpr TfLiteType typeToTfLiteType<int32_t>() {
  return kTfLiteInt32;
}
template <>
constexpr TfLiteType typeToTfLiteType<uint32_t>() {
  return kTfLiteUInt32;
}
template <>
constexpr TfLiteType typeToTfLiteType<int64_t>() {
  return kTfLiteInt64;
}
template <>
constexpr TfLiteType typeToTfLiteType<uint64_t>() {
  return kTfLiteUInt64;
}
template <>
constexpr TfLiteType typeToTfLiteType<int16_t>() {
  return kTfLiteInt16;
}
template <>
constexpr TfLiteType typeToTfLiteType<uint16_t>() {
  return kTfLiteUInt16;
}
template <>
constexpr TfLiteType typeToTfLiteType<int8_t>() {
  return kTfLiteInt8;
}
template <>
constexpr TfLiteType typeToTfLiteType<uint8_t>() {
  return kTfLiteUInt8;
}
// bool is a type distinct from uint8_t, so it gets its own entry.
template <>
constexpr TfLiteType typeToTfLiteType<bool>() {
  return kTfLiteBool;
}

}  // namespace tflite

#endif  // TFLITE_TYPE_TO_TFLITETYPE_H_
