/*
 * Encodes 8-bit images as baseline JPEG files. Interleaved RGB or BGRA input can use 4:2:0 or
 * 4:4:4 chroma, and grayscale and planar or semi-planar YUV 4:2:0 input are also accepted; each
 * input kind has a small subclass that sets the component layout and fetches one MCU's samples.
 * Encode checks the size, scales the standard quantisation tables by quality, optionally gathers a
 * coefficient histogram to retune them, and writes the headers and one sequential scan. The scan
 * either codes each block at once with the standard Huffman tables, or first quantises every block
 * to count symbols, builds optimal tables and then codes. The forward DCT is a process-wide
 * function pointer that SimpleJpegSetFDCT can replace.
 */
#include "util/jpeg/simple_jpeg_encoder.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/quorvane_once.h"
#include "util/jpeg/adaptive_quantization.h"
#include "util/jpeg/fdct.h"
#include "util/jpeg/huffman_tables.h"
#include "util/jpeg/jpeg_utils.h"
#include "util/jpeg/rgb_converter.h"

namespace {

using std::ptrdiff_t;

// Largest width or height, because the frame header stores both in 16 bits.
constexpr int kMaxDimension = 65535;
// Largest APP1 payload: the segment's 16-bit length field also counts its own two bytes, and 65533
// + 2 = 65535.
constexpr int kMaxApp1Payload = 65533;
// Output room reserved before each MCU: a worst-case MCU of six blocks with
// 16-bit codes, 10-bit values and every byte stuffed stays below this.
constexpr int kMcuHeadroom = 4096;
// Run-levels one MCU can add (6 blocks of 63 coefficients).
constexpr int kRunLevelsPerMcu = 384;
// First capacity of the run-level store; CheckBuffers doubles it whenever fewer than
// kRunLevelsPerMcu slots remain.
constexpr int kInitialRunLevels = 8192;

// The first 20 bytes of every file: SOI and a JFIF 1.01 APP0 segment without
// units, density 1 x 1, no thumbnail.
constexpr unsigned char kHeader0[20] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
    0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};

// The base quantisation tables of the JPEG standard, Annex K.1 and K.2, in
// natural order.
constexpr unsigned char kBaseQuantizers[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};

// Number of significant bits of v, which is the magnitude category JPEG codes: 0 gives 0, 1 gives
// 1, 5 (binary 101) gives 3 and 255 gives 8.
int BitLength(uint32_t v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// Maps quality to a percentage scale for the base tables: anything below 1 gives 5000, 25 gives
// 200, 50 gives 100, 85 gives 30, and 100 or more gives 0, which BuildQuantizers lifts to
// quantisers of 1.
int QualityToScale(int quality) {
  if (quality < 1) return 5000;
  if (quality <= 49) return 5000 / quality;
  if (quality <= 99) return 200 - 2 * quality;
  return 0;
}

// One quantised block.
struct DCTCoeffs {
  uint16_t last;       // last nonzero AC index in zigzag order, 0 when none
  uint16_t nb_coeffs;  // run-levels of the block
  uint16_t dc_code;    // size in the low 4 bits, value bits above
  // Index into quant_idx_, which picks both the quantiser and the Huffman tables for the block.
  uint16_t idx;        // component
};

// One nonzero AC coefficient.
struct RunLevel {
  uint16_t run;   // zeros before it
  uint16_t code;  // size in the low 4 bits, value bits above
};

// A quantisation table with the values derived from it.
struct Quantizer {
  unsigned char quant[64];  // natural order
  // QuantizeBlock shifts the product right by 20, so a coefficient is in effect divided by 16 * q;
  // q = 1 uses 65535 because 65536 does not fit in 16 bits.
  uint16_t iquant[64];      // reciprocals, 2^16 / q
  uint16_t qthresh[64];     // smallest magnitude that quantises to nonzero
  // Equals 16 * q * bias / 256, so bias 128 (used for DC and q = 1) rounds to nearest and the
  // default AC bias of 120 rounds slightly toward zero.
  uint16_t bias[64];        // rounding term added before the reciprocal
};

// Allocates `count` values without throwing; null when memory runs out or
// the size does not fit.
template <typename T>
std::unique_ptr<T[]> AllocateArray(int64_t count) {
  // Rejects negative counts and any byte size beyond PTRDIFF_MAX before the multiplication by
  // sizeof(T) can overflow.
  if (count < 0 || static_cast<uint64_t>(count) > PTRDIFF_MAX / sizeof(T)) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]);
}

// Copies the rem_w x rem_h corner of `src` (pixels of `bytes` bytes) into a
// block_w x block_h block at `dst`, repeating the last pixel of each row and
// then the last row.
void ReplicateEdges(const unsigned char* src, ptrdiff_t stride, int bytes,
                    int rem_w, int rem_h, int block_w, int block_h,
                    unsigned char* dst) {
  // rem_w and rem_h must be at least 1, since the last real pixel and the last real row are
  // copied. Larger values, as on an MCU that is a border only in the other direction, are clamped.
  // Example: rem_w 4 with block_w 16 copies pixels 0 to 3 and repeats pixel 3 into columns 4 to
  // 15.
  const int w = std::min(rem_w, block_w);
  const int h = std::min(rem_h, block_h);
  const int row_bytes = block_w * bytes;
  for (int y = 0; y < h; ++y) {
    unsigned char* out = dst + y * row_bytes;
    std::memcpy(out, src + y * stride, static_cast<size_t>(w) * bytes);
    for (int x = w; x < block_w; ++x) {
      std::memcpy(out + x * bytes, out + (w - 1) * bytes, bytes);
    }
  }
  // Rows past the image copy the last real row of dst, which is already padded, so they come out
  // padded too.
  for (int y = h; y < block_h; ++y) {
    std::memcpy(dst + y * row_bytes, dst + (h - 1) * row_bytes, row_bytes);
  }
}

// Level-shifted samples of an 8x8 block of one byte channel, `step` bytes
// apart within a row.
void LoadBlock(const unsigned char* src, ptrdiff_t stride, int step,
               short* block) {
  for (int y = 0; y < 8; ++y) {
    const unsigned char* p = src + y * stride;
    // Shifts samples from 0..255 to -128..127, the range the DCT expects.
    for (int x = 0; x < 8; ++x) block[8 * y + x] = static_cast<short>(p[x * step] - 128);
  }
}

void FillBlock(short* block, int value) {
  for (int i = 0; i < 64; ++i) block[i] = static_cast<short>(value);
}

// Adding 32 before the arithmetic shift by 6 (a division by 64) rounds to nearest; for example a
// sum of -100 gives (-68) >> 6 = -2.
int BlockMean(const short* block) {
  int sum = 0;
  for (int i = 0; i < 64; ++i) sum += block[i];
  return (sum + 32) >> 6;
}

