// Huffman tables of the baseline JPEG encoder: the zigzag order, the four
// typical tables of the JPEG standard (Annex K.3) and the builder of
// image-specific (optimal) tables from symbol frequencies.
#ifndef UTIL_JPEG_HUFFMAN_TABLES_H_
#define UTIL_JPEG_HUFFMAN_TABLES_H_

// Zigzag index -> natural position (8 v + u).
extern const int kZigzag[64];

struct HuffmanTable {
  unsigned char counts[16];      // codes of length 1..16 (a DHT's BITS)
  const unsigned char* symbols;  // in code order (HUFFVAL), not owned
  unsigned char symbol_count;
};

// DC luminance, DC chrominance, AC luminance, AC chrominance.
extern const HuffmanTable kHuffmanTables[4];
extern const unsigned char kDCSyms[12];
extern const unsigned char kACSyms[2][162];

// Code lengths from `frequencies` of `symbol_count` symbols (12 for DC
// tables, 256 for AC tables; at least one frequency non-zero): fills the
// counts, the symbol count and the symbols, written into the storage that
// `table->symbols` points at (at least 256 writable bytes). No code is longer
// than 16 bits and none consists of one-bits only.
void BuildOptimalTable(HuffmanTable* table, const unsigned int* frequencies,
                       int symbol_count);

#endif  // UTIL_JPEG_HUFFMAN_TABLES_H_
