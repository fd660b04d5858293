// The user's settings: a small registry-like store of keys (such as
// "Software\...\Screensaver\Screen 1") holding named values (DWORD, string or
// binary), kept in one JSON file, $XDG_CONFIG_HOME/lumen-scene/settings.json.
// The file gives the saver's own settings plain names ("sound": {"volume":
// 80}, "display": {"screen1": {"width": 640, ...}}); any other key and value
// is kept under "other" by its key path and value name. A file in the layout
// of earlier versions ({"keys": {path: {name: value}}}) is read as it is and
// replaced by the plain layout at the next write.
//
// Key paths and value names compare case-insensitively (ASCII), keep the case
// they were first written with, and are otherwise taken literally: the value
// name "\"SoundVolume\"" (with its quote characters) and "SoundVolume" are
// different values. Backslashes separate key path components; empty
// components (a trailing backslash) do not count.
//
// Every operation goes to the file, so two processes (a preview and the
// configuration dialog) see each other's writes. A missing, damaged or
// unreadable file reads as empty. Reading never writes. A write re-reads the
// file under a lock on its folder (no lock file is left behind),
// changes only the values it names and replaces the file atomically (temporary
// file + rename), so values written by others are kept. Nothing here throws
// for a bad file; failures are reported as `false` or an empty result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumen {

// DWORD, string or binary data.
using SettingValue = std::variant<uint32_t, std::string, std::vector<uint8_t>>;

struct SettingWrite {
  std::string key;
  std::string name;
  SettingValue value;
};

// ASCII case-insensitive ordering, the way key and value names compare.
struct SettingNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

using SettingValues = std::map<std::string, SettingValue, SettingNameLess>;
using SettingKeys = std::map<std::string, SettingValues, SettingNameLess>;

// "Software\\A\\B\\" and "\\Software\\A\\\\B" both become "Software\\A\\B".
std::string NormalizeKeyPath(std::string_view key);

// key + "\\" + subkey, normalised.
std::string JoinKeyPath(std::string_view key, std::string_view subkey);

// The file format. Parsing never throws: anything that is not the expected
// JSON object gives nothing, and single values of an unknown form are skipped.
std::optional<SettingKeys> ParseSettingsJson(std::string_view text);
std::string SettingsToJson(const SettingKeys& keys);

// $XDG_CONFIG_HOME/lumen-scene/settings.json when XDG_CONFIG_HOME is an absolute
// path, else $HOME/.config/lumen-scene/settings.json; nothing when neither is
// usable. The arguments are the variables' values (null when unset).
std::optional<std::filesystem::path> DefaultSettingsFile(const char* xdgConfigHome, const char* home);

// Files larger than this are treated as damaged.
inline constexpr uintmax_t kMaxSettingsFileBytes = 1u << 20;

class SettingsStore {
 public:
  // An empty path gives a store that reads nothing and refuses writes.
  explicit SettingsStore(std::filesystem::path file);

  // The store at DefaultSettingsFile() of the process environment.
  static SettingsStore ForCurrentUser();

  const std::filesystem::path& File() const { return file_; }

  std::optional<SettingValue> Read(std::string_view key, std::string_view name) const;
  std::optional<uint32_t> ReadDword(std::string_view key, std::string_view name) const;
  std::optional<std::vector<uint8_t>> ReadBinary(std::string_view key, std::string_view name) const;

  // A key exists when it was created or written, or a subkey of it was.
  bool KeyExists(std::string_view key) const;

  // Creates the key when it does not exist yet (an existing key is left alone
  // and the file is not rewritten). False when the file cannot be written.
  bool CreateKey(std::string_view key);

  // Writes one value; false when the file cannot be written (nothing changes then).
  bool Write(std::string_view key, std::string_view name, SettingValue value);

  // Writes several values in one replacement of the file: all or none.
  bool Write(std::span<const SettingWrite> writes);

  // Everything the file holds now (empty when missing or damaged).
  SettingKeys ReadAll() const;

 private:
  bool Update(std::span<const SettingWrite> writes, std::span<const std::string> keysToCreate);

  std::filesystem::path file_;
};

}  // namespace lumen
