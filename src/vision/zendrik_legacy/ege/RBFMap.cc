/*
 * Builds and applies radial-basis warps that carry a source point cluster onto a destination
 * cluster, in 2D and in 3D. Each map first fits an affine part from source to destination. When
 * there are enough points, it also solves one linear system per coordinate, so that a weighted sum
 * of basis functions centred on the source points absorbs what the affine part leaves over.
 * Mapping a point adds that sum to the point's affine image. The 2D map solves lazily: its setters
 * and read clear initializedE, and alt() or map() rebuild on first use. The 3D map solves in
 * initialize(), which its assignment calls, while its map() only reads what is stored; both maps
 * share one stream record and one table of basis names.
 */
#include "vision/zendrik_legacy/ege/RBFMap.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

namespace {

// Class ids of the two maps come from fixed rows of the registry table; pid() and the ebs_Object
// assignments both use them.
const ebs_ClassId& map3DRow() { return ege_classIdArrG[11]; }
const ebs_ClassId& map2DRow() { return ege_classIdArrG[14]; }

// Version written to, and expected from, each stream record of either map.
constexpr int32 kRBFMapVersion = 101;

// Indexed by type value minus one: ege_string looks up kTypeNames[typeA - 1] and ege_rbfType
// returns i + 1 for a match at index i, so this order has to follow the enum.
constexpr const char* kTypeNames[] = {
    "ege_RBF_IDENTITY",          "ege_RBF_LINEAR",         "ege_RBF_THIN_PLATE_SPLINE",
    "ege_RBF_GAUSSIAN",          "ege_RBF_GAUSSIAN_AUTO",  "ege_RBF_GAUSSIAN_AUTO_LOCAL",
    "ege_RBF_TRANS_FUNC",        "ege_RBF_ONE_SIDE_CUBIC_SPLINE", "ege_RBF_HAIRY",
    "ege_RBF_HAIRY_AUTO",        "ege_RBF_HAIRY_AUTO_LOCAL"};

// Range check run before a type value is used as a table index or as a basis selector.
bool validType(int32 typeA) { return typeA >= ege_RBF_IDENTITY && typeA <= ege_RBF_HAIRY_AUTO_LOCAL; }

// The squared distance (a float sum) and the distance (its root) of two
// points.
template <class Point>
float distance2(const Point& aA, const Point& bA) {
  // Only the squared norm is returned; callers take the root when a basis needs r, and the
  // automatic widths compare squared values directly.
  return static_cast<float>((aA - bA).norm2());
}

// The basis value at distance rA (squared r2A) for the width sigmaA and the
// centre's local scale scaleA.
float basis(int32 typeA, float rA, float r2A, float sigmaA, float scaleA) {
  // IDENTITY falls to the default but never reaches this function, because every caller returns
  // before the basis part for it.
  switch (typeA) {
    case ege_RBF_LINEAR:
      return rA;
    case ege_RBF_THIN_PLATE_SPLINE:
      // r^2 log r tends to 0 at r = 0, so a centre evaluated at itself gives 0 instead of 0 times
      // minus infinity.
      return rA == 0.0f ? 0.0f : r2A * std::log(rA);
    case ege_RBF_GAUSSIAN:
    case ege_RBF_GAUSSIAN_AUTO:
      return std::exp(-r2A / (sigmaA * sigmaA));
    case ege_RBF_GAUSSIAN_AUTO_LOCAL:
      return std::exp(-r2A / scaleA);
    // Smooth falloff 1 - 3t^2 + 2t^3 with t = r / sigma: it is 1 at the centre, 0 from r = sigma
    // outwards, and 0.5 at r = sigma / 2.
    case ege_RBF_TRANS_FUNC: {
      float t = rA / sigmaA;
      return rA <= sigmaA ? 1.0f - t * t * (3.0f - 2.0f * t) : 0.0f;
    }
    // Two cubic pieces that meet at t = 0.5, where both give 0.25 (1 - 1.5 + 0.75 and 2 * 0.125),
    // then reach 0 at t = 1, with no support past sigma.
    case ege_RBF_ONE_SIDE_CUBIC_SPLINE: {
      float t = rA / sigmaA;
      if (rA <= 0.5f * sigmaA) return 1.0f - 6.0f * t * t + 6.0f * t * t * t;
      if (rA <= sigmaA) return 2.0f * (1.0f - t) * (1.0f - t) * (1.0f - t);
      return 0.0f;
    }
    // sqrt(r^2 + sigma^2) grows with distance instead of decaying; the local variant below uses
    // the centre's squared scale in place of sigma^2.
    case ege_RBF_HAIRY:
    case ege_RBF_HAIRY_AUTO:
      return std::sqrt(r2A + sigmaA * sigmaA);
    default:  // ege_RBF_HAIRY_AUTO_LOCAL
      return std::sqrt(r2A + scaleA);
  }
}

// The diagonal of the system matrix.
float systemDiagonal(int32 typeA, float sigmaA, float scaleA) {
  // Gives the basis value at r = 0 so that the diagonal matches a centre evaluated at itself: 0
  // for linear and thin-plate, sigma for hairy (equal to sqrt(sigma^2) when sigma is not
  // negative), and sqrt(scale) for local hairy. The Gaussian, falloff and cubic types are 1 at r =
  // 0.
  switch (typeA) {
    case ege_RBF_LINEAR:
    case ege_RBF_THIN_PLATE_SPLINE:
      return 0.0f;
    case ege_RBF_HAIRY:
    case ege_RBF_HAIRY_AUTO:
      return sigmaA;
    case ege_RBF_HAIRY_AUTO_LOCAL:
      return std::sqrt(scaleA);
    default:
      return 1.0f;
  }
}

// Types whose width differs per centre; they read the local scales array instead of sigma.
bool isLocal(int32 typeA) {
  return typeA == ege_RBF_GAUSSIAN_AUTO_LOCAL || typeA == ege_RBF_HAIRY_AUTO_LOCAL;
}

// The symmetric system matrix of the source points; the automatic types set
// sigma (5, 10) or the local scales (6, 11) on the way.
template <class Point>
ets_FloatMat systemMatrix(const ert_TmplArr<Point>& pA, int32 typeA, float& sigmaA,
                          ebs_FloatArr& scalesA, const char* functionA) {
  int32 n = pA.size();
  // Refuses oversized clusters before the n by n matrix is allocated.
  if (n > ege_MAX_RBF_POINTS) {
    throw ert_Error("%s: %d points, more than the %d a radial-basis warp solves for", functionA, n,
                    ege_MAX_RBF_POINTS);
  }
  ets_FloatMat k(n, n);
  // Automatic widths first fill the lower triangle with squared distances while tracking the
  // smallest, then overwrite each entry in place with its basis value. Example: the points (0,0),
  // (3,4) and (10,0) give 25, 100 and 65, so smallest is 25 and sigma becomes 5.
  if (typeA == ege_RBF_GAUSSIAN_AUTO || typeA == ege_RBF_HAIRY_AUTO) {
    float smallest = FLT_MAX;
    for (int32 i = 0; i < n; ++i) {
      for (int32 j = 0; j < i; ++j) {
        k[i][j] = distance2(pA[i], pA[j]);
        if (k[i][j] < smallest) smallest = k[i][j];
      }
    }
    // The negated comparison refuses a NaN distance as well as 0; with a smallest distance of 0
    // the Gaussian below would divide by zero.
    if (!(smallest > 0.0f)) {
      throw ert_Error("%s: coincident source points give the width 0", functionA);
    }
    // sigmaA is an output here: the map's stored width becomes the nearest-pair distance,
    // replacing any value set before.
    sigmaA = std::sqrt(smallest);
    for (int32 i = 0; i < n; ++i) {
      for (int32 j = 0; j < i; ++j) {
        // exp(-d / smallest) equals exp(-r^2 / sigma^2), and sqrt(d + smallest) equals sqrt(r^2 +
        // sigma^2), matching basis() for the same types.
        k[i][j] = typeA == ege_RBF_GAUSSIAN_AUTO ? std::exp(-k[i][j] / smallest)
                                                 : std::sqrt(k[i][j] + smallest);
      }
      // Scale 0 is passed because neither automatic type reads it.
      k[i][i] = systemDiagonal(typeA, sigmaA, 0.0f);
    }
  } else {
    if (isLocal(typeA)) {
      scalesA.size(n, false);
      // Every scale starts at FLT_MAX, so the first distance seen replaces it.
      scalesA.init(FLT_MAX);
      // Point 0 takes its smallest squared distance to any other point.
      for (int32 m = 1; m < n; ++m) {
        float d = distance2(pA[0], pA[m]);
        if (d < scalesA[0]) scalesA[0] = d;
      }
      // Each later point i takes its smallest squared distance to points 0 to i - 1 only.
      for (int32 i = 1; i < n; ++i) {
        for (int32 j = 0; j < i; ++j) {
          float d = distance2(pA[i], pA[j]);
          if (d < scalesA[i]) scalesA[i] = d;
        }
      }
      // Only the Gaussian local type divides by its scale, so only that type refuses a zero scale;
      // local hairy with scale 0 gives sqrt(r^2).
      for (int32 i = 0; typeA == ege_RBF_GAUSSIAN_AUTO_LOCAL && i < n; ++i) {
        if (!(scalesA[i] > 0.0f)) {
          throw ert_Error("%s: coincident source points give the local scale 0", functionA);
        }
      }
    }
    // Each lower-triangle entry K[i][j] takes basis(r) with the scale of the row point i, and the
    // fixed sigma for the non-local types.
    for (int32 i = 0; i < n; ++i) {
      float scale = isLocal(typeA) ? scalesA[i] : 0.0f;
      for (int32 j = 0; j < i; ++j) {
        float r2 = distance2(pA[i], pA[j]);
        k[i][j] = basis(typeA, std::sqrt(r2), r2, sigmaA, scale);
      }
      k[i][i] = systemDiagonal(typeA, sigmaA, scale);
    }
  }
  // Mirrors the lower triangle into the upper one, so K is symmetric; for local types, K[i][j] and
  // K[j][i] both hold the basis computed with the scale of the larger index.
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) k[j][i] = k[i][j];
  }
  return k;
}

