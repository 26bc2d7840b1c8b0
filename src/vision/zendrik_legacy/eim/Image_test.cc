// The image interface and type codes, image pointers, the enumerations, the
// camera model, the acquisition record and the image module's registry.
#include <cmath>
#include <functional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/eim/Camera.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ImageInfo.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"

namespace {

using ::testing::HasSubstr;

// eim_init runs once before the suite's first test, ahead of any use of the module's class rows,
// eim_create or the type parsers.
class ImageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

// An image that implements only the pure operations; every optional one
// keeps the interface's base body.
class BareImage : public eim_Image {
 public:
  // It reports a fixed 3 x 2 image of 6 pixels; boundingBox() in the interface test is checked
  // against these sizes.
  void free() override {}
  int32 width() const override { return 3; }
  int32 height() const override { return 2; }
  bool ownData() const override { return false; }
  bool shrink() const override { return false; }
  int32 allocatedSize() const override { return 0; }
  int32 size() const override { return 6; }
  eim_ImageType imageType() const override { return eim_INT_IMAGE; }
  void size(int32, int32) override {}
  void shrink(bool) override {}
};

// A drawing target that draws nothing.
class NoGraphics : public egr_Graphics {
 public:
  // Only serves as the drawing target handed to paint(); every call on it does nothing.
  int32 width() const override { return 0; }
  int32 height() const override { return 0; }
  int32 color(int32, int32, int32) const override { return 0; }
  void drawPixel(int32, int32) const override {}
  void drawLine(int32, int32, int32, int32) const override {}
  void drawRect(int32, int32, int32, int32) const override {}
  void fillRect(int32, int32, int32, int32) const override {}
  void drawOval(int32, int32, int32, int32) const override {}
  void fillOval(int32, int32, int32, int32) const override {}
  void drawBall(int32, int32, int32) const override {}
  void drawMark(int32, int32, int32) const override {}
  void drawText(int32, int32, const char*) const override {}
  void drawPolyline(const int32*, const int32*, int32) const override {}
  void drawBitmap(int32, int32, int32, int32, const egr_Bitmap&, int32, int32, int32,
                  int32) const override {}
};

// Prints valueA through the ebs_String operator<<, so a print error reaches the caller, as checked
// further down.
template <class T>
std::string nameOf(T valueA) {
  ebs_String text;
  text << valueA;
  return text.cStr();
}

TEST_F(ImageTest, TypeCodesPrintAndParseOnlyTheirNames) {
  // Starts from another value so the parse below visibly changes it.
  eim_ImageType type = eim_FLOAT_IMAGE;
  ebs_String("ByteImage") >> type;
  EXPECT_EQ(type, eim_BYTE_IMAGE);
  // This spelling parses, while the one-letter variant below is refused; the test pins both.
  ebs_String("StereoSeqmLCByteImage") >> type;
  EXPECT_EQ(type, 521);
  // Parsing is exact: a change of case, of one letter or a trailing space each cause refusal.
  for (const char* wrong : {"byteimage", "StereoSegmLCByteImage", "ByteImage "}) {
    EXPECT_EQ(ebs_errorOf([&] { ebs_String(wrong) >> type; }),
              std::string("ert_Error const ebs_String& operator>>( const ebs_String& stringA, "
                          "eim_ImageType& imageTypeA ): could not parse '") +
                  wrong + "'");
  }
  // Failed parses leave the target at its last value.
  EXPECT_EQ(type, 521);
  // Printing an undefined code raises and leaves the string's old text in place.
  for (int32 code : {0, 12, 258, 1027}) {
    ebs_String text("kept");
    EXPECT_EQ(ebs_errorOf([&] { text << static_cast<eim_ImageType>(code); }),
              "ert_Error ebs_String& operator<<( ebs_String& stringA, eim_ImageType imageTypeA ): "
              "undefined image type")
        << code;
    EXPECT_STREQ(text.cStr(), "kept");
  }
  // Codes print as their names both through << and through ebs_string().
  EXPECT_EQ(nameOf(static_cast<eim_ImageType>(769)), "StereoPyramidalByteImage");
  EXPECT_STREQ(ebs_string(static_cast<eim_ImageType>(1545)).cStr(),
               "StereoSegmLCByteImageSequence");
  esm_OutMemStream out(esm_IO_BINARY);
  out << eim_BYTE_IMAGE;
  // In binary mode the type is written as its bare name, nine bytes with no length or terminator,
  // as the full-size comparison shows.
  EXPECT_EQ(std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size())),
            "ByteImage");
  // 13 is the literal's length: two spaces, ten letters and a newline; the ASCII reader skips the
  // leading spaces.
  esm_InMemStream in("  ShortImage\n", 13, esm_IO_ASCII);
  in >> type;
  EXPECT_EQ(type, eim_SHORT_IMAGE);
}

