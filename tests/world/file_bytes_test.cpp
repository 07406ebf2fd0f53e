// Reading files by the bytes of their names.

#include "world/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/hostile_files.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

// "крыша" in Windows-1251 and in UTF-8: two different names.
const std::string kRoof1251 = "\xEA\xF0\xFB\xF8\xE0";
const std::string kRoofUtf8 = "\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0";

constexpr FileKind kKind{"a test file", 1000};

std::string ReasonOf(const std::string& name) {
    try {
        ReadFileBytes(name, kKind);
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), name);
        return e.reason();
    }
    ADD_FAILURE() << "no error for " << name;
    return {};
}

TEST(ReadFileBytes, ReadsEveryByteUnchanged) {
    test::TempDir dir(true);
    const std::string content("a\r\nb\0c\xFF\n", 8);
    dir.Write("f.bin", content);
    EXPECT_EQ(ReadFileBytes("f.bin", kKind), content);
    dir.Write("empty", "");
    EXPECT_EQ(ReadFileBytes("empty", kKind), "");
}

TEST(ReadFileBytes, OpensTheFileWhoseNameHasExactlyTheseBytes) {
    test::TempDir dir(true);
    dir.Write("texturi/" + kRoof1251 + ".txt", "code page");
    dir.Write("texturi/" + kRoofUtf8 + ".txt", "utf-8");
    EXPECT_EQ(ReadFileBytes("texturi/" + kRoof1251 + ".txt", kKind), "code page");
    EXPECT_EQ(ReadFileBytes("texturi/" + kRoofUtf8 + ".txt", kKind), "utf-8");
    // A byte that is no text in any encoding is still a name.
    dir.Write("\xFF\x98\x80", "raw");
    EXPECT_EQ(ReadFileBytes("\xFF\x98\x80", kKind), "raw");
}

TEST(ReadFileBytes, FailuresNameTheFileAndTheReason) {
    test::TempDir dir(true);
    std::filesystem::create_directory("folder");
    dir.Write("a", "exists");
    dir.Write(kRoofUtf8 + ".txt", "utf-8");
    const struct {
        std::string name;
        std::string reasonPart;
    } cases[] = {
        {"missing.txt", "cannot be opened"},
        {"", "cannot be opened"},
        {kRoof1251 + ".txt", "cannot be opened"},  // only its UTF-8 spelling exists
        {"folder", "is a folder, not a file"},
        // "a" exists, but the name is "a", a zero byte and "b": no file has it.
        {std::string("a\0b", 3), "zero byte"},
    };
    for (const auto& c : cases) {
        const std::string reason = ReasonOf(c.name);
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
}

// Nothing but a regular file is read, and none above its bound; each case
// would hang (FIFO) or grow the process without end (/dev/zero) if opened
// and read as a file.
TEST(ReadFileBytes, RefusesWhatIsNotARegularFileOfItsKind) {
    test::TempDir dir(true);
    test::HangGuard guard;
    const auto cases = test::HostileCases("is 1 MB; a test file is at most 1 kB");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        test::MakeHostileFile("f", i, 1'000'000);
        const std::string reason = ReasonOf("f");
        EXPECT_NE(reason.find(cases[i].reason), std::string::npos) << reason;
    }
    // A device named as such, not through a link.
    EXPECT_EQ(ReasonOf("/dev/zero"), "is not a regular file (a character device)");
    EXPECT_EQ(ReasonOf("/dev/null"), "is not a regular file (a character device)");
}

TEST(ReadFileBytes, TakesAFileUpToItsBoundAndNotOneByteMore) {
    test::TempDir dir(true);
    dir.Write("at", std::string(1000, 'a'));
    EXPECT_EQ(ReadFileBytes("at", kKind).size(), 1000u);
    dir.Write("above", std::string(1001, 'a'));
    EXPECT_EQ(ReasonOf("above"), "is 1.1 kB; a test file is at most 1 kB");
}

// A file may hold more than its size said when it was opened: it grew, or it
// is one of the system's files whose size reads as 0 (/proc). The read, not
// the size, decides, up to the bound.
TEST(ReadFileBytes, ReadsPastTheSizeItWasOpenedWithUpToTheBound) {
    const std::string status = ReadFileBytes("/proc/self/status", FileKind{"a status file", 1'000'000});
    EXPECT_NE(status.find("VmRSS:"), std::string::npos);
    try {
        ReadFileBytes("/proc/self/status", FileKind{"a status file", 100});
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), "grew past 100 bytes while it was read; a status file is at most 100 bytes");
    }
}

TEST(ByteCountText, RoundsUpToOneDecimalSoThatNoSizeAboveABoundReadsAsIt) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},           {999, "999 bytes"},
        {1000, "1 kB"},          {1001, "1.1 kB"},        {16'000'000, "16 MB"},
        {16'000'001, "16.1 MB"}, {80'000'000, "80 MB"},   {3'100'000'000, "3.1 GB"},
        {3'140'000'000, "3.2 GB"}, {UINT64_MAX, "18.5 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace ts
