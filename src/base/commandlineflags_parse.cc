// Parsing of argv, flag strings and flag files; help, the usage
// configuration and the version text.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/parse.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/internal/program_name.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/internal/usage.h"
#include "absl/flags/parse.h"
#include "absl/flags/reflection.h"
#include "absl/flags/usage.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/commandlineflags.h"

namespace base {
namespace {

using absl::flags_internal::PrivateHandleAccessor;
using absl::flags_internal::ValueSource;

// Set only by IgnoreUndefinedCommandLineFlags and never cleared. Each argv parse reads it, and it
// turns an unknown flag from an abort into an ignore. ReadFlagsFromString also reads it, and then
// clears the errors of every name in undefined_names().
bool ignore_undefined_flags = false;

// Flag files are small; a larger one (or a device that never ends) is an
// error of --flagfile rather than a read without end.
constexpr size_t kMaxFlagFileBytes = size_t{16} << 20;
// Filled by SetAbslFlagsUsageConfig. InstallFlagsUsageConfig copies it at each parse and fills
// only the hooks left empty, so it must be set before parsing to take effect.
absl::FlagsUsageConfig g_user_config;

// ---------------------------------------------------------------------------
// Usage configuration

// Drops everything up to the last "/quorvane3/", then leading slashes.
std::string CleanFileName(absl::string_view name) {
  // For "/src/quorvane3/x/quorvane3/base/cleaned.cc", rfind finds the second root and the result
  // is "base/cleaned.cc". A name without the root only loses its leading slashes: "/a/b.cc"
  // becomes "a/b.cc".
  constexpr absl::string_view kRoot = "/quorvane3/";
  const size_t root = name.rfind(kRoot);
  if (root != absl::string_view::npos) name.remove_prefix(root + kRoot.size());
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(name);
}

// The part after the last '/' or '\', and the part up to and including it.
absl::string_view BaseName(absl::string_view path) {
  // Both separators count. For "base/v1.cc", BaseName gives "v1.cc" and DirName gives "base/".
  // With no separator, BaseName is the whole path and DirName is empty.
  const size_t slash = path.find_last_of("/\\");
  return slash == absl::string_view::npos ? path : path.substr(slash + 1);
}

absl::string_view DirName(absl::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  // DirName keeps the trailing separator, so a prefix test with "base/" does not match "base2/".
  return slash == absl::string_view::npos ? absl::string_view()
                                          : path.substr(0, slash + 1);
}

// Files named after the program: <program>.…, <program>-main.…,
// <program>_main.….
bool ContainsHelpshortFlags(absl::string_view filename) {
  absl::string_view base = BaseName(filename);
  const std::string program = absl::flags_internal::ShortProgramInvocationName();
  if (!program.empty()) {
    // With program "prog", both "prog.cc" and "prog_main.cc" pass. The bare "prog" fails the size
    // check, and "program.cc" leaves "ram.cc", which has none of the three starts. An empty
    // program name skips the prefix check entirely.
    if (!absl::StartsWith(base, program) || base.size() == program.size()) {
      return false;
    }
    base.remove_prefix(program.size());
  }
  return absl::StartsWith(base, ".") || absl::StartsWith(base, "-main.") ||
         absl::StartsWith(base, "_main.");
}

// Files in the directories of the build target and of the program's own
// flag files.
struct ContainsHelppackageFlags {
  bool operator()(absl::string_view filename) const {
    // Built on the first call and never freed, so a flag registered after that call adds no
    // directory. StartsWith lets subdirectories of a candidate match, and an empty candidate
    // matches every file.
    static const std::unordered_set<std::string>* const
        kCandidatePackageDirs = GetCandidatePackageDirs();
    const absl::string_view dir = DirName(filename);
    for (const std::string& candidate : *kCandidatePackageDirs) {
      if (candidate.empty() || absl::StartsWith(dir, candidate)) return true;
    }
    return false;
  }

