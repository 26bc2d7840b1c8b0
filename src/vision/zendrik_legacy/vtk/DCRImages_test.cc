// The carrier handle's image puts (grey, R, G, B, camera planes, files) and
// the image read-back, with the refusals of bad buffers.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace dcr_images_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every refusal text of the packed putImage starts with this: the error class, the signature and
// ":\n". Each case appends its own message.
const char kPutImage[] =
    "vtk_Error void vtk_DCR::putImage( const void* bufferPtrA, uint32 widthA, uint32 heightA, "
    "vtk_ImageType typeA, uint32 rowStrideA ):\n";

// Reads the main luminance slot as an eim_ByteImage and lists its pixels, so expectations can be
// plain integer lists.
std::vector<int> grayOf(const vtk_DCR& dcrA) {
  return eim_pixelsOf(static_cast<const eim_ByteImage&>(dcrA.dcr().image(epi_MAIN_BYTE_IMAGE)));
}

// A carrier holding a per-detection slot, to see whether a put cleared it.
void plantPose(vtk_DCR& dcrA) { dcrA.dcr().set(epi_POSE_INFO, ebs_FloatArr()); }

class ToolkitImageTest : public testing::Test {
 protected:
  // vtk_init runs once for the whole suite, before the first test.
  static void SetUpTestSuite() { vtk_init(); }
};

TEST_F(ToolkitImageTest, ColourPixelsGoInAsLuminanceAndChromaAndComeBack) {
  // Y, U, V and the colour that comes back, worked out from the 16.16
  // weights by hand: red's V is clamped from 285.
  struct Case {
    uint8 r, g, b;
    int y, u, v;
    int rBack, gBack, bBack;
  };
  // Each row gives R, G, B in, then the expected luminance, U and V, then the colour getImage
  // returns. The grey levels 0, 128 and 255 keep U and V at 128 and come back exact; pure red does
  // not come back as it went in.
  const Case cases[] = {{255, 0, 0, 76, 91, 255, 220, 17, 0},
                        {255, 255, 255, 255, 128, 128, 255, 255, 255},
                        {0, 0, 0, 0, 128, 128, 0, 0, 0},
                        {128, 128, 128, 128, 128, 128, 128, 128, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.r} << "," << int{c.g} << "," << int{c.b});
    // One pixel in a row of 5 bytes: the two padding bytes are skipped.
    const uint8 buffer[] = {c.r, c.g, c.b, 99, 99};
    vtk_DCR dcr;
    // The planted pose slot must be gone after the put, which shows the detection reset ran.
    plantPose(dcr);
    dcr.putImage(buffer, 1, 1, vtk_RGB_BYTE, 5);
    EXPECT_TRUE(dcr.approved());
    EXPECT_FALSE(dcr.dcr().contains(epi_POSE_INFO));
    EXPECT_THAT(grayOf(dcr), ElementsAre(c.y));
    const auto& chroma = static_cast<const eim_UVByteImage&>(dcr.dcr().image(epi_MAIN_UV_IMAGE));
    EXPECT_EQ(chroma.pixels()[0].uE, c.u);
    EXPECT_EQ(chroma.pixels()[0].vE, c.v);
    uint8 back[3] = {};
    int width = 0;
    int height = 0;
    // A 1 x 1 image read as R, G, B is 3 bytes. imageSize fills the sides, and getImage fills them
    // again.
    EXPECT_EQ(dcr.imageSize(vtk_RGB_BYTE, &width, &height), 3);
    dcr.getImage(vtk_RGB_BYTE, &width, &height, back, 3);
    EXPECT_THAT(back, ElementsAre(c.rBack, c.gBack, c.bBack));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
  }
}

