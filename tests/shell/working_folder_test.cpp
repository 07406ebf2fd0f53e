// The working folder: where it is, how the first start fills it from the
// bundled data, and what a later start (an upgrade) adds, replaces and keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "shell/working_folder.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Every regular file under `root` with its contents, by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[e.path().lexically_relative(root).generic_string()] = Read(e.path());
    return files;
}

TEST(WorkingFolder, UserFolderFollowsXdgDataHomeThenHome) {
    struct Case {
        std::string xdg, home;
        fs::path expected;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data/terrain-sandbox"},
        {"", "/home/u", "/home/u/.local/share/terrain-sandbox"},
        // A relative XDG_DATA_HOME is not valid and is ignored.
        {"rel/data", "/home/u", "/home/u/.local/share/terrain-sandbox"},
        {"/x/data", "", "/x/data/terrain-sandbox"},
        {"", "", ""},
        {"rel", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg + " | " + c.home);
        EXPECT_EQ(UserDataFolder(c.xdg, c.home), c.expected);
    }
}

TEST(WorkingFolder, BundledDataIsFoundBesideTheInstalledProgramOnly) {
    TempDir prefix;
    fs::create_directories(prefix.path() / "bin");
    const fs::path exe = prefix.path() / "bin" / "terrain-sandbox";
    EXPECT_EQ(BundledDataFolder(exe, "../share/games/terrain-sandbox"), fs::path());
    fs::create_directories(prefix.path() / "share" / "games" / "terrain-sandbox");
    EXPECT_EQ(BundledDataFolder(exe, "../share/games/terrain-sandbox"),
              prefix.path() / "share" / "games" / "terrain-sandbox");
}

TEST(WorkingFolder, TheProgramIsFoundFromItsCommandAlongThePath) {
    TempDir root(true);
    root.Write("bin/terrain-sandbox", "#!/bin/sh\n");
    fs::permissions(root.path() / "bin" / "terrain-sandbox", fs::perms::owner_all);
    root.Write("games/terrain-sandbox", "not executable\n");
    fs::create_directories(root.path() / "dir" / "terrain-sandbox");  // a folder, not a program
    const std::string bin = (root.path() / "bin").string();
    const std::string games = (root.path() / "games").string();
    const std::string dir = (root.path() / "dir").string();
    const fs::path found = root.path() / "bin" / "terrain-sandbox";
    const struct Case {
        std::string argv0, path;
        fs::path expected;
    } cases[] = {
        {"terrain-sandbox", "/nonexistent:" + dir + ":" + games + ":" + bin, found},
        {"terrain-sandbox", bin + ":" + games, found},
        {"terrain-sandbox", games + ":" + dir, {}},
        {"terrain-sandbox", "", {}},
        {"terrain-sandbox", "bin", found},      // a relative entry, from the current folder
        {"bin/terrain-sandbox", "/nowhere", found},  // a path is not looked up
        {found.string(), "", found},
        {"", bin, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv0 + " | " + c.path);
        EXPECT_EQ(ExecutableFromCommand(c.argv0, c.path), c.expected);
    }
    // An empty entry is the current folder.
    fs::current_path(root.path() / "bin");
    EXPECT_EQ(ExecutableFromCommand("terrain-sandbox", games + "::"), found);
    fs::current_path(root.path());
}

class Seeding : public ::testing::Test {
protected:
    void SetUp() override {
        bundled_.Write("spisokobjektov.txt", "obj/house.txt\n*end*\n");
        bundled_.Write("obj/house.txt", "begin3dobjectstatic\n");
        bundled_.Write("texturi/ramka1.bmp", std::string("BM\0\1\2", 5));
        bundled_.Write("Тор01.MSH", "mesh v1\n");
    }
    fs::path Bundled(const std::string& rel) const { return bundled_.path() / fs::u8path(rel); }
    fs::path User(const std::string& rel) const { return folder_ / fs::u8path(rel); }

    TempDir bundled_;
    TempDir home_;
    fs::path folder_ = home_.path() / ".local" / "share" / "terrain-sandbox";
};