// Flattens the luma blocks of a 16x16 MCU that lie wholly outside the image
// (`rem_w` x `rem_h` pixels remain from the MCU's corner), which costs fewer
// bits than replicated edges.
void AverageExtraLuma(int rem_w, int rem_h, short* blocks) {
  // Blocks come in the order top-left, top-right, bottom-left, bottom-right, 64 samples each, and
  // blocks that hold real pixels are left alone. With at most 8 columns left, the top-right block
  // takes the top-left block's mean. The bottom-right block takes the bottom-left block's mean
  // when that block has real rows; otherwise both lower blocks take the top-left block's mean.
  if (rem_w <= 8) {
    FillBlock(blocks + 64, BlockMean(blocks));
    if (rem_h > 8) {
      FillBlock(blocks + 192, BlockMean(blocks + 128));
    } else {
      const int mean = BlockMean(blocks);
      FillBlock(blocks + 128, mean);
      FillBlock(blocks + 192, mean);
    }
  } else if (rem_h <= 8) {
    const int mean = BlockMean(blocks + 64);
    FillBlock(blocks + 128, mean);
    FillBlock(blocks + 192, mean);
  }
}

// The process-wide forward DCT.
std::atomic<void (*)(short*)> g_fdct{nullptr};
// Guards the one-time install of the default transform, which each encoder's constructor requests;
// SimpleJpegSetFDCT stores into g_fdct directly.
QuorvaneOnceType g_fdct_once;

void InstallDefaultFdct() { g_fdct.store(SimpleGetFdct()); }

}  // namespace

// The encoder of interleaved RGB or BGRA with 4:2:0 chroma; subclasses change
// the components (InitComponents) and the sample source (GetSamples). One
// object serves one encode.
class SimpleJPEGEncoder {
 public:
  // Only stores the arguments; nothing is checked until Encode runs. The pixels are read in place
  // during every pass, so they must stay valid until Encode returns.
  SimpleJPEGEncoder(const unsigned char* pixels, int width, int height,
                    int stride, int bytes_per_pixel, bool bgra);
  virtual ~SimpleJPEGEncoder() = default;

  // Only the scale is stored; BuildQuantizers turns it into tables when Encode runs.
  void SetQuality(int quality) { quality_scale_ = QualityToScale(quality); }
  // Sets four switches from method. 0 uses the standard tables; 1 builds optimal tables from
  // stored run-levels; 2 builds optimal tables and quantises again in a second scan. 3 uses
  // adaptive quantisation, kept coefficients and standard tables; 4 uses adaptive quantisation,
  // kept coefficients and stored run-levels; 5 uses adaptive quantisation with stored run-levels.
  // 6 and above use adaptive quantisation with a second scan, and negative values act like 2.
  void SetCompressionMethod(int method);
  // Clamped to 0..255 because it scales the rounding term in FinalizeQuantizer; it affects AC
  // coefficients only.
  void SetBias(int bias) { ac_bias_ = std::clamp(bias, 0, 255); }
  // Both limits go only to RetuneQuantizers, so they matter only when adaptive quantisation is on.
  void SetLimits(int luma, int chroma) {
    luma_limit_ = luma;
    chroma_limit_ = chroma;
  }
  // The payload is not copied; it must outlive Encode().
  void SetApp1(const std::string* payload) { app1_ = payload; }

  // Encodes the whole file; false (and no output) on failure.
  bool Encode();
  // RunEncoder calls this only after Encode has returned true.
  unsigned char* Grab(int* size) { return writer_.Grab(size); }

 protected:
  // Encode calls this after BuildQuantizers. It must call SetComponents, so that the MCU size and
  // block counts exist before the MCU grid is sized.
  virtual void InitComponents();
  // Must write blocks_per_mcu_ level-shifted blocks in component order. border is true on the last
  // column or row when the image ends inside it, and the samples past the image must then be made
  // up.
  virtual void GetSamples(int mcu_x, int mcu_y, bool border, short* blocks);

  // Sets the component layout: `count` components with the given sampling
  // bytes, tables and blocks per MCU, and the MCU size.
  void SetComponents(int count, const unsigned char* sampling,
                     const int* tables, const int* blocks, int mcu_w,
                     int mcu_h);

  int width_;
  int height_;
  // Row stride of pixels_ in bytes; for the YUV encoders it is the luma stride.
  int stride_;
  int bytes_per_pixel_;
  const unsigned char* pixels_;
  // Staging area for padded border MCUs: 16 x 16 pixels of up to 4 bytes, the largest area any
  // GetSamples copies.
  unsigned char scratch_[16 * 16 * 4];
  // The constructor picks the 4:2:0 variant; SimpleJPEGEncoder444 replaces it with the variant
  // without subsampling.
  jpeg::RGBConverter::BlockFunction block_function_;

 private:
  bool WriteHeaders();
  bool WriteScanHeaders();
  void BuildQuantizers();
  void FinalizeQuantizer(Quantizer* q);
  // Fills `blocks` with the transformed samples of MCU (x, y), or points it
  // at the kept coefficients.
  short* McuCoefficients(int mcu_x, int mcu_y);
  void AnalyseHistogram();
  int QuantizeBlock(const short* in, int component, DCTCoeffs* out,
                    RunLevel* run_levels);
  void CodeBlock(const DCTCoeffs& block, const RunLevel* run_levels);
  void CountSymbols(const DCTCoeffs& block, const RunLevel* run_levels);
  bool CheckBuffers();
  // Runs `visit(coefficients, component)` on every block in coding order,
  // MCU by MCU, with the DC predictors reset first; with `reserve`, makes
  // room for each MCU's output first (false when that fails).
  template <typename Visit>
  bool ForEachBlock(bool reserve, Visit visit);
  bool Scan();
  bool OptimalScan();

  // Set by SetComponents; these stay zero until Encode calls InitComponents.
  int num_components_ = 0;
  // Per component, the quantiser index (0 luma, 1 chroma); the same index also selects the
  // component's Huffman tables.
  int quant_idx_[3] = {};
  int nb_blocks_[3] = {};
  // Frame-header sampling factors, with the horizontal factor in the high nibble: 0x22 means 2 x
  // 2.
  unsigned char sampling_[3] = {};
  int mcu_w_ = 0;
  int mcu_h_ = 0;
  int blocks_per_mcu_ = 0;
  // MCU columns and rows, rounded up so that partial MCUs at the right and bottom are included.
  int mb_w_ = 0;
  int mb_h_ = 0;

  jpeg::BitWriter writer_;
  // Not owned; null or an empty payload writes no APP1 segment.
  const std::string* app1_ = nullptr;

