// The list file, the definition files and the mesh file.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "content/mesh_file.h"
#include "content/object_library.h"
#include "render/recording_gl.h"
#include "world/errors.h"

namespace ts::fuzz {

namespace {

// Runs with the scratch folder as the working directory, as the program runs
// in its data folder, and goes back afterwards.
class InScratch {
public:
    InScratch() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(Scratch()); }
    ~InScratch() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;

private:
    std::filesystem::path previous_;
};

// Bitmaps for any name, of a size that follows from the name, so that every
// upload size, the sizes that are not uploaded and failing files all occur.
class NameBitmaps final : public BitmapLoader {
public:
    std::map<std::string, int> loaded;  // successful loads per path
    std::map<std::string, int32_t> heights;

    Bitmap Load(const std::string& path) override {
        uint32_t h = 2166136261u;
        for (const char ch : path) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
        static constexpr int32_t kHeights[8] = {0, 64, 32, 100, 128, 64, 256, 1};
        const int32_t height = kHeights[h % 8];
        if (height == 0) throw FileError(path, "not a valid bitmap: made to fail");
        Bitmap b;
        b.Width = 1 + static_cast<int32_t>((h >> 3) % 3);
        b.Height = height;
        b.Rgb.assign(static_cast<size_t>(b.Width) * static_cast<size_t>(b.Height), h & 0xFFFFFF);
        ++loaded[path];
        heights[path] = height;
        return b;
    }
};

World& ContentWorld() {
    static const std::unique_ptr<World> w = std::make_unique<World>();
    return *w;
}

void ResetContent(World& w) {
    for (TRObjectst& o : w.ObjectTable) o = {};
    for (tex& t : w.TextureCache) t = {};
    w.TextureCacheUsed = 0;
    w.PolygonPool.clear();
}

// The polygons of entry `index`, walked from Head; checks the list is a chain
// that ends at Tail.
std::vector<const PolygonRecord*> Chain(const World& w, size_t index) {
    const TRObjectst& o = w.ObjectTable[index];
    std::vector<const PolygonRecord*> out;
    for (const PolygonRecord* p = o.Head; p != nullptr; p = p->Next) {
        TS_FUZZ_EXPECT(out.size() < w.PolygonPool.size(), "entry " + std::to_string(index) + ": its list loops");
        out.push_back(p);
    }
    if (!out.empty()) TS_FUZZ_EXPECT(o.Tail == out.back(), "entry " + std::to_string(index) + ": Tail is not its last polygon");
    return out;
}

// What holds for the object table and the texture cache after any load.
void CheckTables(const World& w, const RecordingGl& gl, const NameBitmaps& bitmaps) {
    TS_FUZZ_EXPECT(w.ObjectTable[0].Name.empty() && w.ObjectTable[0].Head == nullptr, "entry 0 was filled");
    const int32_t used = w.TextureCacheUsed;
    TS_FUZZ_EXPECT(used >= 0 && used <= kTextureEntries - 1, "TextureCacheUsed " + std::to_string(used));
    TS_FUZZ_EXPECT(w.TextureCache[0].Name.empty() && w.TextureCache[0].Id == 0, "texture entry 0 was filled");
    std::set<std::string> names;
    std::set<uint32_t> ids;
    for (int32_t k = 1; k < kTextureEntries; ++k) {
        const tex& t = w.TextureCache[static_cast<size_t>(k)];
        if (k <= used) {
            TS_FUZZ_EXPECT(names.insert(t.Name).second, "texture name \"" + t.Name + "\" has two entries");
            TS_FUZZ_EXPECT(t.Id != 0 && ids.insert(t.Id).second, "texture entry " + std::to_string(k) + " shares its GL name");
        } else {
            TS_FUZZ_EXPECT(t.Name.empty(), "free texture entry " + std::to_string(k) + " has a name");
        }
    }
    size_t linked = 0;
    for (size_t e = 0; e < w.ObjectTable.size(); ++e) {
        for (const PolygonRecord* p : Chain(w, e)) {
            TS_FUZZ_EXPECT(p->Texture >= 1 && p->Texture <= used,
                   "a polygon of entry " + std::to_string(e) + " has texture " + std::to_string(p->Texture));
            ++linked;
        }
    }
    TS_FUZZ_EXPECT(linked == w.PolygonPool.size(), "polygons were made that no entry holds");
    // Every bitmap read once; exactly the four sizes uploaded, at alpha 250.
    size_t uploads = 0;
    for (const auto& [path, count] : bitmaps.loaded) {
        TS_FUZZ_EXPECT(count == 1, path + " was read " + std::to_string(count) + " times");
        const int32_t n = bitmaps.heights.at(path);
        if (n == 512 || n == 256 || n == 128 || n == 64) ++uploads;
    }
    TS_FUZZ_EXPECT(gl.images.size() == uploads, "uploads do not match the bitmaps of the four sizes");
    for (const auto& image : gl.images) {
        TS_FUZZ_EXPECT(image.n == 512 || image.n == 256 || image.n == 128 || image.n == 64,
               "upload of size " + std::to_string(image.n));
        for (size_t i = 3; i < image.rgba.size(); i += 4) TS_FUZZ_EXPECT(image.rgba[i] == 250, "an object texel's alpha is not 250");
    }
}

// The lines of a text file as the readers see them (LF or CR LF; CR in a
// file without LF; after a UTF-8 byte order mark at the start).
std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (text.find('\n') == std::string::npos)
        for (char& ch : text)
            if (ch == '\r') ch = '\n';
    const std::string_view s(text);
    size_t pos = 0;
    while (pos < s.size()) {
        size_t lf = s.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? s.size() : lf;
        size_t stop = end;
        if (stop > pos && s[stop - 1] == '\r') --stop;
        lines.emplace_back(s.substr(pos, stop - pos));
        pos = lf == std::string_view::npos ? s.size() : lf + 1;
    }
    return lines;
}