// The coefficients of coordinate kA: the solution of K c = d_k - q_k (the
// destination minus the affine image of the source), kept with a warning
// when the system is singular.
template <class Cluster>
void solveCoordinate(const ets_FloatMat& systemA, const Cluster& dstA, const Cluster& affineA,
                     int32 kA, ebs_FloatArr& coeffsA, const char* warningA) {
  ets_FloatVec b;
  b.size(dstA.size(), false);
  // b[i] is the residual the basis part must supply at source point i: the destination coordinate
  // minus its affine image.
  for (int32 i = 0; i < dstA.size(); ++i) b[i] = ege_coord(dstA[i], kA) - ege_coord(affineA[i], kA);
  bool success = false;
  ets_FloatVec c = systemA.solve(b, &success);
  // A failed solve only warns, and the returned vector is still stored as the coefficients.
  if (!success) ert_warning("%s", warningA);
  coeffsA = c;
}

// Adds the basis part of the warp at pointA to outA.
template <class Point>
void addBasis(const ert_TmplArr<Point>& centersA, int32 typeA, float sigmaA,
              const ebs_FloatArr& scalesA, const ebs_FloatArr* const* coeffsA, const Point& pointA,
              Point& outA) {
  // Adds coefficient times basis for every centre and coordinate. When the solve succeeds, K c
  // equals the residual at each centre, so each source point lands on its destination.
  for (int32 i = 0; i < centersA.size(); ++i) {
    float r2 = distance2(pointA, centersA[i]);
    float w = basis(typeA, std::sqrt(r2), r2, sigmaA, isLocal(typeA) ? scalesA[i] : 0.0f);
    for (int32 k = 0; k < ege_Dims<Point>::N; ++k) ege_coord(outA, k) += (*coeffsA[k])[i] * w;
  }
}

