/*
 * Serializable records for the clustering module's distributed work: a thread record, a thread
 * pool that runs a callback on the calling thread as its only part, and a job with its result. A
 * job is built either by create, over a caller's working set it does not own, or by read, which
 * rebuilds an owned working set from the stream with owned copies of its templates and relator and
 * repoints the records at them. createPartialJob narrows a job to a sub-part, and
 * createPartialResult fills the part's clusterer cache according to the function name. Results are
 * combined by mergeTo or migrateTo only once their job id and function name agree.
 */
#include "vision/zendrik_legacy/vcr/Job.h"

#include <cmath>
#include <limits>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/RecordKeys.h"

namespace {

// Version passed to every short header written and read in this file, for all four classes.
constexpr int32 kJobVersion = 100;

// Rows of the class tables; the factory test shows that row r of vcr_classIdArrG carries class id
// 0x431000 + r.
const ebs_ClassId& threadRow() { return vcr_classIdArrG[1]; }
const ebs_ClassId& threadPoolRow() { return vcr_classIdArrG[2]; }
const ebs_ClassId& resultRow() { return vcr_classIdArrG[10]; }
const ebs_ClassId& jobRow() { return vcr_classIdArrG[11]; }
const ebs_ClassId& cueRow() { return evc_classIdArrG[1]; }
const ebs_ClassId& relatorRow() { return evc_classIdArrG[4]; }

// Keys in the order the records write them; the text readers below look them up by name rather
// than by position.
const vcr_KeyList kThreadKeys = {"id", "pool size"};
const vcr_KeyList kJobKeys = {"job id", "function name", "cue info base", "relator",
                              "thr",    "threads",       "job part",      "job parts"};
const vcr_KeyList kResultKeys = {"job id", "function name", "cache"};

// Function signatures that begin the error messages; kRun also serves createPartialResult.
const char* const kRun =
    "void vcr_DistributedClustererJob::run( int64 partA, int64 partsA, ebs_JobResult& resultA ) "
    "const";
const char* const kPartialJob =
    "void vcr_DistributedClustererJob::createPartialJob( int64 partA, int64 partsA, ebs_Job& "
    "jobA ) const";
const char* const kReadJob = "esm_InStream& vcr_DistributedClustererJob::read( esm_InStream& inA )";
const char* const kMergeTo =
    "void vcr_DistributedClustererJobResult::mergeTo( ebs_JobResult& resultA ) const";

// Refuses parts below 1 and a part outside 0 ... partsA - 1, naming the
// caller's arguments, or with recordA the job parts and job part of a record.
void checkPart(int64 partA, int64 partsA, const char* functionA, bool recordA = false) {
  // A count of 0 or less is refused first, so the range test below never sees an empty range; the
  // record form reports values taken from a stream.
  if (partsA < 1) {
    if (recordA) {
      throw ert_Error("%s:\njob parts %lli is below 1\n", functionA,
                      static_cast<long long>(partsA));
    }
    throw ert_Error("%s:\npartsA '%i' <= 0", functionA, static_cast<int32>(partsA));
  }
  // Example: partA 3 with partsA 3 is refused, since the valid parts are 0 .. 2.
  if (partA < 0 || partA >= partsA) {
    if (recordA) {
      throw ert_Error("%s:\njob part %lli is outside 0 .. %lli\n", functionA,
                      static_cast<long long>(partA), static_cast<long long>(partsA - 1));
    }
    throw ert_Error("%s:\npartA '%i' out of range [0, %i]", functionA, static_cast<int32>(partA),
                    static_cast<int32>(partsA - 1));
  }
}

// Part partA of partsA of the part jobPartA of jobPartsA, as a part of the
// whole: refused when the count leaves int64.
void globalPart(int64 partA, int64 partsA, int64 jobPartA, int64 jobPartsA, int64& partOutA,
                int64& partsOutA, const char* functionA) {
  // Sub-part partA of partsA within job part jobPartA of jobPartsA becomes part partA + partsA *
  // jobPartA of partsA * jobPartsA. Job part 1 of 2 split in 3 gives parts 3, 4, 5 of 6, so
  // sibling sub-parts stay contiguous and different job parts never overlap. An overflow in any of
  // the three steps raises the error.
  int64 scaled = 0;
  if (__builtin_mul_overflow(partsA, jobPartsA, &partsOutA) ||
      __builtin_mul_overflow(partsA, jobPartA, &scaled) ||
      __builtin_add_overflow(partA, scaled, &partOutA)) {
    throw ert_Error("%s:\npart count %lli x %lli exceeds the int64 range\n", functionA,
                    static_cast<long long>(partsA), static_cast<long long>(jobPartsA));
  }
}

// Text writes the key before the block and ends the line; binary writes only the block, so readers
// take it by position.
void writeName(esm_OutStream& outA, const char* keyA, const ebs_String& nameA) {
  if (outA.ascii()) outA.write(keyA);
  nameA.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
}

// Returns false, with nameA unchanged, when the key is not next; once the key is found the '=' is
// required.
bool readName(esm_InStream& inA, const char* keyA, ebs_String& nameA) {
  if (!inA.take(keyA)) return false;
  inA.check("=");
  nameA.readBlock(inA);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// vcr_Thread

ebs_Object& vcr_Thread::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, threadRow(),
                      "ebs_Object& vcr_Thread::operator=( const ebs_Object& objectA ) ");
}

