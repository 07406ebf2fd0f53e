#include "content/mesh_file.h"

#include <string>
#include <string_view>

#include "content/text_reader.h"
#include "world/errors.h"
#include "world/names.h"

namespace ts {

namespace {

// Numbers of the mesh file: separated by any run of bytes 0..32, line breaks
// included; a number still to be read at the end of the file reads as 0.
class MeshReader {
public:
    explicit MeshReader(const std::string& file) : r_(file, content::kMeshFileKind) {
        r_.RefuseZeroByteInLine1();
    }

    void SkipLine() { r_.SkipRestOfLine(); }
    // The line of the number read last (or of the end of the file).
    int32_t TokenLine() const { return tokenLine_; }

    int32_t Int() {
        const bool more = r_.SkipBlanks();
        const int32_t line = tokenLine_ = r_.Line();
        if (!more) return 0;
        const std::string_view token = r_.Token();
        int32_t v = 0;
        if (!content::ParseInt(token, v)) Bad(line, token, "an integer");
        return v;
    }

    Extended Real() {
        const bool more = r_.SkipBlanks();
        const int32_t line = tokenLine_ = r_.Line();
        if (!more) return 0;
        const std::string_view token = r_.Token();
        Extended v = 0;
        if (!content::ParseReal(token, v)) Bad(line, token, "a number");
        return v;
    }

    [[noreturn]] void Fail(const std::string& reason) const { throw FileError(r_.file(), reason); }

private:
    [[noreturn]] void Bad(int32_t line, std::string_view token, const char* what) const {
        Fail("line " + std::to_string(line) + ": " + Quoted(token) + " is not " + what);
    }

    content::TextReader r_;
    int32_t tokenLine_ = 0;
};

void ReadMesh(World& w, const std::string& fileName) {
    MeshReader r(fileName);
    r.SkipLine();
    const int32_t v = r.Int();
    const int32_t countsLine = r.TokenLine();
    const int32_t t = r.Int();
    r.SkipLine();
    if (v < 0 || t < 0)
        r.Fail("line " + std::to_string(countsLine) + ": counts " + std::to_string(v) + " and " +
               std::to_string(t) + ", a count cannot be negative");
    if (v > kMeshMaxVertices)
        r.Fail("line " + std::to_string(countsLine) + ": " + std::to_string(v) +
               " vertices, more than the " + std::to_string(kMeshMaxVertices) + " the mesh holds");
    if (t > kMeshMaxTriangles)
        r.Fail("line " + std::to_string(countsLine) + ": " + std::to_string(t) +
               " triangles, more than the " + std::to_string(kMeshMaxTriangles) +
               " the mesh holds");
    r.SkipLine();
    for (int32_t k = 0; k < v; ++k) {
        MeshVertex& m = w.MeshVertices[static_cast<size_t>(k)];
        m.x = r.Real();
        m.y = r.Real();
        m.z = r.Real();
        r.SkipLine();
    }
    r.SkipLine();
    for (int32_t k = 0; k < t; ++k) {
        MeshTriangle& m = w.MeshTriangles[static_cast<size_t>(k)];
        m.a = r.Int();
        const int32_t line = r.TokenLine();
        m.b = r.Int();
        m.c = r.Int();
        r.SkipLine();
        for (const int32_t i : {m.a, m.b, m.c}) {
            if (i < 0 || i >= v)
                r.Fail("line " + std::to_string(line) + ": triangle " + std::to_string(k + 1) +
                       " uses vertex " + std::to_string(i) +
                       (v == 0 ? std::string(", but the mesh has no vertices")
                               : ", outside 0.." + std::to_string(v - 1)));
        }
    }
    // Published only when the whole file has been read.
    w.MeshVertexCount = v;
    w.MeshTriangleCount = t;
}

}  // namespace

void LoadMesh(World& w, const std::string& fileName) {
    w.MeshVertexCount = 0;
    w.MeshTriangleCount = 0;
    ReadMesh(w, fileName);
}

}  // namespace ts
