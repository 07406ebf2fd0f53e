// The object library: list file, definition files, texture cache.

#include "content/object_library.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "render/recording_gl.h"
#include "support/hostile_files.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

using Coords = std::array<Extended, 12>;

Coords Seq(Extended base) {
    Coords c{};
    for (int k = 0; k < 12; ++k) c[static_cast<size_t>(k)] = base + k;
    return c;
}

std::string Num(Extended v) {
    std::string s = std::to_string(static_cast<double>(v));
    return s;
}

std::string VertexLines(const Coords& c) {
    std::string s;
    for (int k = 0; k < 4; ++k) {
        s += std::to_string(k + 1) + "\nx\n" + Num(c[static_cast<size_t>(3 * k)]) + "\ny\n" +
             Num(c[static_cast<size_t>(3 * k + 1)]) + "\nz\n" +
             Num(c[static_cast<size_t>(3 * k + 2)]) + "\n";
    }
    return s;
}

const std::string kSeven = "-\n-\n-\n-\n-\n-\n-\n";

// A complete block.
std::string Poly(const std::string& texture, const Coords& c) {
    return "polygon:\ncomment\ntextura:\n" + texture + "\n" + kSeven + "vershini\n" + VertexLines(c);
}

// A block without "textura:" and its name line: "vershini" comes one line earlier.
std::string PolyNoTexture(const Coords& c) {
    return "polygon:\ncomment\nno texture here\n" + kSeven + "vershini\n" + VertexLines(c);
}

// A block whose "vershini" line holds something else; no vertex lines follow.
std::string PolyNoVertices(const std::string& texture) {
    return "polygon:\ncomment\ntextura:\n" + texture + "\n" + kSeven + "no vertices\n";
}

std::string Definition(const std::string& body) {
    return "begin3dobjectstatic\n" + body + "end3dobjectstatic\n";
}

struct Expected {
    std::string texture;
    Coords c;
};

class ObjectLibraryTest : public ::testing::Test {
protected:
    test::TempDir dir{true};
    std::unique_ptr<World> w = test::NewWorld();
    RecordingGl gl;
    test::MemoryBitmapLoader bitmaps;
    std::unique_ptr<ContentContext> ctx = std::make_unique<ContentContext>(ContentContext{*w, gl, bitmaps});

    ContentContext& Ctx() { return *ctx; }

    // A new world, as at process start, for the next case of a table.
    void Fresh() {
        w = test::NewWorld();
        ctx = std::make_unique<ContentContext>(ContentContext{*w, gl, bitmaps});
    }

    void AddBitmap(const std::string& name, int32_t height = 64, uint32_t rgb = 0x808080) {
        bitmaps.files[name + ".bmp"] = test::SolidBitmap(height, height, rgb);
    }

    std::vector<const PolygonRecord*> Polygons(int32_t index) const {
        std::vector<const PolygonRecord*> out;
        for (const PolygonRecord* p = w->ObjectTable[static_cast<size_t>(index)].Head; p != nullptr;
             p = p->Next)
            out.push_back(p);
        return out;
    }

    void ExpectPolygons(int32_t index, const std::vector<Expected>& expected) const {
        const auto polys = Polygons(index);
        ASSERT_EQ(polys.size(), expected.size());
        for (size_t i = 0; i < polys.size(); ++i) {
            SCOPED_TRACE("polygon " + std::to_string(i + 1));
            const PolygonRecord& p = *polys[i];
            ASSERT_GE(p.Texture, 1);
            EXPECT_EQ(w->TextureCache[static_cast<size_t>(p.Texture)].Name, expected[i].texture);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(p.X[k], expected[i].c[static_cast<size_t>(3 * k)]);
                EXPECT_EQ(p.Y[k], expected[i].c[static_cast<size_t>(3 * k + 1)]);
                EXPECT_EQ(p.Z[k], expected[i].c[static_cast<size_t>(3 * k + 2)]);
            }
        }
        if (!polys.empty()) {
            EXPECT_EQ(w->ObjectTable[static_cast<size_t>(index)].Tail, polys.back());
        }
    }
};

// ---------------------------------------------------------------- definition files

struct DefinitionCase {
    const char* name;
    std::string text;
    std::vector<Expected> polygons;
};

