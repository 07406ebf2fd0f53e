// The georeference beside a field file: written so that it reads back
// exactly, read safely whatever the file holds, and left alone by the
// program's save.

#include "persist/field_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "persist/field_file.h"
#include "support/test_support.h"
#include "world/errors.h"
#include "world/world.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

FieldPlace Utm() {
    FieldPlace p;
    p.originX = 500000.25;
    p.originY = 4002010.1;
    p.spacingX = 10.000000000000002;  // a last bit that must survive
    p.spacingZ = 1.0 / 3;
    p.metresPerCell = 7.3;
    p.exaggeration = 2.5;
    p.zeroMetres = -12.75;
    p.crsWkt = "PROJCS[\"WGS 84 / UTM zone 33N\",GEOGCS[\"WGS 84\"]]";
    return p;
}

// Compares the doubles for equality, without a tolerance, since the text must give back the same
// bits.
void ExpectSame(const FieldPlace& a, const FieldPlace& b) {
    EXPECT_EQ(a.originX, b.originX);
    EXPECT_EQ(a.originY, b.originY);
    EXPECT_EQ(a.spacingX, b.spacingX);
    EXPECT_EQ(a.spacingZ, b.spacingZ);
    EXPECT_EQ(a.metresPerCell, b.metresPerCell);
    EXPECT_EQ(a.exaggeration, b.exaggeration);
    EXPECT_EQ(a.zeroMetres, b.zeroMetres);
    EXPECT_EQ(a.crsWkt, b.crsWkt);
}

TEST(FieldPlace, TextReadsBackExactlyWithAndWithoutACoordinateSystem) {
    FieldPlace p = Utm();
    ExpectSame(ParseFieldPlace(FormatFieldPlace(p), "qw.georef"), p);
    EXPECT_DOUBLE_EQ(p.TenthsPerMetre(), 10 * 2.5 / 7.3);
    // Without a coordinate system the text has no crs line at all, rather than an empty one, which
    // the parser would refuse. Reading it back must leave crsWkt empty.
    p.crsWkt.clear();
    const std::string text = FormatFieldPlace(p);
    EXPECT_EQ(text.find("crs"), std::string::npos) << text;
    ExpectSame(ParseFieldPlace(text, "qw.georef"), p);
    // Comments, blank lines and line ends of either kind are fine.
    const std::string dos = "terrain-sandbox field georeference 1\r\n# made by hand\r\n\r\norigin 1 2\r\n"
                            "spacing 3 4\r\nmetres-per-cell 5\r\nexaggeration 1\r\nzero-metres 0";
    // The last line of this text has no line end and must still count, which the zeroMetres check
    // covers together with the carriage returns.
    const FieldPlace d = ParseFieldPlace(dos, "qw.georef");
    EXPECT_EQ(d.originY, 2);
    EXPECT_EQ(d.spacingZ, 4);
    EXPECT_EQ(d.zeroMetres, 0);
    EXPECT_EQ(FieldPlacePath("fields/alps"), "fields/alps.georef");
}

TEST(FieldPlace, MalformedTextIsRefusedWithTheLineAndTheReason) {
    const std::string head = "terrain-sandbox field georeference 1\n";
    const std::string rest = "spacing 10 10\nmetres-per-cell 10\nexaggeration 1\nzero-metres 0\n";
    struct Case {
        std::string text;
        const char* says;
    };
    // Numbers are separated by a single space and must be finite, so "1  2", "nan" and "1e999" are
    // refused alike. In the height scale case both values are greater than 0, but 10 * 1e300 /
    // 1e-300 overflows a double. The zero byte case passes its length of 8, because the string
    // would otherwise end at that byte.
    const Case cases[] = {
        {"", "it is empty"},
        {"terrain-sandbox field georeference 2\n" + rest, "its first line is not"},
        {"\xEF\xBB\xBF" + head + rest, "its first line is not"},
        {head + rest, "has no \"origin\" line"},
        {head + "origin 1\n" + rest, "line 2: origin needs two numbers"},
        {head + "origin 1 2 3\n" + rest, "line 2: origin needs two numbers"},
        {head + "origin 1 nan\n" + rest, "line 2: origin needs two numbers"},
        {head + "origin 1 1e999\n" + rest, "line 2: origin needs two numbers"},
        {head + "origin 1  2\n" + rest, "line 2: origin needs two numbers"},
        {head + "origin 0 0\nspacing 0 10\nmetres-per-cell 10\nexaggeration 1\nzero-metres 0\n",
         "line 3: the spacing must be greater than 0"},
        {head + "origin 0 0\nspacing 1 1\nmetres-per-cell -10\nexaggeration 1\nzero-metres 0\n",
         "line 4: metres-per-cell must be greater than 0"},
        {head + "origin 0 0\nspacing 1 1\nmetres-per-cell 1e-300\nexaggeration 1e300\nzero-metres 0\n",
         "gives no height scale"},
        {head + "origin 0 0\n" + rest + "origin 0 0\n", "line 7: \"origin\" again (first on line 2)"},
        {head + "origin 0 0\n" + rest + "colour red\n", "line 7: \"colour\" is no entry"},
        {head + "origin 0 0\n" + rest + "crs\n", "line 7: crs needs a coordinate system"},
        {head + "origin 0 0\n" + rest + std::string("crs a\0b\n", 8), "holds a zero byte"},
        {head + "origin 0 0\n" + rest + "crs " + std::string(kMaxFieldPlaceBytes, 'x') + "\n",
         "longer than 256000 bytes"},
    };
    for (const Case& c : cases) {
        try {
            ParseFieldPlace(c.text, "qw.georef");
            // Cut to 200 characters because one of the texts is longer than 256000.
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 200);
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "qw.georef");
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what() << " / " << c.says;
        }
    }
}

