// The per-monitor display choices in the settings store: "AllScreensSame"
// under the saver's key, and one "Screen %d" subkey (1-based monitor number)
// per monitor that has an adapter, holding "Adapter ID", "Leave Black",
// "Disable Hardware", "Width", "Height" and "Format".
#pragma once

#include <string>
#include <string_view>

#include "shell/display/device_choice_tables.h"
#include "shell/settings/settings_store.h"
#include "shell/settings/user_settings.h"

namespace lumen {

inline constexpr std::string_view kAllScreensSameValue = "AllScreensSame";
inline constexpr std::string_view kAdapterIdValue = "Adapter ID";
inline constexpr std::string_view kLeaveBlackValue = "Leave Black";
inline constexpr std::string_view kDisableHardwareValue = "Disable Hardware";
inline constexpr std::string_view kWidthValue = "Width";
inline constexpr std::string_view kHeightValue = "Height";
inline constexpr std::string_view kFormatValue = "Format";

// "<keyPath>\Screen <monitorIndex + 1>".
std::string ScreenKeyPath(std::string_view keyPath, int monitorIndex);

// Reads the reverse-order flag and, for every monitor with an adapter, its
// choices. "Leave Black" is always read; "Disable Hardware" and the mode only
// when the stored adapter id is this adapter's or is missing or all zeros, so
// choices made for other hardware are ignored. A stored id that is not 16
// bytes of binary data counts as another adapter's. Missing values leave the
// tables as they are. Reading writes nothing.
void LoadScreenChoices(SettingsStore& store, std::string_view keyPath, DisplayTables& tables);

// Writes the reverse-order flag and every monitor's choices (with the adapter's id).
bool SaveScreenChoices(SettingsStore& store, std::string_view keyPath, const DisplayTables& tables);

// Writes the adapter's user mode and id to its monitor's key (after a
// full-screen unit had to fall back to a lower mode).
bool SaveAdapterMode(SettingsStore& store, std::string_view keyPath, const AdapterRecord& adapter);

// The saver's LoadSettings: reads the display choices (and writes nothing: the
// file changes only when the user presses OK).
void LoadSettings(SettingsStore& store, DisplayTables& tables);

// Saving from the configuration dialog: the options table (by kind) and the display choices.
bool SaveAllSettings(SettingsStore& store, const OptionsTable& options, const DisplayTables& tables);

}  // namespace lumen
