// Options that several jobs of the command line share, declared once for
// CLI11 so every job spells and checks them the same way.
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <string>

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