TEST(FieldPlace, ReadingTheFileBesideAField) {
    ::ts::test::TempDir dir(true);
    // A field without a georeference is normal, so a missing file gives an empty result and no
    // error.
    EXPECT_FALSE(ReadFieldPlace("qw")) << "no record: none";
    std::ofstream("qw.georef", std::ios::binary) << FormatFieldPlace(Utm());
    ASSERT_TRUE(ReadFieldPlace("qw"));
    ExpectSame(*ReadFieldPlace("qw"), Utm());

    // Returns the error's text, or "no error" when reading succeeds, so an unexpected success
    // fails the search for the reason and shows up in the message.
    auto failure = [](const std::string& field) {
        try {
            ReadFieldPlace(field);
        } catch (const FileError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    fs::create_directory("folder.georef");
    EXPECT_NE(failure("folder").find("\"folder.georef\": is a folder, not a file"), std::string::npos)
        << failure("folder");
    // Opening a FIFO for reading waits for a writer, so the kind of file has to be found out
    // without such an open.
    ASSERT_EQ(::mkfifo("pipe.georef", 0600), 0);
    EXPECT_NE(failure("pipe").find("is not a regular file (a FIFO)"), std::string::npos) << failure("pipe");
    // One byte over the limit. The 256001 bytes are reported as 256.1 kB, rounded up, so the
    // message does not claim that 256 kB is more than 256 kB.
    std::ofstream("big.georef", std::ios::binary) << std::string(kMaxFieldPlaceBytes + 1, '#');
    EXPECT_NE(failure("big").find("is 256.1 kB; a field georeference is at most 256 kB"), std::string::npos) << failure("big");
    std::ofstream("bad.georef", std::ios::binary) << "terrain-sandbox field georeference 1\norigin x y\n";
    EXPECT_NE(failure("bad").find("\"bad.georef\": line 2: origin needs two numbers"), std::string::npos)
        << failure("bad");
    // Root may open a file whatever its permission bits say, so this case would find no error
    // there.
    if (::geteuid() != 0) {
        std::ofstream("locked.georef") << "x";
        ::chmod("locked.georef", 0);
        EXPECT_NE(failure("locked").find("cannot be opened: Permission denied"), std::string::npos);
    }
}

TEST(FieldPlace, TheProgramsSaveKeepsTheRecordBesideTheField) {
    ::ts::test::TempDir dir(true);
    auto w = ::ts::test::NewWorld();
    const std::string record = FormatFieldPlace(Utm());
    std::ofstream("qw.georef", std::ios::binary) << record;
    w->HeightMap[3][4] = 77;
    SaveField(*w);
    LoadField(*w);
    // Changes the field between the saves, so the second one has new content to write over a file
    // that was loaded meanwhile. The record must come through both saves byte for byte.
    w->HeightMap[3][4] = 78;
    SaveField(*w);
    EXPECT_EQ(Bytes("qw.georef"), record);
    EXPECT_EQ(fs::file_size("qw"), kFieldFileSize);
}

}  // namespace
}  // namespace ts