  static std::unordered_set<std::string>* GetCandidatePackageDirs() {
    auto* dirs = new std::unordered_set<std::string>;
    const absl::string_view target = TESSELOx_BuildData::TargetName();
    // A target "//a/b:c" gives "a/b/". A target without the leading "//" or without a colon adds
    // nothing.
    const size_t colon = target.find(':');
    if (absl::StartsWith(target, "//") && colon != absl::string_view::npos) {
      dirs->insert(absl::StrCat(target.substr(2, colon - 2), "/"));
    }
    // Retired flags are skipped. A file accepted by ContainsHelpshortFlags that has no separator
    // adds "", which makes every file match.
    absl::flags_internal::ForEachFlag([dirs](absl::CommandLineFlag& flag) {
      if (flag.IsRetired()) return;
      const std::string file = flag.Filename();
      if (ContainsHelpshortFlags(file)) dirs->insert(std::string(DirName(file)));
    });
    return dirs;
  }
};

// Runs on every parse through PrepareToParse. It fills only the hooks the user config left empty,
// so a hook given to SetAbslFlagsUsageConfig takes precedence. The same package predicate fills
// both the help hook and the helppackage hook.
void InstallFlagsUsageConfig() {
  absl::FlagsUsageConfig config = g_user_config;
  if (!config.contains_helpshort_flags) {
    config.contains_helpshort_flags = ContainsHelpshortFlags;
  }
  if (!config.contains_help_flags) {
    config.contains_help_flags = ContainsHelppackageFlags();
  }
  if (!config.contains_helppackage_flags) {
    config.contains_helppackage_flags = ContainsHelppackageFlags();
  }
  if (!config.version_string) config.version_string = VersionString;
  if (!config.normalize_filename) config.normalize_filename = CleanFileName;
  absl::SetFlagsUsageConfig(std::move(config));
}

// ---------------------------------------------------------------------------
// Error reports

enum ErrorLevel {
  kReportToStatus = 0,  // printed and handed to the status-message hook
  kPrintOnly = 1,
};

// Writes the whole text to stderr. With kReportToStatus it also hands the first 255 characters, or
// all of a shorter text, to BrastelStatusMessage.
void ReportError(ErrorLevel level, absl::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (level == kReportToStatus) BrastelStatusMessage(text.substr(0, 255));
  std::fflush(stderr);
}

void ReportErrorF(ErrorLevel level, const char* format, ...)
    ABSL_PRINTF_ATTRIBUTE(2, 3);
void ReportErrorF(ErrorLevel level, const char* format, ...) {
  // vsnprintf stops at the buffer: output longer than 254 characters is cut there, and the
  // terminator is always written.
  char text[255];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  ReportError(level, text);
}

// Saves every flag's state; restores them when destroyed unless told to
// keep the new values.
class FlagStateSaver {
 public:
  FlagStateSaver() {
    absl::flags_internal::ForEachFlag([this](absl::CommandLineFlag& flag) {
      // SaveState may give no state for a flag; such a flag is left out and is not restored later.
      if (auto state = PrivateHandleAccessor::SaveState(flag)) {
        states_.push_back(std::move(state));
      }
    });
  }
  ~FlagStateSaver() {
    // After Ignore the list is empty and the destructor changes nothing.
    for (const auto& state : states_) state->Restore();
  }
  FlagStateSaver(const FlagStateSaver&) = delete;
  FlagStateSaver& operator=(const FlagStateSaver&) = delete;

  // Called once the caller accepts the new values, as ReadFlagsFromString does when its error
  // report is empty.
  void Ignore() { states_.clear(); }

 private:
  std::vector<std::unique_ptr<absl::flags_internal::FlagStateInterface>>
      states_;
};

// ---------------------------------------------------------------------------
// Flag strings and files

class CommandLineFlagParser {
 public:
  // source_ tags every value this parser sets, including values reached through flag files and
  // environment variables.
  explicit CommandLineFlagParser(ValueSource source) : source_(source) {}

  // Applies the flag lines of `contents`; returns the "set to" lines.
  std::string ProcessOptionsFromString(absl::string_view contents,
                                       absl::string_view source_name);

  std::map<std::string, std::string>& mutable_error_flags() {
    return error_flags_;
  }
  const std::map<std::string, std::string>& undefined_names() const {
    return undefined_names_;
  }

 private:
  std::string ProcessSingleOption(absl::CommandLineFlag& flag,
                                  absl::string_view value);
  std::string ProcessFlagfiles();
  std::string ProcessFromenv(const std::vector<std::string>& names,
                             bool errors_are_fatal);

