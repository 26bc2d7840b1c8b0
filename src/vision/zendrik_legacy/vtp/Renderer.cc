/*
 * Draws a mesh or a textured model into a grey or colour image using a z-buffer, and reads and
 * writes the renderer's settings as ASCII or binary records. render checks that the target is an
 * image. renderToImage then picks renderTexture or renderSymMorphTexture for a model when the
 * texture is shown, and renderSurface for a mesh otherwise. Each render method first calls
 * prepare, which resizes the image, fills the background and builds the z-buffer, then passes
 * every triangle to drawTriangle, whose row, pixel and step callbacks carry texture positions and
 * weights along each row. The texture methods also fill a mask that finish hands to processMask
 * and processRows, which ramp the flat runs and fade the background at the row ends.
 */
#include "vision/zendrik_legacy/vtp/Renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/Triangle3D.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Model.h"
#include "vision/zendrik_legacy/vtp/Raster.h"

namespace {

// Rows of the vtp class-id table that identify this renderer, and the mesh and model classes that
// renderToImage accepts.
const ebs_ClassId& rendererRow() { return vtp_classIdArrG[6]; }
const ebs_ClassId& meshRowOfRenderer() { return vtp_classIdArrG[4]; }
const ebs_ClassId& modelRowOfRenderer() { return vtp_classIdArrG[5]; }

// Version stamped by write and checked by read through ebs_version.
constexpr int32 kRendererVersion = 100;
// Signatures of the render methods, used as the first line of the errors they raise.
constexpr const char* kRenderSurface =
    "void vtp_Renderer::renderSurface( const vtp_Mesh& meshA, eim_Image& imageA, int32 widthA, "
    "int32 heightA ) const";
constexpr const char* kRenderTexture =
    "void vtp_Renderer::renderTexture( const vtp_Model& modelA, eim_Image& imageA, int32 "
    "widthA, int32 heightA ) const";
constexpr const char* kRenderSymMorph =
    "void vtp_Renderer::renderSymMorphTexture( const vtp_Model& modelA, eim_Image& imageA, "
    "int32 widthA, int32 heightA ) const";

// Rounds with ebs_roundEvenToInt32, then clamps to 0..255: 300.4 gives 255 and -3 gives 0, so
// overflowing or negative blends never wrap around.
uint8 toByte(float valueA) {
  return static_cast<uint8>(std::min(255, std::max(0, ebs_roundEvenToInt32(valueA))));
}

// A prepared target: the pixels of a grey or a colour image and the
// z-buffer of one drawing.
struct Target {
  // After prepare, exactly one of greyE and colourE points at the pixels, unless the image is
  // empty, in which case both stay null.
  uint8* greyE = nullptr;
  ebs_RGBByte* colourE = nullptr;
  int32 widthE = 0;
  int32 heightE = 0;
  // Holds one depth per pixel, row-major like the pixels. It starts at FLT_MAX and keeps the
  // smallest z drawn so far.
  std::vector<float> depthE;

