/*
 * Runs tables of command lines through the saver's two readers, ReadSaverMode for one whole line
 * and ParseLaunchArguments for split arguments plus an environment value, and checks the mode,
 * window and options that come out. ParseWindowId is tested by itself for the strict number rule.
 * Another test extracts option lines from the XScreenSaver description and feeds them back to
 * ParseLaunchArguments, so the description and the parser must change together. The render tests
 * call RunRenderJob with bad arguments and read its exit status and error output. Rows share no
 * state; most loops name the current row in failure output, so one can be added or moved freely.
 */
#include "shell/saver/saver_mode.h"
#include "shell/tools/render_job.h"
#include "shell/shell_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <limits>
#include <optional>
#include <regex>
#include <vector>

namespace lumen {
namespace {

// Marks an absent number, window or environment value in the tables. It differs from zero and from
// empty text, which have rows of their own.
constexpr auto kNone = std::nullopt;
// A typed empty picture position, standing both for a row that gives no such option and for one
// whose value is refused.
constexpr std::optional<int> kNoPosition;

// One whole command line, program name included, with the mode and the number that must be read
// from it.
struct CommandCase {
  const char* line;
  SaverMode mode;
  std::optional<uint64_t> parent;
};

// This reader is lenient: odd input still yields some mode, never an error. A line without a
// switch falls back to Configuration, while an unknown letter or a bare switch character gives
// FullScreen. A number too large for 64 bits is clamped to the maximum instead of wrapping.
TEST(ReadSaverMode, CommandLines) {
  const CommandCase cases[] = {
      // The cases the control panel passes.
      {"saver.scr /p 1234", SaverMode::Preview, 1234},
      {"saver.scr /C", SaverMode::Configuration, kNone},
      {"saver.scr /c:5678", SaverMode::Configuration, 5678},
      {"saver.scr", SaverMode::Configuration, kNone},
      {"saver.scr /x", SaverMode::FullScreen, kNone},
      {"saver.scr /s", SaverMode::FullScreen, kNone},
      {"saver.scr /S 99", SaverMode::FullScreen, kNone},  // numbers only count for a, c and p
      {"saver.scr -t 55", SaverMode::Test, kNone},
      {"saver.scr /T", SaverMode::Test, kNone},
      {"saver.scr /n 12", SaverMode::Information, kNone},
      {"saver.scr /r 12", SaverMode::NoAction, kNone},
      {"saver.scr /a 77", SaverMode::ChangePassword, 77},
      {"saver.scr /A", SaverMode::ChangePassword, kNone},
      {"saver.scr -P 0x10", SaverMode::Preview, 0},  // decimal only: "0", then "x" ends the number
      {"saver.scr /p", SaverMode::Preview, kNone},
      {"saver.scr /pabc123def", SaverMode::Preview, 123},
      {"saver.scr /c x 5 6", SaverMode::Configuration, 5},
      {"saver.scr 123 /p", SaverMode::Preview, kNone},  // digits before the switch do not count
      {"saver.scr /p12 34", SaverMode::Preview, 12},
      // The program name, quoted or not, is skipped as a whole.
      {"\"C:\\Program Files\\my-saver -s\\a.scr\" /p 42", SaverMode::Preview, 42},
      {"\"C:\\a-b\\x.scr\"", SaverMode::Configuration, kNone},
      {"\"C:\\a-b\\x.scr\"/t", SaverMode::Test, kNone},
      {"\"unterminated -s /t", SaverMode::Configuration, kNone},
      {"C:\\a-b\\x.scr /c", SaverMode::Configuration, kNone},
      {"my-saver.scr", SaverMode::Configuration, kNone},
      {"saver/s", SaverMode::Configuration, kNone},  // no blank: all of it is the program name
      {"", SaverMode::Configuration, kNone},
      // Scanning for the switch.
      {"saver.scr   /t", SaverMode::Test, kNone},
      {"saver.scr foo", SaverMode::Configuration, kNone},
      {"saver.scr foo-p 9", SaverMode::Preview, 9},
      {"saver.scr /", SaverMode::FullScreen, kNone},  // a switch character without a letter
      {"saver.scr -", SaverMode::FullScreen, kNone},
      {"saver.scr //p 5", SaverMode::FullScreen, kNone},  // the character after the first "/" decides
      {"saver.scr /p 99999999999999999999999", SaverMode::Preview, std::numeric_limits<uint64_t>::max()},
  };
  for (const CommandCase& c : cases) {
    // The trace adds the command line to a failure report, since the loop gives every row the same
    // source line.
    SCOPED_TRACE(c.line);
    SaverCommand command = ReadSaverMode(c.line);
    EXPECT_EQ(command.mode, c.mode);
    // Comparing optionals keeps a number of zero apart from no number: "-P 0x10" must give 0,
    // while "/p" must give nothing.
    EXPECT_EQ(command.parentWindow, c.parent);
  }
}

// Pins the numeric value of each mode, so reordering the enumerators or inserting one in the
// middle fails here even though the code still compiles.
TEST(ReadSaverMode, ModeValuesMatchTheSaversNumbers) {
  const std::pair<SaverMode, int> values[] = {
      {SaverMode::Configuration, 0}, {SaverMode::Preview, 1},        {SaverMode::FullScreen, 2},
      {SaverMode::Test, 3},          {SaverMode::ChangePassword, 4}, {SaverMode::NoAction, 5},
      {SaverMode::Information, 6},
  };
  for (auto [mode, value] : values) EXPECT_EQ(static_cast<int>(mode), value);
}

// A text and the id it must give; an empty id means the text is refused.
struct WindowIdCase {
  const char* text;
  std::optional<uint64_t> id;
};

// The whole text must be one number from 1 to 0xFFFFFFFF, with no sign, blank or trailing letter.
// 4294967295 is the last value accepted and 4294967296 is refused, not wrapped to 0. This is
// stricter than ReadSaverMode, which takes 123 out of "/pabc123def"; here "12a" gives nothing.
TEST(ParseWindowId, DecimalAndHexadecimal) {
  const WindowIdCase cases[] = {
      {"123", 123},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0x2C00007", 0x2C00007},
      {"4294967295", 4294967295u},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"4294967296", kNone},
      {"0x100000000", kNone},
      {"0", kNone},
      {"0x0", kNone},
      {"", kNone},
      {"0x", kNone},
      {"12a", kNone},
      {"-5", kNone},
      {" 5", kNone},
      {"5 ", kNone},
      {"0x1g", kNone},
  };
  for (const WindowIdCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseWindowId(c.text), c.id);
  }
}