// Every vcr_Thread compares equal; id and pool size are not compared.
bool vcr_Thread::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(threadRow());
}

const ebs_ClassId& vcr_Thread::pid() const { return threadRow(); }

vcr_Thread& vcr_Thread::operator=(const vcr_Thread& threadA) {
  idE = threadA.idE;
  poolSizeE = threadA.poolSizeE;
  return *this;
}

esm_OutStream& vcr_Thread::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kJobVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kThreadKeys.text(0), idE);
  ebs_writeField(outA, kThreadKeys.text(1), poolSizeE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_Thread::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kJobVersion);
  // Text fields are found by key, binary ones by their position in the written order: id, then
  // pool size.
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "id", idE);
      ebs_readBlockField(inA, "pool size", poolSizeE);
    });
  } else {
    inA.read(idE);
    inA.read(poolSizeE);
  }
  return inA;
}

// ---------------------------------------------------------------------------
// vcr_ThreadPool

ebs_Object& vcr_ThreadPool::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, threadPoolRow(),
                      "ebs_Object& vcr_ThreadPool::operator=( const ebs_Object& objectA ) ");
}

bool vcr_ThreadPool::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(threadPoolRow());
}

const ebs_ClassId& vcr_ThreadPool::pid() const { return threadPoolRow(); }

// The pool has no state to copy.
vcr_ThreadPool& vcr_ThreadPool::operator=(const vcr_ThreadPool&) { return *this; }

esm_OutStream& vcr_ThreadPool::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kJobVersion);
  // The empty block keeps the text form well formed; binary has nothing after the header.
  ebs_beginBlock(outA);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_ThreadPool::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kJobVersion);
  if (inA.ascii()) ebs_readBlock(inA, [] {});
  return inA;
}

// Each run is a single call on the calling thread as part 0 of 1; the thread count is ignored.
void vcr_ThreadPool::run(vcr_Callback& callbackA, int32) { callbackA.callback(0, 1); }

// ---------------------------------------------------------------------------
// vcr_DistributedClustererJob

vcr_DistributedClustererJob::vcr_DistributedClustererJob(float thrA, const vcr_CueInfoBase& baseA,
                                                         const ebs_String& functionA,
                                                         vcr_ThreadPool& poolA, int32 threadsA) {
  create(thrA, baseA, functionA, poolA, threadsA);
}

vcr_DistributedClustererJob::vcr_DistributedClustererJob(const vcr_DistributedClustererJob& jobA)
    : ert_RefCounter(), ebs_Job() {
  *this = jobA;
}

ebs_Object& vcr_DistributedClustererJob::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, jobRow(),
      "ebs_Object& vcr_DistributedClustererJob::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vcr_DistributedClustererJob::pid() const { return jobRow(); }