  // Writes the colour as is into a colour target, or its vtp_grey value into a grey one; indexA is
  // y * width + x.
  void put(int64 indexA, const ebs_RGBByte& colourA) const {
    if (colourE != nullptr) {
      colourE[indexA] = colourA;
    } else {
      greyE[indexA] = static_cast<uint8>(vtp_grey(colourA));
    }
  }
};

// Resizes the image, fills it with the background colour and makes the
// z-buffer; another image class raises the "not supported" error of
// functionA after the resize.
Target prepare(eim_Image& imageA, int32 widthA, int32 heightA, const ebs_RGBByte& backgroundA,
               const char* functionA) {
  // The resize comes first, so the target reads back the size the image actually took.
  imageA.size(widthA, heightA);
  Target target;
  target.widthE = imageA.width();
  target.heightE = imageA.height();
  const int64 count = static_cast<int64>(target.widthE) * target.heightE;
  // An image counts as colour or grey only if both the class check and the dynamic_cast to the
  // matching pixel template succeed.
  auto* colour = ebs_objectAs<eim_RGBByteImage>(imageA, eim_classIdArrG[0x13]) != nullptr
                     ? dynamic_cast<eim_TmplImage<ebs_RGBByte>*>(&imageA)
                     : nullptr;
  auto* grey = ebs_objectAs<eim_ByteImage>(imageA, eim_classIdArrG[0x05]) != nullptr
                   ? dynamic_cast<eim_TmplImage<uint8>*>(&imageA)
                   : nullptr;
  // The image has already been resized when this error is thrown.
  if (colour == nullptr && grey == nullptr) {
    throw ert_Error("%s:\ntype of imageA (%s) not supported", functionA, imageA.pid().name());
  }
  // An empty image returns here with no pixel pointers and an empty z-buffer, and no pixel is
  // written.
  if (count == 0) return target;
  if (colour != nullptr) {
    target.colourE = colour->arrPtr();
  } else {
    target.greyE = grey->arrPtr();
  }
  for (int64 i = 0; i < count; ++i) target.put(i, backgroundA);
  // FLT_MAX lets the first triangle that covers a pixel pass the strict depth test in
  // drawTriangle.
  target.depthE.assign(static_cast<size_t>(count), FLT_MAX);
  return target;
}

// The texture triangle of triangle corners, from the reference array's x/y.
ets_Triangle3D textureTriangle(const ets_Int3DVec& cornersA, const ets_Float2DVecArr& refA) {
  // Callers read the sign of this triangle's surfaceVec().zE as the texture's facing value; a
  // negative value means the texture counts as missing on this side.
  return ets_Triangle3D(cornersA, refA);
}

// Checks the model's reference array, then keeps only its x and y: one 2D texture position per
// node, indexed like the triangle corners.
ets_Float2DVecArr textureArr(const vtp_Model& modelA, const char* functionA) {
  modelA.checkRefArr(functionA);
  ets_Float2DVecArr result;
  result.size(modelA.refArr().size(), false);
  for (int32 i = 0; i < result.size(); ++i) result[i] = ets_Float2DVec(modelA.refArr()[i]);
  return result;
}

// The texture image; an empty reference raises "missing texture" (at the
// first textured pixel).
const eim_Image& textureOf(const vtp_Model& modelA, const char* functionA) {
  // Looked up on every textured pixel, so a model whose pixels are all drawn flat renders without
  // any texture at all.
  const ebs_Object* texture = modelA.texture().ptr();
  const eim_Image* image =
      texture != nullptr ? ebs_objectAs<eim_Image>(*texture, eim_classIdArrG[0x0C]) : nullptr;
  if (texture == nullptr) throw ert_Error("%s:\nmissing texture", functionA);
  if (image == nullptr) {
    throw ert_Error("%s:\nthe texture is a %s, not an image", functionA, texture->pid().name());
  }
  return *image;
}

// The pixels of a triangle that win the depth test, row by row: rowA(yc,
// xBegin) at the start of each row, pixelA(index) for every pixel whose
// depth is below the z-buffer's (after storing it), stepA() after every
// column.
template <class Row, class Pixel, class Step>
void drawTriangle(Target& targetA, const ets_Triangle3D& screenA, const ets_Float3DVec& uA,
                  Row rowA, Pixel pixelA, Step stepA) {
  // Depth comes from the plane through the first screen corner with normal uA. It is evaluated
  // once at the row start and then advanced by a fixed step per column, so no per-pixel plane
  // solve is needed.
  const vtp_DepthPlane plane(screenA.p1E, uA);
  vtp_scanTriangle(screenA, targetA.widthE, targetA.heightE, [&](int32 y, int32 begin, int32 end) {
    // Rows are sampled at their pixel centre.
    const float yc = static_cast<float>(y) + 0.5f;
    rowA(yc, begin);
    float z = plane.at(begin, yc);
    // int64 keeps y * width from overflowing on large images.
    const int64 rowStart = static_cast<int64>(y) * targetA.widthE;
    for (int32 x = begin; x < end; ++x) {
      const int64 index = rowStart + x;
      // The test is strict less, so a pixel at equal depth keeps what the earlier triangle drew.
      if (z < targetA.depthE[index]) {
        targetA.depthE[index] = z;
        pixelA(index);
      }
      z += plane.step();
      // stepA runs for every column, whether the pixel won or not, so the callers' incremental
      // texture positions stay in step with x.
      stepA();
    }
  });
}

// Channel access of the two target pixel types.
inline int32 channels(const uint8*) { return 1; }
// A grey pixel has one channel and ignores kA; a colour pixel maps kA 0, 1 and 2 to red, green and
// blue.
inline int32 channels(const ebs_RGBByte*) { return 3; }
inline uint8& channel(uint8& pixelA, int32) { return pixelA; }
inline uint8& channel(ebs_RGBByte& pixelA, int32 kA) {
  return kA == 0 ? pixelA.rE : kA == 1 ? pixelA.gE : pixelA.bE;
}

// The mask post-processing of an image of pixel type P; bgA holds the
// background per channel.
template <class P>
void processRows(const uint8* maskA, P* pixelsA, int32 widthA, int32 heightA, const float* bgA,
                 bool interpolateA, bool smoothA) {
  // Works row by row in two passes. First, each run of mask value 2 is replaced by a linear ramp.
  // Then, if smoothing is on, the background at the row's ends fades toward the nearest drawn
  // pixel.
  const int32 n = channels(pixelsA);
  for (int32 y = 0; y < heightA; ++y) {
    const uint8* mask = maskA + static_cast<int64>(y) * widthA;
    P* row = pixelsA + static_cast<int64>(y) * widthA;
    auto value = [&](int32 xA, int32 kA) { return static_cast<float>(channel(row[xA], kA)); };
    for (int32 x = 0; interpolateA && x < widthA;) {
      if (mask[x] != 2) {
        ++x;
        continue;
      }
      const int32 s = x;
      int32 e = s;
      while (e < widthA && mask[e] == 2) ++e;
      // The ends of the ramp: a textured left neighbour, else a textured
      // right one, else the background; at a row end the one neighbour.
      int32 left = -1, right = -1;
      if (s > 0 && e < widthA) {
        if (mask[s - 1] == 1) {
          left = s - 1;
          right = mask[e] == 1 ? e : s - 1;
        } else if (mask[e] == 1) {
          left = right = e;
        }
      } else if (s > 0) {
        left = right = s - 1;
      } else if (e < widthA) {
        left = right = e;
      }
      // e > s always holds, since the run starts at a mask-2 pixel. Example: run s = 3, e = 5,
      // left value 100, right value 140: step is 0.5 and g is 20, so the two pixels get 110 and
      // 130.
      const float step = static_cast<float>(1.0 / (e - s));
      for (int32 k = 0; k < n; ++k) {
        const float cl = left >= 0 ? value(left, k) : bgA[k];
        const float cr = right >= 0 ? value(right, k) : bgA[k];
        const float g = (cr - cl) * step;
        // Starting half a step in samples the ramp at pixel centres, so neither end pixel copies a
        // neighbour exactly.
        float v = cl + 0.5f * g;
        for (int32 i = s; i < e; ++i) {
          channel(row[i], k) = toByte(v);
          v += g;
        }
      }
      // Resumes after the run; e is now a non-2 pixel or the row end.
      x = e;
    }
    // Smoothing needs a row that begins with background; a row starting on a drawn pixel gets
    // neither fade.
    if (!smoothA || widthA < 2 || mask[0] != 0) continue;
    int32 x1 = 1;
    while (x1 < widthA && mask[x1] == 0) ++x1;
    // A row with no drawn pixel stays plain background.
    if (x1 >= widthA) continue;
    for (int32 k = 0; k < n; ++k) {
      const float d = value(x1, k) - bgA[k];
      // Each step away from x1 keeps 0.99 of the difference: with background 128 and 228 at x1,
      // pixel x1 - 1 gets 227 and x1 - 2 gets 226.
      float c = 0.99f;
      for (int32 x = x1 - 1; x >= 0; --x) {
        channel(row[x], k) = toByte(bgA[k] + d * c);
        c *= 0.99f;
      }
    }
    // x2 is the first background pixel after the first drawn run; every pixel from there to the
    // row end is rewritten by the right-hand fade.
    int32 x2 = x1;
    while (x2 < widthA && mask[x2] != 0) ++x2;
    if (x2 >= widthA) continue;
    for (int32 k = 0; k < n; ++k) {
      const float d = value(x2 - 1, k) - bgA[k];
      float c = 0.99f;
      for (int32 x = x2; x < widthA; ++x) {
        channel(row[x], k) = toByte(bgA[k] + d * c);
        c *= 0.99f;
      }
    }
  }
}

// The drawn pixels' mask: 1 textured, 2 lit flat on a front face, 0
// otherwise.
eim_ByteImage newMask(const Target& targetA) {
  // Set to zero everywhere, so pixels that no triangle wins count as background in processRows.
  eim_ByteImage mask(targetA.widthE, targetA.heightE, false);
  mask.init(0);
  return mask;
}

}  // namespace

