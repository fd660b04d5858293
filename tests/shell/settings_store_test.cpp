/*
 * Exercises a settings store that keeps registry-style keys and typed values in one JSON file,
 * together with the functions that parse, print and locate that file. Each fixture test gets its
 * own temporary folder, and the stores it builds with Store() point at the same path inside it, so
 * the file on disk is the only thing they share. Tests write through one store or plant raw text,
 * then read back through the same or a fresh store and often look at the file itself. The later
 * tests cover damaged content, unusual file types and refused writes, where the store answers with
 * false or an empty result.
 */
#include "shell/settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <thread>

#include "shell/shell_test_support.h"

namespace lumen {
namespace {

using testing_support::ReadTextFile;
using testing_support::TempDir;
using testing_support::WriteTextFile;

// Ends in a backslash, which the store drops: the key is stored under NormalizeKeyPath(kKey),
// without it. Lookups work with or without the trailing separator.
constexpr std::string_view kKey = "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\";

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The lumen-scene folder does not exist when a test starts, because TempDir creates only its own
  // root. The first successful write therefore also has to create the parent folder.
  std::filesystem::path File() const { return dir_.Path() / "lumen-scene" / "settings.json"; }
  // Builds a new store on each call. Two calls in one test stand for two independent users of the
  // same file.
  SettingsStore Store() const { return SettingsStore(File()); }

