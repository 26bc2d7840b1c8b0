/*
 * Reads and writes binary PGM images through C stdio. A decode goes through the header first:
 * PGMFeatures::ReadHeader measures the file, reads up to 4097 bytes and parses them with
 * DecodePGMHeader and HeaderReader. It then checks the sizes with ValidatePGMSizes and seeks to
 * the first sample. DecodeRows next asks a destination for memory and reads each row into it. The
 * 16-bit decoder turns its big-endian samples around in place once all rows are in, and the
 * encoders write a fixed header followed by the rows.
 */
#include "image/wimage/pgm_io.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/wimage/parse_int.h"
#include "image/wimage/wimage_io_impl.h"

namespace image_wimage {
namespace {

// Only these four characters separate tokens. Unlike std::isspace, this treats vertical tab and
// form feed as part of a token.
bool IsPgmSpace(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Walks a zero-terminated header, passing over comments: a '#' up to and
// including the next line feed or carriage return (or the end of the text).
class HeaderReader {
 public:
  explicit HeaderReader(const char* text) : p_(text) {}

  char Peek() {
    // A comment may follow another directly, so this repeats until the text is no longer at a '#'.
    // ReadToken calls Peek between characters, so a comment inside a number is cut out: "2#x\n5"
    // reads as 25.
    while (*p_ == '#') {
      while (*p_ != '\0' && *p_ != '\n' && *p_ != '\r') ++p_;
      // Consumes the line end that closes the comment. At the terminator the pointer stays on the
      // '\0', so later calls keep returning it.
      if (*p_ != '\0') ++p_;
    }
    return *p_;
  }
  void Next() { ++p_; }
  const char* position() const { return p_; }

  // The next whitespace-delimited token; empty at the end of the text.
  std::string ReadToken() {
    while (IsPgmSpace(Peek())) Next();
    std::string token;
    // The loop stops at the terminator, so at the end of the text the token is empty.
    for (char c = Peek(); c != '\0' && !IsPgmSpace(c); c = Peek()) {
      token += c;
      Next();
    }
    return token;
  }

 private:
  const char* p_;
};

// Reads the header for samples of `bytes_per_sample` bytes, then the rows
// into the memory that `destination` gives.
const char* DecodeRows(std::FILE* file, unsigned long bytes_per_sample,
                       WImageDestination destination) {
  PGMFeatures features;
  // The header is fully checked first, so a refused header never reaches the destination and
  // nothing is allocated.
  if (const char* error = features.ReadHeader(file, bytes_per_sample)) return error;
  int row_step = 0;
  // The destination chooses the spacing between rows through row_step, and may refuse the image by
  // returning null.
  unsigned char* pixels = destination(features.width, features.height, &row_step);
  if (pixels == nullptr) return "Memory allocation failure";
  const size_t row_bytes = static_cast<size_t>(features.row_bytes);
  for (int y = 0; y < features.height; ++y) {
    // Each row lands at y * row_step, with y widened so the offset is computed as a ptrdiff_t. A
    // short read of any row fails the whole decode, and rows already read stay written.
    if (std::fread(pixels + static_cast<std::ptrdiff_t>(y) * row_step, 1, row_bytes,
                   file) != row_bytes) {
      return "Read failed";
    }
  }
  return nullptr;
}

}  // namespace

const char* DecodePGMHeader(const char* text, int* width, int* height,
                            int* max_value) {
  // text[1] is only read when text[0] is 'P', so a text that is only its terminator is never read
  // past.
  if (text[0] != 'P' || text[1] != '5') return nullptr;
  HeaderReader reader(text + 2);
  int values[3];
  for (int& v : values) {
    // The token must start with the number; the rest of it is ignored.
    size_t pos = 0;
    // Only the start of a token is parsed: "3x" gives 3, while "x1", an empty token at the end of
    // the text, or a value beyond int fails. A sign is accepted, so "-2" passes here and is
    // refused by ValidatePGMSizes.
    if (!wimage_internal::ParseDecimalInt(reader.ReadToken(), &pos, &v)) {
      return nullptr;
    }
  }
  // Exactly one whitespace character must follow the maximum value, so "P5 3 1 255" with nothing
  // after it is refused.
  if (!IsPgmSpace(reader.Peek())) return nullptr;
  *width = values[0];
  *height = values[1];
  *max_value = values[2];
  // For example, in "P5 3 1 255 abc" the separating space is at index 10, so the samples start at
  // text + 11.
  return reader.position() + 1;
}

bool ValidatePGMSizes(int width, int height, unsigned long bytes_per_sample,
                      unsigned long header_size, unsigned long file_size,
                      int* row_bytes) {
  // Negative dimensions are refused here because the header parser accepts a sign.
  if (width < 0 || height < 0 || bytes_per_sample > INT_MAX) return false;
  const int64_t row = static_cast<int64_t>(width) *
                      static_cast<int64_t>(bytes_per_sample);
  // Every size is kept below INT_MAX. With row and height both under 2^31, their product below
  // fits int64.
  if (row >= INT_MAX) return false;
  *row_bytes = static_cast<int>(row);
  const int64_t data = row * height;
  if (data >= INT_MAX) return false;
  // Written as a subtraction so the sum cannot overflow. A header of 2147483600 bytes with 100
  // data bytes fails here.
  if (header_size > static_cast<unsigned long>(INT_MAX - data)) return false;
  // Example: 3 x 2 samples of 2 bytes with a 10-byte header give row 6 and data 12, so the file
  // needs at least 22 bytes.
  return file_size >= header_size + static_cast<unsigned long>(data);
}

const char* PGMFeatures::ReadHeader(std::FILE* file,
                                    unsigned long bytes_per_sample) {
  // The file size is measured so that the samples the header declares are known to be present
  // before anything is allocated.
  if (std::fseek(file, 0, SEEK_END) != 0) return "Seek failed";
  const long file_size = std::ftell(file);
  if (file_size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return "Seek failed";
  // This may read past the header into the samples. header[read] is in bounds because the array
  // holds one byte more than kMaxHeaderSize. A header longer than the buffer is cut off and fails
  // to parse.
  const size_t read = std::fread(header, 1, kMaxHeaderSize, file);
  if (read == 0) return "Unable to read header";
  header[read] = '\0';
  const char* samples = DecodePGMHeader(header, &width, &height, &max_value);
  if (samples == nullptr) return "Bad header or longer than max supported 4K bytes";
  // An empty image, or no sample value at all.
  if (width == 0 || height == 0 || max_value < 1) return "Invalid header";
  // Two-byte samples need a maximum of 256 to 65535, and one-byte samples need at most 255. Other
  // sample sizes get no range check here.
  if (bytes_per_sample == 2) {
    if (max_value < 256 || max_value > 65535) return "Pixel range is not [256 65535]";
  } else if (bytes_per_sample == 1 && max_value > 255) {
    return "Not 8-bit image";
  }
  const unsigned long header_size = static_cast<unsigned long>(samples - header);
  if (!ValidatePGMSizes(width, height, bytes_per_sample, header_size,
                        static_cast<unsigned long>(file_size), &row_bytes)) {
    return "Invalid header";
  }
  // The fread above went past the header, so the file goes back to the first sample where
  // DecodeRows begins.
  if (std::fseek(file, static_cast<long>(header_size), SEEK_SET) != 0) {
    return "Seek failed";
  }
  return nullptr;
}

const char* DecodePGMInto(std::FILE* file, WImageDestination destination) {
  return DecodeRows(file, 1, destination);
}

const char* DecodePGM(std::FILE* file, WImageBufferC<unsigned char, 1>* image) {
  return DecodeRows(file, 1, wimage_io_impl::BufferDestination(image));
}

const char* DecodePGM(std::FILE* file, WImageBufferC<unsigned short, 1>* image) {
  if (const char* error =
          DecodeRows(file, 2, wimage_io_impl::BufferDestination(image))) {
    return error;
  }
  // Most significant byte first in the file.
  for (int y = 0; y < image->Height(); ++y) {
    unsigned short* row = image->Row(y);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(row);
    for (int x = 0; x < image->Width(); ++x) {
      // Done in place: element x is built only from its own two bytes, so no write touches bytes
      // still to be read. The bytes 0x03 0xFF become 1023.
      row[x] = static_cast<unsigned short>(bytes[2 * x] << 8 | bytes[2 * x + 1]);
    }
  }
  return nullptr;
}

const char* EncodePGM(const WImageC<unsigned char, 1>& image, std::FILE* file) {
  // The maximum is always written as 255, whatever the largest sample actually is.
  if (std::fprintf(file, "P5\n%d %d\n255\n", image.Width(), image.Height()) < 0) {
    return "Unable to write header";
  }
  for (int y = 0; y < image.Height(); ++y) {
    // Each row is written separately through Row(y), so only Width() bytes of each row reach the
    // file.
    if (std::fwrite(image.Row(y), 1, static_cast<size_t>(image.Width()), file) !=
        static_cast<size_t>(image.Width())) {
      return "Write failed";
    }
  }
  return nullptr;
}

const char* EncodePGM(const WImageC<unsigned short, 1>& image, std::FILE* file) {
  // The maximum is always 65535, so the file reads back as 16-bit even when every sample is below
  // 256.
  if (std::fprintf(file, "P5\n%d %d\n65535\n", image.Width(), image.Height()) < 0) {
    return "Unable to write header";
  }
  // One row buffer is reused for every row, filled with the high byte first.
  std::vector<unsigned char> bytes(2 * static_cast<size_t>(image.Width()));
  for (int y = 0; y < image.Height(); ++y) {
    const unsigned short* row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) {
      bytes[2 * x] = static_cast<unsigned char>(row[x] >> 8);
      bytes[2 * x + 1] = static_cast<unsigned char>(row[x]);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      return "Write failed";
    }
  }
  return nullptr;
}

}  // namespace image_wimage
