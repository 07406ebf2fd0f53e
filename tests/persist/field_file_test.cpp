#include "persist/field_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "persist/field_file_detail.h"
#include "support/hostile_files.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLongName = "a_name_longer_than_twenty.txt";  // 29 characters

// The table a list of four lines gives (the first line stands in entries 1
// and 2), and a few more entries for the name rules.
void FillTable(World& w) {
    w.ObjectTable[1].Name = "dom.txt";
    w.ObjectTable[2].Name = "dom.txt";
    w.ObjectTable[3].Name = "derevo.txt";
    w.ObjectTable[4].Name = "kamen.txt";
    w.ObjectTable[5].Name = "koster.txt";
    w.ObjectTable[6].Name = kLongName;
    w.ObjectTable[7].Name = "derevo.txt";  // stands in entry 3 already
    w.ObjectTable[998].Name = "late.txt";
    w.ObjectTable[1000].Name = "last.txt";
}

// What a cell of each kind comes back as, with the table above.
int32_t KindAfterLoad(int32_t kind) {
    switch (kind) {
        case 2: return 1;
        case 6: return 1000;  // saved cut, matches nothing
        case 7: return 3;
        case 999: return 0;   // empty name: entry 0
        default: return kind;
    }
}

const int32_t kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 998, 999, 1000};

int32_t HeightPattern(int x, int z) {
    if (x == 3 && z == 4) return INT32_MIN;
    if (x == 200 && z == 200) return INT32_MAX;
    return (x * 7919 - z * 104729) ^ (x * z);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> FolderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// One record as the file format lays it out, built here byte by byte.
std::string Record(int32_t h0, int32_t h1, int32_t h2, int32_t h3, const std::string& name) {
    std::string r(40, '\0');
    const int32_t h[4] = {h0, h1, h2, h3};
    for (int k = 0; k < 4; ++k) {
        const auto u = static_cast<uint32_t>(h[k]);
        for (int b = 0; b < 4; ++b) r[static_cast<size_t>(4 * k + b)] = static_cast<char>((u >> (8 * b)) & 0xFF);
    }
    r[17] = static_cast<char>(name.size());
    for (size_t i = 0; i < name.size() && i < 20; ++i) r[18 + i] = name[i];
    return r;
}

struct Grids {
    std::unique_ptr<Grid<int32_t>> heights = std::make_unique<Grid<int32_t>>();
    std::unique_ptr<Grid<int32_t>> objects = std::make_unique<Grid<int32_t>>();
    explicit Grids(const World& w) {
        *heights = w.HeightMap;
        *objects = w.CellObject;
    }
};

// Swaps the save's system calls and puts the real ones back afterwards.
class SaveCallsGuard {
public:
    SaveCallsGuard() : saved_(detail::FieldSaveOps()) {}
    ~SaveCallsGuard() { detail::FieldSaveOps() = saved_; }

private:
    detail::FieldSaveCalls saved_;
};

class FieldFile : public ::testing::Test {
protected:
    test::TempDir dir{true};
    std::unique_ptr<World> w = test::NewWorld();

    void SetUp() override {
        FillTable(*w);
        for (int x = 0; x < kGridSize; ++x)
            for (int z = 0; z < kGridSize; ++z) {
                w->HeightMap[x][z] = HeightPattern(x, z);
                w->CellObject[x][z] = kKinds[(x * 3 + z) % std::size(kKinds)];
            }
    }
};

TEST_F(FieldFile, SaveThenLoadRestoresTheCoveredCornerOnly) {
    WriteAll("qw", "an older and shorter field file");
    SaveField(*w);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"qw"});

    auto t = test::NewWorld();
    FillTable(*t);
    for (auto& col : t->HeightMap) col.fill(-5);
    for (auto& col : t->CellObject) col.fill(42);
    LoadField(*t);

    for (int a = 0; a < kGridSize; ++a)
        for (int b = 0; b < kGridSize; ++b) {
            const bool node = a <= 200 && b <= 200;
            ASSERT_EQ(t->HeightMap[a][b], node ? w->HeightMap[a][b] : -5) << a << "," << b;
            const bool cell = a <= 199 && b <= 199;
            ASSERT_EQ(t->CellObject[a][b], cell ? KindAfterLoad(w->CellObject[a][b]) : 42)
                << a << "," << b << " saved as " << w->CellObject[a][b];
        }
}