vcr_DistributedClustererJob& vcr_DistributedClustererJob::operator=(
    const vcr_DistributedClustererJob& jobA) {
  // If jobA is this job, basePtrE is cleared below before jobA's pointer is checked, so the
  // working set would be lost without this guard.
  if (this == &jobA) return *this;
  jobIdE = jobA.jobIdE;
  functionNameE = jobA.functionNameE;
  cuesE = jobA.cuesE;
  relatorE = jobA.relatorE;
  thrE = jobA.thrE;
  threadsE = jobA.threadsE;
  // Each copy gets a fresh owned set holding a copy of jobA's records. A job made by create has no
  // template copies, so pointAtOwnCopies leaves those records pointing at the caller's templates.
  ebs_ObjectPtr own;
  own.adopt(new vcr_CueInfoBase());
  cueInfoBaseRefE.objectPtr(own);
  basePtrE = nullptr;
  if (jobA.basePtrE != nullptr) {
    vcr_CueInfoBase& set = cueInfoBase();
    set = *jobA.basePtrE;
    basePtrE = &set;
    pointAtOwnCopies();
  }
  // Re-registers the plugin with this job's relator; setPlugin only keeps it when that relator
  // needs a parent.
  pluginE = jobA.pluginE;
  if (pluginE != nullptr) setPlugin(pluginE);
  jobPartE = jobA.jobPartE;
  jobPartsE = jobA.jobPartsE;
  return *this;
}

void vcr_DistributedClustererJob::create(float thrA, const vcr_CueInfoBase& baseA,
                                         const ebs_String& functionA, vcr_ThreadPool& poolA,
                                         int32 threadsA) {
  // Job id: the set's digest, then thr in steps of 1/65536 rounded (0.5 gives 32768), then the
  // function name. A thr whose scaled value falls outside int32, or a NaN, enters as the int32
  // minimum, because both comparisons are false.
  uint32 h = baseA.hash();
  const double scaled = std::nearbyint(static_cast<double>(thrA) * 65536.0);
  const int32 t =
      scaled >= std::numeric_limits<int32>::min() && scaled <= std::numeric_limits<int32>::max()
          ? static_cast<int32>(scaled)
          : std::numeric_limits<int32>::min();
  h = vcr_hashDigest(h, static_cast<uint32>(t));
  h = vcr_hashDigest(h, functionA);
  jobIdE = static_cast<int64>(h);
  functionNameE = functionA;
  // Copies left from an earlier read are dropped; the job now uses the caller's set and pool by
  // pointer, so both must outlive it.
  cueInfoBaseRefE.free();
  cuesE.free();
  relatorE.free();
  pluginE = nullptr;
  thrE = thrA;
  threadsE = threadsA;
  basePtrE = &baseA;
  threadPoolPtrE = &poolA;
}

// Throws until a read or a copy has installed an owned set.
vcr_CueInfoBase& vcr_DistributedClustererJob::cueInfoBase() {
  if (cueInfoBaseRefE.empty()) {
    throw ert_Error(
        "vcr_CueInfoBase& vcr_DistributedClustererJob::cueInfoBase(): cueInfoBaseRefE not "
        "defined\n");
  }
  return static_cast<vcr_CueInfoBase&>(*cueInfoBaseRefE.ptr());
}

// Either the caller's set from create, or the owned copy from a read or a copy.
const vcr_CueInfoBase& vcr_DistributedClustererJob::workingSet() const {
  if (basePtrE == nullptr) {
    throw ert_Error(
        "vcr_CueInfoBase& vcr_DistributedClustererJob::cueInfoBase(): cueInfoBaseRefE not "
        "defined\n");
  }
  return *basePtrE;
}

// Points the owned set at this job's relator copy. Template copies are applied only when there is
// one per record, and an empty copy gives a null template pointer.
void vcr_DistributedClustererJob::pointAtOwnCopies() {
  vcr_CueInfoBase& set = cueInfoBase();
  if (!relatorE.empty()) set.relator(ebs_objectAs<evc_Relator>(*relatorE.ptr(), relatorRow()));
  if (cuesE.size() != set.size()) return;
  for (int32 i = 0; i < set.size(); ++i) {
    set[i].cuePtrE = cuesE[i].empty() ? nullptr : ebs_objectAs<evc_Cue>(*cuesE[i].ptr(), cueRow());
  }
}