// One launch and its expected result. The trailing fields have defaults so that a row states only
// what matters to it; for a usage error the mode, window and document are not compared at all.
struct LaunchCase {
  const char* name;
  // The arguments without the program name. The views point at string literals, so they stay valid
  // for the whole test.
  std::vector<std::string_view> args;
  std::optional<std::string_view> env;  // $XSCREENSAVER_WINDOW
  LaunchAction action;
  SaverMode mode = SaverMode::Configuration;
  std::optional<uint64_t> window = kNone;
  std::string document = "";
  // Text the message must contain. Left empty it matches every message, because searching for an
  // empty string succeeds at position 0.
  std::string messagePart = "";
};

// Settles which source wins when several name a mode or window. A window id option beats both
// -root and the environment; the environment turns -root or an empty command line into a preview;
// a Windows switch such as /s or /c ignores the environment. With 123 in the environment, "/s"
// runs full screen without a window, while "-root" with 0x1a00003 becomes a preview in that
// window. A Windows switch combined with -root or -window-id is refused, and help wins even over
// an unknown option.
TEST(ParseLaunchArguments, Table) {
  using A = LaunchAction;
  using M = SaverMode;
  const LaunchCase cases[] = {
      {"nothing", {}, kNone, A::RunSaver, M::Configuration},
      {"windows full screen", {"/s"}, kNone, A::RunSaver, M::FullScreen},
      {"root", {"-root"}, kNone, A::RunSaver, M::FullScreen},
      {"root as xscreensaver spells it", {"--root"}, kNone, A::RunSaver, M::FullScreen},
      {"window id as xscreensaver spells it", {"--window-id", "0x2C00007"}, kNone, A::RunSaver, M::Preview, 0x2C00007},
      {"root inside xscreensaver", {"-root"}, "0x1a00003", A::RunSaver, M::Preview, 0x1a00003},
      {"xscreensaver window alone", {}, "12345", A::RunSaver, M::Preview, 12345},
      {"empty xscreensaver window", {"-root"}, "", A::RunSaver, M::FullScreen},
      {"bad xscreensaver window", {}, "garbage", A::UsageError, M::Configuration, kNone, "", "XSCREENSAVER_WINDOW"},
      {"explicit configuration beats the environment", {"/c"}, "123", A::RunSaver, M::Configuration},
      {"explicit full screen beats the environment", {"/s"}, "123", A::RunSaver, M::FullScreen},
      {"window id hex", {"-window-id", "0x2C00007"}, kNone, A::RunSaver, M::Preview, 0x2C00007},
      {"window id decimal", {"-window-id", "4194311"}, "99", A::RunSaver, M::Preview, 4194311},
      {"window id missing", {"-window-id"}, kNone, A::UsageError, M::Configuration, kNone, "", "-window-id"},
      {"window id malformed", {"-window-id", "zz"}, kNone, A::UsageError, M::Configuration, kNone, "", "zz"},
      {"window id zero", {"-window-id", "0"}, kNone, A::UsageError},
      {"root and window id: the window", {"-root", "-window-id", "5"}, kNone, A::RunSaver, M::Preview, 5},
      {"as xscreensaver's settings preview runs a hack", {"--root", "--window-id", "0x40001A"}, "0x40001A",
       A::RunSaver, M::Preview, 0x40001A},
      {"windows switch and root", {"/s", "-root"}, kNone, A::UsageError},
      {"windows switch and window id", {"/t", "-window-id", "5"}, kNone, A::UsageError},
      {"windows preview", {"/p", "1234"}, kNone, A::RunSaver, M::Preview, 1234},
      {"windows preview without id", {"/p"}, kNone, A::UsageError, M::Configuration, kNone, "", "window id"},
      {"windows preview id beyond 32 bits", {"/p", "99999999999"}, kNone, A::UsageError},
      {"configuration owner", {"/c:5678"}, kNone, A::RunSaver, M::Configuration, 5678},
      {"password change", {"/a", "77"}, kNone, A::PasswordChangeUnavailable, M::ChangePassword, kNone, "",
       "password change is not available on this system"},
      {"test with document", {"/t", "--document", "x.qvd"}, kNone, A::RunSaver, M::Test, kNone, "x.qvd"},
      {"document with equals", {"--document=a b.qvd"}, kNone, A::RunSaver, M::Configuration, kNone, "a b.qvd"},
      {"document value that looks like a switch", {"--document", "-root"}, kNone, A::RunSaver, M::Configuration,
       kNone, "-root"},
      {"document missing", {"--document"}, kNone, A::UsageError, M::Configuration, kNone, "", "--document"},
      {"document empty", {"--document="}, kNone, A::UsageError},
      {"document twice", {"--document", "a", "--document", "b"}, kNone, A::UsageError},
      {"help", {"--help"}, kNone, A::ShowHelp},
      {"short help after a switch", {"/s", "-h"}, kNone, A::ShowHelp},
      {"help beats errors", {"--bogus", "--help"}, kNone, A::ShowHelp},
      {"version", {"/p", "--version"}, kNone, A::ShowVersion},
      {"no action", {"/r"}, kNone, A::RunSaver, M::NoAction},
      {"information drops the number", {"/n", "5"}, kNone, A::RunSaver, M::Information},
      {"full screen drops the number", {"/s", "5"}, kNone, A::RunSaver, M::FullScreen},
      {"split windows switch", {"/c", "42"}, kNone, A::RunSaver, M::Configuration, 42},
      {"stray number", {"-root", "77"}, kNone, A::RunSaver, M::FullScreen},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchRequest request = ParseLaunchArguments(c.args, c.env);
    EXPECT_EQ(request.action, c.action) << request.message;
    // Only a run has settings worth comparing. The window check also proves that numbers are
    // dropped where the mode has no use for them, as in "/n 5" and "/s 5".
    if (c.action == LaunchAction::RunSaver) {
      EXPECT_EQ(request.mode, c.mode);
      EXPECT_EQ(request.window, c.window);
      EXPECT_EQ(request.documentPath, c.document);
    }
    if (c.action == LaunchAction::PasswordChangeUnavailable) {
      EXPECT_EQ(request.mode, c.mode);
      // The number in "/a 77" must not survive as a window, although ReadSaverMode does report it
      // for the same switch.
      EXPECT_FALSE(request.window.has_value());
    }
    // A refusal must explain itself, even in rows that name no particular text.
    if (c.action == LaunchAction::UsageError) {
      EXPECT_FALSE(request.message.empty());
    }
    EXPECT_NE(request.message.find(c.messagePart), std::string::npos) << request.message;
  }
}