  // GoogleTest builds a new fixture for each test, so no settings file leaks from one test into
  // the next.
  TempDir dir_;
};

TEST_F(SettingsStoreTest, MissingFileReadsAsEmpty) {
  SettingsStore store = Store();
  EXPECT_FALSE(store.Read(kKey, "Width").has_value());
  EXPECT_FALSE(store.ReadDword(kKey, "Width").has_value());
  EXPECT_FALSE(store.KeyExists(kKey));
  EXPECT_TRUE(store.ReadAll().empty());
  EXPECT_FALSE(std::filesystem::exists(File()));  // reading creates nothing
}

TEST_F(SettingsStoreTest, ValuesOfEveryTypeSurviveAFreshStore) {
  const std::vector<uint8_t> id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  {
    // The writing store goes out of scope before the reading one is built, so the values below can
    // come only from the file.
    SettingsStore store = Store();
    ASSERT_TRUE(store.Write(kKey, "\"SoundVolume\"", uint32_t{80}));
    ASSERT_TRUE(store.Write(kKey, "Path", std::string("C://")));
    ASSERT_TRUE(store.Write(JoinKeyPath(kKey, "Screen 1"), "Adapter ID", id));
    // The largest 32-bit value shows that numbers pass through JSON without turning negative or
    // losing digits.
    ASSERT_TRUE(store.Write(kKey, "Max", uint32_t{0xFFFFFFFF}));
  }
  SettingsStore store = Store();
  // Comparing an optional with a plain value is false when the optional is empty, so these lines
  // check presence and value at once.
  EXPECT_EQ(store.ReadDword(kKey, "\"SoundVolume\""), 80u);
  EXPECT_EQ(store.Read(kKey, "Path"), SettingValue(std::string("C://")));
  EXPECT_EQ(store.ReadBinary(JoinKeyPath(kKey, "Screen 1"), "Adapter ID"), id);
  EXPECT_EQ(store.ReadDword(kKey, "Max"), 0xFFFFFFFFu);
  // Typed reads do not convert.
  EXPECT_FALSE(store.ReadDword(kKey, "Path").has_value());
  EXPECT_FALSE(store.ReadBinary(kKey, "\"SoundVolume\"").has_value());
}

TEST_F(SettingsStoreTest, QuoteCharactersArePartOfTheName) {
  SettingsStore store = Store();
  ASSERT_TRUE(store.Write(kKey, "\"SoundVolume\"", uint32_t{10}));
  ASSERT_TRUE(store.Write(kKey, "MuteSound", uint32_t{1}));
  EXPECT_FALSE(store.ReadDword(kKey, "SoundVolume").has_value());
  EXPECT_FALSE(store.ReadDword(kKey, "\"MuteSound\"").has_value());
  EXPECT_EQ(store.ReadDword(kKey, "\"SoundVolume\""), 10u);
  // The file names the saver's volume plainly; a name it does not know keeps its quotes.
  ASSERT_TRUE(store.Write("Other", "\"Odd\"", uint32_t{3}));
  const std::string text = ReadTextFile(File());
  EXPECT_NE(text.find("\"volume\": 10"), std::string::npos) << text;
  // The expected file text is "\"Odd\"": the outer quotes delimit the JSON string, and the escaped
  // inner ones belong to the name.
  EXPECT_NE(text.find("\"\\\"Odd\\\"\""), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, NamesAndKeysCompareWithoutCase) {
  SettingsStore store = Store();
  ASSERT_TRUE(store.Write("Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\Screen 1", "Width", uint32_t{800}));
  EXPECT_EQ(store.ReadDword("SOFTWARE\\brightmoor\\lumen scene studio\\screensaver\\screen 1\\", "WIDTH"), 800u);
  // Key and name differ from the first write only in case, so this must find the existing entry
  // instead of adding a second one.
  ASSERT_TRUE(store.Write("software\\BRIGHTMOOR\\Lumen Scene Studio\\Screensaver\\SCREEN 1", "width", uint32_t{1024}));
  SettingKeys all = store.ReadAll();
  ASSERT_EQ(all.size(), 1u);
  // The first spelling is kept; the value is replaced, not duplicated.
  EXPECT_EQ(all.begin()->first, "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\Screen 1");
  ASSERT_EQ(all.begin()->second.size(), 1u);
  EXPECT_EQ(all.begin()->second.begin()->first, "Width");
  EXPECT_EQ(store.ReadDword(kKey, "Width"), std::nullopt);  // values belong to their own key only
}

TEST_F(SettingsStoreTest, WritesKeepValuesOthersWrote) {
  // Both stores exist before either writes. If a store kept the content it saw when it was built
  // and wrote that back, it would wipe out the other's value.
  SettingsStore first = Store();
  SettingsStore second = Store();
  ASSERT_TRUE(first.Write(kKey, "A", uint32_t{1}));
  ASSERT_TRUE(second.Write(kKey, "B", uint32_t{2}));
  // Someone edits the file by hand between two writes.
  std::string text = ReadTextFile(File());
  auto keys = ParseSettingsJson(text);
  ASSERT_TRUE(keys.has_value());
  (*keys)["Other\\Key"].insert_or_assign("C", uint32_t{3});
  WriteTextFile(File(), SettingsToJson(*keys));
  // C was added behind this store's back after its last write. It survives only if each write
  // reads the file again and changes just its own value.
  ASSERT_TRUE(first.Write(kKey, "A", uint32_t{10}));

  SettingsStore reader = Store();
  EXPECT_EQ(reader.ReadDword(kKey, "A"), 10u);
  EXPECT_EQ(reader.ReadDword(kKey, "B"), 2u);
  EXPECT_EQ(reader.ReadDword("Other\\Key", "C"), 3u);
}

TEST_F(SettingsStoreTest, WritesLeaveNoTemporaryOrLockFilesAndStayPrivate) {
  SettingsStore store = Store();
  // Repeated writes of one value go through the create and the replace path, and any leftover
  // helper file would show up in the folder listing below.
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(store.Write(kKey, "N", i));
  for (const auto& entry : std::filesystem::directory_iterator(File().parent_path())) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(name, "settings.json");
  }
  struct stat info {};
  ASSERT_EQ(::stat(File().c_str(), &info), 0);
  // The mask drops the file type bits from st_mode. What remains must be read and write for the
  // owner and nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, ConcurrentWritersLoseNothing) {
  constexpr int kWritesPerThread = 20;
  // Each thread builds its own store, so no object in memory can coordinate them. Reading,
  // changing and replacing the file must be exclusive between separate stores.
  auto writer = [this](const char* prefix) {
    SettingsStore store = Store();
    for (int i = 0; i < kWritesPerThread; ++i) {
      EXPECT_TRUE(store.Write(kKey, std::string(prefix) + std::to_string(i), static_cast<uint32_t>(i)));
    }
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  SettingKeys all = Store().ReadAll();
  ASSERT_EQ(all.size(), 1u);
  // The names a0 to a19 and b0 to b19 do not overlap, so 2 * 20 = 40 values must remain. An update
  // lost between the threads would lower the count.
  EXPECT_EQ(all.begin()->second.size(), 2u * kWritesPerThread);
}

TEST_F(SettingsStoreTest, BatchWritesAreAllOrNothing) {
  SettingsStore store = Store();
  const SettingWrite good[] = {{std::string(kKey), "A", uint32_t{1}}, {"Other", "B", std::string("x")}};
  ASSERT_TRUE(store.Write(good));
  EXPECT_EQ(store.ReadDword(kKey, "A"), 1u);
  EXPECT_EQ(store.Read("Other", "B"), SettingValue(std::string("x")));

  // The first entry is valid and the second has an empty name. The whole batch must be refused, so
  // A stays 1 and does not become 2.
  const SettingWrite bad[] = {{std::string(kKey), "A", uint32_t{2}}, {std::string(kKey), "", uint32_t{3}}};
  EXPECT_FALSE(store.Write(bad));
  // The key consists only of separators and normalises to an empty path, which cannot hold a
  // value.
  const SettingWrite noKey[] = {{"\\\\", "A", uint32_t{2}}};
  EXPECT_FALSE(store.Write(noKey));
  EXPECT_EQ(store.ReadDword(kKey, "A"), 1u);
}

TEST_F(SettingsStoreTest, KeysExistWhenCreatedOrWrittenBelow) {
  SettingsStore store = Store();
  ASSERT_TRUE(store.CreateKey(kKey));
  EXPECT_TRUE(store.KeyExists(kKey));
  EXPECT_TRUE(store.KeyExists("software\\brightmoor\\lumen scene studio\\screensaver"));
  EXPECT_TRUE(store.ReadAll().count(NormalizeKeyPath(kKey)));  // stored as an empty key

  // Only Gamma is written, yet Alpha and Alpha\Beta count as existing because a stored key lies
  // below them.
  ASSERT_TRUE(store.Write("Alpha\\Beta\\Gamma", "V", uint32_t{1}));
  EXPECT_TRUE(store.KeyExists("Alpha"));
  EXPECT_TRUE(store.KeyExists("alpha\\BETA"));
  // Matching goes by whole path components: Alph is a prefix of the text Alpha but names no key.
  // The same holds for Alpha\Bet.
  EXPECT_FALSE(store.KeyExists("Alph"));
  EXPECT_FALSE(store.KeyExists("Alpha\\Bet"));
  EXPECT_FALSE(store.KeyExists("Alpha\\Beta\\Gamma\\Delta"));
  EXPECT_FALSE(store.KeyExists(""));
}

TEST_F(SettingsStoreTest, CreatingAnExistingKeyDoesNotRewriteTheFile) {
  SettingsStore store = Store();
  ASSERT_TRUE(store.Write(kKey, "A", uint32_t{1}));
  struct stat before {};
  ASSERT_EQ(::stat(File().c_str(), &before), 0);
  // The spelling differs in case and has a trailing separator, so the store must compare
  // normalised paths to see that there is nothing to create.
  EXPECT_TRUE(store.CreateKey("software\\brightmoor\\lumen scene studio\\screensaver\\"));
  struct stat after {};
  ASSERT_EQ(::stat(File().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // a rewrite would have renamed a new file over it
}

TEST_F(SettingsStoreTest, DamagedFilesReadAsEmptyAndAreReplacedOnWrite) {
  // Each text must be refused as a whole. The binary case passes its length because the string
  // starts with a zero byte, where a plain C string would end. The deep nesting could exhaust the
  // stack of a parser that recurses without a limit. The last case is well-formed JSON whose one
  // value already fills the size limit, so the text around it takes the file over.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut", "{\"keys\": {\"A\": {\"x\": 1"},
      {"not json", "this is not json"},
      {"array", "[1, 2, 3]"},
      {"keys not an object", "{\"keys\": 5}"},
      {"binary", std::string("\0\xff\xfe{\x01", 5)},
      {"invalid utf-8 in a name", "{\"keys\": {\"A\": {\"\xc3\x28\": 1}}}"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
      {"too large", "{\"keys\": {\"A\": {\"x\": \"" + std::string(kMaxSettingsFileBytes, 'a') + "\"}}}"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    WriteTextFile(File(), text);
    SettingsStore store = Store();
    EXPECT_TRUE(store.ReadAll().empty());
    EXPECT_FALSE(store.Read("A", "x").has_value());
    EXPECT_FALSE(store.KeyExists("A"));

    // Damaged content does not block a write: the old file is set aside under another name and a
    // new one takes its place.
    ASSERT_TRUE(store.Write(kKey, "Width", uint32_t{640}));
    EXPECT_EQ(store.ReadDword(kKey, "Width"), 640u);
    std::filesystem::path kept = File();
    // Operator += extends the file name itself, giving settings.json.damaged, where /= would add a
    // path component.
    kept += ".damaged";
    EXPECT_EQ(ReadTextFile(kept), text);  // kept for inspection
    // Both files go, so the next case cannot pass on what this one left behind.
    std::filesystem::remove(kept);
    std::filesystem::remove(File());
  }
}

TEST_F(SettingsStoreTest, ValuesOfUnknownFormAreSkipped) {
  WriteTextFile(File(), R"({"keys": {"K\\": {
      "a": 1, "b": -1, "c": 1.5, "d": 4294967296, "e": "text", "f": {"hex": "zz"},
      "g": {"hex": "0A0b"}, "h": [1], "i": null, "j": true, "k": {"hex": "abc"},
      "l": {"hex": "00", "extra": 1}, "m": 4294967295},
    "Bad": 7, "": {"z": 1}},
    "other": "ignored"})");
  SettingKeys all = Store().ReadAll();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_TRUE(all.count("K"));
  const SettingValues& values = all["K"];
  // Left over are a, e, g and m. One bad value does not cost its neighbours.
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(values.at("a"), SettingValue(uint32_t{1}));
  EXPECT_EQ(values.at("e"), SettingValue(std::string("text")));
  EXPECT_EQ(values.at("g"), SettingValue(std::vector<uint8_t>{0x0a, 0x0b}));
  EXPECT_EQ(values.at("m"), SettingValue(uint32_t{0xFFFFFFFF}));
}

TEST_F(SettingsStoreTest, AFolderInPlaceOfTheFileIsUnreadableAndNeverReplaced) {
  // Creates a folder that carries the settings file's own name.
  std::filesystem::create_directories(File());
  SettingsStore store = Store();
  EXPECT_TRUE(store.ReadAll().empty());
  // Unlike damaged text, something that cannot be read as a file is not moved aside; the write is
  // refused.
  EXPECT_FALSE(store.Write(kKey, "A", uint32_t{1}));
  EXPECT_TRUE(std::filesystem::is_directory(File()));
}

// Things planted where the store reads and writes: a FIFO in place of the
// file is read as unreadable at once (never waiting for a writer) and never
// replaced; a link where earlier versions kept their lock file is left alone,
// its target never created; a link in place of the file itself is replaced,
// its target untouched.
TEST_F(SettingsStoreTest, PlantedFifosAndLinksAreNeitherFollowedNorWaitedOn) {
  std::filesystem::create_directories(File().parent_path());
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  {
    SettingsStore store = Store();
    // A normal open of a FIFO for reading waits until a writer appears, so a store that did so
    // would hang the test here.
    EXPECT_TRUE(store.ReadAll().empty());
    EXPECT_FALSE(store.Read(kKey, "A").has_value());
    EXPECT_FALSE(store.Write(kKey, "A", uint32_t{1}));
    struct stat info {};
    // Calling stat looks at the entry without opening it, so this check cannot block either.
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  std::filesystem::remove(File());

  const auto lockTarget = dir_.Path() / "lock-target";
  std::filesystem::path lockFile = File();
  lockFile += ".lock";
  std::filesystem::remove(lockFile);
  // The link dangles: its target does not exist. Opening the link with permission to create would
  // bring the target into being, which the check below would notice.
  std::filesystem::create_symlink(lockTarget, lockFile);
  EXPECT_TRUE(Store().Write(kKey, "A", uint32_t{1}));
  EXPECT_FALSE(std::filesystem::exists(lockTarget)) << "the lock link's target was created";
  std::filesystem::remove(lockFile);
  std::filesystem::remove(File());

  const auto fileTarget = dir_.Path() / "file-target";
  WriteTextFile(fileTarget, "precious");
  // Writing through the link would overwrite "precious". Renaming a finished file over the path
  // replaces the link itself.
  std::filesystem::create_symlink(fileTarget, File());
  EXPECT_TRUE(Store().Write(kKey, "A", uint32_t{1}));
  EXPECT_EQ(ReadTextFile(fileTarget), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(File()));
  EXPECT_EQ(Store().ReadDword(kKey, "A"), 1u);
}

TEST_F(SettingsStoreTest, UnwritableLocationsFailQuietly) {
  // A regular file stands where a parent folder would have to be, so creating the folders below it
  // fails, even for root.
  WriteTextFile(dir_.Path() / "plain", "x");
  SettingsStore blocked(dir_.Path() / "plain" / "lumen-scene" / "settings.json");
  EXPECT_FALSE(blocked.Write(kKey, "A", uint32_t{1}));
  EXPECT_FALSE(blocked.CreateKey(kKey));
  EXPECT_FALSE(blocked.Read(kKey, "A").has_value());

  // An empty path gives the store no file at all: writes fail and reads find nothing.
  SettingsStore nowhere{std::filesystem::path()};
  EXPECT_FALSE(nowhere.Write(kKey, "A", uint32_t{1}));
  EXPECT_FALSE(nowhere.Read(kKey, "A").has_value());
  EXPECT_TRUE(nowhere.ReadAll().empty());
}

TEST(SettingsJson, RoundTripKeepsNamesWithQuotesAndBackslashes) {
  SettingKeys keys;
  keys["Software\\Brightmoor\\Lumen Scene Studio\\Screensaver"].insert_or_assign("\"PicPos\"", uint32_t{1});
  keys["Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\Screen 2"].insert_or_assign(
      "Adapter ID", std::vector<uint8_t>{0, 255, 16});
  // Indexing alone creates the key with no values. It must survive the round trip, since a created
  // key exists even when empty.
  keys["Empty"];
  // A line break, quotes and a backslash all need escaping in JSON, in values as well as in names.
  keys["X"].insert_or_assign("s", std::string("line\nwith \"quotes\" and \\"));
  auto parsed = ParseSettingsJson(SettingsToJson(keys));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, keys);
}

TEST(SettingsJson, AnObjectWithoutKeysIsAnEmptyStore) {
  auto parsed = ParseSettingsJson("{}");
  // An object without any group is valid, so the result is present and empty, not missing.
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->empty());
}

TEST(SettingsPaths, NormalizeKeyPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\", "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver"},
      {"\\A\\\\B\\", "A\\B"},
      {"A", "A"},
      {"", ""},
      {"\\\\\\", ""},
      {" A \\ B ", " A \\ B "},  // blanks are part of names
  };
  for (auto [in, out] : cases) EXPECT_EQ(NormalizeKeyPath(in), out) << in;
  // The parent already ends in a separator, and the joined path must still have just one there.
  EXPECT_EQ(JoinKeyPath("Software\\X\\", "Screen 1"), "Software\\X\\Screen 1");
}

