// The toolkit's handle of one data carrier.
//
// A vtk_DCR owns one epi_CommonDCR. A caller puts an image (and, if wanted,
// face coordinates, ids, a tag, a time, a confidence) into it, runs a module
// over it with (dcr >> module) >> dcr, and reads the results back: landmark
// nodes, pose, confidence, age, class confidences, approval, box, light and
// the image. Whole objects move in and out as well: the recognition template
// a converter module left, the pre-template, the caller's user data, and the
// carrier itself as a file or a self-checking memory block.
//
// Assignment and copy construction share the other carrier's slot set and
// copy its status bits, so a slot put or removed through one handle is seen
// by every handle and module that shares the set.
//
// Every operation converts the legacy library's ert_Error into vtk_Error
// (Error.h) with its own signature text; failures it detects itself are
// vtk_Error with their own text. Missing optional results are reported by
// the result (false, 0, -1) where the operation says so.
#ifndef VISION_ZENDRIK_LEGACY_VTK_DCR_H_
#define VISION_ZENDRIK_LEGACY_VTK_DCR_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/vtk/Error.h"

class epi_CommonDCR;
class vtk_Module;

// Pixel layouts of the image puts: packed 8-bit grey and R, G, B; the planar
// put also takes the carrier's plane layouts 3 to 6.
enum vtk_ImageType {
  vtk_GRAY_BYTE = 1,
  vtk_RGB_BYTE = 2,
  vtk_YUV_420_888_NATIVE = 3,
  vtk_YUV_444_888_NATIVE = 4,
  vtk_YUV_420_888_NV21 = 5,
  vtk_YUV_444_888_NV21 = 6,
};

// The key of a class confidence (the carrier's epi_ObjectClassType).
typedef int32 vtk_ObjectClassType;

class vtk_DCR {
 public:
  // A new empty carrier, not approved.
  vtk_DCR();
  // Shares the other's slot set.
  vtk_DCR(const vtk_DCR& dcrA);
  explicit vtk_DCR(const epi_CommonDCR& dcrA);
  virtual ~vtk_DCR();

  virtual vtk_DCR& operator=(const vtk_DCR& dcrA);
  virtual vtk_DCR& operator=(const epi_CommonDCR& dcrA);

  // The wrapped carrier.
  epi_CommonDCR& dcr() { return *dcrPtrE; }
  const epi_CommonDCR& dcr() const { return *dcrPtrE; }

  // Assigns this handle to dcrA; returns dcrA.
  vtk_DCR& operator>>(vtk_DCR& dcrA) const;
  // Hands the carrier to the module (its in()); returns the module, so that
  // (dcr >> module) >> dcr runs it.
  vtk_Module& operator>>(vtk_Module& moduleA) const;

  // --- Putting data in -----------------------------------------------------

  // A packed grey (1 byte per pixel) or R, G, B (3 bytes) image, rows
  // rowStrideA bytes apart (0: packed). The per-detection slots are removed
  // first; grey removes the chroma slot, RGB stores luminance and full-size
  // chroma. A non-zero stride below a row's bytes, a null buffer, an image
  // above 2 GB or another type is refused before any image slot changes.
  // The carrier is approved afterwards.
  void putImage(const void* bufferPtrA, uint32 widthA, uint32 heightA, vtk_ImageType typeA,
                uint32 rowStrideA);
  void putGrayByteImage(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                        uint32 rowStrideA);
  // An R, G, B image stored as its luminance only (the chroma slot stays).
  void putRGBInGrayscaleImage(const void* bufferPtrA, uint32 widthA, uint32 heightA,
                              uint32 rowStrideA);
  // Camera planes (Y, U, V with pixel and row strides) in layout typeA (3
  // to 6); luminance into the main image, chroma at full resolution.
  void putImage(int widtA, int heightA, const void* yBufferPtrA, int yPixelStrideA,
                int yRowStrideA, const void* uBufferPtrA, int uPixelStrideA, int uRowStrideA,
                const void* vBufferPtrA, int vPixelStrideA, int vRowStrideA,
                vtk_ImageType typeA);
  // An image file (found along VORN_PATH) as grey, or as colour.
  void readGrayByteImage(const char* fileA);
  void readImage(const char* fileA);
  // Eyes and mouth centre as nodes 0, 1 and 45; a coordinate above 1e10 or
  // NaN marks its point absent. At least two points are required.
  void setFaceCoordinates(float xEyeLftA, float yEyeLftA, float xEyeRgtA, float yEyeRgtA,
                          float xMouthCtrA, float yMouthCtrA);
  void imageID(int32 imageIDA);
  void imageNr(int32 imageNrA);
  void putImageTag(const char* imageTagA);
  void confidence(float confidenceA);
  void approved(bool approvedA);
  // Not converted: a failure arrives as the carrier's ert_Error.
  void setAcquisitionTime(double timeA);

  // --- Reading results back ------------------------------------------------