// XScreenSaver's settings and its users add the options every hack shares;
// they are ignored with one notice each and never taken for a mode (-fps
// must not read as the Windows switch "-f", full screen), and a value that
// follows one of them goes with it.
TEST(ParseLaunchArguments, IgnoresTheOptionsEveryHackIsGiven) {
  // The notices hold fragments expected in the order in which the options were given; an empty
  // list demands that nothing was ignored.
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> env;
    SaverMode mode;
    std::optional<uint64_t> window;
    std::vector<std::string> notices;
  };
  // A notice spells the option with two dashes and joins its value with "=", however it was typed:
  // "-fps" is reported as "--fps" and "--visual 0x21" as "--visual=0x21". The value of --delay is
  // taken although "-20000" starts with a dash. The "-s" and "-c:42" rows guard the other side:
  // real switches written with a dash still work and raise no notice.
  const Case cases[] = {
      {{"--root", "--fps"}, kNone, SaverMode::FullScreen, kNone, {"--fps"}},
      {{"-root", "-fps"}, kNone, SaverMode::FullScreen, kNone, {"--fps"}},
      {{"-fps"}, kNone, SaverMode::Configuration, kNone, {"--fps"}},
      {{"--mono", "--install", "--root"}, "0x400001", SaverMode::Preview, 0x400001, {"--mono", "--install"}},
      {{"--visual", "0x21", "--window-id", "0x2C00007"}, kNone, SaverMode::Preview, 0x2C00007, {"--visual=0x21"}},
      {{"-visual", "default", "/t"}, kNone, SaverMode::Test, kNone, {"--visual=default"}},
      {{"--delay", "-20000", "-root"}, kNone, SaverMode::FullScreen, kNone, {"--delay=-20000"}},
      {{"--display", ":1", "--root"}, kNone, SaverMode::FullScreen, kNone, {"--display=:1"}},
      {{"--bogus", "/s"}, kNone, SaverMode::FullScreen, kNone, {"--bogus"}},
      {{"/s"}, kNone, SaverMode::FullScreen, kNone, {}},
      {{"-s"}, kNone, SaverMode::FullScreen, kNone, {}},
      {{"-c:42"}, kNone, SaverMode::Configuration, 42, {}},
  };
  for (const Case& c : cases) {
    // These rows have no name, so the arguments are joined into one to label failures.
    std::string line;
    for (std::string_view arg : c.args) line += std::string(arg) + ' ';
    SCOPED_TRACE(line);
    const LaunchRequest request = ParseLaunchArguments(c.args, c.env);
    ASSERT_EQ(request.action, LaunchAction::RunSaver) << request.message;
    EXPECT_EQ(request.mode, c.mode);
    EXPECT_EQ(request.window, c.window);
    // Stops the test on a different count, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(request.notices.size(), c.notices.size());
    for (size_t i = 0; i < c.notices.size(); ++i) {
      // Both fragments must be in the same notice, so the right option named in the wrong place
      // fails.
      EXPECT_NE(request.notices[i].find("ignoring"), std::string::npos) << request.notices[i];
      EXPECT_NE(request.notices[i].find(c.notices[i]), std::string::npos) << request.notices[i];
    }
  }
}

