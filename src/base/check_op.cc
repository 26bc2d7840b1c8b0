/*
 * Prints the operands of a failed two-operand check, and assembles the "(a vs. b)" text around
 * them. A character prints quoted when it is printable ASCII and as its number otherwise. A text
 * pointer prints its text, or "nullptr" when it is null.
 */
#include "base/check_op.h"

namespace base {
namespace logging_internal {
namespace {

template <typename C>
void WriteCharValue(std::ostream* os, C v, const char* kind) {
  // 32 to 126 are the printable ASCII codes: 'A' prints as 'A', and a tab (9) as "char value 9".
  if (v >= 32 && v <= 126) {
    (*os) << "'" << static_cast<char>(v) << "'";
  } else {
    (*os) << kind << " value " << static_cast<int>(v);
  }
}

template <typename C>
void WriteText(std::ostream* os, const C* v) {
  if (v == nullptr) {
    (*os) << "nullptr";
  } else {
    (*os) << reinterpret_cast<const char*>(v);
  }
}

}  // namespace

void MakeCheckOpValueString(std::ostream* os, char v) {
  WriteCharValue(os, v, "char");
}
void MakeCheckOpValueString(std::ostream* os, signed char v) {
  WriteCharValue(os, v, "signed char");
}
void MakeCheckOpValueString(std::ostream* os, unsigned char v) {
  WriteCharValue(os, v, "unsigned char");
}
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t) {
  (*os) << "nullptr";
}
void MakeCheckOpValueString(std::ostream* os, const char* v) {
  WriteText(os, v);
}
void MakeCheckOpValueString(std::ostream* os, const signed char* v) {
  WriteText(os, v);
}
void MakeCheckOpValueString(std::ostream* os, const unsigned char* v) {
  WriteText(os, v);
}

CheckOpMessageBuilder::CheckOpMessageBuilder(const char* comparison)
    : stream_(new std::ostringstream) {
  *stream_ << comparison << " (";
}

CheckOpMessageBuilder::~CheckOpMessageBuilder() { delete stream_; }

std::ostream* CheckOpMessageBuilder::ForVar2() {
  *stream_ << " vs. ";
  return stream_;
}

std::string* CheckOpMessageBuilder::NewString() {
  *stream_ << ")";
  // The result is a fresh copy of the text; the builder's stream is freed with the builder.
  return new std::string(stream_->str());
}

}  // namespace logging_internal
}  // namespace base