// Pairwise work estimate: n * n spread over the job parts, so 100 records in 4 parts cost 2500; -1
// without a set.
double vcr_DistributedClustererJob::cost() const {
  if (basePtrE == nullptr) return -1.0;
  const double n = static_cast<double>(basePtrE->size());
  return n * n / static_cast<double>(jobPartsE);
}

ebs_ClassId vcr_DistributedClustererJob::resultPid() const { return resultRow(); }

void vcr_DistributedClustererJob::createPartialJob(int64 partA, int64 partsA, ebs_Job& jobA) const {
  // jobA must be of the job's class row; it may be this job itself.
  vcr_DistributedClustererJob* target = ebs_objectAs<vcr_DistributedClustererJob>(jobA, jobRow());
  if (target == nullptr) {
    throw ert_Error("%s:\njobA (%s) must be %s\n", kPartialJob, jobA.pid().name(),
                    "vcr_DistributedClustererJob");
  }
  checkPart(partA, partsA, kPartialJob);
  int64 part = 0;
  int64 parts = 0;
  // The part is expressed relative to the whole job, not to this job's own part.
  globalPart(partA, partsA, jobPartE, jobPartsE, part, parts, kPartialJob);
  // When jobA is this job the copy is skipped and only its part fields are rewritten.
  if (target != this) *target = *this;
  target->jobPartE = part;
  target->jobPartsE = parts;
}

void vcr_DistributedClustererJob::createPartialResult(int64 partA, int64 partsA,
                                                      ebs_JobResult& resultA) const {
  vcr_DistributedClustererJobResult* result =
      ebs_objectAs<vcr_DistributedClustererJobResult>(resultA, resultRow());
  if (result == nullptr) {
    throw ert_Error("%s:\nresultA (%s) must be '%s'", kRun, resultA.pid().name(),
                    "vcr_DistributedClustererJobResult");
  }
  checkPart(partA, partsA, kRun);
  const evc_Relator* relator =
      relatorE.empty() ? nullptr : ebs_objectAs<evc_Relator>(*relatorE.ptr(), relatorRow());
  // A relator copy that needs a parent cannot work until setPlugin gives it one; a job made by
  // create has no relator copy, so this check is skipped for it.
  if (relator != nullptr && pluginE == nullptr && relator->needsParent()) {
    throw ert_Error(
        "%s:\nThis job needs re-registration of a plugin to compute the result. Use function "
        "'setPlugin'.",
        kRun);
  }
  result->jobId(jobIdE);
  result->functionName(functionNameE);
  vcr_ClustererCache& table = result->table();
  const bool create = functionNameE == "createClusters";
  const bool assign = functionNameE == "assignClusters";
  const bool merge = functionNameE == "mergeClusters";
  if (!create && !assign && !merge) {
    throw ert_Error("%s:\ninvalid cluster function (%s)", kRun, functionNameE.cStr());
  }
  // assignClusters sets skipBothClustered, mergeClusters sets skipUnequalClusterId, createClusters
  // sets neither; skipEqualClusterId is off for all three.
  table.skipBothClustered(assign);
  table.skipEqualClusterId(false);
  table.skipUnequalClusterId(merge);
  int64 part = 0;
  int64 parts = 0;
  globalPart(partA, partsA, jobPartE, jobPartsE, part, parts, kRun);
  const vcr_CueInfoBase& base = workingSet();
  // The table is emptied before each part, so a result holds one part's rows; parts are joined
  // through mergeTo or migrateTo.
  table.reset();
  // threadsE 0 calls the single-threaded overload; otherwise the cache uses the caller's pool from
  // create, or the job's own pool after a read or a copy.
  if (threadsE != 0) {
    vcr_ThreadPool& pool = threadPoolPtrE != nullptr ? *threadPoolPtrE : ownThreadPoolE;
    table.createPartialCache(pool, threadsE, thrE, base, part, parts);
  } else {
    table.createPartialCache(thrE, base, part, parts);
  }
}

void vcr_DistributedClustererJob::createResult(ebs_JobResult& resultA) const {
  // The whole job is part 0 of 1, which globalPart maps onto this job's own part.
  createPartialResult(0, 1, resultA);
}

