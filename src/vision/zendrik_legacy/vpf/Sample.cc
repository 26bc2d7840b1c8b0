/*
 * Builds a gray patch sample from an image or from a float vector, keeps its mean and inverse
 * deviation matched to the pixels, and reads, writes or exports it. Both create overloads size
 * dataE, fill it packed row after row and then call setStatistics. getVec and writeVecImage depend
 * on those statistics. The export helpers put the whole BMP together in memory with putLittle and
 * writeGrayBmp before the output file is opened.
 */
#include "vision/zendrik_legacy/vpf/Sample.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/esm/OutFStream.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

namespace {

const ebs_ClassId& sampleRow() { return vpf_classIdArrG[4]; }

constexpr int32 kSampleVersion = 100;

// widthA x heightA pixels as an int32 count; ert_Error naming functionA for
// negative or too large sizes.
int32 pixelCount(int32 widthA, int32 heightA, const char* functionA) {
  // The product is formed in 64 bits, so a size such as 65536 x 65536 is caught instead of
  // wrapping.
  int64 count = static_cast<int64>(widthA) * heightA;
  if (widthA < 0 || heightA < 0 || count > INT32_MAX) {
    throw ert_Error("%s:\ninvalid sample size %i x %i", functionA, widthA, heightA);
  }
  return static_cast<int32>(count);
}

// Appends the low sizeA bytes of valueA, least significant first.
void putLittle(std::vector<uint8>& bytesA, uint32 valueA, int32 sizeA) {
  for (int32 i = 0; i < sizeA; ++i) bytesA.push_back(static_cast<uint8>(valueA >> (8 * i)));
}

// An uncompressed 8-bit BMP (info header of 40 bytes, 256 gray palette
// entries, rows bottom-up padded to four bytes) of widthA x heightA pixels,
// which must be the sample's pixel count.
void writeGrayBmp(const char* fileA, const uint8* pixelsA, int32 countA, int32 widthA,
                  int32 heightA, const char* functionA) {
  if (widthA <= 0 || heightA <= 0 || static_cast<int64>(widthA) * heightA != countA) {
    throw ert_Error("%s:\nan image of %i x %i does not hold the %i pixels of the sample",
                    functionA, widthA, heightA, countA);
  }
  // Rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8.
  const uint32 stride = (static_cast<uint32>(widthA) + 3u) & ~3u;
  // The 14-byte file header, the 40-byte info header and the 256 palette entries of 4 bytes each
  // put the pixels at byte 1078.
  const uint32 offset = 14 + 40 + 256 * 4;
  const uint32 imageBytes = stride * static_cast<uint32>(heightA);
  std::vector<uint8> bytes;
  bytes.reserve(offset + imageBytes);
  bytes.push_back('B');
  bytes.push_back('M');
  // Writes the file size, then the two reserved zero halves as one word, then the pixel offset.
  putLittle(bytes, offset + imageBytes, 4);
  putLittle(bytes, 0, 4);
  putLittle(bytes, offset, 4);
  putLittle(bytes, 40, 4);
  putLittle(bytes, static_cast<uint32>(widthA), 4);
  putLittle(bytes, static_cast<uint32>(heightA), 4);
  putLittle(bytes, 1, 2);   // planes
  putLittle(bytes, 8, 2);   // bits per pixel
  putLittle(bytes, 0, 4);   // no compression
  putLittle(bytes, imageBytes, 4);
  putLittle(bytes, 2835, 4);  // 72 dpi
  putLittle(bytes, 2835, 4);
  // All 256 palette colours are used, and 0 marks every colour as important.
  putLittle(bytes, 256, 4);
  putLittle(bytes, 0, 4);
  // Each palette entry repeats gray level g in the blue, green and red bytes, with a zero fourth
  // byte.
  for (uint32 g = 0; g < 256; ++g) putLittle(bytes, g | g << 8 | g << 16, 4);
  // BMP stores the bottom row first, so rows are copied from heightA - 1 down to 0, each followed
  // by its zero padding.
  for (int32 y = heightA - 1; y >= 0; --y) {
    const uint8* row = pixelsA + static_cast<int64>(y) * widthA;
    bytes.insert(bytes.end(), row, row + widthA);
    bytes.resize(bytes.size() + (stride - static_cast<uint32>(widthA)), 0);
  }
  esm_OutFStream out(ert_TmplString<char>(fileA), esm_IO_BINARY);
  // A short write raises ert_Error naming the file.
  if (out._write(bytes.data(), static_cast<int64>(bytes.size())) !=
      static_cast<int64>(bytes.size())) {
    throw ert_Error("%s:\ncould not write '%s'", functionA, fileA);
  }
  out.close();
}

}  // namespace

vpf_Sample::vpf_Sample(const vpf_Sample& sampleA) : ert_RefCounter(), ebs_Object(sampleA) {
  // rawInit zeroes the statistics before the typed assignment overwrites them with the source's.
  rawInit();
  *this = sampleA;
}

vpf_Sample::vpf_Sample(const ebs_Object& objectA) : vpf_Sample() { *this = objectA; }

ebs_Object& vpf_Sample::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sampleRow(),
                      "ebs_Object& vpf_Sample::operator=( const ebs_Object& objectA ) ");
}

bool vpf_Sample::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(sampleRow());
}

const ebs_ClassId& vpf_Sample::pid() const { return sampleRow(); }

