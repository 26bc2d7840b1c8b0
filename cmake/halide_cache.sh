#!/usr/bin/env bash
# Runs Halide generators through a cache of their outputs shared by every
# build tree and clone on the machine (FK_HALIDE_CACHE_DIR). Called by the
# rules of cmake/FaceKit.cmake; not meant to be run by hand.
#
#   halide_cache.sh key <key file> <generator> -- <preprocessor command>
#     Writes the key of a generator: a hash of its preprocessed source, the
#     compiler's version and the shared libraries the generator loads (Halide,
#     LLVM, ...: path, size and modification time; sanitizer runtimes left
#     out). Build flags and sanitizers are left out on purpose: a generator's
#     outputs depend on its source, not on how it was built.
#   halide_cache.sh run <cache dir> <key file> <check> <output dir> -- <generator> <args...>
#     Puts the outputs of `<generator> -o <dir> <args...>` into <output dir>,
#     taken from the cache when it has them. With <check> other than "-"
#     (the sanitizers the generator was built with), the generator runs even
#     then, once per cache entry: its outputs must equal the cached ones, and
#     the entry is marked as checked under <check>.
set -euo pipefail

hash() { sha256sum | cut -c1-64; }

mode=$1
shift
case "$mode" in
  key)
    key_file=$1 generator=$2
    [ "$3" = "--" ] || { echo "halide_cache.sh: expected --" >&2; exit 2; }
    shift 3
    source_hash=$("$@" | hash)
    compiler_hash=$("$1" --version | hash)
    libraries=$(ldd "$generator" | awk '$2 == "=>" && $3 ~ /^\// {print $3}' |
                grep -Ev '/lib(a|ub|t|l|hwa)san\.so' | sort)
    [ -n "$libraries" ] || { echo "halide_cache.sh: no libraries of $generator" >&2; exit 1; }
    # shellcheck disable=SC2086
    library_hash=$(stat -L -c '%n %s %Y' $libraries | hash)
    new="$source_hash $compiler_hash $library_hash"
    # Rewritten only when it changes, so that the generator runs again only then.
    if [ ! -f "$key_file" ] || [ "$(cat "$key_file")" != "$new" ]; then
      echo "$new" >"$key_file"
    fi
    ;;
  run)
    cache=$1 key_file=$2 check=$3 out_dir=$4
    [ "$5" = "--" ] || { echo "halide_cache.sh: expected --" >&2; exit 2; }
    shift 5
    generator=$1
    shift
    # The entry: the generator's key and its arguments (not its path, which
    # differs between build trees).
    entry_key=$({ cat "$key_file"; printf '%s\n' "$@"; } | hash)
    entry="$cache/${entry_key:0:2}/$entry_key"
    marker="checked-${check//[^A-Za-z0-9_]/_}"
    mkdir -p "$cache/${entry_key:0:2}" "$out_dir"

    # Copies the entry's outputs; fails when the entry is gone or incomplete.
    take() {
      [ -f "$entry/complete" ] || return 1
      local file
      for file in "$entry"/*; do
        case "${file##*/}" in complete | checked-*) continue ;; esac
        cp "$file" "$out_dir/" || return 1
      done
      touch "$entry"  # the least recently used entries are removed first
    }

    if [ "$check" = "-" ] || [ -f "$entry/$marker" ]; then
      take && exit 0
    fi
    fresh=$(mktemp -d "$cache/.run.XXXXXX")
    trap 'rm -rf "$fresh"' EXIT
    # Run in the entry's folder with "-o .": the output path goes into the
    # header's include guard, which must not depend on where it was made.
    # An instrumented generator runs several times slower than a plain one:
    # the generator's own time limit (900 s) would stop it on a busy machine.
    # (The limit is left out of the entry's key, which holds the arguments.)
    limit=()
    [ "$check" = "-" ] || limit=(-t 7200)
    (cd "$fresh" && "$generator" -o . "${limit[@]}" "$@")
    if [ -f "$entry/complete" ]; then
      for file in "$fresh"/*; do
        if ! cmp -s "$file" "$entry/${file##*/}"; then
          echo "halide_cache.sh: ${file##*/} from $generator ($*) differs from the" \
               "cached output of the same generator source built another way" \
               "($entry); a generator whose output depends on how it was built" \
               "has a fault (undefined behaviour, uninitialised memory)." >&2
          exit 1
        fi
      done
      cp "$fresh"/* "$out_dir/"
    else
      cp "$fresh"/* "$out_dir/"
      touch "$fresh/complete"
      # Another tree may store the same entry at the same time: the first
      # rename wins, and the other's outputs are the same.
      mv -T "$fresh" "$entry" 2>/dev/null || true
    fi
    if [ "$check" != "-" ]; then
      # Fails only when the entry was just removed; the next run checks again.
      touch "$entry/$marker" 2>/dev/null || true
    fi
    # At most 1000 entries, the least recently used removed first; and no
    # leftovers of interrupted runs.
    find "$cache" -mindepth 2 -maxdepth 2 -type d -printf '%T@ %p\n' |
      sort -rn | tail -n +1001 | cut -d' ' -f2- | xargs -r rm -rf
    find "$cache" -mindepth 1 -maxdepth 1 -name '.run.*' -mmin +600 -exec rm -rf {} +
    ;;
  *)
    echo "halide_cache.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