// Refuses coefficients (and local scales) that do not belong to the source.
void checkSolution(int32 sizeA, int32 typeA, const ebs_FloatArr& scalesA,
                   std::initializer_list<const ebs_FloatArr*> coeffsA, const char* functionA) {
  // Checks sizes only, against the current source count: arrays shorter than n (never solved, or
  // solved for fewer points) throw, and longer ones pass.
  bool fits = !isLocal(typeA) || scalesA.size() >= sizeA;
  for (const ebs_FloatArr* coeffs : coeffsA) fits = fits && coeffs->size() >= sizeA;
  if (!fits) {
    throw ert_Error("%s: the coefficients do not belong to the %i source points; solve first",
                    functionA, sizeA);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Basis names

ebs_String ege_string(ege_RBFType typeA) {
  if (!validType(typeA)) {
    throw ert_Error("ets_string( ege_RBFType ): invalid type number '%i'", static_cast<int32>(typeA));
  }
  // Valid types index the name table at value minus one.
  return ebs_String(kTypeNames[typeA - 1]);
}

ebs_String ets_string(ege_RBFType typeA) { return ege_string(typeA); }

// Exact, case-sensitive match of the whole name; 11 is the length of kTypeNames.
ege_RBFType ege_rbfType(ebs_String stringA) {
  for (int32 i = 0; i < 11; ++i) {
    if (strcmp(stringA.cStr(), kTypeNames[i]) == 0) return static_cast<ege_RBFType>(i + 1);
  }
  throw ert_Error("ege_RBFType( ebs_String stringA ): invalid string '%s'", stringA.cStr());
}

esm_OutStream& operator<<(esm_OutStream& outA, ege_RBFType typeA) {
  outA.write(ege_string(typeA).cStr());
  return outA;
}

esm_InStream& operator>>(esm_InStream& inA, ege_RBFType& typeA) {
  ebs_String word;
  // Reads one word and converts it by name, so an unknown name throws from ege_rbfType.
  word.readWord(inA);
  typeA = ege_rbfType(word);
  return inA;
}

namespace {

// The record shared by the two maps.
template <class Map>
void writeMapRecord(esm_OutStream& outA, const Map& mapA, ege_RBFType typeA, ets_AltType altTypeA,
                    float sigmaA, const ebs_Object& srcA, const ebs_Object& dstA) {
  // Record order is base object, version, source cluster, destination cluster, type, alt type and
  // sigma, and readMapRecord reads in the same order. Text streams add labels and write the types
  // by name; binary streams write them as int32.
  mapA.ebs_Object::write(outA);
  bool text = outA.ascii();
  if (text) {
    outA.write(mapA.pid().name());
    outA.write(" version = ");
  }
  ebs_Version(kRBFMapVersion).write(outA);
  if (text) outA.write("\nsrc cluster = ");
  srcA.write(outA);
  if (text) outA.write("\ndst cluster = ");
  dstA.write(outA);
  if (text) {
    outA.write("\ntype = ");
    outA << typeA;
    outA.write("\nalt type = ");
    outA << altTypeA;
    outA.write("\nsigma = ");
  } else {
    outA.write(static_cast<int32>(typeA));
    outA.write(static_cast<int32>(altTypeA));
  }
  // sigma is written as held, so for the automatic types it is the width the last solve computed.
  outA.write(sigmaA);
  if (text) outA.write('\n');
}

template <class Map>
void readMapRecord(esm_InStream& inA, Map& mapA, ege_RBFType& typeA, ets_AltType& altTypeA,
                   float& sigmaA, ebs_Object& srcA, ebs_Object& dstA) {
  mapA.ebs_Object::read(inA);
  bool text = inA.ascii();
  if (text) {
    inA.check(mapA.pid().name());
    inA.check("version =");
  }
  ebs_Version(inA, ebs_Version(kRBFMapVersion), mapA.pid());
  if (text) inA.check("src cluster =");
  srcA.read(inA);
  if (text) inA.check("dst cluster =");
  dstA.read(inA);
  if (text) {
    inA.check("type =");
    inA >> typeA;
    inA.check("alt type =");
    inA >> altTypeA;
    inA.check("sigma =");
  } else {
    int32 type = 0;
    int32 altType = 0;
    inA.read(type);
    inA.read(altType);
    // Binary values are range-checked before the casts; in text the type is checked by its name
    // lookup instead.
    if (type < ege_RBF_IDENTITY || type > ege_RBF_HAIRY_AUTO_LOCAL) {
      inA.parseError("%s: undefined radial basis function type %i", mapA.pid().name(), type);
    }
    if (altType < ets_IDENTITY || altType > ets_RIGID_MIRROR_L2) {
      inA.parseError("%s: undefined alt type %i", mapA.pid().name(), altType);
    }
    typeA = static_cast<ege_RBFType>(type);
    altTypeA = static_cast<ets_AltType>(altType);
  }
  inA.read(sigmaA);
}

}  // namespace

// ---------------------------------------------------------------------------
// ege_RBFMap2D

ege_RBFMap2D::ege_RBFMap2D()
    : typeE(ege_RBF_LINEAR), altTypeE(ets_LINEAR), sigmaE(1.0f), initializedE(false) {
  // The affine part stays identity until init estimates it.
  altE.setIdentity();
}

// Copies the base part, then the inputs through operator=, which leaves initializedE false, so the
// copy solves its own coefficients on first use.
ege_RBFMap2D::ege_RBFMap2D(const ege_RBFMap2D& mapA)
    : ert_RefCounter(), ets_VectorMap2D(mapA), typeE(ege_RBF_LINEAR), altTypeE(ets_LINEAR),
      sigmaE(1.0f), initializedE(false) {
  altE.setIdentity();
  *this = mapA;
}

ege_RBFMap2D::ege_RBFMap2D(const ebs_Object& objectA) : ege_RBFMap2D() { *this = objectA; }

ebs_Object& ege_RBFMap2D::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, map2DRow(),
                      "ebs_Object& ege_RBFMap2D::operator=( const ebs_Object& objectA )");
}

