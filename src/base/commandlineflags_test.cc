/*
 * Tests the flag layer built on plain global variables registered with FlagRegisterer. It covers
 * lookup and setting by name in each mode, validators, ReadFlagsFromString (bool forms, program
 * sections, flag files and environment variables), argv copying and rearranging, the flag listing
 * and the version text. Most tests wrap their changes in absl::FlagSaver. The failure tests for
 * ReadFlagsFromString instead rely on its own restore and check that values return to the
 * registered ones. StderrOf captures what a call prints to stderr, and FlagFile gives a temporary
 * file to hold flag lines.
 */
#include "base/commandlineflags.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

// Retired: lookup reports it missing, while IsValidFlagValue accepts any value for it.
ABSL_RETIRED_FLAG(int, v1test_retired, 0, "Gone.");

namespace {

using testing::HasSubstr;

bool FLAGS_v1_verbose = true;
bool FLAGS_v1_verbose_default = true;
// Each flag pairs a current variable with a default variable; the SET_DEFAULT checks compare both.
FlagRegisterer v1_verbose_flag("v1_verbose", "bool", "Talk.", "base/v1.cc",
                               &FLAGS_v1_verbose, &FLAGS_v1_verbose_default);
int32_t FLAGS_v1_x = 5;
int32_t FLAGS_v1_x_default = 5;
FlagRegisterer v1_x_flag("v1_x", "int32", "A number.", "base/v1.cc",
                         &FLAGS_v1_x, &FLAGS_v1_x_default);
std::string FLAGS_v1_name = "start";
std::string FLAGS_v1_name_default = "start";
// A null description, which the first test expects to be reported as "".
FlagRegisterer v1_name_flag("v1_name", "std::string", nullptr, "base/v1.cc",
                            &FLAGS_v1_name, &FLAGS_v1_name_default);
float FLAGS_v1_opaque = 1.5f;
float FLAGS_v1_opaque_default = 1.5f;
// The first test expects this flag to show an empty type and value and to refuse "2.5", leaving
// 1.5.
FlagRegisterer v1_opaque_flag("v1_opaque", "float", "Opaque.", "base/v1.cc",
                              &FLAGS_v1_opaque, &FLAGS_v1_opaque_default);
int64_t FLAGS_v1_cleaned = 0;
int64_t FLAGS_v1_cleaned_default = 0;
// The path holds two "/quorvane3/" parts. CleanFileName keeps what follows the last one, and
// ParsingRearrangesArgv checks for "base/cleaned.cc".
FlagRegisterer v1_cleaned_flag("v1_cleaned", "int64", "",
                               "/src/quorvane3/x/quorvane3/base/cleaned.cc",
                               &FLAGS_v1_cleaned, &FLAGS_v1_cleaned_default);

// Runs `statement` and returns what it wrote to stderr.
template <typename F>
std::string StderrOf(F statement) {
  testing::internal::CaptureStderr();
  statement();
  return testing::internal::GetCapturedStderr();
}

TEST(CommandLineFlagsTest, TypesFromTheirNames) {
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1_name", &info));
  // The registered type "std::string" is reported as "string".
  EXPECT_EQ(info.type, "string");
  EXPECT_EQ(info.description, "");
  EXPECT_EQ(info.current_value, "start");
  EXPECT_TRUE(info.is_default);
  EXPECT_EQ(info.storage, &FLAGS_v1_name);
  ASSERT_TRUE(GetCommandLineFlagInfo("v1_opaque", &info));
  EXPECT_EQ(info.type, "");
  EXPECT_EQ(info.current_value, "");
  EXPECT_EQ(SetCommandLineOption("v1_opaque", "2.5"), "");
  EXPECT_EQ(FLAGS_v1_opaque, 1.5f);

  EXPECT_FALSE(GetCommandLineFlagInfo("no_such_flag", &info));
  EXPECT_FALSE(GetCommandLineFlagInfo("v1test_retired", &info));
  std::string value;
  // A null output pointer gives false even for a known flag.
  EXPECT_FALSE(GetCommandLineOption("v1_x", nullptr));
  ASSERT_TRUE(GetCommandLineOption("v1_x", &value));
  EXPECT_EQ(value, "5");
  // The built-in flagfile counts as an Abseil flag; v1_x, which came from FlagRegisterer, does
  // not.
  EXPECT_FALSE(base::IsAbseilFlag(*absl::FindCommandLineFlag("v1_x")));
  EXPECT_TRUE(base::IsAbseilFlag(*absl::FindCommandLineFlag("flagfile")));
  EXPECT_DEATH(GetCommandLineFlagInfoOrDie("no_such_flag"),
               "QUORVANE_COMMANDLINEFLAGS_FULL_API=0 in this build; "
               "GetCommandLineFlagInfoOrDie\\(\\) should not be called.");
}

TEST(CommandLineFlagsTest, SettingByNameInEachMode) {
  absl::FlagSaver saver;
  // A success returns "<name> set to <value>\n"; a refused value or an unknown name returns "".
  EXPECT_EQ(SetCommandLineOption("v1_x", "7"), "v1_x set to 7\n");
  EXPECT_EQ(FLAGS_v1_x, 7);
  const std::string refused =
      StderrOf([] { EXPECT_EQ(SetCommandLineOption("v1_x", "abc"), ""); });
  EXPECT_THAT(refused,
              HasSubstr("Illegal value 'abc' specified for int32 flag 'v1_x'"));
  EXPECT_EQ(FLAGS_v1_x, 7);
  EXPECT_EQ(SetCommandLineOption("no_such_flag", "1"), "");

  // A direct assignment counts as a change: "if default" leaves it.
  FLAGS_v1_name = "direct";
  // SET_IF_DEFAULT returns the unchanged current value.
  EXPECT_EQ(SetCommandLineOptionWithMode("v1_name", "later", SET_IF_DEFAULT),
            "v1_name set to direct\n");
  EXPECT_EQ(FLAGS_v1_name, "direct");
  // A new default reaches the value only while it was never set.
  SetCommandLineOptionWithMode("v1_name", "new default", SET_DEFAULT);
  EXPECT_EQ(FLAGS_v1_name, "direct");
  EXPECT_EQ(FLAGS_v1_name_default, "new default");
  // v1_verbose was never set in this test, so SET_DEFAULT moves both its value and its default.
  SetCommandLineOptionWithMode("v1_verbose", "false", SET_DEFAULT);
  EXPECT_FALSE(FLAGS_v1_verbose);
  EXPECT_FALSE(FLAGS_v1_verbose_default);
  // Puts the registered defaults back for the tests that follow.
  FLAGS_v1_name_default = "start";
  FLAGS_v1_verbose_default = true;
}

bool Positive(const char*, int32_t value) { return value > 0; }
bool Small(const char*, int32_t value) { return value < 100; }

TEST(CommandLineFlagsTest, OneValidatorPerFlag) {
  absl::FlagSaver saver;
  EXPECT_FALSE(base::FlagHasValidatorFn(*absl::FindCommandLineFlag("v1_x")));
  // Registering the same function again succeeds; a different function is refused while one is
  // set.
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1_x, Positive));
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1_x, Positive));
  EXPECT_FALSE(RegisterFlagValidator(&FLAGS_v1_x, Small));
  EXPECT_TRUE(base::FlagHasValidatorFn(*absl::FindCommandLineFlag("v1_x")));
  const int32_t unregistered = 0;
  // Storage that belongs to no flag is refused.
  EXPECT_FALSE(RegisterFlagValidator(&unregistered, Positive));

  const std::string refused =
      StderrOf([] { EXPECT_EQ(SetCommandLineOption("v1_x", "-3"), ""); });
  EXPECT_THAT(refused,
              HasSubstr("Failed validation of new value '-3' for flag 'v1_x'"));
  // IsValidFlagValue only checks, and needs both the parse and the validator to pass, so v1_x is
  // still 5 afterwards.
  EXPECT_FALSE(base::IsValidFlagValue("v1_x", "-3"));
  EXPECT_TRUE(base::IsValidFlagValue("v1_x", "3"));
  EXPECT_FALSE(base::IsValidFlagValue("v1_x", "abc"));
  EXPECT_FALSE(base::IsValidFlagValue("no_such_flag", "1"));
  EXPECT_TRUE(base::IsValidFlagValue("v1test_retired", "anything"));
  EXPECT_EQ(FLAGS_v1_x, 5);

  // A null validator removes the current one, after which a different one is accepted.
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1_x, nullptr));
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1_x, Small));
  EXPECT_TRUE(RegisterFlagValidator(&FLAGS_v1_x, nullptr));
}

