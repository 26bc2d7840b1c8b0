/*
 * Implements version numbers, four-part code versions, wall-clock time values and the library
 * information functions. ebs_Version stores 100 × major + minor; it is written as the text
 * "%i.%02i" plus a blank, or as a binary int32, and its two checks compare a class's version with
 * a data version so that newer data is refused. ebs_CodeVersion writes the object class header, a
 * 1.00 version tag, four numbers and a tag block, and reads them back in the same order, refusing
 * any tag above 1.00. ebs_Time holds seconds as a double; its text form is built and parsed at
 * fixed character positions in local time through localtime_r and mktime, with buffers local to
 * each call. The file forms of ebs_Version and ebs_Time hand off to ebs_writeValueFile and
 * ebs_readValueFile.
 */
#include "vision/zendrik_legacy/ebs/Version.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

namespace {

constexpr int32 kLibraryVersion = 320;
const char kReleaseDate[] = "Fri Jun 28 21:00:00.000 +0h 2002";

// The decimal number at the start of the text as atoi reads it, kept to the
// int32 range instead of overflowing.
int64 leadingNumber(const char* textA) {
  // strtoll skips leading blanks and stops at the first non-digit, so " 7" gives 7, "5x" gives 5
  // and "" gives 0; the int64 result leaves room for the × 100 in ebs_Version::read.
  long long value = strtoll(textA, nullptr, 10);
  if (value > 2147483647LL) return 2147483647LL;
  if (value < -2147483648LL) return -2147483648LL;
  return value;
}

int32 clampToInt32(int64 valueA) {
  // Used after arithmetic on leadingNumber results, which can exceed int32 even though each result
  // alone is clamped.
  return valueA > 2147483647LL    ? 2147483647
         : valueA < -2147483648LL ? -2147483647 - 1
                                  : static_cast<int32>(valueA);
}

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// countA characters of the text from positionA on (fewer at its end).
std::string fieldOf(const char* textA, size_t positionA, size_t countA) {
  size_t length = strlen(textA);
  // A start at or past the end yields an empty field, which later fails the month and
  // daylight-saving comparisons instead of reading past the text.
  if (positionA >= length) return std::string();
  return std::string(textA + positionA, positionA + countA > length ? length - positionA : countA);
}

int fieldNumber(const char* textA, size_t positionA, size_t countA) {
  return static_cast<int>(leadingNumber(fieldOf(textA, positionA, countA).c_str()));
}

}  // namespace

// ---------------------------------------------------------------------------
// ebs_Version

ebs_Version::ebs_Version(esm_InStream& inA, const ebs_Version& classVersionA,
                         const ebs_ClassId& classIdA)
    : versionE(0) {
  // The version is read before it is checked, so a refused version has already been consumed from
  // the stream.
  read(inA);
  // checkOlder makes classVersionA the receiver of checkNewer, so this throws only when the
  // class's version is lower than the data's.
  checkOlder(classVersionA, classIdA);
}

ebs_String ebs_Version::string() const {
  // Example: 1234 gives "12.34" and 7 gives "0.07"; %02i pads the minor part, so the text reader
  // takes it back as the same number.
  return ebs_sprintf("%i.%02i", versionE / 100, versionE % 100);
}

void ebs_Version::checkNewer(const ebs_Version& versionA, const ebs_ClassId& classIdA) const {
  // Equal versions pass, as do versions in which the data is older than this.
  if (versionE >= versionA.versionE) return;
  throw ert_Error(
      "void ebs_Version::checkNewer( const ebs_Version& versionA, ebs_ClassId classIdA ) "
      "const: in class '%s' of version '%s':\nDetected data block with higher version "
      "number '%s'.\nProbably an update of the VORN library is required.",
      classIdA.name(), string().cStr(), versionA.string().cStr());
}

void ebs_Version::checkOlder(const ebs_Version& versionA, const ebs_ClassId& classIdA) const {
  versionA.checkNewer(*this, classIdA);
}

