// The older, name-and-pointer command-line flag interface, kept on top of
// the Abseil flags library. A flag of this interface is defined by storage
// that code reads directly and a registerer:
//
//   int32_t FLAGS_retries = 3;
//   static int32_t FLAGS_retries_default = 3;
//   static FlagRegisterer retries_flag("retries", "int32", "Tries per call.",
//                                      __FILE__, &FLAGS_retries,
//                                      &FLAGS_retries_default);
//
// Such flags take part in Abseil's registry, parser and usage reports like
// Abseil's own. Beside the registration stand the reading and setting of
// any flag by name, flag information records, the process-wide copy of the
// command line, the parsing entry points that rearrange argv, the parser of
// flag strings and files, validators, help and the version text.
//
// Flag texts, flag files and "FLAGS_<name>" environment variables are
// outside input: bad ones are reported as errors (see each function), never
// followed blindly.
#ifndef BASE_COMMANDLINEFLAGS_H_
#define BASE_COMMANDLINEFLAGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/flags/commandlineflag.h"
#include "absl/flags/usage_config.h"
#include "absl/strings/string_view.h"
#include "util/task/source_location.h"

// Registers one flag of the older interface at construction. `type` is one
// of "bool", "int32", "int64", "uint64", "double", "string" (a namespace
// before a ':' is ignored, so "std::string" works); any other type makes a
// flag that can be listed but never parsed. Both storages must outlive the
// process's use of flags.
class FlagRegisterer {
 public:
  FlagRegisterer(const char* name, const char* type, const char* help,
                 const char* filename, void* current_storage,
                 void* default_storage);
};

enum FlagSettingMode {
  SET_VALUE = 0,       // set the value
  SET_IF_DEFAULT = 1,  // set it only while it was never set
  SET_DEFAULT = 2,     // set the default (and the value, while never set)
};

// What is known of one flag.
struct CommandLineFlagInfo {
  std::string name;
  std::string type;
  std::string description;
  std::string current_value;
  std::string default_value;
  std::string filename;
  bool has_validator = false;
  bool is_default = false;
  const void* storage = nullptr;  // the current storage of an older flag
};

// Stores the current value text of flag `name`; false when `value` is null
// or no (non-retired) flag has that name.
bool GetCommandLineOption(absl::string_view name, std::string* value);
// Sets flag `name` from `value`: "<name> set to <value>\n" on success; the
// empty text when there is no such flag or the value is refused (which is
// then reported as a usage error).
std::string SetCommandLineOption(absl::string_view name,
                                 absl::string_view value);
std::string SetCommandLineOptionWithMode(absl::string_view name,
                                         absl::string_view value,
                                         FlagSettingMode mode);

bool GetCommandLineFlagInfo(absl::string_view name, CommandLineFlagInfo* info);
// As above; a missing flag stops the process.
CommandLineFlagInfo GetCommandLineFlagInfoOrDie(absl::string_view name);
// Appends the records of every non-retired flag, then sorts the whole
// vector by file name and flag name.
void GetAllFlags(std::vector<CommandLineFlagInfo>* flags);
// "--<name>=<value>\n" for every flag, in GetAllFlags order.
std::string CommandlineFlagsIntoString();

// The parsing entry points: parse argc/argv with Abseil's parser, record
// the command line (first call only) and rearrange argv. With
// `remove_flags`, argv is advanced to the positional arguments, the program
// name first, argc becomes their count and the result is 1. Without, the
// flags move to the front (after the program name) and the result is the
// index of the first positional argument. Undefined flags stop the process
// unless IgnoreUndefinedCommandLineFlags was called.
int ParseCommandLineFlags(int* argc, char*** argv, bool remove_flags);
// The same, with help flags parsed but not acted on.
int ParseCommandLineNonHelpFlags(int* argc, char*** argv, bool remove_flags);
int ParseCommandLineFlagsInternal(int* argc, char*** argv, bool remove_flags,
                                  bool do_report_help);
// For good.
void IgnoreUndefinedCommandLineFlags();

