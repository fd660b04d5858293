#include "shell/saver/saver_mode.h"

#include <limits>
#include <vector>

#include "shell/app/options.h"

namespace lumen {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position just after the program name (and the one quote or blank that ends it).
size_t SkipProgramName(std::string_view line) {
  size_t pos = 0;
  if (!line.empty() && line[0] == '"') {
    pos = line.find('"', 1);
    if (pos == std::string_view::npos) return line.size();
  } else {
    pos = line.find(' ');
    if (pos == std::string_view::npos) return line.size();
  }
  return pos + 1;  // the closing quote or the blank
}

SaverMode ModeForLetter(char letter) {
  switch (ToLowerAscii(letter)) {
    case 'a': return SaverMode::ChangePassword;
    case 'c': return SaverMode::Configuration;
    case 'n': return SaverMode::Information;
    case 'p': return SaverMode::Preview;
    case 'r': return SaverMode::NoAction;
    case 't': return SaverMode::Test;
    default: return SaverMode::FullScreen;  // s, and anything else
  }
}

// The decimal number starting at the first digit at or after `from`. A number
// too large for 64 bits saturates.
std::optional<uint64_t> FirstNumberFrom(std::string_view line, size_t from) {
  size_t pos = from;
  while (pos < line.size() && !IsDigit(line[pos])) ++pos;
  if (pos >= line.size()) return std::nullopt;
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (; pos < line.size() && IsDigit(line[pos]); ++pos) {
    uint64_t digit = static_cast<uint64_t>(line[pos] - '0');
    value = (value > (kMax - digit) / 10) ? kMax : value * 10 + digit;
  }
  return value;
}

}  // namespace

SaverCommand ReadSaverMode(std::string_view commandLine) {
  size_t pos = SkipProgramName(commandLine);
  size_t switchPos = commandLine.find_first_of("/-", pos);
  if (switchPos == std::string_view::npos) return SaverCommand{SaverMode::Configuration, std::nullopt};

  size_t letterPos = switchPos + 1;
  // A switch character at the very end has no letter; like any unlisted letter it means full screen.
  char letter = letterPos < commandLine.size() ? commandLine[letterPos] : '\0';
  SaverCommand command{ModeForLetter(letter), std::nullopt};
  if (command.mode == SaverMode::ChangePassword || command.mode == SaverMode::Configuration ||
      command.mode == SaverMode::Preview) {
    command.parentWindow = FirstNumberFrom(commandLine, letterPos + 1);
  }
  return command;
}

std::optional<uint64_t> ParseWindowId(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (IsDigit(c)) digit = c - '0';
    else if (base == 16 && ToLowerAscii(c) >= 'a' && ToLowerAscii(c) <= 'f') digit = ToLowerAscii(c) - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
  return value;
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "-root", "-window-id", "-fps": the X11 spelling of a long option. A Windows
// switch is one letter ("-s", "-c:5", "-p1234"), so a second letter tells them apart.
bool IsOneDashLongOption(std::string_view arg) {
  return arg.size() >= 3 && arg[0] == '-' && IsAsciiLetter(arg[1]) && (IsAsciiLetter(arg[2]) || arg[2] == '-');
}

// Options every X11 program or XScreenSaver hack accepts that are followed
// by a value. We ignore them, and their value must not be taken for a mode.
bool IsForeignOptionWithValue(std::string_view arg) {
  static constexpr std::string_view kNames[] = {"--display", "--visual", "--geometry", "--xrm",
                                                "--bg",      "--fg",     "--background", "--foreground",
                                                "--name",    "--title",  "--delay"};
  for (std::string_view name : kNames)
    if (arg == name) return true;
  return false;
}

LaunchRequest Failure(std::string message) {
  LaunchRequest request;
  request.action = LaunchAction::UsageError;
  request.message = std::move(message);
  return request;
}

}  // namespace