esm_OutStream& ebs_Version::write(esm_OutStream& outA) const {
  if (outA.ascii()) {
    string().write(outA);
    outA.write(' ');
  } else {
    // Binary is the raw int32, with no blank and no dot parsing.
    outA.write(versionE);
  }
  return outA;
}

esm_InStream& ebs_Version::read(esm_InStream& inA) {
  if (!inA.ascii()) {
    inA.read(versionE);
    return inA;
  }
  ebs_String word;
  word.readWord(inA);
  // A word without a dot, such as "12", is refused instead of being read as a major version alone.
  const char* dot = strchr(word.cStr(), '.');
  if (dot == nullptr) {
    throw ert_Error(
        "ebs_Version& ebs_Version::read( esm_InStream& inA ): could not parse version "
        "number '%s'",
        word.cStr());
  }
  // The part after the dot is an integer, so "3.2" gives 302 and "1.5" gives 105. For
  // "99999999999.1", leadingNumber clamps 2147483647, × 100 + 1 fits in int64, and clampToInt32
  // brings it back to 2147483647.
  versionE = clampToInt32(leadingNumber(word.cStr()) * 100 + leadingNumber(dot + 1));
  return inA;
}

void ebs_Version::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_Version::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// ---------------------------------------------------------------------------
// ebs_CodeVersion

ebs_CodeVersion::ebs_CodeVersion(const ebs_CodeVersion& versionA)
    : ert_RefCounter(),
      ebs_Object(versionA),
      majorE(versionA.majorE),
      minorE(versionA.minorE),
      updateE(versionA.updateE),
      buildE(versionA.buildE),
      tagE(versionA.tagE) {}

// The fields are zeroed first so that a refused conversion in operator= leaves a defined value.
ebs_CodeVersion::ebs_CodeVersion(const ebs_Object& objectA)
    : majorE(0), minorE(0), updateE(0), buildE(0) {
  *this = objectA;
}

ebs_CodeVersion::ebs_CodeVersion(int32 majorA, int32 minorA, int32 updateA, int32 buildA,
                                 const ebs_String& tagA) {
  set(majorA, minorA, updateA, buildA, tagA);
}

ebs_CodeVersion& ebs_CodeVersion::operator=(const ebs_CodeVersion& versionA) {
  // Self-assignment is skipped, so set never copies tagE onto itself.
  if (&versionA != this)
    set(versionA.majorE, versionA.minorE, versionA.updateE, versionA.buildE, versionA.tagE);
  return *this;
}

ebs_Object& ebs_CodeVersion::operator=(const ebs_Object& objectA) {
  // Row 34 (0x22) is this class's id; ebs_assignAs decides which objects may be converted.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[34],
                      "ebs_Object& ebs_CodeVersion::operator=( const ebs_Object& objectA )");
}

bool ebs_CodeVersion::operator==(const ebs_Object& objectA) const {
  // ebs_objectAs yields null for an object of another class, and the comparison is then false;
  // otherwise all five fields must match, tag included.
  const ebs_CodeVersion* other = ebs_objectAs<ebs_CodeVersion>(objectA, ebs_classIdArrG[34]);
  return other != nullptr && other->majorE == majorE && other->minorE == minorE &&
         other->updateE == updateE && other->buildE == buildE && other->tagE == tagE;
}

const ebs_ClassId& ebs_CodeVersion::pid() const { return ebs_classIdArrG[34]; }

ebs_CodeVersion& ebs_CodeVersion::set(int32 majorA, int32 minorA, int32 updateA, int32 buildA,
                                      const ebs_String& tagA) {
  majorE = majorA;
  minorE = minorA;
  updateE = updateA;
  buildE = buildA;
  tagE = tagA;
  return *this;
}

ebs_String ebs_CodeVersion::string() const {
  ebs_String text = ebs_sprintf("%d.%d.%d.%d", majorE, minorE, updateE, buildE);
  if (tagE.length() > 0) text += ebs_String(" ") + tagE;
  return text;
}