  // These defaults match SetCompressionMethod(1) and quality 85.
  bool optimal_huffman_ = true;
  bool adaptive_quantization_ = false;
  bool keep_all_coefficients_ = false;
  bool store_run_levels_ = true;
  int quality_scale_ = QualityToScale(85);
  int ac_bias_ = 120;
  int luma_limit_ = 12;
  int chroma_limit_ = 1;

  Quantizer quants_[2];
  // Last quantised DC of each component, used for differential DC coding; ForEachBlock zeroes
  // these before each pass.
  int dc_predictors_[3] = {};

  // Transformed samples. Either one MCU buffer is reused for every MCU, or, with
  // keep_all_coefficients_, the whole image is held MCU by MCU at blocks_per_mcu_ * 64 shorts
  // each.
  std::unique_ptr<short[]> coefficients_;
  // Set after the histogram pass when every MCU's coefficients are stored, so that later passes
  // read them instead of sampling again.
  bool have_coefficients_ = false;
  // Run-levels of all blocks in coding order, filled by the first pass of OptimalScan and replayed
  // by its second; only the first run_levels_used_ entries are valid.
  std::unique_ptr<RunLevel[]> run_levels_;
  int64_t run_levels_used_ = 0;
  int64_t run_levels_capacity_ = 0;
  // One entry per block in coding order, parallel to run_levels_; each entry's nb_coeffs says how
  // many run-levels it consumes.
  std::unique_ptr<DCTCoeffs[]> blocks_;

  // Point at the standard kHuffmanTables by default; OptimalScan points them at optimal_tables_
  // instead.
  const HuffmanTable* huffman_[4] = {};  // DC 0, DC 1, AC 0, AC 1
  // Indexed by table and then by symbol: DC size category, or AC run << 4 | size.
  unsigned int dc_codes_[2][12] = {};
  unsigned int ac_codes_[2][256] = {};
  // Symbol frequencies counted by CountSymbols for BuildOptimalTable.
  unsigned int dc_stats_[2][13] = {};
  unsigned int ac_stats_[2][257] = {};
  HuffmanTable optimal_tables_[4] = {};
  // Backing store for optimal_tables_[i].symbols.
  unsigned char optimal_symbols_[4][256] = {};
  // Per quantiser and natural-order position, counts of |coefficient| >> 2 for magnitudes up to
  // 511.
  int histogram_[2][64][jpeg_internal::kHistogramSize] = {};
};

SimpleJPEGEncoder::SimpleJPEGEncoder(const unsigned char* pixels, int width,
                                     int height, int stride,
                                     int bytes_per_pixel, bool bgra)
    : width_(width),
      height_(height),
      stride_(stride),
      bytes_per_pixel_(bytes_per_pixel),
      pixels_(pixels),
      block_function_(jpeg::RGBConverter::SelectBlockFunction(true, bgra)) {
  // The first encoder constructed installs the default transform; later calls do nothing.
  QuorvaneOnceInit(&g_fdct_once, &InstallDefaultFdct);
}

void SimpleJPEGEncoder::SetCompressionMethod(int method) {
  adaptive_quantization_ = method > 2;
  optimal_huffman_ = method != 0 && method != 3;
  keep_all_coefficients_ = method == 3 || method == 4;
  store_run_levels_ = method == 1 || method == 4 || method == 5;
}

void SimpleJPEGEncoder::SetComponents(int count, const unsigned char* sampling,
                                      const int* tables, const int* blocks,
                                      int mcu_w, int mcu_h) {
  // count must not exceed 3, the size of the per-component arrays.
  num_components_ = count;
  blocks_per_mcu_ = 0;
  for (int c = 0; c < count; ++c) {
    sampling_[c] = sampling[c];
    quant_idx_[c] = tables[c];
    nb_blocks_[c] = blocks[c];
    // For example 4 + 1 + 1 = 6 blocks for 4:2:0, 3 for 4:4:4 and 1 for gray.
    blocks_per_mcu_ += blocks[c];
  }
  mcu_w_ = mcu_w;
  mcu_h_ = mcu_h;
}

void SimpleJPEGEncoder::InitComponents() {
  // Luma is sampled 2 x 2 against 1 x 1 chroma, so a 16 x 16 MCU holds four luma blocks, then one
  // Cb and one Cr block, the order the block function writes.
  static constexpr unsigned char kSampling[3] = {0x22, 0x11, 0x11};
  static constexpr int kTables[3] = {0, 1, 1};
  static constexpr int kBlocks[3] = {4, 1, 1};
  SetComponents(3, kSampling, kTables, kBlocks, 16, 16);
}

void SimpleJPEGEncoder::GetSamples(int mcu_x, int mcu_y, bool border,
                                   short* blocks) {
  // The offsets are computed in ptrdiff_t so that large images do not overflow int.
  const unsigned char* src = pixels_ +
                             16 * static_cast<ptrdiff_t>(mcu_y) * stride_ +
                             16 * static_cast<ptrdiff_t>(mcu_x) * bytes_per_pixel_;
  int stride = stride_;
  // Pixels left from the MCU's corner; on an interior MCU both are at least 16.
  const int rem_w = width_ - 16 * mcu_x;
  const int rem_h = height_ - 16 * mcu_y;
  if (border) {
    // Pads the MCU into scratch_ so the block function always reads a full 16 x 16 area; the
    // stride then becomes one padded row.
    ReplicateEdges(src, stride_, bytes_per_pixel_, rem_w, rem_h, 16, 16,
                   scratch_);
    src = scratch_;
    stride = 16 * bytes_per_pixel_;
  }
  block_function_(src, stride, blocks);
  // Runs after conversion so that empty luma blocks are overwritten; chroma keeps the replicated
  // edges.
  if (border) AverageExtraLuma(rem_w, rem_h, blocks);
}

// Derives the fixed-point values QuantizeBlock needs from quant. For q = 16 at DC, the reciprocal
// is (65536 + 8) / 16 = 4096 and the rounding term is (16 * 16 * 128 + 128) >> 8 = 128. The
// threshold is then 256 - 128 = 128, so |c| = 127 quantises to 0 and |c| = 128 to ((128 + 128) *
// 4096) >> 20 = 1.
void SimpleJPEGEncoder::FinalizeQuantizer(Quantizer* q) {
  for (int k = 0; k < 64; ++k) {
    const int v = q->quant[k];
    const int reciprocal = v == 1 ? 65535 : (65536 + v / 2) / v;
    // DC and quantisers of 1 always round to nearest; other AC terms use ac_bias_.
    const int bias = (k == 0 || v == 1) ? 128 : ac_bias_;
    const int rounding = (16 * v * bias + 128) >> 8;
    q->iquant[k] = static_cast<uint16_t>(reciprocal);
    q->bias[k] = static_cast<uint16_t>(rounding);
    // (r + 2^20 - 1) / r is the ceiling of 2^20 / r, the smallest biased magnitude whose product
    // reaches 1 after the shift by 20.
    q->qthresh[k] =
        static_cast<uint16_t>((reciprocal + 1048575) / reciprocal - rounding);
  }
}

