/*
 * Builds the operator resolver for the kit's model runners. The base-class constructor supplies
 * the builtin operators, and then this constructor adds each custom operator under one name and
 * one version. Kernels come from two operation namespaces, plus a placeholder that has no
 * callbacks. An operator that needs two versions is added twice, and each version gets its own
 * registration.
 */
#include "research/stelbrin/tflite/operations/cpu_op_resolver.h"

#include "research/stelbrin/tflite/operations/keep_if_max.h"
#include "research/stelbrin/tflite/operations/landmarks_to_transform_matrix.h"
#include "research/stelbrin/tflite/operations/max_pool_argmax.h"
#include "research/stelbrin/tflite/operations/max_unpooling.h"
#include "research/stelbrin/tflite/operations/roi_to_transform_matrix.h"
#include "research/stelbrin/tflite/operations/transform_landmarks.h"
#include "research/stelbrin/tflite/operations/transform_tensor_bilinear.h"
#include "research/stelbrin/tflite/operations/transpose_conv_bias.h"
#include "tflite/c/builtin_ops.h"
#include "tflite/c/common.h"

namespace research {
namespace stelbrin {
namespace {

// A registration without callbacks: a model naming the operator resolves
// and builds, but the node cannot run. Created once; every call returns it.
const TfLiteRegistration* RegisterButNotImplement(const char* name) {
  // The lambda runs only on the first call. Every later call returns the address of this same
  // static record, which is why two resolvers hold identical pointers for the placeholder.
  static const TfLiteRegistration registration = [name] {
    // All callbacks stay null, so the node has no init, prepare or invoke. The interpreter can
    // build a graph with it, but it cannot run it.
    TfLiteRegistration r = {};
    r.custom_name = name;
    return r;
  }();
  return &registration;
}

}  // namespace

// The lookup key is the pair of name and version. For example, "TransformTensor" resolves only at
// version 1 and "TransformTensorBilinear" only at version 2, so a model asking for
// "TransformTensor" at version 2 finds nothing.
CpuOpResolver::CpuOpResolver() {
  namespace regular = tflite_operations::regular_tflite;
  namespace transforms = kavrinth::tflite_operations;
  AddCustom("MaxPoolingWithArgmax2D", regular::RegisterMaxPoolingWithArgmax2D(),
            1);
  AddCustom("MaxUnpooling2D", regular::RegisterMaxUnpooling2D(), 1);
  AddCustom("Convolution2DTransposeBias",
            regular::RegisterConvolution2DTransposeBias(), 1);
  // Versions 1 and 2 of the same name are separate entries with separate kernels. A version that
  // is not listed here does not fall back to another version.
  AddCustom("RoIToTransformMatrix", regular::RegisterRoIToTransformMatrixV1(),
            1);
  AddCustom("RoIToTransformMatrix", regular::RegisterRoIToTransformMatrixV2(),
            2);
  AddCustom("TransformTensor", transforms::RegisterTransformTensorBilinearV1(),
            1);
  AddCustom("TransformTensorBilinear",
            transforms::RegisterTransformTensorBilinearV2(), 2);
  AddCustom("TransformLandmarks", transforms::RegisterTransformLandmarksV1(),
            1);
  AddCustom("TransformLandmarks", transforms::RegisterTransformLandmarksV2(),
            2);
  AddCustom("Landmarks2TransformMatrix",
            transforms::RegisterLandmarksToTransformMatrixV1(), 1);
  AddCustom("Landmarks2TransformMatrix",
            transforms::RegisterLandmarksToTransformMatrixV2(), 2);
  // This operator resolves so that models naming it can load, but it is backed by the
  // callback-less placeholder.
  AddCustom("AlignmentPointsToTransformMatrix",
            RegisterButNotImplement("AlignmentPointsToTransformMatrix"), 1);
  AddCustom("KeepIfMax2D", tflite_operations::RegisterKeepIfMax2D(), 1);
}

}  // namespace stelbrin
}  // namespace research
