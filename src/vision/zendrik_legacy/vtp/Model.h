// vtp_Model (class id 0x42F005): a vtp_Mesh that carries a texture, the
// image region the mesh was laid on, and for every node its position in
// that texture (the reference array). It is made from a mesh warped onto a
// face image by cutting the region under the mesh out of the image,
// optionally reducing it, and bringing the mesh into texture coordinates;
// afterwards the mesh may be posed freely while the texture positions stay,
// and the renderers draw the posed mesh with its texture.
//
// light() fits a Lambertian model with ambient term (m ~ l . u + a) to the
// mean texture intensity of every texture triangle that faces the viewer in
// the texture; each triangle weighs the same. Without usable triangles, or
// when the fit's system is singular (a flat mesh), the estimate is the zero
// vector.
//
// Invariant: the reference array holds at least one entry per node (free()
// leaves it longer; the edits keep it equal). A record whose reference
// array is shorter than the node count is refused and leaves the model as
// it was.
//
// Record: the mesh record (under this class's header), then the version
// 1.00 alone and text "{", "texture =", "ref arr =", "texture principal
// alt =" (keys padded to 24 characters, read in any order), "}"; binary the
// three values. A texture may name an image file in quotes.
#ifndef VISION_ZENDRIK_LEGACY_VTP_MODEL_H_
#define VISION_ZENDRIK_LEGACY_VTP_MODEL_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vtp/Mesh.h"

class eim_Image;

class vtp_Model : public vtp_Mesh {
 public:
  vtp_Model() { rawInit(); }
  vtp_Model(const vtp_Mesh& meshA, const eim_Image& textureA, bool cropA, int32 downscaleA);
  vtp_Model(const vtp_Model& modelA);
  explicit vtp_Model(const ebs_Object& objectA);
  ~vtp_Model() override {}

  // A vtp_Model (or derived) is copied whole; any other vtp_Mesh replaces
  // the geometry only and keeps texture, reference array and texture
  // principal transform.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::read;
  using ebs_Object::write;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Frees the mesh part only.
  void free() override;

  // Forwards to operator=(const ebs_Object&): a plain mesh swaps the
  // geometry under the texture.
  vtp_Mesh& operator=(const vtp_Mesh& meshA) override;
  // The mesh edits; new nodes get a reference entry equal to their position,
  // a removed node's entry is replaced as its position is.
  void splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA, int32 idA) override;
  void splitTriag(int32 triangleA, const ets_Float3DVec& posA, int32 idA) override;
  bool addTriangle(const ets_Float2DVec& p1A, const ets_Float2DVec& p2A, int32 idA) override;
  bool removeNode(int32 nodeA) override;
  virtual vtp_Model& operator=(const vtp_Model& modelA);

  void rawInit() { texturePrincipalAltE.setIdentity(); }

  // Lays the mesh (geometry only) on the image: the region (the whole image,
  // or with cropA its intersection with the mesh's x/y bounding box, corners
  // truncated) reduced by downscaleA becomes the texture, of the image's
  // class; the mesh moves by minus the region's minimum and is scaled by
  // 1 / downscaleA; the reference array becomes the new positions. A factor
  // below 1 raises ert_Error before anything changes.
  void create(const vtp_Mesh& meshA, const eim_Image& textureA, bool cropA, int32 downscaleA);
  // (lx, ly, lz, a) of unit length, or zero. With toModelFrameA the light
  // direction is turned back by the inverse of the normalised principal
  // matrix. A missing texture, or one that is no grey or colour byte image,
  // raises ert_Error.
  ets_FloatVec light(bool toModelFrameA) const;

  // Appends one reference entry (storage doubling) and returns its index.
  int32 addRef();

  const ebs_ObjectRef& texture() const { return textureE; }
  const ets_Float3DVecArr& refArr() const { return refArrE; }
  const ets_Float3DAlt& texturePrincipalAlt() const { return texturePrincipalAltE; }
  // Raises ert_Error naming functionA when the reference array is shorter
  // than the node array.
  void checkRefArr(const char* functionA) const;

 private:
  void appendRef(const ets_Float3DVec& posA);

  ebs_ObjectRef textureE;
  ets_Float3DVecArr refArrE;
  ets_Float3DAlt texturePrincipalAltE;
};

// A texture reduction factor worked out in double, made a usable integer:
// 1 for a factor below 1 or not a number, at most the longer side of the
// image (and at least 1).
int32 vtp_textureDownscale(double factorA, const eim_Image& imageA);

#endif  // VISION_ZENDRIK_LEGACY_VTP_MODEL_H_