TEST_F(ImageTest, EnumerationsRoundTripByName) {
  struct Case {
    std::string name;
    std::function<std::string()> print;
    std::function<void(const ebs_String&)> parse;
  };
  eim_PixelAvgType avg = eim_PixelAvgBackground;
  eim_StereoComponent component = eim_LeftImage;
  eim_CameraType camera = eim_CameraDetect;
  eim_CompressionType compression = eim_UNCOMPRESSED;
  // Compression names keep the eim_ prefix, while the other enumerations print without one.
  EXPECT_EQ(nameOf(eim_PixelAvgNodes), "PixelAvgNodes");
  EXPECT_EQ(nameOf(eim_RightImage), "RightImage");
  EXPECT_EQ(nameOf(eim_StereoSonySetup1), "StereoSonySetup1");
  EXPECT_STREQ(eim_string(eim_4x4_PATCH).cStr(), "eim_4x4_PATCH");
  EXPECT_STREQ(ebs_string(eim_PixelAvgBackground).cStr(), "PixelAvgBackground");
  // Camera type values 0 to 3 each round-trip through eim_string and the parser.
  for (int32 value = 0; value < 4; ++value) {
    ebs_String(eim_string(static_cast<eim_CameraType>(value))) >> camera;
    EXPECT_EQ(camera, value);
  }
  // Values are separated by explicit spaces because the reader splits tokens at whitespace.
  esm_OutMemStream out(esm_IO_ASCII);
  out << eim_4x4_PATCH;
  out.write(" ");
  out << eim_PixelAvgNodes;
  out.write(" ");
  out << eim_LeftImage;
  std::string text(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
  EXPECT_EQ(text, "eim_4x4_PATCH PixelAvgNodes LeftImage");
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  in >> compression >> avg >> component;
  EXPECT_EQ(compression, eim_4x4_PATCH);
  EXPECT_EQ(avg, eim_PixelAvgNodes);
  EXPECT_EQ(component, eim_LeftImage);

  // A refused parse leaves avg at the value read above.
  EXPECT_EQ(ebs_errorOf([&] { ebs_String("pixelavgnodes") >> avg; }),
            "ert_Error const ebs_String& operator>>( const ebs_String& stringA, eim_PixelAvgType& "
            "pixelAvgTypeA ): could not parse 'pixelavgnodes'");
  EXPECT_EQ(avg, eim_PixelAvgNodes);
  // Code 0 is undefined for both stereo components and compression types.
  EXPECT_THAT(ebs_errorOf([] { nameOf(static_cast<eim_StereoComponent>(0)); }),
              HasSubstr("undefined stereo component"));
  EXPECT_THAT(ebs_errorOf([] { eim_string(static_cast<eim_CompressionType>(0)); }),
              HasSubstr("undefined compression type"));
  // 17 is the text's length; the glued character becomes part of the token, which the message then
  // names whole.
  esm_InMemStream glued("eim_UNCOMPRESSEDx", 17, esm_IO_ASCII);
  EXPECT_THAT(ebs_errorOf([&] { glued >> compression; }), HasSubstr("'eim_UNCOMPRESSEDx'"));
}

TEST_F(ImageTest, InterfaceBodiesNameTheOperationAndTheClass) {
  BareImage image;
  NoGraphics nowhere;
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // Messages are compared whole, so any change to one of these texts breaks this test.
  const Case cases[] = {
      {[&] { image += image; }, "ert_NotImplementedError operator+=( const eim_Image& ) not implemented for 'eim_Image'"},
      {[&] { image.paint(nowhere, ets_IntRect(0, 0, 2, 2)); },
       "ert_NotImplementedError eim_Image::paint( const egr_Graphics& graphicsA, int32, "
       "int32,int32, int32 ) not implemented for 'eim_Image'"},
      {[&] { image.paint(nowhere, ets_Int2DVec(1, 1)); },
       "ert_NotImplementedError eim_Image::paint( const egr_Graphics& graphicsA, int32, int32 ) not "
       "implemented for 'eim_Image'"},
      {[&] { image.rescale(image, 2, 2); },
       "ert_Error rescale( const eim_Image&, int32, int32 ) not implementd for 'eim_Image'"},
      {[&] { image.copy(ets_Int2DVec(), image, ets_IntRect()); },
       "ert_NotImplementedError copy( const ets_Int2DVec&, const eim_Image&, const ets_IntRect& ) "
       "not implemented for 'eim_Image'"},
      {[&] { image.warp(image, ets_Float2DAlt(), 2, 2); },
       "ert_NotImplementedError eim_Image::warp( const eim_Image&, const ets_Float2Alt&, int32, "
       "int32 ) not implemented for eim_Image"},
      {[&] { image.mirrorY(); }, "ert_NotImplementedError mirrorY() not implemented for 'eim_Image'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ebs_errorOf(c.call), c.message);
  // The interface derives the bounding box from width 3 and height 2.
  EXPECT_EQ(image.boundingBox(), ets_IntRect(0, 0, 3, 2));
  EXPECT_EQ(image.imageGrpType(), 0);
  // Two bare images compare equal through the interface's own comparison.
  EXPECT_TRUE(image == BareImage());
  // Assigning another class through the ebs_Object overload is refused with both class names.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(image) = eim_Camera(); }),
            "ert_Error ebs_Object& eim_Image::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'eim_Camera&' into 'eim_Image&'");
}

TEST_F(ImageTest, PointersCreateLoadAndRefuseOtherClasses) {
  eim_ImagePtr ptr;
  // Both a known type that the pointer cannot create and an undefined code are refused.
  EXPECT_EQ(ebs_errorOf([&] { ptr.create(eim_UV_BYTE_IMAGE); }),
            "ert_Error eim_ImagePtr& eim_ImagePtr::create( eim_ImageType typeA ): unhandled type "
            "'UVByteImage'");
  EXPECT_THAT(ebs_errorOf([&] { ptr.create(static_cast<eim_ImageType>(0)); }),
              HasSubstr("undefined image type"));
  // A registry row whose class is not derived from eim_Image is refused as well.
  EXPECT_EQ(ebs_errorOf([&] { ptr.create(eim_classIdArrG[0x06]); }),
            "ert_Error eim_ImagePtr::create( const ebs_ClassId& classIdA ): request to create a "
            "class 'eim_Camera' that is not derived from eim_Image");
  // After all three refusals the pointer is still empty.
  EXPECT_TRUE(ptr.null());

  ebs_ObjectPtr info;
  info.adopt(new eim_ImageInfo());
  // Assigning an object pointer that holds a non-image object is refused.
  EXPECT_EQ(ebs_errorOf([&] { ptr = info; }),
            "ert_Error eim_ImagePtr& eim_ImagePtr::operator=( const ebs_ObjectPtr& objectPtrA ): "
            "pointer references wrong object 'eim_ImageInfo'");
  BareImage image;
  // Built from a plain image, the pointer refers to that very object.
  eim_ImagePtr shared(image);
  EXPECT_EQ(shared.ptr(), &image);
  ebs_ObjectPtr none;
  // Assigning an empty object pointer empties it.
  shared = none;
  EXPECT_TRUE(shared.null());

  const std::string camera = ebs_recordOf(eim_Camera(), esm_IO_ASCII);
  esm_InMemStream in(camera.data(), static_cast<int64>(camera.size()), esm_IO_ASCII);
  // A record of a non-image class is not accepted as an image file.
  EXPECT_EQ(ebs_errorOf([&] { ptr.load(in); }),
            "ert_Error esm_InStream& eim_ImagePtr::load( esm_InStream& inA ): unsupported file "
            "format");
  // The failed load leaves the stream at its start.
  EXPECT_EQ(in.tellg(), 0);

  eim_ImageFRPtr named;
  // A line with leading spaces, backslashes and a CRLF ending, followed by more text.
  const std::string text = "  faces\\left\\img.eim\r\nnext";
  esm_InMemStream line(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  named.read(line);
  // read() drops the leading spaces, turns backslashes into slashes and stops at the line end.
  EXPECT_STREQ(named.file().cStr(), "faces/left/img.eim");
  // Reading only names the file; nothing is loaded, and load() itself raises.
  EXPECT_FALSE(named.loaded());
  EXPECT_EQ(ebs_errorOf([&] { named.load(); }),
            "ert_NotImplementedError void eim_ImageFRPtr::load() const: not implemented");
  // Converting to the plain file reference keeps the name.
  ebs_ObjectFRPtr plain = named;
  EXPECT_TRUE(plain.dataName());
  EXPECT_STREQ(plain.file().cStr(), "faces/left/img.eim");
  eim_ImageFRPtr copy;
  // Assigning an unnamed plain reference leaves no name.
  copy = ebs_ObjectFRPtr();
  EXPECT_FALSE(copy.named());
}

// An image pointer array of float images.
class FloatImageArr : public eim_ImgPtrArr {
 public:
  // imageType() decides the class of the images the array creates when resized.
  explicit FloatImageArr(int32 countA) : eim_ImgPtrArr(countA) {}
  eim_ImageType imageType() const override { return eim_FLOAT_IMAGE; }
};

TEST_F(ImageTest, ImagePointerArraysCheckTheOtherArraysSize) {
  FloatImageArr longer(2);
  FloatImageArr shorter(1);
  EXPECT_TRUE(longer[0].null());
  // Element 0 starts empty even though the array already has its count.
  EXPECT_TRUE(longer.exactSize());
  EXPECT_EQ(longer.pid().id(), 0x400Fu);
  for (int32 i = 0; i < 2; ++i) longer[i].adopt(new BareImage());
  shorter[0].adopt(new BareImage());
  // The size check names both counts, the other array's first.
  EXPECT_EQ(ebs_errorOf([&] { longer += shorter; }),
            "ert_RangeError eim_ImgPtrArr& eim_ImgPtrArr::operator+=( const eim_ImgPtrArr& arrA ): "
            "the other array has 1 images, this one 2: sizes do not fit");
  // *= applies the same size check.
  EXPECT_THROW(longer *= shorter, ert_RangeError);
  // With the longer array as operand, -= gets past the size check and fails at the element's
  // operator-=, which BareImage leaves to the interface.
  EXPECT_THAT(ebs_errorOf([&] { shorter -= longer; }),
              HasSubstr("operator-=( const eim_Image& ) not implemented for 'eim_Image'"));
  // Resizing fills every element with a new image of the array's type.
  shorter.size(1);
  EXPECT_EQ(shorter[0]->imageType(), eim_FLOAT_IMAGE);
  // The new float image has no pixels.
  EXPECT_EQ(shorter[0]->size(), 0);
}

TEST_F(ImageTest, CameraPresetsProjectionAndRecord) {
  eim_Camera camera;
  // Defaults: 320 x 240, with the center at half of each.
  EXPECT_DOUBLE_EQ(camera.xResolution(), 320);
  EXPECT_DOUBLE_EQ(camera.yResolution(), 240);
  EXPECT_TRUE(camera.imageCenter() == ets_Double2DVec(160, 120));
  EXPECT_NEAR(camera.xVisualAngle(), 0.5026548245743669, 1e-12);
  // A point on the optical axis maps to the image center.
  EXPECT_TRUE(camera.imageCoord(ets_Double3DVec(0, 0, 1)) == ets_Double2DVec(160, 120));
  // A point in the camera's plane has no image point.
  EXPECT_EQ(ebs_errorOf([&] { camera.imageCoord(ets_Double3DVec(1, 2, 0)); }),
            "ert_Error ets_Double2DVec eim_Camera::imageCoord( const ets_Double3DVec& camCoordVecA "
            ") const: W is 0 after matrix multiplication; cannot scale to image coordinates");
  // With 640 x 480 and a right angle, a11 is 320 and the third column holds minus half of each
  // size.
  camera.computeProjectionMatrix(640, 480, 1.5707963267948966);
  EXPECT_NEAR(camera.projectionMatrixE.a11E, 320, 1e-9);
  EXPECT_EQ(camera.projectionMatrixE.a13E, -320);
  EXPECT_EQ(camera.projectionMatrixE.a23E, -240);
  // A zero horizontal angle is refused.
  EXPECT_THAT(ebs_errorOf([&] { camera.computeProjectionMatrix(640, 480, 0); }),
              HasSubstr("ert_RangeError void eim_Camera::computeProjectionMatrix( double, double, "
                        "double ): horizontal visual angle is zero"));

  eim_Camera stereo = eim_camera(eim_StereoSonySetup1);
  eim_Camera single = eim_camera(eim_SingleSonySetup1);
  // The stereo and single presets share the projection and differ only in base width here.
  EXPECT_TRUE(stereo.projectionMatrixE == single.projectionMatrixE);
  EXPECT_EQ(stereo.baseWidthE, 0.08);
  EXPECT_EQ(single.baseWidthE, 0.0);
  EXPECT_NEAR(eim_camera(eim_SingleRobotics).xVisualAngle(), 0.7853981633974483, 1e-12);
  // CameraDetect is a defined type without a preset, while 4 lies outside the values 0 to 3 used
  // above.
  EXPECT_EQ(ebs_errorOf([] { eim_camera(eim_CameraDetect); }),
            "ert_Error eim_Camera eim_camera( eim_CameraType cameraTypeA ): unhandeled camera type "
            "'CameraDetect'");
  EXPECT_THAT(ebs_errorOf([] { eim_camera(static_cast<eim_CameraType>(4)); }),
              HasSubstr("undefined camera type"));
  // cameraCoord() raises for the input tried here.
  EXPECT_THAT(ebs_errorOf([&] { camera.cameraCoord(ets_Double2DVec(), 1); }),
              HasSubstr("not implemented yet"));

  // The ASCII record begins with the class name, the version and the projection matrix.
  EXPECT_EQ(ebs_recordOf(single, esm_IO_ASCII).substr(0, 40),
            "eim_Camera 1.00 projection matrix:\n( ( 6");
  ebs_ObjectPtr back = ebs_expectRoundTrip(stereo);
  // The round trip keeps the base width, which is what tells stereo from single here.
  EXPECT_TRUE(static_cast<eim_Camera&>(*back) == stereo);
  EXPECT_FALSE(static_cast<eim_Camera&>(*back) == single);
  // The binary record's length is fixed: 6 + 4 + 11 x 8 = 98 bytes.
  EXPECT_EQ(ebs_recordOf(stereo, esm_IO_BINARY).size(), 6u + 4u + 11u * 8u);
}

TEST_F(ImageTest, AcquisitionRecordsRoundTripAndCompare) {
  eim_ImageInfo info;
  info.idE = 7;
  info.sequenceNumberE = 3;
  info.imageNumberE = 12;
  info.boundingBoxE = ets_FloatRect(1, 2, 30, 40);
  info.boundingPolygonE = ets_FloatRect(0, 0, 5, 5);
  info.imageTagE = "left camera  frame 12";
  info.principalMatE.setRotationZ(0.25f);
  info.acquisitionTimeE = ebs_Time(1023296400.5);
  info.confidenceE = 0.75;
  info.histogramEqualizationE = true;
  // Defaults: sequence number -1 and an identity principal matrix.
  EXPECT_EQ(eim_ImageInfo().sequenceNumberE, -1);
  EXPECT_TRUE(eim_ImageInfo().principalMatE == ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));

  ebs_ObjectPtr back = ebs_expectRoundTrip(info);
  EXPECT_TRUE(*back == info);
  const std::string text = ebs_recordOf(info, esm_IO_ASCII);
  EXPECT_THAT(text, ::testing::StartsWith("eim_ImageInfo version = 2.00 \nacquisition time = "));
  // The tag keeps its inner double space in ASCII and after reading back.
  EXPECT_THAT(text, HasSubstr("\nimage tag =        left camera  frame 12\nid =               7\n"));
  eim_ImageInfo read;
  ebs_readRecord(read, text, esm_IO_ASCII);
  EXPECT_STREQ(read.imageTagE.cStr(), "left camera  frame 12");
  // The polygon built from a rectangle has its 4 corners.
  EXPECT_EQ(read.boundingPolygonE.size(), 4);
  EXPECT_TRUE(read.histogramEqualizationE);

  eim_ImageInfo close(info);
  // Confidence compares with a tolerance: a relative change of 1e-5 still compares equal, one of
  // 1e-3 does not.
  close.confidenceE = 0.75 * (1 + 1e-5);
  EXPECT_TRUE(close == info);
  close.confidenceE = 0.75 * (1 + 1e-3);
  EXPECT_FALSE(close == info);
  // Self-assignment keeps the tag intact.
  close = close;
  EXPECT_STREQ(close.imageTagE.cStr(), "left camera  frame 12");

  std::string newer = text;
  newer.replace(newer.find("2.00"), 4, "2.01");
  // A record of a higher version is refused, and one of a lower version (1.05) is read.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, newer, esm_IO_ASCII); }),
              HasSubstr("Detected data block with higher version number"));
  std::string older = text;
  older.replace(older.find("2.00"), 4, "1.05");
  ebs_readRecord(read, older, esm_IO_ASCII);
  EXPECT_EQ(read.idE, 7);

  // free() clears the tag and polygon but keeps the id.
  info.free();
  EXPECT_STREQ(info.imageTagE.cStr(), "");
  EXPECT_EQ(info.boundingPolygonE.size(), 0);
  EXPECT_EQ(info.idE, 7);

  eim_ImageInfoPtr ptr;
  // A default info pointer already holds an object.
  EXPECT_FALSE(ptr.null());
  ebs_ObjectPtr notInfo;
  notInfo.adopt(new eim_Camera());
  // Pointers to other classes are refused.
  EXPECT_EQ(ebs_errorOf([&] { ptr = notInfo; }),
            "ert_Error eim_ImageInfoPtr& eim_ImageInfoPtr::operator=( const ebs_ObjectPtr& "
            "objectPtrA ): pointer references wrong object 'eim_Camera'");
  // The round-tripped info can be taken over, and its id is visible through the pointer.
  ptr = back;
  EXPECT_EQ(ptr->idE, 7);
}

TEST_F(ImageTest, RegistryBuildsItsClassesAndRefusesTheOthers) {
  // Each created object reports the id it was created from.
  for (uint32 id : {0x4006u, 0x400Du}) {
    ebs_ObjectPtr object;
    object.adopt(eim_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  struct Case {
    uint32 id;
    const char* message;
  };
  // Disabled classes and an unregistered id are refused; the latter is printed in decimal (0x4021
  // = 16417).
  const Case cases[] = {
      {0x4000, "creation of class 'eim_NoClass' is disabled or not implemented"},
      {0x4002, "creation of class 'eim_AbsPhsImgArr' is disabled or not implemented"},
      {0x4021, "cannot create class of type number '16417' class is not registred"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_errorOf([&] { delete eim_create(c.id); }),
              std::string("ert_Error ebs_Object* eim_create( uint32 classIdA ): ") + c.message);
  }
  // The module registers 33 classes.
  EXPECT_EQ(eim_numberOfClasses(), 33);
}

}  // namespace
