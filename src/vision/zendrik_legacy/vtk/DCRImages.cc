// The carrier handle's image puts and image read-back.
#include <algorithm>
#include <cstring>

#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ebs/SearchPath.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vtk/DCR.h"

namespace {

// The signature texts go into each vtk_Error, so a message names the operation that failed. The
// tests expect each one after "vtk_Error " and before ":\n".
constexpr char kPutImage[] =
    "void vtk_DCR::putImage( const void* bufferPtrA, uint32 widthA, uint32 heightA, "
    "vtk_ImageType typeA, uint32 rowStrideA )";
constexpr char kPutRGBInGray[] =
    "void vtk_DCR::putRGBInGrayscaleImage( const void* bufferPtrA, uint32 widthA, uint32 "
    "heightA, uint32 rowStrideA )";
constexpr char kPutPlanes[] =
    "void vtk_DCR::putImage( int widtA, int heightA, const void* yBufferPtrA, int yPixelStrideA, "
    "int yRowStrideA, const void* uBufferPtrA, int uPixelStrideA, int uRowStrideA, const void* "
    "vBufferPtrA, int vPixelStrideA, int vRowStrideA, vtk_ImageType typeA )";
constexpr char kImageSize[] =
    "int vtk_DCR::imageSize( vtk_ImageType typeA, int* widthPtrA, int* heightPtrA ) const";
constexpr char kGetImage[] =
    "void vtk_DCR::getImage( vtk_ImageType typeA, int* widthPtrA, int* heightPtrA, void* "
    "bufferPtrA, int bufferSizeA ) const";

// Images above 2 GB (in bytesPerPixelA bytes per pixel) are refused.
void checkImageSize(int64 widthA, int64 heightA, int64 bytesPerPixelA, const char* signatureA) {
  // The limit is divided rather than the product multiplied by the byte count, so the comparison
  // stays in int64. Example: 50,000 x 50,000 grey is 2.5e9 bytes, above 2,147,483,647, and is
  // refused. An R, G, B width of 715,827,883 exceeds 2,147,483,647 / 3 = 715,827,882 and is
  // refused. 46,340 squared grey is 2,147,395,600 and passes.
  if (widthA * heightA > 0x7FFFFFFF / bytesPerPixelA) {
    throw vtk_Error(
        "%s:\nImage is too large.\nImages bigger than 2 Gigabytes are currently not supported by "
        "the SDK.",
        signatureA);
  }
}

// The checks of a packed buffer, made before the carrier changes: a buffer,
// sides that fit an int32, the size limit and a stride (0: packed) of at
// least one row.
void checkPackedBuffer(const void* bufferPtrA, uint32 widthA, uint32 heightA, uint32 rowStrideA,
                       uint32 bytesPerPixelA, const char* signatureA) {
  if (bufferPtrA == nullptr) throw vtk_Error("%s:\nbufferPtrA == NULL", signatureA);
  // The sides are bounded before the product is checked. Otherwise a width of 0x80000000 with
  // height 0 would pass, because its product of 0 is under the size limit.
  if (widthA > 0x7FFFFFFFu || heightA > 0x7FFFFFFFu) {
    throw vtk_Error("%s:\nwidthA (%u) or heightA (%u) exceeds 2147483647", signatureA, widthA,
                    heightA);
  }
  checkImageSize(widthA, heightA, bytesPerPixelA, signatureA);
  // The row length is computed in 64 bits, because a width near 2^31 times three bytes would not
  // fit 32. A stride of 0 means packed rows and skips the comparison. Example: width 4 grey needs
  // a stride of at least 4, so 3 is refused; width 2 R, G, B needs 6.
  const uint64 rowBytes = static_cast<uint64>(widthA) * bytesPerPixelA;
  if (rowStrideA != 0 && rowStrideA < rowBytes) {
    throw vtk_Error("%s:\nrowStrideA (%u) is smaller than a row of %llu bytes", signatureA,
                    rowStrideA, static_cast<unsigned long long>(rowBytes));
  }
}

// Calls workA(rgb, index) for every pixel of a packed R, G, B buffer.
template <class Work>
void forEachRgbPixel(const void* bufferPtrA, uint32 widthA, uint32 heightA, uint32 rowStrideA,
                     Work&& workA) {
  // A stride of 0 stands for packed rows of 3 x width bytes. The source pointer moves by the
  // stride per row while index counts pixels densely, so any padding at a row's end is skipped and
  // the destination stays packed. For example, a one-pixel row with stride 5 reads only bytes 0 to
  // 2.
  const uint8* row = static_cast<const uint8*>(bufferPtrA);
  const uint64 stride = rowStrideA == 0 ? static_cast<uint64>(widthA) * 3 : rowStrideA;
  int64 index = 0;
  for (uint32 y = 0; y < heightA; ++y, row += stride) {
    const uint8* pixel = row;
    for (uint32 x = 0; x < widthA; ++x, pixel += 3) {
      workA(ebs_RGBByte(pixel[0], pixel[1], pixel[2]), index++);
    }
  }
}

eim_ByteImage& byteImageSlot(epi_CommonDCR& dcrA, uint32 widthA, uint32 heightA) {
  // The main luminance slot is asked for an object of the eim_ByteImage class, and the result is
  // treated as one. It is then sized to the requested sides, and the caller fills the pixels. The
  // int32 casts rely on checkPackedBuffer having bounded both sides to 2,147,483,647.
  auto& image = static_cast<eim_ByteImage&>(dcrA.set(epi_MAIN_BYTE_IMAGE, eim_ByteImage().pid()));
  image.size(static_cast<int32>(widthA), static_cast<int32>(heightA));
  return image;
}

// The object of a present slot, null for an empty one.
const ebs_Object* slotObject(const epi_CommonDCR& dcrA, uint32 slotA) {
  return dcrA.slotSet().objectRef(static_cast<int32>(slotA)).ptr();
}

// Gives "NULL" for an empty slot, so a refusal text can tell an empty slot from one holding a
// foreign class.
const char* slotClassName(const epi_CommonDCR& dcrA, uint32 slotA) {
  const ebs_Object* object = slotObject(dcrA, slotA);
  return object == nullptr ? "NULL" : object->pid().name();
}

// The grey image of the read-back: epi_MAIN_BYTE_IMAGE, else
// epi_TOOLKIT_IMAGE; neither, or an image of another class, is refused.
const eim_ByteImage& grayImage(const epi_CommonDCR& dcrA, const char* signatureA) {
  // Only the presence of the main slot decides which slot is used. A main slot holding another
  // class is refused; there is no fallback to the toolkit slot in that case. The dynamic_cast
  // turns a foreign class, such as an eim_UVByteImage, into null, so it is refused like an absent
  // image.
  const uint32 slot = dcrA.contains(epi_MAIN_BYTE_IMAGE) ? epi_MAIN_BYTE_IMAGE
                                                         : epi_TOOLKIT_IMAGE;
  const eim_ByteImage* image =
      dcrA.contains(slot) ? dynamic_cast<const eim_ByteImage*>(slotObject(dcrA, slot)) : nullptr;
  if (image == nullptr) throw vtk_Error("%s: data carrier does not contain proper image", signatureA);
  return *image;
}

// The pre-template in epi_PRE_CUE, or the refusal naming what the slot
// holds (formatA takes the signature and the class name).
const evc_PreCue& preCue(const epi_CommonDCR& dcrA, const char* formatA, const char* signatureA) {
  const auto* cue = dynamic_cast<const evc_PreCue*>(slotObject(dcrA, epi_PRE_CUE));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The non-literal-format warning is silenced around this throw because the format text is a
  // parameter. Callers pass formats with two %s, for the signature and the class name, which is
  // "NULL" for an empty slot.
  if (cue == nullptr) throw vtk_Error(formatA, signatureA, slotClassName(dcrA, epi_PRE_CUE));
#pragma GCC diagnostic pop
  return *cue;
}

void checkBufferSize(int bufferSizeA, int64 neededA) {
  // The int size is compared with a 64-bit need, and the refusal happens before any byte is
  // written. Example: a 2 x 2 image read as R, G, B needs 12 bytes, so a buffer of 11 is refused.
  if (bufferSizeA < neededA) {
    throw vtk_Error("%s:\nBuffer size (%i) too small. %i bytes required.\n", kGetImage, bufferSizeA,
                    static_cast<int>(neededA));
  }
}

// A loaded image of the type, put into the carrier after the detection
// reset. A file that cannot be read leaves the carrier as it was.
void readInto(epi_CommonDCR& dcrA, const char* fileA, eim_ImageType typeA) {
  ebs_ObjectPtr loaded;
  loaded.load(fileA);
  eim_ImagePtr image;
  image.create(typeA);
  *image = *loaded;
  // The reset happens only after the file has loaded and been converted into the requested image
  // class. A file that cannot be read therefore throws first and keeps the old image and
  // per-detection slots.
  epi_CommonDCR::detectionReset(dcrA.slotSet());
  image >> dcrA;
}

}  // namespace

