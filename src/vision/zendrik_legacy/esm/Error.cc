/*
 * Defines the five error classes of the legacy streams and file functions.
 */
#include "vision/zendrik_legacy/esm/Error.h"

ERT_DEFINE_ERROR_CLASS(esm_Error)
ERT_DEFINE_ERROR_CLASS(esm_NotFoundError)
ERT_DEFINE_ERROR_CLASS(esm_AccessError)
ERT_DEFINE_ERROR_CLASS(esm_HandleError)
ERT_DEFINE_ERROR_CLASS(esm_BoundsError)
