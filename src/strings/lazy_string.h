// A string holder that allocates nothing until it is first given a value:
// one pointer wide while empty, for records that hold many optional texts.
#ifndef STRINGS_LAZY_STRING_H_
#define STRINGS_LAZY_STRING_H_

#include <string>

#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

class LazyString {
 public:
  LazyString() = default;
  LazyString(const LazyString& other) { CopyFrom(other); }
  LazyString& operator=(const LazyString& other) {
    CopyFrom(other);
    return *this;
  }
  ~LazyString() { delete value_; }

  // The value; the shared empty string while none is held.
  const std::string& value() const {
    return value_ != nullptr ? *value_ : *EmptyString();
  }
  // Allocates on first use; `value` may point into this holder's own value.
  void set(absl::string_view value);
  // Frees the value; the holder is empty again.
  void clear();
  // Whether the values are equal; an empty holder equals an empty value.
  bool Equals(const LazyString& other) const;
  // Takes a copy of `other`'s value; an empty `other` clears this holder.
  void CopyFrom(const LazyString& other);

  // One process-wide empty string, made on first use and never destroyed.
  static const std::string* EmptyString();

 private:
  std::string* value_ = nullptr;
};

}  // namespace TESSELOx_strings

#endif  // STRINGS_LAZY_STRING_H_