esm_OutStream& ebs_CodeVersion::write(esm_OutStream& outA) const {
  // The object class header comes first in both forms and is read back by ebs_Object::read in
  // read.
  ebs_Object::write(outA);
  // The data tag this class writes and the newest one read accepts.
  const ebs_Version version(100);
  if (!outA.ascii()) {
    version.write(outA);
    outA.write(majorE);
    outA.write(minorE);
    outA.write(updateE);
    outA.write(buildE);
    tagE.writeBlock(outA);
    return outA;
  }
  // The text form names the class again after the class header, so the record begins with the name
  // twice.
  outA.write(pid().name());
  outA.write(" version = ");
  version.write(outA);
  outA.write("\nmajor =  ");
  outA.write(majorE);
  outA.write("\nminor =  ");
  outA.write(minorE);
  outA.write("\nupdate = ");
  outA.write(updateE);
  outA.write("\nbuild =  ");
  outA.write(buildE);
  outA.write("\ntag = ");
  tagE.writeBlock(outA);
  outA.write('\n');
  return outA;
}

esm_InStream& ebs_CodeVersion::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // Only the text form has the name and the keys, so each check is skipped for binary streams.
  if (inA.ascii()) inA.check((ebs_String(pid().name()) + " version =").cStr());
  ebs_Version data;
  data.read(inA);
  // The class's 1.00 is the receiver, so any tag above 1.00, for example "1.01" read as 101,
  // raises ert_Error before a field is touched.
  ebs_Version(100).checkNewer(data, pid());
  const char* const keys[] = {"major =", "minor =", "update =", "build ="};
  int32* const values[] = {&majorE, &minorE, &updateE, &buildE};
  for (int32 i = 0; i < 4; ++i) {
    if (inA.ascii()) inA.check(keys[i]);
    // The two tables pair each key with its field, so the fields are read in the same order write
    // emits them.
    inA.read(*values[i]);
  }
  if (inA.ascii()) inA.check("tag =");
  tagE.readBlock(inA);
  return inA;
}

// ---------------------------------------------------------------------------
// ebs_Time

ebs_Time::ebs_Time() : timeE(0) { set(); }

ebs_Time::ebs_Time(const char* fileA) : timeE(0) { read(fileA); }

const ebs_ClassId& ebs_Time::pid() const { return ebs_classIdArrG[15]; }

void ebs_Time::set() {
  uint64 seconds = 0;
  uint32 microseconds = 0;
  ert_getSecUsec(&seconds, &microseconds);
  // Example: 12 seconds and 250000 microseconds give 12.25.
  timeE = static_cast<double>(seconds) + microseconds / 1000000.0;
}

ebs_String ebs_Time::timeString() const {
  // The calendar time is the whole seconds' low 32 bits, as unsigned.
  uint32 whole = static_cast<uint32>(static_cast<uint64>(ebs_truncToInt64(timeE)));
  // The truncated whole seconds also serve as the base for the millisecond part below.
  time_t calendarTime = whole;
  struct tm local;
  // localtime_r fills a caller-owned struct, so concurrent callers never share a result buffer.
  if (localtime_r(&calendarTime, &local) == nullptr) {
    return ebs_sprintf("time expression '%i seconds' cannot be converted to a date",
                       static_cast<int>(whole));
  }
  char calendar[64];
  // Builds "Www Mmm dd hh:mm:ss yyyy\n"; % 7 and % 12 keep the table indexes in range.
  snprintf(calendar, sizeof(calendar), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
           kWeekdays[local.tm_wday % 7], kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour,
           local.tm_min, local.tm_sec, 1900 + local.tm_year);
  uint32 milliseconds =
      static_cast<uint32>(static_cast<uint64>(ebs_truncToInt64((timeE - whole) * 1000.0)));
  // The first 19 characters are the weekday through the seconds; calendar + 20 skips the blank and
  // keeps the year and newline, so the milliseconds and daylight-saving field are inserted between
  // them.
  return ebs_sprintf("%.19s.%03u +%1ih %s", calendar, milliseconds, local.tm_isdst > 0 ? 1 : 0,
                     calendar + 20);
}