void SimpleJPEGEncoder::BuildQuantizers() {
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 64; ++k) {
      // Scales a base entry by quality_scale_ percent with rounding, then clamps it to 1..255 for
      // 8-bit tables; scale 30 turns 16 into (480 + 50) / 100 = 5.
      const int v = (quality_scale_ * kBaseQuantizers[t][k] + 50) / 100;
      quants_[t].quant[k] = static_cast<unsigned char>(std::clamp(v, 1, 255));
    }
    FinalizeQuantizer(&quants_[t]);
  }
}

bool SimpleJPEGEncoder::WriteHeaders() {
  const int app1 = app1_ == nullptr ? 0 : static_cast<int>(app1_->size());
  // Reserves room for SOI and APP0, the APP1 marker, length and payload, one DQT segment with two
  // 65-byte tables, and a frame header of up to three components (19 bytes).
  if (!writer_.Reserve(sizeof(kHeader0) + 4 + app1 + 4 + 2 * 65 + 19)) {
    return false;
  }
  writer_.PutBytes(kHeader0, sizeof(kHeader0));
  if (app1 > 0) {
    writer_.Put16(0xFFE1);
    // The segment length counts its own two bytes.
    writer_.Put16(app1 + 2);
    writer_.PutBytes(reinterpret_cast<const unsigned char*>(app1_->data()), app1);
  }
  writer_.Put16(0xFFDB);
  // 0x84 = 132 = 2 length bytes plus 2 tables of 1 + 64 bytes; both tables are written even for
  // grayscale.
  writer_.Put16(0x84);
  for (int t = 0; t < 2; ++t) {
    // Precision 0 (8-bit) in the high nibble and table id t in the low nibble.
    writer_.PutByte(t);
    // The tables are held in natural order and written in zigzag order.
    for (int j = 0; j < 64; ++j) writer_.PutByte(quants_[t].quant[kZigzag[j]]);
  }
  // Baseline frame header with 8-bit precision; the components get ids 1, 2 and 3.
  writer_.Put16(0xFFC0);
  writer_.Put16(8 + 3 * num_components_);
  writer_.PutByte(8);
  writer_.Put16(height_);
  writer_.Put16(width_);
  writer_.PutByte(num_components_);
  for (int c = 0; c < num_components_; ++c) {
    writer_.PutByte(c + 1);
    writer_.PutByte(sampling_[c]);
    writer_.PutByte(quant_idx_[c]);
  }
  return true;
}

bool SimpleJPEGEncoder::WriteScanHeaders() {
  const int tables = num_components_ > 1 ? 2 : 1;
  // Reserves room for up to four DHT segments of at most 256 symbols each (4 + 1 + 16 + 256
  // bytes), plus a scan header of 14 bytes for three components.
  if (!writer_.Reserve(tables * 2 * (4 + 1 + 16 + 256) + 14)) return false;
  for (int t = 0; t < tables; ++t) {
    for (int ac = 0; ac < 2; ++ac) {
      // huffman_ is laid out DC 0, DC 1, AC 0, AC 1, so 2 * ac + t picks the table; grayscale
      // writes only table 0 of each class.
      const HuffmanTable* table = huffman_[2 * ac + t];
      writer_.Put16(0xFFC4);
      writer_.Put16(table->symbol_count + 19);
      writer_.PutByte(ac << 4 | t);
      writer_.PutBytes(table->counts, 16);
      writer_.PutBytes(table->symbols, table->symbol_count);
      // Builds the code words from the same counts and symbols just written, so CodeBlock's output
      // matches the header; this must run before any block is coded.
      jpeg::BuildHuffmanTableWrite(table->counts, table->symbols,
                                   ac ? ac_codes_[t] : dc_codes_[t]);
    }
  }
  writer_.Put16(0xFFDA);
  writer_.Put16(2 * num_components_ + 6);
  writer_.PutByte(num_components_);
  for (int c = 0; c < num_components_; ++c) {
    writer_.PutByte(c + 1);
    // The DC and AC table ids equal the quantiser index, placed in the high and low nibble: 1 * 17
    // = 0x11.
    writer_.PutByte(quant_idx_[c] * 17);
  }
  // Spectral range 0..63 and no successive approximation, as baseline sequential coding uses.
  writer_.PutByte(0x00);
  writer_.PutByte(0x3F);
  writer_.PutByte(0x00);
  return true;
}

short* SimpleJPEGEncoder::McuCoefficients(int mcu_x, int mcu_y) {
  // Coefficients kept by the histogram pass are returned in place, already transformed.
  if (have_coefficients_) {
    return coefficients_.get() +
           (static_cast<int64_t>(mcu_y) * mb_w_ + mcu_x) * blocks_per_mcu_ * 64;
  }
  // Without kept coefficients every MCU reuses the one-MCU buffer, so the pointer is valid only
  // until the next call.
  short* blocks = coefficients_.get();
  if (keep_all_coefficients_) {
    blocks += (static_cast<int64_t>(mcu_y) * mb_w_ + mcu_x) * blocks_per_mcu_ * 64;
  }
  // A column or row is a border only when the image ends inside it. Width 20 with 16-pixel MCUs
  // gives mb_w_ 2 and 20 / 16 = 1, so column 1 is padded; width 32 gives 32 / 16 = 2, a column
  // that is never reached.
  const bool border = mcu_x == width_ / mcu_w_ || mcu_y == height_ / mcu_h_;
  GetSamples(mcu_x, mcu_y, border, blocks);
  // The pointer is read once per MCU; the transform works in place on each 64-sample block.
  void (*fdct)(short*) = g_fdct.load(std::memory_order_relaxed);
  for (int b = 0; b < blocks_per_mcu_; ++b) fdct(blocks + 64 * b);
  return blocks;
}

void SimpleJPEGEncoder::AnalyseHistogram() {
  std::memset(histogram_, 0, sizeof(histogram_));
  // Runs the transform over the whole image. With keep_all_coefficients_ this fills coefficients_
  // for every MCU; otherwise the values are dropped once they are counted.
  ForEachBlock(false, [&](const short* block, int c) {
    auto* histogram = histogram_[quant_idx_[c]];
    for (int p = 0; p < 64; ++p) {
      const int a = std::abs(block[p]);
      // Magnitudes above 511 are not counted, and each bin covers four magnitudes.
      if (a <= 511) ++histogram[p][a >> 2];
    }
  });
  // From here on McuCoefficients returns the stored coefficients instead of sampling again.
  have_coefficients_ = keep_all_coefficients_;
  // Chroma is retuned only when a chroma table exists.
  if (num_components_ > 1) {
    const int chroma = quant_idx_[1];
    jpeg_internal::RetuneQuantizers(histogram_[chroma], quants_[chroma].quant,
                                    chroma_limit_);
  }
  jpeg_internal::RetuneQuantizers(histogram_[quant_idx_[0]],
                                  quants_[quant_idx_[0]].quant, luma_limit_);
  // Both tables are finalised again, because iquant, bias and qthresh were derived from the
  // quantisers as they were before retuning.
  FinalizeQuantizer(&quants_[0]);
  FinalizeQuantizer(&quants_[1]);
}