// Buffer checks apply only to the two packed types, and they run before the reset, so a bad buffer
// leaves the carrier unchanged. Any other type passes here, the reset runs, and the refusal at the
// end comes after the per-detection slots are gone.
void vtk_DCR::putImage(const void* bufferPtrA, uint32 widthA, uint32 heightA, vtk_ImageType typeA,
                       uint32 rowStrideA) {
  vtk_convertErrors(vtk_PLAIN, kPutImage, [&] {
    if (typeA == vtk_GRAY_BYTE || typeA == vtk_RGB_BYTE) {
      checkPackedBuffer(bufferPtrA, widthA, heightA, rowStrideA, typeA == vtk_GRAY_BYTE ? 1 : 3,
                        kPutImage);
    }
    // Clearing the per-detection slots before writing keeps results of an earlier image, such as
    // its pose, from being read alongside the new one.
    epi_CommonDCR::detectionReset(dcrPtrE->slotSet());
    if (typeA == vtk_GRAY_BYTE) {
      // A grey image has no colour, so any old chroma plane is removed. Otherwise getImage would
      // combine it with the new luminance, or refuse it for a size mismatch.
      dcrPtrE->remove(epi_MAIN_UV_IMAGE);
      eim_ByteImage& image = byteImageSlot(*dcrPtrE, widthA, heightA);
      const uint8* source = static_cast<const uint8*>(bufferPtrA);
      // A stride equal to the width is packed too, so one copy of width x height bytes serves both
      // cases; an empty image skips memcpy. Otherwise each row copies widthA bytes from y x
      // rowStrideA to y x widthA. For width 3 and stride 4, that takes bytes 0-2 and 4-6.
      if (rowStrideA == 0 || rowStrideA == widthA) {
        if (image.size() > 0) memcpy(image.pixels(), source, static_cast<size_t>(image.size()));
      } else {
        for (uint32 y = 0; y < heightA; ++y) {
          memcpy(image.pixels() + static_cast<int64>(y) * widthA,
                 source + static_cast<int64>(y) * rowStrideA, widthA);
        }
      }
    } else if (typeA == vtk_RGB_BYTE) {
      // Colour is stored as a luminance image plus a full-size chroma image in the main slots.
      // Each pixel has one chroma sample at the same packed index, which getImage relies on when
      // it converts back.
      eim_ByteImage& luminance = byteImageSlot(*dcrPtrE, widthA, heightA);
      auto& chroma =
          static_cast<eim_UVByteImage&>(dcrPtrE->set(epi_MAIN_UV_IMAGE, eim_UVByteImage().pid()));
      chroma.size(static_cast<int32>(widthA), static_cast<int32>(heightA));
      forEachRgbPixel(bufferPtrA, widthA, heightA, rowStrideA,
                      [&](const ebs_RGBByte& rgbA, int64 indexA) {
                        luminance.pixels()[indexA] = eim_rgbToY(rgbA);
                        chroma.pixels()[indexA] = eim_rgbToUV(rgbA);
                      });
    } else {
      throw vtk_Error("%s:\ninvalid type value '%i'", kPutImage, static_cast<int>(typeA));
    }
    // Approval is set only after the pixels are in place, so any refusal above leaves the approval
    // as it was.
    dcrPtrE->ready(true);
  });
}

