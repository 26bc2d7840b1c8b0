/*
 * Provides the default behaviour of jobs, job results, processors and data carriers. A plain
 * processor hands the job to the job's own createResult, which by default computes part 0 of 1
 * through createPartialResult. A callback processor instead passes the job and the result to a
 * stored function together with its user pointer. Assignments from a generic object first check
 * the class row. A carrier's status word decides both its readiness and the not-ready bit that
 * status() reports.
 */
#include "vision/zendrik_legacy/ebs/Job.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"

namespace {

// pid() and the typed assignments use the same row, so changing a row changes both the class a
// stream records and the objects an assignment accepts.
const ebs_ClassId& processorRow() { return ebs_classIdArrG[45]; }
const ebs_ClassId& callbackRow() { return ebs_classIdArrG[46]; }
const ebs_ClassId& carrierRow() { return ebs_classIdArrG[17]; }

// status() reports bit 30 as the negation of bit 31, whatever bit 30 holds in the stored word.
constexpr uint32 kReadyBit = 0x80000000u;
constexpr uint32 kNotReadyBit = 0x40000000u;

}  // namespace

// ---------------------------------------------------------------------------
// ebs_Job and ebs_JobResult

double ebs_Job::cost() const { return -1.0; }

void ebs_Job::createPartialJob(int64, int64, ebs_Job&) const {
  // The message names the class through pid(), so a subclass that cannot be split shows its own
  // name, as the test's 'etj_Sum' does.
  throw ert_Error(
      "%s:\nThis function is not available in '%s'",
      "void ebs_Job::createPartialJob( int64 partA, int64 partsA, ebs_Job& jobA ) const",
      pid().name());
}

// Part 0 of 1 covers the whole job: for the test's range job, 0 * 10 / 1 = 0 up to 1 * 10 / 1 = 10
// gives the full range.
void ebs_Job::createResult(ebs_JobResult& resultA) const { createPartialResult(0, 1, resultA); }

void ebs_Job::setPlugin(ebs_Object*) {}

int64 ebs_JobResult::jobId() const { return 0; }

bool ebs_JobResult::complete() const { return false; }

void ebs_JobResult::migrateTo(ebs_JobResult& targetA) {
  // The merge has to come before clear; clearing first would merge an empty result into the
  // target.
  mergeTo(targetA);
  clear();
}

// ---------------------------------------------------------------------------
// ebs_Processor and ebs_CallbackProcessor

ebs_Processor& ebs_Processor::operator=(const ebs_Processor&) { return *this; }

// Accepts only objects whose class matches the processor row. A processor has no state, so a
// successful assignment copies nothing.
ebs_Object& ebs_Processor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(static_cast<ebs_Processor&>(*this), objectA, processorRow(),
                      "ebs_Object& ebs_Processor::operator=( const ebs_Object& objectA ) ");
}

bool ebs_Processor::operator==(const ebs_Object& objectA) const {
  // Only asks whether the other object is a processor. Any callback processor therefore equals a
  // plain one, and a number object does not.
  return ebs_objectAs<ebs_Processor>(objectA, processorRow()) != nullptr;
}

const ebs_ClassId& ebs_Processor::pid() const { return processorRow(); }

// Runs the job synchronously and always reports success, so failures surface only as exceptions
// from the job.
bool ebs_Processor::process(const ebs_Job& jobA, ebs_JobResult& resultA) const {
  jobA.createResult(resultA);
  return true;
}

// The callback and user pointer are nulled before the assignment, which keeps them. A processor
// built from an object has no callback until init is called.
ebs_CallbackProcessor::ebs_CallbackProcessor(const ebs_Object& objectA)
    : callbackE(nullptr), userE(nullptr) {
  *this = objectA;
}

ebs_CallbackProcessor& ebs_CallbackProcessor::operator=(const ebs_CallbackProcessor&) {
  return *this;
}

ebs_Processor& ebs_CallbackProcessor::operator=(const ebs_Processor&) { return *this; }

ebs_Object& ebs_CallbackProcessor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, callbackRow(),
                      "ebs_Object& ebs_CallbackProcessor::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& ebs_CallbackProcessor::pid() const { return callbackRow(); }

// Version 100 appears as 1.00. The callback and user pointer are never written, so the text group
// stays empty.
esm_OutStream& ebs_CallbackProcessor::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  if (outA.ascii()) {
    outA.write("{\n");
    esm_ind(outA);
    esm_uind(outA);
    outA.write("}\n");
  }
  return outA;
}

// Accepts only the empty group that write produces; any content before '}' is a parse error, as
// the test's '{ x = 1 }' shows.
esm_InStream& ebs_CallbackProcessor::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  if (inA.ascii()) {
    inA.check("{");
    if (!inA.take("}")) inA.parseError("'}' expected");
  }
  return inA;
}

bool ebs_CallbackProcessor::process(const ebs_Job& jobA, ebs_JobResult& resultA) const {
  // A null callback means init was never called on this instance, because copies and assignments
  // leave the callback null.
  if (callbackE == nullptr) {
    throw ert_Error("%s:\nNo callback defined.",
                    "void ebs_CallbackProcessor::process( const ebs_Job& jobA, ebs_JobResult& "
                    "resultA ) const");
  }
  return callbackE(userE, jobA, &resultA);
}

// ---------------------------------------------------------------------------
// ebs_DataCarrier

ebs_DataCarrier::ebs_DataCarrier(const ebs_DataCarrier& carrierA)
    : ert_RefCounter(), ebs_Object(carrierA) {
  // A carrier is copied by default construction followed by assignment, which copies only the
  // status word.
  throw ert_Error(
      "ebs_DataCarrier::ebs_DataCarrier( const ebs_DataCarrier& )  : should not be called "
      "expicitely");
}

ebs_DataCarrier& ebs_DataCarrier::operator=(const ebs_DataCarrier& carrierA) {
  statusE = carrierA.statusE;
  return *this;
}

ebs_Object& ebs_DataCarrier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, carrierRow(),
                      "ebs_Object& ebs_DataCarrier::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& ebs_DataCarrier::pid() const { return carrierRow(); }

esm_OutStream& ebs_DataCarrier::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.ascii()) outA.write("status = ");
  statusE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& ebs_DataCarrier::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  if (inA.ascii()) inA.check("status =");
  statusE.read(inA);
  return inA;
}

// Example: a fresh carrier stores 0 and reports 0x40000000. A carrier storing 0x80000005 has its
// ready bit set, so bit 30 stays clear and the word comes back unchanged.
ebs_BitField ebs_DataCarrier::status() const {
  ebs_BitField status = statusE;
  status.set(kNotReadyBit, (statusE.bits() & kReadyBit) == 0);
  return status;
}

// This tests only bit 31 of the stored word; the derived bit 30 plays no part.
ebs_DataCarrier::operator bool() const { return (statusE.bits() & kReadyBit) != 0; }
