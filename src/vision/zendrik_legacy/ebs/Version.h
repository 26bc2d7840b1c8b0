// Versions, time and library information of the basic module.
//
// - ebs_Version: 100 x major + minor, with which classes tag the data they
//   write; text "%i.%02i" and a blank. Its text reader takes "1.5" as 105
//   (the part after the dot is an integer), unlike the version header of the
//   object streams (ebs_version of VersionHeader.h), which reads it as 150;
//   each class uses the reader its own record names.
// - ebs_CodeVersion (class id 0x22): a four-part software version with a tag.
// - ebs_Time: seconds since 1970 with a fixed calendar text form in local
//   time, "Fri Jun 28 21:00:00.000 +0h 2002" ("+1h" while daylight saving is
//   in effect). Formatting and parsing keep their buffers private, so two
//   threads never share one.
#ifndef VISION_ZENDRIK_LEGACY_EBS_VERSION_H_
#define VISION_ZENDRIK_LEGACY_EBS_VERSION_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"

class ebs_Version {
 public:
  ebs_Version() : versionE(0) {}
  ebs_Version(int32 versionA) : versionE(versionA) {}
  // Reads the version, then refuses data newer than the class's version.
  ebs_Version(esm_InStream& inA, const ebs_Version& classVersionA, const ebs_ClassId& classIdA);
  virtual ~ebs_Version() {}

  int32 value() const { return versionE; }
  // "%i.%02i" of value / 100 and value % 100.
  ebs_String string() const;
  // Raises ert_Error when this (the class's version) is lower than the data
  // version.
  void checkNewer(const ebs_Version& versionA, const ebs_ClassId& classIdA) const;
  // The same with the roles exchanged: raises when versionA (the class's) is
  // lower than this (the data's).
  void checkOlder(const ebs_Version& versionA, const ebs_ClassId& classIdA) const;
  void free() {}

  // Text: the string and a blank; binary int32. The text reader takes one
  // word "major.minor".
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

 private:
  int32 versionE;
};

class ebs_CodeVersion : public ebs_Object {
 public:
  ebs_CodeVersion() : majorE(0), minorE(0), updateE(0), buildE(0) {}
  ebs_CodeVersion(const ebs_CodeVersion& versionA);
  explicit ebs_CodeVersion(const ebs_Object& objectA);
  ebs_CodeVersion(int32 majorA, int32 minorA, int32 updateA, int32 buildA, const ebs_String& tagA);
  ~ebs_CodeVersion() override {}

  virtual ebs_CodeVersion& operator=(const ebs_CodeVersion& versionA);
  // Accepts ebs_CodeVersion (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the tag; the numbers stay.
  void free() override { tagE = ""; }

  ebs_CodeVersion& set(int32 majorA, int32 minorA, int32 updateA, int32 buildA,
                       const ebs_String& tagA);
  // "major.minor.update.build", then a blank and the tag when there is one.
  ebs_String string() const;

 private:
  int32 majorE;
  int32 minorE;
  int32 updateE;
  int32 buildE;
  ebs_String tagE;
};

class ebs_Time {
 public:
  // The current time.
  ebs_Time();
  explicit ebs_Time(double secondsA) : timeE(secondsA) {}
  ebs_Time(const ebs_Time& timeA) : timeE(timeA.timeE) {}
  // Read from the file.
  explicit ebs_Time(const char* fileA);
  virtual ~ebs_Time() {}
  ebs_Time& operator=(const ebs_Time& timeA) {
    timeE = timeA.timeE;
    return *this;
  }

  // The row 0xf of the basic class table (not an object).
  virtual const ebs_ClassId& pid() const;

  double seconds() const { return timeE; }
  // The current wall-clock time.
  void set();
  // The text form in local time, ending in a newline.
  ebs_String timeString() const;
  // Parses the text form (local time); a bad month or daylight-saving field
  // raises ert_Error and leaves the time unchanged.
  ebs_Time& time(const char* timeA);

  // Text: the text form; binary: the double.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

 private:
  double timeE;
};

ebs_Time operator+(const ebs_Time& timeA, double secondsA);
ebs_Time operator-(const ebs_Time& timeA, double secondsA);
double operator-(const ebs_Time& timeA, const ebs_Time& otherA);

// A text of four lines naming the library, its version and release date.
ebs_String ebs_about();
// The library version, 320 (3.20).
int32 ebs_version();
// The release date, "Fri Jun 28 21:00:00.000 +0h 2002" as a local time.
ebs_Time ebs_releaseDate();
// Whether the environment variable ALT_OS is set.
bool ebs_internal();
// Writes that memory statistics are not available to eout.
void ebs_printMemoryStatistics();

#endif  // VISION_ZENDRIK_LEGACY_EBS_VERSION_H_
