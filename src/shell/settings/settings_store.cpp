/*
 * Keeps settings as typed values under backslash-separated key paths, stored in one JSON file.
 * Reads go through LoadFile and ParseSettingsJson and start from the disk each time, as nothing is
 * cached. Changes go through Update, which locks the folder, loads the file again, applies the
 * changes in memory and swaps in a new file made by SettingsToJson. Readers take no lock: the swap
 * is a rename, so they open either the old file or the new one. Parsing and writing share the two
 * name tables, so a setting listed there works in both directions.
 */
#include "shell/settings/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <nlohmann/json.hpp>
#include <system_error>

namespace lumen {
namespace {

using Json = nlohmann::json;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::string_view kKeysMember = "keys";
constexpr std::string_view kHexMember = "hex";

std::string ToHex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

int HexDigit(char c) {
  c = LowerAscii(c);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accepts both cases: "1F" gives 1 * 16 + 15 = 31. The even length checked first keeps text[i + 1]
// in range. Empty text is valid and gives no bytes, while one bad digit rejects the whole value.
std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]);
    int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

// A value is an integer from 0 to 4294967295, a string, or an object whose single member "hex"
// holds bytes. Anything else, such as 1.5, true or 4294967296, gives nothing, and the parsers
// below then leave out that value and keep the rest.
std::optional<SettingValue> ValueFromJson(const Json& j) {
  if (j.is_number_unsigned()) {
    uint64_t v = j.get<uint64_t>();
    if (v > 0xFFFFFFFFull) return std::nullopt;
    return SettingValue(static_cast<uint32_t>(v));
  }
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v < 0 || v > 0xFFFFFFFFll) return std::nullopt;
    return SettingValue(static_cast<uint32_t>(v));
  }
  if (j.is_string()) return SettingValue(j.get<std::string>());
  if (j.is_object() && j.size() == 1) {
    auto it = j.find(kHexMember);
    if (it != j.end() && it->is_string()) {
      if (auto bytes = FromHex(it->get<std::string>())) return SettingValue(std::move(*bytes));
    }
  }
  return std::nullopt;
}

Json ValueToJson(const SettingValue& value) {
  if (auto* dword = std::get_if<uint32_t>(&value)) return Json(*dword);
  if (auto* text = std::get_if<std::string>(&value)) return Json(*text);
  Json object = Json::object();
  object[std::string(kHexMember)] = ToHex(std::get<std::vector<uint8_t>>(value));
  return object;
}

// What reading the file found.
enum class FileState { Missing, Loaded, Damaged, Unreadable };

// The keys are filled only in the Loaded state. ReadAll passes on just the keys, so the other
// states look like empty settings to a reader; Update uses the state to decide whether it may
// replace the file.
struct LoadedFile {
  FileState state = FileState::Missing;
  SettingKeys keys;
};

LoadedFile LoadFile(const std::filesystem::path& file) {
  LoadedFile result;
  if (file.empty()) return result;
  // Non-blocking: a FIFO or device planted in its place must not hang the
  // saver before its first window; anything but a regular file is refused below.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Missing lets Update create the file; any other failure, such as denied access, makes it
    // refuse.
    result.state = (errno == ENOENT || errno == ENOTDIR) ? FileState::Missing : FileState::Unreadable;
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    result.state = FileState::Unreadable;
    return result;
  }
  if (!S_ISREG(info.st_mode) || static_cast<uintmax_t>(info.st_size) > kMaxSettingsFileBytes) {
    ::close(fd);
    // An oversized regular file counts as Damaged, so Update tries to move it aside; anything that
    // is not a regular file is left alone.
    result.state = S_ISREG(info.st_mode) ? FileState::Damaged : FileState::Unreadable;
    return result;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      ::close(fd);
      result.state = FileState::Unreadable;
      return result;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxSettingsFileBytes) break;  // grew while we read it
  }
  ::close(fd);
  if (text.size() > kMaxSettingsFileBytes) {
    result.state = FileState::Damaged;
    return result;
  }
  if (auto keys = ParseSettingsJson(text)) {
    result.state = FileState::Loaded;
    result.keys = std::move(*keys);
  } else {
    result.state = FileState::Damaged;
  }
  return result;
}

