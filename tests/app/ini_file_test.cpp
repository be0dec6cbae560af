/*
 * Tests for the INI layer. A TIniFile reads and writes values in named sections and matches names
 * without letter case. It returns the caller's default for anything missing, unparsable or
 * damaged, and it refuses names or values that would break the line format. Writes keep comments,
 * line endings, a byte order mark and unknown lines. A failed write leaves the old file and no
 * stray temporary behind. Further tests cover exclusive creation, writing through a symbolic link,
 * comma-separated value lists, and a randomized check that TIniDocument's Parse, SetValue and Text
 * round trip without touching other entries.
 */
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "app/atomic_file.h"
#include "app/ini_file.h"
#include "app/value_list.h"
#include "app_test_support.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using test::FileText;
using test::WriteText;

// The names of the temporary folder's entries.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted so that the comparison with an expected list does not depend on directory iteration
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(IniFile, NamesAreComparedWithoutLetterCase) {
  fixture::TTempDir dir;
  const TIniFile ini(dir.File("settings.ini"));
  ASSERT_TRUE(ini.WriteString("settings", "snapOutPutDir", "/a"));
  ASSERT_TRUE(ini.WriteInteger("Settings", "priority", 2));
  ASSERT_TRUE(ini.WriteString("formatInfo104", "parazoom", "pan"));
  EXPECT_EQ(ini.ReadString("SETTINGS", "SnapOutPutDir", "x"), "/a");
  EXPECT_EQ(ini.ReadInteger("settings", "Priority", 1), 2);
  EXPECT_EQ(ini.ReadString("FORMATINFO104", "paraZoom", "full"), "pan");
  // A second write of a differently spelt name replaces the one entry.
  ASSERT_TRUE(ini.WriteString("SETTINGS", "SNAPOUTPUTDIR", "/b"));
  // The first spelling of each name stays in the file and only the value changes. The "Settings"
  // write joined the "settings" section. Sections are separated by one blank line, and the file
  // ends with a newline.
  EXPECT_EQ(FileText(ini.FileName()),
            "[settings]\nsnapOutPutDir=/b\npriority=2\n\n[formatInfo104]\nparazoom=pan\n");
}

TEST(IniFile, MissingFileSectionOrKeyReadsTheDefault) {
  fixture::TTempDir dir;
  const TIniFile missing(dir.File("none.ini"));
  // Each read of a missing file returns its default as given.
  EXPECT_EQ(missing.ReadString("settings", "FormatName", "iPod Video MPEG-4"), "iPod Video MPEG-4");
  EXPECT_EQ(missing.ReadInteger("settings", "volume", 0), 0);
  EXPECT_TRUE(missing.ReadBool("lstformat", "3", true));
  EXPECT_FALSE(missing.SectionExists("settings"));
  EXPECT_FALSE(std::filesystem::exists(missing.FileName()));  // reading creates nothing

  WriteText(dir.File("some.ini"), "[settings]\nmute=1\n");
  const TIniFile some(dir.File("some.ini"));
  EXPECT_EQ(some.ReadString("settings", "skinIndex", "0"), "0");
  // A key counts only in its own section.
  EXPECT_EQ(some.ReadString("other", "mute", "0"), "0");
  EXPECT_TRUE(some.ReadBool("settings", "mute", false));
}

