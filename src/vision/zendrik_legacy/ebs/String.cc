#include "vision/zendrik_legacy/ebs/String.h"

ebs_String ebs_vsprintf(const char* formatA, va_list argsA) {
  ebs_String text;
  text.vprintf(formatA, argsA);
  return text;
}

ebs_String ebs_sprintf(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  ebs_String text = ebs_vsprintf(formatA, args);
  va_end(args);
  return text;
}