// Defaults: mid-grey background, darker grey fallback, white light from (1, 1, 3), 20 percent
// ambient, texture shown and blend ratio 1.
void vtp_Renderer::rawInit() {
  backgroundColorE = ebs_RGBByte(128, 128, 128);
  fallbackColorE = ebs_RGBByte(96, 96, 96);
  lightColorE = ebs_RGBByte(255, 255, 255);
  lightVecE = ets_Float3DVec(1, 1, 3);
  ambientIntensityE = 0.2f;
  showTextureE = true;
  renderInsideE = false;
  renderReversedE = false;
  interpolateReversedE = true;
  textureRenderMethodE = 0;
  backgroundSmoothingE = false;
  blendRatioE = 1.0f;
  mirrorTextureE = false;
}

// Sets the defaults first, then copies every setting through the assignment below; the ebs_Object
// base is copied by its own constructor.
vtp_Renderer::vtp_Renderer(const vtp_Renderer& rendererA) : ert_RefCounter(), ebs_Object(rendererA) {
  rawInit();
  *this = rendererA;
}

// Starts from the defaults and assigns through operator=(const ebs_Object&), which goes through
// ebs_assignAs with the renderer's class id.
vtp_Renderer::vtp_Renderer(const ebs_Object& objectA) : vtp_Renderer() { *this = objectA; }

