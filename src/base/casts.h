// The fatal report of a failed down-cast check.
#ifndef BASE_CASTS_H_
#define BASE_CASTS_H_

namespace casts_internal {

// Ends the process with a raw fatal log line "<context>: down_cast failed
// (actual type = <type>)", where <type> is `actual_type` (a mangled type
// name, as std::type_info::name() gives it) demangled where it can be.
[[noreturn]] void BadDownCastCrash(const char* context,
                                   const char* actual_type);

}  // namespace casts_internal

#endif  // BASE_CASTS_H_
