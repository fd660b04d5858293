// The saver's modes and the two command-line conventions that select them:
// the Windows screen-saver switches (/s, /c[:id], /p id, /a id, /t, /n, /r)
// read from one command-line string, and the X11 screen-saver conventions
// (-root, -window-id, $XSCREENSAVER_WINDOW) plus our own long options,
// read from argv.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/picture_placement.h"
#include "shell/app/options.h"

namespace lumen {

// The numeric values are the ones the saver has always used for its modes.
enum class SaverMode : int32_t {
  Configuration = 0,   // no switch, or c
  Preview = 1,         // p: draw inside another program's window
  FullScreen = 2,      // s, or any letter not listed
  Test = 3,            // t: an ordinary window
  ChangePassword = 4,  // a: the old password change; not available here
  NoAction = 5,        // r
  Information = 6,     // n: shows nothing
};

// What a command line selects: the mode and, for a, c and p, the window
// handle given after the letter (none when the line has no digit).
struct SaverCommand {
  SaverMode mode = SaverMode::Configuration;
  std::optional<uint64_t> parentWindow;

  bool operator==(const SaverCommand&) const = default;
};

// Reads the mode from a complete command line, program name first, the way
// the screen-saver control panel passes it ("\"C:\\x y\\a.scr\" /p 1234").
SaverCommand ReadSaverMode(std::string_view commandLine);

// ---------------------------------------------------------------------------
// argv conventions.

// What the program should do after reading its arguments.
enum class LaunchAction {
  RunSaver,                   // run `mode` (NoAction and Information run and show nothing)
  ShowHelp,                   // print UsageText() and exit successfully
  ShowVersion,                // print the version and exit successfully
  PasswordChangeUnavailable,  // print `message` and exit; no password is ever handled
  UsageError,                 // print `message` and UsageText() and exit with a failure status
};

struct LaunchRequest {
  LaunchAction action = LaunchAction::RunSaver;
  SaverMode mode = SaverMode::Configuration;
  // Preview: the X11 window to draw into. Configuration: the owner window, if any.
  std::optional<uint64_t> window;
  // Preview into $XSCREENSAVER_WINDOW without --window-id: the daemon's own
  // full-screen window, where the saver runs for real (with its music), not
  // a settings preview.
  bool daemonWindow = false;
  std::string documentPath;  // --document FILE; empty for the built-in scene
  // --picture-position stretch|fit|fill: 0, 1 or 2 for this run instead of the stored setting.
  std::optional<PicturePosition> picturePosition;
  // --volume N (0-100) and --mute: the sound for this run instead of the stored settings.
  std::optional<uint32_t> volume;
  bool mute = false;
  std::string message;       // for PasswordChangeUnavailable and UsageError
  // RunSaver: one line for each option that was ignored ("ignoring unknown option --fps").
  std::vector<std::string> notices;
  // --pictures DIR and its timings: a folder show instead of the document.
  PictureFolderOptions pictures;
  std::optional<uint32_t> seed;  // --seed N: the shuffle's order
};

inline constexpr std::string_view kPasswordChangeUnavailableText =
    "password change is not available on this system";

// Reads the arguments after the program name. `xscreensaverWindow` is the
// value of $XSCREENSAVER_WINDOW when it is set (the caller reads the
// environment, so tests can pass any value).
//
// Rules, in order:
// - --help / -h and --version win over everything else.
// - --document FILE (or --document=FILE) names the document to play.
// - --picture-position stretch|fit|fill (or =VALUE) overrides the stored
//   picture position for this run; --volume N (0 to 100) and --mute the
//   stored sound settings.
// - --pictures DIR (with --seconds-per-picture, --fade-seconds, --zoom,
//   --pan-speed, --shuffle, --seed, --music) shows a picture folder.
// - -root asks for full screen, -window-id ID for drawing into window ID
//   (decimal or 0x hexadecimal). Both together draw into the window (the
//   way XScreenSaver's settings preview runs a hack: --root --window-id ID).
// - Every other argument that does not start with "--" is a Windows-style
//   switch; they are joined with blanks and read by ReadSaverMode. A Windows
//   switch together with -root or -window-id is an error.
// - A word of one dash and a name of two or more letters (-fps, -mono) is an
//   X11 option like -root, read as if spelt with two dashes.
// - An unknown option is ignored with a notice: XScreenSaver and its users
//   add the options every hack shares (--fps, --mono, --install, --visual
//   ID, --delay N ...). Those of them known to take a value take it along.
// - With no mode switch other than -root, a non-empty $XSCREENSAVER_WINDOW
//   selects drawing into that window (the way XScreenSaver starts its hacks).
// - /a reports that the password change is not available.
// - Preview without a usable window id is an error.
LaunchRequest ParseLaunchArguments(std::span<const std::string_view> args,
                                   std::optional<std::string_view> xscreensaverWindow);

// Reads an X11 window id: decimal, or hexadecimal with 0x/0X. Nothing for an
// empty, malformed or zero value or one beyond 32 bits.
std::optional<uint64_t> ParseWindowId(std::string_view text);

// The --help text.
std::string_view UsageText();

}  // namespace lumen
