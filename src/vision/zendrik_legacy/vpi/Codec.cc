/*
 * Provides the Jpv coders' building blocks: an integer 8-point DCT and its inverse, run as
 * separable 8x8 transforms, a Huffman coder and a run-length coder over byte arrays, and an offset
 * coding of 32-bit integers and rounded floats into bytes spaced by a stride. Both byte coders
 * write a little-endian 32-bit length, then their coded body, then a little-endian sum of the
 * plain bytes; the Huffman coder's empty and single-value streams have no sum. The decoders bound
 * every read and allocation by the input size and raise ert_Error on short, inconsistent or
 * mis-summed input.
 */
#include "vision/zendrik_legacy/vpi/Codec.h"

#include <vector>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/vpi/Bytes.h"

namespace {

// The DCT runs on 32-bit values; its sums are formed in 64 bits and cut back
// to 32 bits, so that coefficients of a corrupt stream wrap instead of
// overflowing. For pixel data nothing wraps and the results are those of
// 32-bit arithmetic.
int32 dctWrap(int64 valueA) { return static_cast<int32>(static_cast<uint32>(valueA)); }

// Removes the 8 fraction bits carried by the multipliers, adding 128 first so that halves round
// up: 384 gives (384 + 128) >> 8 = 2, and -384 gives -256 >> 8 = -1.
int32 dctRound(int64 valueA) { return dctWrap((valueA + 128) >> 8); }

// One pass of an 8x8 transform: f of each input row, stored transposed; then
// f of every output row in place.
template <void (*F)(const int32*, int32*)>
void dct8x8(const int32* inA, int32* outA) {
  // The first pass puts the transform of input row i into column i, so the second pass runs along
  // the input's columns. The coefficient of row frequency u and column frequency v lands at
  // outA[8u + v], transposed against the input, and vpi_dct8x8bwd with the same pattern turns it
  // back. inA and outA must not overlap.
  int32 row[8];
  for (int32 i = 0; i < 8; ++i) {
    F(inA + 8 * i, row);
    for (int32 j = 0; j < 8; ++j) outA[8 * j + i] = row[j];
  }
  for (int32 j = 0; j < 8; ++j) {
    // F writes into the row it reads from, so the row is copied out first.
    for (int32 i = 0; i < 8; ++i) row[i] = outA[8 * j + i];
    F(row, outA + 8 * j);
  }
}

// Sum modulo 2^32, which both coders store as their checksum.
uint32 byteSum(const uint8* dataA, int32 sizeA) {
  uint32 sum = 0;
  for (int32 i = 0; i < sizeA; ++i) sum += dataA[i];
  return sum;
}

const char* const kHuffmanEncode =
    "void vpi_huffmanEncode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";
const char* const kHuffmanDecode =
    "void vpi_huffmanDecode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";
const char* const kRlEncode = "void vpi_rlEncode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";
const char* const kRlDecode = "void vpi_rlDecode( const ebs_ByteArr& inA, ebs_ByteArr& outA )";

// The result of a coder as a new array.
ebs_ByteArr codedWith(void (*coderA)(const ebs_ByteArr&, ebs_ByteArr&), const ebs_ByteArr& inA) {
  ebs_ByteArr out;
  coderA(inA, out);
  return out;
}

// The Huffman code of one byte value: its branch bits from the root down,
// the root's bit in bit 0. A code tree over fewer than 2^31 bytes is at most
// 45 levels deep (a deeper one needs Fibonacci weights beyond that), so a
// code fits 64 bits.
struct HuffmanCode {
  uint64 bits = 0;
  int32 length = 0;
};

// The decoding of a Huffman stream's code bits, eight bits at a time: for
// each 8-bit look-ahead (first bit in bit 0) the code it starts with when
// that code is at most 8 bits long, else the internal node it reaches after
// 8 bits, or the entry that points outside the table.
class HuffmanReader {
 public:
  // The stream holds 4 length bytes, the internal-node count at byte 4, 2 entries per internal
  // node from byte 5, the leaf flags from flagStartA, and the code bits from dataStartA. bitsE
  // also counts the 4 checksum bytes; a read that runs into them fails the checksum-position test
  // in vpi_huffmanDecode.
  HuffmanReader(const uint8* inA, int32 sizeA, int32 internalA, int32 flagStartA, int32 dataStartA)
      : inE(inA),
        sizeE(sizeA),
        internalE(internalA),
        tableE(inA + 5),
        flagsE(inA + flagStartA),
        startE(dataStartA),
        bitE(0),
        bitsE(8 * static_cast<int64>(sizeA - dataStartA)) {
    for (int32 pattern = 0; pattern < 256; ++pattern) {
      Step& step = stepsE[pattern];
      // Each pattern starts at row 0, the root, and its first bit picks the entry. The walk then
      // takes one bit per level until it reaches a leaf, a child row outside the table, or 8 bits.
      int32 entry = pattern & 1;
      step.length = 1;
      for (;;) {
        if (leaf(entry)) {
          step.kind = LEAF;
          step.value = tableE[entry];
          break;
        }
        step.value = tableE[entry];
        // A child row of internalE or more would index past the table, so the step is marked for
        // next() to refuse.
        if (step.value >= internalE) {
          step.kind = OUTSIDE;
          break;
        }
        if (step.length == 8) {
          step.kind = INTERNAL;
          break;
        }
        entry = 2 * step.value + ((pattern >> step.length) & 1);
        ++step.length;
      }
    }
  }

