/*
 * Computes the forward 8x8 DCT in place in two passes: a column pass of butterflies in wrapping
 * 16-bit arithmetic with high-half multiplies, then a row pass that scales each row by one of four
 * cosine tables chosen by its row index. The portable form runs the column pass one column at a
 * time and the row pass with explicit butterflies. The SSE2 form runs the column pass on all eight
 * columns at once, one register per row, and the row pass as pmaddwd dot products against tables
 * built at compile time from the same row tables. Both apply the same wrapping, saturation and
 * right shifts in the same order, so their outputs match bit for bit. SimpleGetFdct hands out the
 * portable form.
 */
#include "util/jpeg/fdct.h"

#include <emmintrin.h>

#include <cstdint>

namespace {

// 65536 tan(pi/16), 65536 tan(pi/8), 65536 (tan(3pi/16) - 1), 32768 cos(pi/4).
constexpr int kTan1 = 13036;
constexpr int kTan2 = 27146;
constexpr int kTan3m1 = -21746;
constexpr int kCos4 = 23170;

// Row tables: kTable04[j] = round(16384 sqrt(2) cos((j + 1) pi / 16)); the
// others are kTable04 scaled by sqrt(2) cos(k pi / 16) for k = 1, 2, 3.
constexpr short kRowTables[4][7] = {
    {22725, 21407, 19266, 16384, 12873, 8867, 4520},   // rows 0 and 4
    {31521, 29692, 26722, 22725, 17855, 12299, 6270},  // rows 1 and 7
    {29692, 27969, 25172, 21407, 16819, 11585, 5906},  // rows 2 and 6
    {26722, 25172, 22654, 19266, 15137, 10426, 5315},  // rows 3 and 5
};
// Row k of the column pass's output holds vertical frequency k, so this picks the table whose
// scale belongs to that frequency.
constexpr int kTableOfRow[8] = {0, 1, 2, 3, 0, 3, 2, 1};

// Arithmetic on the 16-bit intermediates: results wrap to 16 bits, mulhi is
// the high half of the signed 16x16-bit product, sat16 saturates.
inline int16_t Wrap(int v) { return static_cast<int16_t>(v); }
// Same result as one lane of _mm_mulhi_epi16: the full product shifted right by 16, rounding
// toward minus infinity; e.g. MulHi(100, kTan2) = 2714600 >> 16 = 41, about 100 tan(pi/8).
inline int16_t MulHi(int16_t x, int k) { return Wrap((x * k) >> 16); }
// Same result as _mm_adds_epi16, which the SSE2 form uses at the two +1 rounding steps; every
// other step wraps.
inline int16_t Sat16(int v) {
  return Wrap(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Vertical pass: each column is read and written with a stride of 8, so col[8 k] is row k of the
// column.
void ColumnDct(short* block) {
  for (int x = 0; x < 8; ++x) {
    short* col = block + x;
    // Sums and differences of mirrored rows (0 with 7, 1 with 6, and so on) split the 8-point
    // transform into an even and an odd half.
    const int16_t tp07 = Wrap(col[0] + col[56]), tm07 = Wrap(col[0] - col[56]);
    const int16_t tp16 = Wrap(col[8] + col[48]), tm16 = Wrap(col[8] - col[48]);
    const int16_t tp25 = Wrap(col[16] + col[40]), tm25 = Wrap(col[16] - col[40]);
    const int16_t tp34 = Wrap(col[24] + col[32]), tm34 = Wrap(col[24] - col[32]);

    const int16_t h = Wrap(8 * (tp07 - tp34));
    const int16_t f = Wrap(8 * (tp16 - tp25));
    // Scaling by 16 and taking the high half with kCos4 yields 16 * 23170 / 65536, about 5.657,
    // which is 8 cos(pi/4), so o0 and m0 share the factor 8 of the other terms.
    const int16_t o0 = MulHi(Wrap(16 * (tm16 + tm25)), kCos4);
    const int16_t m0 = MulHi(Wrap(16 * (tm16 - tm25)), kCos4);
    const int16_t c = Wrap(8 * tm07 - o0);
    const int16_t o = Wrap(8 * tm07 + o0);
    const int16_t g = Wrap(8 * tm34 - m0);
    const int16_t m = Wrap(8 * tm34 + m0);

    col[0] = Wrap(8 * (tp07 + tp16 + tp25 + tp34));
    col[32] = Wrap(8 * (tp07 + tp34 - tp16 - tp25));
    // The even outputs rotate h and f by tan(pi/8), about 0.414.
    col[16] = Wrap(h + MulHi(f, kTan2));
    col[48] = Wrap(MulHi(h, kTan2) - f);
    // The +1 is a fixed rounding term; on a zero block it leaves 1 in every column of row 1.
    col[8] = Sat16(Wrap(o + MulHi(m, kTan1)) + 1);
    col[56] = Wrap(MulHi(o, kTan1) - m);
    // tan(3pi/16) times 65536 does not fit in 16 bits, so g tan(3pi/16) is computed as g plus g
    // (tan(3pi/16) - 1). On a zero block this output is 0 - 1 = -1 in every column.
    col[24] = Wrap(c - Sat16(Wrap(g + MulHi(g, kTan3m1)) + 1));
    col[40] = Wrap(g + c + MulHi(c, kTan3m1));
  }
}

// Horizontal pass on one row; t is the table for that row's vertical frequency. Sums are taken in
// int and shifted right by 16 before wrapping.
void RowDct(short* row, const short* t) {
  const int x0 = row[0], x1 = row[1], x2 = row[2], x3 = row[3];
  const int x4 = row[4], x5 = row[5], x6 = row[6], x7 = row[7];
  const int s07 = x0 + x7, d07 = x0 - x7, s16 = x1 + x6, d16 = x1 - x6;
  const int s25 = x2 + x5, d25 = x2 - x5, s34 = x3 + x4, d34 = x3 - x4;
  const int a = s07 + s34, b = s07 - s34, c = s16 + s25, d = s16 - s25;
  // Worked case, flat block of 1: the column pass leaves 64 in each entry of row 0, so a + c = 512
  // and 512 * 16384 >> 16 = 128, the DC the header promises.
  row[0] = Wrap(((a + c) * t[3]) >> 16);
  row[4] = Wrap(((a - c) * t[3]) >> 16);
  row[2] = Wrap((b * t[1] + d * t[5]) >> 16);
  row[6] = Wrap((b * t[5] - d * t[1]) >> 16);
  // The odd outputs combine all four differences with the odd cosines of the table.
  row[1] = Wrap((d07 * t[0] + d16 * t[2] + d25 * t[4] + d34 * t[6]) >> 16);
  row[3] = Wrap((d07 * t[2] - (d34 * t[4] + d25 * t[0] + d16 * t[6])) >> 16);
  row[5] = Wrap((d07 * t[4] + d25 * t[6] + d34 * t[2] - d16 * t[0]) >> 16);
  row[7] = Wrap((d07 * t[6] + d25 * t[2] - (d34 * t[0] + d16 * t[4])) >> 16);
}

// The row pass as dot products: output j of a row is sum_i x_i C[j][i],
// where C expands the butterflies of RowDct (all exact in 32 bits). For
// _mm_madd_epi16 the coefficients are stored per pair of inputs (2p, 2p+1)
// and per half of the outputs (0-3, 4-7): kRowMadd[table][half][p] holds
// C[4 half + k][2p], C[4 half + k][2p + 1] for k = 0..3.
struct RowMaddTables {
  alignas(16) short coeff[4][2][4][8];
};

// Expands RowDct's butterflies into an 8x8 matrix per table: row j of `rows` gives the weight of
// input x_i in output j. Row 2, for instance, is b t1 + d t5 with b = x0 + x7 - x3 - x4 and d = x1
// + x6 - x2 - x5, giving t1, t5, -t5, -t1, -t1, -t5, t5, t1.
constexpr RowMaddTables MakeRowMaddTables() {
  RowMaddTables tables{};
  for (int n = 0; n < 4; ++n) {
    const short* t = kRowTables[n];
    const int t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4], t5 = t[5],
              t6 = t[6];
    const int rows[8][8] = {
        {t3, t3, t3, t3, t3, t3, t3, t3},
        {t0, t2, t4, t6, -t6, -t4, -t2, -t0},
        {t1, t5, -t5, -t1, -t1, -t5, t5, t1},
        {t2, -t6, -t0, -t4, t4, t0, t6, -t2},
        {t3, -t3, -t3, t3, t3, -t3, -t3, t3},
        {t4, -t0, t6, t2, -t2, -t6, t0, -t4},
        {t5, -t1, t1, -t5, -t5, t1, -t1, t5},
        {t6, -t4, t2, -t0, t0, -t2, t4, -t6},
    };
    // Interleaves each output's weights for inputs 2p and 2p + 1 so that lane k of a madd against
    // a register repeating (x_2p, x_2p+1) yields output 4 half + k's share of that pair.
    for (int half = 0; half < 2; ++half) {
      for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 4; ++k) {
          tables.coeff[n][half][p][2 * k] = static_cast<short>(rows[4 * half + k][2 * p]);
          tables.coeff[n][half][p][2 * k + 1] =
              static_cast<short>(rows[4 * half + k][2 * p + 1]);
        }
      }
    }
  }
  return tables;
}

