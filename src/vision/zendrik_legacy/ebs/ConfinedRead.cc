/*
 * Keeps a per-thread chain of confinement scopes linked through outerE: construction pushes a
 * scope and destruction restores the outer one, so scopes on a thread must end in reverse order of
 * creation. The static checks consult only the innermost scope and do nothing outside any scope.
 */
#include "vision/zendrik_legacy/ebs/ConfinedRead.h"

#include "vision/zendrik_legacy/ert/Error.h"

namespace {

thread_local const ebs_ConfinedRead* innermostG = nullptr;

}  // namespace

ebs_ConfinedRead::ebs_ConfinedRead(ebs_ClassFilterFPtr allowsA, const char* whatA)
    : allowsE(allowsA), whatE(whatA), outerE(innermostG) {
  innermostG = this;
}

ebs_ConfinedRead::~ebs_ConfinedRead() { innermostG = outerE; }

void ebs_ConfinedRead::checkClass(const ebs_ClassId& classIdA) {
  const ebs_ConfinedRead* scope = innermostG;
  if (scope == nullptr || scope->allowsE(classIdA)) return;
  throw ert_Error("%s:\nobjects of class '%s' may not be read here", scope->whatE,
                  classIdA.name() != nullptr ? classIdA.name() : "");
}

void ebs_ConfinedRead::checkFileName(const char* nameA) {
  const ebs_ConfinedRead* scope = innermostG;
  // Every scope refuses file names; its class predicate plays no part here.
  if (scope == nullptr) return;
  throw ert_Error("%s:\nthe data may not refer to files (found '%s')", scope->whatE,
                  nameA != nullptr ? nameA : "");
}