ets_VectorMap2D& ege_RBFMap2D::operator=(const ets_VectorMap2D& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

// Copies only the inputs, not the coefficients, affine part or local scales; clearing initializedE
// makes the next alt() or map() rebuild them.
ege_RBFMap2D& ege_RBFMap2D::operator=(const ege_RBFMap2D& mapA) {
  if (this == &mapA) return *this;
  srcE = mapA.srcE;
  dstE = mapA.dstE;
  typeE = mapA.typeE;
  altTypeE = mapA.altTypeE;
  sigmaE = mapA.sigmaE;
  initializedE = false;
  return *this;
}

bool ege_RBFMap2D::operator==(const ebs_Object& objectA) const {
  // Class ids are compared first, so the static_cast only ever sees a 2D map; solved state is not
  // compared.
  if (objectA.pid().id() != pid().id()) return false;
  const ege_RBFMap2D& other = static_cast<const ege_RBFMap2D&>(objectA);
  return typeE == other.typeE && altTypeE == other.altTypeE && sigmaE == other.sigmaE &&
         srcE == other.srcE && dstE == other.dstE;
}

const ebs_ClassId& ege_RBFMap2D::pid() const { return map2DRow(); }

esm_OutStream& ege_RBFMap2D::write(esm_OutStream& outA) const {
  writeMapRecord(outA, *this, typeE, altTypeE, sigmaE, srcE, dstE);
  return outA;
}

esm_InStream& ege_RBFMap2D::read(esm_InStream& inA) {
  initializedE = false;
  readMapRecord(inA, *this, typeE, altTypeE, sigmaE, srcE, dstE);
  return inA;
}

void ege_RBFMap2D::free() {
  srcE.free();
  dstE.free();
  xCoeffsE.free();
  yCoeffsE.free();
}

void ege_RBFMap2D::srcCluster(const ege_Cluster2D& clusterA, bool forceA) {
  // Unless forced, an equal cluster keeps the current solution; forcing always clears it.
  if (!forceA && srcE == clusterA) return;
  srcE = clusterA;
  initializedE = false;
}

void ege_RBFMap2D::dstCluster(const ege_Cluster2D& clusterA, bool forceA) {
  if (!forceA && dstE == clusterA) return;
  dstE = clusterA;
  initializedE = false;
}

void ege_RBFMap2D::type(ege_RBFType typeA) {
  if (typeA == typeE) return;
  typeE = typeA;
  initializedE = false;
}

void ege_RBFMap2D::altType(ets_AltType altTypeA) {
  if (altTypeA == altTypeE) return;
  altTypeE = altTypeA;
  initializedE = false;
}

// sigma is always stored, but only the types that read a fixed sigma need a new solve: the
// automatic types replace it in init, and the others never read it.
void ege_RBFMap2D::sigma(float sigmaA) {
  sigmaE = sigmaA;
  if (typeE == ege_RBF_GAUSSIAN || typeE == ege_RBF_TRANS_FUNC ||
      typeE == ege_RBF_ONE_SIDE_CUBIC_SPLINE || typeE == ege_RBF_HAIRY) {
    initializedE = false;
  }
}

void ege_RBFMap2D::init() const {
  int32 n = srcE.size();
  // Throws while initializedE is still false, so a failed init is tried again on the next use.
  if (dstE.size() != n) {
    throw ert_Error(
        "void ege_RBFMap2D::init() const: source and destination clusters have incompatible size "
        "'%d' '%d'",
        n, dstE.size());
  }
  altE = srcE.alt(dstE, altTypeE);
  // With two points or fewer, only the affine part applies; the coefficients stay as they were,
  // and map() skips them at the same bound.
  if (n <= 2) {
    initializedE = true;
    return;
  }
  if (!validType(typeE)) {
    throw ert_Error("estimateRBFTransform: undefined radial basis function type '%d'", typeE);
  }
  // IDENTITY keeps the affine part alone.
  if (typeE != ege_RBF_IDENTITY) {
    // sigmaE and localScalesE are written here for the automatic and local types.
    ets_FloatMat system =
        systemMatrix(srcE, typeE, sigmaE, localScalesE, "void ege_RBFMap2D::init() const");
    // The affine image of the sources gives the residuals each coordinate's system solves for.
    ege_Cluster2D affine(srcE);
    affine.transform(altE);
    solveCoordinate(system, dstE, affine, 0, xCoeffsE, "init: matrix inversion failed for xCoeffs.\n");
    solveCoordinate(system, dstE, affine, 1, yCoeffsE, "init: matrix inversion failed for yCoeffs.\n");
  }
  initializedE = true;
}

const ets_Float2DAlt& ege_RBFMap2D::alt() const {
  if (!initializedE) init();
  return altE;
}

const ets_VectorMap2D& ege_RBFMap2D::map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const {
  // Lazy solve: the first call after any input change rebuilds altE and the coefficients.
  if (!initializedE) init();
  // The result is built in a local and copied last, so inA and outA may be the same vector.
  ets_Float2DVec out;
  altE.map(inA, out);
  int32 n = srcE.size();
  if (n > 2) {
    if (!validType(typeE)) {
      throw ert_Error("ege_RBFMap2D::project: undefined radial basis function type %d", typeE);
    }
    if (typeE != ege_RBF_IDENTITY) {
      checkSolution(n, typeE, localScalesE, {&xCoeffsE, &yCoeffsE},
                    "const ets_VectorMap2D& ege_RBFMap2D::map( const ets_Float2DVec& inA, "
                    "ets_Float2DVec& outA ) const");
      const ebs_FloatArr* coeffs[2] = {&xCoeffsE, &yCoeffsE};
      addBasis(srcE, typeE, sigmaE, localScalesE, coeffs, inA, out);
    }
  }
  outA = out;
  return *this;
}

void ege_RBFMap2D::map(const ege_Cluster2D& inA, ege_Cluster2D& outA) const {
  // Copies the input first, so inA and outA may be the same cluster even though outA is resized.
  ege_Cluster2D in(inA);
  outA.size(in.size());
  for (int32 i = 0; i < in.size(); ++i) map(in[i], outA[i]);
}

// ---------------------------------------------------------------------------
// ege_RBFMap3D

ege_RBFMap3D::ege_RBFMap3D() : typeE(ege_RBF_LINEAR), altTypeE(ets_LINEAR), sigmaE(1.0f) {
  altE.setIdentity();
}

ege_RBFMap3D::ege_RBFMap3D(const ege_RBFMap3D& mapA)
    : ert_RefCounter(), ets_VectorMap3D(mapA), typeE(ege_RBF_LINEAR), altTypeE(ets_LINEAR),
      sigmaE(1.0f) {
  altE.setIdentity();
  *this = mapA;
}

ege_RBFMap3D::ege_RBFMap3D(const ebs_Object& objectA) : ege_RBFMap3D() { *this = objectA; }

ebs_Object& ege_RBFMap3D::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, map3DRow(),
                      "ebs_Object& ege_RBFMap3D::operator=( const ebs_Object& objectA )");
}