// write may take fewer bytes than offered: if 4096 of 5000 are taken, the loop goes on with the
// remaining 904. A return of 0 counts as failure.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Replaces `file` with `text`: a new temporary file of our own in the same
// folder (mkstemp: created exclusively, never through a planted link),
// flushed, renamed over it.
bool ReplaceFile(const std::filesystem::path& file, std::string_view text) {
  // The same folder means the same file system, which rename needs. mkostemp replaces the X
  // characters in place, so temp then holds the real name.
  std::string temp = file.string() + ".tmp-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The data is flushed before the rename so that a crash does not leave the settings name on a
  // file whose contents never reached the disk.
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// An exclusive advisory lock on the settings folder itself, held while the
// object lives. Locking the folder leaves no lock file behind, and nothing
// planted in the folder is ever opened for it.
class FolderLock {
 public:
  // Waits until another holder lets go. A lock on the settings file itself would not do, since
  // ReplaceFile puts a different file under that name. If the folder cannot be opened or locked,
  // fd_ is -1 and Held is false.
  explicit FolderLock(const std::filesystem::path& file) {
    fd_ = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ---------------------------------------------------------------------------
// The file's names. Inside the program a setting is a value of a key, as the
// saver has always stored it; the file gives the saver's own settings plain
// names ("sound": {"volume": 80}, "display": {"screen1": {"width": 640}}).
// Anything else is kept under "other" with its key path and value name.

// The saver's key, normalised.
constexpr std::string_view kSaverKey = "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver";
constexpr std::string_view kScreenKeyPrefix = "Screen ";  // "Screen 1" ... under the saver's key
constexpr std::string_view kScreenMemberPrefix = "screen";  // "screen1" ... under "display"
constexpr std::string_view kOtherMember = "other";

// The screen table leaves group empty because its object, "screenN", depends on the monitor
// number. The quotation marks inside some valueName entries are part of the stored name.
struct PlainName {
  std::string_view valueName;  // as stored inside the program
  std::string_view group;      // the file's object
  std::string_view member;     // the member of that object
};

// The saver key's own values.
constexpr PlainName kSaverNames[] = {
    {"\"SoundVolume\"", "sound", "volume"},
    {"\"SoundBalance\"", "sound", "balance"},
    {"\"MuteSound\"", "sound", "mute"},
    {"\"PicPos\"", "pictures", "position"},
    {"\"PicturesFolder\"", "pictures", "folder"},
    {"AllScreensSame", "display", "allScreensSame"},
    {"Website", "website", "address"},
};

// Each monitor's values, under "display" / "screenN".
constexpr PlainName kScreenNames[] = {
    {"Adapter ID", "", "adapterId"},   {"Leave Black", "", "leaveBlack"}, {"Disable Hardware", "", "disableHardware"},
    {"Width", "", "width"},            {"Height", "", "height"},          {"Format", "", "format"},
};

bool SameName(std::string_view a, std::string_view b) {
  SettingNameLess less;
  return !less(a, b) && !less(b, a);
}

template <size_t N>
const PlainName* FindByValueName(const PlainName (&names)[N], std::string_view valueName) {
  for (const PlainName& name : names)
    if (SameName(name.valueName, valueName)) return &name;
  return nullptr;
}

// "Screen 3" -> 3; 0 for any other subkey name (monitors count from 1).
uint32_t ScreenNumber(std::string_view subkey, std::string_view prefix) {
  if (subkey.size() <= prefix.size() || !SameName(subkey.substr(0, prefix.size()), prefix)) return 0;
  subkey.remove_prefix(prefix.size());
  // Four digits at most keep the number within 9999, and refusing a leading zero lets the number
  // turn back into the same text: "Screen 12" gives 1 * 10 + 2 = 12, while "Screen 03" gives 0 and
  // is kept under "other".
  if (subkey.size() > 4 || subkey[0] == '0') return 0;
  uint32_t number = 0;
  for (char c : subkey) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  return number;
}

// The subkey of the saver's key that `path` names ("" for the key itself);
// nothing for a path outside it.
std::optional<std::string_view> SaverSubkey(std::string_view path) {
  if (path.size() < kSaverKey.size() || !SameName(path.substr(0, kSaverKey.size()), kSaverKey)) return std::nullopt;
  if (path.size() == kSaverKey.size()) return std::string_view();
  // A longer name such as "Screensaver2" shares the prefix but is another key, so a backslash must
  // follow.
  if (path[kSaverKey.size()] != '\\') return std::nullopt;
  return path.substr(kSaverKey.size() + 1);
}

// The old layout: {"keys": {"<key path>": {"<value name>": value}}}.
std::optional<SettingKeys> ParseKeyLayout(const Json& keysObject) {
  // The "other" object has the same shape and is read here too.
  if (!keysObject.is_object()) return std::nullopt;
  SettingKeys keys;
  for (const auto& [keyName, values] : keysObject.items()) {
    std::string path = NormalizeKeyPath(keyName);
    if (path.empty() || !values.is_object()) continue;
    // Created before any value is read, so a key without values survives. Spellings that normalise
    // to the same path share this entry.
    SettingValues& stored = keys[path];
    for (const auto& [valueName, value] : values.items()) {
      if (auto parsed = ValueFromJson(value)) stored.insert_or_assign(valueName, std::move(*parsed));
    }
  }
  return keys;
}

}  // namespace

// Compares bytes as unsigned, so non-ASCII bytes sort after ASCII ones; when one name is a prefix
// of the other, the shorter comes first.
bool SettingNameLess::operator()(std::string_view a, std::string_view b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char ca = LowerAscii(a[i]);
    char cb = LowerAscii(b[i]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
  }
  return a.size() < b.size();
}

std::string NormalizeKeyPath(std::string_view key) {
  std::string path;
  size_t pos = 0;
  while (pos <= key.size()) {
    size_t end = key.find('\\', pos);
    if (end == std::string_view::npos) end = key.size();
    if (end > pos) {
      if (!path.empty()) path += '\\';
      path.append(key.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return path;
}

std::string JoinKeyPath(std::string_view key, std::string_view subkey) {
  std::string joined(key);
  joined += '\\';
  joined += subkey;
  return NormalizeKeyPath(joined);
}

// Gives nothing for text that is not a JSON object, an empty file included, and LoadFile then
// reports Damaged.
std::optional<SettingKeys> ParseSettingsJson(std::string_view text) {
  Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  // The layout of earlier versions is read as it is; the next write replaces it.
  if (auto keysIt = root.find(kKeysMember); keysIt != root.end()) return ParseKeyLayout(*keysIt);

  SettingKeys keys;
  const std::string saverKey(kSaverKey);
  // A missing or unusable member is passed over. The key is created only when there is a value to
  // store.
  auto read = [&](const Json& group, std::string_view member, const std::string& key, std::string_view valueName) {
    if (!group.is_object()) return;
    auto it = group.find(std::string(member));
    if (it == group.end()) return;
    if (auto parsed = ValueFromJson(*it)) keys[key].insert_or_assign(std::string(valueName), std::move(*parsed));
  };
  for (const PlainName& name : kSaverNames) {
    if (auto group = root.find(std::string(name.group)); group != root.end())
      read(*group, name.member, saverKey, name.valueName);
  }
  if (auto display = root.find("display"); display != root.end() && display->is_object()) {
    for (const auto& [member, screen] : display->items()) {
      const uint32_t number = ScreenNumber(member, kScreenMemberPrefix);
      if (number == 0 || !screen.is_object()) continue;
      const std::string key = JoinKeyPath(saverKey, std::string(kScreenKeyPrefix) + std::to_string(number));
      keys[key];  // a monitor's object stands for its key even when empty
      for (const PlainName& name : kScreenNames) read(screen, name.member, key, name.valueName);
    }
  }
  // Read last, so a value here replaces one that a plain name gave for the same key and value
  // name. If this member is not an object, the whole file counts as damaged.
  if (auto other = root.find(kOtherMember); other != root.end()) {
    auto more = ParseKeyLayout(*other);
    if (!more) return std::nullopt;
    for (auto& [path, values] : *more) {
      SettingValues& stored = keys[path];
      for (auto& [valueName, value] : values) stored.insert_or_assign(valueName, std::move(value));
    }
  }
  return keys;
}

// Sorts keys by their place. A key outside the saver's key, or under an unknown subkey, goes whole
// to "other"; the saver's key and "Screen N" are looked up value by value in their name table.
// Width 640 under "Screen 1" becomes display.screen1.width, while a value there without a plain
// name goes to "other" under its full path. ParseSettingsJson merges both places again.
std::string SettingsToJson(const SettingKeys& keys) {
  Json root = Json::object();
  Json other = Json::object();
  auto keepAsOther = [&](const std::string& path, const std::string& name, const SettingValue& value) {
    other[path][name] = ValueToJson(value);
  };
  for (const auto& [path, values] : keys) {
    const auto subkey = SaverSubkey(path);
    const uint32_t screen = subkey && !subkey->empty() ? ScreenNumber(*subkey, kScreenKeyPrefix) : 0;
    if (!subkey || (!subkey->empty() && screen == 0)) {
      // Written even without values, so that an empty key still exists after reloading.
      other[path] = Json::object();
      for (const auto& [name, value] : values) keepAsOther(path, name, value);
      continue;
    }
    const std::string screenMember = std::string(kScreenMemberPrefix) + std::to_string(screen);
    if (screen != 0) root["display"][screenMember] = Json::object();
    bool keyShown = screen != 0;
    for (const auto& [name, value] : values) {
      const PlainName* plain = screen != 0 ? FindByValueName(kScreenNames, name) : FindByValueName(kSaverNames, name);
      if (!plain) {
        keepAsOther(path, name, value);
        continue;
      }
      Json& group = screen != 0 ? root["display"][screenMember] : root[std::string(plain->group)];
      group[std::string(plain->member)] = ValueToJson(value);
      keyShown = true;
    }
    if (!keyShown && !other.contains(path)) other[path] = Json::object();  // the created key, still empty
  }
  if (!other.empty()) root[std::string(kOtherMember)] = std::move(other);
  // The replace handler writes invalid UTF-8 in a string as U+FFFD; the default handler would
  // throw.
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// An empty or relative XDG_CONFIG_HOME is passed over: with home "/h" the result is then
// /h/.config/lumen-scene/settings.json.
std::optional<std::filesystem::path> DefaultSettingsFile(const char* xdgConfigHome, const char* home) {
  std::filesystem::path base;
  if (xdgConfigHome && *xdgConfigHome && std::filesystem::path(xdgConfigHome).is_absolute()) {
    base = xdgConfigHome;
  } else if (home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "lumen-scene" / "settings.json";
}

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

// With no usable folder the path is empty: reads find nothing, and CreateKey and Write return
// false.
SettingsStore SettingsStore::ForCurrentUser() {
  auto file = DefaultSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return SettingsStore(file.value_or(std::filesystem::path()));
}

SettingKeys SettingsStore::ReadAll() const { return LoadFile(file_).keys; }

std::optional<SettingValue> SettingsStore::Read(std::string_view key, std::string_view name) const {
  SettingKeys keys = ReadAll();
  auto keyIt = keys.find(NormalizeKeyPath(key));
  if (keyIt == keys.end()) return std::nullopt;
  auto valueIt = keyIt->second.find(name);
  if (valueIt == keyIt->second.end()) return std::nullopt;
  return valueIt->second;
}

// A value of another type counts as missing; nothing is converted.
std::optional<uint32_t> SettingsStore::ReadDword(std::string_view key, std::string_view name) const {
  auto value = Read(key, name);
  if (!value) return std::nullopt;
  if (auto* dword = std::get_if<uint32_t>(&*value)) return *dword;
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> SettingsStore::ReadBinary(std::string_view key, std::string_view name) const {
  auto value = Read(key, name);
  if (!value) return std::nullopt;
  if (auto* bytes = std::get_if<std::vector<uint8_t>>(&*value)) return std::move(*bytes);
  return std::nullopt;
}

// A key also exists when only a subkey of it is stored, so CreateKey then has nothing to write.
bool SettingsStore::KeyExists(std::string_view key) const {
  std::string path = NormalizeKeyPath(key);
  if (path.empty()) return false;
  SettingKeys keys = ReadAll();
  auto it = keys.lower_bound(path);
  if (it == keys.end()) return false;
  SettingNameLess less;
  const std::string& found = it->first;
  if (!less(path, found) && !less(found, path)) return true;
  // A subkey "path\..." sorts right after "path" among keys starting with it.
  for (; it != keys.end(); ++it) {
    // Siblings can lie in between: a space sorts before a backslash, so for "A" the loop passes "A
    // 2" before it meets "A\B". It stops at the first longer name that does not start with "A".
    std::string_view candidate = it->first;
    if (candidate.size() <= path.size()) continue;
    std::string_view head = candidate.substr(0, path.size());
    if (less(head, path) || less(path, head)) break;
    if (candidate[path.size()] == '\\') return true;
  }
  return false;
}

bool SettingsStore::CreateKey(std::string_view key) {
  std::string path = NormalizeKeyPath(key);
  if (path.empty() || file_.empty()) return false;
  if (KeyExists(path)) return true;
  return Update({}, std::span<const std::string>(&path, 1));
}

bool SettingsStore::Write(std::string_view key, std::string_view name, SettingValue value) {
  SettingWrite write{std::string(key), std::string(name), std::move(value)};
  return Write(std::span<const SettingWrite>(&write, 1));
}

// The whole batch reaches the file in a single replacement, so a reader never sees half of it.
bool SettingsStore::Write(std::span<const SettingWrite> writes) { return Update(writes, {}); }

bool SettingsStore::Update(std::span<const SettingWrite> writes, std::span<const std::string> keysToCreate) {
  if (file_.empty()) return false;
  // One write without a key or name refuses the whole batch before the disk is touched.
  for (const SettingWrite& w : writes) {
    if (NormalizeKeyPath(w.key).empty() || w.name.empty()) return false;
  }
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return false;

  // The lock spans loading and replacing; otherwise two programs could load the same file, and the
  // later one would undo the other's change.
  FolderLock lock(file_);
  if (!lock.Held()) return false;
  LoadedFile current = LoadFile(file_);
  // A file we cannot read may still hold values: leave it as it is.
  if (current.state == FileState::Unreadable) return false;
  // LoadFile gave no keys in this state, so the new file holds only this call's changes.
  if (current.state == FileState::Damaged) {
    // Keep the damaged file for inspection; it is replaced by what we write.
    std::filesystem::path kept = file_;
    kept += ".damaged";
    ::rename(file_.c_str(), kept.c_str());
  }

  for (const std::string& key : keysToCreate) current.keys[NormalizeKeyPath(key)];
  // Applied in order, so the last write to the same key and name wins.
  for (const SettingWrite& w : writes) {
    current.keys[NormalizeKeyPath(w.key)].insert_or_assign(w.name, w.value);
  }
  return ReplaceFile(file_, SettingsToJson(current.keys));
}

}  // namespace lumen
