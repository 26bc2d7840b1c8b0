/*
 * Implements the track record and the track list as stream objects. Assigning from a generic
 * object goes through ebs_assignAs with the class row, and equality tests only the class. A record
 * streams its header, the version and then graph, id and conf in that fixed order; the list reuses
 * the shared record-list templates.
 */
#include "vision/zendrik_legacy/vde/TrackInfo.h"

#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/RecordList.h"

namespace {

// Rows 0x00F and 0x010 of the engine's class table, for the record and the list.
const ebs_ClassId& trackInfoRow() { return vde_classIdArrG[0x00F]; }
const ebs_ClassId& trackInfoArrRow() { return vde_classIdArrG[0x010]; }

}  // namespace

// ---------------------------------------------------------------------------
// vde_TrackInfo

vde_TrackInfo::vde_TrackInfo(const vde_TrackInfo& infoA) : vde_TrackInfo() { *this = infoA; }

// Delegates to the default constructor so that id and conf are zero before the assignment runs.
vde_TrackInfo::vde_TrackInfo(const ebs_Object& objectA) : vde_TrackInfo() { *this = objectA; }

ebs_Object& vde_TrackInfo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, trackInfoRow(),
                      "ebs_Object& vde_TrackInfo::operator=( const ebs_Object& objectA ) ");
}

vde_TrackInfo& vde_TrackInfo::operator=(const vde_TrackInfo& infoA) {
  // Self-assignment returns at once, without copying the graph onto itself.
  if (this == &infoA) return *this;
  graphE = infoA.graphE;
  idE = infoA.idE;
  confE = infoA.confE;
  return *this;
}

// Only the class is compared; graph, id and conf are ignored, so any two track records are equal.
bool vde_TrackInfo::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vde_TrackInfo>(objectA, trackInfoRow()) != nullptr;
}

const ebs_ClassId& vde_TrackInfo::pid() const { return trackInfoRow(); }

esm_OutStream& vde_TrackInfo::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  vde_writeVersion(outA);
  if (outA.ascii()) outA.write("graph = ");
  graphE.write(outA);
  if (outA.ascii()) outA.write("\nid =    ");
  outA.write(idE);
  if (outA.ascii()) outA.write("\nconf = ");
  outA.write(confE);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

// Must keep the order of write: the binary form has no labels, so a mismatch would misread every
// later field.
esm_InStream& vde_TrackInfo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  vde_readVersion(inA, pid());
  if (inA.ascii()) inA.check("graph =");
  graphE.read(inA);
  if (inA.ascii()) inA.check("id =");
  inA.read(idE);
  if (inA.ascii()) inA.check("conf =");
  inA.read(confE);
  return inA;
}

// ---------------------------------------------------------------------------
// vde_TrackInfoArr

vde_TrackInfoArr::vde_TrackInfoArr(const vde_TrackInfoArr& arrA)
    : ert_RefCounter(), ert_TmplArr<vde_TrackInfo>(), ebs_Object() {
  *this = arrA;
}

vde_TrackInfoArr::vde_TrackInfoArr(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vde_TrackInfoArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, trackInfoArrRow(),
                      "ebs_Object& vde_TrackInfoArr::operator=( const ebs_Object& objectA ) ");
}

// Copies only the elements; the ebs_Object part is left as it was.
vde_TrackInfoArr& vde_TrackInfoArr::operator=(const vde_TrackInfoArr& arrA) {
  ert_TmplArr<vde_TrackInfo>::operator=(arrA);
  return *this;
}

bool vde_TrackInfoArr::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vde_TrackInfoArr>(objectA, trackInfoArrRow()) != nullptr;
}

const ebs_ClassId& vde_TrackInfoArr::pid() const { return trackInfoArrRow(); }

esm_OutStream& vde_TrackInfoArr::write(esm_OutStream& outA) const {
  return vde_writeRecordList(*this, outA);
}

// Checks the count against the remaining data before sizing, then reads each record in turn.
esm_InStream& vde_TrackInfoArr::read(esm_InStream& inA) { return vde_readRecordList(*this, inA); }