ebs_Object& vtp_Renderer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, rendererRow(),
                      "ebs_Object& vtp_Renderer::operator=( const ebs_Object& objectA ) ");
}

// Copies the thirteen settings. write, both branches of read and this list keep the same order, so
// a new setting has to be added in all four places.
vtp_Renderer& vtp_Renderer::operator=(const vtp_Renderer& rendererA) {
  if (this == &rendererA) return *this;
  backgroundColorE = rendererA.backgroundColorE;
  fallbackColorE = rendererA.fallbackColorE;
  lightColorE = rendererA.lightColorE;
  lightVecE = rendererA.lightVecE;
  ambientIntensityE = rendererA.ambientIntensityE;
  showTextureE = rendererA.showTextureE;
  renderInsideE = rendererA.renderInsideE;
  renderReversedE = rendererA.renderReversedE;
  interpolateReversedE = rendererA.interpolateReversedE;
  textureRenderMethodE = rendererA.textureRenderMethodE;
  backgroundSmoothingE = rendererA.backgroundSmoothingE;
  blendRatioE = rendererA.blendRatioE;
  mirrorTextureE = rendererA.mirrorTextureE;
  return *this;
}

// Only checks that objectA is a renderer and compares no settings, so any two renderers compare
// equal.
bool vtp_Renderer::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtp_Renderer>(objectA, rendererRow()) != nullptr;
}

const ebs_ClassId& vtp_Renderer::pid() const { return rendererRow(); }

// ASCII labels are padded to one width so the values line up in the text record.
esm_OutStream& vtp_Renderer::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRendererVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "background color =      ", backgroundColorE);
  ebs_writeField(outA, "fallback color =        ", fallbackColorE);
  ebs_writeField(outA, "light color =           ", lightColorE);
  ebs_writeField(outA, "light vec =             ", lightVecE);
  ebs_writeField(outA, "ambient intensity =     ", ambientIntensityE);
  ebs_writeField(outA, "show texture =          ", showTextureE);
  ebs_writeField(outA, "render inside =         ", renderInsideE);
  ebs_writeField(outA, "render reversed =       ", renderReversedE);
  ebs_writeField(outA, "interpolate reversed =  ", interpolateReversedE);
  ebs_writeField(outA, "texture render method = ", textureRenderMethodE);
  ebs_writeField(outA, "background smoothing =  ", backgroundSmoothingE);
  ebs_writeField(outA, "blend ratio =           ", blendRatioE);
  ebs_writeField(outA, "mirror texture =        ", mirrorTextureE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_Renderer::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kRendererVersion, true);
  // Reads into a copy and assigns it only at the end, so a read that throws leaves this renderer
  // unchanged.
  vtp_Renderer next(*this);
  // ASCII records are read by field name inside a block; binary records rely on the order used by
  // write.
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "background color", next.backgroundColorE);
      ebs_readBlockField(inA, "fallback color", next.fallbackColorE);
      ebs_readBlockField(inA, "light color", next.lightColorE);
      ebs_readBlockField(inA, "light vec", next.lightVecE);
      ebs_readBlockField(inA, "ambient intensity", next.ambientIntensityE);
      ebs_readBlockField(inA, "show texture", next.showTextureE);
      ebs_readBlockField(inA, "render inside", next.renderInsideE);
      ebs_readBlockField(inA, "render reversed", next.renderReversedE);
      ebs_readBlockField(inA, "interpolate reversed", next.interpolateReversedE);
      ebs_readBlockField(inA, "texture render method", next.textureRenderMethodE);
      ebs_readBlockField(inA, "background smoothing", next.backgroundSmoothingE);
      ebs_readBlockField(inA, "blend ratio", next.blendRatioE);
      ebs_readBlockField(inA, "mirror texture", next.mirrorTextureE);
    });
  } else {
    next.backgroundColorE.read(inA);
    next.fallbackColorE.read(inA);
    next.lightColorE.read(inA);
    next.lightVecE.read(inA);
    inA.read(next.ambientIntensityE);
    inA.read(next.showTextureE);
    inA.read(next.renderInsideE);
    inA.read(next.renderReversedE);
    inA.read(next.interpolateReversedE);
    inA.read(next.textureRenderMethodE);
    inA.read(next.backgroundSmoothingE);
    inA.read(next.blendRatioE);
    inA.read(next.mirrorTextureE);
  }
  *this = next;
  return inA;
}