// The daemon's own window (it plays the saver for real, music included) is
// told apart from a settings preview, which names its window with --window-id.
TEST(ParseLaunchArguments, TellsXScreenSaversWindowFromAPreview) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> env;
    // True only where the window comes from the environment value alone. Naming a window
    // explicitly makes it false, even when the id equals the one in the environment, as in the
    // third row.
    bool daemonWindow;
  };
  const Case cases[] = {
      {{"--root"}, "0x1a00003", true},
      {{}, "12345", true},
      {{"--root", "--window-id", "0x1a00003"}, "0x1a00003", false},
      {{"-window-id", "5"}, kNone, false},
      {{"/p", "5"}, "12345", false},
      {{"/s"}, "12345", false},
  };
  for (const Case& c : cases) {
    const LaunchRequest request = ParseLaunchArguments(c.args, c.env);
    ASSERT_EQ(request.action, LaunchAction::RunSaver) << request.message;
    // The label guards against the row without arguments, where args[0] would read past the end of
    // an empty vector.
    EXPECT_EQ(request.daemonWindow, c.daemonWindow) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// The words map to numbers: stretch is 0, fit is 1 and fill is 2. They are case-sensitive, so
// "Fill" is refused just like a missing or empty value.
TEST(ParseLaunchArguments, PicturePositionOverridesTheStoredSetting) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<int> position;  // nothing: a usage error
  };
  const Case cases[] = {
      {{"/s"}, kNoPosition},
      {{"/s", "--picture-position", "stretch"}, 0},
      {{"-root", "--picture-position=fit"}, 1},
      {{"--picture-position", "fill", "/t"}, 2},
      {{"/s", "--picture-position", "Fill"}, kNoPosition},
      {{"/s", "--picture-position"}, kNoPosition},
      {{"/s", "--picture-position="}, kNoPosition},
  };
  for (const Case& c : cases) {
    const LaunchRequest request = ParseLaunchArguments(c.args, kNone);
    // An empty position has two meanings in this table, and the argument count separates them. The
    // single "/s" row is valid without the option; the other rows with an empty position have more
    // arguments and must be usage errors.
    const bool wellFormed = c.position.has_value() || c.args.size() == 1;
    EXPECT_EQ(request.action, wellFormed ? LaunchAction::RunSaver : LaunchAction::UsageError)
        << c.args.back() << ": " << request.message;
    // Also checks that a refused value leaves no position behind.
    EXPECT_EQ(request.picturePosition, c.position) << c.args.back();
  }
}