TEST_F(FieldFile, WrittenFileMatchesTheRecordLayout) {
    std::vector<int> progress;
    SaveField(*w, [&](int x) { progress.push_back(x); });

    const std::string bytes = ReadAll("qw");
    ASSERT_EQ(bytes.size(), 1600040u);
    EXPECT_EQ(bytes.substr(0, 40), std::string(40, '\0'));

    auto nameOf = [](int32_t kind) -> std::string {
        switch (kind) {
            case 1: case 2: return "dom.txt";
            case 3: case 7: return "derevo.txt";
            case 4: return "kamen.txt";
            case 5: return "koster.txt";
            case 6: return "a_name_longer_than_t";
            case 998: return "late.txt";
            case 1000: return "last.txt";
            default: return "";
        }
    };
    for (int x = 0; x < 200; ++x)
        for (int z = 0; z < 200; ++z) {
            const auto& h = w->HeightMap;
            const std::string expected = Record(h[x][z], h[x + 1][z], h[x + 1][z + 1], h[x][z + 1],
                                                nameOf(w->CellObject[x][z]));
            const size_t at = 40u * static_cast<size_t>(1 + 200 * x + z);
            ASSERT_EQ(bytes.substr(at, 40), expected) << "cell " << x << "," << z;
        }

    ASSERT_EQ(progress.size(), 200u);
    for (int x = 0; x < 200; ++x) EXPECT_EQ(progress[static_cast<size_t>(x)], x);
}

TEST_F(FieldFile, CellObjectOutsideTheTableIsSavedWithoutName) {
    w->CellObject[0][0] = -1;
    w->CellObject[0][1] = 1001;
    w->CellObject[0][2] = INT32_MIN;
    SaveField(*w);
    const std::string bytes = ReadAll("qw");
    for (size_t r = 1; r <= 3; ++r) EXPECT_EQ(bytes[40 * r + 17], '\0') << "record " << r;
}

TEST(FieldFileShortList, KindsBeyondTheListComeBackEmpty) {
    test::TempDir dir(true);
    auto w = test::NewWorld();
    w->ObjectTable[1].Name = "dom.txt";  // a list of two lines
    w->ObjectTable[2].Name = "dom.txt";
    w->ObjectTable[3].Name = "derevo.txt";
    w->CellObject[10][10] = 5;
    w->CellObject[10][11] = 4;
    w->CellObject[10][12] = 3;
    SaveField(*w);
    for (auto& col : w->CellObject) col.fill(9);
    LoadField(*w);
    EXPECT_EQ(w->CellObject[10][10], 0);
    EXPECT_EQ(w->CellObject[10][11], 0);
    EXPECT_EQ(w->CellObject[10][12], 3);
    EXPECT_EQ(w->CellObject[0][0], 0);
}

TEST_F(FieldFile, LoadAppliesTheLastRecordOfEveryNodeAndResolvesNames) {
    auto h = [](int x, int z, int k) { return (x * 200 + z) * 4 + k + 1; };
    std::string file(40, '\0');
    for (int x = 0; x < 200; ++x)
        for (int z = 0; z < 200; ++z) {
            std::string name;
            if (x == 0 && z < 9) {
                const char* names[] = {"koster.txt", "nothing.txt", "", "dom.txt", "late.txt",
                                       "dom.txt",    "derevo.txt",  "dom.txt", "Dom.txt"};
                name = names[z];
            } else {
                name = "kamen.txt";
            }
            std::string r = Record(h(x, z, 0), h(x, z, 1), h(x, z, 2), h(x, z, 3), name);
            // Reserved bytes and the bytes after the name carry no meaning.
            r[16] = r[38] = r[39] = '\xFF';
            for (size_t i = 18 + name.size(); i < 38; ++i) r[i] = 'X';
            file += r;
        }
    file += "bytes after the last record are not read";
    WriteAll("qw", file);

    LoadField(*w);
    for (int a = 0; a <= 200; ++a)
        for (int b = 0; b <= 200; ++b) {
            int expected;
            if (a < 200 && b < 200) expected = h(a, b, 0);
            else if (a == 200 && b < 200) expected = h(199, b, 1);
            else if (a < 200) expected = h(a, 199, 3);
            else expected = h(199, 199, 2);
            ASSERT_EQ(w->HeightMap[a][b], expected) << a << "," << b;
        }
    EXPECT_EQ(w->HeightMap[201][0], HeightPattern(201, 0));
    EXPECT_EQ(w->HeightMap[0][201], HeightPattern(0, 201));

    const int32_t numbers[] = {5, 1000, 0, 1, 998, 1, 3, 1, 1000};
    for (int z = 0; z < 9; ++z) EXPECT_EQ(w->CellObject[0][z], numbers[z]) << "z " << z;
    EXPECT_EQ(w->CellObject[0][9], 4);
    EXPECT_EQ(w->CellObject[199][199], 4);
}

