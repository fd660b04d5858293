/*
 * Pins the texts the saver shows and the way error codes lead to them. FindString tells a missing
 * id apart from a known one, while LoadStringText turns a missing id into empty text.
 * ErrorStringId maps a code to a string id, and GetErrorText must return the text of that same id,
 * with a flag saying whether the message is specific to the code. Changing a text, an id or a
 * mapping therefore has to be matched here.
 */
#include "shell/saver/string_table.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/saver/saver_mode_errors.h"

namespace lumen {
namespace {

TEST(StringTable, EveryIdTheProgramUsesHasText) {
  std::vector<uint32_t> ids = {kStrProductName};
  // Both ranges include their last id and hold 13 entries each, so a gap inside either one fails.
  for (uint32_t id = 2100; id <= 2112; ++id) ids.push_back(id);
  for (uint32_t id = 2200; id <= 2212; ++id) ids.push_back(id);
  for (uint32_t id : ids) {
    SCOPED_TRACE(id);
    // Must stop the test on failure, because the next lines dereference the optional.
    ASSERT_TRUE(FindString(id).has_value());
    EXPECT_FALSE(FindString(id)->empty());
    EXPECT_EQ(LoadStringText(id), *FindString(id));
  }
}

TEST(StringTable, UnknownIdsAreMissing) {
  // Most of these lie directly beside a valid id, such as 2099 and 2113 around the first range, to
  // catch a range check that is off by one.
  for (uint32_t id : {0u, 999u, 1001u, 2099u, 2113u, 2199u, 2213u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(FindString(id).has_value());
    EXPECT_TRUE(LoadStringText(id).empty());
  }
}

TEST(StringTable, ExactTexts) {
  // The double blanks after full stops are part of the texts and are compared as well.
  const std::pair<uint32_t, const char*> cases[] = {
      {1000, "Lumen Scene"},
      {2101, "Direct3D 8.0 could not be initialized.  Please install the latest version of DirectX."},
      {2108, "Could not load required media."},
      {2112, "No preview available"},
      {2200,
       "This video adapter supports hardware 3D rendering.  This screen saver can be displayed on this monitor."},
      {2207,
       "The video adapter supports hardware 3D rendering, but it has been disabled.  A software renderer will be "
       "used instead.  This screen saver can be displayed on this monitor."},
      {2212, "The screen saver cannot be displayed on this monitor."},
  };
  for (auto [id, text] : cases) EXPECT_EQ(LoadStringText(id), text) << id;
}

// The help texts must fit the situation they are chosen for.
TEST(StringTable, HelpTextsSayWhetherTheSaverCanRun) {
  struct HelpCase {
    uint32_t id;
    bool canRun;
    const char* situation;
  };
  const HelpCase cases[] = {
      {2200, true, "supports hardware 3D rendering."},
      {2201, true, "not available in hardware."},
      {2202, false, "not available in hardware or software."},
      {2203, false, "No software renderer is available."},
      {2204, true, "does not support hardware"},
      {2205, false, "does not support hardware"},
      {2206, false, "does not support hardware"},
      {2207, true, "has been disabled"},
      {2208, false, "has been disabled"},
      {2209, false, "has been disabled"},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::string text(LoadStringText(c.id));
    // Both full sentences are searched for, so a text must contain exactly the one that fits. A
    // text with both, or with neither, fails one of the two checks.
    bool saysCan = text.find("This screen saver can be displayed on this monitor.") != std::string::npos;
    bool saysCannot = text.find("This screen saver cannot be displayed on this monitor.") != std::string::npos;
    EXPECT_EQ(saysCan, c.canRun);
    EXPECT_EQ(saysCannot, !c.canRun);
    EXPECT_NE(text.find(c.situation), std::string::npos);
  }
  // These two ids say nothing about whether the saver can run, so only the kind of rendering they
  // mention is checked.
  EXPECT_NE(std::string(LoadStringText(2210)).find("hardware"), std::string::npos);
  EXPECT_NE(std::string(LoadStringText(2211)).find("software"), std::string::npos);
}

TEST(ErrorText, CodesMapToTheirMessages) {
  struct ErrorCase {
    uint32_t code;
    uint32_t id;
    bool specific;
  };
  // Codes without an entry, including 0, fall back to the general message 2100 and are marked as
  // not specific.
  const ErrorCase cases[] = {
      {kErrFail, 2100, false},
      {kErrNoDirect3D, 2101, true},
      {kErrInitFailed, 2102, true},
      {kErrCreateDeviceFailed, 2103, true},
      {kErrNoCompatibleDevices, 2104, true},
      {kErrNoHardwareDevice, 2105, true},
      {kErrHardwareNotCompatible, 2106, true},
      {kErrNotCompatibleWithDesktop, 2107, true},
      {kErrMediaNotFound, 2108, true},
      {kErrResetFailed, 2109, true},
      {kErrOutOfMemory, 2110, true},
      {kErrOutOfVideoMemory, 2111, true},
      {kErrNoPreview, 2112, true},
      {kErrDeviceObjectsFailed, 2100, false},  // has no message of its own
      {0x12345678, 2100, false},
      {0, 2100, false},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorStringId(c.code), c.id);
    ErrorText text = GetErrorText(c.code);
    EXPECT_EQ(text.text, LoadStringText(c.id));
    EXPECT_EQ(text.specific, c.specific);
  }
  // Raw numbers are used here so that changing the value of a named constant does not go
  // unnoticed.
  EXPECT_EQ(GetErrorText(0x8200000B).text, "Could not load required media.");
  EXPECT_EQ(GetErrorText(0x8200000F).text, "No preview available");
}

TEST(ErrorText, FailureCodesHaveTheSignBit) {
  for (uint32_t code : {kErrFail, kErrNoDirect3D, kErrNoPreview, kErrOutOfVideoMemory}) EXPECT_TRUE(IsFailure(code));
  EXPECT_FALSE(IsFailure(kOk));
  // A code of 1 is not zero and still no failure: only the top bit decides, not a comparison with
  // kOk.
  EXPECT_FALSE(IsFailure(1));
}

}  // namespace
}  // namespace lumen