ege_RBFMap3D& ege_RBFMap3D::operator=(const ege_RBFMap3D& mapA) {
  if (this == &mapA) return *this;
  srcE = mapA.srcE;
  dstE = mapA.dstE;
  typeE = mapA.typeE;
  altTypeE = mapA.altTypeE;
  sigmaE = mapA.sigmaE;
  // Unlike the 2D map, assignment solves at once; it can throw on mismatched sizes or coincident
  // points after the inputs are already copied.
  initialize();
  return *this;
}

bool ege_RBFMap3D::operator==(const ebs_Object& objectA) const {
  if (objectA.pid().id() != pid().id()) return false;
  const ege_RBFMap3D& other = static_cast<const ege_RBFMap3D&>(objectA);
  return typeE == other.typeE && altTypeE == other.altTypeE && sigmaE == other.sigmaE &&
         srcE == other.srcE && dstE == other.dstE;
}

const ebs_ClassId& ege_RBFMap3D::pid() const { return map3DRow(); }

esm_OutStream& ege_RBFMap3D::write(esm_OutStream& outA) const {
  writeMapRecord(outA, *this, typeE, altTypeE, sigmaE, srcE, dstE);
  return outA;
}

esm_InStream& ege_RBFMap3D::read(esm_InStream& inA) {
  // Reading replaces the inputs without solving; the stored affine part and coefficients stay
  // until initialize runs.
  readMapRecord(inA, *this, typeE, altTypeE, sigmaE, srcE, dstE);
  return inA;
}