// Quantises one natural-order block, walking the AC terms in zigzag order, appends one run-level
// per nonzero term (at most 63) and returns their count. DC is coded as the difference from the
// component's previous DC, so the blocks of a component must be quantised in coding order.
int SimpleJPEGEncoder::QuantizeBlock(const short* in, int component,
                                     DCTCoeffs* out, RunLevel* run_levels) {
  const Quantizer& q = quants_[quant_idx_[component]];
  int count = 0;
  int last = 0;
  int run = 0;
  for (int j = 1; j < 64; ++j) {
    const int p = kZigzag[j];
    const int v = in[p];
    const uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
    // Below the threshold the level is 0, so the multiply is skipped and the zero run grows.
    if (a < q.qthresh[p]) {
      ++run;
      continue;
    }
    // Fixed-point form of (a + bias) / (16 * q).
    const uint32_t level = ((a + q.bias[p]) * q.iquant[p]) >> 20;
    const int size = BitLength(level);
    // Negative values store the ones' complement of the level in size bits: -3 has size 2 and bits
    // ~3 & 3 = 0.
    const uint32_t bits = v > 0 ? level : ~level & ((1u << size) - 1);
    run_levels[count].run = static_cast<uint16_t>(run);
    run_levels[count].code = static_cast<uint16_t>(bits << 4 | size);
    ++count;
    run = 0;
    // last stays 0 when every AC term is zero.
    last = j;
  }
  const int dc = in[0];
  const uint32_t dc_abs = static_cast<uint32_t>(dc < 0 ? -dc : dc);
  // DC uses the same fixed-point division on the magnitude, and the sign is restored afterwards so
  // rounding is symmetric.
  int level = static_cast<int>(((dc_abs + q.bias[0]) * q.iquant[0]) >> 20);
  if (dc < 0) level = -level;
  const int diff = level - dc_predictors_[component];
  dc_predictors_[component] = level;
  const int size = BitLength(static_cast<uint32_t>(diff < 0 ? -diff : diff));
  // Negative differences are coded as diff - 1 masked to size bits: diff -3 gives size 2 and bits
  // -4 & 3 = 0, and diff 0 gives size 0 and no bits.
  const uint32_t bits = static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) &
                        ((1u << size) - 1);
  out->last = static_cast<uint16_t>(last);
  out->nb_coeffs = static_cast<uint16_t>(count);
  out->dc_code = static_cast<uint16_t>(bits << 4 | size);
  out->idx = static_cast<uint16_t>(component);
  return count;
}

// Emits one block with the code words built by WriteScanHeaders, using the tables that belong to
// the component's quantiser index.
void SimpleJPEGEncoder::CodeBlock(const DCTCoeffs& block,
                                  const RunLevel* run_levels) {
  const int table = quant_idx_[block.idx];
  const unsigned int* dc_codes = dc_codes_[table];
  const unsigned int* ac_codes = ac_codes_[table];
  const int dc_size = block.dc_code & 15;
  writer_.PutCode(dc_codes[dc_size]);
  writer_.PutBits(block.dc_code >> 4, dc_size);
  for (int i = 0; i < block.nb_coeffs; ++i) {
    int run = run_levels[i].run;
    // Runs of 16 or more zeros are split into ZRL symbols (0xF0) of 16 each: a run of 37 emits two
    // ZRLs and then the symbol 5 << 4 | size.
    for (; run >= 16; run -= 16) writer_.PutCode(ac_codes[0xF0]);
    const int size = run_levels[i].code & 15;
    writer_.PutCode(ac_codes[run << 4 | size]);
    writer_.PutBits(run_levels[i].code >> 4, size);
  }
  // End-of-block is written unless the last coefficient is at position 63; a block with no AC
  // terms has last 0 and gets only DC and EOB.
  if (block.last < 63) writer_.PutCode(ac_codes[0x00]);
}

// Counts exactly the symbols CodeBlock would emit for the block; the two must stay in step, or the
// optimal tables lack codes.
void SimpleJPEGEncoder::CountSymbols(const DCTCoeffs& block,
                                     const RunLevel* run_levels) {
  const int table = quant_idx_[block.idx];
  ++dc_stats_[table][block.dc_code & 15];
  for (int i = 0; i < block.nb_coeffs; ++i) {
    const int run = run_levels[i].run;
    ac_stats_[table][0xF0] += run / 16;
    ++ac_stats_[table][(run % 16) << 4 | (run_levels[i].code & 15)];
  }
  if (block.last < 63) ++ac_stats_[table][0x00];
}

bool SimpleJPEGEncoder::CheckBuffers() {
  const int64_t needed = static_cast<int64_t>(writer_.length()) + kMcuHeadroom;
  if (writer_.capacity() < needed) {
    const int64_t grown = std::max<int64_t>(
        needed, static_cast<int64_t>(writer_.capacity()) * 3 / 2);
    // Sizes above INT32_MAX fail rather than wrap the int capacity.
    if (grown > INT32_MAX || !writer_.GrowBuffer(static_cast<int>(grown))) {
      return false;
    }
  }
  if (store_run_levels_ &&
      run_levels_used_ + kRunLevelsPerMcu > run_levels_capacity_) {
    int64_t capacity = run_levels_capacity_ == 0 ? kInitialRunLevels
                                                 : 2 * run_levels_capacity_;
    std::unique_ptr<RunLevel[]> grown = AllocateArray<RunLevel>(capacity);
    if (grown == nullptr) return false;
    if (run_levels_used_ > 0) {
      std::memcpy(grown.get(), run_levels_.get(),
                  run_levels_used_ * sizeof(RunLevel));
    }
    run_levels_ = std::move(grown);
    run_levels_capacity_ = capacity;
  }
  return true;
}