TEST_F(ToolkitImageTest, GrayPutsHonourTheRowStride) {
  const uint8 packed[] = {1, 2, 3, 4, 5, 6};
  const uint8 padded[] = {1, 2, 3, 9, 4, 5, 6, 9};
  // Stride 0 and stride 3 (equal to the width) both take the single-copy path. The padded buffer
  // below uses stride 4, takes the row-by-row path and drops each row's trailing 9.
  for (uint32 stride : {0u, 3u}) {
    vtk_DCR dcr;
    dcr.putGrayByteImage(packed, 3, 2, stride);
    EXPECT_THAT(grayOf(dcr), ElementsAre(1, 2, 3, 4, 5, 6));
  }
  vtk_DCR dcr;
  dcr.putImage(padded, 3, 2, vtk_GRAY_BYTE, 4);
  EXPECT_THAT(grayOf(dcr), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_FALSE(dcr.dcr().contains(epi_MAIN_UV_IMAGE));
  EXPECT_EQ(dcr.imageWidth(), 3);
  EXPECT_EQ(dcr.imageHeight(), 2);
  uint8 out[4] = {};
  // The buffer holds 4 of the 6 pixels; the copy is cut without error and returns 4.
  EXPECT_EQ(dcr.getGrayByteImage(out, 4), 4u);
  EXPECT_THAT(out, ElementsAre(1, 2, 3, 4));

  // (10, 20, 30) has luminance 18; the grey form of a colour image keeps
  // no chroma.
  const uint8 rgb[] = {10, 20, 30, 10, 20, 30};
  vtk_DCR gray;
  gray.putRGBInGrayscaleImage(rgb, 2, 1, 0);
  EXPECT_THAT(grayOf(gray), ElementsAre(18, 18));
  EXPECT_FALSE(gray.dcr().contains(epi_MAIN_UV_IMAGE));
  EXPECT_TRUE(gray.approved());
  uint8 back[6] = {};
  // With no chroma slot, the R, G, B read-back repeats each luminance three times.
  gray.getImage(vtk_RGB_BYTE, nullptr, nullptr, back, 6);
  EXPECT_THAT(back, ElementsAre(18, 18, 18, 18, 18, 18));
}

TEST_F(ToolkitImageTest, BadBuffersAreRefusedBeforeTheCarrierChanges) {
  const uint8 pixel[4] = {};
  struct Case {
    const void* buffer;
    uint32 width, height, stride;
    vtk_ImageType type;
    const char* message;
  };
  // Each case fails one check: stride 3 below width 4; stride 5 below 2 x 3 = 6; a null buffer;
  // width 2,147,483,648 with height 0, whose zero product alone would pass; 50,000 squared is
  // 2.5e9 grey bytes; 715,827,883 R, G, B pixels is above 2,147,483,647 / 3; and a stride one
  // short of 46,340.
  const Case cases[] = {
      {pixel, 4, 1, 3, vtk_GRAY_BYTE, "rowStrideA (3) is smaller than a row of 4 bytes"},
      {pixel, 2, 1, 5, vtk_RGB_BYTE, "rowStrideA (5) is smaller than a row of 6 bytes"},
      {nullptr, 1, 1, 0, vtk_GRAY_BYTE, "bufferPtrA == NULL"},
      {pixel, 0x80000000u, 0, 0, vtk_GRAY_BYTE,
       "widthA (2147483648) or heightA (0) exceeds 2147483647"},
      {pixel, 50000, 50000, 0, vtk_GRAY_BYTE,
       "Image is too large.\nImages bigger than 2 Gigabytes are currently not supported by the "
       "SDK."},
      {pixel, 715827883, 1, 0, vtk_RGB_BYTE, "Image is too large."},
      // 46,340 squared passes the size limit: the stride is what fails.
      {pixel, 46340, 46340, 46339, vtk_GRAY_BYTE, "rowStrideA (46339) is smaller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    vtk_DCR dcr;
    plantPose(dcr);
    EXPECT_THAT(vtk_errorOf([&] { dcr.putImage(c.buffer, c.width, c.height, c.type, c.stride); }),
                HasSubstr(std::string(kPutImage) + c.message));
    // The refusal came before the reset and before any image slot changed: the pose is still
    // there, no luminance slot exists and approval is unchanged.
    EXPECT_TRUE(dcr.dcr().contains(epi_POSE_INFO));
    EXPECT_FALSE(dcr.dcr().contains(epi_MAIN_BYTE_IMAGE));
    EXPECT_FALSE(dcr.approved());
  }
  vtk_DCR dcr;
  EXPECT_THAT(vtk_errorOf([&] { dcr.putRGBInGrayscaleImage(pixel, 2, 1, 4); }),
              HasSubstr("rowStrideA (4) is smaller than a row of 6 bytes"));

  // An unknown type is refused after the per-detection slots are gone.
  plantPose(dcr);
  // An unknown type passes the packed checks, so the reset has already run when the type is
  // refused.
  EXPECT_EQ(vtk_errorOf([&] { dcr.putImage(pixel, 1, 1, static_cast<vtk_ImageType>(7), 0); }),
            std::string(kPutImage) + "invalid type value '7'");
  EXPECT_FALSE(dcr.dcr().contains(epi_POSE_INFO));
}

TEST_F(ToolkitImageTest, CameraPlanesGoInAtFullChromaResolution) {
  // A 2 x 2 image: 4:2:0 planes with one chroma sample and 4:4:4 planes
  // with a sample per pixel.
  const uint8 yPlane[] = {10, 20, 30, 40};
  const uint8 u[] = {100};
  const uint8 v[] = {200};
  const uint8 u444[] = {1, 2, 3, 4};
  const uint8 v444[] = {5, 6, 7, 8};
  struct Case {
    const uint8* u;
    int uPixel;
    const uint8* v;
    int vPixel;
    int chromaRow;
    vtk_ImageType type;
    std::vector<int> us, vs;
  };
  // In the 4:2:0 case, one U and one V sample with row stride 1 cover the 2 x 2 image and are
  // repeated to all four pixels. The 4:4:4 case has one sample per pixel, with rows of 2.
  const Case cases[] = {
      {u, 1, v, 1, 1, vtk_YUV_420_888_NATIVE, {100, 100, 100, 100}, {200, 200, 200, 200}},
      {u444, 1, v444, 1, 2, vtk_YUV_444_888_NATIVE, {1, 2, 3, 4}, {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    vtk_DCR dcr;
    dcr.putImage(2, 2, yPlane, 1, 2, c.u, c.uPixel, c.chromaRow, c.v, c.vPixel, c.chromaRow,
                 c.type);
    EXPECT_TRUE(dcr.approved());
    EXPECT_THAT(grayOf(dcr), ElementsAre(10, 20, 30, 40));
    const auto& chroma = static_cast<const eim_UVByteImage&>(dcr.dcr().image(epi_MAIN_UV_IMAGE));
    std::vector<int> us, vs;
    for (int i = 0; i < 4; ++i) {
      us.push_back(chroma.pixels()[i].uE);
      vs.push_back(chroma.pixels()[i].vE);
    }
    EXPECT_EQ(us, c.us);
    EXPECT_EQ(vs, c.vs);
  }

  vtk_DCR dcr;
  plantPose(dcr);
  // These refusals come from the carrier's plane put: an odd width of 3 for 4:2:0, a null U plane,
  // and a Y pixel stride of 0.
  EXPECT_THAT(vtk_errorOf([&] {
                const uint8 wide[6] = {};
                dcr.putImage(3, 2, wide, 1, 3, u, 1, 1, v, 1, 1, vtk_YUV_420_888_NATIVE);
              }),
              HasSubstr("widthA or heightA must be multiple of 2 for format YUV_420"));
  EXPECT_THAT(vtk_errorOf([&] {
                dcr.putImage(2, 2, yPlane, 1, 2, nullptr, 1, 1, v, 1, 1, vtk_YUV_420_888_NATIVE);
              }),
              HasSubstr("uBufferPtrA == NULL"));
  EXPECT_THAT(vtk_errorOf([&] {
                dcr.putImage(2, 2, yPlane, 0, 2, u, 1, 1, v, 1, 1, vtk_YUV_420_888_NATIVE);
              }),
              HasSubstr("yPixelStrideA = 0 must be at least 1"));
  // Too large and negative sizes are refused before the reset.
  plantPose(dcr);
  // A side of -2 fails the positivity check, and 50,000 squared exceeds 2,147,483,647 / 3. Both
  // are refused before the reset, so the planted pose survives each call.
  for (int side : {-2, 50000}) {
    EXPECT_THAT(vtk_errorOf([&] {
                  dcr.putImage(side, side, yPlane, 1, 2, u, 1, 1, v, 1, 1,
                               vtk_YUV_420_888_NATIVE);
                }),
                HasSubstr("vtk_Error void vtk_DCR::putImage( int widtA"));
    EXPECT_TRUE(dcr.dcr().contains(epi_POSE_INFO));
  }
}

TEST_F(ToolkitImageTest, ReadBackRefusesMissingOrForeignImages) {
  vtk_DCR dcr;
  // An empty carrier has neither luminance nor toolkit slot for imageWidth, and neither image nor
  // pre-template for getImage.
  EXPECT_EQ(vtk_errorOf([&] { dcr.imageWidth(); }),
            "vtk_Error int32 vtk_DCR::imageWidth() const: data carrier does not contain proper "
            "image");
  EXPECT_EQ(vtk_errorOf([&] { dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, nullptr, 0); }),
            "vtk_Error void vtk_DCR::getImage( vtk_ImageType typeA, int* widthPtrA, int* "
            "heightPtrA, void* bufferPtrA, int bufferSizeA ) const:\ndata carrier contains no "
            "image or pretemplate");
  // A pre-template slot holding something else.
  dcr.dcr().set(epi_PRE_CUE, ebs_IntObj(1));
  // Both calls name the foreign class found in the pre-template slot; the getImage text ends with
  // an extra newline.
  EXPECT_THAT(vtk_errorOf([&] { dcr.imageSize(vtk_GRAY_BYTE, nullptr, nullptr); }),
              HasSubstr(":\ndata carrier contains invalid pretremplate (ebs_IntObj)"));
  EXPECT_THAT(vtk_errorOf([&] { dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, nullptr, 0); }),
              HasSubstr(":\ndata carrier contains invalid pretremplate (ebs_IntObj)\n"));
  dcr.dcr().remove(epi_PRE_CUE);
  // A chroma image in the toolkit image slot is not a grey image.
  dcr.dcr().set(epi_TOOLKIT_IMAGE, eim_UVByteImage(2, 2, false));
  // The lookup falls back to the toolkit slot, where the dynamic_cast rejects the chroma image.
  EXPECT_THAT(vtk_errorOf([&] { dcr.imageHeight(); }),
              HasSubstr("data carrier does not contain proper image"));
  uint8 buffer[4] = {};
  EXPECT_THAT(vtk_errorOf([&] { dcr.getGrayByteImage(buffer, 4); }),
              HasSubstr("data carrier does not contain proper image"));

  // A luminance slot of another class is an internal error of imageSize.
  dcr.dcr().set(epi_MAIN_BYTE_IMAGE, eim_UVByteImage(2, 2, false));
  // The ert_Error from imageSize is wrapped as vtk_INTERNAL. The message is the vtk_Error text,
  // then "Internal Error", then the ert_Error with the same signature.
  EXPECT_EQ(vtk_errorOf([&] { dcr.imageSize(vtk_GRAY_BYTE, nullptr, nullptr); }),
            "vtk_Error int vtk_DCR::imageSize( vtk_ImageType typeA, int* widthPtrA, int* "
            "heightPtrA ) const:\nInternal Error\nert_Error int vtk_DCR::imageSize( vtk_ImageType "
            "typeA, int* widthPtrA, int* heightPtrA ) const:\ndata carrier contains invalid image "
            "(eim_UVByteImage)");

  // One byte short: the needed size is named and nothing is written.
  const uint8 pixels[] = {1, 2, 3, 4};
  // A 2 x 2 grey image read as R, G, B needs 12 bytes, one more than the buffer offered below.
  dcr.putGrayByteImage(pixels, 2, 2, 0);
  uint8 out[12];
  // Filling the buffer with 77 shows that the refused call wrote nothing.
  std::fill(out, out + 12, 77);
  EXPECT_THAT(vtk_errorOf([&] { dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, out, 11); }),
              HasSubstr(":\nBuffer size (11) too small. 12 bytes required.\n"));
  EXPECT_EQ(out[0], 77);
  int width = 0;
  // Type 3 is a plane layout that imageSize does not size. The width is written before the
  // refusal, so it reads 2.
  EXPECT_THAT(vtk_errorOf([&] { dcr.imageSize(static_cast<vtk_ImageType>(3), &width, nullptr); }),
              HasSubstr("Invalid typeA (3). Use vtk_GRAY_BYTE or vtk_RGB_BYTE"));
  EXPECT_EQ(width, 2);
  // A chroma plane of another size is refused whatever the type asked.
  dcr.dcr().set(epi_MAIN_UV_IMAGE, eim_UVByteImage(1, 1, false));
  // A 1 x 1 chroma plane beside 2 x 2 luminance is refused even though only grey is asked for.
  EXPECT_THAT(vtk_errorOf([&] { dcr.getImage(vtk_GRAY_BYTE, nullptr, nullptr, out, 12); }),
              HasSubstr("Size mismatch between y-image and uv-image.\n"));
}

TEST_F(ToolkitImageTest, ImageFilesAreReadIntoTheCarrier) {
  char pattern[] = "/tmp/vtk_images_XXXXXX";
  // mkdtemp makes a fresh directory under /tmp for the image files; it is removed at the end.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Writes a 2 x 1 grey file with pixels 7 and 9 and a 1 x 1 pure red colour file, both in binary
  // form.
  eim_testGray(2, 1, {7, 9}).write((dir + "/gray.bim").c_str(), esm_IO_BINARY);
  eim_RGBByteImage colour(1, 1, false);
  colour.pixels()[0] = ebs_RGBByte(255, 0, 0);
  colour.write((dir + "/red.cim").c_str(), esm_IO_BINARY);

  vtk_DCR dcr;
  plantPose(dcr);
  // Reading a file clears the per-detection slots and approves the carrier, as the buffer puts do.
  dcr.readGrayByteImage((dir + "/gray.bim").c_str());
  EXPECT_THAT(grayOf(dcr), ElementsAre(7, 9));
  EXPECT_FALSE(dcr.dcr().contains(epi_POSE_INFO));
  EXPECT_TRUE(dcr.approved());

  dcr.readImage((dir + "/red.cim").c_str());
  uint8 back[3] = {};
  dcr.getImage(vtk_RGB_BYTE, nullptr, nullptr, back, 3);
  // Red read from a file comes back as the same triple as red put from a buffer in the first test.
  EXPECT_THAT(back, ElementsAre(220, 17, 0));

  // A file that cannot be read leaves the carrier as it was.
  plantPose(dcr);
  // The load fails before the reset, so the pose stays and the luminance is still that of the red
  // image, 76.
  EXPECT_THAT(vtk_errorOf([&] { dcr.readGrayByteImage((dir + "/none.bim").c_str()); }),
              HasSubstr("vtk_Error void vtk_DCR::readGrayByteImage( const char* fileA ):\n"));
  EXPECT_TRUE(dcr.dcr().contains(epi_POSE_INFO));
  EXPECT_THAT(grayOf(dcr), ElementsAre(76));
  // Removes the temporary directory and asserts the shell command's exit status.
  ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
}  // namespace dcr_images_test
