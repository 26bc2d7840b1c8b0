/*
 * Reads the EXIF orientation value from JPEG bytes. JpegExifOrientation walks the marker segments
 * after the start marker and hands the body of the first APP1 segment that opens with the Exif
 * header to TiffOrientation. That function takes the byte order from the TIFF header, follows the
 * first IFD offset and scans its 12-byte entries, reading every number through TiffBytes. Each
 * read is checked against the data, and any failure gives 0.
 */
#include "image/wimage/exif_orientation.h"

#include <cstddef>
#include <cstdint>

namespace image_wimage {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

// Reads 16- and 32-bit numbers of a TIFF block in its byte order.
class TiffBytes {
 public:
  TiffBytes(absl::string_view data, bool big_endian)
      : data_(data), big_endian_(big_endian) {}

  bool Read16(size_t at, uint16_t* value) const {
    // Testing `at` first keeps `data_.size() - at` from wrapping around when `at` lies past the
    // end.
    if (at > data_.size() || data_.size() - at < 2) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(data_.data() + at);
    *value = big_endian_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                         : static_cast<uint16_t>(p[1] << 8 | p[0]);
    return true;
  }
  bool Read32(size_t at, uint32_t* value) const {
    uint16_t first, second;
    // Two 16-bit reads in the block's order make the word; little-endian bytes 08 00 00 00 give
    // first 8 and second 0, so 8.
    if (!Read16(at, &first) || !Read16(at + 2, &second)) return false;
    *value = big_endian_ ? uint32_t{first} << 16 | second
                         : uint32_t{second} << 16 | first;
    return true;
  }

 private:
  absl::string_view data_;
  bool big_endian_;
};

// The orientation of an EXIF block (after its "Exif\0\0" header).
int TiffOrientation(absl::string_view tiff) {
  if (tiff.size() < 8) return 0;
  bool big_endian;
  if (tiff.substr(0, 4) == absl::string_view("II*\0", 4)) {
    big_endian = false;
  } else if (tiff.substr(0, 4) == absl::string_view("MM\0*", 4)) {
    big_endian = true;
  } else {
    return 0;
  }
  const TiffBytes bytes(tiff, big_endian);
  uint32_t ifd;
  uint16_t entries;
  // The IFD offset counts from the first byte of the TIFF block, so the usual header points it to
  // 8, just after itself.
  if (!bytes.Read32(4, &ifd) || !bytes.Read16(ifd, &entries)) return 0;
  for (uint32_t i = 0; i < entries; ++i) {
    // Entries follow the 2-byte count, 12 bytes each, so entry 1 of an IFD at 8 starts at 22;
    // size_t arithmetic keeps a large offset from wrapping.
    const size_t entry = size_t{ifd} + 2 + 12 * size_t{i};
    uint16_t tag, type, value;
    uint32_t count;
    if (!bytes.Read16(entry, &tag) || !bytes.Read16(entry + 2, &type) ||
        !bytes.Read32(entry + 4, &count) || !bytes.Read16(entry + 8, &value)) {
      return 0;
    }
    if (tag != kOrientationTag) continue;
    // The first orientation entry decides: a malformed one gives 0 and no later entry is tried.
    if (type != kShortType || count != 1 || value < 1 || value > 8) return 0;
    return value;
  }
  return 0;
}

}  // namespace

int JpegExifOrientation(absl::string_view data) {
  const auto byte = [&data](size_t at) { return static_cast<uint8_t>(data[at]); };
  if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return 0;
  size_t at = 2;
  // Marker segments up to the start of the image data: FF, the marker, a
  // 16-bit big-endian length that counts itself.
  while (at + 4 <= data.size() && byte(at) == 0xFF) {
    const uint8_t marker = byte(at + 1);
    if (marker == 0xDA || marker == 0xD9) return 0;  // image data or end
    // The length counts its own two bytes but not the marker, so a segment spans 2 + length bytes.
    const size_t length = size_t{byte(at + 2)} << 8 | byte(at + 3);
    // The loop condition puts at + 4 within the data, so this subtraction cannot wrap.
    if (length < 2 || data.size() - (at + 2) < length) return 0;
    const absl::string_view segment = data.substr(at + 4, length - 2);
    if (marker == 0xE1 && segment.substr(0, 6) == absl::string_view("Exif\0\0", 6)) {
      return TiffOrientation(segment.substr(6));
    }
    // From at 2 with length 16, the next marker is read at 20.
    at += 2 + length;
  }
  return 0;
}

}  // namespace image_wimage