LaunchRequest ParseLaunchArguments(std::span<const std::string_view> args,
                                   std::optional<std::string_view> xscreensaverWindow) {
  for (std::string_view arg : args) {
    if (arg == "--help" || arg == "-h") return LaunchRequest{.action = LaunchAction::ShowHelp};
  }
  for (std::string_view arg : args) {
    if (arg == "--version") return LaunchRequest{.action = LaunchAction::ShowVersion};
  }

  // The X11 conventions spell their options with one dash (-root,
  // -window-id ID); XScreenSaver itself passes them with two. An option's
  // value is bound to it here ("--document=-root"), so a value that looks
  // like a switch stays a value and the Windows switches keep their order.
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg(args[i]);
    if (IsOneDashLongOption(arg)) arg.insert(0, "-");
    const bool takesValue = arg == "--document" || arg == "--picture-position" || arg == "--window-id" ||
                            arg == "--volume" || IsPictureFolderValueOption(arg) ||
                            IsForeignOptionWithValue(arg);
    if (takesValue && i + 1 < args.size()) arg += "=" + std::string(args[++i]);
    words.push_back(std::move(arg));
  }

  CLI::App app{"lumen-scene", "lumen-scene"};
  app.set_help_flag();  // --help and -h are answered above, before any error
  app.allow_extras();   // the Windows switches, read below
  LaunchRequest request;
  std::string document;
  bool root = false;
  std::string windowText;
  PicturePosition position = kFill;
  app.add_option("--document", document, "Play FILE instead of the built-in scene")
      ->check(CLI::Validator([](std::string& v) { return v.empty() ? std::string("needs a file name") : ""; }, "FILE"));
  app.add_flag("--root", root, "Full screen on every monitor");
  CLI::Option* windowOption = app.add_option("--window-id", windowText, "Draw inside the X11 window ID");
  CLI::Option* positionOption = AddPicturePositionOption(app, position);
  uint32_t volume = 0;
  CLI::Option* volumeOption =
      app.add_option("--volume", volume, "Sound volume 0 to 100 instead of the stored one")->check(CLI::Range(0, 100));
  app.add_flag("--mute", request.mute, "No sound, whatever is stored");
  AddPictureFolderOptions(app, request.pictures);
  uint32_t seed = 0;
  CLI::Option* seedOption = app.add_option("--seed", seed, "Seed of the shuffle and of the living pictures");
  try {
    app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
  } catch (const CLI::ParseError& e) {
    return Failure(e.what());
  }
  request.documentPath = document;
  if (positionOption->count()) request.picturePosition = position;
  if (volumeOption->count()) request.volume = volume;
  if (seedOption->count()) request.seed = seed;
  std::optional<uint64_t> windowId;
  if (windowOption->count()) {
    windowId = ParseWindowId(windowText);
    if (!windowId) return Failure("-window-id: \"" + windowText + "\" is not a window id");
  }
  std::string windowsArgs;  // everything that is read the Windows way
  for (const std::string& arg : app.remaining()) {
    if (arg.starts_with("--")) {
      request.notices.push_back("ignoring unknown option \"" + arg + "\"");
      continue;
    }
    if (!windowsArgs.empty()) windowsArgs += ' ';
    windowsArgs += arg;
  }

  // XScreenSaver's settings preview keeps the hack's --root and adds
  // --window-id: the window named wins.
  if (windowId) root = false;

  // ReadSaverMode expects the program name first.
  SaverCommand command = ReadSaverMode("lumen_scene " + windowsArgs);
  bool windowsModeGiven = windowsArgs.find_first_of("/-") != std::string::npos;
  if (windowsModeGiven && (root || windowId)) {
    return Failure("a Windows-style switch cannot be combined with -root or -window-id");
  }

  if (windowId) {
    request.mode = SaverMode::Preview;
    request.window = windowId;
  } else if (windowsModeGiven) {
    request.mode = command.mode;
    request.window = command.parentWindow;
  } else if (xscreensaverWindow && !xscreensaverWindow->empty()) {  // set but empty counts as unset
    auto id = ParseWindowId(*xscreensaverWindow);
    if (!id) return Failure("XSCREENSAVER_WINDOW=\"" + std::string(*xscreensaverWindow) + "\" is not a window id");
    request.mode = SaverMode::Preview;
    request.window = id;
    request.daemonWindow = true;
  } else if (root) {
    request.mode = SaverMode::FullScreen;
  } else {
    request.mode = SaverMode::Configuration;  // no switch at all
  }

  switch (request.mode) {
    case SaverMode::ChangePassword:
      request.action = LaunchAction::PasswordChangeUnavailable;
      request.message = std::string(kPasswordChangeUnavailableText);
      request.window.reset();
      break;
    case SaverMode::Preview:
      if (!request.window || *request.window == 0 || *request.window > 0xFFFFFFFFull) {
        return Failure("preview needs a window id (/p ID, -window-id ID or $XSCREENSAVER_WINDOW)");
      }
      break;
    case SaverMode::Configuration:
      break;
    default:
      request.window.reset();
      break;
  }
  return request;
}

std::string_view UsageText() {
  return "Usage: lumen-scene [MODE] [--document FILE]\n"
         "Modes:\n"
         "  (none), /c[:ID]     configuration dialogs\n"
         "  /s, -root           screen saver, full screen on every monitor\n"
         "  /p ID, -window-id ID\n"
         "                      draw inside the X11 window ID (decimal, or 0x hex for -window-id)\n"
         "  /t                  windowed test\n"
         "  $XSCREENSAVER_WINDOW  with no other mode (or with -root): draw inside that window\n"
         "Options:\n"
         "  --document FILE     play FILE instead of the built-in scene\n"
         "  --picture-position stretch|fit|fill\n"
         "                      how pictures fit the screen (instead of the stored setting)\n"
         "  --volume N          sound volume from 0 to 100 (instead of the stored setting)\n"
         "  --mute              no sound\n"
         "  --pictures DIR      a slide show of the pictures in DIR and its sub-folders\n"
         "    --seconds-per-picture S, --fade-seconds S, --zoom PERCENT, --pan-speed F,\n"
         "    --shuffle [--seed N], --living [--seed N], --music FILE|DIR\n"
         "  --help, -h          show this text\n"
         "Options other programs pass to every screen-saver hack (--fps, --mono, --visual ID ...)\n"
         "are ignored with a notice.\n"
         "  --version           show the version\n";
}

}  // namespace lumen
