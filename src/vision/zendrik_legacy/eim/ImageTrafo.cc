/*
 * Histogram equalisation of 8-bit gray images behind a generic image-to-image interface.
 * eim_ImageTrafo supplies the class check for assignment and a one-argument process that creates
 * an image of the input's class and fills it through the two-argument process.
 * eim_HistEqualization checks that both images are byte images and sizes the output. It counts a
 * 256-bin histogram over the whole image, a clipped rectangle or the pixels inside a polygon, then
 * equalizeHisto maps every pixel through the normalised cumulative histogram. Its stream record is
 * the object header and a version only, since the class holds no fields.
 */
#include "vision/zendrik_legacy/eim/ImageTrafo.h"

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"

namespace {

// Registry rows of the two classes; pid() and the assignment checks both read them, so the two
// always agree.
const ebs_ClassId& trafoRow() { return eim_classIdArrG[0x04]; }
const ebs_ClassId& histRow() { return eim_classIdArrG[0x0B]; }

// Written by write() and checked by read(); it is the record's whole payload after the object
// header.
constexpr int32 kImageTrafoVersion = 100;

// inA and outA as byte images, or the "not supported" error of functionA
// naming inA's type.
void checkByteImages(const eim_Image& inA, const eim_Image& outA, const char* functionA) {
  // Only inA's type goes into the message, even when outA is the one that is not a byte image.
  if (inA.imageType() != eim_BYTE_IMAGE || outA.imageType() != eim_BYTE_IMAGE) {
    ebs_String name = ebs_string(inA.imageType());
    throw ert_Error("%s: image type \"%s\" not supported", functionA, name.cStr());
  }
}

// The rectangle clipped as the histograms do: the maximum to the last
// column and row (exclusive), the minimum to 0.
ets_IntRect clipped(const ets_IntRect& rectA, const eim_ByteImage& imageA) {
  ets_IntRect rect(rectA);
  // Example: on a 10-wide image a maximum x of 12 becomes 9; since the polygon loop stops before
  // the maximum, column 9 is then not visited.
  if (rect.vecMaxE.xE >= imageA.width()) rect.vecMaxE.xE = imageA.width() - 1;
  if (rect.vecMaxE.yE >= imageA.height()) rect.vecMaxE.yE = imageA.height() - 1;
  if (rect.vecMinE.xE < 0) rect.vecMinE.xE = 0;
  if (rect.vecMinE.yE < 0) rect.vecMinE.yE = 0;
  return rect;
}

void clearHistogram(ebs_IntArr& histA) {
  // Entries are zeroed one by one after resizing, so counts left in a reused array never survive.
  histA.size(256, false);
  for (int32 i = 0; i < 256; ++i) histA[i] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// eim_ImageTrafo

ebs_Object& eim_ImageTrafo::operator=(const ebs_Object& objectA) {
  // Yields null when objectA is not of this class row, and the refusal then raises naming both
  // classes.
  const eim_ImageTrafo* trafo = ebs_objectAs<eim_ImageTrafo>(objectA, trafoRow());
  if (trafo == nullptr) {
    ebs_refuseConversion("ebs_Object& eim_ImageTrafo::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  // Goes through the virtual eim_ImageTrafo assignment, so a derived class's override does the
  // copying.
  return *this = *trafo;
}

const ebs_ClassId& eim_ImageTrafo::pid() const { return trafoRow(); }

eim_ImageTrafo& eim_ImageTrafo::operator=(const eim_ImageTrafo&) { return *this; }

// The interface accepts no class pair; subclasses widen this.
bool eim_ImageTrafo::supports(const ebs_ClassId&, const ebs_ClassId&) const { return false; }

ebs_ObjectRef eim_ImageTrafo::process(const eim_Image& inA) const {
  eim_ImagePtr result;
  // The result is created from inA's class id, so it has the input's class; the two-argument
  // process then fills it.
  result.create(inA.pid());
  process(inA, *result);
  ebs_ObjectRef ref;
  ebs_ObjectPtr held;
  held = result.ptr();
  ref.objectPtr(held);
  return ref;
}

// ---------------------------------------------------------------------------
// eim_HistEqualization

ebs_Object& eim_HistEqualization::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, histRow(),
                      "ebs_Object& eim_HistEqualization::operator=( const ebs_Object& objectA ) ");
}

eim_ImageTrafo& eim_HistEqualization::operator=(const eim_ImageTrafo& trafoA) {
  *this = static_cast<const ebs_Object&>(trafoA);
  return *this;
}

const ebs_ClassId& eim_HistEqualization::pid() const { return histRow(); }

esm_OutStream& eim_HistEqualization::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return ebs_Version(kImageTrafoVersion).write(outA);
}

esm_InStream& eim_HistEqualization::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // Constructed only to read the version from inA and check it against kImageTrafoVersion for this
  // row; nothing else follows in the record.
  ebs_Version version(inA, ebs_Version(kImageTrafoVersion), histRow());
  return inA;
}

bool eim_HistEqualization::supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const {
  return inA.is(eim_byteImageRow()) && outA.is(eim_byteImageRow());
}

void eim_HistEqualization::process(const eim_Image& inA, eim_Image& outA) const {
  equalize(inA, outA);
}

