// Options that several jobs of the command line share, declared once for
// CLI11 so every job spells and checks them the same way.
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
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

}  // namespace lumen
