/*
 * Implements vtp_Model, a vtp_Mesh that also keeps a texture image, a per-node array of texture
 * positions and the principal transform the mesh had once laid on the texture. create() cuts and
 * reduces the source image into the texture and moves the mesh into its pixel coordinates, seeding
 * the reference array from the positions; the mesh can then be posed while the reference array
 * stays put. Each mesh edit forwards to vtp_Mesh and then appends, moves or trims reference
 * entries so the array keeps pace with the nodes. Records write the mesh record followed by this
 * class's own versioned block, and read() restores the mesh part if a later step throws.
 */
#include "vision/zendrik_legacy/vtp/Model.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/ets/DoubleMat.h"
#include "vision/zendrik_legacy/ets/Triangle3D.h"
#include "vision/zendrik_legacy/vde/DownscaleImageTrafo.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Raster.h"

namespace {

// modelRow identifies this class in conversions, records and pid(); meshClassRow is the fallback
// tried for a plain mesh.
const ebs_ClassId& modelRow() { return vtp_classIdArrG[5]; }
const ebs_ClassId& meshClassRow() { return vtp_classIdArrG[4]; }

constexpr int32 kModelVersion = 100;
constexpr const char* kLight = "ets_FloatVec vtp_Model::light() const";

// The mean intensity of the texture pixels the triangle covers (0 when it
// covers none).
template <class Pixel, class Value>
float meanIntensity(const eim_TmplImage<Pixel>& textureA, const ets_Triangle3D& triangleA,
                    Value valueA) {
  const Pixel* pixels = textureA.arrPtr();
  const int32 width = textureA.widthE;
  float sum = 0.0f;
  int32 count = 0;
  // The callback gets one half-open span [begin, end) per covered row, so count grows by the span
  // length.
  vtp_scanTriangle(triangleA, width, textureA.heightE, [&](int32 y, int32 begin, int32 end) {
    // The row offset is formed in 64 bits so y * width cannot overflow on large textures.
    const Pixel* row = pixels + static_cast<int64>(y) * width;
    for (int32 x = begin; x < end; ++x) sum += static_cast<float>(valueA(row[x]));
    count += end - begin;
  });
  return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

}  // namespace

vtp_Model::vtp_Model(const vtp_Mesh& meshA, const eim_Image& textureA, bool cropA,
                     int32 downscaleA)
    : vtp_Model() {
  create(meshA, textureA, cropA, downscaleA);
}

vtp_Model::vtp_Model(const vtp_Model& modelA) : ert_RefCounter(), vtp_Mesh() {
  // The base parts are default-built, so rawInit sets the identity transform before the assignment
  // copies the fields over.
  rawInit();
  *this = modelA;
}

vtp_Model::vtp_Model(const ebs_Object& objectA) : vtp_Model() { *this = objectA; }

ebs_Object& vtp_Model::operator=(const ebs_Object& objectA) {
  if (const vtp_Model* model = ebs_objectAs<vtp_Model>(objectA, modelRow())) {
    return operator=(*model);
  }
  const vtp_Mesh* mesh = ebs_objectAs<vtp_Mesh>(objectA, meshClassRow());
  if (mesh == nullptr) {
    ebs_refuseConversion("ebs_Object& vtp_Model::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), modelRow());
  }
  vtp_Mesh::operator=(*mesh);
  return *this;
}

vtp_Mesh& vtp_Model::operator=(const vtp_Mesh& meshA) {
  // Going through the ebs_Object overload lets a vtp_Model passed as a vtp_Mesh still be copied
  // whole.
  operator=(static_cast<const ebs_Object&>(meshA));
  return *this;
}

vtp_Model& vtp_Model::operator=(const vtp_Model& modelA) {
  if (this == &modelA) return *this;
  vtp_Mesh::operator=(modelA);
  textureE = modelA.textureE;
  refArrE = modelA.refArrE;
  texturePrincipalAltE = modelA.texturePrincipalAltE;
  return *this;
}

const ebs_ClassId& vtp_Model::pid() const { return modelRow(); }

void vtp_Model::free() { vtp_Mesh::free(); }

esm_OutStream& vtp_Model::write(esm_OutStream& outA) const {
  // The mesh record comes first and this class's block after it; read() expects exactly this
  // order.
  vtp_Mesh::write(outA);
  ebs_version(outA, modelRow(), kModelVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "texture =               ", textureE);
  ebs_writeField(outA, "ref arr =               ", refArrE);
  ebs_writeField(outA, "texture principal alt = ", texturePrincipalAltE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_Model::read(esm_InStream& inA) {
  // A copy of the mesh part, put back if anything below throws, so a refused record leaves the
  // model as it was.
  const vtp_Mesh before(static_cast<const vtp_Mesh&>(*this));
  try {
    vtp_Mesh::read(inA);
    ebs_version(inA, modelRow(), kModelVersion, true);
    // The fields are read into copies seeded with the current values and committed only after the
    // length check; a text block that omits a key keeps that field.
    ebs_ObjectRef texture(textureE);
    ets_Float3DVecArr refArr(refArrE);
    ets_Float3DAlt texturePrincipalAlt(texturePrincipalAltE);
    if (inA.ascii()) {
      ebs_readBlock(inA, [&] {
        ebs_readBlockField(inA, "texture", texture);
        ebs_readBlockField(inA, "ref arr", refArr);
        ebs_readBlockField(inA, "texture principal alt", texturePrincipalAlt);
      });
    } else {
      texture.read(inA);
      refArr.read(inA);
      texturePrincipalAlt.read(inA);
    }
    // The check has to follow the mesh read, since the node count comes from the freshly read
    // mesh.
    if (refArr.size() < numberOfNodes()) {
      throw ert_Error("%s:\nthe reference array holds %i entries for %i nodes",
                      "esm_InStream& vtp_Model::read( esm_InStream& inA )", refArr.size(),
                      numberOfNodes());
    }
    textureE.swap(texture);
    refArrE = refArr;
    texturePrincipalAltE = texturePrincipalAlt;
  } catch (...) {
    vtp_Mesh::operator=(before);
    throw;
  }
  return inA;
}

void vtp_Model::checkRefArr(const char* functionA) const {
  if (refArrE.size() < numberOfNodes()) {
    throw ert_Error("%s:\nthe reference array holds %i entries for %i nodes", functionA,
                    refArrE.size(), numberOfNodes());
  }
}

int32 vtp_Model::addRef() { return vtp_appendEntry(refArrE); }

void vtp_Model::appendRef(const ets_Float3DVec& posA) { refArrE[addRef()] = posA; }

void vtp_Model::splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA, int32 idA) {
  vtp_Mesh::splitEdge(edgeA, posA, idA);
  appendRef(posA);
}

void vtp_Model::splitTriag(int32 triangleA, const ets_Float3DVec& posA, int32 idA) {
  vtp_Mesh::splitTriag(triangleA, posA, idA);
  appendRef(posA);
}

bool vtp_Model::addTriangle(const ets_Float2DVec& p1A, const ets_Float2DVec& p2A, int32 idA) {
  const int32 before = numberOfNodes();
  const bool added = vtp_Mesh::addTriangle(p1A, p2A, idA);
  // The mesh may add a triangle on existing nodes; only when the count grew is the new last node
  // given an entry.
  if (added && numberOfNodes() > before) appendRef(posArr()[numberOfNodes() - 1]);
  return added;
}

bool vtp_Model::removeNode(int32 nodeA) {
  const bool removed = vtp_Mesh::removeNode(nodeA);
  if (removed) {
    const int32 n = numberOfNodes();
    // The removed slot takes the former last entry and the array is cut to the new count, as the
    // mesh does with positions: with six nodes, removing node 1 copies entry 5 into slot 1 and
    // leaves five entries.
    if (n < refArrE.size()) refArrE[nodeA] = refArrE[n];
    refArrE.size(n, true);
  }
  return removed;
}

void vtp_Model::create(const vtp_Mesh& meshA, const eim_Image& textureA, bool cropA,
                       int32 downscaleA) {
  // Checked before anything is assigned, so a bad factor leaves the model unchanged.
  if (downscaleA < 1) {
    throw ert_Error("%s:\ndownscaleA < 1",
                    "void vtp_Model::create( const vtp_Mesh& meshA, const eim_Image& textureA, "
                    "bool cropA, int32 downscaleA )");
  }
  // A plain mesh gives only the geometry; texture and reference array are rebuilt below.
  operator=(meshA);
  ets_IntRect region(0, 0, textureA.width(), textureA.height());
  if (cropA) {
    ets_FloatRect image(0.0f, 0.0f, static_cast<float>(textureA.width()),
                        static_cast<float>(textureA.height()));
    // The float box is truncated to integer corners: a box from (10.7, 20.2) to (110.9, 140.5)
    // gives the region (10, 20)-(110, 140).
    region = ets_IntRect(image.intersection(boundingBoxXY()));
  }
  ebs_ObjectRef texture(textureA.pid());
  vde_DownscaleImageTrafo(region, downscaleA)
      .process(textureA, egp_SpatialGraph(),
               static_cast<eim_Image&>(texture.object(eim_classIdArrG[0x0C])));
  textureE.swap(texture);
  // Moving by minus the region's corner and then scaling puts the mesh in texture pixels: x = 10.7
  // becomes 0.7, then 0.35 at factor 2.
  move(ets_Float3DVec(static_cast<float>(-region.vecMinE.xE),
                      static_cast<float>(-region.vecMinE.yE), 0.0f));
  scale(1.0f / static_cast<float>(downscaleA), nullptr);
  // Taken after the move and scale, so it includes both.
  texturePrincipalAltE = principalAlt();
  refArrE = posArr();
}

ets_FloatVec vtp_Model::light(bool toModelFrameA) const {
  if (textureE.empty()) throw ert_Error("%s:\nmissing texture", kLight);
  // The texture must be an eim_Image and, of those, a grey or colour byte image; any other class
  // raises an error below.
  const eim_Image* image = ebs_objectAs<eim_Image>(*textureE.ptr(), eim_classIdArrG[0x0C]);
  const eim_ByteImage* grey =
      image != nullptr ? ebs_objectAs<eim_ByteImage>(*image, eim_classIdArrG[0x05]) : nullptr;
  const eim_RGBByteImage* colour =
      image != nullptr ? ebs_objectAs<eim_RGBByteImage>(*image, eim_classIdArrG[0x13]) : nullptr;
  if (grey == nullptr && colour == nullptr) throw ert_Error("%s:\ninvalid texture", kLight);
  checkRefArr(kLight);

  // Normal equations of the least-squares fit m = l . u + a: s accumulates a a^T and r accumulates
  // m a over the vectors a = (ux, uy, uz, 1).
  double s[4][4] = {};
  double r[4] = {};
  for (int32 t = 0; t < numberOfTriangles(); ++t) {
    // The triangle uses reference positions, so normals and covered pixels are taken in the
    // texture frame, not the current pose.
    const ets_Triangle3D triangle(triagArr()[t], refArrE);
    const ets_Float3DVec normal = triangle.surfaceVec();
    // A triangle of no area covers nothing and carries no normal.
    if (normal.xE == 0.0f && normal.yE == 0.0f && normal.zE == 0.0f) continue;
    const ets_Float3DVec u = normal.normalized();
    // Triangles whose normal has negative z are left out of the fit.
    if (u.zE < 0.0f) continue;
    const float m =
        grey != nullptr
            ? meanIntensity(*eim_storageOf<uint8>(*grey), triangle, [](uint8 v) { return v; })
            : meanIntensity(*eim_storageOf<ebs_RGBByte>(*colour), triangle,
                            [](const ebs_RGBByte& c) { return vtp_grey(c); });
    const double a[4] = {u.xE, u.yE, u.zE, 1.0};
    for (int32 i = 0; i < 4; ++i) {
      r[i] += m * a[i];
      for (int32 j = 0; j < 4; ++j) s[i][j] += a[i] * a[j];
    }
  }

  ets_FloatVec result;
  result.size(4, false);
  for (int32 i = 0; i < 4; ++i) result[i] = 0.0f;
  ets_DoubleMat matrix(4, 4);
  for (int32 i = 0; i < 4; ++i) {
    for (int32 j = 0; j < 4; ++j) matrix[i][j] = s[i][j];
  }
  bool solvable = true;
  // solvable turns false for a singular matrix; the result then stays the zero vector set up
  // above.
  const ets_DoubleMat inverse = matrix.inverse(&solvable);
  // A singular system (no usable triangle, or all normals in one plane)
  // gives no estimate.
  if (!solvable) return result;
  float x[4];
  for (int32 i = 0; i < 4; ++i) {
    double sum = 0.0;
    for (int32 j = 0; j < 4; ++j) sum += inverse[i][j] * r[j];
    x[i] = static_cast<float>(sum);
  }
  // Only the light direction is turned back; the ambient term x[3] is left as is.
  if (toModelFrameA) {
    const ets_Float3DVec turned =
        principalAlt().matE.normalized().inverted() * ets_Float3DVec(x[0], x[1], x[2]);
    x[0] = turned.xE;
    x[1] = turned.yE;
    x[2] = turned.zE;
  }
  // The whole four-vector, ambient term included, is normalised: l = (100, 0, 0) and a = 128 give
  // about (0.616, 0, 0, 0.788).
  double norm2 = 0.0;
  for (float v : x) norm2 += static_cast<double>(v) * v;
  if (norm2 == 0.0) return result;
  const double norm = std::sqrt(norm2);
  for (int32 i = 0; i < 4; ++i) result[i] = static_cast<float>(x[i] / norm);
  return result;
}

int32 vtp_textureDownscale(double factorA, const eim_Image& imageA) {
  // The outer max keeps the cap at least 1 for an empty image.
  const int32 longer = std::max(1, std::max(imageA.width(), imageA.height()));
  // Written as a negation so that NaN, which fails every comparison, also yields 1.
  if (!(factorA >= 1.0)) return 1;
  if (factorA >= static_cast<double>(longer)) return longer;
  // Truncates toward zero: 2.7 gives 2.
  return static_cast<int32>(factorA);
}