// Every command line XScreenSaver can build from the hack description is one
// we accept, and it reaches the run: a slider's number at both ends, a file
// name with a blank, each choice of a list, each tick box.
TEST(XScreenSaverDescription, EveryOptionItOffersIsAccepted) {
  const std::string xml = testing_support::ReadTextFile(LUMEN_TEST_DATA_DIR "/../../resources/xscreensaver/lumen-scene.xml");
  // Without this stop, an empty text would give the loops below nothing to examine.
  ASSERT_FALSE(xml.empty());
  // Listed under its own name, in the OpenGL group.
  EXPECT_NE(xml.find("<screensaver name=\"lumen-scene\" _label=\"Lumen Scene\" gl=\"yes\">"), std::string::npos);
  // Group 1 is the tag name and group 2 the raw attribute text up to the next ">". Closing tags do
  // not match, because their "<" is followed by a slash.
  const std::regex element(R"(<(command|option|boolean|number|file|string)\b([^>]*)>)");
  // Returns a copy of the quoted value, or nothing if the attribute is missing. The leading blank
  // and the "=" right after the name force a full match, so asking for "arg" does not find
  // "arg-set".
  auto attribute = [](const std::string& text, const std::string& name) -> std::optional<std::string> {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("\\s" + name + "=\"([^\"]*)\""))) return std::nullopt;
    return m[1].str();
  };
  // The argument lines XScreenSaver would add, each with the values it may fill in.
  std::vector<std::string> lines;
  std::optional<std::string> command;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
    const std::string tag = (*it)[1], body = (*it)[2];
    const auto arg = attribute(body, "arg"), argSet = attribute(body, "arg-set");
    // The command's own argument is kept apart, since it goes in front of each option line later
    // on.
    if (tag == "command") command = arg;
    if (argSet) lines.push_back(*argSet);
    if (tag == "number") {
      // The placeholder must exist before it is replaced: a missing argument would be dereferenced
      // empty, and replacing at npos throws.
      ASSERT_TRUE(arg && arg->find('%') != std::string::npos) << body;
      for (const char* end : {"low", "high", "default"}) {
        std::string line = *arg;
        // With a low end of 0, "--volume %" becomes "--volume 0". A bound missing from the
        // description shows up as "?" in the line instead of reading an empty optional.
        line.replace(line.find('%'), 1, attribute(body, end).value_or("?"));
        lines.push_back(line);
      }
    }
    if (tag == "file" || tag == "string") {
      ASSERT_TRUE(arg && arg->find('%') != std::string::npos) << body;
      std::string line = *arg;
      lines.push_back(line.replace(line.find('%'), 1, "/home/u/my scene.qvd"));
    }
  }
  // Has to stop the test on failure, because the command is dereferenced below. An absent command
  // also compares unequal.
  ASSERT_EQ(command, "--root");
  // Keeps the test from passing on too few lines, for instance if the pattern stopped matching
  // some tags. The blank after "--document" demands that a value follows.
  for (const char* needed : {"--mute", "--volume 0", "--volume 100", "--picture-position fit", "--document "}) {
    bool offered = false;
    for (const std::string& line : lines) offered = offered || line.starts_with(needed);
    EXPECT_TRUE(offered) << needed;
  }
  for (const std::string& line : lines) {
    // "--document %" becomes two arguments; the file name keeps its blank.
    std::vector<std::string> words = {*command};
    // Only the first blank splits the line. "--document /home/u/my scene.qvd" therefore gives the
    // option and one path, while "--mute" has no blank and stays a single word.
    const size_t blank = line.find(' ');
    words.push_back(line.substr(0, blank));
    if (blank != std::string::npos) words.push_back(line.substr(blank + 1));
    // The views refer to the strings in words, which must stay unchanged until the parser has
    // returned.
    const std::vector<std::string_view> args(words.begin(), words.end());
    // With a window in the environment, "--root" must become a preview. An option mistaken for a
    // mode switch would show up as a different mode or an error.
    const LaunchRequest request = ParseLaunchArguments(args, "0x400001");
    EXPECT_EQ(request.action, LaunchAction::RunSaver) << line << ": " << request.message;
    EXPECT_EQ(request.mode, SaverMode::Preview) << line;
    // The message after the check is evaluated only on failure, when the list has an entry, so
    // front() is never called on an empty list.
    EXPECT_TRUE(request.notices.empty()) << line << ": " << request.notices.front();
    if (line.starts_with("--volume ")) {
      // The prefix "--volume " is nine characters long, so the number starts at index 9.
      EXPECT_EQ(request.volume, std::stoul(line.substr(9))) << line;
    }
    if (line == "--mute") {
      EXPECT_TRUE(request.mute);
    }
    if (line.starts_with("--document ")) {
      EXPECT_EQ(request.documentPath, "/home/u/my scene.qvd");
    }
  }
}