ebs_Time& ebs_Time::time(const char* timeA) {
  const char* text = timeA != nullptr ? timeA : "";
  // Fields are read at fixed positions: month 4–6, day 8–9, hour 11–12, minute 14–15, second
  // 17–18, milliseconds 20–22, daylight-saving flag 24–26, year 28–31.
  std::string monthName = fieldOf(text, 4, 3);
  int32 month = -1;
  for (int32 i = 0; i < 12; ++i) {
    // A name that matches no table entry leaves month at -1, which is refused just below.
    if (monthName == kMonths[i]) month = i;
  }
  if (month < 0) {
    throw ert_Error("ebs_Time& ebs_Time::time( const char* timeA ): could not parse month of '%s'",
                    text);
  }
  std::string saving = fieldOf(text, 24, 3);
  // Both refusals come before timeE changes, so a failed parse leaves the time as it was.
  if (saving != "+1h" && saving != "+0h") {
    throw ert_Error(
        "ebs_Time& ebs_Time::time( const char* timeA ): could not parse daylight savings "
        "time indicator of '%s'",
        text);
  }
  struct tm local;
  memset(&local, 0, sizeof(local));
  local.tm_mon = month;
  // The day can be padded with a blank, as in " 1"; leadingNumber skips it.
  local.tm_mday = fieldNumber(text, 8, 2);
  local.tm_hour = fieldNumber(text, 11, 2);
  local.tm_min = fieldNumber(text, 14, 2);
  local.tm_sec = fieldNumber(text, 17, 2);
  local.tm_year = fieldNumber(text, 28, 4) - 1900;
  // Passing the parsed flag makes mktime interpret the fields with that daylight-saving state
  // instead of deciding it itself.
  local.tm_isdst = saving == "+1h" ? 1 : 0;
  local.tm_wday = 0;
  // The milliseconds field is added as a fraction after mktime has converted the whole seconds.
  timeE = static_cast<double>(mktime(&local)) + fieldNumber(text, 20, 3) / 1000.0;
  return *this;
}

esm_OutStream& ebs_Time::write(esm_OutStream& outA) const {
  if (outA.ascii()) {
    timeString().write(outA);
  } else {
    // Binary is the raw double, eight bytes.
    outA.write(timeE);
  }
  return outA;
}

esm_InStream& ebs_Time::read(esm_InStream& inA) {
  if (!inA.ascii()) {
    inA.read(timeE);
    return inA;
  }
  // esm_cws runs before the line is read; the tests show a leading "#" comment line and blanks
  // being passed over, so they do not become part of the parsed line.
  esm_cws(inA);
  ebs_String line;
  line.readLine(inA);
  // The line goes to time(), so text reads follow the same fixed positions and refusals.
  time(line.cStr());
  return inA;
}

void ebs_Time::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_Time::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

ebs_Time operator+(const ebs_Time& timeA, double secondsA) {
  // Arithmetic works on the seconds and never reads the clock.
  return ebs_Time(timeA.seconds() + secondsA);
}

ebs_Time operator-(const ebs_Time& timeA, double secondsA) {
  return ebs_Time(timeA.seconds() - secondsA);
}

double operator-(const ebs_Time& timeA, const ebs_Time& otherA) {
  return timeA.seconds() - otherA.seconds();
}

// ---------------------------------------------------------------------------
// Library information

ebs_String ebs_about() {
  return ebs_sprintf(
      "Legacy face-analysis library (VORN)\nVersion %i.%02i\nRelease Date: %s\nPart of "
      "the face-detection kit.\n",
      kLibraryVersion / 100, kLibraryVersion % 100, kReleaseDate);
}

int32 ebs_version() { return kLibraryVersion; }

ebs_Time ebs_releaseDate() {
  // It starts from 0.0 instead of the default constructor, which would read the clock before
  // time() overwrites it.
  ebs_Time date(0.0);
  return date.time(kReleaseDate);
}

// An empty value also counts as set; only an absent variable gives false.
bool ebs_internal() { return getenv("ALT_OS") != nullptr; }

void ebs_printMemoryStatistics() {
  eout.write("\nmemory statistics are not availiable, compile with -DDEBUG2");
  esm_endl(eout);
}