ebs_RGBByte vtp_Renderer::litColour(const ets_Float3DVec& uA) const {
  // f is the cosine between the normal and the light, never below the ambient share. With the
  // defaults and uA = (0, 0, 1), f is 3 / sqrt(11) ≈ 0.905, so white light gives 231 per channel;
  // a normal facing away from the light gives 0.2 × 255 = 51.
  const float f = std::max(ambientIntensityE, uA * lightVecE.normalized());
  return ebs_RGBByte(toByte(lightColorE.rE * f), toByte(lightColorE.gE * f),
                     toByte(lightColorE.bE * f));
}

void vtp_Renderer::render(const ebs_Object& objectA, ebs_Object& targetA, int32 widthA,
                          int32 heightA) const {
  // The target must be an image; anything else is refused by its class name.
  eim_Image* image = ebs_objectAs<eim_Image>(targetA, eim_classIdArrG[0x0C]);
  if (image == nullptr) {
    throw ert_Error("%s:\ncannot render to %s",
                    "void vtp_Renderer::render( const ebs_Object& objectA, ebs_Object& imageA, "
                    "int32 widthA, int32 heightA ) const",
                    targetA.pid().name());
  }
  renderToImage(objectA, *image, widthA, heightA);
}

void vtp_Renderer::renderToImage(const ebs_Object& objectA, eim_Image& imageA, int32 widthA,
                                 int32 heightA) const {
  const vtp_Model* model = ebs_objectAs<vtp_Model>(objectA, modelRowOfRenderer());
  // A model with the texture shown goes to a texture method: method 2 blends the own and mirrored
  // texture, and any other value uses renderTexture. Otherwise the object must be a mesh, and it
  // is drawn as a lit surface.
  if (showTextureE && model != nullptr) {
    if (textureRenderMethodE == 2) {
      renderSymMorphTexture(*model, imageA, widthA, heightA);
    } else {
      renderTexture(*model, imageA, widthA, heightA);
    }
    return;
  }
  const vtp_Mesh* mesh = ebs_objectAs<vtp_Mesh>(objectA, meshRowOfRenderer());
  if (mesh == nullptr) {
    throw ert_Error("%s:\ncannot render object '%s'\n",
                    "void vtp_Renderer::renderToImage( const ebs_Object& objectA, eim_Image& "
                    "imageA, int32 widthA, int32 heightA ) const",
                    objectA.pid().name());
  }
  renderSurface(*mesh, imageA, widthA, heightA);
}