TEST_F(FieldFile, NameResolvesAlikeWhateverBytesFollowIt) {
    // Every record bears one of three names, each time followed by other
    // bytes: the name alone decides, and a name of two entries gives the lower.
    const char* names[] = {"dom.txt", "derevo.txt", "nothing.txt"};
    const int32_t numbers[] = {1, 3, 1000};
    std::string file(40, '\0');
    for (int x = 0; x < 200; ++x)
        for (int z = 0; z < 200; ++z) {
            const int i = (x * 200 + z) % 3;
            const std::string name = names[i];
            std::string r = Record(0, 0, 0, 0, name);
            for (size_t b = 18 + name.size(); b < 38; ++b)
                r[b] = static_cast<char>((x * 31 + z * 7 + static_cast<int>(b)) % 256);
            file += r;
        }
    WriteAll("qw", file);

    LoadField(*w);
    for (int x = 0; x < 200; ++x)
        for (int z = 0; z < 200; ++z)
            ASSERT_EQ(w->CellObject[x][z], numbers[(x * 200 + z) % 3]) << x << "," << z;
}

TEST_F(FieldFile, BrokenOrMissingFileRaisesAndChangesNothing) {
    SaveField(*w);
    const std::string good = ReadAll("qw");
    auto withNameLength = [&](size_t record, unsigned char length) {
        std::string f = good;
        f[40 * record + 17] = static_cast<char>(length);
        return f;
    };
    // Length byte 255 and seven more 0xFF bytes, the rest of the name zero:
    // bytes 17..24 all ones, 25..37 all zero.
    auto withAllOnesHead = [&](size_t record) {
        std::string f = good;
        for (size_t i = 17; i <= 24; ++i) f[40 * record + i] = '\xFF';
        for (size_t i = 25; i <= 37; ++i) f[40 * record + i] = '\0';
        return f;
    };
    struct Case {
        const char* what;
        bool exists;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"one byte short", true, good.substr(0, good.size() - 1)},
        {"half of it", true, good.substr(0, good.size() / 2)},
        {"name length 200 in the last record", true, withNameLength(40000, 200)},
        {"name length 21 in the first record", true, withNameLength(1, 21)},
        {"name length 255 in the first record", true, withAllOnesHead(1)},
        {"name length 255 in a middle record", true, withAllOnesHead(20001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("qw");
        if (c.exists) WriteAll("qw", c.bytes);
        auto t = test::NewWorld();
        FillTable(*t);
        for (auto& col : t->HeightMap) col.fill(-5);
        for (auto& col : t->CellObject) col.fill(42);
        const Grids before(*t);
        try {
            LoadField(*t);
            ADD_FAILURE() << "no error raised";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "qw");
            EXPECT_NE(std::string(e.what()).find("\"qw\""), std::string::npos) << e.what();
            EXPECT_FALSE(e.reason().empty());
        }
        EXPECT_TRUE(t->HeightMap == *before.heights);
        EXPECT_TRUE(t->CellObject == *before.objects);
    }
}

// Loading reads only a regular file: a FIFO would wait for a writer, a
// device would be read as a field. The field tool's reading takes the same
// path with the exact size.
TEST_F(FieldFile, OnlyARegularFileIsRead) {
    for (const bool exact : {false, true}) {
        test::HangGuard guard;
        const auto cases = test::HostileCases("is not a field file: 20000000 bytes");
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what + (exact ? " for the field tool" : " for the program"));
            test::MakeHostileFile("qw", i, 20'000'000);
            auto t = test::NewWorld();
            for (auto& col : t->HeightMap) col.fill(-5);
            const Grids before(*t);
            try {
                if (exact) {
                    ReadFieldContents("qw");
                } else {
                    LoadField(*t);
                }
                // As ever, the program takes the first field of a longer file.
                EXPECT_TRUE(!exact && i == 6) << "no error raised";
            } catch (const FileError& e) {
                EXPECT_EQ(e.file(), "qw");
                EXPECT_NE(e.reason().find(cases[i].reason), std::string::npos) << e.reason();
                EXPECT_TRUE(t->HeightMap == *before.heights);
            }
        }
    }
}

// Saving replaces what "qw" is by a regular file, a FIFO too, without
// opening it: no writer waits for a reader.
TEST_F(FieldFile, SaveReplacesAFifoByTheField) {
    test::HangGuard guard;
    SaveField(*w, {}, "plain-save");
    ASSERT_EQ(::mkfifo("qw", 0600), 0);
    SaveField(*w);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("qw")));
    EXPECT_TRUE(ReadAll("qw") == ReadAll("plain-save"));
}