vpf_Sample& vpf_Sample::operator=(const vpf_Sample& sampleA) {
  // Pixels and statistics are copied together so they keep matching.
  dataE = sampleA.dataE;
  avgE = sampleA.avgE;
  invDevE = sampleA.invDevE;
  return *this;
}

void vpf_Sample::rawInit() {
  avgE = 0.0f;
  invDevE = 0.0f;
}

esm_OutStream& vpf_Sample::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSampleVersion, true);
  ebs_writeField(outA, "data =    ", dataE);
  ebs_writeField(outA, "avg =     ", avgE);
  ebs_writeField(outA, "inv dev = ", invDevE);
  return outA;
}

esm_InStream& vpf_Sample::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSampleVersion, true);
  ebs_readField(inA, "data =", dataE);
  ebs_readField(inA, "avg =", avgE);
  ebs_readField(inA, "inv dev =", invDevE);
  return inA;
}

void vpf_Sample::setStatistics() {
  // The pixels are passed as one row whose width and stride are both the pixel count, since the
  // sample keeps no shape.
  vpf_patchStatistics(dataE.arrPtr(), dataE.size(), dataE.size(), 1, avgE, invDevE);
}

void vpf_Sample::create(const uint8* imageA, int32 strideA, int32 widthA, int32 heightA) {
  int32 n = pixelCount(widthA, heightA,
                       "void vpf_Sample::create( const uint8* imageA, int32 strideA, int32 "
                       "widthA, int32 heightA )");
  dataE.size(n, false);
  for (int32 y = 0; y < heightA; ++y) {
    // Source rows sit strideA bytes apart; the copy packs them widthA apart.
    const uint8* row = imageA + static_cast<int64>(y) * strideA;
    for (int32 x = 0; x < widthA; ++x) dataE[y * widthA + x] = row[x];
  }
  setStatistics();
}

void vpf_Sample::create(const ets_FloatVec& vecA, int32 widthA, int32 heightA) {
  const char* function =
      "void vpf_Sample::create( ets_FloatVec& vecA, int32 widthA, int32 heightA )";
  int32 n = pixelCount(widthA, heightA, function);
  if (vecA.size() < n) {
    throw ert_Error("%s:\nvector of %i values for a sample of %i x %i", function, vecA.size(),
                    widthA, heightA);
  }
  float lo = 0.0f;
  float hi = 0.0f;
  // The range is taken over the whole vector, including values past the first widthA x heightA.
  for (int32 i = 0; i < vecA.size(); ++i) {
    if (i == 0 || vecA[i] < lo) lo = vecA[i];
    if (i == 0 || vecA[i] > hi) hi = vecA[i];
  }
  // Values -1 .. 1 give scale 127.5, so -1 maps to 0 and 1 maps to 255. A constant vector gives
  // scale 0 and every pixel 0.
  float scale = lo < hi ? 255.0f / (hi - lo) : 0.0f;
  dataE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    int32 value = ebs_truncToInt32((vecA[i] - lo) * scale);
    // The clamp keeps the converted value within a byte.
    dataE[i] = static_cast<uint8>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
  setStatistics();
}

void vpf_Sample::getVec(ets_FloatVec& vecA) const {
  vecA.size(dataE.size(), false);
  // With mean 100 and inverse deviation 0.05, pixel 120 gives 1.
  for (int32 i = 0; i < dataE.size(); ++i) vecA[i] = (dataE[i] - avgE) * invDevE;
}

void vpf_Sample::writeVecImage(const char* fileA, int32 widthA, int32 heightA) const {
  ets_FloatVec vec;
  getVec(vec);
  float squares = 0.0f;
  float sum = 0.0f;
  float lo = 0.0f;
  float hi = 0.0f;
  for (int32 i = 0; i < vec.size(); ++i) {
    squares += vec[i] * vec[i];
    sum += vec[i];
    if (i == 0 || vec[i] < lo) lo = vec[i];
    if (i == 0 || vec[i] > hi) hi = vec[i];
  }
  // An empty sample reports a mean of 0 instead of dividing by zero.
  float mean = vec.size() > 0 ? sum / static_cast<float>(vec.size()) : 0.0f;
  std::vector<uint8> pixels(static_cast<size_t>(vec.size()));
  for (int32 i = 0; i < vec.size(); ++i) {
    // Value 0 maps to gray 128; -5 gives -22 and clamps to 0, and 4.5 gives 263 and clamps to 255.
    float value = 30.0f * vec[i] + 128.0f;
    pixels[i] = static_cast<uint8>(value <= 0.0f ? 0 : value >= 255.0f ? 255 : ebs_truncToInt32(value));
  }
  // The statistics are printed before writeGrayBmp checks the size, so they appear even when that
  // check raises ert_Error.
  eout.write(std::sqrt(squares));
  eout.put(' ');
  eout.write(mean);
  eout.put(' ');
  eout.write(lo);
  eout.put(' ');
  eout.write(hi);
  eout << esm_endl;
  writeGrayBmp(fileA, pixels.data(), vec.size(), widthA, heightA,
               "void vpf_Sample::writeVecImage( char const* fileA, int32 widthA, int32 heightA ) "
               "const");
}

void vpf_Sample::writeRawImage(const char* fileA, int32 widthA, int32 heightA) const {
  // The stored bytes go to the file unscaled.
  writeGrayBmp(fileA, dataE.arrPtr(), dataE.size(), widthA, heightA,
               "void vpf_Sample::writeRawImage( char const* fileA, int32 widthA, int32 heightA ) "
               "const");
}
