// egp_SpatialGraph (class id 0x700E): the face graph the legacy library
// passes around: the topology of egp_RawGraph plus a 3D position per node
// (egp_SpatialNode), a principal matrix whose columns are the graph's axes
// (default the identity) and a spatial text tag.
//
// Moves and transforms act on the nodes a bit-field selector picks (the
// node bits of this graph decide). A transform that covers every node also
// applies its linear part to the principal matrix; a partial one leaves the
// matrix alone. The from-source forms take another graph with at least as
// many nodes (else ert_RangeError) and may be given the graph itself.
//
// Record "egp_SpatialGraph 1.01": text "raw tag = "..." spatial tag =
// "..."", "principal mat = " and the matrix, then, when there are nodes,
// "nodes:" with one line "  id = %4i bf = 0X... pos = ( x, y, z )" a node
// and "end_of_nodes", and, when there are edges, "edges:" with one
// "connection a, b" a line and "end_of_edges"; binary the two tags as
// NUL-terminated blocks, the matrix, the counts and the node and edge
// records. The older 1.00 form is read as well. Versions above 1.01 are
// refused, and an edge that names no node read is a read error.
//
// Beyond moves a graph can follow the deformation that turns a reference
// graph into a warped copy of it (a least-squares linear fit plus an
// inverse-distance interpolation of the residuals), take depths from a
// depth image, be built as a grid or along an outline, and be drawn.
#ifndef VISION_ZENDRIK_LEGACY_EGP_SPATIAL_GRAPH_H_
#define VISION_ZENDRIK_LEGACY_EGP_SPATIAL_GRAPH_H_

#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"
#include "vision/zendrik_legacy/egp/Graph.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/Polygon.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class eim_Image;

// How create() lays nodes on a polygon: a grid filling it, or nodes along
// its outline.
enum egp_StructureType : int32 {
  egp_GRID_STRUCTURE = 1,
  egp_OUTLINE_STRUCTURE = 2,
};

class egp_SpatialGraph : public egp_RawGraph {
 public:
  egp_SpatialGraph();
  egp_SpatialGraph(const egp_SpatialGraph& graphA);
  explicit egp_SpatialGraph(const ebs_Object& objectA);
  ~egp_SpatialGraph() override {}
  void rawInit();

  // A spatial graph is copied whole; any other raw graph gives the topology
  // only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  egp_SpatialGraph& operator=(const egp_SpatialGraph& graphA);
  // The topology, ids and bits only (recreated nodes sit at the origin).
  egp_SpatialGraph& operator=(const egp_RawGraph& graphA);
  // Raw parts, spatial tags, principal matrices (within 1e-4) and node
  // positions equal; against a plain raw graph only the raw parts.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const egp_SpatialGraph& graphA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Nodes, edges and both tags are emptied; the principal matrix stays.
  void free() override;
  const ebs_ClassId& nodePid() const override;