TEST(SettingsPaths, DefaultFileFollowsTheXdgRules) {
  struct PathCase {
    const char* xdg;
    const char* home;
    std::optional<std::filesystem::path> expected;
  };
  // The first argument counts only when it is an absolute path; unset, empty or relative, it gives
  // way to .config under the home folder. Without a usable home either, there is no file to name.
  const PathCase cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/lumen-scene/settings.json"},
      {nullptr, "/home/u", "/home/u/.config/lumen-scene/settings.json"},
      {"", "/home/u", "/home/u/.config/lumen-scene/settings.json"},
      {"relative/cfg", "/home/u", "/home/u/.config/lumen-scene/settings.json"},
      {"/x/cfg", nullptr, "/x/cfg/lumen-scene/settings.json"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const PathCase& c : cases) {
    // The conditional keeps a null pointer from reaching the std::string constructor, which does
    // not accept one.
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(DefaultSettingsFile(c.xdg, c.home), c.expected);
  }
}

// The file names the saver's own settings plainly; what it does not know by
// name keeps its key path under "other". Everything reads back as written.
TEST_F(SettingsStoreTest, TheFileUsesPlainNames) {
  const std::string screen1 = JoinKeyPath(kKey, "Screen 1");
  const std::vector<uint8_t> id(16, 7);
  SettingsStore store = Store();
  // "Pictures Folder" belongs to the saver's key but has no plain name, so it ends up under
  // "other" just like the value of an unrelated key.
  const SettingWrite writes[] = {
      {std::string(kKey), "\"SoundVolume\"", uint32_t{80}},
      {std::string(kKey), "\"MuteSound\"", uint32_t{1}},
      {std::string(kKey), "\"PicPos\"", uint32_t{2}},
      {std::string(kKey), "AllScreensSame", uint32_t{0}},
      {screen1, "Width", uint32_t{640}},
      {screen1, "Adapter ID", id},
      {std::string(kKey), "Pictures Folder", std::string("/home/u/Pictures")},
      {"Other\\Key", "C", uint32_t{3}},
  };
  ASSERT_TRUE(store.Write(writes));
  ASSERT_TRUE(store.CreateKey(JoinKeyPath(kKey, "Screen 2")));
  const std::string text = ReadTextFile(File());
  for (const char* part : {"\"sound\"", "\"volume\": 80", "\"mute\": 1", "\"pictures\"", "\"position\": 2",
                           "\"display\"", "\"allScreensSame\": 0", "\"screen1\"", "\"width\": 640", "\"adapterId\"",
                           "\"screen2\": {}", "\"other\"", "\"Other\\\\Key\"", "\"Pictures Folder\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  }
  // The saver's key path may still appear under "other" because of "Pictures Folder". The long
  // pattern therefore forbids it only when directly followed by a value that has a plain name.
  for (const char* registryName : {"SoundVolume", "\\\"", "Software\\\\Brightmoor\\\\Lumen Scene Studio\\\\Screensaver\": {\n      \"AllScreens"}) {
    EXPECT_EQ(text.find(registryName), std::string::npos) << registryName << " in\n" << text;
  }
  SettingsStore reader = Store();
  for (const SettingWrite& w : writes) EXPECT_EQ(reader.Read(w.key, w.name), w.value) << w.key << " " << w.name;
  EXPECT_TRUE(reader.KeyExists(JoinKeyPath(kKey, "Screen 2")));
  EXPECT_FALSE(reader.KeyExists(JoinKeyPath(kKey, "Screen 3")));
}

// A file in the layout of earlier versions is read as it is; nothing is
// written until a value is, and then the whole file moves to the plain layout.
TEST_F(SettingsStoreTest, TheOldLayoutIsReadOnceAndRewrittenPlainly) {
  WriteTextFile(File(), R"({"keys": {
      "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\": {"\"SoundVolume\"": 30, "\"PicPos\"": 1},
      "Software\\Brightmoor\\Lumen Scene Studio\\Screensaver\\Screen 1": {"Height": 480}}})");
  const std::string before = ReadTextFile(File());
  SettingsStore store = Store();
  EXPECT_EQ(store.ReadDword(kKey, "\"SoundVolume\""), 30u);
  EXPECT_EQ(store.ReadDword(JoinKeyPath(kKey, "Screen 1"), "Height"), 480u);
  EXPECT_EQ(ReadTextFile(File()), before);  // reading writes nothing

  // Writing one value converts the whole file: "keys" disappears, and the volume and height from
  // the old layout return under plain names.
  ASSERT_TRUE(store.Write(kKey, "\"MuteSound\"", uint32_t{1}));
  const std::string after = ReadTextFile(File());
  EXPECT_EQ(after.find("\"keys\""), std::string::npos) << after;
  EXPECT_NE(after.find("\"volume\": 30"), std::string::npos) << after;
  EXPECT_NE(after.find("\"height\": 480"), std::string::npos) << after;
  EXPECT_EQ(store.ReadDword(kKey, "\"PicPos\""), 1u);
  EXPECT_EQ(store.ReadDword(kKey, "\"MuteSound\""), 1u);
}

