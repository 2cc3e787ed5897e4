/*
 * Checks ReadProfileString and WriteProfileString, which get and set one key of one section in an
 * ini file, against real files on disk. The larger tests walk a table: a case's exact bytes go
 * into a file in a temporary folder, the call runs, and the returned text or the file's new bytes
 * are compared with the expected ones. Several write tests also count the folder's entries, since
 * a write must leave nothing beside its target. Permissions, links and attributes differ by
 * system, so the tests at the end come as a POSIX and a Windows set, of which one is compiled.
 */
#include "common/profile_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// windows.h names one of its own calls so; the one tested here is ours.
#undef WriteProfileString
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <optional>
#include <string>

#include "common/file_system.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"

namespace pelloran {
namespace {

using namespace std::string_literals;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::SameBytes;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr std::size_t kBufferSize = 512;  // what the settings reader passes

// The default is the same in every call, so "default" means that the key was not found, while an
// empty string means that it was found with an empty value.
std::string ReadTheme(const std::string& path) {
    return ReadProfileString(path, "Shared", "Theme", "default", kBufferSize);
}

// Counts the direct entries, files and subfolders alike; directory_iterator leaves out dot and
// dot-dot and does not descend. A folder that cannot be opened throws and so fails the test.
std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder))) ++count;
    return count;
}

struct ReadCase {
    const char* name;
    // A std::string rather than a char pointer, so that a case can hold NUL bytes.
    std::string file;
    std::string expected;
};