// ReadInteger takes an optional sign and decimal digits, with blanks around them, inside the
// 32-bit int range. Anything else, such as "1.5", "0x10", "+-1", "" or 99999999999, gives the
// default -7. ReadBool gives false only for text reading as 0; for unparsable text its true equals
// the default, so this table cannot tell the two apart.
TEST(IniFile, IntegersAndBooleans) {
  fixture::TTempDir dir;
  const TIniFile ini(dir.File("values.ini"));
  struct TCase {
    const char* text;
    int integer;   // read with default -7
    bool boolean;  // read with default true
  };
  // -2147483648 is the smallest int and is accepted. The expected value is written as -2147483647
  // - 1 because the literal 2147483648 does not fit in an int.
  const TCase cases[] = {
      {"12", 12, true},
      {"-3", -3, true},
      {"+4", 4, true},
      {" 5 ", 5, true},
      {"0", 0, false},
      {"200", 200, true},
      {"1.5", -7, true},
      {"abc", -7, true},
      {"12abc", -7, true},
      {"", -7, true},
      {"0x10", -7, true},
      {"99999999999", -7, true},
      {"-2147483648", -2147483647 - 1, true},
      {"+-1", -7, true},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(ini.WriteString("s", "k", c.text));
    EXPECT_EQ(ini.ReadInteger("s", "k", -7), c.integer) << c.text;
    EXPECT_EQ(ini.ReadBool("s", "k", true), c.boolean) << c.text;
  }
  // WriteBool stores "1" and "0", which ReadInteger and ReadBool then parse.
  ASSERT_TRUE(ini.WriteBool("s", "b", true));
  EXPECT_EQ(ini.ReadString("s", "b", ""), "1");
  ASSERT_TRUE(ini.WriteBool("s", "b", false));
  EXPECT_EQ(ini.ReadString("s", "b", ""), "0");
  EXPECT_FALSE(ini.ReadBool("s", "b", true));
}

// The text has a UTF-8 byte order mark, CRLF line endings, comments, a blank line, a line that is
// no key, and a last line without a line ending.
TEST(IniFile, WritesKeepTheRestOfTheFile) {
  fixture::TTempDir dir;
  const std::string path = dir.File("kept.ini");
  WriteText(path,
            "\xEF\xBB\xBF; comment\r\n[a]\r\nx = 1\r\n\r\n; about b\r\n[b]\r\nnot a key\r\ny=2");
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("a", "x", ""), "1");
  ASSERT_TRUE(ini.WriteString("a", "z", "3"));  // a new key goes after the last key of a
  ASSERT_TRUE(ini.WriteString("b", "Y", "4"));  // an existing key keeps its place
  ASSERT_TRUE(ini.WriteString("c", "w", "5"));  // a new section goes to the end
  // Added lines reuse CRLF, and the unterminated last line gains one. Untouched lines such as "x =
  // 1" keep their blanks, and "Y" updates "y" under its old spelling.
  EXPECT_EQ(FileText(path),
            "\xEF\xBB\xBF; comment\r\n[a]\r\nx = 1\r\nz=3\r\n\r\n; about b\r\n[b]\r\nnot a key\r\n"
            "y=4\r\n\r\n[c]\r\nw=5\r\n");
}

// Leading and trailing blanks, quotes, "=", brackets and a leading ";" must all come back exactly,
// whatever form they take in the file.
TEST(IniFile, ValuesComeBackAsWritten) {
  fixture::TTempDir dir;
  const TIniFile ini(dir.File("values.ini"));
  const char* values[] = {"",          " leading", "trailing ",       "\"quoted\"",      "a\"b",
                          "\"",        "x=y=z",    "[not a section]", "; not a comment", "ü\tß",
                          "pcm_mulaw "};
  for (const char* value : values) {
    ASSERT_TRUE(ini.WriteString("s", "k", value)) << value;
    EXPECT_EQ(ini.ReadString("s", "k", "default"), value);
  }
  // Hand-edited files: blanks around names and values do not count.
  WriteText(ini.FileName(), "  [ s ]  \n  k  =  v w  \n");
  EXPECT_EQ(ini.ReadString("s", "k", ""), "v w");
}

// Refused names are an empty or blank section, a section holding "]" or a line break, an empty
// key, and a key holding "=", a leading "[" or ";", or a CR. Each refusal returns false, and the
// comparison below shows that none of them changed a byte of the file.
TEST(IniFile, NamesAndValuesThatWouldBreakTheFileAreRefused) {
  fixture::TTempDir dir;
  const TIniFile ini(dir.File("refused.ini"));
  ASSERT_TRUE(ini.WriteString("s", "k", "old"));
  const std::string before = FileText(ini.FileName());
  const std::pair<const char*, const char*> names[] = {
      {"", "k"},   {"s]", "k"}, {"s\n", "k"}, {"s", ""},   {"s", "a=b"},
      {"s", "[k"}, {"s", ";k"}, {"s", "k\r"}, {"  ", "k"},
  };
  for (auto [section, key] : names)
    EXPECT_FALSE(ini.WriteString(section, key, "v")) << section << "/" << key;
  EXPECT_FALSE(ini.WriteString("s", "k", "line\nbreak"));
  EXPECT_FALSE(ini.WriteString("s", "k", "line\rbreak"));
  EXPECT_EQ(FileText(ini.FileName()), before);
}