template <typename Visit>
bool SimpleJPEGEncoder::ForEachBlock(bool reserve, Visit visit) {
  // Each pass starts DC prediction from 0, as a decoder does at the start of a scan; QuantizeBlock
  // relies on this.
  std::fill(std::begin(dc_predictors_), std::end(dc_predictors_), 0);
  for (int y = 0; y < mb_h_; ++y) {
    for (int x = 0; x < mb_w_; ++x) {
      if (reserve && !CheckBuffers()) return false;
      const short* coefficients = McuCoefficients(x, y);
      for (int c = 0; c < num_components_; ++c) {
        // Blocks lie 64 shorts apart in component order, the layout GetSamples writes; the return
        // value of visit is ignored.
        for (int b = 0; b < nb_blocks_[c]; ++b, coefficients += 64) {
          visit(coefficients, c);
        }
      }
    }
  }
  return true;
}

// Single pass: quantises and codes each block at once with whatever tables huffman_ holds; the
// run-levels are local because nothing is kept.
bool SimpleJPEGEncoder::Scan() {
  if (!WriteScanHeaders()) return false;
  DCTCoeffs block;
  RunLevel run_levels[64];
  return ForEachBlock(true, [&](const short* coefficients, int c) {
    QuantizeBlock(coefficients, c, &block, run_levels);
    CodeBlock(block, run_levels);
  });
}

// Two passes. The first quantises every block and counts its symbols, and optimal tables are then
// built from the counts. With stored run-levels the second pass replays the saved blocks;
// otherwise Scan samples again, or reads the kept coefficients, and quantises everything a second
// time.
bool SimpleJPEGEncoder::OptimalScan() {
  std::memset(dc_stats_, 0, sizeof(dc_stats_));
  std::memset(ac_stats_, 0, sizeof(ac_stats_));
  const int64_t num_blocks =
      static_cast<int64_t>(mb_w_) * mb_h_ * blocks_per_mcu_;
  if (store_run_levels_) {
    // One DCTCoeffs per block for the whole image.
    blocks_ = AllocateArray<DCTCoeffs>(num_blocks);
    if (blocks_ == nullptr) return false;
  }
  DCTCoeffs scratch_block;
  RunLevel scratch_run_levels[64];
  int64_t block_index = 0;
  const bool counted = ForEachBlock(true, [&](const short* coefficients, int c) {
    DCTCoeffs* block = &scratch_block;
    RunLevel* run_levels = scratch_run_levels;
    if (store_run_levels_) {
      // Blocks and their run-levels are appended in coding order; CheckBuffers has already made
      // room for this MCU.
      block = &blocks_[block_index++];
      run_levels = run_levels_.get() + run_levels_used_;
    }
    const int count = QuantizeBlock(coefficients, c, block, run_levels);
    if (store_run_levels_) run_levels_used_ += count;
    CountSymbols(*block, run_levels);
  });
  if (!counted) return false;

  const int tables = num_components_ > 1 ? 2 : 1;
  for (int t = 0; t < tables; ++t) {
    for (int ac = 0; ac < 2; ++ac) {
      HuffmanTable* table = &optimal_tables_[2 * ac + t];
      table->symbols = optimal_symbols_[2 * ac + t];
      // DC has 12 size categories and AC up to 256 run/size symbols.
      BuildOptimalTable(table, ac ? ac_stats_[t] : dc_stats_[t], ac ? 256 : 12);
      huffman_[2 * ac + t] = table;
    }
  }
  if (!store_run_levels_) return Scan();

  // The coefficients are not needed for the replay, so their memory is released before coding.
  coefficients_.reset();
  if (!WriteScanHeaders()) return false;
  const RunLevel* run_levels = run_levels_.get();
  for (int64_t i = 0; i < num_blocks; ++i) {
    // Reserves output at the start of each MCU, the same headroom CheckBuffers gives.
    if (i % blocks_per_mcu_ == 0 && !writer_.Reserve(kMcuHeadroom)) return false;
    CodeBlock(blocks_[i], run_levels);
    // Each block consumes its own nb_coeffs run-levels from the shared store, in the order they
    // were appended.
    run_levels += blocks_[i].nb_coeffs;
  }
  return true;
}

// The steps must run in this order: quantisers before the histogram can retune them, components
// before the MCU grid is sized, retuning before the headers write the tables, and headers before
// the scan.
bool SimpleJPEGEncoder::Encode() {
  const int app1_size = app1_ == nullptr ? 0 : static_cast<int>(app1_->size());
  // Rejects empty or oversized images, missing pixels and an APP1 payload too long for its length
  // field, and leaves no output.
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxDimension ||
      height_ > kMaxDimension || pixels_ == nullptr ||
      app1_size > kMaxApp1Payload) {
    writer_.DeleteOutputBuffer();
    return false;
  }
  // Room for a quarter byte per pixel to start with; sizes up to 65535 x
  // 65535 keep this below 2^30.
  if (!writer_.GrowBuffer(
          static_cast<int>(static_cast<int64_t>(width_) * height_ / 4))) {
    return false;
  }
  BuildQuantizers();
  // Standard tables unless OptimalScan replaces them.
  for (int i = 0; i < 4; ++i) huffman_[i] = &kHuffmanTables[i];
  InitComponents();
  // Rounds up: width 20 with 16-pixel MCUs gives 2 columns.
  mb_w_ = (width_ + mcu_w_ - 1) / mcu_w_;
  mb_h_ = (height_ + mcu_h_ - 1) / mcu_h_;
  const int64_t kept_mcus =
      keep_all_coefficients_ ? static_cast<int64_t>(mb_w_) * mb_h_ : 1;
  // Holds one MCU of 6 * 64 shorts for 4:2:0, or every MCU when coefficients are kept;
  // AllocateArray returns null on overflow or when memory runs out.
  coefficients_ = AllocateArray<short>(kept_mcus * blocks_per_mcu_ * 64);
  bool ok = coefficients_ != nullptr;
  if (ok && adaptive_quantization_) AnalyseHistogram();
  ok = ok && WriteHeaders();
  ok = ok && (optimal_huffman_ ? OptimalScan() : Scan());
  // Room for the pending bits and the end-of-image marker.
  ok = ok && writer_.Reserve(8);
  if (!ok) {
    writer_.DeleteOutputBuffer();
    return false;
  }
  // Flush runs before the EOI marker 0xFFD9 is written, so the marker follows the scan data.
  writer_.Flush();
  writer_.Put16(0xFFD9);
  return true;
}

namespace {

// No chroma subsampling: 8x8 MCUs of three blocks.
class SimpleJPEGEncoder444 : public SimpleJPEGEncoder {
 public:
  SimpleJPEGEncoder444(const unsigned char* pixels, int width, int height,
                       int stride, int bytes_per_pixel, bool bgra)
      : SimpleJPEGEncoder(pixels, width, height, stride, bytes_per_pixel,
                          bgra) {
    // Replaces the 4:2:0 block function chosen by the base constructor.
    block_function_ = jpeg::RGBConverter::SelectBlockFunction(false, bgra);
  }

