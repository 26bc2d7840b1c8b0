# How build/ is configured, in one place: scripts/test, scripts/face-detect
# and scripts/sanitize --generators give it the same arguments, so that a
# tree one of them configured builds nothing again for another.
#   configure_build   configures build/ of the current directory, with the
#                     extra CMake arguments of FK_CMAKE_ARGS
# shellcheck shell=bash
configure_build() {
  # Line tables only in the libraries: enough for the tests' stack traces,
  # and a fifth cheaper to compile than full debug information.
  # shellcheck disable=SC2086
  cmake -S . -B build -G Ninja \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    ${FK_CMAKE_ARGS:-} >/dev/null
}