TEST(IniFile, DamagedOrUnreadableFilesReadAsDefaults) {
  fixture::TTempDir dir;
  const std::string damaged = dir.File("damaged.ini");
  WriteText(damaged,
            std::string("\x00\xff\xfe[settings\n=x\n\x01volume=7\n[settings]]\nmute=1", 44));
  const TIniFile ini(damaged);
  // Neither the unclosed "[settings" header nor the volume line behind it yields a settings value,
  // so the default 64 comes back.
  EXPECT_EQ(ini.ReadInteger("settings", "volume", 64), 64);
  // An empty key is never found, whatever lines such as "=x" hold.
  EXPECT_EQ(ini.ReadString("settings", "", "d"), "d");
  EXPECT_TRUE(ini.ReadBool("settings", "mute", false));  // the name ends at the first "]"
  // A write keeps the damaged lines as they were.
  ASSERT_TRUE(ini.WriteInteger("settings", "volume", 9));
  EXPECT_EQ(ini.ReadInteger("settings", "volume", 64), 9);
  // Length 3 again, because the pattern starts with a NUL.
  EXPECT_NE(FileText(damaged).find(std::string("\x00\xff\xfe", 3)), std::string::npos);

  // A folder in place of the file reads as empty, and a write must not replace it.
  const std::string folder = dir.File("folder.ini");
  std::filesystem::create_directory(folder);
  const TIniFile notAFile(folder);
  EXPECT_EQ(notAFile.ReadString("settings", "OutPutDir", "d"), "d");
  EXPECT_FALSE(notAFile.WriteString("settings", "OutPutDir", "/x"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// ReplaceFileContents takes a callback that runs before the rename. Its false return makes the
// call fail with an error message, leaving the old content and the folder as they were.
TEST(IniFile, AWriteInterruptedBeforeTheRenameLeavesTheOldFile) {
  fixture::TTempDir dir;
  const std::string path = dir.File("settings.ini");
  WriteText(path, "[settings]\nvolume=10\n");
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  std::string error;
  bool called = false;
  EXPECT_FALSE(ReplaceFileContents(path, "[settings]\nvolume=", &error, [&] {
    called = true;
    return false;
  }));
  EXPECT_TRUE(called);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FileText(path), "[settings]\nvolume=10\n");
  // Listing the folder shows that the temporary copy was removed as well.
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"settings.ini"});

  // A completed replacement keeps the file's permission bits.
  ASSERT_TRUE(ReplaceFileContents(path, "[settings]\nvolume=11\n", &error));
  EXPECT_EQ(FileText(path), "[settings]\nvolume=11\n");
  // The 0640 mode set above must survive the replacement.
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"settings.ini"});
}

// Lowers the file size limit (a full disk, also for root) for the scope of a test.
class TFileSizeLimit {
 public:
  // Ignoring SIGXFSZ matters because its default action ends the process when a write passes the
  // limit.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    // Only the soft limit is lowered; the hard limit stays, so the destructor may raise it again.
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Not copyable, so exactly one object restores the saved limit and handler.
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  // The limit and SIGXFSZ handler in force before the constructor, restored by the destructor.
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST(IniFile, AFailedTemporaryWriteLeavesTheOldFile) {
  fixture::TTempDir dir;
  const TIniFile ini(dir.File("settings.ini"));
  ASSERT_TRUE(ini.WriteString("settings", "OutPutDir", "/home/user/videoconverter"));
  const std::string before = FileText(ini.FileName());
  {
    // Sixteen bytes above the current size cannot hold a 200-byte value, so writing the new text
    // fails partway.
    TFileSizeLimit limit(before.size() + 16);
    EXPECT_FALSE(ini.WriteString("settings", "OutPutDir", std::string(200, 'x')));
  }
  EXPECT_EQ(FileText(ini.FileName()), before);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"settings.ini"});
}