 protected:
  void InitComponents() override {
    // All components are sampled 1 x 1, so an 8 x 8 MCU holds one Y, one Cb and one Cr block.
    static constexpr unsigned char kSampling[3] = {0x11, 0x11, 0x11};
    static constexpr int kTables[3] = {0, 1, 1};
    static constexpr int kBlocks[3] = {1, 1, 1};
    SetComponents(3, kSampling, kTables, kBlocks, 8, 8);
  }
  void GetSamples(int mcu_x, int mcu_y, bool border, short* blocks) override {
    const unsigned char* src =
        pixels_ + 8 * static_cast<ptrdiff_t>(mcu_y) * stride_ +
        8 * static_cast<ptrdiff_t>(mcu_x) * bytes_per_pixel_;
    int stride = stride_;
    // No luma flattening is needed here: each MCU has a single luma block, and it always holds
    // real pixels.
    if (border) {
      ReplicateEdges(src, stride_, bytes_per_pixel_, width_ - 8 * mcu_x,
                     height_ - 8 * mcu_y, 8, 8, scratch_);
      src = scratch_;
      stride = 8 * bytes_per_pixel_;
    }
    block_function_(src, stride, blocks);
  }
};

// Single-channel 8-bit input coded as a one-component image with 8 x 8 MCUs.
class SimpleJPEGEncoderGray : public SimpleJPEGEncoder {
 public:
  SimpleJPEGEncoderGray(const unsigned char* pixels, int width, int height,
                        int stride)
      : SimpleJPEGEncoder(pixels, width, height, stride, 1, false) {}

 protected:
  // One component with quantiser 0, so WriteScanHeaders writes only table 0 of each class.
  void InitComponents() override {
    static constexpr unsigned char kSampling[1] = {0x11};
    static constexpr int kTables[1] = {0};
    static constexpr int kBlocks[1] = {1};
    SetComponents(1, kSampling, kTables, kBlocks, 8, 8);
  }
  void GetSamples(int mcu_x, int mcu_y, bool border, short* blocks) override {
    const unsigned char* src = pixels_ +
                               8 * static_cast<ptrdiff_t>(mcu_y) * stride_ +
                               8 * static_cast<ptrdiff_t>(mcu_x);
    ptrdiff_t stride = stride_;
    if (border) {
      ReplicateEdges(src, stride_, 1, width_ - 8 * mcu_x, height_ - 8 * mcu_y,
                     8, 8, scratch_);
      src = scratch_;
      stride = 8;
    }
    // The gray bytes are the luma samples directly, shifted to -128..127.
    LoadBlock(src, stride, 1, blocks);
  }
};

// Planar (or, with `vu`, semi-planar V, U) YUV 4:2:0.
class SimpleJPEGEncoderYUV420 : public SimpleJPEGEncoder {
 public:
  // u and v are separate chroma planes of (width + 1) / 2 by (height + 1) / 2 samples sharing
  // uv_stride; the default 4:2:0 InitComponents is used.
  SimpleJPEGEncoderYUV420(const unsigned char* y, int y_stride,
                          const unsigned char* u, const unsigned char* v,
                          int uv_stride, int width, int height)
      : SimpleJPEGEncoder(y, width, height, y_stride, 1, false),
        u_(u),
        v_(v),
        uv_stride_(uv_stride) {}

 protected:
  // Luma blocks 0 to 3 of MCU (mcu_x, mcu_y).
  void GetLuma(int mcu_x, int mcu_y, bool border, short* blocks) {
    const unsigned char* src = pixels_ +
                               16 * static_cast<ptrdiff_t>(mcu_y) * stride_ +
                               16 * static_cast<ptrdiff_t>(mcu_x);
    ptrdiff_t stride = stride_;
    const int rem_w = width_ - 16 * mcu_x;
    const int rem_h = height_ - 16 * mcu_y;
    if (border) {
      ReplicateEdges(src, stride_, 1, rem_w, rem_h, 16, 16, scratch_);
      src = scratch_;
      stride = 16;
    }
    for (int b = 0; b < 4; ++b) {
      // Block b lies at tile row b / 2 and tile column b % 2: 0 top-left, 1 top-right, 2
      // bottom-left, 3 bottom-right.
      LoadBlock(src + (b / 2) * 8 * stride + (b % 2) * 8, stride, 1,
                blocks + 64 * b);
    }
    if (border) AverageExtraLuma(rem_w, rem_h, blocks);
  }

  // The 8x8 chroma samples of MCU (mcu_x, mcu_y) in a plane of pixels of
  // `bytes` bytes: the plane's pointer, adjusted for the border, and its
  // stride.
  const unsigned char* ChromaSource(const unsigned char* plane, int bytes,
                                    int mcu_x, int mcu_y, bool border,
                                    ptrdiff_t* stride) {
    const unsigned char* src = plane +
                               8 * static_cast<ptrdiff_t>(mcu_y) * uv_stride_ +
                               8 * static_cast<ptrdiff_t>(mcu_x) * bytes;
    *stride = uv_stride_;
    if (!border) return src;
    // The chroma size rounds up: width 21 gives 11 chroma columns, so chroma MCU column 1 has 3
    // real samples.
    const int chroma_w = (width_ + 1) / 2;
    const int chroma_h = (height_ + 1) / 2;
    // Overwrites scratch_, so the caller must load this block before it fetches the next one.
    ReplicateEdges(src, uv_stride_, bytes, chroma_w - 8 * mcu_x,
                   chroma_h - 8 * mcu_y, 8, 8, scratch_);
    *stride = 8 * bytes;
    return scratch_;
  }

  void GetSamples(int mcu_x, int mcu_y, bool border, short* blocks) override {
    // Order matters: luma, U and V each pass through scratch_, and each is loaded into its blocks
    // before the next call overwrites it.
    GetLuma(mcu_x, mcu_y, border, blocks);
    ptrdiff_t stride;
    const unsigned char* u = ChromaSource(u_, 1, mcu_x, mcu_y, border, &stride);
    LoadBlock(u, stride, 1, blocks + 256);
    const unsigned char* v = ChromaSource(v_, 1, mcu_x, mcu_y, border, &stride);
    LoadBlock(v, stride, 1, blocks + 320);
  }

  const unsigned char* u_;
  const unsigned char* v_;
  int uv_stride_;
};

// Semi-planar chroma: a single plane of interleaved V, U byte pairs, held in u_ while v_ is
// unused.
class SimpleJPEGEncoderYUV420SP : public SimpleJPEGEncoderYUV420 {
 public:
  SimpleJPEGEncoderYUV420SP(const unsigned char* y, int y_stride,
                            const unsigned char* vu, int vu_stride, int width,
                            int height)
      : SimpleJPEGEncoderYUV420(y, y_stride, vu, nullptr, vu_stride, width,
                                height) {}