std::string Block(const std::string& texture, int base) {
    std::string s = "polygon:\n-\ntextura:\n" + texture + "\n-\n-\n-\n-\n-\n-\n-\nvershini\n";
    for (int k = 0; k < 4; ++k)
        s += "-\n-\n" + std::to_string(base + 3 * k) + "\n-\n" + std::to_string(base + 3 * k + 1) + ".5\n-\n" +
             std::to_string(base + 3 * k + 2) + "e-1\n";
    return s;
}

// The definition files a fuzzed list may name.
void WriteDefinitions() {
    static bool written = false;
    if (written) return;
    const std::map<std::string, std::string> files = {
        {"a.txt", "begin3dobjectstatic\n" + Block("t/a", 1) + Block("t/b", 2) + "end3dobjectstatic\n"},
        {"b.txt", "not an object\n"},
        {"c.txt", "begin3dobjectstatic\npolygon:\n-\nno texture\n-\n-\n-\n-\n-\n-\n-\nno vertices\n" + Block("t/a", 3) +
                      "end3dobjectstatic\n"},
        {"d.txt", "begin3dobjectstatic\n" + Block("t/c", 4)},
    };
    for (const auto& [name, text] : files)
        WriteFile(Scratch() + "/" + name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    written = true;
}

// One load into the object library: the scratch folder as the working
// directory, empty tables, a recording sink and the name-sized bitmaps.
struct LibraryRun {
    InScratch cwd;
    World& w = ContentWorld();
    RecordingGl gl;
    NameBitmaps bitmaps;
    ContentContext c{w, gl, bitmaps};

    LibraryRun() { ResetContent(w); }

    // Runs `load`; returns the text of its FileError (which must give a
    // reason), empty when it raised none.
    template <class Load>
    std::string Try(Load&& load) {
        try {
            load(c);
        } catch (const FileError& e) {
            TS_FUZZ_EXPECT(!e.reason().empty(), "an error without a reason");
            CheckMessage(e.what());
            return e.what();
        }
        return {};
    }
};

}  // namespace

void RunListFile(const uint8_t* data, size_t size) {
    WriteDefinitions();
    WriteFile(Scratch() + "/" + kObjectListFile, data, size);
    LibraryRun run;
    const bool ok = run.Try([](ContentContext& c) { LoadObjectList(c); }).empty();
    const World& w = run.w;
    CheckTables(w, run.gl, run.bitmaps);

    // Line k goes into entry k + 1, the first line also into entry 1.
    const std::vector<std::string> lines = Lines(data, size);
    for (size_t k = 1; k < w.ObjectTable.size(); ++k) {
        const std::string& name = w.ObjectTable[k].Name;
        if (name.empty()) continue;
        const size_t line = k == 1 ? 0 : k - 2;
        TS_FUZZ_EXPECT(line < lines.size() && name == lines[line], "entry " + std::to_string(k) + " has a name from no line");
    }
    if (ok) {
        size_t end = 1;
        while (end < lines.size() && lines[end] != "*end*") ++end;
        TS_FUZZ_EXPECT(end < lines.size(), "the list was taken without \"*end*\"");
        TS_FUZZ_EXPECT(end + 1 < w.ObjectTable.size(), "more lines taken than the table holds");
        for (size_t k = end + 2; k < w.ObjectTable.size(); ++k)
            TS_FUZZ_EXPECT(w.ObjectTable[k].Name.empty(), "entry " + std::to_string(k) + " named after \"*end*\"");
        TS_FUZZ_EXPECT(w.ObjectTable[end + 1].Name == lines[end - 1], "the last line before \"*end*\" is missing");
    }
}