TEST_F(FieldFile, SaveWhereNoFileCanBeCreatedRaises) {
    WriteAll("plain", "a regular file, not a folder");
    for (const std::string path : {"plain/qw", "missing/qw"}) {
        SCOPED_TRACE(path);
        try {
            SaveField(*w, {}, path);
            ADD_FAILURE() << "no error raised";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"plain"});
    EXPECT_EQ(ReadAll("plain"), "a regular file, not a folder");
}

// Fails once 100 records have gone out.
size_t g_written = 0;
ssize_t WriteThenRunOutOfSpace(int fd, const void* data, size_t size) {
    const size_t room = 4040 - g_written;
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = ::write(fd, data, size < room ? size : room);
    if (n > 0) g_written += static_cast<size_t>(n);
    return n;
}
int FailingSync(int) {
    errno = EIO;
    return -1;
}
int FailingRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

TEST_F(FieldFile, FailedSaveLeavesThePreviousFileAndNoOther) {
    auto old = test::NewWorld();
    FillTable(*old);
    old->HeightMap[1][1] = 77;
    SaveField(*old);
    const std::string previous = ReadAll("qw");

    struct Case {
        const char* what;
        void (*arrange)();
        const char* reason;
    };
    const Case cases[] = {
        {"write fails after 100 records",
         [] { g_written = 0; detail::FieldSaveOps().write = WriteThenRunOutOfSpace; },
         std::strerror(ENOSPC)},
        {"sync fails", [] { detail::FieldSaveOps().fsync = FailingSync; }, std::strerror(EIO)},
        {"rename fails", [] { detail::FieldSaveOps().rename = FailingRename; }, std::strerror(EXDEV)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveCallsGuard guard;
        c.arrange();
        try {
            SaveField(*w);
            ADD_FAILURE() << "no error raised";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "qw");
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
        EXPECT_TRUE(ReadAll("qw") == previous);
        EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"qw"});
    }
}

TEST_F(FieldFile, FailedReplaceOfAFolderNamedQwRemovesTheNewFile) {
    fs::create_directories("qw/inside");
    EXPECT_THROW(SaveField(*w), FileError);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"qw"});
    EXPECT_TRUE(fs::is_directory("qw/inside"));
}

std::string g_renamedFrom;
int RecordingRename(const char* from, const char* to) {
    g_renamedFrom = from;
    return ::rename(from, to);
}

// A "qw" that is a symbolic link keeps being one: the file at the end of the
// links is replaced, by a new file written beside it and renamed over it.
TEST_F(FieldFile, SaveThroughASymbolicLinkReplacesItsTarget) {
    SaveField(*w, {}, "plain-save");
    const std::string expected = ReadAll("plain-save");
    fs::remove("plain-save");

    struct Case {
        const char* what;
        void (*arrange)(const fs::path& dir);
        const char* target;  // the file the save must land in
    };
    const Case cases[] = {
        {"relative link into a folder",
         [](const fs::path&) { fs::create_symlink("store/field", "qw"); }, "store/field"},
        {"chain of two links, the second relative to its own folder",
         [](const fs::path&) {
             fs::create_symlink("store/hop", "qw");
             fs::create_symlink("field", "store/hop");
         },
         "store/field"},
        {"absolute link",
         [](const fs::path& d) { fs::create_symlink(d / "store" / "field", "qw"); }, "store/field"},
        {"dangling link: its target is created",
         [](const fs::path&) { fs::create_symlink("store/new", "qw"); }, "store/new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("store");
        fs::remove("qw");
        fs::create_directory("store");
        WriteAll("store/field", "the old field");
        fs::permissions("store/field", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        c.arrange(dir.path());
        const std::set<std::string> storeBefore = FolderEntries("store");
        const fs::path link = fs::read_symlink("qw");

        SaveCallsGuard guard;
        detail::FieldSaveOps().rename = RecordingRename;
        g_renamedFrom.clear();
        SaveField(*w);

        ASSERT_TRUE(fs::is_symlink("qw"));
        EXPECT_EQ(fs::read_symlink("qw"), link);
        EXPECT_TRUE(ReadAll(c.target) == expected);
        EXPECT_EQ(fs::path(g_renamedFrom).parent_path().filename(), "store") << g_renamedFrom;
        std::set<std::string> storeAfter = storeBefore;
        storeAfter.insert(fs::path(c.target).filename().string());
        EXPECT_EQ(FolderEntries("store"), storeAfter);
        if (std::string(c.target) == "store/field") {
            EXPECT_EQ(fs::status("store/field").permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
    }
}

TEST_F(FieldFile, FailedSaveThroughALinkLeavesLinkAndTarget) {
    fs::create_directory("store");
    WriteAll("store/field", "the old field");
    fs::create_symlink("store/field", "qw");
    SaveCallsGuard guard;
    detail::FieldSaveOps().rename = FailingRename;
    try {
        SaveField(*w);
        ADD_FAILURE() << "no error raised";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "qw");
    }
    EXPECT_TRUE(fs::is_symlink("qw"));
    EXPECT_EQ(ReadAll("store/field"), "the old field");
    EXPECT_EQ(FolderEntries("store"), std::set<std::string>{"field"});
}

// A link that ends at a FIFO or a device is not followed: the new file would
// take the node's place (as root, /dev/zero's).
TEST_F(FieldFile, SaveThroughALinkToAFifoOrAFolderIsRefused) {
    test::HangGuard guard;
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_directory("folder");
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"pipe", "cannot be replaced: the file its link ends at is not a regular file (a FIFO)"},
        {"folder", "cannot be replaced: the file its link ends at is a folder, not a file"},
    };
    for (const auto& c : cases) {
        fs::remove("qw");
        fs::create_symlink(c.target, "qw");
        try {
            SaveField(*w);
            ADD_FAILURE() << c.target << ": no error raised";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "qw");
            EXPECT_EQ(e.reason(), c.reason);
        }
        EXPECT_TRUE(fs::is_symlink("qw"));
    }
    EXPECT_TRUE(fs::is_fifo("pipe"));
    EXPECT_TRUE(fs::is_directory("folder"));
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"folder", "pipe", "qw"}));
}