  int32 trackID() const;
  int32 imageID() const;
  int32 imageNr() const;
  // The tag into at most bufLengthA bytes, NUL-padded (not terminated when
  // the tag fills the buffer).
  void getImageTag(char* stringBufA, int32 bufLengthA) const;
  void getBoundingBox(float& xMinA, float& yMinA, float& xMaxA, float& yMaxA) const;
  void getBoundingBox(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA, float* yMaxPtrA) const;

  // Nodes of the output graph. The accessors by list index raise
  // vtk_BoundsError for an index outside 0 .. numberOfNodes() - 1.
  int32 numberOfNodes() const;
  float nodeXPosition(int32 indexA) const;
  float nodeYPosition(int32 indexA) const;
  float nodeZPosition(int32 indexA) const;
  int32 nodeID(int32 indexA) const;
  // The first node with the id; false when there is none. Null pointers are
  // skipped.
  bool getNodePosition(int32 nodeIdA, float* xPtrA, float* yPtrA, float* zPtrA) const;
  bool getSurfaceNormal(int nodeIdA, float* xPtrA, float* yPtrA, float* zPtrA) const;

  float confidence() const;
  float age() const;
  float classConfidence(vtk_ObjectClassType classTypeA) const;
  bool approved() const;
  double acquisitionTime() const;

  // The grey image (the main one, else the toolkit image).
  int32 imageWidth() const;
  int32 imageHeight() const;
  // Copies min(bufferSizeA, width x height) bytes; returns the count.
  uint32 getGrayByteImage(void* bufferPtrA, uint32 bufferSizeA);
  // Bytes of the image in the type (grey: w x h; RGB: 3 w h).
  int imageSize(vtk_ImageType typeA, int* widthPtrA, int* heightPtrA) const;
  void getImage(vtk_ImageType typeA, int* widthPtrA, int* heightPtrA, void* bufferPtrA,
                int bufferSizeA) const;

  // Tilt, pan, roll in degrees; false when the carrier has none.
  bool getPoseAngles(float* tiltPtrA, float* panPtrA, float* rollPtrA) const;
  // The pose matrix normalised to determinant +-1, row by row.
  bool getPoseMatrix(float* xxA, float* xyA, float* xzA, float* yxA, float* yyA, float* yzA,
                     float* zxA, float* zyA, float* zzA) const;
  bool getLightInfo(float* xA, float* yA, float* zA, float* ambientA) const;

  // --- Templates, pre-templates and user data ----------------------------

  // The byte size of the template (4 x its words); an error without one.
  uint32 templateSize() const;
  // Exports the template as 32-bit words into the buffer, which must hold
  // templateSize() bytes; returns the number of words written.
  uint32 getTemplate(void* bufferPtrA, uint32 bufferSizeA) const;
  // The binary size of the pre-template; 0 without one.
  uint32 preTemplateSize() const;
  // Writes the pre-template's binary record (preTemplateSize() bytes) into
  // the buffer; returns its size.
  uint32 getPreTemplate(void* bufferPtrA, uint32 bufferSizeA) const;
  // Reads a pre-template from a binary record, or from a file (type
  // detected, the name used as given). Only plain data is taken; a record
  // that fails to read leaves the carrier's pre-template as it was. Neither
  // resets the carrier nor changes its approval.
  void putPreTemplate(const void* bufferPtrA, unsigned int bufferSizeA);
  void readPreTemplate(const char* fileA);
  // Turns the pre-template into an approved detection (image, graph and
  // chroma in their slots); false without one.
  bool convertPreTemplateIntoDetection();
  // The caller's bytes: their count (0 without), a copy of at most
  // bufferSizeA of them (returns the count copied), and a new copy stored
  // (which approves the carrier).
  uint32 userDataSize() const;
  uint32 getUserData(void* bufferPtrA, uint32 bufferSizeA);
  void putUserData(const void* bufferPtrA, uint32 bufferSizeA);

  // --- The carrier as a file or memory block -----------------------------

  // The persistent slots and the status, in the binary stream form, to a
  // file created or truncated (the name used as given); read takes the
  // form detected and only plain data.
  void write(const char* fileA) const;
  void read(const char* fileA);
  // The size of the memory block write(buffer, size) produces.
  uint32 writeMemSize() const;
  // The memory block: total size, identifier 0xCDC0CDC1, byte sum of the
  // payload, payload. Returns its size; a buffer too small is an error.
  int32 write(void* bufferPtrA, int32 bufferSizeA) const;
  // Restores the carrier from a memory block (size, identifier and checksum
  // are checked first); returns the block's size.
  int32 read(const void* bufferPtrA, int32 bufferSizeA);

  // A new empty slot set for this handle only, not approved; handles that
  // shared the old set keep it.
  void free();
  // A deep copy of the other's status and persistent slots (ids below
  // 0xB200) into this handle's own set.
  vtk_DCR& copy(const vtk_DCR& dcrA);

 private:
  epi_CommonDCR* dcrPtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_DCR_H_