TEST_F(Seeding, FirstStartCopiesEveryBundledFileWritableAndLeavesTheBundleAsItWas) {
    // Installed files are read-only; the user's copies are not.
    fs::permissions(Bundled("obj/house.txt"), fs::perms::owner_read | fs::perms::group_read);
    const auto bundleBefore = Tree(bundled_.path());
    const auto timeBefore = fs::last_write_time(Bundled("obj/house.txt"));

    const SeedReport report = SeedWorkingFolder(bundled_.path(), folder_);

    EXPECT_EQ(Sorted(report.added), (std::vector<std::string>{"obj/house.txt", "spisokobjektov.txt",
                                                              "texturi/ramka1.bmp", "Тор01.MSH"}));
    EXPECT_TRUE(report.updated.empty());
    EXPECT_TRUE(report.kept.empty());
    auto copied = Tree(folder_);
    copied.erase(kSeedRecord);
    EXPECT_EQ(copied, bundleBefore);
    EXPECT_NE(fs::status(User("obj/house.txt")).permissions() & fs::perms::owner_write,
              fs::perms::none);
    { std::ofstream(User("obj/house.txt"), std::ios::app) << "edited\n"; }
    EXPECT_EQ(Read(User("obj/house.txt")), "begin3dobjectstatic\nedited\n");

    EXPECT_EQ(Tree(bundled_.path()), bundleBefore);
    EXPECT_EQ(fs::last_write_time(Bundled("obj/house.txt")), timeBefore);
    EXPECT_EQ(fs::status(Bundled("obj/house.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read);
}

TEST_F(Seeding, UpgradeAddsNewFilesReplacesUntouchedOnesAndKeepsTheUsersOwn) {
    SeedWorkingFolder(bundled_.path(), folder_);
    // The user edits the list, adds an object and a field, deletes the mesh.
    { std::ofstream(User("spisokobjektov.txt")) << "obj/house.txt\nobj/mine.txt\n*end*\n"; }
    { std::ofstream(User("obj/mine.txt")) << "my object\n"; }
    { std::ofstream(User("qw"), std::ios::binary) << std::string(40, '\0'); }
    fs::remove(User("Тор01.MSH"));

    // The new version changes the list, the house and the mesh and adds a texture.
    bundled_.Write("spisokobjektov.txt", "obj/house.txt\nobj/tree.txt\n*end*\n");
    bundled_.Write("obj/house.txt", "begin3dobjectstatic\nv2\n");
    bundled_.Write("Тор01.MSH", "mesh v2\n");
    bundled_.Write("texturi/obj_new.bmp", "BMnew");

    const SeedReport report = SeedWorkingFolder(bundled_.path(), folder_);

    EXPECT_EQ(Sorted(report.added), (std::vector<std::string>{"texturi/obj_new.bmp", "Тор01.MSH"}));
    EXPECT_EQ(report.updated, (std::vector<std::string>{"obj/house.txt"}));
    EXPECT_EQ(report.kept, (std::vector<std::string>{"spisokobjektov.txt"}));
    EXPECT_EQ(Read(User("spisokobjektov.txt")), "obj/house.txt\nobj/mine.txt\n*end*\n");
    EXPECT_EQ(Read(User("obj/house.txt")), "begin3dobjectstatic\nv2\n");
    EXPECT_EQ(Read(User("Тор01.MSH")), "mesh v2\n");
    EXPECT_EQ(Read(User("texturi/obj_new.bmp")), "BMnew");
    EXPECT_EQ(Read(User("obj/mine.txt")), "my object\n");
    EXPECT_EQ(Read(User("qw")), std::string(40, '\0'));

    // Once more with nothing new: nothing moves, the user's list stays kept.
    const SeedReport again = SeedWorkingFolder(bundled_.path(), folder_);
    EXPECT_TRUE(again.added.empty());
    EXPECT_TRUE(again.updated.empty());
    EXPECT_EQ(again.kept, (std::vector<std::string>{"spisokobjektov.txt"}));
}

TEST_F(Seeding, FilesThereBeforeAnyRecordAreTheUsersUnlessEqualToTheBundle) {
    fs::create_directories(folder_ / "obj");
    { std::ofstream(User("obj/house.txt")) << "the user's house\n"; }
    { std::ofstream(User("spisokobjektov.txt")) << "obj/house.txt\n*end*\n"; }  // equal
    const SeedReport first = SeedWorkingFolder(bundled_.path(), folder_);
    EXPECT_EQ(first.kept, (std::vector<std::string>{"obj/house.txt"}));
    EXPECT_EQ(Read(User("obj/house.txt")), "the user's house\n");

    // The file equal to the bundle is now known as copied: an upgrade replaces it.
    bundled_.Write("spisokobjektov.txt", "v2\n");
    bundled_.Write("obj/house.txt", "v2\n");
    const SeedReport second = SeedWorkingFolder(bundled_.path(), folder_);
    EXPECT_EQ(second.updated, (std::vector<std::string>{"spisokobjektov.txt"}));
    EXPECT_EQ(second.kept, (std::vector<std::string>{"obj/house.txt"}));
    EXPECT_EQ(Read(User("obj/house.txt")), "the user's house\n");
}

TEST_F(Seeding, AUserFileLargerThanAnyBundledOneIsKeptUnread) {
    SeedWorkingFolder(bundled_.path(), folder_);
    // A sparse file far above any bundled file: hashing it would take seconds.
    fs::resize_file(User("Тор01.MSH"), 3'100'000'000ull);
    bundled_.Write("Тор01.MSH", "mesh v2\n");
    const SeedReport report = SeedWorkingFolder(bundled_.path(), folder_);
    EXPECT_EQ(report.kept, (std::vector<std::string>{"Тор01.MSH"}));
    EXPECT_EQ(fs::file_size(User("Тор01.MSH")), 3'100'000'000ull);
}

TEST_F(Seeding, ADamagedRecordKeepsTheFilesItCannotVouchFor) {
    SeedWorkingFolder(bundled_.path(), folder_);
    { std::ofstream(User(kSeedRecord)) << "zz\nnot a record line at all\n0123 short\n"; }
    bundled_.Write("Тор01.MSH", "mesh v2\n");
    const SeedReport report = SeedWorkingFolder(bundled_.path(), folder_);
    EXPECT_EQ(report.kept, (std::vector<std::string>{"Тор01.MSH"}));
    EXPECT_EQ(Read(User("Тор01.MSH")), "mesh v1\n");
}

TEST_F(Seeding, TheBundleItselfAsTheFolderIsNeverWritten) {
    const auto before = Tree(bundled_.path());
    const SeedReport report = SeedWorkingFolder(bundled_.path(), bundled_.path());
    EXPECT_TRUE(report.added.empty());
    EXPECT_EQ(Tree(bundled_.path()), before);
    EXPECT_FALSE(fs::exists(Bundled(kSeedRecord)));
}

TEST_F(Seeding, WhatCannotBeMadeIsNamedInTheError) {
    // The folder's place is taken by a file.
    home_.Write("taken", "x");
    try {
        SeedWorkingFolder(bundled_.path(), home_.path() / "taken");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), (home_.path() / "taken").string());
    }
    // A bundled sub-folder's place in the folder is taken by the user's file.
    fs::create_directories(folder_);
    { std::ofstream(User("texturi")) << "x"; }
    try {
        SeedWorkingFolder(bundled_.path(), folder_);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), User("texturi").string());
    }
    EXPECT_EQ(Read(User("texturi")), "x");
}

TEST_F(Seeding, PrepareChoosesTheNamedFolderOrTheUsersOwn) {
    // Named, relative, with a trailing slash: made, seeded, absolute.
    TempDir cwd(true);
    const WorkingFolder named = PrepareWorkingFolder("mine/", "", home_.path().string(), bundled_.path());
    EXPECT_EQ(named.path, cwd.path() / "mine");
    EXPECT_TRUE(named.path.is_absolute());
    EXPECT_EQ(Read(named.path / "Тор01.MSH"), "mesh v1\n");
    EXPECT_FALSE(fs::exists(folder_));

    const WorkingFolder own = PrepareWorkingFolder("", "", home_.path().string(), bundled_.path());
    EXPECT_EQ(own.path, folder_);
    EXPECT_EQ(own.seeded.added.size(), 4u);

    // No bundled data (the build tree): the folder is used as it is.
    const WorkingFolder bare = PrepareWorkingFolder("", "", (home_.path() / "other").string(), {});
    EXPECT_TRUE(fs::is_directory(bare.path));
    EXPECT_TRUE(fs::is_empty(bare.path));

    EXPECT_THROW(PrepareWorkingFolder("", "", "", bundled_.path()), FileError);
}

TEST_F(Seeding, TheBundledDataIsNeverTheWorkingFolder) {
    // The bundle where an install into ~/.local once put it: the user's own
    // folder. Every way of naming it, or a folder inside it, is refused and
    // leaves it as it was.
    TempDir home;
    const fs::path bundle = home.path() / ".local" / "share" / "terrain-sandbox";
    fs::create_directories(bundle.parent_path());
    fs::copy(bundled_.path(), bundle, fs::copy_options::recursive);
    fs::create_directory_symlink(bundle, home.path() / "link");
    const std::string h = home.path().string();
    const struct Case {
        std::string data, xdg;
    } cases[] = {
        {"", ""},  // the user's own folder, by HOME
        {"", h + "/.local/share"},
        {bundle.string(), ""},
        {bundle.string() + "/", ""},
        {(bundle / "obj" / "..").string(), ""},
        {h + "/link", ""},
        {(bundle / "obj").string(), ""},
        {(bundle / "new" / "deeper").string(), ""},
    };
    const auto before = Tree(bundle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data + " | " + c.xdg);
        try {
            PrepareWorkingFolder(c.data, c.xdg, h, bundle);
            ADD_FAILURE() << "worked among the bundled files";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("--data"), std::string::npos) << e.what();
        }
        EXPECT_EQ(Tree(bundle), before);
        EXPECT_FALSE(fs::exists(bundle / "new"));
    }

    // A folder beside the bundle whose name begins the same, and one that
    // holds the bundle, are other folders: seeded as usual.
    const fs::path beside = bundle.string() + "-mine";
    EXPECT_EQ(PrepareWorkingFolder(beside.string(), "", h, bundle).seeded.added.size(), 4u);
    const WorkingFolder holding = PrepareWorkingFolder(h + "/.local", "", h, bundle);
    EXPECT_EQ(holding.seeded.added.size(), 4u);
    EXPECT_EQ(Read(home.path() / ".local" / "Тор01.MSH"), "mesh v1\n");
    EXPECT_EQ(Tree(bundle), before);
}

