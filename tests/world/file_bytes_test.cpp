// Reading files by the bytes of their names.

#include "world/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

// "крыша" in Windows-1251 and in UTF-8: two different names.
const std::string kRoof1251 = "\xEA\xF0\xFB\xF8\xE0";
const std::string kRoofUtf8 = "\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0";

std::string ReasonOf(const std::string& name) {
    try {
        ReadFileBytes(name);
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
    EXPECT_EQ(ReadFileBytes("f.bin"), content);
    dir.Write("empty", "");
    EXPECT_EQ(ReadFileBytes("empty"), "");
}

TEST(ReadFileBytes, OpensTheFileWhoseNameHasExactlyTheseBytes) {
    test::TempDir dir(true);
    dir.Write("texturi/" + kRoof1251 + ".txt", "code page");
    dir.Write("texturi/" + kRoofUtf8 + ".txt", "utf-8");
    EXPECT_EQ(ReadFileBytes("texturi/" + kRoof1251 + ".txt"), "code page");
    EXPECT_EQ(ReadFileBytes("texturi/" + kRoofUtf8 + ".txt"), "utf-8");
    // A byte that is no text in any encoding is still a name.
    dir.Write("\xFF\x98\x80", "raw");
    EXPECT_EQ(ReadFileBytes("\xFF\x98\x80"), "raw");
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

}  // namespace
}  // namespace ts
