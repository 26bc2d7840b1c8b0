#!/bin/bash
# Checks that every compiled pipeline variant uses only the instructions of
# the processors it is chosen for:
#   baseline objects (and the shared runtime and the dispatching wrappers,
#   which run everywhere): x86-64 with SSE2;
#   AVX2 objects: up to AVX2, FMA and F16C, with the BMI1, BMI2, LZCNT, POPCNT
#   and MOVBE extensions the variant test also requires; no AVX-512;
#   AVX-512 objects: the Skylake-server set (F, CD, BW, DQ, VL) on top of
#   that; none of the later AVX-512 extensions.
# Usage: check_instruction_sets.sh DIRECTORY (the build folder of the
# pipelines). Prints each offending instruction and fails when there is one.

set -euo pipefail
dir=${1:?usage: check_instruction_sets.sh DIRECTORY}

# Mnemonics (whole words) by the extension that brought them.
beyond_sse2='addsubp[sd]|h(add|sub)p[sd]|lddqu|movddup|movs[hl]dup|fisttp.*|monitor|mwait'
beyond_sse2+='|pshufb|palignr|ph(add|sub)s?[wd]|pmaddubsw|pmulhrsw|psign[bwd]|pabs[bwd]'
beyond_sse2+='|pblendvb|pblendw|blendv?p[sd]|dpp[sd]|extractps|insertps|pextr[bdq]|pinsr[bdq]'
beyond_sse2+='|pm(ax|in)(sb|sd|ud|uw)|pmov[sz]x[bwd][wdq]|pmuldq|pmulld|ptest|round[ps][sd]'
beyond_sse2+='|packusdw|pcmpeqq|mpsadbw|phminposuw|movntdqa|pcmpgtq|pcmp[ei]str[im]|crc32[bwlq]?'
beyond_sse2+='|popcnt[wlq]?|lzcnt[wlq]?|tzcnt[wlq]?|andn[lq]?|bextr[lq]?|blsi[lq]?|blsmsk[lq]?'
beyond_sse2+='|blsr[lq]?|bzhi[lq]?|mulx[lq]?|pdep[lq]?|pext[lq]?|rorx[lq]?|sarx[lq]?|shlx[lq]?'
beyond_sse2+='|shrx[lq]?|movbe[wlq]?|adcx[lq]?|adox[lq]?|v[a-z0-9]+|k[a-z]+[bwdq]'
# Common to both wide variants: never later extensions.
beyond_skylake='vpermb|vperm[it]2b|vpmultishiftqb|vp(compress|expand)[bw]|vpsh[lr]dv?[wdq]'
beyond_skylake+='|vpdp(bus|wss)ds?|vcvtne2?ps2bf16|vdpbf16ps|vpmadd52[hl]uq|vpopcnt[bwdq]'
beyond_skylake+='|vpshufbitqmb|v?gf2p8[a-z0-9]+|vaes[a-z]+|vpclmul[a-z]+|vp2intersect[dq]|sha[a-z0-9]+'
beyond_skylake+='|aes[a-z]+|adcx[lq]?|adox[lq]?'
beyond_skylake+='|v[a-z0-9]*ph|vcvt[a-z0-9]*ph[a-z0-9]*'
avx512_only='k[a-z]+[bwdq]|vpmovu?s?[wdq][bwd]|vpmov[bwdq]2m|vpmovm2[bwdq]|vmovdq[au](8|16|32|64)'
avx512_only+='|vpternlog[dq]|vperm[it]2[a-z]+|valign[dq]|vpcompress[dq]|vpexpand[dq]|vpro[lr]v?[dq]'
avx512_only+='|vpsra(v?q)|vpabsq|vpmullq|vp(max|min)[su]q|vpermw|vpbroadcastm[a-z0-9]+|vptestn?m[bwdq]'
avx512_only+='|vpcmp(u?[bwdq]|(lt|le|neq|nlt|nle)u?[bwdq]|equ[bwdq])|vpblendm[bwdq]|vplzcnt[dq]|vpconflict[dq]'
avx512_only+='|vcvt[a-z]*qq[a-z0-9]*|vcvt[a-z0-9]*2u[a-z]*|vrndscale[ps][sd]|vscalef[ps][sd]|vgetexp[ps][sd]'
avx512_only+='|vgetmant[ps][sd]|vfixupimm[ps][sd]|vrange[ps][sd]|vreduce[ps][sd]|vrcp14[ps][sd]'
avx512_only+='|vrsqrt14[ps][sd]|vps[lr]lvw|vpsravw|vdbpsadbw|v[a-z0-9]+[if](32|64)x[248]|vfpclass[ps][sd]'

# The instructions of an object: "mnemonic operands", one per line.
instructions() {
  objdump -d --no-show-raw-insn "$1" | awk -F'\t' 'NF >= 2 && $1 ~ /:$/ { print $2 }' |
    sed -e 's/^\(rep\|repz\|repnz\|lock\|notrack\|bnd\|cs\|ds\|data16\|{evex}\) *//'
}

# Prints the instructions of object $1 that break the rules of $2.
offending() {
  local pattern
  case $2 in
    baseline) pattern="^($beyond_sse2)( |\$)|%[yz]mm|%k[0-7]" ;;
    avx2) pattern="^($beyond_skylake|$avx512_only)( |\$)|%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])" ;;
    avx512) pattern="^($beyond_skylake)( |\$)" ;;
  esac
  instructions "$1" | grep -E "$pattern" | sort | uniq -c | sort -rn | head -20 || true
}

status=0
checked=0
for object in "$dir"/*.o; do
  name=$(basename "$object")
  case $name in
    *-avx512*-no_runtime.o) variant=avx512 ;;
    *-avx2*-no_runtime.o) variant=avx2 ;;
    *-x86-64-linux*-no_runtime.o | *_wrapper.o | *.runtime.o) variant=baseline ;;
    *) continue ;;
  esac
  report=$(offending "$object" "$variant")
  checked=$((checked + 1))
  if [[ -n $report ]]; then
    echo "$name ($variant) uses instructions beyond its set:"
    echo "$report"
    status=1
  fi
done
if ((checked == 0)); then
  echo "no compiled pipelines under $dir"
  exit 1
fi
echo "$checked objects checked"
exit $status
