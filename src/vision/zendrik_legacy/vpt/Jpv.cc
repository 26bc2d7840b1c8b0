/*
 * Supplies the vpt class-table rows that vpt_JpvNames hands to the Jpv codec templates.
 */
#include "vision/zendrik_legacy/vpt/Jpv.h"

#include "vision/zendrik_legacy/vpt/ClassRegistry.h"

const ebs_ClassId& vpt_JpvNames::paramRow() { return vpt_classIdArrG[3]; }

const ebs_ClassId& vpt_JpvNames::codecRow() { return vpt_classIdArrG[4]; }
