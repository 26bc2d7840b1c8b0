// An output stream that appends everything written to it to a caller's
// string at once, without a buffer of its own; the string stays the caller's.
//
//   std::string message = "error: ";
//   TESSELOx_strings::OStringStream(&message) << "code " << 3;
#ifndef STRINGS_OSTRINGSTREAM_H_
#define STRINGS_OSTRINGSTREAM_H_

#include <ostream>
#include <streambuf>
#include <string>

namespace TESSELOx_strings {

class OStringStream : private std::basic_streambuf<char>, public std::ostream {
 public:
  // `target` must outlive the stream.
  explicit OStringStream(std::string* target)
      : std::ostream(this), target_(target) {}
  OStringStream(const OStringStream&) = delete;
  OStringStream& operator=(const OStringStream&) = delete;

  std::string* str() { return target_; }
  const std::string* str() const { return target_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  std::streambuf::int_type overflow(std::streambuf::int_type c) override;

 private:
  std::string* target_;
};

}  // namespace TESSELOx_strings

#endif  // STRINGS_OSTRINGSTREAM_H_