void ege_RBFMap3D::free() {
  srcE.free();
  dstE.free();
  xCoeffsE.free();
  yCoeffsE.free();
  zCoeffsE.free();
}

// Solves eagerly and returns true on every path that does not throw.
bool ege_RBFMap3D::initialize() const {
  int32 n = srcE.size();
  if (dstE.size() != n) {
    throw ert_Error(
        "void ege_RBFMap3D::init() const: source and destination clusters have incompatible size "
        "'%d' '%d'",
        n, dstE.size());
  }
  altE = srcE.alt(dstE, altTypeE);
  // The 3D map keeps the affine part alone up to three points, one more than the 2D map.
  if (n < 4) return true;
  if (!validType(typeE)) {
    throw ert_Error("estimateRBFTransform: undefined radial basis function type '%d'", typeE);
  }
  if (typeE == ege_RBF_IDENTITY) return true;
  ets_FloatMat system =
      systemMatrix(srcE, typeE, sigmaE, localScalesE, "bool ege_RBFMap3D::initialize() const");
  ege_Cluster3D affine(srcE);
  affine.transform(altE);
  solveCoordinate(system, dstE, affine, 0, xCoeffsE, "init: matrix inversion failed for xCoeffs.\n");
  solveCoordinate(system, dstE, affine, 1, yCoeffsE, "init: matrix inversion failed for yCoeffs.\n");
  solveCoordinate(system, dstE, affine, 2, zCoeffsE, "init: matrix inversion failed for zCoeffs.\n");
  return true;
}