TEST_F(ObjectLibraryTest, DefinitionFileCases) {
    const Coords zeros{};
    const std::vector<DefinitionCase> cases = {
        {"no start keyword", "begin3dobject\n" + Poly("t/a", Seq(1)) + "end3dobjectstatic\n", {}},
        {"start keyword in another case", "Begin3dobjectstatic\n" + Poly("t/a", Seq(1)) + "end3dobjectstatic\n", {}},
        {"empty file", "", {}},
        {"no polygons", Definition(""), {}},
        {"two blocks", Definition(Poly("t/a", Seq(1)) + "\n" + Poly("t/b", Seq(20))),
         {{"t/a", Seq(1)}, {"t/b", Seq(20)}}},
        {"first block without textura asks for .bmp", Definition(PolyNoTexture(Seq(1))), {{"", Seq(1)}}},
        {"block without textura takes the previous texture",
         Definition(Poly("t/a", Seq(1)) + PolyNoTexture(Seq(5)) + Poly("t/b", Seq(9)) + PolyNoTexture(Seq(2))),
         {{"t/a", Seq(1)}, {"t/a", Seq(5)}, {"t/b", Seq(9)}, {"t/b", Seq(2)}}},
        {"block without vershini repeats the previous coordinates",
         Definition(Poly("t/a", Seq(3)) + PolyNoVertices("t/b") + Poly("t/a", Seq(7))),
         {{"t/a", Seq(3)}, {"t/b", Seq(3)}, {"t/a", Seq(7)}}},
        {"first block without vershini has zeros", Definition(PolyNoVertices("t/a")), {{"t/a", zeros}}},
        {"keywords compare with letter case: Vershini reads no vertices",
         Definition(Poly("t/a", Seq(3)) +
                    "polygon:\nc\ntextura:\nt/b\n" + kSeven + "Vershini\n" + VertexLines(Seq(50))),
         {{"t/a", Seq(3)}, {"t/b", Seq(3)}}},
        {"Polygon: with a capital is skipped",
         Definition("Polygon:\n" + Poly("t/a", Seq(3))), {{"t/a", Seq(3)}}},
        {"lines between blocks are skipped",
         Definition("junk\n\nmore junk\n" + Poly("t/a", Seq(3)) + "x\n" + Poly("t/b", Seq(4)) + "\n"),
         {{"t/a", Seq(3)}, {"t/b", Seq(4)}}},
        {"vershini position holding the end keyword ends the object",
         "begin3dobjectstatic\n" + Poly("t/a", Seq(3)) + "polygon:\nc\ntextura:\nt/b\n" + kSeven +
             "end3dobjectstatic\n",
         {{"t/a", Seq(3)}, {"t/b", Seq(3)}}},
        {"nothing after the end keyword is read",
         Definition(Poly("t/a", Seq(3))) + Poly("t/b", Seq(4)), {{"t/a", Seq(3)}}},
        {"CR LF line ends",
         [] {
             std::string s = Definition(Poly("t/a", Seq(3)) + PolyNoTexture(Seq(8)));
             std::string out;
             for (char ch : s) {
                 if (ch == '\n') out += '\r';
                 out += ch;
             }
             return out;
         }(),
         {{"t/a", Seq(3)}, {"t/a", Seq(8)}}},
        {"CR alone ends a line in a file without LF",
         [] {
             std::string s = Definition(Poly("t/a", Seq(3)) + PolyNoTexture(Seq(8)));
             for (char& ch : s)
                 if (ch == '\n') ch = '\r';
             return s;
         }(),
         {{"t/a", Seq(3)}, {"t/a", Seq(8)}}},
        // Windows Notepad writes "UTF-8" text with a byte order mark before it.
        {"a UTF-8 byte order mark before line 1 is no part of it",
         "\xEF\xBB\xBF" + Definition(Poly("t/a", Seq(3))), {{"t/a", Seq(3)}}},
        {"a UTF-8 byte order mark before CR LF lines",
         [] {
             std::string out = "\xEF\xBB\xBF";
             for (char ch : Definition(Poly("t/a", Seq(3)))) {
                 if (ch == '\n') out += '\r';
                 out += ch;
             }
             return out;
         }(),
         {{"t/a", Seq(3)}}},
        {"a UTF-8 byte order mark before CR-only lines",
         [] {
             std::string s = "\xEF\xBB\xBF" + Definition(Poly("t/a", Seq(3)));
             for (char& ch : s)
                 if (ch == '\n') ch = '\r';
             return s;
         }(),
         {{"t/a", Seq(3)}}},
        {"the same bytes at the start of a later line stay part of that line",
         Definition("\xEF\xBB\xBF" + Poly("t/a", Seq(3)) + Poly("t/b", Seq(4))), {{"t/b", Seq(4)}}},
        {"a zero byte in a skipped line after line 1 is read as before",
         Definition(std::string("junk\0line\n", 10) + Poly("t/a", Seq(3))), {{"t/a", Seq(3)}}},
        {"a 10 MB line between blocks is skipped",
         Definition(Poly("t/a", Seq(3)) + std::string(10'000'000, 'j') + "\n" + Poly("t/b", Seq(4))),
         {{"t/a", Seq(3)}, {"t/b", Seq(4)}}},
        {"empty and blank lines before a value shift the block but keep the number",
         Definition("polygon:\nc\ntextura:\nt/a\n" + kSeven +
                    "vershini\n1\nx\n\n   \n\t2.5\ny\n3\nz\n4\n"
                    "2\nx\n3\ny\n4\nz\n5\n3\nx\n6\ny\n7\nz\n8\n4\nx\n9\ny\n10\nz\n11\n" +
                    Poly("t/b", Seq(1))),
         {{"t/a", {2.5L, 3, 4, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {"t/b", Seq(1)}}},
        {"exponents, signs and the rest of a value line",
         Definition("polygon:\nc\ntextura:\nt/a\n" + kSeven + "vershini\n" +
                    "1\nx\n1e2\ny\n-2.5E-1\nz\n+3\n"
                    "2\nx\n.5\ny\n5.\nz\n  7.25 metres high\n"
                    "3\nx\n1.5e+1\ny\n-0\nz\n2E0\t\n"
                    "4\nx\n0.001\ny\n-1e-3\nz\n12345.678e-3\n"),
         {{"t/a", {100, -0.25L, 3, 0.5L, 5, 7.25L, 15, 0, 2, 0.001L, -0.001L, 12.345678L}}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Fresh();
        bitmaps.files.clear();
        for (const char* t : {"t/a", "t/b", ""}) AddBitmap(t);
        dir.Write("obj.txt", tc.text);
        LoadObjectFile(Ctx(), "obj.txt", 7);
        EXPECT_EQ(w->ObjectTable[7].Name, "obj.txt");
        ExpectPolygons(7, tc.polygons);
        if (tc.polygons.empty()) {
            EXPECT_EQ(w->ObjectTable[7].Head, nullptr);
        }
    }
}

// The exponent case compares long doubles parsed from text with literals: the
// literals above are exact in binary or parse to the same nearest value.

struct BadCase {
    const char* name;
    std::string text;
    std::string reasonPart;
    size_t polygonsKept;
};

TEST_F(ObjectLibraryTest, DefinitionFileErrorsNameFileAndReason) {
    const std::string head = "begin3dobjectstatic\n" + Poly("t/a", Seq(1)) +
                             "polygon:\nc\ntextura:\nt/a\n" + kSeven + "vershini\n1\nx\n";
    // head is 1 + 40 + 14 lines long: the value line after it is line 56.
    const std::vector<BadCase> cases = {
        {"comma as decimal point", head + "1,5\n", "line 56: \"1,5\" is not a valid number", 1},
        {"word", head + "abc\n", "line 56", 1},
        {"two points", head + "1.5.2\n", "line 56", 1},
        {"lone exponent", head + "1e\n", "line 56", 1},
        {"sign only", head + "-\n", "line 56", 1},
        {"hex", head + "0x10\n", "line 56", 1},
        {"nan", head + "nan\n", "line 56", 1},
        {"inf", head + "inf\n", "line 56", 1},
        {"out of range", head + "1e99999\n", "line 56", 1},
        {"label where a value should be (missing number)", head + "y\n", "line 56: \"y\"", 1},
        {"empty value line takes the next line, here a label", head + "\ny\n5\n", "line 57: \"y\"", 1},
        {"number after empty lines: the line it is on", head + "\n\n1;5\n", "line 58", 1},
        {"ends inside a block", head, "ends before \"end3dobjectstatic\"", 1},
        {"ends between blocks", "begin3dobjectstatic\n" + Poly("t/a", Seq(1)),
         "ends before \"end3dobjectstatic\"", 1},
        {"end keyword with a trailing blank", "begin3dobjectstatic\nend3dobjectstatic \n",
         "ends before", 0},
        // These read as a file without its begin line, an object without polygons.
        {"UTF-16 with its byte order mark", std::string("\xFF\xFE" "b\0e\0g\0", 8),
         "is UTF-16 text (it starts with a UTF-16 byte order mark); save it as UTF-8 or Windows-1251 text", 0},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0b\0e", 6), "is UTF-16 text", 0},
        {"zero byte in line 1", std::string("begin3dobjectstatic\0\n", 21) + Poly("t/a", Seq(1)),
         "line 1 holds a zero byte (at byte 20), which no text file holds", 0},
        {"a UTF-8 byte order mark counts in the byte number of a zero byte",
         std::string("\xEF\xBB\xBF" "begin3dobjectstatic\0\n", 24) + Poly("t/a", Seq(1)),
         "line 1 holds a zero byte (at byte 23)", 0},
        {"an error's line number counts from the line after the mark", "\xEF\xBB\xBF" + head + "1,5\n",
         "line 56: \"1,5\" is not a valid number", 1},
        // 60 characters of the 10 MB number and "…"; the escapes count as the
        // characters they show.
        {"10 MB number", head + std::string(10'000'000, '1') + "x\n",
         "line 56: \"" + std::string(60, '1') + "\xE2\x80\xA6\" is not a valid number", 1},
        {"a control byte and the unassigned 0x98 in a number are shown escaped", head + "1\x7F\x98\n",
         "line 56: \"1\\x7F\\x98\" is not a valid number", 1},
        {"a Windows-1251 number shows as its letters", head + "\xEA\xF0\n",
         "line 56: \"\xD0\xBA\xD1\x80\" is not a valid number", 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Fresh();
        AddBitmap("t/a");
        dir.Write("bad.txt", tc.text);
        try {
            LoadObjectFile(Ctx(), "bad.txt", 3);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "bad.txt");
            EXPECT_NE(std::string(e.what()).find("bad.txt"), std::string::npos);
            EXPECT_NE(e.reason().find(tc.reasonPart), std::string::npos) << e.reason();
            EXPECT_LT(std::string(e.what()).size(), 200u);
        }
        EXPECT_EQ(w->ObjectTable[3].Name, "bad.txt");
        EXPECT_EQ(Polygons(3).size(), tc.polygonsKept);
    }
}

TEST_F(ObjectLibraryTest, MissingDefinitionFileKeepsTheName) {
    try {
        LoadObjectFile(Ctx(), "obj/none.txt", 4);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "obj/none.txt");
    }
    EXPECT_EQ(w->ObjectTable[4].Name, "obj/none.txt");
    EXPECT_EQ(w->ObjectTable[4].Head, nullptr);
}

TEST_F(ObjectLibraryTest, ObjectNumberOutsideTheTableIsRefused) {
    AddBitmap("t/a");
    dir.Write("obj.txt", Definition(Poly("t/a", Seq(1))));
    EXPECT_THROW(LoadObjectFile(Ctx(), "obj.txt", 1001), FileError);
    EXPECT_THROW(LoadObjectFile(Ctx(), "obj.txt", -1), FileError);
    const Extended v[12] = {};
    EXPECT_THROW(AddPolygon(Ctx(), "t/a", 1001, v), FileError);
    EXPECT_TRUE(w->PolygonPool.empty());
    LoadObjectFile(Ctx(), "obj.txt", 1000);
    EXPECT_EQ(Polygons(1000).size(), 1u);
}

// ---------------------------------------------------------------- texture cache

TEST_F(ObjectLibraryTest, TexturesAreSharedByExactName) {
    AddBitmap("t/a");
    AddBitmap("t/A");
    AddBitmap("t/b");
    dir.Write("one.txt", Definition(Poly("t/a", Seq(1)) + Poly("t/A", Seq(2)) + Poly("t/a", Seq(3))));
    dir.Write("two.txt", Definition(Poly("t/b", Seq(1)) + Poly("t/a", Seq(2)) + Poly("t/A", Seq(3))));
    LoadObjectFile(Ctx(), "one.txt", 1);
    LoadObjectFile(Ctx(), "two.txt", 2);

    EXPECT_EQ(w->TextureCache[1].Name, "t/a");
    EXPECT_EQ(w->TextureCache[2].Name, "t/A");
    EXPECT_EQ(w->TextureCache[3].Name, "t/b");
    EXPECT_EQ(w->TextureCache[4].Name, "");
    EXPECT_EQ(gl.Count(GlOp::GenTexture), 3u);
    EXPECT_EQ(gl.Count(GlOp::TexImage2D), 3u);
    EXPECT_EQ(bitmaps.loads["t/a.bmp"], 1);
    EXPECT_EQ(bitmaps.loads["t/A.bmp"], 1);
    EXPECT_EQ(bitmaps.loads["t/b.bmp"], 1);

    std::vector<int32_t> numbers;
    for (int32_t e : {1, 2})
        for (const PolygonRecord* p : Polygons(e)) numbers.push_back(p->Texture);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 1, 3, 1, 2}));
    // Distinct GL names, one per entry.
    EXPECT_NE(w->TextureCache[1].Id, w->TextureCache[2].Id);
    EXPECT_NE(w->TextureCache[2].Id, w->TextureCache[3].Id);
    EXPECT_NE(w->TextureCache[1].Id, 0u);

    ClearTextureNames(*w);
    for (const tex& t : w->TextureCache) EXPECT_TRUE(t.Name.empty());
    EXPECT_NE(w->TextureCache[1].Id, 0u);  // GL names stay
}

