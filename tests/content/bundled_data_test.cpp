// The data folder that ships with the program: its object list, definition
// files, bitmaps and mesh must load and be usable.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "content/mesh_file.h"
#include "content/object_library.h"
#include "render/recording_gl.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

const std::filesystem::path kData =
    std::filesystem::path(TS_SOURCE_DIR) / "data";

struct BmpHeader {
    int32_t width = 0, height = 0, bits = 0, compression = -1;
};

uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads the header of a Windows bitmap; throws FileError when the file is
// missing or is not one.
BmpHeader ReadBmpHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "missing");
    unsigned char h[54] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (in.gcount() != 54 || h[0] != 'B' || h[1] != 'M') throw FileError(path, "not a bitmap");
    BmpHeader b;
    b.width = static_cast<int32_t>(Le32(h + 18));
    b.height = std::abs(static_cast<int32_t>(Le32(h + 22)));
    b.bits = h[28] | h[29] << 8;
    b.compression = static_cast<int32_t>(Le32(h + 30));
    return b;
}

// Serves a white bitmap of the file's own size for every bitmap on disk.
class HeaderBitmapLoader final : public BitmapLoader {
public:
    Bitmap Load(const std::string& path) override {
        const BmpHeader h = ReadBmpHeader(path);
        return test::SolidBitmap(h.width, h.height, 0xFFFFFF);
    }
};

class BundledDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_directory(kData)) << kData;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(kData);  // the program runs in the data folder
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST_F(BundledDataTest, FixedTexturesAndSplashAre24BitBitmapsOfTheirSizes) {
    struct Fixed {
        const char* path;
        int32_t width, height;  // 0: any
    };
    for (const Fixed& f : {Fixed{"texturi/texturapole1t64.bmp", 64, 64}, Fixed{"texturi/ramka1.bmp", 512, 512},
                           Fixed{"texturi/VODA1.bmp", 64, 64}, Fixed{"texturi/plame1t32.bmp", 32, 32},
                           Fixed{"texturi/bmpgruz.bmp", 0, 0}}) {
        SCOPED_TRACE(f.path);
        const BmpHeader h = ReadBmpHeader(f.path);
        EXPECT_EQ(h.bits, 24);
        EXPECT_EQ(h.compression, 0);
        if (f.width != 0) {
            EXPECT_EQ(h.width, f.width);
            EXPECT_EQ(h.height, f.height);
        } else {
            EXPECT_GT(h.width, 0);
            EXPECT_GT(h.height, 0);
        }
    }
}

TEST_F(BundledDataTest, ObjectLibraryLoads) {
    auto w = test::NewWorld();
    RecordingGl gl;
    HeaderBitmapLoader bitmaps;
    ContentContext c{*w, gl, bitmaps};
    ASSERT_NO_THROW(LoadObjectList(c));

    // Entries 1..5 hold the four list lines (the first twice), nothing after.
    for (int32_t e = 1; e <= 5; ++e) {
        SCOPED_TRACE("entry " + std::to_string(e));
        const TRObjectst& o = w->ObjectTable[static_cast<size_t>(e)];
        EXPECT_FALSE(o.Name.empty());
        EXPECT_LE(o.Name.size(), 20u) << "the field file keeps 20 bytes of a name";
        // The last polygon is never drawn: at least two polygons to show one.
        int polygons = 0;
        for (const PolygonRecord* p = o.Head; p != nullptr; p = p->Next) {
            ++polygons;
            EXPECT_GE(p->Texture, 1);
            for (int k = 0; k < 4; ++k) {
                EXPECT_LE(std::fabs(static_cast<double>(p->X[k])), 3.0);
                EXPECT_LE(std::fabs(static_cast<double>(p->Z[k])), 3.0);
                EXPECT_GE(static_cast<double>(p->Y[k]), -0.5);
                EXPECT_LE(static_cast<double>(p->Y[k]), 6.0);
            }
        }
        EXPECT_GE(polygons, 4);
    }
    EXPECT_EQ(w->ObjectTable[1].Name, w->ObjectTable[2].Name);
    std::set<std::string> names;
    for (int32_t e = 2; e <= 5; ++e) names.insert(w->ObjectTable[static_cast<size_t>(e)].Name);
    EXPECT_EQ(names.size(), 4u) << "four different objects";

    // Every texture was uploaded, each with a height that uploads.
    int32_t filled = 0;
    while (filled < 1000 && !w->TextureCache[static_cast<size_t>(filled) + 1].Name.empty()) ++filled;
    EXPECT_GT(filled, 0);
    EXPECT_EQ(gl.images.size(), static_cast<size_t>(filled)) << "a texture of another height";
    for (const auto& img : gl.images) {
        EXPECT_TRUE(img.n == 64 || img.n == 128 || img.n == 256 || img.n == 512) << img.n;
    }
    for (int32_t e = 1; e <= 5; ++e)
        for (const PolygonRecord* p = w->ObjectTable[static_cast<size_t>(e)].Head; p; p = p->Next)
            EXPECT_LE(p->Texture, filled);
    for (int32_t t = 1; t <= filled; ++t) {
        const BmpHeader h = ReadBmpHeader(w->TextureCache[static_cast<size_t>(t)].Name + ".bmp");
        EXPECT_EQ(h.bits, 24);
        EXPECT_EQ(h.compression, 0);
        EXPECT_EQ(h.width, h.height) << w->TextureCache[static_cast<size_t>(t)].Name;
    }
}

TEST_F(BundledDataTest, TorusMeshLoads) {
    auto w = test::NewWorld();
    ASSERT_NO_THROW(LoadMesh(*w));
    EXPECT_GT(w->MeshVertexCount, 50);
    EXPECT_GE(w->MeshTriangleCount, 200);
    EXPECT_LE(w->MeshTriangleCount, 1000);
    double outer = 0;
    for (int32_t k = 0; k < w->MeshVertexCount; ++k) {
        const MeshVertex& v = w->MeshVertices[static_cast<size_t>(k)];
        outer = std::max(outer, std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
    }
    EXPECT_NEAR(outer, 1.5, 0.1);
    // Every vertex is used by some triangle.
    std::set<int32_t> used;
    for (int32_t t = 0; t < w->MeshTriangleCount; ++t) {
        const MeshTriangle& tr = w->MeshTriangles[static_cast<size_t>(t)];
        used.insert({tr.a, tr.b, tr.c});
    }
    EXPECT_EQ(used.size(), static_cast<size_t>(w->MeshVertexCount));
}

}  // namespace
}  // namespace ts