TEST(WorkingFolder, StartErrorsNameTheFolder) {
    const std::string text =
        InFolder(FileError("texturi/ramka1.bmp", "cannot be opened").what(), "/home/u/f");
    EXPECT_NE(text.find("\"texturi/ramka1.bmp\": cannot be opened"), std::string::npos) << text;
    EXPECT_NE(text.find("/home/u/f"), std::string::npos) << text;
}

TEST(WorkingFolder, StartErrorsShowTheFolderWholeAndEscaped) {
    const std::string error = FileError("texturi/bmpgruz.bmp", "cannot be opened").what();
    const struct {
        const char* what;
        std::string folder;
        std::string shown;
    } cases[] = {
        {"a plain folder", "/home/u/f", "/home/u/f"},
        {"a long folder is not cut", "/home/u/" + std::string(100, 'd'), "/home/u/" + std::string(100, 'd')},
        {"a line break in its name is escaped", "/home/u/a\nb", "/home/u/a\\x0Ab"},
        {"a Windows-1251 name shows as its text", "/home/u/\xEA\xF0", "/home/u/\xD0\xBA\xD1\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InFolder(error, c.folder), error + "\n(looked for in the folder " + c.shown + ")") << c.what;
    EXPECT_EQ(InWorkingDirectory(error), InFolder(error, fs::current_path()));
}

}  // namespace
}  // namespace ts
