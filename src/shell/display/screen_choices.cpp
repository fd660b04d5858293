/*
 * Moves the display choices between the settings store and the in-memory tables. Loading goes
 * value by value and overwrites only what the store holds, so the tables should carry their
 * defaults beforehand. Saving first gathers a list of writes and then hands it to the store in one
 * call. Both directions walk the monitors in table order and skip those without a valid adapter
 * index, so a monitor's position decides its "Screen" key.
 */
#include "shell/display/screen_choices.h"

#include <algorithm>
#include <string>

namespace lumen {
namespace {

std::vector<uint8_t> GuidBytes(const AdapterGuid& guid) { return std::vector<uint8_t>(guid.begin(), guid.end()); }

// Whether the choices stored in a screen key were made for this adapter.
bool StoredForAdapter(const std::optional<SettingValue>& storedId, const AdapterRecord& adapter) {
  if (!storedId) return true;
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&*storedId);
  // Checking the size first also keeps std::equal below from reading past the adapter's id.
  if (!bytes || bytes->size() != adapter.identifier.deviceIdentifier.size()) return false;
  bool allZero = std::all_of(bytes->begin(), bytes->end(), [](uint8_t b) { return b == 0; });
  return allZero || std::equal(bytes->begin(), bytes->end(), adapter.identifier.deviceIdentifier.begin());
}

void ReadFlag(const SettingsStore& store, std::string_view key, std::string_view name, bool& flag) {
  // Nonzero of any size counts as true: a stored 2 loads as true and is saved again as 1. A
  // missing value leaves the flag alone.
  if (auto value = store.ReadDword(key, name)) flag = *value != 0;
}

void ReadDword(const SettingsStore& store, std::string_view key, std::string_view name, uint32_t& destination) {
  if (auto value = store.ReadDword(key, name)) destination = *value;
}

}  // namespace

std::string ScreenKeyPath(std::string_view keyPath, int monitorIndex) {
  // Index 0 gives "Screen 1", index 1 gives "Screen 2". Loading and saving both build their keys
  // here, so they cannot drift apart.
  return JoinKeyPath(keyPath, "Screen " + std::to_string(monitorIndex + 1));
}

void LoadScreenChoices(SettingsStore& store, std::string_view keyPath, DisplayTables& tables) {
  ReadFlag(store, keyPath, kAllScreensSameValue, tables.reverseOrder);
  for (size_t m = 0; m < tables.monitors.size(); ++m) {
    int adapterIndex = tables.monitors[m].adapterIndex;
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // The monitor is skipped but still uses up its number: if monitor 0 has no adapter, monitor 1
    // still reads "Screen 2".
    if (adapterIndex < 0 || static_cast<size_t>(adapterIndex) >= tables.adapters.size()) continue;
    AdapterRecord& adapter = tables.adapters[static_cast<size_t>(adapterIndex)];
    std::string key = ScreenKeyPath(keyPath, static_cast<int>(m));
    // Read ahead of the id check, since leaving a screen black does not depend on which adapter
    // drives it.
    ReadFlag(store, key, kLeaveBlackValue, adapter.leaveBlack);
    if (!StoredForAdapter(store.Read(key, kAdapterIdValue), adapter)) continue;
    ReadFlag(store, key, kDisableHardwareValue, adapter.disableHardware);
    ReadDword(store, key, kWidthValue, adapter.userWidth);
    ReadDword(store, key, kHeightValue, adapter.userHeight);
    // Starts from the current format, so that a missing value casts back to the same one. The
    // detour through uint32_t is needed because ReadDword takes a reference to that type, not to
    // D3DFORMAT.
    uint32_t format = adapter.userFormat;
    ReadDword(store, key, kFormatValue, format);
    adapter.userFormat = static_cast<D3DFORMAT>(format);
  }
}

namespace {

void AppendScreenWrites(std::vector<SettingWrite>& writes, std::string_view keyPath, int monitorIndex,
                        const AdapterRecord& adapter) {
  std::string key = ScreenKeyPath(keyPath, monitorIndex);
  writes.push_back({key, std::string(kLeaveBlackValue), uint32_t{adapter.leaveBlack ? 1u : 0u}});
  writes.push_back({key, std::string(kDisableHardwareValue), uint32_t{adapter.disableHardware ? 1u : 0u}});
  writes.push_back({key, std::string(kWidthValue), adapter.userWidth});
  writes.push_back({key, std::string(kHeightValue), adapter.userHeight});
  writes.push_back({key, std::string(kFormatValue), static_cast<uint32_t>(adapter.userFormat)});
  // The id is stored beside the choices so that StoredForAdapter can recognise them at the next
  // load.
  writes.push_back({key, std::string(kAdapterIdValue), GuidBytes(adapter.identifier.deviceIdentifier)});
}

std::vector<SettingWrite> ScreenChoiceWrites(std::string_view keyPath, const DisplayTables& tables) {
  std::vector<SettingWrite> writes;
  writes.push_back({std::string(keyPath), std::string(kAllScreensSameValue), uint32_t{tables.reverseOrder ? 1u : 0u}});
  for (size_t m = 0; m < tables.monitors.size(); ++m) {
    int adapterIndex = tables.monitors[m].adapterIndex;
    if (adapterIndex < 0 || static_cast<size_t>(adapterIndex) >= tables.adapters.size()) continue;
    AppendScreenWrites(writes, keyPath, static_cast<int>(m), tables.adapters[static_cast<size_t>(adapterIndex)]);
  }
  return writes;
}

}  // namespace

bool SaveScreenChoices(SettingsStore& store, std::string_view keyPath, const DisplayTables& tables) {
  return store.Write(ScreenChoiceWrites(keyPath, tables));
}

bool SaveAdapterMode(SettingsStore& store, std::string_view keyPath, const AdapterRecord& adapter) {
  // An adapter without a monitor has no key to write to; the store is left untouched.
  if (adapter.monitorIndex < 0) return false;
  std::string key = ScreenKeyPath(keyPath, adapter.monitorIndex);
  // Leaves out "Leave Black" and "Disable Hardware", so a change of mode does not touch those two
  // stored values.
  const SettingWrite writes[] = {
      {key, std::string(kWidthValue), adapter.userWidth},
      {key, std::string(kHeightValue), adapter.userHeight},
      {key, std::string(kFormatValue), static_cast<uint32_t>(adapter.userFormat)},
      {key, std::string(kAdapterIdValue), GuidBytes(adapter.identifier.deviceIdentifier)},
  };
  return store.Write(writes);
}

void LoadSettings(SettingsStore& store, DisplayTables& tables) {
  LoadScreenChoices(store, kSaverKeyPath, tables);
}

bool SaveAllSettings(SettingsStore& store, const OptionsTable& options, const DisplayTables& tables) {
  std::vector<SettingWrite> writes = OptionWrites(options);
  std::vector<SettingWrite> screens = ScreenChoiceWrites(kSaverKeyPath, tables);
  // Options and screens go into a single list, so one Write call carries both and one result
  // answers for both.
  writes.insert(writes.end(), std::make_move_iterator(screens.begin()), std::make_move_iterator(screens.end()));
  return store.Write(writes);
}

}  // namespace lumen