// The empty name of a first block without "textura:" holds its entry: the
// next distinct name gets an entry (and a texture) of its own, and a later
// empty name shares the first one.
TEST_F(ObjectLibraryTest, EmptyTextureNameKeepsItsOwnEntry) {
    AddBitmap("", 64, 0x112233);
    AddBitmap("t/b", 64, 0x445566);
    dir.Write("one.txt", Definition(PolyNoTexture(Seq(1)) + Poly("t/b", Seq(2))));
    dir.Write("two.txt", Definition(PolyNoTexture(Seq(3))));
    LoadObjectFile(Ctx(), "one.txt", 1);
    LoadObjectFile(Ctx(), "two.txt", 2);

    ExpectPolygons(1, {{"", Seq(1)}, {"t/b", Seq(2)}});
    ExpectPolygons(2, {{"", Seq(3)}});
    EXPECT_EQ(Polygons(1)[0]->Texture, 1);
    EXPECT_EQ(Polygons(1)[1]->Texture, 2);
    EXPECT_EQ(Polygons(2)[0]->Texture, 1);
    EXPECT_EQ(w->TextureCacheUsed, 2);
    EXPECT_EQ(bitmaps.loads[".bmp"], 1);
    EXPECT_EQ(bitmaps.loads["t/b.bmp"], 1);
    EXPECT_EQ(gl.Count(GlOp::GenTexture), 2u);
    EXPECT_NE(w->TextureCache[1].Id, w->TextureCache[2].Id);
}