  uint8 next() {
    const Step& step = stepsE[lookAhead()];
    // lookAhead pads with zeros past the end. A step built on any padding bit has a length that
    // runs past bitsE, so it fails here before any bit is taken.
    if (bitE + step.length > bitsE || step.kind == OUTSIDE) fail();
    bitE += step.length;
    if (step.kind == LEAF) return static_cast<uint8>(step.value);
    int32 node = step.value;
    for (;;) {
      if (bitE >= bitsE) fail();
      const int32 entry = 2 * node + bit();
      ++bitE;
      if (leaf(entry)) return tableE[entry];
      node = tableE[entry];
      if (node >= internalE) fail();
    }
  }
  // The first byte after the last one a bit was taken from.
  int32 end() const { return startE + static_cast<int32>((bitE + 7) / 8); }

 private:
  enum Kind : uint8 { LEAF, INTERNAL, OUTSIDE };
  struct Step {
    Kind kind;
    int32 length;
    int32 value;
  };

  // The leaf flag of entry k is bit k % 8 of flag byte k / 8.
  bool leaf(int32 entryA) const { return (flagsE[entryA / 8] >> (entryA % 8)) & 1; }
  int32 bit() const { return (inE[startE + bitE / 8] >> (bitE % 8)) & 1; }
  // The next 8 bits, zero beyond the end of the stream.
  int32 lookAhead() const {
    const int64 byte = startE + bitE / 8;
    uint32 window = byte < sizeE ? inE[byte] : 0;
    if (byte + 1 < sizeE) window |= static_cast<uint32>(inE[byte + 1]) << 8;
    return static_cast<int32>((window >> (bitE % 8)) & 0xFF);
  }
  [[noreturn]] static void fail() { throw ert_Error("%s:\nparse error", kHuffmanDecode); }

  const uint8* inE;
  int32 sizeE;
  int32 internalE;
  const uint8* tableE;
  const uint8* flagsE;
  int32 startE;
  int64 bitE;
  int64 bitsE;
  Step stepsE[256];
};

}  // namespace

void vpi_dct8fwd(const int32* inA, int32* outA) {
  // Pairs the mirrored inputs i and 7 - i, with sums feeding the even coefficients and differences
  // the odd ones. Eight inputs of 10 give outA[0] = 80 and zeros elsewhere.
  const int64 a = int64{inA[0]} + inA[7];
  const int64 b = int64{inA[3]} + inA[4];
  const int64 c = int64{inA[2]} + inA[5];
  const int64 e = int64{inA[1]} + inA[6];
  const int64 d0 = int64{inA[0]} - inA[7];
  const int64 d1 = int64{inA[1]} - inA[6];
  const int64 d2 = int64{inA[2]} - inA[5];
  const int64 d3 = int64{inA[3]} - inA[4];
  outA[0] = dctWrap(a + b + c + e);
  outA[4] = dctRound((a + b - c - e) * 181);
  outA[2] = dctRound((a - b) * 236 + (e - c) * 98);
  outA[6] = dctRound((a - b) * 98 - (e - c) * 236);
  outA[1] = dctRound(251 * d0 + 213 * d1 + 142 * d2 + 50 * d3);
  outA[3] = dctRound(213 * d0 - 50 * d1 - 251 * d2 - 142 * d3);
  outA[5] = dctRound(142 * d0 - 251 * d1 + 50 * d2 + 213 * d3);
  outA[7] = dctRound(50 * d0 - 142 * d1 + 213 * d2 - 251 * d3);
}