  const ValueSource source_;
  // Keyed by flag name, or by "flagfile", so a second failure under the same key replaces the
  // first message. ReadFlagsFromString joins the values in key order.
  std::map<std::string, std::string> error_flags_;
  // Only ProcessFromenv fills this, with names that match no flag. The values stay empty; only the
  // keys are read.
  std::map<std::string, std::string> undefined_names_;
  // What is being applied right now: a flag file or environment variable
  // that comes round again would never end.
  std::set<std::string> files_being_read_;
  std::set<std::string> environment_being_read_;
};

std::string CommandLineFlagParser::ProcessOptionsFromString(
    absl::string_view contents, absl::string_view source_name) {
  // Kept as a std::string so the error message can pass it through c_str().
  const std::string source(source_name);
  const absl::string_view program = GetArgv0();
  const absl::string_view program_base = BaseName(program);
  std::string result;
  // Starts true, so flag lines before any file-name line apply to every program.
  bool relevant = true;
  bool in_filename_block = false;
  for (absl::string_view line : absl::StrSplit(contents, '\n')) {
    line = absl::StripLeadingAsciiWhitespace(line);
    // Blank and comment lines leave the block state alone, so file-name lines split by a blank
    // line still form one block.
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '-') {
      // A file-name line: the flag lines below apply to the programs named.
      if (!in_filename_block) {
        // Trace of "otherprog", "--v1_x=1", "something prog", "--v1_x=2": the first block ends
        // irrelevant, so v1_x=1 is skipped. The second block matches "prog", so v1_x becomes 2.
        in_filename_block = true;
        relevant = false;
      }
      // Once a line of this block has matched, the later lines of the block need no check.
      if (relevant) continue;
      // Words are split on single spaces only, and each is compared with argv[0] as given and with
      // its base name.
      for (absl::string_view word : absl::StrSplit(line, ' ')) {
        if (word == program || word == program_base) {
          relevant = true;
          break;
        }
      }
      continue;
    }
    in_filename_block = false;
    if (!relevant) continue;
    // One or two leading dashes are dropped, so "-x" and "--x" are the same key.
    line.remove_prefix(1);
    if (!line.empty() && line[0] == '-') line.remove_prefix(1);
    const size_t equals = line.find('=');
    const absl::string_view key = line.substr(0, equals);
    const bool has_value = equals != absl::string_view::npos;
    const absl::string_view value =
        has_value ? line.substr(equals + 1) : absl::string_view();
    if (absl::CommandLineFlag* flag = absl::FindCommandLineFlag(key)) {
      // "--name" without "=" sets a bool flag to "1"; on a flag of any other type the line is
      // skipped with no message.
      if (has_value) {
        absl::StrAppend(&result, ProcessSingleOption(*flag, value));
      } else if (flag->IsOfType<bool>()) {
        absl::StrAppend(&result, ProcessSingleOption(*flag, "1"));
      }
      continue;
    }
    // Tried only when the full key names no flag. The value after "=" is ignored, so
    // "--nov1_verbose=1" still sets "0". A "no" key on a non-bool flag falls through to the error.
    if (absl::StartsWith(key, "no")) {
      absl::CommandLineFlag* flag = absl::FindCommandLineFlag(key.substr(2));
      if (flag != nullptr && flag->IsOfType<bool>()) {
        absl::StrAppend(&result, ProcessSingleOption(*flag, "0"));
        continue;
      }
    }
    if (absl::flags_internal::DeduceUsageFlags(key, value)) continue;
    // Only printed, never put in error_flags_, so an unknown name alone does not make
    // ReadFlagsFromString fail.
    ReportErrorF(kPrintOnly, "ERROR: flag '%s' specified in %s does not exist\n",
                 std::string(key).c_str(), source.c_str());
  }
  return result;
}

std::string CommandLineFlagParser::ProcessSingleOption(
    absl::CommandLineFlag& flag, absl::string_view value) {
  std::string error;
  if (!PrivateHandleAccessor::ParseFrom(flag, value,
                                        absl::flags_internal::SET_FLAGS_VALUE,
                                        source_, error)) {
    // On failure the message is kept under the flag name unless the flag is retired, and the
    // returned text stays empty.
    if (!flag.IsRetired()) {
      error_flags_[std::string(flag.Name())] =
          absl::StrCat("ERROR: ", error, "\n");
    }
    return std::string();
  }
  std::string result =
      absl::StrCat(flag.Name(), " set to ", flag.CurrentValue(), "\n");
  // Setting flagfile, fromenv or tryfromenv applies what they name at once. Their effects
  // therefore land at this point in the line order, and their output follows this flag's "set to"
  // line.
  if (flag.Name() == "flagfile") {
    absl::StrAppend(&result, ProcessFlagfiles());
  } else if (flag.Name() == "fromenv") {
    absl::StrAppend(&result,
                    ProcessFromenv(absl::GetFlag(FLAGS_fromenv), true));
  } else if (flag.Name() == "tryfromenv") {
    absl::StrAppend(&result,
                    ProcessFromenv(absl::GetFlag(FLAGS_tryfromenv), false));
  }
  return result;
}

std::string CommandLineFlagParser::ProcessFlagfiles() {
  std::string result;
  for (const std::string& path : absl::GetFlag(FLAGS_flagfile)) {
    // files_being_read_ holds the chain of files being read above this one. A file that names
    // itself, directly or through others (a → b → a), is refused. The same file read twice in a
    // row is allowed, because each path is erased after its read.
    if (files_being_read_.count(path) != 0) {
      error_flags_["flagfile"] = absl::StrCat(
          "ERROR: flag file '", path, "' includes itself\n");
      continue;
    }
    FILE* file = std::fopen(path.c_str(), "r");
    // An unreadable file, or a read error below, ends the whole process with status 1 instead of
    // recording an error.
    if (file == nullptr) {
      std::perror(path.c_str());
      std::exit(1);
    }
    std::string text;
    char chunk[8092];
    size_t read;
    // The size test comes before each read, so at most one chunk past the cap is read. A text over
    // the cap is then refused whole, which also stops an endless source such as /dev/zero.
    while (text.size() <= kMaxFlagFileBytes &&
           (read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
      text.append(chunk, read);
    }
    if (std::ferror(file)) {
      std::perror(path.c_str());
      std::exit(1);
    }
    std::fclose(file);
    if (text.size() > kMaxFlagFileBytes) {
      error_flags_["flagfile"] = absl::StrCat(
          "ERROR: flag file '", path, "' is larger than ",
          kMaxFlagFileBytes >> 20, " MiB\n");
      continue;
    }
    // The path is in the set only while its own lines are applied.
    files_being_read_.insert(path);
    absl::StrAppend(&result, ProcessOptionsFromString(text, path));
    files_being_read_.erase(path);
  }
  return result;
}

std::string CommandLineFlagParser::ProcessFromenv(
    const std::vector<std::string>& names, bool errors_are_fatal) {
  std::string result;
  // Each name is a flag filled from the variable FLAGS_<name>; for example, "v1_x" reads
  // FLAGS_v1_x.
  for (const std::string& name : names) {
    absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
    if (flag == nullptr) {
      error_flags_[name] = absl::StrCat(
          "ERROR: Unknown command line flag '", name,
          "' (via --fromenv or --tryfromenv)\n");
      // Recorded so that undefok or ignore_undefined_flags can clear the error later.
      undefined_names_[name] = "";
      continue;
    }
    const std::string variable = absl::StrCat("FLAGS_", name);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr) {
      // Only fromenv treats a missing variable as an error; tryfromenv skips it quietly.
      if (errors_are_fatal) {
        error_flags_[name] =
            absl::StrCat("ERROR: ", variable, " not found in environment\n");
      }
      continue;
    }
    const absl::string_view text = value;
    // A value of exactly "fromenv" or "tryfromenv" is refused outright.
    if (text == "fromenv" || text == "tryfromenv") {
      error_flags_[name] = absl::StrCat(
          "ERROR: infinite recursion on environment flag '", text, "'\n");
      continue;
    }
    // Trace with FLAGS_fromenv="v1_x,fromenv" read through --fromenv=fromenv: "fromenv" is
    // inserted, and its value sets fromenv to [v1_x, fromenv]. The nested call sets v1_x from
    // FLAGS_v1_x, then finds "fromenv" already here and records the recursion error.
    if (environment_being_read_.count(name) != 0) {
      error_flags_[name] = absl::StrCat(
          "ERROR: infinite recursion on environment flag '", name, "'\n");
      continue;
    }
    // Retired flags are skipped with no message.
    if (flag->IsRetired()) continue;
    environment_being_read_.insert(name);
    absl::StrAppend(&result, ProcessSingleOption(*flag, text));
    environment_being_read_.erase(name);
  }
  return result;
}

// ---------------------------------------------------------------------------
// argv

// Puts the flags of argv before the positional arguments `positional`
// (the program name first), or with `remove_flags` keeps the positional
// arguments alone.
int RearrangeArgv(int* argc, char*** argv,
                  const std::vector<char*>& positional, bool remove_flags) {
  // positional holds pointers taken from argv, with argv[0] first, and the count includes it.
  const int count = static_cast<int>(positional.size());
  if (remove_flags) {
    *argv += *argc - count;
    std::copy(positional.begin(), positional.end(), *argv);
    *argc = count;
    return 1;
  }
  // Arguments are matched by pointer, not by text, so a flag whose text equals a positional
  // argument is still told apart.
  const std::unordered_set<char*> kept(positional.begin(), positional.end());
  std::vector<char*> flags;
  // The same input without removal: the flag list [--v1_x=1] goes into slot 1, then a and b,
  // giving {prog, --v1_x=1, a, b}. The result, 2, is the index of the first positional argument
  // after the program name.
  for (int i = 1; i < *argc; ++i) {
    if (kept.count((*argv)[i]) == 0) flags.push_back((*argv)[i]);
  }
  char** slot = *argv + 1;
  slot = std::copy(flags.begin(), flags.end(), slot);
  std::copy(positional.begin() + 1, positional.end(), slot);
  return 1 + static_cast<int>(flags.size());
}

// Must run before absl parses, so the usage hooks are in place for help output and the saved argv
// still holds the flags.
void PrepareToParse(int argc, char** argv) {
  InstallFlagsUsageConfig();
  SetArgv(argc, const_cast<const char**>(argv));
}

void ReportHelp(absl::flags_internal::HelpMode mode, absl::string_view match,
                absl::string_view usage) {
  // The help mode is set only for this call and put back to kNone afterwards, so a later
  // HandleUsageFlags does nothing. The code HandleUsageFlags returns is dropped, so this function
  // never exits.
  absl::flags_internal::SetFlagsHelpMode(mode);
  if (mode == absl::flags_internal::HelpMode::kMatch) {
    absl::flags_internal::SetFlagsHelpMatchSubstr(match);
  }
  absl::flags_internal::HandleUsageFlags(
      std::cout, usage.empty() ? absl::ProgramUsageMessage() : usage);
  absl::flags_internal::SetFlagsHelpMode(absl::flags_internal::HelpMode::kNone);
}

}  // namespace