struct UploadCase {
    int32_t width, height;
    bool uploaded;
};

TEST_F(ObjectLibraryTest, UploadOnlyForTheFourHeightsWithAlpha250) {
    const std::vector<UploadCase> cases = {
        {512, 512, true}, {256, 256, true}, {128, 128, true}, {64, 64, true},
        {100, 64, true},  // the height decides; the width does not
        {32, 32, false}, {100, 100, false}, {64, 63, false}, {1, 1, false}, {600, 600, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.width) + "x" + std::to_string(tc.height));
        Fresh();
        gl.Clear();
        Bitmap b = test::SolidBitmap(tc.width, tc.height, 0x102030);
        b.Rgb[0] = 0xFF0000;  // column 0, row 0
        if (tc.width > 1) b.Rgb[1] = 0x00FF00;  // column 1, row 0
        bitmaps.files["t/x.bmp"] = b;
        dir.Write("obj.txt", Definition(Poly("t/x", Seq(1))));
        LoadObjectFile(Ctx(), "obj.txt", 1);

        ASSERT_EQ(gl.Count(GlOp::GenTexture), 1u);
        EXPECT_EQ(Polygons(1).size(), 1u);
        const uint32_t id = w->TextureCache[1].Id;
        if (!tc.uploaded) {
            EXPECT_EQ(gl.Count(GlOp::TexImage2D), 0u);
            EXPECT_EQ(gl.Count(GlOp::BindTexture), 0u);
            EXPECT_EQ(gl.Count(GlOp::TexParameteri), 0u);
            if (tc.height != 32) {
                for (auto* buf : {w->Rgba512.data(), w->Rgba256.data(), w->Rgba128.data(),
                                  w->Rgba64.data(), w->Rgba32.data()})
                    EXPECT_EQ(buf[3], 0) << "a staging buffer was written";
            }
            continue;
        }
        const int32_t n = tc.height;
        // GenTexture, bind, mag, min, image: in that order.
        ASSERT_EQ(gl.calls.size(), 5u) << gl.Dump();
        EXPECT_EQ(gl.calls[0].op, GlOp::GenTexture);
        EXPECT_EQ(gl.calls[1].op, GlOp::BindTexture);
        EXPECT_EQ(gl.calls[1].u[0], id);
        EXPECT_EQ(gl.calls[2].op, GlOp::TexParameteri);
        EXPECT_EQ(gl.calls[2].u[0], glv::TextureMagFilter);
        EXPECT_EQ(gl.calls[2].u[1], glv::Nearest);
        EXPECT_EQ(gl.calls[3].op, GlOp::TexParameteri);
        EXPECT_EQ(gl.calls[3].u[0], glv::TextureMinFilter);
        EXPECT_EQ(gl.calls[3].u[1], glv::Nearest);
        EXPECT_EQ(gl.calls[4].op, GlOp::TexImage2D);
        ASSERT_EQ(gl.images.size(), 1u);
        const auto& img = gl.images[0];
        EXPECT_EQ(img.n, n);
        ASSERT_EQ(img.rgba.size(), static_cast<size_t>(n) * static_cast<size_t>(n) * 4);
        bool allAlpha = true;
        for (size_t k = 3; k < img.rgba.size(); k += 4) allAlpha = allAlpha && img.rgba[k] == 250;
        EXPECT_TRUE(allAlpha);
        EXPECT_EQ(img.rgba[0], 255);  // pixel (0, 0) red
        EXPECT_EQ(img.rgba[1], 0);
        // Pixel (1, 0) is texel 1 * N + 0: the texture is the bitmap transposed.
        const size_t t10 = static_cast<size_t>(n) * 4;
        EXPECT_EQ(img.rgba[t10 + 1], 255);
        EXPECT_EQ(img.rgba[t10 + 0], 0);
        EXPECT_EQ(img.rgba[4 + 0], 0x10);  // pixel (0, 1)
    }
}