// The plain layout's own damage: a group of the wrong kind, a value of an
// unknown form, a screen without a number. What can be read is read.
TEST_F(SettingsStoreTest, DamageInThePlainLayoutLosesOnlyWhatIsDamaged) {
  // Only "mute" and "screen2" give usable settings. "pictures" is not a group, "screen" has no
  // number, "screen01" has a leading zero and "screenX" has no digits.
  WriteTextFile(File(), R"({"sound": {"volume": "loud", "mute": 1}, "pictures": 7,
      "display": {"screen": {"width": 1}, "screen01": {"width": 2}, "screen2": {"width": 800}, "screenX": 5}})");
  SettingsStore store = Store();
  EXPECT_FALSE(store.ReadDword(kKey, "\"SoundVolume\"").has_value());
  EXPECT_EQ(store.ReadDword(kKey, "\"MuteSound\""), 1u);
  EXPECT_FALSE(store.Read(kKey, "\"PicPos\"").has_value());
  EXPECT_EQ(store.ReadDword(JoinKeyPath(kKey, "Screen 2"), "Width"), 800u);
  SettingKeys all = store.ReadAll();
  EXPECT_EQ(all.size(), 2u);  // the saver's key and Screen 2

  WriteTextFile(File(), R"({"other": 5})");
  EXPECT_TRUE(Store().ReadAll().empty());
}