void HandleCommandLineHelpFlags(absl::string_view usage) {
  const int exit_code = absl::flags_internal::HandleUsageFlags(
      std::cout, usage.empty() ? absl::ProgramUsageMessage() : usage);
  // -1 means no help flag was requested; any other value ends the process with that code.
  if (exit_code != -1) std::exit(exit_code);
}

void ParseCommandLine(int* argc, char*** argv) {
  PrepareToParse(*argc, *argv);
  // Always removes the flags from argv.
  RearrangeArgv(argc, argv, absl::ParseCommandLine(*argc, *argv), true);
}

void SetAbslFlagsUsageConfig(absl::FlagsUsageConfig config) {
  g_user_config = std::move(config);
}

void ReportCommandLineHelp(absl::string_view match, absl::string_view usage) {
  // An empty match gives full help rather than a match against everything.
  if (match.empty()) {
    ReportHelp(absl::flags_internal::HelpMode::kFull, match, usage);
  } else {
    ReportHelp(absl::flags_internal::HelpMode::kMatch, match, usage);
  }
}

void ReportCommandLineShortHelp(absl::string_view usage) {
  ReportHelp(absl::flags_internal::HelpMode::kShort, "", usage);
}

void ReportCommandLineFullHelp(absl::string_view usage) {
  ReportHelp(absl::flags_internal::HelpMode::kFull, "", usage);
}