void vcr_DistributedClustererJob::setPlugin(ebs_Object* pluginA) {
  // Without a relator copy, or with one that needs no parent, the plugin is ignored and pluginE
  // keeps its value.
  if (relatorE.empty()) return;
  evc_Relator* relator = ebs_objectAs<evc_Relator>(*relatorE.ptr(), relatorRow());
  if (relator == nullptr || !relator->needsParent()) return;
  relator->setParent(pluginA);
  pluginE = pluginA;
}

esm_OutStream& vcr_DistributedClustererJob::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kJobVersion);
  // A job without a set writes an empty set and then an empty relator, which read refuses.
  const vcr_CueInfoBase empty;
  const vcr_CueInfoBase& base = basePtrE != nullptr ? *basePtrE : empty;
  ebs_beginBlock(outA);
  ebs_writeField(outA, kJobKeys.text(0), jobIdE);
  writeName(outA, kJobKeys.text(1), functionNameE);
  ebs_writeField(outA, kJobKeys.text(2), base);
  // One streamable template per record, written right after the set without keys and in record
  // order; read takes them by the set's count.
  for (int32 i = 0; i < base.size(); ++i) {
    base[i].streamableCue().write(outA);
    if (outA.ascii()) outA.write('\n');
  }
  ebs_writeField(outA, kJobKeys.text(3), base.streamableRelator());
  ebs_writeField(outA, kJobKeys.text(4), thrE);
  ebs_writeField(outA, kJobKeys.text(5), threadsE);
  ebs_writeField(outA, kJobKeys.text(6), jobPartE);
  ebs_writeField(outA, kJobKeys.text(7), jobPartsE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_DistributedClustererJob::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kJobVersion);
  // Until the job has passed every test it works on nothing.
  basePtrE = nullptr;
  threadPoolPtrE = nullptr;
  pluginE = nullptr;
  ebs_ObjectPtr own;
  own.adopt(new vcr_CueInfoBase());
  cueInfoBaseRefE.objectPtr(own);
  cuesE.free();
  relatorE.free();
  vcr_CueInfoBase& set = cueInfoBase();
  // The template copies follow the set; their number is the set's record count.
  auto readSet = [&] {
    set.read(inA);
    cuesE.free();
    cuesE.size(set.size(), false);
    for (int32 i = 0; i < set.size(); ++i) cuesE[i].read(inA);
  };
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "job id", jobIdE);
      readName(inA, "function name", functionNameE);
      // In text the set and its templates are optional; binary always has them.
      if (inA.take("cue info base")) {
        inA.check("=");
        readSet();
      }
      ebs_readBlockField(inA, "relator", relatorE);
      // "threads" and "job parts" before the keys they begin with.
      ebs_readBlockField(inA, "threads", threadsE);
      ebs_readBlockField(inA, "thr", thrE);
      ebs_readBlockField(inA, "job parts", jobPartsE);
      ebs_readBlockField(inA, "job part", jobPartE);
    });
  } else {
    inA.read(jobIdE);
    functionNameE.readBlock(inA);
    readSet();
    relatorE.read(inA);
    inA.read(thrE);
    inA.read(threadsE);
    inA.read(jobPartE);
    inA.read(jobPartsE);
  }
  // Every record needs a template copy of the evc_Cue row, and the job needs a relator; a failed
  // check leaves basePtrE null.
  for (int32 i = 0; i < cuesE.size(); ++i) {
    if (cuesE[i].empty() || !cuesE[i].ptr()->pid().is(cueRow())) {
      throw ert_Error("%s:\nthe template of record %i is not an evc_Cue\n", kReadJob, i);
    }
  }
  if (relatorE.empty() || !relatorE.ptr()->pid().is(relatorRow())) {
    throw ert_Error("%s:\nthe relator is not an evc_Relator\n", kReadJob);
  }
  // The stored part must lie within the stored part count, reported in the record form.
  checkPart(jobPartE, jobPartsE, kReadJob, true);
  // Records are repointed before the consistency check, which needs the relator and every template
  // pointer; only after the check does the job use the set.
  pointAtOwnCopies();
  set.checkConsistency();
  basePtrE = &set;
  return inA;
}