  egp_SpatialNode& insertNode(int32 posA) override;
  egp_SpatialNode& addNode() override;
  // The graph drawn at the origin of the target.
  virtual void paint(const egr_Graphics& graphicsA) const;
  using egp_Graph::paint;
  // zPositionsFromZMap.
  virtual void import(const eim_Image& imageA, float factorA, int32 minAveragePixelsA);
  // The graph drawn at the offset: edges in (0, 64, 192), then a mark per
  // node (radius 1 or 2 by the nodes' density) coloured by its bits: bit 0
  // red, else bit 1 yellow, else bit 30 magenta, else green. Colours are set
  // on a clone of the target, lines and marks drawn on the target.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  // The graph fitted into the widthA x heightA area at (xA, yA); a graph
  // whose x-y extent is at most one pixel wide or high only warns.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
             int32 heightA) const override;
  // Lines of length 32 from the centre along the principal matrix's columns
  // (x-y parts) in red, green and cyan.
  void displayPrincipalAxes(int32 xA, int32 yA, const egr_Graphics& graphicsA) const;
  // The principal axes, then the graph.
  void displayDetailed(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;

  // *this becomes graphA carried by the deformation refA -> warpedRefA,
  // fitted on refA's nodes selected by bitsA (paired with warpedRefA's
  // nodes at the same positions): the XY form fits a similarity (two nodes)
  // or a linear map (three or more) plus the interpolated residuals and
  // sets z to 0; one selected node translates (keeping z); none copies.
  // The 3D form fits the linear map of egp_transformMat and keeps z.
  // Reference graphs of different node counts, or a graph or reference
  // without nodes, raise ert_Error and change nothing.
  egp_SpatialGraph& warpSimilarXY(const egp_SpatialGraph& graphA, const egp_SpatialGraph& refA,
                                  const egp_SpatialGraph& warpedRefA, ebs_BitField bitsA);
  egp_SpatialGraph& warpSimilar(const egp_SpatialGraph& graphA, const egp_SpatialGraph& refA,
                                const egp_SpatialGraph& warpedRefA, ebs_BitField bitsA);
  // Every node's z: the mean of the non-zero pixels of the byte or float
  // depth image on square rings around the node's pixel, ring by ring until
  // minAveragePixelsA pixels are found or a ring misses the image, times
  // factorA (0 without any). minAveragePixelsA < 1 raises ert_RangeError,
  // another image type ert_Error, before any node changes.
  void zPositionsFromZMap(const eim_Image& zMapA, float factorA, int32 minAveragePixelsA);
  // Nodes distanceA apart filling the polygon (a grid) or along its outline
  // (a ring when connected). A polygon of at most two vertices leaves the
  // graph empty. A distance that is not positive raises ert_Error before
  // the graph changes; an unknown type after it was emptied.
  egp_SpatialGraph& create(const ets_FloatPolygon& polygonA, float distanceA,
                           egp_StructureType typeA, bool connectA);
  // nxA x nyA nodes from (x0A, y0A) in steps (dxA, dyA), row by row; when
  // connected each node is joined to its left neighbour and to the node
  // above. Negative counts raise ert_RangeError.
  egp_SpatialGraph& create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA, float dyA,
                           bool connectA);
  // The grid spanning the rectangle, first and last columns (rows) on its
  // edges.
  egp_SpatialGraph& create(int32 nxA, int32 nyA, const ets_FloatRect& rectA, bool connectA);

  egp_SpatialNode* node(int32 indexA) const;
  const ets_Float3DVec& position(int32 indexA) const;
  ets_Float3DVec& position(int32 indexA);
  void position(int32 indexA, const ets_Float3DVec& positionA);
  // Node i takes point i of the cluster (which must hold a point a node);
  // the XY form sets z to 0.
  void positions(const ege_Cluster3D& clusterA);
  void positionsXY(const ege_Cluster2D& clusterA);
  // The 3D distance between the two nodes of edge jA.
  double edgeLength(int32 indexA) const;

  // The mean position of the selected nodes; the origin for none.
  ets_Float3DVec center(ebs_BitField bitsA) const;
  // The x-y extent of the selected nodes (maximum inclusive); the zero
  // rectangle for none.
  ets_FloatRect boundingBoxXY(ebs_BitField bitsA) const;
  // The root mean square x-y distance of the selected nodes from their
  // centre; 0 for none (with a warning on a graph without nodes).
  double expansionXY(ebs_BitField bitsA) const;
  ege_Cluster2D clusterXY(ebs_BitField bitsA) const;
  ege_Cluster3D cluster(ebs_BitField bitsA) const;
  // The nodes at the given positions, in that order.
  ege_Cluster2D clusterXY(const ebs_IntArr& indexArrA) const;
  ege_Cluster3D cluster(const ebs_IntArr& indexArrA) const;
  // The convex hull of the x-y positions of all nodes.
  ets_FloatPolygon boundingPolygonXY() const;

  egp_SpatialGraph& operator+=(const ets_Float3DVec& vecA);
  // Scaled by (float)factorA about the centre of all nodes.
  egp_SpatialGraph& operator*=(double& factorA);
  egp_SpatialGraph& move(const ets_Float3DVec& vecA, ebs_BitField bitsA);
  egp_SpatialGraph& moveXY(const ets_Float2DVec& vecA, ebs_BitField bitsA);
  egp_SpatialGraph& move(const ets_Float3DVec& vecA, const egp_SpatialGraph& srcA,
                         ebs_BitField bitsA);
  // M p + v; *this first becomes a copy of srcA when their topologies
  // differ.
  egp_SpatialGraph& transform(const ets_Float3DAlt& altA, const egp_SpatialGraph& srcA,
                              ebs_BitField bitsA);
  egp_SpatialGraph& transform(const ets_Float3DAlt& altA, ebs_BitField bitsA);
  // M (p - c) + c.
  egp_SpatialGraph& transform(const ets_Float3DMat& matA, const ets_Float3DVec& centerA,
                              const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  egp_SpatialGraph& transform(const ets_Float3DMat& matA, const ets_Float3DVec& centerA,
                              ebs_BitField bitsA);
  // About center(bitsA).
  egp_SpatialGraph& transform(const ets_Float3DMat& matA, ebs_BitField bitsA);
  egp_SpatialGraph& scale(float factorA, const ets_Float3DVec& centerA,
                          const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  egp_SpatialGraph& scale(float factorA, const ets_Float3DVec& centerA, ebs_BitField bitsA);
  egp_SpatialGraph& scale(float factorA, ebs_BitField bitsA);
  egp_SpatialGraph& scaleX(float factorA, const ets_Float3DVec& centerA,
                           const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  egp_SpatialGraph& scaleY(float factorA, const ets_Float3DVec& centerA,
                           const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  // Rotations about the axis through the centre (double precision).
  egp_SpatialGraph& rotateX(double angleA, const ets_Float3DVec& centerA,
                            const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  egp_SpatialGraph& rotateY(double angleA, const ets_Float3DVec& centerA,
                            const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  egp_SpatialGraph& rotateZ(double angleA, const ets_Float3DVec& centerA,
                            const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  egp_SpatialGraph& rotateZ(double angleA, const ets_Float3DVec& centerA, ebs_BitField bitsA);
  egp_SpatialGraph& rotateXY(float azimuthA, float polarA, const ets_Float3DVec& centerA,
                             const egp_SpatialGraph& srcA, ebs_BitField bitsA);
  // Selected positions mapped; with every node selected the columns of the
  // principal matrix are mapped as points (the XY form keeps each column's
  // third entry and sets the nodes' z to 0).
  egp_SpatialGraph& transform(const ets_VectorMap3D& mapA, ebs_BitField bitsA);
  egp_SpatialGraph& transformXY(const ets_VectorMap2D& mapA, ebs_BitField bitsA);

  const ets_Float3DMat& principalMat() const { return principalMatE; }
  void principalMat(const ets_Float3DMat& matA) { principalMatE = matA; }
  // The principal matrix becomes egp_transformMat(refA, *this, planarA)
  // times refA's principal matrix.
  void determinePrincipalMat(const egp_SpatialGraph& refA, bool planarA);
  // Row k is column k of the principal matrix at unit length.
  ets_Float3DMat transPrincipalIso() const;
  // Adds the Gaussian-weighted (exp(-k |d|^2)) second moments of the point
  // about centerA to the five sums.
  void accumulateMoments(float& sxxA, float& sxyA, float& sxzA, float& syyA, float& syzA, float xA,
                         float yA, float zA, const ets_Float3DVec& centerA, float kA) const;
  esm_OutStream& writePrincipalAxes(esm_OutStream& outA) const;
  esm_InStream& readPrincipalAxes(esm_InStream& inA);

  const ebs_String& spatialTag() const { return spatialTagE; }
  void spatialTag(const char* tagA) { spatialTagE = tagA; }

  // The raw sub-graph with the positions of the nodes taken.
  egp_SpatialGraph& subGraph(const egp_SpatialGraph& graphA, const ebs_IntArr& refArrA,
                             egp_NodeRefType typeA, ebs_IntArr* usedIndicesA);
  egp_SpatialGraph subGraph(const ebs_IntArr& refArrA, egp_NodeRefType typeA,
                            ebs_IntArr* usedIndicesA) const;
  egp_SpatialGraph subGraph(ebs_BitField bitsA, ebs_IntArr* usedIndicesA) const;
  using egp_RawGraph::subGraph;
  // srcA mapped from the image rectangle onto a widthA x heightA frame (and
  // back for invRescale); z scales by the mean of the two factors.
  egp_SpatialGraph& rescale(const egp_SpatialGraph& srcA, const ets_IntRect& rectA, int32 widthA,
                            int32 heightA);
  egp_SpatialGraph& invRescale(const egp_SpatialGraph& srcA, const ets_IntRect& rectA,
                               int32 widthA, int32 heightA);

 private:
  // The positions of the from-source transforms: selected nodes map through
  // newPositionA, the others copy srcA's position; with every node selected
  // the principal matrix becomes linearA times srcA's.
  template <class Map>
  egp_SpatialGraph& transformNodes(const egp_SpatialGraph& srcA, ebs_BitField bitsA,
                                   const ets_Float3DMat& linearA, Map newPositionA);
  // A rotation by angleA in the plane of coordinates k1A, k2A.
  egp_SpatialGraph& rotatePlane(int32 k1A, int32 k2A, double angleA, const ets_Float3DVec& centerA,
                                const egp_SpatialGraph& srcA, ebs_BitField bitsA,
                                const ets_Float3DMat& rotationA);
  bool selected(int32 indexA, ebs_BitField bitsA) const;
  int32 selectedCount(ebs_BitField bitsA) const;
  void readVersion100(esm_InStream& inA);
  // The copy-or-principal-matrix rule of rescale.
  void takeFrame(const egp_SpatialGraph& srcA);
  // Edges, then node marks, at the target positions toTargetA gives;
  // colours through colorsA.
  template <class Map>
  void paintMapped(const egr_Graphics& graphicsA, const egr_Graphics& colorsA, Map toTargetA,
                   int32 markA) const;
  // The selected x-y (3D) positions of refA and of warpedRefA at the same
  // positions, after the checks of the warps.
  static void warpPairs(const egp_SpatialGraph& graphA, const egp_SpatialGraph& refA,
                        const egp_SpatialGraph& warpedRefA, ebs_BitField bitsA,
                        ets_Float3DVecArr& fromA, ets_Float3DVecArr& toA, const char* functionA);

  ets_Float3DMat principalMatE;
  ebs_String spatialTagE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGP_SPATIAL_GRAPH_H_