// A second creation fails with an "already exists" error and keeps the first content, with no
// extra entry left in the folder.
TEST(IniFile, CreatingExclusivelyNeverReplacesAFile) {
  fixture::TTempDir dir;
  const std::string path = dir.File("new.ini");
  std::string error;
  ASSERT_TRUE(CreateFileExclusively(path, "first\n", &error)) << error;
  EXPECT_FALSE(CreateFileExclusively(path, "second\n", &error));
  EXPECT_NE(error.find("already exists"), std::string::npos);
  EXPECT_EQ(FileText(path), "first\n");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"new.ini"});
}

// The link is relative and resolves within the same folder. Afterwards it is still a link, and the
// target holds the new value.
TEST(IniFile, AWriteThroughASymbolicLinkReplacesItsTarget) {
  fixture::TTempDir dir;
  WriteText(dir.File("real.ini"), "[s]\nk=1\n");
  std::filesystem::create_symlink("real.ini", dir.File("link.ini"));
  ASSERT_TRUE(TIniFile(dir.File("link.ini")).WriteString("s", "k", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
  EXPECT_EQ(FileText(dir.File("real.ini")), "[s]\nk=2\n");
}

// Blanks and empty items are kept, including one after a trailing comma. An empty value gives no
// items and is enabled only when emptyIsChoice is set. "null" with the flag set is disabled, while
// "NULL" without it is an ordinary item.
TEST(IniValueList, SplitsAtEveryComma) {
  struct TCase {
    const char* value;
    bool emptyIsChoice;
    bool enabled;
    std::vector<std::string> items;
  };
  const TCase cases[] = {
      {"320x240,640x480,", false, true, {"320x240", "640x480", ""}},
      {"320x240,640x480", true, true, {"320x240", "640x480"}},
      {" a , b", false, true, {" a ", " b"}},
      {",", false, true, {"", ""}},
      {"null", true, false, {}},
      {"NULL", false, true, {"NULL"}},
      {"", true, true, {}},
      {"", false, false, {}},
  };
  for (const TCase& c : cases) {
    const TValueList list = SplitValueList(c.value, c.emptyIsChoice);
    EXPECT_EQ(list.enabled, c.enabled) << c.value;
    EXPECT_EQ(list.items, c.items) << c.value;
  }
}

// Random edits of random INI texts: a written value always reads back, and no other entry
// changes. Runs the parser over arbitrary bytes as well.
TEST(IniDocument, WritesOfRandomTextsKeepEveryOtherEntry) {
  // A fixed seed gives the same texts on each run, so a failure repeats.
  std::mt19937 random(20100615);
  const std::string alphabet = "ab[]=; \t\r\n\"x\xc3\xbc";
  const std::string names[] = {"a", "B", "ab", " a", "x y"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Lengths run from 0 to 79 bytes.
    const int length = int(random() % 80);
    for (int i = 0; i < length; ++i)
      text += random() % 8 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()];
    TIniDocument document = TIniDocument::Parse(text);
    const std::string section = names[random() % std::size(names)];
    const std::string key = names[random() % std::size(names)];
    // The value is a prefix of the text of up to five bytes, so it may hold CR or LF and then has
    // to be refused.
    const std::string value = text.substr(0, random() % 6);
    // Every section's entries as parsed before the write, for comparison afterwards.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> before;
    for (const std::string& name : document.SectionNames())
      before.emplace_back(name, document.SectionValues(name));

    const bool written = document.SetValue(section, key, value);
    // Reparsing Text checks the written text itself, not just the in-memory document.
    const TIniDocument reread = TIniDocument::Parse(document.Text());
    SCOPED_TRACE(::testing::PrintToString(text) + " " + section + "/" + key);
    // With these names, exactly the values holding CR or LF are refused.
    EXPECT_EQ(written, value.find_first_of("\r\n") == std::string::npos);
    if (written) {
      EXPECT_EQ(reread.Value(section, key), value);
    }
    for (const auto& [name, values] : before) {
      for (const auto& [entryKey, entryValue] : values) {
        // The written entry itself is skipped, matched by SameName after TrimBlanks, so section "
        // a" is the same as "a".
        if (SameName(name, TrimBlanks(section)) && SameName(entryKey, TrimBlanks(key)))
          continue;
        EXPECT_EQ(reread.Value(name, entryKey), entryValue) << name << "/" << entryKey;
      }
    }
  }
}

}  // namespace
}  // namespace qiro