 protected:
  void GetSamples(int mcu_x, int mcu_y, bool border, short* blocks) override {
    GetLuma(mcu_x, mcu_y, border, blocks);
    ptrdiff_t stride;
    const unsigned char* vu = ChromaSource(u_, 2, mcu_x, mcu_y, border, &stride);
    // U (Cb) is the odd byte of each pair and V (Cr) the even one; step 2 skips the other channel.
    LoadBlock(vu + 1, stride, 2, blocks + 256);
    LoadBlock(vu, stride, 2, blocks + 320);
  }
};

// Runs one encoder and hands its file to `*out`. Encoders hold large tables,
// so they live on the heap.
int RunEncoder(std::unique_ptr<SimpleJPEGEncoder> encoder, int quality,
               int method, unsigned char** out) {
  encoder->SetQuality(quality);
  encoder->SetCompressionMethod(method);
  // On failure *out is set to null and 0 is returned; on success the caller receives the encoder's
  // buffer before the encoder is destroyed.
  if (!encoder->Encode()) {
    *out = nullptr;
    return 0;
  }
  int size = 0;
  *out = encoder->Grab(&size);
  return size;
}

// Checks only the upper bound; Encode rejects zero and negative sizes.
bool ValidSize(int width, int height) {
  return width <= kMaxDimension && height <= kMaxDimension;
}

int EncodeInterleaved(const unsigned char* pixels, int width, int height,
                      int stride, unsigned char** out, int quality, int method,
                      bool use_444, int bytes, bool bgra) {
  if (pixels == nullptr || out == nullptr || !ValidSize(width, height) ||
      static_cast<int64_t>(stride) < static_cast<int64_t>(bytes) * width) {
    return 0;
  }
  // 4:4:4 uses 8 x 8 MCUs with full-resolution chroma; the default 4:2:0 uses 16 x 16 MCUs.
  if (use_444) {
    return RunEncoder(std::make_unique<SimpleJPEGEncoder444>(
                          pixels, width, height, stride, bytes, bgra),
                      quality, method, out);
  }
  return RunEncoder(std::make_unique<SimpleJPEGEncoder>(pixels, width, height,
                                                        stride, bytes, bgra),
                    quality, method, out);
}

}  // namespace

// Three bytes per pixel, in R, G, B order.
int SimpleJpegEncode(const unsigned char* rgb, int width, int height,
                     int stride, unsigned char** out, int quality, int method,
                     bool use_444) {
  return EncodeInterleaved(rgb, width, height, stride, out, quality, method,
                           use_444, 3, false);
}

// Four bytes per pixel, in B, G, R, A order; alpha is not coded.
int SimpleJpegEncodeBGRA(const unsigned char* bgra, int width, int height,
                         int stride, unsigned char** out, int quality,
                         int method, bool use_444) {
  return EncodeInterleaved(bgra, width, height, stride, out, quality, method,
                           use_444, 4, true);
}

int SimpleJpegEncodeGray(const unsigned char* gray, int width, int height,
                         int stride, unsigned char** out, int quality,
                         int method) {
  if (gray == nullptr || out == nullptr || !ValidSize(width, height) ||
      stride < width) {
    return 0;
  }
  return RunEncoder(
      std::make_unique<SimpleJPEGEncoderGray>(gray, width, height, stride),
      quality, method, out);
}

int SimpleJpegEncodeYUV420(const unsigned char* y, int y_stride,
                           const unsigned char* u, const unsigned char* v,
                           int uv_stride, int width, int height,
                           unsigned char** out, int quality, int method) {
  // The chroma width rounds up, so an odd width needs one extra chroma column per row.
  const int64_t chroma_w = (static_cast<int64_t>(width) + 1) / 2;
  if (y == nullptr || u == nullptr || v == nullptr || out == nullptr ||
      !ValidSize(width, height) || y_stride < width || uv_stride < chroma_w) {
    return 0;
  }
  return RunEncoder(std::make_unique<SimpleJPEGEncoderYUV420>(
                        y, y_stride, u, v, uv_stride, width, height),
                    quality, method, out);
}

int SimpleJpegEncodeYUV420SP(const unsigned char* y, int y_stride,
                             const unsigned char* vu, int vu_stride, int width,
                             int height, unsigned char** out, int quality,
                             int method) {
  const int64_t chroma_w = (static_cast<int64_t>(width) + 1) / 2;
  // Each semi-planar chroma row holds two bytes per chroma column.
  if (y == nullptr || vu == nullptr || out == nullptr ||
      !ValidSize(width, height) || y_stride < width ||
      vu_stride < 2 * chroma_w) {
    return 0;
  }
  return RunEncoder(std::make_unique<SimpleJPEGEncoderYUV420SP>(
                        y, y_stride, vu, vu_stride, width, height),
                    quality, method, out);
}

// Once the argument checks pass, *out is cleared first, so any later failure leaves it empty.
bool SimpleJpegEncode(const unsigned char* rgb, int width, int height,
                      int stride, const SimpleJpegEncodeParam& param,
                      std::string* out) {
  if (rgb == nullptr || out == nullptr || !ValidSize(width, height) ||
      static_cast<int64_t>(stride) < 3 * static_cast<int64_t>(width) ||
      param.app1.size() > static_cast<size_t>(kMaxApp1Payload)) {
    return false;
  }
  out->clear();
  std::unique_ptr<SimpleJPEGEncoder> encoder;
  if (param.yuv444) {
    encoder = std::make_unique<SimpleJPEGEncoder444>(rgb, width, height,
                                                     stride, 3, false);
  } else {
    encoder = std::make_unique<SimpleJPEGEncoder>(rgb, width, height, stride, 3,
                                                  false);
  }
  encoder->SetBias(param.ac_bias);
  encoder->SetLimits(param.luma_limit, param.chroma_limit);
  // Points at param.app1, which stays alive until RunEncoder returns; an empty payload writes no
  // APP1 segment.
  encoder->SetApp1(&param.app1);
  // huffman_mode selects methods 0 to 2 and adaptive quantisation adds 3; for example mode 1 with
  // adaptive quantisation gives 4, meaning optimal tables, kept coefficients and stored
  // run-levels.
  const int method =
      param.huffman_mode + (param.adaptive_quantization ? 3 : 0);
  unsigned char* file = nullptr;
  const int size = RunEncoder(std::move(encoder), param.quality, method, &file);
  // The file is copied into the string, and the buffer is then released with delete[].
  if (size > 0) out->assign(reinterpret_cast<const char*>(file), size);
  delete[] file;
  return size > 0;
}

// McuCoefficients reads the pointer before each MCU, so every encoder uses the new function from
// its next MCU on; it must work in place on 64 shorts.
void SimpleJpegSetFDCT(void (*fdct)(short*)) { g_fdct.store(fdct); }