const ets_VectorMap3D& ege_RBFMap3D::map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const {
  // No solve here: map uses whatever initialize last stored, and checkSolution refuses
  // coefficients that are shorter than the current source count.
  ets_Float3DVec out;
  altE.map(inA, out);
  int32 n = srcE.size();
  if (n > 3) {
    if (!validType(typeE)) {
      throw ert_Error("ege_RBFMap3D::map: undefined radial basis function type %d", typeE);
    }
    if (typeE != ege_RBF_IDENTITY) {
      checkSolution(n, typeE, localScalesE, {&xCoeffsE, &yCoeffsE, &zCoeffsE},
                    "const ets_VectorMap3D& ege_RBFMap3D::map( const ets_Float3DVec& inA, "
                    "ets_Float3DVec& outA ) const");
      const ebs_FloatArr* coeffs[3] = {&xCoeffsE, &yCoeffsE, &zCoeffsE};
      addBasis(srcE, typeE, sigmaE, localScalesE, coeffs, inA, out);
    }
  }
  outA = out;
  return *this;
}

void ege_RBFMap3D::map(const ege_Cluster3D& inA, ege_Cluster3D& outA) const {
  // The copy lets inA and outA be the same cluster.
  ege_Cluster3D in(inA);
  outA.size(in.size());
  for (int32 i = 0; i < in.size(); ++i) map(in[i], outA[i]);
}