void vtk_DCR::putGrayByteImage(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                               uint32 rowStrideA) {
  // Uses the same checks, slots and error signature as putImage with vtk_GRAY_BYTE.
  putImage(bufferPtrA, widthA, heightA, vtk_GRAY_BYTE, rowStrideA);
}

void vtk_DCR::putRGBInGrayscaleImage(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                                     uint32 rowStrideA) {
  vtk_convertErrors(vtk_PLAIN, kPutRGBInGray, [&] {
    // Runs the same buffer checks as the colour put, with three bytes per pixel, but writes only
    // the luminance slot. A chroma slot present from before is not removed here and stays beside
    // the new luminance.
    checkPackedBuffer(bufferPtrA, widthA, heightA, rowStrideA, 3, kPutRGBInGray);
    epi_CommonDCR::detectionReset(dcrPtrE->slotSet());
    eim_ByteImage& luminance = byteImageSlot(*dcrPtrE, widthA, heightA);
    forEachRgbPixel(bufferPtrA, widthA, heightA, rowStrideA,
                    [&](const ebs_RGBByte& rgbA, int64 indexA) {
                      luminance.pixels()[indexA] = eim_rgbToY(rgbA);
                    });
    dcrPtrE->ready(true);
  });
}

void vtk_DCR::putImage(int widtA, int heightA, const void* yBufferPtrA, int yPixelStrideA,
                       int yRowStrideA, const void* uBufferPtrA, int uPixelStrideA,
                       int uRowStrideA, const void* vBufferPtrA, int vPixelStrideA,
                       int vRowStrideA, vtk_ImageType typeA) {
  vtk_convertErrors(vtk_PLAIN, kPutPlanes, [&] {
    // Sides that are not positive are refused before the reset. The size limit counts three bytes
    // per pixel, so 50,000 x 50,000 (2.5e9 pixels, above 715,827,882) is refused while the
    // per-detection slots are still present.
    if (widtA <= 0 || heightA <= 0) {
      throw vtk_Error("%s:\nwidtA (%i) and heightA (%i) must be positive", kPutPlanes, widtA,
                      heightA);
    }
    checkImageSize(widtA, heightA, 3, kPutPlanes);
    // Any refusal raised inside the carrier's own putImage, such as a null plane or odd 4:2:0
    // sides, comes after this reset. The per-detection slots are therefore already gone when it
    // arrives.
    epi_CommonDCR::detectionReset(dcrPtrE->slotSet());
    // The toolkit's layout values 3 to 6 are cast straight into the carrier's format type, so both
    // enumerations have to keep the same numbers.
    dcrPtrE->putImage(widtA, heightA, static_cast<const uint8*>(yBufferPtrA), yPixelStrideA,
                      yRowStrideA, static_cast<const uint8*>(uBufferPtrA), uPixelStrideA,
                      uRowStrideA, static_cast<const uint8*>(vBufferPtrA), vPixelStrideA,
                      vRowStrideA, static_cast<epi_ImageFormatType>(typeA));
    dcrPtrE->ready(true);
  });
}