// The renderer's arguments are checked before anything is drawn: no NaN,
// no infinity, nothing out of range, no size that wraps around, unknown
// options named; every usage error exits with status 2.
TEST(RenderCommandLine, RefusesArgumentsThatCannotBeRendered) {
  // Arguments to append after "render", and the text that must identify the problem in the error
  // output.
  struct Case {
    std::vector<std::string> extra;
    std::string named;  // a word the message must contain
  };
  const std::string out = LUMEN_TEST_OUTPUT_DIR "/refused-render";
  // Each row breaks one rule. 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits and
  // pass as a tiny picture. The 99999x99999 row expects the limit itself in the message, not the
  // option name. The last row leaves out --out, so the missing option is what must be named.
  const Case cases[] = {
      {{"--out", out, "--fps", "nan"}, "--fps"},
      {{"--out", out, "--fps", "inf"}, "--fps"},
      {{"--out", out, "--seconds", "1e30"}, "--seconds"},
      {{"--out", out, "--seconds", "-1"}, "--seconds"},
      {{"--out", out, "--fps", "0"}, "--fps"},
      {{"--out", out, "--size", "4294967297x1"}, "--size"},
      {{"--out", out, "--size", "99999x99999"}, "16384"},
      {{"--out", out, "--size", "10x"}, "--size"},
      {{"--out", out, "--picture-position", "Fill"}, "--picture-position"},
      {{"--out", out, "--png-compression", "10"}, "--png-compression"},
      {{"--out", out, "--video", out + "/clip.png"}, "--video"},
      {{"--bogus"}, "--bogus"},
      {{"--fps", "5"}, "--out"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"render"};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    SCOPED_TRACE(words.back());
    // Built only once words is complete, because adding strings could move them and leave these
    // pointers dangling.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    // Both streams are captured before the call and must both be released after it, since
    // GoogleTest allows one capture per stream at a time. Standard output is discarded; only the
    // error text is checked.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = RunRenderJob(static_cast<int>(argv.size()), argv.data(), ByteBlock{});
    testing::internal::GetCapturedStdout();
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    // The first frame must not exist, which shows that the refusal came before any picture was
    // written.
    EXPECT_FALSE(std::filesystem::exists(out + "/frame_00000.png"));
  }
}

// Ties the help text to the parser: a spelling listed here cannot vanish from the usage without
// failing. It is a plain substring search, so it does not check the explanation beside each word.
TEST(ParseLaunchArguments, UsageNamesEveryConvention) {
  std::string_view usage = UsageText();
  for (std::string_view word : {"/c", "/s", "-root", "/p", "-window-id", "/t", "XSCREENSAVER_WINDOW", "--document",
                                "--help", "--version", "--picture-position"}) {
    EXPECT_NE(usage.find(word), std::string_view::npos) << word;
  }
}

}  // namespace
}  // namespace lumen