TEST(ReadFlagsFromStringTest, BoolLines) {
  absl::FlagSaver saver;
  struct Case {
    const char* line;
    bool start;
    bool expected;
  };
  // Each row sets the start value, reads one line and checks the result. A bare name sets true,
  // and the "no" form sets false whatever follows "=". One dash and leading spaces are accepted,
  // and "#" makes the line a comment.
  for (const Case& c : {Case{"--v1_verbose", false, true},
                        Case{"--nov1_verbose", true, false},
                        Case{"--nov1_verbose=1", true, false},
                        Case{"-v1_verbose=0", true, false},
                        Case{"  --v1_verbose=false", true, false},
                        Case{"# --v1_verbose=false", true, true}}) {
    FLAGS_v1_verbose = c.start;
    EXPECT_TRUE(ReadFlagsFromString(c.line, nullptr, false)) << c.line;
    EXPECT_EQ(FLAGS_v1_verbose, c.expected) << c.line;
  }
}

TEST(ReadFlagsFromStringTest, UnknownNamesAreReportedButNotErrors) {
  absl::FlagSaver saver;
  bool ok = false;
  const std::string out = StderrOf([&ok] {
    // "nosuch" names no flag, and "nov1_x" is the "no" form of a non-bool flag. Both are printed
    // but are not errors, so the read succeeds and v1_x=8 still applies.
    ok = ReadFlagsFromString("--nosuch=1\n--nov1_x\n--v1_x=8\n", nullptr,
                             false);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out,
            "ERROR: flag 'nosuch' specified in user-provided string does not "
            "exist\n"
            "ERROR: flag 'nov1_x' specified in user-provided string does not "
            "exist\n");
  EXPECT_EQ(FLAGS_v1_x, 8);
}

TEST(ReadFlagsFromStringTest, ARefusedValueRestoresEveryFlag) {
  bool ok = true;
  const std::string out = StderrOf([&ok] {
    // No FlagSaver here: the failed read must itself undo v1_name=changed, which was set before
    // the bad value.
    ok = ReadFlagsFromString("--v1_name=changed\n--v1_x=abc\n", nullptr,
                             false);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out,
            "ERROR: Illegal value 'abc' specified for int32 flag 'v1_x'\n"
            "NOTE: command line flags are disabled in this build\n");
  EXPECT_EQ(FLAGS_v1_name, "start");
  EXPECT_EQ(FLAGS_v1_x, 5);
  // With errors_are_fatal, the process exits with status 1 after printing the report.
  EXPECT_EXIT(ReadFlagsFromString("--v1_x=abc", nullptr, true),
              testing::ExitedWithCode(1), "NOTE: command line flags");
}

TEST(ReadFlagsFromStringTest, SectionsNameThePrograms) {
  absl::FlagSaver saver;
  std::string program = base::ProgramInvocationShortName();
  // Only the section whose line names this program applies; v1_x=1 and v1_name lie in sections for
  // other programs.
  const std::string text = "otherprog\n--v1_x=1\n\nsomething " + program +
                           "\n--v1_x=2\nother\n--v1_name=skipped\n";
  ASSERT_TRUE(ReadFlagsFromString(text, nullptr, false));
  EXPECT_EQ(FLAGS_v1_x, 2);
  EXPECT_EQ(FLAGS_v1_name, "start");
}

// A scratch flag file, removed at the end of the test.
class FlagFile {
 public:
  FlagFile() {
    char path[] = "/tmp/flagfile_test_XXXXXX";
    // mkstemp creates the file and only its name is kept; Write replaces the contents each time.
    const int fd = mkstemp(path);
    close(fd);
    path_ = path;
  }
  ~FlagFile() { std::remove(path_.c_str()); }
  void Write(const std::string& text) {
    FILE* file = std::fopen(path_.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ReadFlagsFromStringTest, FlagFilesApplyAndMayNotIncludeThemselves) {
  FlagFile a;
  FlagFile b;
  a.Write("--v1_x=9\n");
  {
    absl::FlagSaver saver;
    // This FlagSaver restores v1_x before the failure checks below, which expect 5.
    ASSERT_TRUE(ReadFlagsFromString("--flagfile=" + a.path(), nullptr, false));
    EXPECT_EQ(FLAGS_v1_x, 9);
  }
  // Directly, and through another file.
  a.Write("--v1_x=9\n--flagfile=" + a.path() + "\n");
  b.Write("--flagfile=" + a.path() + "\n");
  // Starting from a, the self-reference is found at once; starting from b, the chain is b → a → a.
  // Either way the whole read is refused and v1_x returns to 5.
  for (const FlagFile* start : {&a, &b}) {
    bool ok = true;
    const std::string out = StderrOf([&] {
      ok = ReadFlagsFromString("--flagfile=" + start->path(), nullptr, false);
    });
    EXPECT_FALSE(ok);
    EXPECT_THAT(out, HasSubstr("ERROR: flag file '" + a.path() +
                               "' includes itself\n"));
    EXPECT_EQ(FLAGS_v1_x, 5);
  }
  b.Write("--flagfile=" + a.path() + "\n");
  a.Write("--flagfile=" + b.path() + "\n");
  // a and b name each other, so a → b → a is refused as well.
  EXPECT_FALSE(ReadFlagsFromString("--flagfile=" + a.path(), nullptr, false));

  // A file without end is refused once it passes the size cap.
  bool ok = true;
  const std::string out = StderrOf([&] {
    // v1_x=3 applies first; then /dev/zero passes the cap, and the failure undoes v1_x too.
    ok = ReadFlagsFromString("--v1_x=3\n--flagfile=/dev/zero", nullptr, false);
  });
  EXPECT_FALSE(ok);
  EXPECT_THAT(out, HasSubstr("ERROR: flag file '/dev/zero' is larger than 16 MiB\n"));
  EXPECT_EQ(FLAGS_v1_x, 5);
}

TEST(ReadFlagsFromStringTest, EnvironmentFlags) {
  absl::FlagSaver outer;
  setenv("FLAGS_v1_x", "11", 1);
  {
    absl::FlagSaver saver;
    ASSERT_TRUE(ReadFlagsFromString("--fromenv=v1_x", nullptr, false));
    EXPECT_EQ(FLAGS_v1_x, 11);
  }
  unsetenv("FLAGS_v1_x");
  // tryfromenv with no variable set is not an error.
  EXPECT_TRUE(ReadFlagsFromString("--tryfromenv=v1_x", nullptr, false));
  std::string out = StderrOf([] {
    EXPECT_FALSE(ReadFlagsFromString("--fromenv=v1_x", nullptr, false));
  });
  EXPECT_THAT(out, HasSubstr("ERROR: FLAGS_v1_x not found in environment\n"));
  out = StderrOf([] {
    EXPECT_FALSE(ReadFlagsFromString("--fromenv=v1_unknown", nullptr, false));
  });
  EXPECT_THAT(out, HasSubstr("ERROR: Unknown command line flag 'v1_unknown' "
                             "(via --fromenv or --tryfromenv)\n"));
  // Listed in undefok, the unknown name is no error.
  EXPECT_TRUE(ReadFlagsFromString("--undefok=v1_unknown\n--fromenv=v1_unknown",
                                  nullptr, false));
  // A variable that names itself again would never end.
  setenv("FLAGS_fromenv", "v1_x,fromenv", 1);
  setenv("FLAGS_v1_x", "12", 1);
  // Trace: --fromenv=fromenv reads FLAGS_fromenv, which sets fromenv to [v1_x, fromenv]. v1_x
  // becomes 12, then fromenv recurs, the read fails, and v1_x goes back to 5.
  out = StderrOf([] {
    EXPECT_FALSE(ReadFlagsFromString("--fromenv=fromenv", nullptr, false));
  });
  EXPECT_THAT(out, HasSubstr("infinite recursion on environment flag "
                             "'fromenv'"));
  EXPECT_EQ(FLAGS_v1_x, 5);
  unsetenv("FLAGS_fromenv");
  unsetenv("FLAGS_v1_x");
}

TEST(CommandLineFlagsTest, ArgvCopy) {
  // Keeps the real argv so it can be put back at the end.
  const std::vector<std::string> saved = base::GetArgvs();
  const char* two[] = {"a", "b"};
  base::ResetArgv(2, two);
  EXPECT_EQ(base::GetArgv(), "a b");
  // The sum covers the arguments joined by one space: 'a' + ' ' + 'b' is 97 + 32 + 98.
  EXPECT_EQ(base::GetArgvSum(), 97 + 32 + 98);
  const char* high[] = {"/x/prog", "\xff"};
  base::ResetArgv(2, high);
  // The expected sum counts the byte 0xff as -1.
  EXPECT_EQ(base::GetArgvSum(), '/' * 2 + 'x' + 'p' + 'r' + 'o' + 'g' + ' ' - 1);
  // The short name is the part after the last '/'.
  EXPECT_STREQ(base::ProgramInvocationShortName(), "prog");
  EXPECT_STREQ(base::GetArgv0(), "/x/prog");
  EXPECT_THAT(base::GetArgvs(), testing::ElementsAre("/x/prog", "\xff"));
  if (!saved.empty()) {
    std::vector<const char*> restore;
    for (const std::string& arg : saved) restore.push_back(arg.c_str());
    base::ResetArgv(static_cast<int>(restore.size()), restore.data());
  }
}

TEST(CommandLineFlagsTest, ParsingRearrangesArgv) {
  absl::FlagSaver saver;
  char prog[] = "prog", a[] = "a", flag[] = "--v1_x=1", b[] = "b";
  char* args[] = {prog, a, flag, b};
  int argc = 4;
  char** argv = args;
  // Without removal, argv is reordered in place to {prog, --v1_x=1, a, b}, and 2, the index of
  // "a", is returned.
  EXPECT_EQ(ParseCommandLineNonHelpFlags(&argc, &argv, false), 2);
  EXPECT_EQ(argc, 4);
  EXPECT_EQ(argv, args);
  EXPECT_THAT(std::vector<std::string>(argv, argv + argc),
              testing::ElementsAre("prog", "--v1_x=1", "a", "b"));
  EXPECT_EQ(FLAGS_v1_x, 1);
  EXPECT_TRUE(base::WasPresentOnCommandLine("v1_x"));

  char* again[] = {prog, a, flag, b};
  argc = 4;
  argv = again;
  // With removal, argv advances one slot past the dropped flag, leaving {prog, a, b} and returning
  // 1.
  EXPECT_EQ(ParseCommandLineFlags(&argc, &argv, true), 1);
  EXPECT_EQ(argc, 3);
  EXPECT_EQ(argv, again + 1);
  EXPECT_THAT(std::vector<std::string>(argv, argv + argc),
              testing::ElementsAre("prog", "a", "b"));

  // The parse installed the runtime's file-name normaliser.
  CommandLineFlagInfo info;
  ASSERT_TRUE(GetCommandLineFlagInfo("v1_cleaned", &info));
  EXPECT_EQ(info.filename, "base/cleaned.cc");
}

TEST(CommandLineFlagsTest, ListingAndVersion) {
  std::vector<CommandLineFlagInfo> flags(1);
  flags[0].filename = "zzz";
  // The loop below checks that the whole list is in file-name order.
  GetAllFlags(&flags);
  ASSERT_GT(flags.size(), 5u);
  EXPECT_EQ(flags.back().filename, "zzz");  // kept, sorted with the rest
  for (size_t i = 1; i < flags.size(); ++i) {
    EXPECT_LE(flags[i - 1].filename, flags[i].filename);
  }
  // Each flag appears as a "--name=value" line.
  EXPECT_THAT(CommandlineFlagsIntoString(), HasSubstr("--v1_x=5\n"));

  const std::string version = base::VersionString();
  // The expected text goes straight from "Built as " to "Build tool:", so in this test build the
  // target name, client info and build label are all empty.
  EXPECT_THAT(version, HasSubstr("\nBuilt by face_kit\nBuilt as \n"
                                 "Build tool: cmake\nBuild target face_kit\n"
                                 "Built with --verifiable=false\n"));
  EXPECT_TRUE(absl::EndsWith(version, "\nBuild PGHO type: none\n"
                                      "No package version.\n"));
}

}  // namespace
