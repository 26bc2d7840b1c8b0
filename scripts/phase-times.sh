# Wall times of a script's phases, sourced by scripts/test and scripts/sanitize.
#   timed <phase> <command...>   runs the command and notes its wall time
#   print_times <prefix>         prints "<prefix>: <phase>  m:ss" per phase
# shellcheck shell=bash
times=()
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@" || {
    local status=$?
    times+=("$name (failed) $((SECONDS - start))")
    return $status
  }
  times+=("$name $((SECONDS - start))")
}
print_times() {
  local row
  for row in "${times[@]}"; do
    printf '%s: %-36s %3d:%02d\n' "$1" "${row% *}" $((${row##* } / 60)) $((${row##* } % 60))
  done
}