void vtp_Renderer::renderSurface(const vtp_Mesh& meshA, eim_Image& imageA, int32 widthA,
                                 int32 heightA) const {
  Target target = prepare(imageA, widthA, heightA, backgroundColorE, kRenderSurface);
  for (int32 t = 0; t < meshA.numberOfTriangles(); ++t) {
    // Each triangle gets one flat colour from its normal, since the row and step callbacks are
    // empty.
    const ets_Triangle3D screen = meshA.triangle(t);
    ets_Float3DVec u = screen.surfaceVec().normalized();
    // With renderInside, a normal pointing away from the viewer (negative z) is flipped, so inner
    // faces are lit too.
    if (renderInsideE && u.zE < 0.0f) u = ets_Float3DVec(-u.xE, -u.yE, -u.zE);
    // Back faces without renderInside, and edge-on faces with z exactly 0, get the fallback
    // colour.
    const ebs_RGBByte colour = u.zE <= 0.0f ? fallbackColorE : litColour(u);
    drawTriangle(
        target, screen, u, [](float, int32) {}, [&](int64 indexA) { target.put(indexA, colour); },
        [] {});
  }
}

void vtp_Renderer::processMask(const vtp_Model&, eim_ByteImage& maskA,
                               eim_ByteImage& imageA) const {
  // Ramps and fades run toward this grey background value; a mask of a different size leaves the
  // image as drawn.
  const float bg = static_cast<float>(vtp_grey(backgroundColorE));
  if (maskA.width() != imageA.width() || maskA.height() != imageA.height()) return;
  processRows(maskA.arrPtr(), imageA.arrPtr(), maskA.width(), maskA.height(), &bg,
              interpolateReversedE, backgroundSmoothingE);
}

void vtp_Renderer::processMask(const vtp_Model&, eim_ByteImage& maskA,
                               eim_RGBByteImage& imageA) const {
  // Same as the grey version, with the background split into red, green and blue for the three
  // channels.
  const float bg[3] = {static_cast<float>(backgroundColorE.rE),
                       static_cast<float>(backgroundColorE.gE),
                       static_cast<float>(backgroundColorE.bE)};
  if (maskA.width() != imageA.width() || maskA.height() != imageA.height()) return;
  processRows(maskA.arrPtr(), imageA.arrPtr(), maskA.width(), maskA.height(), bg,
              interpolateReversedE, backgroundSmoothingE);
}

// Back faces (z below 0) take the fallback colour flat unless renderInside is on. Otherwise the
// face is lit, and it is drawn flat only when the texture is missing and renderReversed is off.
vtp_Renderer::Shading vtp_Renderer::shading(const ets_Float3DVec& uA, bool missingA) const {
  Shading result;
  if (uA.zE < 0.0f && !renderInsideE) {
    result.colourE = fallbackColorE;
    result.flatE = true;
  } else {
    result.colourE = litColour(uA);
    result.flatE = missingA && !renderReversedE;
  }
  // Only flat pixels on faces with z at or above 0 are marked 2 and get interpolated; flat back
  // faces are marked 0, the same as background.
  result.flatMaskE = uA.zE >= 0.0f ? 2 : 0;
  return result;
}

void vtp_Renderer::finish(const vtp_Model& modelA, eim_ByteImage& maskA, eim_Image& imageA) const {
  // Dispatches on the image's dynamic type; prepare has already refused other types.
  if (eim_RGBByteImage* colour = dynamic_cast<eim_RGBByteImage*>(&imageA)) {
    processMask(modelA, maskA, *colour);
  } else if (eim_ByteImage* grey = dynamic_cast<eim_ByteImage*>(&imageA)) {
    processMask(modelA, maskA, *grey);
  }
}