void eim_HistEqualization::equalize(const eim_Image& inA, eim_Image& outA) const {
  checkByteImages(inA, outA,
                  "eim_HistEqualization::equalize( const eim_Image&, eim_Image& )");
  // Resizing is skipped in place; otherwise outA takes inA's size so the size check in
  // equalizeHisto passes.
  if (&outA != &inA) outA.size(inA.width(), inA.height());
  eim_ByteImage in(inA);
  ebs_IntArr hist;
  histogram(in, hist);
  // The reference dynamic_cast throws std::bad_cast if outA reports the byte type but is not an
  // eim_ByteImage object.
  equalizeHisto(in, hist, dynamic_cast<eim_ByteImage&>(outA));
}

void eim_HistEqualization::equalize(const eim_Image& inA, const ets_IntRect& rectA,
                                    eim_Image& outA) const {
  checkByteImages(inA, outA,
                  "eim_HistEqualization::equalize( const eim_Image&, const ets_IntRect&, "
                  "eim_Image& )");
  // A zero rectangle gives a copy; an all-zero histogram would instead map every pixel to 0 in
  // equalizeHisto.
  if (ets_zero(rectA)) {
    outA = inA;
    return;
  }
  if (&outA != &inA) outA.size(inA.width(), inA.height());
  eim_ByteImage in(inA);
  ebs_IntArr hist;
  histogram(in, rectA, hist);
  equalizeHisto(in, hist, dynamic_cast<eim_ByteImage&>(outA));
}

void eim_HistEqualization::equalize(const eim_Image& inA, const ets_FloatPolygon& polygonA,
                                    eim_Image& outA) const {
  checkByteImages(inA, outA,
                  "eim_HistEqualization::equalize( const eim_Image&, const ets_FloatPolygon&, "
                  "eim_Image& )");
  // As for the rectangle: zero area copies rather than blanking the image.
  if (polygonA.area() == 0.0f) {
    outA = inA;
    return;
  }
  if (&outA != &inA) outA.size(inA.width(), inA.height());
  eim_ByteImage in(inA);
  ebs_IntArr hist;
  histogram(in, polygonA, hist);
  equalizeHisto(in, hist, dynamic_cast<eim_ByteImage&>(outA));
}

void eim_HistEqualization::histogram(const eim_ByteImage& imageA, ebs_IntArr& histA) const {
  clearHistogram(histA);
  const uint8* p = imageA.pixels();
  // Pixel values 0 to 255 index the 256 entries directly, so no bounds check is needed.
  for (int32 i = 0; i < imageA.size(); ++i) histA[p[i]] += 1;
}

void eim_HistEqualization::histogram(const eim_ByteImage& imageA, const ets_IntRect& rectA,
                                     ebs_IntArr& histA) const {
  ets_IntRect rect = clipped(rectA, imageA);
  // Example: a clipped rectangle from (5, 5) to (5, 9) has no width and leaves all 256 counts at
  // 0.
  if (rect.vecMaxE.xE <= rect.vecMinE.xE || rect.vecMaxE.yE <= rect.vecMinE.yE) {
    clearHistogram(histA);
    return;
  }
  eim_ByteImage section;
  // The clipped section is copied out and counted by the whole-image overload.
  section.copy(imageA, rect);
  histogram(section, histA);
}

void eim_HistEqualization::histogram(const eim_ByteImage& imageA, const ets_FloatPolygon& polygonA,
                                     ebs_IntArr& histA) const {
  clearHistogram(histA);
  // Only the clipped bounding box is scanned, and each pixel is tested at its integer (x, y)
  // against the polygon.
  ets_IntRect rect = clipped(ets_IntRect(polygonA.boundingBox()), imageA);
  for (int32 y = rect.vecMinE.yE; y < rect.vecMaxE.yE; ++y) {
    for (int32 x = rect.vecMinE.xE; x < rect.vecMaxE.xE; ++x) {
      if (polygonA.contains(static_cast<float>(x), static_cast<float>(y))) {
        // The row-major index is computed in int64 so y times width cannot overflow int32.
        histA[imageA.pixels()[static_cast<int64>(y) * imageA.width() + x]] += 1;
      }
    }
  }
}

void eim_HistEqualization::equalizeHisto(const eim_ByteImage& inA, const ebs_IntArr& histA,
                                         eim_ByteImage& outA) const {
  if (outA.size() != inA.size()) {
    throw ert_RangeError(
        "void eim_HistEqualization::equalizeHisto( const eim_ByteImage& inA, const ebs_IntArr& "
        "histA, eim_ByteImage& outA ) const: the output has %i pixels, the input %i",
        outA.size(), inA.size());
  }
  // Only the first 256 entries get a table value, while total below sums every entry of histA.
  const int32 entries = histA.size() < 256 ? histA.size() : 256;
  int64 total = 0;
  for (int32 i = 0; i < histA.size(); ++i) total += histA[i];
  uint8 table[256] = {};
  // An all-zero histogram leaves the table at 0 and skips the division by zero, so every output
  // pixel becomes 0.
  if (total >= 1) {
    int64 cumulative = 0;
    for (int32 i = 0; i < entries; ++i) {
      cumulative += histA[i];
      // Example: pixels 0, 0, 128, 255 give total 4; table[0..127] = 2*255/4 = 127,
      // table[128..254] = 3*255/4 = 191, table[255] = 255.
      table[i] = static_cast<uint8>(cumulative * 255 / total);
    }
  }
  const uint8* in = inA.pixels();
  uint8* out = outA.pixels();
  // Each output pixel depends only on its own input pixel, so inA and outA may be the same image.
  for (int32 i = 0; i < inA.size(); ++i) out[i] = table[in[i]];
}