void vpi_dct8bwd(const int32* inA, int32* outA) {
  const int64 x0 = inA[0], x1 = inA[1], x2 = inA[2], x3 = inA[3];
  const int64 x4 = inA[4], x5 = inA[5], x6 = inA[6], x7 = inA[7];
  // The coefficients 80, 0, ..., 0 give p = q = 2560 and zeros elsewhere, so every output is (2560
  // + 128) >> 8 = 10.
  const int64 p = 32 * x0 + 45 * x4;
  const int64 q = 32 * x0 - 45 * x4;
  const int64 g = 59 * x2 + 24 * x6;
  const int64 h = 24 * x2 - 59 * x6;
  const int64 e0 = p + g, e1 = q + h, e2 = q - h, e3 = p - g;
  const int64 o0 = 62 * x1 + 53 * x3 + 35 * x5 + 12 * x7;
  const int64 o1 = 53 * x1 - 12 * x3 - 62 * x5 - 35 * x7;
  const int64 o2 = 35 * x1 - 62 * x3 + 12 * x5 + 53 * x7;
  const int64 o3 = 12 * x1 - 35 * x3 + 53 * x5 - 62 * x7;
  outA[0] = dctRound(e0 + o0);
  outA[7] = dctRound(e0 - o0);
  outA[1] = dctRound(e1 + o1);
  outA[6] = dctRound(e1 - o1);
  outA[2] = dctRound(e2 + o2);
  outA[5] = dctRound(e2 - o2);
  outA[3] = dctRound(e3 + o3);
  outA[4] = dctRound(e3 - o3);
}

void vpi_dct8x8fwd(const int32* inA, int32* outA) { dct8x8<&vpi_dct8fwd>(inA, outA); }

void vpi_dct8x8bwd(const int32* inA, int32* outA) { dct8x8<&vpi_dct8bwd>(inA, outA); }

// ---------------------------------------------------------------------------
// Huffman coding