void vtk_DCR::readGrayByteImage(const char* fileA) {
  // Differs from readImage only in the image class the loaded file is converted to before it is
  // put.
  vtk_convertErrors(vtk_PLAIN, "void vtk_DCR::readGrayByteImage( const char* fileA )",
                    [&] { readInto(*dcrPtrE, fileA, eim_BYTE_IMAGE); });
}

void vtk_DCR::readImage(const char* fileA) {
  vtk_convertErrors(vtk_PLAIN, "void vtk_DCR::readImage( const char* fileA )",
                    [&] { readInto(*dcrPtrE, fileA, eim_RGB_BYTE_IMAGE); });
}

int32 vtk_DCR::imageWidth() const {
  static const char kSignature[] = "int32 vtk_DCR::imageWidth() const";
  // grayImage takes the main luminance slot, else the toolkit slot, and its refusal carries this
  // signature.
  return vtk_convertErrors(vtk_PLAIN, kSignature,
                           [&] { return grayImage(*dcrPtrE, kSignature).width(); });
}

int32 vtk_DCR::imageHeight() const {
  static const char kSignature[] = "int32 vtk_DCR::imageHeight() const";
  return vtk_convertErrors(vtk_PLAIN, kSignature,
                           [&] { return grayImage(*dcrPtrE, kSignature).height(); });
}