void RunDefinitionFile(const uint8_t* data, size_t size) {
    WriteFile(Scratch() + "/d.txt", data, size);
    LibraryRun run;
    std::string errors[2];
    const int32_t entries[2] = {1, 3};
    for (int k = 0; k < 2; ++k)
        errors[k] = run.Try([&](ContentContext& c) { LoadObjectFile(c, "d.txt", entries[k]); });
    const World& w = run.w;
    CheckTables(w, run.gl, run.bitmaps);
    for (size_t e = 0; e < w.ObjectTable.size(); ++e) {
        const bool loaded = e == 1 || e == 3;
        TS_FUZZ_EXPECT(loaded ? w.ObjectTable[e].Name == "d.txt" : w.ObjectTable[e].Name.empty(),
               "entry " + std::to_string(e) + " has the wrong name");
        if (!loaded) TS_FUZZ_EXPECT(w.ObjectTable[e].Head == nullptr, "entry " + std::to_string(e) + " got polygons");
    }
    // The same file twice: the same polygons, sharing their textures, and the same error.
    TS_FUZZ_EXPECT(errors[0] == errors[1], "the second load ended otherwise: \"" + errors[0] + "\" / \"" + errors[1] + "\"");
    const auto first = Chain(w, 1), second = Chain(w, 3);
    TS_FUZZ_EXPECT(first.size() == second.size(), "the second load gave another number of polygons");
    for (size_t i = 0; i < first.size(); ++i) {
        const PolygonRecord& a = *first[i];
        const PolygonRecord& b = *second[i];
        TS_FUZZ_EXPECT(a.Texture == b.Texture, "polygon " + std::to_string(i) + " resolved to another texture");
        for (int v = 0; v < 4; ++v)
            TS_FUZZ_EXPECT(a.X[v] == b.X[v] && a.Y[v] == b.Y[v] && a.Z[v] == b.Z[v],
                   "polygon " + std::to_string(i) + " read other coordinates");
    }
}

void RunMeshFile(const uint8_t* data, size_t size) {
    WriteFile(Scratch() + "/m.msh", data, size);
    InScratch cwd;
    World& w = ContentWorld();
    constexpr Extended kUnread = -7.25L;
    constexpr int32_t kUnreadIndex = -9;
    for (MeshVertex& v : w.MeshVertices) v = {kUnread, kUnread, kUnread};
    for (MeshTriangle& t : w.MeshTriangles) t = {kUnreadIndex, kUnreadIndex, kUnreadIndex};
    w.MeshVertexCount = 5;
    w.MeshTriangleCount = 5;
    bool ok = true;
    try {
        LoadMesh(w, "m.msh");
    } catch (const FileError& e) {
        ok = false;
        TS_FUZZ_EXPECT(e.file() == "m.msh", "the error names " + e.file());
        TS_FUZZ_EXPECT(!e.reason().empty(), "an error without a reason");
        TS_FUZZ_EXPECT(e.reason().find("outside 0..-") == std::string::npos, "a range ending below 0: " + e.reason());
        CheckMessage(e.what());
    }
    const int32_t v = w.MeshVertexCount, t = w.MeshTriangleCount;
    if (!ok) {
        TS_FUZZ_EXPECT(v == 0 && t == 0, "a failed load left counts " + std::to_string(v) + ", " + std::to_string(t));
        return;
    }
    TS_FUZZ_EXPECT(v >= 0 && v <= kMeshMaxVertices, "vertex count " + std::to_string(v));
    TS_FUZZ_EXPECT(t >= 0 && t <= kMeshMaxTriangles, "triangle count " + std::to_string(t));
    for (size_t k = static_cast<size_t>(v); k < w.MeshVertices.size(); ++k) {
        const MeshVertex& m = w.MeshVertices[k];
        TS_FUZZ_EXPECT(m.x == kUnread && m.y == kUnread && m.z == kUnread, "vertex " + std::to_string(k) + " written past the count");
    }
    for (size_t k = 0; k < w.MeshTriangles.size(); ++k) {
        const MeshTriangle& m = w.MeshTriangles[k];
        if (k < static_cast<size_t>(t)) {
            for (const int32_t i : {m.a, m.b, m.c})
                TS_FUZZ_EXPECT(i >= 0 && i < v, "triangle " + std::to_string(k) + " uses vertex " + std::to_string(i) +
                                            " of " + std::to_string(v));
        } else {
            TS_FUZZ_EXPECT(m.a == kUnreadIndex && m.b == kUnreadIndex && m.c == kUnreadIndex,
                   "triangle " + std::to_string(k) + " written past the count");
        }
    }
}

}  // namespace ts::fuzz
