// Options that several jobs of the command line share, declared once for
// CLI11 so every job spells and checks them the same way.
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "scene/picture_folder.h"
#include "scene/picture_placement.h"

namespace lumen {

// --picture-position stretch|fit|fill into `position` (left as it is when
// the option is not given; its count() tells).
inline CLI::Option* AddPicturePositionOption(CLI::App& app, PicturePosition& position) {
  static const std::map<std::string, PicturePosition> kNames{{"stretch", kStretch}, {"fit", kFit}, {"fill", kFill}};
  return app.add_option("--picture-position", position, "How pictures fit the screen: stretch, fit or fill")
      ->transform(CLI::CheckedTransformer(kNames));
}

// A finite number greater than zero and at most `most` (NaN and the
// infinities are refused before any use).
inline CLI::Validator FinitePositiveUpTo(double most) {
  return CLI::Validator(
      [most](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value <= 0 || value > most)
          return "must be a number above 0 and at most " + CLI::detail::to_string(most);
        return {};
      },
      "(0, " + CLI::detail::to_string(most) + "]");
}

// A finite number from `least` to `most`.
inline CLI::Validator FiniteBetween(double least, double most) {
  return CLI::Validator(
      [least, most](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < least || value > most)
          return "must be a number from " + CLI::detail::to_string(least) + " to " + CLI::detail::to_string(most);
        return {};
      },
      "[" + CLI::detail::to_string(least) + ", " + CLI::detail::to_string(most) + "]");
}

// A slide show of a picture folder, as the command line asks for it.
struct PictureFolderOptions {
  std::string folder;  // --pictures DIR; empty: the document plays
  PictureShowTimings timings;
  bool shuffle = false;
  bool living = false;  // --living: scene objects over each picture
  std::string music;  // --music FILE|DIR
};

// The options that pick a folder show and its timings. The zoom is given in
// percent over the picture's fitted size.
inline void AddPictureFolderOptions(CLI::App& app, PictureFolderOptions& options) {
  app.add_option("--pictures", options.folder, "Show the pictures in DIR (and its sub-folders) instead of a document");
  app.add_option("--seconds-per-picture", options.timings.showSeconds, "Seconds each picture shows between its fades")
      ->check(FinitePositiveUpTo(3600));
  app.add_option("--fade-seconds", options.timings.fadeSeconds, "Seconds of each fade through black")
      ->check(FiniteBetween(0, 60));
  app.add_option_function<float>(
         "--zoom", [&options](float percent) { options.timings.zoom = 1.0f + percent / 100.0f; },
         "Camera zoom in percent (0: none; default 15)")
      ->check(FiniteBetween(0, 100));
  app.add_option("--pan-speed", options.timings.panSpeed, "Camera pan speed (0: still; default 1)")
      ->check(FiniteBetween(0, 10));
  app.add_flag("--shuffle", options.shuffle, "Play the pictures in a random order (repeatable with --seed)");
  app.add_flag("--living", options.living,
               "Living pictures: each one gets a family of scene objects (stars, mist, rays, birds, snow...) at random");
  app.add_option("--music", options.music, "Background music: an MP3 or WAV file, or a folder of them");
}

// The names of the options above that take a value.
inline bool IsPictureFolderValueOption(std::string_view name) {
  return name == "--pictures" || name == "--seconds-per-picture" || name == "--fade-seconds" || name == "--zoom" ||
         name == "--pan-speed" || name == "--music" || name == "--seed";
}

// Every job's exit statuses: 0 done, 1 failed at run time, 2 a usage error.
inline constexpr int kExitUsage = 2;

// Parses the job's arguments. --help prints the options and gives 0; a usage
// error is printed as "JOB: what is wrong" with a hint and gives kExitUsage;
// nothing when the arguments are fine and the job should run.
inline std::optional<int> ParseJobArguments(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::cerr << app.get_name() << ": " << e.what() << "\nRun \"" << app.get_name()
              << " --help\" for the options.\n";
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace lumen
