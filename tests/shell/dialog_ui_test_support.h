// Shared by the dialog UI tests: a private settings store, fake monitors
// with readable adapter names, and opening a dialog headless.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "device_test_support.h"
#include "platform/golden.h"
#include "shell/dialogs/dialog_canvas.h"
#include "shell/dialogs/headless_dialogs.h"
#include "shell/display/screen_choices.h"
#include "shell/settings/settings_store.h"
#include "shell/settings/user_settings.h"
#include "shell_test_support.h"

namespace lumen::testing_support {

// Opens `dialog` headless; fails the test (and returns null) when that cannot be done.
inline std::unique_ptr<HeadlessDialogs> OpenHeadless(std::unique_ptr<Dialog> dialog) {
  std::string error;
  std::unique_ptr<HeadlessDialogs> dialogs = HeadlessDialogs::Create(std::move(dialog), &error);
  EXPECT_NE(dialogs, nullptr) << "cannot draw dialogs headless: " << error;
  return dialogs;
}

// The top dialog's picture against tests/golden/shell/<name>.png. The
// goldens are drawn with the dialog face; another face cannot match them.
inline ::testing::AssertionResult DialogMatchesGolden(HeadlessDialogs& dialogs, const std::string& name) {
  if (dialogs.FontFamily() != kDialogFontFace) {
    return ::testing::AssertionFailure() << "the dialogs are drawn with \"" << dialogs.FontFamily() << "\", not \""
                                         << kDialogFontFace << "\" (fonts-liberation is missing)";
  }
  return testing::MatchesGolden(dialogs.Capture(), "shell/" + name);
}

inline std::optional<uint32_t> StoredDword(const SettingsStore& store, std::string_view name) {
  return store.ReadDword(kSaverKeyPath, name);
}

inline std::optional<uint32_t> StoredScreenDword(const SettingsStore& store, int monitor, std::string_view name) {
  return store.ReadDword(ScreenKeyPath(kSaverKeyPath, monitor), name);
}

// One or two 1024 x 768 monitors, each with an adapter that has a hardware
// and a software device and the modes 640 x 400, 640 x 480, 800 x 600 and
// 1024 x 768 (X8R8G8B8).
inline void AddNamedMonitors(FakeDisplaySystem& system, int count) {
  system.monitors.clear();
  system.adapters.clear();
  const char* names[] = {"Virtual Graphics Adapter A", "Virtual Graphics Adapter B"};
  for (int i = 0; i < count && i < 2; ++i) {
    const MonitorHandle handle = 101 + static_cast<MonitorHandle>(i);
    system.monitors.push_back(FakeMonitor(handle, 1024 * i, 0, 1024, 768, names[i]));
    system.adapters.push_back(StandardAdapter(handle, static_cast<uint8_t>(0x10 * (i + 1))));
  }
}

// A settings store in a private folder and the display tables of fake monitors,
// loaded the way configuration mode loads them.
class DialogUiFixture : public ::testing::Test {
 protected:
  void SetUp() override { ResetPicturePositionCacheForTests(); }

  void LoadMonitors(int count) {
    AddNamedMonitors(system, count);
    tables = Enumerate(context);
    LoadSettings(store, tables);
  }

  TempDir dir;
  SettingsStore store{dir.Path() / "lumen-scene" / "settings.json"};
  FakeDisplaySystem system;
  DeviceContext context{system, {}, {}, {}};
  DisplayTables tables;
};

}  // namespace lumen::testing_support