TEST(ReadProfileString, FindsTheFirstKeyOfTheFirstSection) {
    // Blanks around a value go, but those inside a pair of quotes stay. The search ends with the
    // first section of the right name, even when the key stands only in a second one. Rows with a
    // NUL inside need the s suffix, as a plain literal would be cut there; "\0"s "5" is written in
    // two pieces because \05 would be read as one octal escape.
    const ReadCase cases[] = {
        {"letter case ignored", "[sHARED]\nTHEME=20\n", "20"},
        {"blanks and tabs around", " \t[ Shared\t]  \n  Theme \t=\t 20 \t\n", "20"},
        {"CR LF line ends", "[Shared]\r\nTheme=20\r\nOther=1\r\n", "20"},
        {"lone CR line ends", "[Shared]\rTheme=20\rOther=1\r", "20"},
        {"no line break at the end", "[Shared]\nTheme=20", "20"},
        {"double quotes removed", "[Shared]\nTheme=\" 20 \"\n", " 20 "},
        {"single quotes removed", "[Shared]\nTheme='20'\n", "20"},
        {"unmatched quotes kept", "[Shared]\nTheme=\"20'\n", "\"20'"},
        {"a lone quote kept", "[Shared]\nTheme=\"\n", "\""},
        {"equals sign inside the value", "[Shared]\nTheme=a=b\n", "a=b"},
        {"empty value is a value", "[Shared]\nTheme=\nTheme=20\n", ""},
        {"first of duplicate keys", "[Shared]\nTheme=20\ntheme=30\n", "20"},
        {"first of duplicate sections", "[Shared]\nTheme=20\n[shared]\nTheme=30\n", "20"},
        {"key only in a later duplicate section", "[Shared]\nOther=1\n[Shared]\nTheme=30\n", "default"},
        {"comment lines skipped", "[Shared]\n;Theme=30\n  ; Theme=40\nTheme=20\n", "20"},
        {"commented section header", ";[Shared]\nTheme=30\n[Shared]\nTheme=20\n", "20"},
        {"line without equals is no key", "[Shared]\nTheme\nTheme 30\nTheme=20\n", "20"},
        {"names are not prefixes", "[SharedX]\nTheme=30\n[Shared]\nThemes=40\nThem=50\nTheme=20\n", "20"},
        {"key of another section", "[Shared]\nOther=1\n[Other]\nTheme=30\n", "default"},
        {"key outside any section", "Theme=30\n[Shared]\nTheme=20\n", "20"},
        {"only outside any section", "Theme=30\n", "default"},
        {"NUL ends the value", "[Shared]\nTheme=2\0"s "5\n", "2"},
        {"NUL line before the section", "\0\0\n[Shared]\nTheme=20\n"s, "20"},
        {"garbage", "\xff\xfe[\x01\n]]=[\n==\n[\n=\r\r\n\x1a"s, "default"},
        {"empty key", "[Shared]\n=20\n", "default"},
        {"empty file", "", "default"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFileBytes(dir / "quorvel.ini", c.file);
        EXPECT_EQ(ReadTheme(dir / "quorvel.ini"), c.expected) << c.name;
    }
}

TEST(ReadProfileString, CutsTheResultToTheBufferSize) {
    TempDir dir;
    const std::string path = dir / "quorvel.ini";
    WriteFileBytes(path, "[Shared]\nTheme=" + std::string(600, '7') + "\n");
    // The size counts a terminator, so 512 leaves room for 511 of the 600 characters.
    EXPECT_EQ(ReadTheme(path), std::string(511, '7'));
    WriteFileBytes(path, "[Shared]\nTheme=\"" + std::string(2 << 20, '7'));  // megabytes, unclosed quote
    // The unclosed quote is kept and takes one of the 511 places, which leaves 510 for the sevens.
    EXPECT_EQ(ReadTheme(path), "\"" + std::string(510, '7'));
    // The default is cut by the same rule as a value from the file.
    EXPECT_EQ(ReadProfileString(path, "Shared", "Missing", std::string(600, 'd'), kBufferSize),
              std::string(511, 'd'));
    // Size zero has no room even for a terminator, so the result is empty although the key exists.
    // A limit taken as size minus one would wrap to a huge number here.
    EXPECT_EQ(ReadProfileString(path, "Shared", "Theme", "d", 0), "");
}

TEST(ReadProfileString, TreatsAnythingButAReadableFileAsMissing) {
    TempDir dir;
    EXPECT_EQ(ReadTheme(dir / "absent.ini"), "default");
    EXPECT_EQ(ReadTheme(dir.path()), "default");
#ifndef _WIN32
    // Windows has no FIFOs in its folders.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(ReadTheme(dir / "fifo.ini"), "default");  // and does not wait for a writer
#endif
}

struct WriteCase {
    const char* name;
    // std::nullopt starts without a file, "" with an existing file of no bytes; both must end with
    // the same content.
    std::optional<std::string> before;  // no file when empty
    std::string after;
};

TEST(WriteProfileString, ChangesOnlyTheKeyLine) {
    // The value is written as given, so the blank of " 10" follows the equals sign. A replaced
    // line becomes the old key spelling, the equals sign and the value: its indent, blanks and
    // trailing "; old" go, its line end stays. A new key goes after the section's last entry,
    // ahead of blank and comment lines, or right under a bare header. Added lines take the line
    // end the file already uses, or CR LF when it has none.
    const WriteCase cases[] = {
        {"new file", std::nullopt, "[Shared]\r\nTheme= 10\r\n"},
        {"empty file", "", "[Shared]\r\nTheme= 10\r\n"},
        {"key replaced, its spelling kept",
         "; mine\n[Other]\nTheme=1\n[shared]\n  tHeme = 20 ; old\nB=2\n",
         "; mine\n[Other]\nTheme=1\n[shared]\ntHeme= 10\nB=2\n"},
        {"key replaced, every line end kept", "[Shared]\r\nTheme=20\nB=2\r\n", "[Shared]\r\nTheme= 10\nB=2\r\n"},
        {"key replaced on a last line without break", "[Shared]\nTheme=20", "[Shared]\nTheme= 10"},
        {"key replaced in the first duplicate section", "[Shared]\nTheme=1\n[Shared]\nTheme=2\n",
         "[Shared]\nTheme= 10\n[Shared]\nTheme=2\n"},
        {"key added before the blank lines and the next section", "[Shared]\nA=1\n\n; next\n[Other]\nB=2\n",
         "[Shared]\nA=1\nTheme= 10\n\n; next\n[Other]\nB=2\n"},
        {"key added under a bare header", "[Shared]\r\n;Theme=20\r\n[Other]\r\n",
         "[Shared]\r\nTheme= 10\r\n;Theme=20\r\n[Other]\r\n"},
        {"key added without a break at the end", "[Shared]\nA=1", "[Shared]\nA=1\nTheme= 10"},
        {"key added in the first duplicate section", "[Shared]\nA=1\n[Shared]\nTheme=2\n",
         "[Shared]\nA=1\nTheme= 10\n[Shared]\nTheme=2\n"},
        {"section appended, LF", "Theme=1\n[Other]\nA=1\n", "Theme=1\n[Other]\nA=1\n[Shared]\nTheme= 10\n"},
        {"section appended after a missing break", "[Other]\r\nA=1", "[Other]\r\nA=1\r\n[Shared]\r\nTheme= 10\r\n"},
        {"section appended, lone CR", "[Other]\rA=1\r", "[Other]\rA=1\r[Shared]\rTheme= 10\r"},
        {"NUL and garbage kept", "\0\xff\n[Shared]\nTheme=2\0"s "5\n\x1a"s, "\0\xff\n[Shared]\nTheme= 10\n\x1a"s},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "quorvel.ini";
        if (c.before) WriteFileBytes(path, *c.before);
        EXPECT_TRUE(WriteProfileString(path, "Shared", "Theme", " 10")) << c.name;
        EXPECT_TRUE(SameBytes(ReadFileBytes(path), c.after)) << c.name;
        EXPECT_EQ(EntriesIn(dir.path()), 1u) << c.name;  // no temporary file left
    }
}

TEST(WriteProfileString, WrittenValuesReadBack) {
    TempDir dir;
    const std::string path = dir / "quorvel.ini";
    WriteFileBytes(path, "[Other]\nTheme=1\n");
    // One file serves these cases in turn: the first write adds the section, each later one
    // replaces the value left before it. Only the last pair differs, because the blank is stored
    // but trimmed on reading.
    const struct {
        const char* written;
        const char* read;
    } cases[] = {{"20", "20"}, {"", ""}, {"-5", "-5"}, {"Blue Wash", "Blue Wash"}, {" 10", "10"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteProfileString(path, "Shared", "Theme", c.written));
        EXPECT_EQ(ReadTheme(path), c.read) << '"' << c.written << '"';
    }
    // The key of the same name in the other section must have kept its value through all the
    // writes.
    EXPECT_EQ(ReadProfileString(path, "Other", "Theme", "", kBufferSize), "1");
}

TEST(WriteProfileString, NamesOutsideAsciiAreWrittenAndRead) {
    TempDir dir;
    for (const std::string& name : testing::kNamesOutsideAscii) {
        const std::string path = dir / (name + ".ini");
        ASSERT_TRUE(WriteProfileString(path, "Shared", "Theme", " 40")) << name;
        EXPECT_EQ(ReadTheme(path), "40") << name;
        // The write above created the file and this one replaces its key, so both ways of writing
        // meet the name.
        ASSERT_TRUE(WriteProfileString(path, "Shared", "Theme", " 50")) << name;
        EXPECT_EQ(ReadFileBytes(path), "[Shared]\r\nTheme= 50\r\n") << name;
    }
    // One entry per name: nothing temporary is left, and no write went to a second file under a
    // garbled name.
    EXPECT_EQ(EntriesIn(dir.path()), testing::kNamesOutsideAscii.size());
}

#ifndef _WIN32

TEST(WriteProfileString, KeepsModeAndWritesThroughLinksPosixOnly) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    const std::string real = dir / "real/quorvel.ini";
    WriteFileBytes(real, "[Shared]\nTheme=20\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The target is relative, so it is resolved from the folder that holds the link, not from the
    // working directory.
    std::filesystem::create_symlink("real/quorvel.ini", dir / "quorvel.ini");

    ASSERT_TRUE(WriteProfileString(dir / "quorvel.ini", "Shared", "Theme", " 30"));
    // Renaming a finished file over the link's own path would turn the link into a plain file; the
    // write has to reach the file behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "quorvel.ini"));
    EXPECT_EQ(ReadFileBytes(real), "[Shared]\nTheme= 30\n");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode carries as well.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(WriteProfileString, RefusesWhatCannotBeWrittenAndLeavesTheFilePosixOnly) {
    const bool root = ::geteuid() == 0;
    const std::string before = "[Shared]\nTheme=20\n";
    struct Case {
        const char* name;
        mode_t fileMode, folderMode;
        const char* value;
        // True when the refusal is expected for root too. Permission bits stop root neither from
        // writing in a 0555 folder nor from reading a 0200 file, so those cases cannot hold there;
        // a 0444 file must be refused even then.
        bool worksAsRoot;
    } const cases[] = {
        {"read-only file", 0444, 0755, " 10", true},
        {"read-only folder", 0644, 0555, " 10", false},
        {"unreadable file", 0200, 0755, " 10", false},  // its other lines would be lost
        {"line break in the value", 0644, 0755, " 10\n[Evil]", true},
    };
    for (const auto& c : cases) {
        if (root && !c.worksAsRoot) continue;  // root writes there all the same
        TempDir dir;
        const std::string path = dir / "quorvel.ini";
        WriteFileBytes(path, before);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
        // In the read-only folder the file itself is writable, yet the call must fail. A line
        // break in the value would start a line of its own, here a new section header.
        EXPECT_FALSE(WriteProfileString(path, "Shared", "Theme", c.value)) << c.name;
        // Permissions are opened again before the check: the 0200 file could not be read back
        // otherwise, and nothing can be removed from a 0555 folder.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        EXPECT_EQ(ReadFileBytes(path), before) << c.name;
        EXPECT_EQ(EntriesIn(dir.path()), 1u) << c.name;
    }
    TempDir dir;
    // A missing folder must not be created on the way, and a folder cannot be the target; the
    // checks below confirm that neither call left anything behind.
    EXPECT_FALSE(WriteProfileString(dir / "missing/quorvel.ini", "Shared", "Theme", " 10"));
    EXPECT_FALSE(WriteProfileString(dir.path(), "Shared", "Theme", " 10"));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

#else

TEST(WriteProfileString, KeepsAttributesWindowsOnly) {
    TempDir dir;
    const std::string path = dir / "quorvel.ini";
    WriteFileBytes(path, "[Shared]\nTheme=20\n");
    const std::wstring wide = PathFromUtf8(path).wstring();
    constexpr DWORD kMarked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), kMarked));
    ASSERT_TRUE(WriteProfileString(path, "Shared", "Theme", " 30"));
    EXPECT_EQ(ReadFileBytes(path), "[Shared]\nTheme= 30\n");
    // The read-only bit is in the mask though it was not set, so the check also fails if the write
    // adds it. Other attributes are not compared.
    EXPECT_EQ(::GetFileAttributesW(wide.c_str()) & (kMarked | FILE_ATTRIBUTE_READONLY), kMarked);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(WriteProfileString, RefusesWhatCannotBeWrittenAndLeavesTheFileWindowsOnly) {
    const std::string before = "[Shared]\nTheme=20\n";
    struct Case {
        const char* name;
        bool readOnly;
        const char* value;
    } const cases[] = {
        {"read-only file", true, " 10"},
        {"line break in the value", false, " 10\n[Evil]"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "quorvel.ini";
        WriteFileBytes(path, before);
        // The attribute prevents writing but not reading, so the bytes can be compared below
        // without clearing it first.
        if (c.readOnly) {
            ASSERT_TRUE(testing::MakeReadOnly(path));
        }
        EXPECT_FALSE(WriteProfileString(path, "Shared", "Theme", c.value)) << c.name;
        EXPECT_EQ(ReadFileBytes(path), before) << c.name;
        EXPECT_EQ(EntriesIn(dir.path()), 1u) << c.name;
    }
    TempDir dir;
    EXPECT_FALSE(WriteProfileString(dir / "missing/quorvel.ini", "Shared", "Theme", " 10"));
    EXPECT_FALSE(WriteProfileString(dir.path(), "Shared", "Theme", " 10"));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

#endif

}  // namespace
}  // namespace pelloran