void vtp_Renderer::renderTexture(const vtp_Model& modelA, eim_Image& imageA, int32 widthA,
                                 int32 heightA) const {
  Target target = prepare(imageA, widthA, heightA, backgroundColorE, kRenderTexture);
  eim_ByteImage mask = newMask(target);
  uint8* maskPixels = mask.arrPtr();
  // Texture positions are fixed for the model, so they are gathered once before the triangle loop.
  const ets_Float2DVecArr texturePos = textureArr(modelA, kRenderTexture);
  for (int32 t = 0; t < modelA.numberOfTriangles(); ++t) {
    const ets_Triangle3D screen = modelA.triangle(t);
    const ets_Float3DVec u = screen.surfaceVec().normalized();
    ets_Triangle3D texture = textureTriangle(modelA.triagArr()[t], texturePos);
    float facing = texture.surfaceVec().zE;
    ets_Int3DVec opposite;
    if (modelA.getOppositeTriag(t, opposite)) {
      const ets_Triangle3D mirror = textureTriangle(opposite, texturePos);
      // The opposite triangle's facing is negated before it is compared with this triangle's
      // facing.
      const float mirrorFacing = -mirror.surfaceVec().zE;
      // Method 1 takes the mirror only when it faces better; mirrorTexture takes it whenever an
      // opposite triangle exists.
      if ((textureRenderMethodE == 1 && mirrorFacing > facing) || mirrorTextureE) {
        texture = mirror;
        facing = mirrorFacing;
      }
    }
    // prjAlt maps screen points to texture points. Its first matrix column is the texture move for
    // one pixel to the right, which the step callback adds.
    const ets_Float2DAlt map = screen.prjAlt(texture);
    const ets_Float2DVec step(map.matE.a11E, map.matE.a21E);
    // A texture facing away (facing below 0) counts as missing, so the triangle may be drawn flat.
    const Shading shade = shading(u, facing < 0.0f);
    ets_Float2DVec pos;
    drawTriangle(
        target, screen, u,
        [&](float ycA, int32 beginA) {
          // Each row restarts from the exact mapped position of its first pixel centre, so
          // stepping errors never carry over from one row to the next.
          pos = map * ets_Float2DVec(static_cast<float>(beginA) + 0.5f, ycA);
        },
        [&](int64 indexA) {
          if (shade.flatE) {
            target.put(indexA, shade.colourE);
            maskPixels[indexA] = shade.flatMaskE;
            return;
          }
          // textureOf is reached only for non-flat pixels, so a missing texture raises its error
          // at the first textured pixel.
          const ets_Float3DVec c = vtp_rgbVec(textureOf(modelA, kRenderTexture), pos);
          target.put(indexA, ebs_RGBByte(toByte(c.xE), toByte(c.yE), toByte(c.zE)));
          maskPixels[indexA] = 1;
        },
        [&] { pos += step; });
  }
  // Post-processing must follow the whole drawing, since the ramps read neighbours on both sides.
  finish(modelA, mask, imageA);
}

