#include "util/math/exactfloat/exactfloat.h"

#include "base/logging.h"

void ExactFloat::Unimplemented() {
  LOG(FATAL) << "Unimplemented ExactFloat method called";
}
