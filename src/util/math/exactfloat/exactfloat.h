// ExactFloat: exact floating-point arithmetic for the planar geometry
// predicates. For now it holds only the stop that an operation without an
// implementation calls.
#ifndef UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_
#define UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_

class ExactFloat {
 public:
  // Writes the FATAL entry "Unimplemented ExactFloat method called" and ends
  // the process.
  [[noreturn]] static void Unimplemented();
};

#endif  // UTIL_MATH_EXACTFLOAT_EXACTFLOAT_H_
