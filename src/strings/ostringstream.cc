/*
 * Both streambuf hooks write straight into the target string: xsputn appends all n bytes, and
 * overflow appends one character unless it is given EOF.
 */
#include "strings/ostringstream.h"

namespace TESSELOx_strings {

std::streamsize OStringStream::xsputn(const char* s, std::streamsize n) {
  target_->append(s, static_cast<size_t>(n));
  return n;
}

std::streambuf::int_type OStringStream::overflow(std::streambuf::int_type c) {
  using Traits = std::streambuf::traits_type;
  if (!Traits::eq_int_type(c, Traits::eof())) {
    target_->push_back(Traits::to_char_type(c));
  }
  return 1;
}

}  // namespace TESSELOx_strings