// ---------------------------------------------------------------------------
// vcr_DistributedClustererJobResult

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult() {
  // A default result owns a fresh cache.
  ebs_ObjectPtr table;
  table.adopt(new vcr_ClustererCache());
  cacheE.objectPtr(table);
}

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult(vcr_ClustererCache& tableA) {
  // This result works on the caller's table instead of a fresh one.
  cacheE.objectPtr(ebs_ObjectPtr(&tableA));
}

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult(
    const vcr_DistributedClustererJobResult& resultA)
    : vcr_DistributedClustererJobResult() {
  *this = resultA;
}

vcr_DistributedClustererJobResult::vcr_DistributedClustererJobResult(const ebs_Object& objectA)
    : vcr_DistributedClustererJobResult() {
  *this = objectA;
}

ebs_Object& vcr_DistributedClustererJobResult::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, resultRow(),
      "ebs_Object& vcr_DistributedClustererJobResult::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vcr_DistributedClustererJobResult::pid() const { return resultRow(); }

vcr_DistributedClustererJobResult& vcr_DistributedClustererJobResult::operator=(
    const vcr_DistributedClustererJobResult& resultA) {
  if (this == &resultA) return *this;
  jobIdE = resultA.jobIdE;
  functionNameE = resultA.functionNameE;
  // The cache contents are assigned into this result's own table.
  table() = resultA.table();
  return *this;
}

esm_OutStream& vcr_DistributedClustererJobResult::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kJobVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kResultKeys.text(0), jobIdE);
  writeName(outA, kResultKeys.text(1), functionNameE);
  ebs_writeField(outA, kResultKeys.text(2), table());
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_DistributedClustererJobResult::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kJobVersion);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "job id", jobIdE);
      readName(inA, "function name", functionNameE);
      ebs_readBlockField(inA, "cache", table());
    });
  } else {
    inA.read(jobIdE);
    functionNameE.readBlock(inA);
    table().read(inA);
  }
  return inA;
}

void vcr_DistributedClustererJobResult::clear() {
  // Job id 0 marks an unbound result, which combinable lets adopt the id and name of the first
  // result combined into it.
  table().reset();
  jobIdE = 0;
  functionNameE = "";
}

vcr_DistributedClustererJobResult& vcr_DistributedClustererJobResult::combinable(
    ebs_JobResult& targetA) const {
  vcr_DistributedClustererJobResult* target =
      ebs_objectAs<vcr_DistributedClustererJobResult>(targetA, resultRow());
  if (target == nullptr) {
    throw ert_Error("%s:\nresultA (%s) must be %s.\n", kMergeTo, targetA.pid().name(),
                    "vcr_DistributedClustererJobResult");
  }
  // A bound target must match in both job id and function name; a target bound to job 7 refuses a
  // result of job 8.
  if (target->jobIdE != 0) {
    if (target->jobIdE != jobIdE) {
      throw ert_Error("%s:\njob ids differ (%lli vs. %lli)\n", kMergeTo,
                      static_cast<long long>(jobIdE), static_cast<long long>(target->jobIdE));
    }
    if (!(target->functionNameE == functionNameE)) {
      throw ert_Error("%s:\nfunction names differ (%s vs. %s)\n", kMergeTo, functionNameE.cStr(),
                      target->functionNameE.cStr());
    }
  } else {
    target->jobIdE = jobIdE;
    target->functionNameE = functionNameE;
  }
  return *target;
}

void vcr_DistributedClustererJobResult::mergeTo(ebs_JobResult& targetA) const {
  vcr_DistributedClustererJobResult& target = combinable(targetA);
  // Merges from a copy, so this result's table is left as it is.
  vcr_ClustererCache rows(table());
  target.table().mergeFrom(rows);
}

void vcr_DistributedClustererJobResult::migrateTo(ebs_JobResult& targetA) {
  vcr_DistributedClustererJobResult& target = combinable(targetA);
  // Migrating onto itself does nothing.
  if (&target == this) return;
  // When both results share one table the rows are already in the target; only this result is
  // unbound.
  if (&target.table() == &table()) {
    jobIdE = 0;
    functionNameE = "";
    return;
  }
  target.table().mergeFrom(table());
  // The rows now live in the target; this result is emptied and unbound.
  clear();
}
