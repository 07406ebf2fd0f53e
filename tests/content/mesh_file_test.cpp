// The mesh file reader.

#include "content/mesh_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/hostile_files.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

struct V3 {
    Extended x, y, z;
};
struct T3 {
    int32_t a, b, c;
};

std::string Lines(int32_t count, const std::string& line) {
    std::string s;
    for (int32_t k = 0; k < count; ++k) s += line + "\n";
    return s;
}

class MeshFileTest : public ::testing::Test {
protected:
    test::TempDir dir{true};
    std::unique_ptr<World> w = test::NewWorld();

    // Loads "m.msh", which must fail naming it and leave no mesh, not even
    // one read before; returns the reason.
    std::string FailedLoadReason() {
        w->MeshVertexCount = 3;
        w->MeshTriangleCount = 1;
        std::string reason;
        try {
            LoadMesh(*w, "m.msh");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), "m.msh");
            reason = e.reason();
        }
        EXPECT_EQ(w->MeshVertexCount, 0);
        EXPECT_EQ(w->MeshTriangleCount, 0);
        return reason;
    }
};

struct MeshCase {
    const char* name;
    std::string text;
    int32_t v, t;
    std::vector<V3> vertices;
    std::vector<T3> triangles;
};

TEST_F(MeshFileTest, ReadsByPosition) {
    const std::vector<MeshCase> cases = {
        {"V = T = 0 still skips lines 3 and 4", "name\n0 0\nline 3\nline 4\n", 0, 0, {}, {}},
        {"one triangle", "name\n3 1\nvertices\n0 0 0\n1 0 0\n0 1.5 -2\ntriangles\n0 1 2\n", 3, 1,
         {{0, 0, 0}, {1, 0, 0}, {0, 1.5L, -2}}, {{0, 1, 2}}},
        {"a fourth number is skipped with the rest of the line",
         "n\n2 1\n-\n1 2 3 4\n5 6 7 8 9\n-\n1 0 1 5 extra\n", 2, 1, {{1, 2, 3}, {5, 6, 7}}, {{1, 0, 1}}},
        {"counts with tabs and blanks, rest of the counts line skipped",
         "n\n \t8\t \t12   counts\n-\n" + Lines(8, "1 1 1") + "-\n" + Lines(12, "7 0 3"), 8, 12,
         std::vector<V3>(8, V3{1, 1, 1}), std::vector<T3>(12, T3{7, 0, 3})},
        {"a short record takes the next line's numbers and skips its rest",
         "n\n2 1\n-\n1 2\n3 99\n4 5 6\n-\n0\n1 1 junk\n", 2, 1, {{1, 2, 3}, {4, 5, 6}}, {{0, 1, 1}}},
        {"counts split over lines", "n\n3\n1\n-\n1 1 1\n2 2 2\n3 3 3\n-\n2 1 0\n", 3, 1,
         {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{2, 1, 0}}},
        {"a file ending early reads zeros", "n\n3 2\n-\n1 2 3\n4\n", 3, 2,
         {{1, 2, 3}, {4, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
        {"CR LF line ends and exponents", "n\r\n2 1\r\n-\r\n1e1 -2.5E-1 +3\r\n.5 5. 0\r\n-\r\n1 0 1\r\n", 2, 1,
         {{10, -0.25L, 3}, {0.5L, 5, 0}}, {{1, 0, 1}}},
        {"signed counts and indices", "n\n+2 +1\n-\n0 0 0\n0 0 0\n-\n+1 -0 1\n", 2, 1,
         {{0, 0, 0}, {0, 0, 0}}, {{1, 0, 1}}},
        {"CR alone ends a line in a file without LF",
         "n\r2 1 counts\r-\r1 2 3 rest\r4 5 6\r-\r1 0 1\r", 2, 1, {{1, 2, 3}, {4, 5, 6}}, {{1, 0, 1}}},
        {"in a file with LF, CR stays a blank", "n\n2 1\n-\rX\n1 2 3\n4 5 6\n-\n1 0 1\n", 2, 1,
         {{1, 2, 3}, {4, 5, 6}}, {{1, 0, 1}}},
        {"a zero byte after line 1 separates numbers as any byte 0..32",
         std::string("n\n1\0001\n-\n7\0008 9\n-\n0 0 0\n", 22), 1, 1, {{7, 8, 9}}, {{0, 0, 0}}},
        {"a UTF-8 byte order mark before line 1", "\xEF\xBB\xBF" "n\n1 1\n-\n1 2 3\n-\n0 0 0\n", 1, 1,
         {{1, 2, 3}}, {{0, 0, 0}}},
        {"a UTF-8 byte order mark before an empty line 1 and CR-only lines",
         "\xEF\xBB\xBF" "\r1 1\r-\r1 2 3\r-\r0 0 0\r", 1, 1, {{1, 2, 3}}, {{0, 0, 0}}},
        {"a 10 MB first line is skipped", std::string(10'000'000, 'n') + "\n1 0\n-\n1 2 3\n", 1, 0,
         {{1, 2, 3}}, {}},
        {"anything after the last triangle is not read", "n\n1 1\n-\n0 0 0\n-\n0 0 0\nnot a number\n", 1, 1,
         {{0, 0, 0}}, {{0, 0, 0}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        w = test::NewWorld();
        dir.Write("m.msh", tc.text);
        LoadMesh(*w, "m.msh");
        EXPECT_EQ(w->MeshVertexCount, tc.v);
        EXPECT_EQ(w->MeshTriangleCount, tc.t);
        for (size_t k = 0; k < tc.vertices.size(); ++k) {
            SCOPED_TRACE("vertex " + std::to_string(k));
            EXPECT_EQ(w->MeshVertices[k].x, tc.vertices[k].x);
            EXPECT_EQ(w->MeshVertices[k].y, tc.vertices[k].y);
            EXPECT_EQ(w->MeshVertices[k].z, tc.vertices[k].z);
        }
        for (size_t k = 0; k < tc.triangles.size(); ++k) {
            SCOPED_TRACE("triangle " + std::to_string(k));
            EXPECT_EQ(w->MeshTriangles[k].a, tc.triangles[k].a);
            EXPECT_EQ(w->MeshTriangles[k].b, tc.triangles[k].b);
            EXPECT_EQ(w->MeshTriangles[k].c, tc.triangles[k].c);
        }
    }
}

TEST_F(MeshFileTest, LargestMeshFits) {
    dir.Write("m.msh", "n\n3000 3001\n-\n" + Lines(3000, "0.25 0.5 1") + "-\n" + Lines(3001, "2999 0 1500"));
    LoadMesh(*w, "m.msh");
    EXPECT_EQ(w->MeshVertexCount, 3000);
    EXPECT_EQ(w->MeshTriangleCount, 3001);
    EXPECT_EQ(w->MeshVertices[2999].z, 1);
    EXPECT_EQ(w->MeshTriangles[3000].a, 2999);
}

struct MeshError {
    const char* name;
    const char* file;  // written as "m.msh" unless null
    std::string text;
    std::string reasonPart;
};

TEST_F(MeshFileTest, BadFilesLeaveTheMeshEmpty) {
    const std::vector<MeshError> cases = {
        {"missing file", nullptr, "", "cannot be opened"},
        {"bad count", "m.msh", "n\n2 x\n", "line 2: \"x\" is not an integer"},
        {"real where a count belongs", "m.msh", "n\n2.0 1\n", "line 2: \"2.0\""},
        {"count beyond 32 bits", "m.msh", "n\n99999999999 1\n", "line 2"},
        {"bad vertex number", "m.msh", "n\n2 0\n-\n1 2 3\n1 2,5 3\n", "line 5: \"2,5\" is not a number"},
        {"bad triangle index", "m.msh", "n\n1 1\n-\n0 0 0\n-\n0 a 0\n", "line 6: \"a\""},
        {"too many vertices", "m.msh", "n\n3001 0\n-\n" + Lines(3001, "0 0 0"), "3001 vertices"},
        {"too many triangles", "m.msh", "n\n3 3002\n-\n" + Lines(3, "0 0 0") + "-\n" + Lines(3002, "0 1 2"),
         "3002 triangles"},
        {"index equal to V", "m.msh", "n\n3 2\n-\n" + Lines(3, "0 0 0") + "-\n0 1 2\n0 3 1\n",
         "triangle 2 uses vertex 3, outside 0..2"},
        {"index error names the triangle's line after empty lines", "m.msh",
         "n\n3 1\n-\n" + Lines(3, "0 0 0") + "-\n\n\n0 1 7\n", "line 10: triangle 1 uses vertex 7"},
        {"negative index", "m.msh", "n\n3 1\n-\n" + Lines(3, "0 0 0") + "-\n-1 0 1\n", "vertex -1"},
        {"triangles without vertices", "m.msh", "n\n0 1\n-\n-\n0 0 0\n",
         "line 5: triangle 1 uses vertex 0, but the mesh has no vertices"},
        {"file ending early with no vertex to name", "m.msh", "n\n0 2\n", "has no vertices"},
        {"negative vertex count", "m.msh", "n\n-5 0\n-\n", "line 2: counts -5 and 0, a count cannot be negative"},
        {"negative vertex count with a triangle", "m.msh", "n\n-5 1\n-\n-\n0 0 0\n",
         "line 2: counts -5 and 1, a count cannot be negative"},
        {"negative triangle count", "m.msh", "n\n3 -2\n-\n" + Lines(3, "0 0 0"),
         "line 2: counts 3 and -2, a count cannot be negative"},
        // Its numbers between zero bytes would read as a mesh of their own.
        {"UTF-16 with its byte order mark", "m.msh", std::string("\xFF\xFEn\0\n\0001\0 \0001\0\n\0", 14),
         "is UTF-16 text (it starts with a UTF-16 byte order mark); save it as UTF-8 or Windows-1251 text"},
        {"UTF-16 big-endian", "m.msh", std::string("\xFE\xFF\0n\0\n", 6), "is UTF-16 text"},
        {"zero byte in line 1", "m.msh", std::string("na\0me\n0 0\n", 10),
         "line 1 holds a zero byte (at byte 3), which no text file holds"},
        // The message quotes 60 characters of the 10 MB token and no more.
        {"10 MB token", "m.msh", "n\n" + std::string(10'000'000, '7') + "x 0\n",
         "line 2: \"" + std::string(60, '7') + "\xE2\x80\xA6\" is not an integer"},
        {"control characters in a token are shown escaped", "m.msh", "n\n1\x7F\xC2\x85 0\n",
         "line 2: \"1\\x7F\\xC2\\x85\" is not an integer"},
        {"above the bound, though no byte of it is on disk", "sparse", "",
         "is 16.1 MB; the mesh file is at most 16 MB"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::filesystem::remove(dir.path() / "m.msh");
        if (tc.file != nullptr && std::string(tc.file) == "sparse") {
            dir.Write("m.msh", "n\n");
            std::filesystem::resize_file(dir.path() / "m.msh", 16'000'001);
        } else if (tc.file != nullptr) {
            dir.Write(tc.file, tc.text);
        }
        const std::string reason = FailedLoadReason();
        EXPECT_NE(reason.find(tc.reasonPart), std::string::npos) << reason;
        EXPECT_EQ(reason.find("0..-"), std::string::npos) << reason;
    }
}

TEST_F(MeshFileTest, OnlyARegularFileIsRead) {
    test::HangGuard guard;
    const auto cases = test::HostileCases("is 20 MB; the mesh file is at most 16 MB");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        test::MakeHostileFile("m.msh", i, 20'000'000);
        const std::string reason = FailedLoadReason();
        EXPECT_NE(reason.find(cases[i].reason), std::string::npos) << reason;
    }
}

}  // namespace
}  // namespace ts