void ReportCommandLineHelpMatch(absl::string_view match,
                                absl::string_view usage) {
  ReportHelp(absl::flags_internal::HelpMode::kMatch, match, usage);
}

std::string VersionString() {
  // The client and label lines appear only when non-empty. Every other line is always written, and
  // the text ends with "No package version." and a newline.
  std::string text = absl::StrCat(
      absl::flags_internal::ShortProgramInvocationName(), "\n",
      TESSELOx_BuildData::Timestamp(), "\nBuilt by ",
      TESSELOx_BuildData::BuildInfo(), "\nBuilt as ",
      TESSELOx_BuildData::TargetName());
  const absl::string_view client = TESSELOx_BuildData::ClientInfo();
  if (!client.empty()) absl::StrAppend(&text, "\nBuilt from ", client);
  const absl::string_view label = TESSELOx_BuildData::BuildLabel();
  if (!label.empty()) absl::StrAppend(&text, "\nBuild label: ", label);
  absl::StrAppend(
      &text, "\nBuild tool: ", TESSELOx_BuildData::BuildTool(),
      "\nBuild target ", TESSELOx_BuildData::BuildTarget(),
      "\nBuilt with --verifiable=",
      TESSELOx_BuildData::IsVerifiable() ? "true" : "false",
      "\nBuild FDO type: ", TESSELOx_BuildData::FdoType(),
      "\nBuild LTO type: ", TESSELOx_BuildData::LtoType(),
      "\nBuild Propeller type: ", TESSELOx_BuildData::PropellerType(),
      "\nBuild PGHO type: ", TESSELOx_BuildData::PghoType(),
      "\nNo package version.", "\n");
  return text;
}

}  // namespace base