// Applies flag lines ("--name=value", "--boolname", "--noboolname", "#"
// comments, and file-name lines that limit the following flag lines to
// the programs they name) as values set by the program. Unknown names are
// reported on stderr and otherwise ignored. On an error (a refused value,
// an unknown name through --fromenv, a flag file that includes itself)
// every error is reported on stderr and every flag goes back to its value
// from before the call: the result is false; with `errors_are_fatal` the
// process exits with status 1 instead. A flag file that cannot be read
// ends the process with status 1.
bool ReadFlagsFromString(const std::string& contents, const char* program_name,
                         bool errors_are_fatal);

// Registers the validator of the older flag whose current storage is
// `storage`; false when there is none, or when it already has a different
// validator. A null validator clears the slot.
bool RegisterFlagValidator(const bool* storage,
                           bool (*validator)(const char*, bool),
                           util::SourceLocation location = UTIL_LOC);
bool RegisterFlagValidator(const int32_t* storage,
                           bool (*validator)(const char*, int32_t),
                           util::SourceLocation location = UTIL_LOC);
bool RegisterFlagValidator(const int64_t* storage,
                           bool (*validator)(const char*, int64_t),
                           util::SourceLocation location = UTIL_LOC);
bool RegisterFlagValidator(const uint64_t* storage,
                           bool (*validator)(const char*, uint64_t),
                           util::SourceLocation location = UTIL_LOC);
bool RegisterFlagValidator(const double* storage,
                           bool (*validator)(const char*, double),
                           util::SourceLocation location = UTIL_LOC);
bool RegisterFlagValidator(const std::string* storage,
                           bool (*validator)(const char*, const std::string&),
                           util::SourceLocation location = UTIL_LOC);

// Does nothing here: where a fatal flag error is also shown.
void BrastelStatusMessage(absl::string_view message);

namespace base {

// Parses and removes the flags with Abseil's ordinary entry point (help
// flags acted on, undefined flags stop the process).
void ParseCommandLine(int* argc, char*** argv);

// Acts on the help flags of the parsed command line the way the parser
// does: prints the help they ask for to stdout (an empty usage text stands
// for the program's usage message) and, when the help asks for it, exits.
void HandleCommandLineHelpFlags(absl::string_view usage);

// Whether flag `name` appeared on the parsed command line.
bool WasPresentOnCommandLine(absl::string_view name);

// The command-line copy: the first SetArgv records it, every ResetArgv
// replaces it. argv[0] must be a string.
void SetArgv(int argc, const char** argv);
void ResetArgv(int argc, const char** argv);
const std::vector<std::string>& GetArgvs();
// The arguments joined by single spaces ("" before any SetArgv).
std::string GetArgv();
const char* GetArgv0();  // "UNKNOWN" before any SetArgv
const char* ProgramInvocationName();
const char* ProgramInvocationShortName();  // after the last '/'
// The bytes of GetArgv() summed as signed chars, wrapping in 32 bits.
int32_t GetArgvSum();

// Help to stdout; an empty usage text stands for the program's usage
// message. The process goes on.
void ReportCommandLineHelp(absl::string_view match, absl::string_view usage);
void ReportCommandLineShortHelp(absl::string_view usage);
void ReportCommandLineFullHelp(absl::string_view usage);
void ReportCommandLineHelpMatch(absl::string_view match,
                                absl::string_view usage);

// The text of the version flag: program, build time and build facts.
std::string VersionString();

// Whether `flag` was defined through Abseil rather than FlagRegisterer.
bool IsAbseilFlag(const absl::CommandLineFlag& flag);
// Whether `flag` is an older flag with a validator.
bool FlagHasValidatorFn(const absl::CommandLineFlag& flag);
// Whether flag `name` would accept `value` (without changing it): false
// for no such flag, true for a retired one.
bool IsValidFlagValue(absl::string_view name, absl::string_view value);
// The usage configuration the parsing entry points install, each member
// left empty standing for the runtime's default.
void SetAbslFlagsUsageConfig(absl::FlagsUsageConfig config);

}  // namespace base

// Build facts shown by the version flag. This kit records none beyond its
// name: every text is fixed.
struct TESSELOx_BuildData {
  static const char* Timestamp();
  static const char* BuildInfo();
  static const char* TargetName();
  static const char* ClientInfo();
  static const char* BuildLabel();
  static const char* BuildTool();
  static const char* BuildTarget();
  static bool IsVerifiable();
  static const char* FdoType();
  static const char* LtoType();
  static const char* PropellerType();
  static const char* PghoType();
};

#endif  // BASE_COMMANDLINEFLAGS_H_
