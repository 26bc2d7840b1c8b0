// Byte helpers of the Jpv coders: 32-bit little-endian values inside coded
// streams, and a byte vector handed over to a byte array.
#ifndef VISION_ZENDRIK_LEGACY_VPI_BYTES_H_
#define VISION_ZENDRIK_LEGACY_VPI_BYTES_H_

#include <cstring>
#include <vector>

#include "vision/zendrik_legacy/ebs/ByteArr.h"

inline uint32 vpi_littleEndian32(const uint8* srcA) {
  return static_cast<uint32>(srcA[0]) | static_cast<uint32>(srcA[1]) << 8 |
         static_cast<uint32>(srcA[2]) << 16 | static_cast<uint32>(srcA[3]) << 24;
}

inline void vpi_appendLittleEndian32(std::vector<uint8>& outA, uint32 valueA) {
  for (int32 j = 0; j < 4; ++j) outA.push_back(static_cast<uint8>(valueA >> (8 * j)));
}

// The bytes (fewer than 2^31) as the array's content.
inline void vpi_assignBytes(ebs_ByteArr& outA, const std::vector<uint8>& bytesA) {
  outA.size(static_cast<int32>(bytesA.size()), false);
  if (!bytesA.empty()) memcpy(outA.arrPtr(), bytesA.data(), bytesA.size());
}

#endif  // VISION_ZENDRIK_LEGACY_VPI_BYTES_H_