TEST_F(ObjectLibraryTest, FailingBitmapLeavesTheObjectIntact) {
    AddBitmap("t/a");
    dir.Write("obj.txt", Definition(Poly("t/a", Seq(1)) + Poly("t/missing", Seq(2)) + Poly("t/a", Seq(3))));
    try {
        LoadObjectFile(Ctx(), "obj.txt", 2);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "t/missing.bmp");
    }
    ExpectPolygons(2, {{"t/a", Seq(1)}});
    EXPECT_EQ(w->PolygonPool.size(), 1u);
    // The entry of the bitmap that failed is free again.
    EXPECT_EQ(w->TextureCache[2].Name, "");
    EXPECT_EQ(w->TextureCacheUsed, 1);
}

TEST_F(ObjectLibraryTest, TextureCacheStopsAtEntry1000) {
    std::string body;
    for (int k = 1; k <= 1001; ++k) {
        const std::string name = "t/" + std::to_string(k);
        bitmaps.files[name + ".bmp"] = test::SolidBitmap(1, 1, 0);
        body += Poly(name, Seq(k));
    }
    dir.Write("many.txt", Definition(body));
    try {
        LoadObjectFile(Ctx(), "many.txt", 1);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "t/1001.bmp");
        EXPECT_NE(e.reason().find("texture cache is full"), std::string::npos) << e.reason();
    }
    EXPECT_EQ(Polygons(1).size(), 1000u);
    EXPECT_EQ(w->TextureCache[1000].Name, "t/1000");
    EXPECT_EQ(gl.Count(GlOp::GenTexture), 1000u);
    EXPECT_EQ(bitmaps.loads.count("t/1001.bmp"), 0u);
    // A name already in the full cache still resolves.
    const Extended v[12] = {};
    AddPolygon(Ctx(), "t/500", 1, v);
    EXPECT_EQ(Polygons(1).back()->Texture, 500);
}