void vtp_Renderer::renderSymMorphTexture(const vtp_Model& modelA, eim_Image& imageA, int32 widthA,
                                         int32 heightA) const {
  Target target = prepare(imageA, widthA, heightA, backgroundColorE, kRenderSymMorph);
  eim_ByteImage mask = newMask(target);
  uint8* maskPixels = mask.arrPtr();
  const ets_Float2DVecArr texturePos = textureArr(modelA, kRenderSymMorph);
  // blendRatio weighs the mirror texture against the own texture.
  const float k = blendRatioE;

  // Node visibility: the mean texture facing value of the node's triangles.
  const int32 nodes = modelA.numberOfNodes();
  std::vector<float> weight(static_cast<size_t>(nodes), 0.0f);
  std::vector<int32> count(static_cast<size_t>(nodes), 0);
  // Each node's weight becomes the mean facing of the triangles that use it: facings 4 and -2 give
  // 1.
  for (int32 t = 0; t < modelA.numberOfTriangles(); ++t) {
    const ets_Int3DVec& c = modelA.triagArr()[t];
    const float facing = textureTriangle(c, texturePos).surfaceVec().zE;
    for (int32 node : {c.xE, c.yE, c.zE}) {
      weight[node] += facing;
      ++count[node];
    }
  }
  for (int32 i = 0; i < nodes; ++i) {
    // A node in no triangle keeps weight 0; max(1, count) avoids a division by zero.
    weight[i] = static_cast<float>(static_cast<double>(weight[i]) / std::max(1, count[i]));
  }
  // Turns the three corner weights into plane coefficients (a, b, c) through kInverse, which is
  // built from the screen corners' (x, y, 1). The row callback evaluates the plane as a · x + b ·
  // y + c.
  auto weightPlane = [&](const ets_Float3DMat& kInverseA, const ets_Int3DVec& cornersA) {
    return kInverseA * ets_Float3DVec(weight[cornersA.xE], weight[cornersA.yE], weight[cornersA.zE]);
  };

  for (int32 t = 0; t < modelA.numberOfTriangles(); ++t) {
    const ets_Int3DVec& corners = modelA.triagArr()[t];
    const ets_Triangle3D screen = modelA.triangle(t);
    const ets_Float3DVec u = screen.surfaceVec().normalized();
    ets_Triangle3D own = textureTriangle(corners, texturePos);
    float ownFacing = own.surfaceVec().zE;
    // Without an opposite triangle, the mirror repeats the own texture, so the blend returns the
    // own sample.
    ets_Triangle3D mirror = own;
    float mirrorFacing = ownFacing;
    const ets_Float3DMat kInverse = ets_Float3DMat(screen.p1E.xE, screen.p1E.yE, 1.0f,
                                                   screen.p2E.xE, screen.p2E.yE, 1.0f,
                                                   screen.p3E.xE, screen.p3E.yE, 1.0f)
                                        .inverted();
    ets_Float3DVec ownPlane = weightPlane(kInverse, corners);
    ets_Float3DVec mirrorPlane = ownPlane;
    ets_Int3DVec opposite;
    if (modelA.getOppositeTriag(t, opposite)) {
      mirror = textureTriangle(opposite, texturePos);
      mirrorFacing = -mirror.surfaceVec().zE;
      // The opposite triangle's node weights are spread over this triangle's screen corners, using
      // this triangle's kInverse.
      mirrorPlane = weightPlane(kInverse, opposite);
      // mirrorTexture swaps the roles, so the mirrored texture carries the own weight and the
      // blend ratio applies to the own texture.
      if (mirrorTextureE) {
        std::swap(own, mirror);
        std::swap(ownFacing, mirrorFacing);
        std::swap(ownPlane, mirrorPlane);
      }
    }
    const ets_Float2DAlt ownMap = screen.prjAlt(own);
    const ets_Float2DAlt mirrorMap = screen.prjAlt(mirror);
    const ets_Float2DVec ownStep(ownMap.matE.a11E, ownMap.matE.a21E);
    const ets_Float2DVec mirrorStep(mirrorMap.matE.a11E, mirrorMap.matE.a21E);
    // Drawn flat only when neither texture faces the viewer.
    const Shading shade = shading(u, ownFacing < 0.0f && mirrorFacing < 0.0f);
    ets_Float2DVec ownPos, mirrorPos;
    float ownWeight = 0.0f, mirrorWeight = 0.0f;
    drawTriangle(
        target, screen, u,
        [&](float ycA, int32 beginA) {
          const ets_Float2DVec q(static_cast<float>(beginA) + 0.5f, ycA);
          ownPos = ownMap * q;
          mirrorPos = mirrorMap * q;
          // Weights restart exactly at each row's first pixel centre; the step callback then adds
          // the x coefficient for each column.
          ownWeight = ownPlane.xE * q.xE + ownPlane.yE * q.yE + ownPlane.zE;
          mirrorWeight = mirrorPlane.xE * q.xE + mirrorPlane.yE * q.yE + mirrorPlane.zE;
        },
        [&](int64 indexA) {
          if (shade.flatE) {
            target.put(indexA, shade.colourE);
            maskPixels[indexA] = shade.flatMaskE;
            return;
          }
          // Negative weights count as 0, and squaring sharpens the preference. Example: weights 2
          // and 1 with ratio 1 give p = 4 and m = 1, so the pixel takes 0.8 of the own sample and
          // 0.2 of the mirror sample; when both weights are 0, the two samples are averaged.
          const float ow = std::max(0.0f, ownWeight);
          const float mw = std::max(0.0f, mirrorWeight);
          const float p = ow * ow;
          const float m = k * mw * mw;
          float f1 = 0.5f, f2 = 0.5f;
          if (p + m > 0.0f) {
            f1 = p / (p + m);
            f2 = m / (p + m);
          }
          const eim_Image& texture = textureOf(modelA, kRenderSymMorph);
          // Writes the pixel arrays directly instead of through put, because the blend differs per
          // pixel type.
          if (target.colourE != nullptr) {
            const ets_Float3DVec a = vtp_rgbVec(texture, ownPos);
            const ets_Float3DVec b = vtp_rgbVec(texture, mirrorPos);
            target.colourE[indexA] = ebs_RGBByte(toByte(f1 * a.xE + f2 * b.xE),
                                                 toByte(f1 * a.yE + f2 * b.yE),
                                                 toByte(f1 * a.zE + f2 * b.zE));
          } else {
            target.greyE[indexA] = toByte(f1 * vtp_floatPixel(texture, ownPos) +
                                          f2 * vtp_floatPixel(texture, mirrorPos));
          }
          maskPixels[indexA] = 1;
        },
        [&] {
          ownPos += ownStep;
          mirrorPos += mirrorStep;
          ownWeight += ownPlane.xE;
          mirrorWeight += mirrorPlane.xE;
        });
  }
  // Ramps and background fades run once the whole model has been drawn.
  finish(modelA, mask, imageA);
}