// Built at compile time; the alignas(16) in RowMaddTables is needed because Load uses the aligned
// _mm_load_si128.
constexpr RowMaddTables kRowMadd = MakeRowMaddTables();

inline __m128i Load(const short* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Four outputs (one half) of one row: the sums of madd over the input pairs.
inline __m128i RowHalf(const __m128i pairs[4], const short (*coeff)[8]) {
  // Four madds cover input pairs 0-1, 2-3, 4-5 and 6-7, so the sum is the full 8-term dot product
  // in 32 bits; the arithmetic shift by 16 then matches RowDct's >> 16.
  __m128i sum = _mm_madd_epi16(pairs[0], Load(coeff[0]));
  sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs[1], Load(coeff[1])));
  sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs[2], Load(coeff[2])));
  sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs[3], Load(coeff[3])));
  return _mm_srai_epi32(sum, 16);
}

}  // namespace

// The column pass must run first: the row tables assume each row already holds one vertical
// frequency.
void SimpleFdctC(short* block) {
  ColumnDct(block);
  for (int k = 0; k < 8; ++k) RowDct(block + 8 * k, kRowTables[kTableOfRow[k]]);
}

// With r[i] holding row i, each lanewise operation below is the column pass for all eight columns
// at once; _mm_slli_epi16 by 3 or 4 is the wrapping multiply by 8 or 16 of ColumnDct.
void SimpleFdctSSE2(short* block) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) {
    // Unaligned loads and stores, since the block carries no alignment requirement.
    r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
  }
  const __m128i tan1 = _mm_set1_epi16(kTan1);
  const __m128i tan2 = _mm_set1_epi16(kTan2);
  const __m128i tan3m1 = _mm_set1_epi16(kTan3m1);
  const __m128i cos4 = _mm_set1_epi16(kCos4);
  const __m128i one = _mm_set1_epi16(1);

  const __m128i tp07 = _mm_add_epi16(r[0], r[7]), tm07 = _mm_sub_epi16(r[0], r[7]);
  const __m128i tp16 = _mm_add_epi16(r[1], r[6]), tm16 = _mm_sub_epi16(r[1], r[6]);
  const __m128i tp25 = _mm_add_epi16(r[2], r[5]), tm25 = _mm_sub_epi16(r[2], r[5]);
  const __m128i tp34 = _mm_add_epi16(r[3], r[4]), tm34 = _mm_sub_epi16(r[3], r[4]);

  const __m128i h = _mm_slli_epi16(_mm_sub_epi16(tp07, tp34), 3);
  const __m128i f = _mm_slli_epi16(_mm_sub_epi16(tp16, tp25), 3);
  const __m128i o0 =
      _mm_mulhi_epi16(_mm_slli_epi16(_mm_add_epi16(tm16, tm25), 4), cos4);
  const __m128i m0 =
      _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(tm16, tm25), 4), cos4);
  const __m128i tm07x8 = _mm_slli_epi16(tm07, 3);
  const __m128i tm34x8 = _mm_slli_epi16(tm34, 3);
  const __m128i c = _mm_sub_epi16(tm07x8, o0);
  const __m128i o = _mm_add_epi16(tm07x8, o0);
  const __m128i g = _mm_sub_epi16(tm34x8, m0);
  const __m128i m = _mm_add_epi16(tm34x8, m0);

  __m128i col[8];
  col[0] = _mm_slli_epi16(
      _mm_add_epi16(_mm_add_epi16(tp07, tp16), _mm_add_epi16(tp25, tp34)), 3);
  col[4] = _mm_slli_epi16(
      _mm_sub_epi16(_mm_add_epi16(tp07, tp34), _mm_add_epi16(tp16, tp25)), 3);
  col[2] = _mm_add_epi16(h, _mm_mulhi_epi16(f, tan2));
  col[6] = _mm_sub_epi16(_mm_mulhi_epi16(h, tan2), f);
  // _mm_adds_epi16 saturates as Sat16 does, while the inner add wraps as Wrap does, keeping both
  // forms in step.
  col[1] = _mm_adds_epi16(_mm_add_epi16(o, _mm_mulhi_epi16(m, tan1)), one);
  col[7] = _mm_sub_epi16(_mm_mulhi_epi16(o, tan1), m);
  col[3] = _mm_sub_epi16(
      c, _mm_adds_epi16(_mm_add_epi16(g, _mm_mulhi_epi16(g, tan3m1)), one));
  col[5] = _mm_add_epi16(_mm_add_epi16(g, c), _mm_mulhi_epi16(c, tan3m1));

  for (int k = 0; k < 8; ++k) {
    // _mm_shuffle_epi32 with 0x00, 0x55, 0xAA and 0xFF repeats the 32-bit lane holding shorts (x0,
    // x1), (x2, x3), (x4, x5) or (x6, x7) into all four lanes, as RowHalf's pairs.
    const __m128i pairs[4] = {
        _mm_shuffle_epi32(col[k], 0x00), _mm_shuffle_epi32(col[k], 0x55),
        _mm_shuffle_epi32(col[k], 0xAA), _mm_shuffle_epi32(col[k], 0xFF)};
    const auto& coeff = kRowMadd.coeff[kTableOfRow[k]];
    const __m128i low = RowHalf(pairs, coeff[0]);
    const __m128i high = RowHalf(pairs, coeff[1]);
    // Packing the low half (outputs 0-3) before the high half (4-7) puts the eight results back in
    // natural order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k),
                     _mm_packs_epi32(low, high));
  }
}

void (*SimpleGetFdct())(short*) { return &SimpleFdctC; }