// A folder the user cannot write to: reading works, a write fails and
// leaves the file as it was. Root writes anywhere, so as root the check runs
// in a child process that has become an ordinary user owning the folder.
TEST_F(SettingsStoreTest, AReadOnlyFolderRefusesWritesAndKeepsTheFile) {
  {
    SettingsStore store = Store();
    ASSERT_TRUE(store.Write(kKey, "\"SoundVolume\"", uint32_t{40}));
  }
  const std::string before = ReadTextFile(File());
  const auto folder = File().parent_path();
  // 0 when the store behaved; otherwise a bit for each thing that went wrong.
  auto check = [&]() {
    SettingsStore store = Store();
    int faults = 0;
    if (store.ReadDword(kKey, "\"SoundVolume\"") != 40u) faults |= 1;
    if (store.Write(kKey, "\"SoundVolume\"", uint32_t{90})) faults |= 2;
    if (ReadTextFile(File()) != before) faults |= 4;
    // Counts the folder's entries, where settings.json should be the only one.
    if (std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()) != 1)
      faults |= 8;  // a temporary or lock file was left
    return faults;
  };
  // Read and execute let the owner list the folder and open its file, but not create, rename or
  // delete entries in it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  int faults = 0;
  if (::geteuid() != 0) {
    faults = check();
  } else {
    constexpr uid_t kNobody = 65534;
    // The temporary folder is open to its owner alone and the file has mode 0600, so the child
    // could reach neither without owning them.
    for (const auto& path : {dir_.Path(), folder.parent_path(), folder, File()})
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group must change first, because after setuid the process may no longer change it.
      // _exit skips destructors, so the child does not delete the temporary folder the parent
      // still uses. The code 100 cannot be mistaken for a result of check(), whose bits add up to
      // 15 at most.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
      ::_exit(check());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has meaning only if the child ended normally and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "could not become an ordinary user";
    faults = WEXITSTATUS(status);
  }
  // Write permission comes back before the result is checked, so that TempDir can delete the file
  // inside the folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(faults, 0) << "1: not read, 2: written, 4: file changed, 8: files left";
}

}  // namespace
}  // namespace lumen