void vpi_huffmanEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  const int32 length = inA.size();
  const uint8* data = inA.arrPtr();
  std::vector<uint8> out;
  vpi_appendLittleEndian32(out, static_cast<uint32>(length));
  // Empty input codes as the 4-byte length alone, with no checksum.
  if (length == 0) {
    vpi_assignBytes(outA, out);
    return;
  }
  int64 counts[256] = {};
  for (int32 i = 0; i < length; ++i) ++counts[data[i]];
  // Leaves 0 .. n - 1 in ascending byte order.
  std::vector<int32> leafValue;
  for (int32 v = 0; v < 256; ++v) {
    if (counts[v] > 0) leafValue.push_back(v);
  }
  const int32 n = static_cast<int32>(leafValue.size());
  // This byte holds the internal-node count n - 1, which is 0 to 255.
  out.push_back(static_cast<uint8>(n - 1));
  // A single distinct value needs no tree and no code bits: the stream is the length, then 0, then
  // that value.
  if (n == 1) {
    out.push_back(static_cast<uint8>(leafValue[0]));
    vpi_assignBytes(outA, out);
    return;
  }

  // Internal node m = n .. 2n - 2 joins the two unused nodes of smallest
  // (weight, index): the first is its bit-0 child, the second its bit-1 child.
  const int32 nodes = 2 * n - 1;
  std::vector<int64> weight(static_cast<size_t>(nodes), 0);
  std::vector<bool> used(static_cast<size_t>(nodes), false);
  std::vector<int32> parent(static_cast<size_t>(nodes), -1);
  std::vector<int32> branch(static_cast<size_t>(nodes), 0);
  std::vector<int32> child(static_cast<size_t>(2 * nodes), 0);
  for (int32 i = 0; i < n; ++i)
    weight[static_cast<size_t>(i)] = counts[leafValue[static_cast<size_t>(i)]];
  // Ties go to the lowest index, so leaves come before internal nodes of equal weight. For "aab",
  // the leaves are 'a' (2) and 'b' (1); node 2 takes 'b' as its bit-0 child and 'a' as its bit-1
  // child, so 'a' codes as 1 and 'b' as 0.
  for (int32 m = n; m < nodes; ++m) {
    for (int32 bit = 0; bit < 2; ++bit) {
      int32 best = -1;
      for (int32 k = 0; k < m; ++k) {
        if (used[static_cast<size_t>(k)]) continue;
        if (best < 0 || weight[static_cast<size_t>(k)] < weight[static_cast<size_t>(best)])
          best = k;
      }
      used[static_cast<size_t>(best)] = true;
      parent[static_cast<size_t>(best)] = m;
      branch[static_cast<size_t>(best)] = bit;
      child[static_cast<size_t>(2 * m + bit)] = best;
      weight[static_cast<size_t>(m)] += weight[static_cast<size_t>(best)];
    }
  }

  // Table entries 2r and 2r + 1 of internal node m, r = 2n - 2 - m; then
  // the leaf flags.
  const int32 entries = 2 * n - 2;
  std::vector<uint8> flags(static_cast<size_t>((entries + 7) / 8), 0);
  for (int32 r = 0; r < n - 1; ++r) {
    // Row 0 is the last node made, the root, which is where the decoder starts. A leaf entry holds
    // its byte value and sets its flag; an internal entry holds its child's row.
    const int32 m = nodes - 1 - r;
    for (int32 bit = 0; bit < 2; ++bit) {
      const int32 node = child[static_cast<size_t>(2 * m + bit)];
      const int32 entry = 2 * r + bit;
      if (node < n) {
        out.push_back(static_cast<uint8>(leafValue[static_cast<size_t>(node)]));
        flags[static_cast<size_t>(entry / 8)] |= static_cast<uint8>(1 << (entry % 8));
      } else {
        out.push_back(static_cast<uint8>(nodes - 1 - node));
      }
    }
  }
  out.insert(out.end(), flags.begin(), flags.end());

  HuffmanCode codes[256];
  int64 bits = 0;
  for (int32 i = 0; i < n; ++i) {
    HuffmanCode& code = codes[leafValue[static_cast<size_t>(i)]];
    // The walk runs from the leaf upward and shifts earlier bits left, so the root's branch ends
    // in bit 0 and the length equals the leaf's depth.
    for (int32 node = i; parent[static_cast<size_t>(node)] >= 0;
         node = parent[static_cast<size_t>(node)]) {
      code.bits = code.bits << 1 | static_cast<uint64>(branch[static_cast<size_t>(node)]);
      ++code.length;
    }
    bits += counts[leafValue[static_cast<size_t>(i)]] * code.length;
  }
  // The whole stream must fit the int32 size of an ebs_ByteArr. For "aab" this is 8 bytes before
  // the data, 3 code bits in 1 byte and 4 checksum bytes, 13 in all.
  const int64 total = static_cast<int64>(out.size()) + (bits + 7) / 8 + 4;
  if (total > 2147483647LL) throw ert_Error("%s:\nencoding error", kHuffmanEncode);
  out.reserve(static_cast<size_t>(total));

  uint64 pending = 0;
  int32 pendingBits = 0;
  for (int32 i = 0; i < length; ++i) {
    const HuffmanCode& code = codes[data[i]];
    // Fewer than 8 bits are waiting when a code of at most 45 bits is added, so pending never
    // needs more than 52 bits.
    pending |= code.bits << pendingBits;
    pendingBits += code.length;
    while (pendingBits >= 8) {
      out.push_back(static_cast<uint8>(pending));
      pending >>= 8;
      pendingBits -= 8;
    }
  }
  if (pendingBits > 0) out.push_back(static_cast<uint8>(pending));
  vpi_appendLittleEndian32(out, byteSum(data, length));
  vpi_assignBytes(outA, out);
}