uint32 vtk_DCR::getGrayByteImage(void* bufferPtrA, uint32 bufferSizeA) {
  static const char kSignature[] =
      "uint32 vtk_DCR::getGrayByteImage( void* bufferPtrA, uint32 bufferSizeA )";
  return vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    const eim_ByteImage& image = grayImage(*dcrPtrE, kSignature);
    // The copy is cut to the smaller of the buffer and the image, with no error for a short
    // buffer. A 6-pixel image into a 4-byte buffer copies 4 bytes and returns 4; size() counts
    // pixels of one byte each.
    const uint32 count = std::min(bufferSizeA, static_cast<uint32>(image.size()));
    if (count > 0) memcpy(bufferPtrA, image.pixels(), count);
    return count;
  });
}

int vtk_DCR::imageSize(vtk_ImageType typeA, int* widthPtrA, int* heightPtrA) const {
  // Under vtk_INTERNAL the ert_Error thrown below reaches the caller as "Internal Error" followed
  // by the ert_Error text, as the test shows. The vtk_Error refusals keep their own text.
  return vtk_convertErrors(vtk_INTERNAL, kImageSize, [&] {
    int width = 0;
    int height = 0;
    // The luminance slot takes precedence over a pre-template. Only the sides are read; no pixels
    // are converted.
    if (dcrPtrE->contains(epi_MAIN_BYTE_IMAGE)) {
      const auto* image = dynamic_cast<const eim_ByteImage*>(slotObject(*dcrPtrE, epi_MAIN_BYTE_IMAGE));
      if (image == nullptr) {
        throw ert_Error("%s:\ndata carrier contains invalid image (%s)", kImageSize,
                        slotClassName(*dcrPtrE, epi_MAIN_BYTE_IMAGE));
      }
      width = image->width();
      height = image->height();
    } else if (dcrPtrE->contains(epi_PRE_CUE)) {
      const evc_PreCue& cue =
          preCue(*dcrPtrE, "%s:\ndata carrier contains invalid pretremplate (%s)", kImageSize);
      width = cue.width();
      height = cue.height();
    } else {
      throw vtk_Error("%s:\ndata carrier contains no image or pretemplate", kImageSize);
    }
    // The sides are written before the type is checked, so an invalid type still fills them. The
    // result is w x h for grey and 3 w h for R, G, B; for example, 6 x 4 gives 24 and 72.
    if (widthPtrA != nullptr) *widthPtrA = width;
    if (heightPtrA != nullptr) *heightPtrA = height;
    if (typeA == vtk_RGB_BYTE) return 3 * width * height;
    if (typeA == vtk_GRAY_BYTE) return width * height;
    throw vtk_Error("%s:\nInvalid typeA (%i). Use vtk_GRAY_BYTE or vtk_RGB_BYTE", kImageSize,
                    static_cast<int>(typeA));
  });
}

