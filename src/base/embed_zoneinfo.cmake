# Writes the bytes of a zone file as the C++ array
# third_party_tz::internal::<SYMBOL> with its size <SYMBOL>Size.
# cmake -DINPUT=<zone file> -DOUTPUT=<source> -DSYMBOL=<name> -P embed_zoneinfo.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
set(lines "")
set(offset 0)
while(offset LESS digits)
  string(SUBSTRING "${hex}" ${offset} 32 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " chunk "${chunk}")
  string(STRIP "${chunk}" chunk)
  string(APPEND lines "    ${chunk}\n")
  math(EXPR offset "${offset} + 32")
endwhile()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} when the kit is built.
#include <cstddef>

namespace third_party_tz {
namespace internal {

extern const char ${SYMBOL}[] = {
${lines}};
extern const size_t ${SYMBOL}Size = ${size};

}  // namespace internal
}  // namespace third_party_tz
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