void vpi_huffmanDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  const int32 size = inA.size();
  const uint8* in = inA.arrPtr();
  if (size < 4) throw ert_Error("%s:\ninvalid header", kHuffmanDecode);
  const int32 length = static_cast<int32>(vpi_littleEndian32(in));
  // A length with its top bit set reads as negative and is refused.
  if (length < 0) throw ert_Error("%s:\ninvalid header", kHuffmanDecode);
  if (length == 0) {
    outA.size(0, false);
    return;
  }
  if (size < 6) throw ert_Error("%s:\ninvalid header", kHuffmanDecode);
  const int32 internal = in[4];
  if (internal == 0) {
    // This stream has no code bits to bound its length, so vpi_MAX_SINGLE_SYMBOL_LENGTH caps the
    // allocation instead.
    if (length > vpi_MAX_SINGLE_SYMBOL_LENGTH)
      throw ert_Error("%s:\ninvalid header", kHuffmanDecode);
    const uint8 value = in[5];
    outA.size(length, false);
    outA.init(value);
    return;
  }
  const int32 entries = 2 * internal;
  // The table must lie inside the input before the reader builds its steps from it.
  if (size < entries + 5) throw ert_Error("%s:\ninvalid header", kHuffmanDecode);
  const int32 flagStart = 5 + entries;
  const int32 dataStart = flagStart + (entries + 7) / 8;
  // Every byte of data takes at least one code bit.
  if (dataStart > size || length > 8 * static_cast<int64>(size - dataStart)) {
    throw ert_Error("%s:\nparse error", kHuffmanDecode);
  }
  // The test above limits length to eight bytes per code byte before anything is allocated.
  std::vector<uint8> out(static_cast<size_t>(length));
  HuffmanReader reader(in, size, internal, flagStart, dataStart);
  uint32 sum = 0;
  for (int32 i = 0; i < length; ++i) {
    out[static_cast<size_t>(i)] = reader.next();
    sum += out[static_cast<size_t>(i)];
  }
  // The checksum must sit right after the last code byte, with its 4 bytes inside the input.
  const int32 end = reader.end();
  if (end > size - 4 || vpi_littleEndian32(in + end) != sum) {
    throw ert_Error("%s:\nchecksum error", kHuffmanDecode);
  }
  vpi_assignBytes(outA, out);
}

ebs_ByteArr vpi_huffmanEncode(const ebs_ByteArr& inA) { return codedWith(&vpi_huffmanEncode, inA); }

ebs_ByteArr vpi_huffmanDecode(const ebs_ByteArr& inA) { return codedWith(&vpi_huffmanDecode, inA); }

// ---------------------------------------------------------------------------
// Run-length coding

void vpi_rlEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  const int32 length = inA.size();
  const uint8* data = inA.arrPtr();
  int64 counts[256] = {};
  for (int32 i = 0; i < length; ++i) ++counts[data[i]];
  // The escape is the least frequent value, the smallest one on ties; for empty input every count
  // is 0, so the escape is 0.
  int32 escape = 0;
  for (int32 v = 1; v < 256; ++v) {
    if (counts[v] < counts[escape]) escape = v;
  }
  // Runs of at most 256 equal bytes: a run token, or the bytes themselves.
  auto forEachRun = [&](auto emitA) {
    for (int32 i = 0; i < length;) {
      int32 end = i + 1;
      while (end < length && data[end] == data[i] && end - i < 256) ++end;
      emitA(data[i], end - i - 1);
      i = end;
    }
  };
  // Runs of 3 to 256 bytes become tokens. A run of the escape value, even a single byte, is always
  // a token, so the decoder never meets a literal escape.
  auto isToken = [&](uint8 byteA, int32 kA) { return kA > 1 || byteA == escape; };
  // This covers 4 length bytes, the escape byte and 4 checksum bytes. For "aaaab" the escape is 0;
  // the four 'a' cost 3 bytes as a token and 'b' costs 1, so the total is 13.
  int64 expected = 9;
  forEachRun([&](uint8 byteA, int32 kA) { expected += isToken(byteA, kA) ? 3 : kA + 1; });
  if (expected > 2147483647LL) throw ert_Error("%s:\nencoding error (size mismatch)", kRlEncode);

  std::vector<uint8> out;
  out.reserve(static_cast<size_t>(expected));
  vpi_appendLittleEndian32(out, static_cast<uint32>(length));
  out.push_back(static_cast<uint8>(escape));
  forEachRun([&](uint8 byteA, int32 kA) {
    if (isToken(byteA, kA)) {
      out.push_back(static_cast<uint8>(escape));
      out.push_back(static_cast<uint8>(kA));
      out.push_back(byteA);
    } else {
      out.insert(out.end(), static_cast<size_t>(kA + 1), byteA);
    }
  });
  vpi_appendLittleEndian32(out, byteSum(data, length));
  // The sizing pass and the writing pass must agree on the output size.
  if (static_cast<int64>(out.size()) != expected) {
    throw ert_Error("%s:\nencoding error (size mismatch)", kRlEncode);
  }
  vpi_assignBytes(outA, out);
}

