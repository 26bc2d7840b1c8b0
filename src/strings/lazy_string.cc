/*
 * Keeps the value behind a pointer that the first `set` allocates and `clear` frees. An empty
 * holder therefore costs only a null pointer.
 */
#include "strings/lazy_string.h"

namespace TESSELOx_strings {

void LazyString::set(absl::string_view value) {
  if (value_ == nullptr) {
    value_ = new std::string(value);
  } else {
    value_->assign(value.data(), value.size());
  }
}

void LazyString::clear() {
  delete value_;
  value_ = nullptr;
}

bool LazyString::Equals(const LazyString& other) const {
  return value() == other.value();
}

void LazyString::CopyFrom(const LazyString& other) {
  if (&other == this) return;
  if (other.value_ == nullptr) {
    clear();
  } else {
    set(*other.value_);
  }
}

const std::string* LazyString::EmptyString() {
  // The empty string is allocated once and never deleted, so references returned by value() stay
  // valid for the life of the process.
  static const std::string* const empty = new std::string();
  return empty;
}

}  // namespace TESSELOx_strings