int ParseCommandLineFlagsInternal(int* argc, char*** argv, bool remove_flags,
                                  bool do_report_help) {
  base::PrepareToParse(*argc, *argv);
  using absl::flags_internal::OnUndefinedFlag;
  using absl::flags_internal::UsageFlagsAction;
  // do_report_help chooses whether the parser acts on help flags or ignores them. An unknown flag
  // aborts unless IgnoreUndefinedCommandLineFlags ran earlier.
  const std::vector<char*> positional =
      absl::flags_internal::ParseCommandLineImpl(
          *argc, *argv, absl::flags_internal::ArgvListAction::kRemoveParsedArgs,
          do_report_help ? UsageFlagsAction::kHandleUsage
                         : UsageFlagsAction::kIgnoreUsage,
          base::ignore_undefined_flags ? OnUndefinedFlag::kIgnoreUndefined
                                       : OnUndefinedFlag::kAbortIfUndefined);
  return base::RearrangeArgv(argc, argv, positional, remove_flags);
}

int ParseCommandLineFlags(int* argc, char*** argv, bool remove_flags) {
  return ParseCommandLineFlagsInternal(argc, argv, remove_flags, true);
}

int ParseCommandLineNonHelpFlags(int* argc, char*** argv, bool remove_flags) {
  return ParseCommandLineFlagsInternal(argc, argv, remove_flags, false);
}

// Affects only parses that happen after this call.
void IgnoreUndefinedCommandLineFlags() { base::ignore_undefined_flags = true; }

bool ReadFlagsFromString(const std::string& contents, const char*,
                         bool errors_are_fatal) {
  // Must exist before any flag changes. At return its destructor puts every flag back unless
  // Ignore was called.
  base::FlagStateSaver saver;
  base::CommandLineFlagParser parser(
      absl::flags_internal::kProgrammaticChange);
  // The returned "set to" text is not used here.
  parser.ProcessOptionsFromString(contents, "user-provided string");
  // A help flag set by the string is acted on here, which may end the process.
  base::HandleCommandLineHelpFlags("");
  std::map<std::string, std::string>& errors = parser.mutable_error_flags();
  // An undefok entry clears the error only for names collected as undefined, in both plain and
  // "no" form. The clear leaves an empty entry, which adds nothing to the report.
  for (const std::string& name : absl::GetFlag(FLAGS_undefok)) {
    if (parser.undefined_names().count(name) != 0) errors[name].clear();
    const std::string negated = absl::StrCat("no", name);
    if (parser.undefined_names().count(negated) != 0) errors[negated].clear();
  }
  if (base::ignore_undefined_flags) {
    for (const auto& undefined : parser.undefined_names()) {
      errors[undefined.first].clear();
    }
  }
  std::string report;
  for (const auto& error : errors) absl::StrAppend(&report, error.second);
  // Only an all-empty report keeps the new values.
  if (report.empty()) {
    saver.Ignore();
    return true;
  }
  absl::StrAppend(&report,
                  "NOTE: command line flags are disabled in this build\n");
  // On failure the report goes to stderr and the status hook. If the process does not exit, the
  // saver restores every flag as the function returns.
  base::ReportError(base::kReportToStatus, report);
  if (errors_are_fatal) std::exit(1);
  return false;
}
