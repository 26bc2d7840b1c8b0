/*
 * Gives the colour angle map its class row, row 14 (id 0x42700E).
 */
#include "vision/zendrik_legacy/vcf/AngleMap.h"

#include "vision/zendrik_legacy/vcf/ClassRegistry.h"

const ebs_ClassId& vcf_AngleMapTypes::row() { return vcf_classIdArrG[14]; }