// ---------------------------------------------------------------- list file

TEST_F(ObjectLibraryTest, ListFillsEntriesFromOneWithTheFirstLineTwice) {
    AddBitmap("t/a");
    AddBitmap("t/b");
    dir.Write("a.txt", Definition(Poly("t/a", Seq(1)) + Poly("t/a", Seq(2))));
    dir.Write("obj/b.txt", Definition(Poly("t/b", Seq(3))));
    dir.Write("c.txt", "not an object\n");

    struct ListCase {
        const char* name;
        std::string list;
        std::vector<std::string> names;  // entries 1, 2, ...
    };
    const std::vector<ListCase> cases = {
        {"one line then *end*", "a.txt\n*end*\n", {"a.txt", "a.txt"}},
        {"three lines", "a.txt\nobj/b.txt\nc.txt\n*end*\n", {"a.txt", "a.txt", "obj/b.txt", "c.txt"}},
        {"CR LF and no line end after *end*", "a.txt\r\nobj/b.txt\r\n*end*", {"a.txt", "a.txt", "obj/b.txt"}},
        {"lines after *end* are not read", "a.txt\n*end*\nmissing.txt\n", {"a.txt", "a.txt"}},
        {"CR alone ends a line in a file without LF", "a.txt\robj/b.txt\r*end*\r",
         {"a.txt", "a.txt", "obj/b.txt"}},
        {"a UTF-8 byte order mark before line 1 is no part of the first name",
         "\xEF\xBB\xBF" "a.txt\nobj/b.txt\n*end*\n", {"a.txt", "a.txt", "obj/b.txt"}},
        {"a UTF-8 byte order mark before a list of one line", "\xEF\xBB\xBF" "a.txt\r\n*end*\r\n",
         {"a.txt", "a.txt"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Fresh();
        dir.Write("list.txt", tc.list);
        LoadObjectList(Ctx(), "list.txt");
        for (size_t e = 0; e < tc.names.size(); ++e) EXPECT_EQ(w->ObjectTable[e + 1].Name, tc.names[e]);
        EXPECT_EQ(w->ObjectTable[0].Name, "");
        EXPECT_EQ(w->ObjectTable[tc.names.size() + 1].Name, "");
        // Entries 1 and 2: two copies with their own polygon lists.
        ExpectPolygons(1, {{"t/a", Seq(1)}, {"t/a", Seq(2)}});
        ExpectPolygons(2, {{"t/a", Seq(1)}, {"t/a", Seq(2)}});
        EXPECT_NE(w->ObjectTable[1].Head, w->ObjectTable[2].Head);
    }
}

TEST_F(ObjectLibraryTest, ListErrorsNameTheFile) {
    test::HangGuard guard;  // a line names /dev/zero
    dir.Write("a.txt", Definition(""));
    struct ListError {
        const char* name;
        const char* list;  // nullptr: no list file
        std::string file;
        std::string reasonPart;
    };
    const std::vector<ListError> cases = {
        {"missing list", nullptr, "list.txt", "cannot be opened"},
        {"first line *end* is loaded as a file", "*end*\n", "*end*", "cannot be opened"},
        {"a UTF-8 byte order mark is no part of the name it stands before",
         "\xEF\xBB\xBF" "none.txt\n*end*\n", "none.txt", "cannot be opened"},
        {"empty list", "", "list.txt", "ends before \"*end*\""},
        {"no *end*", "a.txt\na.txt\n", "list.txt", "ends before \"*end*\""},
        {"*end* in another case is a file name", "a.txt\n*END*\n", "*END*", "cannot be opened"},
        {"missing object file", "a.txt\nnone.txt\n*end*\n", "none.txt", "cannot be opened"},
        {"UTF-16 list", "\xFF\xFE" "a\0", "list.txt", "is UTF-16 text"},
        {"a device named by a line", "a.txt\n/dev/zero\n*end*\n", "/dev/zero",
         "is not a regular file (a character device)"},
        {"a folder named by a line", "a.txt\n.\n*end*\n", ".", "is a folder, not a file"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Fresh();
        std::filesystem::remove(dir.path() / "list.txt");
        if (tc.list != nullptr) dir.Write("list.txt", tc.list);
        try {
            LoadObjectList(Ctx(), "list.txt");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), tc.file);
            EXPECT_NE(e.reason().find(tc.reasonPart), std::string::npos) << e.reason();
        }
    }
}

// What the user reads of a name that cannot be shown as it is: its bytes
// escaped, the whole message kept, and at most 60 characters of the name.
TEST_F(ObjectLibraryTest, ListErrorsShowTheNameReadably) {
    dir.Write("a.txt", Definition(""));
    struct Shown {
        const char* name;
        std::string line;
        std::string what;
    };
    const std::vector<Shown> cases = {
        {"zero byte", std::string("obj/pil\0lar.txt", 15),
         "\"obj/pil\\x00lar.txt\": cannot be opened: a file name cannot hold a zero byte"},
        {"escape sequence and tab", "obj/\x1B[31mred\t.txt",
         "\"obj/\\x1B[31mred\\x09.txt\": cannot be opened: No such file or directory"},
        {"the byte Windows-1251 leaves unassigned", "obj/\x98.txt",
         "\"obj/\\x98.txt\": cannot be opened: No such file or directory"},
        {"a right-to-left override", "obj/\xE2\x80\xAEtxt.exe",
         "\"obj/\\xE2\\x80\\xAEtxt.exe\": cannot be opened: No such file or directory"},
        {"10 MB line", std::string(10'000'000, 'n'),
         "\"\xE2\x80\xA6" + std::string(60, 'n') + "\": cannot be opened: File name too long"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Fresh();
        dir.Write("list.txt", "a.txt\n" + tc.line + "\n*end*\n");
        try {
            LoadObjectList(Ctx(), "list.txt");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), tc.line);
            EXPECT_EQ(std::string(e.what()), tc.what);
        }
    }
}