void vtk_DCR::getImage(vtk_ImageType typeA, int* widthPtrA, int* heightPtrA, void* bufferPtrA,
                       int bufferSizeA) const {
  vtk_convertErrors(vtk_INTERNAL, kGetImage, [&] {
    // Without a luminance slot, the pixels come from the pre-template, converted into a temporary
    // image of the requested kind.
    if (!dcrPtrE->contains(epi_MAIN_BYTE_IMAGE)) {
      if (!dcrPtrE->contains(epi_PRE_CUE)) {
        throw vtk_Error("%s:\ndata carrier contains no image or pretemplate", kGetImage);
      }
      const evc_PreCue& cue =
          preCue(*dcrPtrE, "%s:\ndata carrier contains invalid pretremplate (%s)\n", kGetImage);
      const int64 pixels = static_cast<int64>(cue.width()) * cue.height();
      if (typeA == vtk_RGB_BYTE) {
        // The buffer is checked against the pre-template's sides before converting. At most that
        // many pixels are copied even if the converted image is larger.
        checkBufferSize(bufferSizeA, 3 * pixels);
        eim_RGBByteImage colour;
        cue.getRGBByteImage(colour);
        const int64 count = std::min<int64>(colour.size(), pixels);
        if (count > 0) memcpy(bufferPtrA, colour.pixels(), 3 * static_cast<size_t>(count));
      } else if (typeA == vtk_GRAY_BYTE) {
        checkBufferSize(bufferSizeA, pixels);
        eim_ByteImage gray;
        cue.getByteImage(gray);
        const int64 count = std::min<int64>(gray.size(), pixels);
        if (count > 0) memcpy(bufferPtrA, gray.pixels(), static_cast<size_t>(count));
      } else {
        throw vtk_Error("%s:\nInvalid typeA (%i). Use vtk_GRAY_BYTE or vtk_RGB_BYTE\n", kGetImage,
                        static_cast<int>(typeA));
      }
      if (widthPtrA != nullptr) *widthPtrA = cue.width();
      if (heightPtrA != nullptr) *heightPtrA = cue.height();
      return;
    }
    // A main slot holding another class is refused here as a plain vtk_Error, whereas imageSize
    // reports the same case as an internal error.
    const auto* luminance =
        dynamic_cast<const eim_ByteImage*>(slotObject(*dcrPtrE, epi_MAIN_BYTE_IMAGE));
    if (luminance == nullptr) {
      throw vtk_Error("%s:\nData carrier contains invalid y-image (%s).\n", kGetImage,
                      slotClassName(*dcrPtrE, epi_MAIN_BYTE_IMAGE));
    }
    const eim_UVByteImage* chroma = nullptr;
    if (dcrPtrE->contains(epi_MAIN_UV_IMAGE)) {
      chroma = dynamic_cast<const eim_UVByteImage*>(slotObject(*dcrPtrE, epi_MAIN_UV_IMAGE));
      if (chroma == nullptr) {
        throw vtk_Error("%s:\nData carrier contains invalid uv-image (%s).\n", kGetImage,
                        slotClassName(*dcrPtrE, epi_MAIN_UV_IMAGE));
      }
      // The chroma plane is checked whenever it is present, even for a grey read. The colour loop
      // indexes both planes with the same pixel index.
      if (chroma->width() != luminance->width() || chroma->height() != luminance->height()) {
        throw vtk_Error("%s:\nSize mismatch between y-image and uv-image.\n", kGetImage);
      }
    }
    const int64 pixels = static_cast<int64>(luminance->width()) * luminance->height();
    uint8* out = static_cast<uint8*>(bufferPtrA);
    if (typeA == vtk_GRAY_BYTE) {
      checkBufferSize(bufferSizeA, pixels);
      if (pixels > 0) memcpy(out, luminance->pixels(), static_cast<size_t>(pixels));
    } else if (typeA == vtk_RGB_BYTE) {
      checkBufferSize(bufferSizeA, 3 * pixels);
      for (int64 i = 0; i < pixels; ++i, out += 3) {
        const uint8 y = luminance->pixels()[i];
        // Without chroma, each pixel comes back as equal R, G and B, so a grey-only carrier reads
        // as grey triples.
        const ebs_RGBByte rgb =
            chroma != nullptr ? eim_yuvToRgb(y, chroma->pixels()[i]) : ebs_RGBByte(y, y, y);
        out[0] = rgb.rE;
        out[1] = rgb.gE;
        out[2] = rgb.bE;
      }
    } else {
      throw vtk_Error("%s:\nInvalid typeA (%i). Use vtk_GRAY_BYTE or vtk_RGB_BYTE.\n", kGetImage,
                      static_cast<int>(typeA));
    }
    // The sides are written only after the pixels were copied, so any refusal leaves the outputs
    // untouched.
    if (widthPtrA != nullptr) *widthPtrA = luminance->width();
    if (heightPtrA != nullptr) *heightPtrA = luminance->height();
  });
}
