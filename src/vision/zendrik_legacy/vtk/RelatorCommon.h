// What the relator handle's sources share.
#ifndef VISION_ZENDRIK_LEGACY_VTK_RELATOR_COMMON_H_
#define VISION_ZENDRIK_LEGACY_VTK_RELATOR_COMMON_H_

#include "vision/zendrik_legacy/ert/Types.h"

class ebs_Object;
class evc_Relator;

// The object as a relator (evc_Relator or derived), or null.
evc_Relator* vtk_relatorOf(ebs_Object* objectA);
// The relator's similarity of two whole templates on their raw words (word
// counts from the size words); the plain template similarity without one.
float vtk_templateSim(const evc_Relator* relatorA, const void* template1A, const void* template2A);
// Whether the countA templates may be used: with the check on each must pass
// the integrity test; a null array (of at least one) or template never does.
bool vtk_templatesSound(const void* const* templatePtrArrA, uint32 countA, bool checkA);

#endif  // VISION_ZENDRIK_LEGACY_VTK_RELATOR_COMMON_H_