TEST_F(FieldFile, SaveThroughALinkLoopRaises) {
    fs::create_symlink("qw2", "qw");
    fs::create_symlink("qw", "qw2");
    try {
        SaveField(*w);
        ADD_FAILURE() << "no error raised";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "qw");
        EXPECT_NE(e.reason().find(std::strerror(ELOOP)), std::string::npos) << e.reason();
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"qw", "qw2"}));
}

ssize_t WriteInSmallPieces(int fd, const void* data, size_t size) {
    return ::write(fd, data, size < 999 ? size : 999);
}

TEST_F(FieldFile, ShortWritesStillGiveTheWholeFile) {
    SaveField(*w);
    const std::string whole = ReadAll("qw");
    {
        SaveCallsGuard guard;
        detail::FieldSaveOps().write = WriteInSmallPieces;
        fs::remove("qw");
        SaveField(*w);
    }
    EXPECT_TRUE(ReadAll("qw") == whole);
}

TEST(FindObjectByName, FirstEqualEntryBelow1000) {
    auto w = test::NewWorld();
    FillTable(*w);
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},           {"dom.txt", 1},  {"derevo.txt", 3}, {"koster.txt", 5},
        {"Dom.txt", -1},   {"dom.tx", -1},  {"late.txt", 998}, {"last.txt", -1},
        {kLongName, 6},
    };
    for (const auto& [text, entry] : cases) EXPECT_EQ(FindObjectByName(*w, text), entry) << text;
}

TEST(FindObjectByName, TypedTextFindsTheFirstNameOfEitherSpelling) {
    // A list made of files of both spellings: "дом.txt" in Windows-1251 at 7,
    // in UTF-8 at 9; "Рђ" in 1251 bytes (D0 90) is the UTF-8 of "А".
    auto w = test::NewWorld();
    w->ObjectTable[7].Name = "\xE4\xEE\xEC.txt";
    w->ObjectTable[8].Name = "\xD0\x90";
    w->ObjectTable[9].Name = "\xD0\xB4\xD0\xBE\xD0\xBC.txt";
    w->ObjectTable[10].Name = "\xC4\xEE\xEC.txt";  // Дом.txt in 1251
    const std::pair<const char*, int32_t> cases[] = {
        {"\xD0\xB4\xD0\xBE\xD0\xBC.txt", 7},   // дом.txt: the 1251 entry comes first
        {"\xD0\x94\xD0\xBE\xD0\xBC.txt", 10},  // Дом.txt: case counts
        {"\xD0\x90", 8},                        // А
        {"\xD0\xA0\xD1\x92", -1},                // Рђ: no name shows as that
        {"\xE4\xEE\xEC.txt", 7},                // bytes that are no UTF-8 are compared as they stand
    };
    for (const auto& [text, entry] : cases) EXPECT_EQ(FindObjectByName(*w, text), entry) << text;
    w->ObjectTable[7].Name.clear();
    EXPECT_EQ(FindObjectByName(*w, "\xD0\xB4\xD0\xBE\xD0\xBC.txt"), 9);
}

}  // namespace
}  // namespace ts