// Neither the list nor a definition file it names is read unless it is a
// regular file within its bound.
TEST_F(ObjectLibraryTest, OnlyRegularFilesAreRead) {
    dir.Write("a.txt", Definition(""));
    test::HangGuard guard;
    const auto cases = test::HostileCases("is 20 MB;");
    for (const bool asDefinition : {false, true}) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what + (asDefinition ? " as a definition file" : " as the list"));
            Fresh();
            if (asDefinition) dir.Write("list.txt", "a.txt\nf\n*end*\n");
            test::MakeHostileFile(asDefinition ? "f" : "list.txt", i, 20'000'000);
            try {
                LoadObjectList(Ctx(), "list.txt");
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                EXPECT_EQ(e.file(), asDefinition ? "f" : "list.txt");
                EXPECT_NE(e.reason().find(cases[i].reason), std::string::npos) << e.reason();
                if (i == 6) {
                    EXPECT_NE(e.reason().find(asDefinition ? "a definition file is at most 16 MB"
                                                           : "the list file is at most 16 MB"),
                              std::string::npos)
                        << e.reason();
                }
            }
            std::error_code ec;
            std::filesystem::remove_all(asDefinition ? "f" : "list.txt", ec);
        }
    }
}

TEST_F(ObjectLibraryTest, ListStopsAtTheLastEntry) {
    dir.Write("a.txt", Definition(""));
    std::string lines;
    for (int k = 0; k < 999; ++k) lines += "a.txt\n";

    dir.Write("list.txt", lines + "*end*\n");
    LoadObjectList(Ctx(), "list.txt");
    EXPECT_EQ(w->ObjectTable[1000].Name, "a.txt");

    Fresh();
    dir.Write("list.txt", lines + "b.txt\n*end*\n");
    try {
        LoadObjectList(Ctx(), "list.txt");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "list.txt");
        EXPECT_NE(e.reason().find("more than 999 object lines"), std::string::npos) << e.reason();
    }
    EXPECT_EQ(w->ObjectTable[1000].Name, "a.txt");
}

}  // namespace
}  // namespace ts