void vpi_rlDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA) {
  const int32 size = inA.size();
  const uint8* in = inA.arrPtr();
  auto corrupt = [] { return ert_Error("%s:\ndecoding error (input maybe corrupt)", kRlDecode); };
  if (size < 9) throw corrupt();
  const int32 length = static_cast<int32>(vpi_littleEndian32(in));
  // A three-byte token stands for at most 256 bytes.
  if (length < 0 || 3 * static_cast<int64>(length) > 256 * static_cast<int64>(size - 9)) {
    throw corrupt();
  }
  const uint8 escape = in[4];
  // The length test above bounds this allocation by about 85 bytes per input byte.
  std::vector<uint8> out(static_cast<size_t>(length));
  int32 produced = 0;
  int32 pos = 5;
  while (produced < length) {
    if (pos >= size) throw corrupt();
    const uint8 byte = in[pos++];
    if (byte != escape) {
      out[static_cast<size_t>(produced++)] = byte;
      continue;
    }
    if (pos > size - 2) throw corrupt();
    const int32 k = in[pos];
    const uint8 value = in[pos + 1];
    pos += 2;
    // The run of k + 1 bytes must end within length.
    if (produced + k >= length) throw corrupt();
    for (int32 j = 0; j <= k; ++j) out[static_cast<size_t>(produced++)] = value;
  }
  // The checksum follows the last run directly; any bytes after it are not read.
  if (pos > size - 4 || vpi_littleEndian32(in + pos) != byteSum(out.data(), length)) {
    throw ert_Error("%s:\nchecksum error", kRlDecode);
  }
  vpi_assignBytes(outA, out);
}

ebs_ByteArr vpi_rlEncode(const ebs_ByteArr& inA) { return codedWith(&vpi_rlEncode, inA); }

ebs_ByteArr vpi_rlDecode(const ebs_ByteArr& inA) { return codedWith(&vpi_rlDecode, inA); }

// ---------------------------------------------------------------------------
// Integer and float coding

void vpi_int32Encode(int32 valueA, uint8* dstA, int32 strideA) {
  // Adding 0x80808080 modulo 2^32 turns 0 into the bytes 80 80 80 80 and -1 into 7F 80 80 80,
  // written lowest byte first and strideA apart.
  const uint32 offset = static_cast<uint32>(valueA) + 0x80808080u;
  for (int32 j = 0; j < 4; ++j) dstA[j * strideA] = static_cast<uint8>(offset >> (8 * j));
}

int32 vpi_int32Decode(const uint8* srcA, int32 strideA) {
  const uint32 offset = static_cast<uint32>(srcA[0]) | static_cast<uint32>(srcA[strideA]) << 8 |
                        static_cast<uint32>(srcA[2 * strideA]) << 16 |
                        static_cast<uint32>(srcA[3 * strideA]) << 24;
  // 0x7F7F7F80 is 2^32 - 0x80808080, so adding it undoes the encoder's offset.
  return static_cast<int32>(offset + 0x7F7F7F80u);
}

void vpi_floatEncode(float valueA, uint8* dstA, int32 strideA) {
  // Only the rounded integer is stored, so vpi_floatDecode loses any fraction.
  vpi_int32Encode(ebs_roundEvenToInt32(valueA), dstA, strideA);
}

float vpi_floatDecode(const uint8* srcA, int32 strideA) {
  return static_cast<float>(vpi_int32Decode(srcA, strideA));
}
