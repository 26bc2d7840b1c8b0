/*
 * Ties vpf_Scanner into the object system and builds each scale in two stages. createWorkImage
 * resamples the work image into the bordered scaled image. createBitImage then hands that image's
 * interior, through the StoredRows adapter, to the bit-image builder of vbf_Scanner. buildScale
 * fixes this order, and createBitImage refuses to run when the scaled image does not match the
 * current scale's size. Reading and writing wrap the inherited settings in this class's version
 * header.
 */
#include "vision/zendrik_legacy/vpf/Scanner.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"

namespace {

// The class-id entry at index 0x05 of the module registry; pid, both assignments from ebs_Object
// and the comparison all use it.
const ebs_ClassId& bitScannerRow() { return vpf_classIdArrG[0x05]; }

constexpr int32 kBitScannerVersion = 100;

// The rows of a stored sample image whose rows lie strideA bytes apart.
class StoredRows : public vbf_SampleRows {
 public:
  StoredRows(const uint8* firstA, int32 strideA) : firstE(firstA), strideE(strideA) {}
  // The 64-bit product keeps row offsets of large images from wrapping.
  const uint8* row(int32 jA) override { return firstE + static_cast<int64>(jA) * strideE; }

 private:
  const uint8* firstE;
  int32 strideE;
};

}  // namespace

// Default-constructs the ert_RefCounter base instead of copying it; only the vbf_Scanner part
// comes from scannerA.
vpf_Scanner::vpf_Scanner(const vpf_Scanner& scannerA) : ert_RefCounter(), vbf_Scanner(scannerA) {}

vpf_Scanner::vpf_Scanner(const ebs_Object& objectA) : vpf_Scanner() { *this = objectA; }

ebs_Object& vpf_Scanner::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, bitScannerRow(),
                      "ebs_Object& vpf_Scanner::operator=( const ebs_Object& objectA ) ");
}

vpf_Scanner& vpf_Scanner::operator=(const vpf_Scanner& scannerA) {
  vbf_Scanner::operator=(scannerA);
  return *this;
}

bool vpf_Scanner::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vpf_Scanner>(objectA, bitScannerRow()) != nullptr;
}

const ebs_ClassId& vpf_Scanner::pid() const { return bitScannerRow(); }

esm_OutStream& vpf_Scanner::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kBitScannerVersion, true);
  writeSettings(outA);
  return outA;
}

esm_InStream& vpf_Scanner::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kBitScannerVersion, true);
  // Settings follow the version header in the order write produced them; 10 is the number of keys
  // read.
  readSettings(inA, 10);
  return inA;
}

void vpf_Scanner::checkScaleImages(const char* functionA, int64 widthA, int64 heightA) const {
  // Both sizes arrive as int64 so the product cannot wrap. For example, 50000 x 50000 = 2.5e9
  // exceeds 0x7FFFFFFF and is refused.
  if (widthA * heightA > 0x7FFFFFFF) {
    throw ert_Error("%s:\n a scaled image of %lli x %lli bytes is too large", functionA,
                    static_cast<long long>(widthA), static_cast<long long>(heightA));
  }
}

void vpf_Scanner::buildScale() const {
  // The bit image is computed from the scaled image, so the work image must be built first.
  createWorkImage();
  createBitImage();
}

void vpf_Scanner::createWorkImage() const {
  const std::string function = signature("void %s::createWorkImage() const");
  const Sampling resampling =
      sampling(function.c_str(), nullptr, scale(), halvings(), workWidth(), workHeight());
  const int32 width = resampling.wide + 2 * borderWidth();
  const int32 height = resampling.high + 2 * borderHeight();
  scaledE.size(width, height);
  // Clearing the whole buffer leaves the border rows and columns at 0; only the interior is
  // written below.
  memset(scaledE.pixels(), 0, static_cast<size_t>(width) * static_cast<size_t>(height));
  uint16* line = lineBuffer(workWidth());
  // Points at interior sample (0, 0), which lies borderHeight rows down and borderWidth bytes in.
  uint8* first = scaledE.pixels() + static_cast<int64>(borderHeight()) * width + borderWidth();
  for (int32 j = 0; j < resampling.high; ++j) {
    // Each pass sets up a resampler whose output is interior row j and asks it for that row.
    vbf_ResampledRows rows(workImage(), workWidth(), resampling.step, resampling.wide, line,
                           first + static_cast<int64>(j) * width);
    rows.row(j);
  }
}

void vpf_Scanner::createBitImage() const {
  const std::string function = signature("void %s::createBitImage() const");
  const Sampling resampling =
      sampling(function.c_str(), &bitParam(), scale(), halvings(), workWidth(), workHeight());
  const int32 width = resampling.wide + 2 * borderWidth();
  // The same sampling that createWorkImage used must give the same size. A mismatch means the
  // scaled image belongs to another scale or was never built.
  if (scaledE.width() != width || scaledE.height() != resampling.high + 2 * borderHeight()) {
    throw ert_Error("%s:\n work image was not created", function.c_str());
  }
  StoredRows rows(scaledE.pixels() + static_cast<int64>(borderHeight()) * width + borderWidth(),
                  width);
  buildBitImage(rows, resampling);
}
