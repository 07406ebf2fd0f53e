#include "content/object_library.h"

#include <string>

#include "content/text_reader.h"
#include "render/textures.h"
#include "world/errors.h"
#include "world/names.h"

namespace ts {

namespace {

constexpr const char* kListEnd = "*end*";
constexpr const char* kBegin = "begin3dobjectstatic";
constexpr const char* kEnd = "end3dobjectstatic";
constexpr const char* kPolygon = "polygon:";
constexpr const char* kTexture = "textura:";
constexpr const char* kVertices = "vershini";

constexpr int32_t kLastObject = kObjectEntries - 1;    // 1000
constexpr int32_t kLastTexture = kTextureEntries - 1;  // 1000

bool ValidObjectNumber(int32_t index) { return index >= 0 && index <= kLastObject; }

std::string ObjectNumberReason(int32_t index) {
    return "object number " + std::to_string(index) + " is outside the object table (0.." +
           std::to_string(kLastObject) + ")";
}

// The definition file's reads. The file must reach "end3dobjectstatic": a
// read past its end is an error.
class DefinitionReader {
public:
    explicit DefinitionReader(const std::string& file) : r_(file, content::kDefinitionFileKind) {
        r_.RefuseZeroByteInLine1();
    }

    // Line 1, which may be missing: an empty file reads as one empty line.
    std::string FirstLine() {
        std::string line;
        r_.ReadLine(line);
        return line;
    }

    std::string Line() {
        std::string line;
        if (!r_.ReadLine(line)) EndedEarly();
        return line;
    }

    void SkipLines(int n) {
        for (int k = 0; k < n; ++k) Line();
    }

    // One value line: the number may follow blanks and empty lines; the rest
    // of its line is ignored.
    Extended Value() {
        if (!r_.SkipBlanks()) EndedEarly();
        const int32_t line = r_.Line();
        const std::string_view token = r_.Token();
        Extended v = 0;
        if (!content::ParseReal(token, v))
            throw FileError(r_.file(), "line " + std::to_string(line) + ": " + Quoted(token) +
                                           " is not a valid number");
        r_.SkipRestOfLine();
        return v;
    }

private:
    [[noreturn]] void EndedEarly() const {
        throw FileError(r_.file(), std::string("ends before \"") + kEnd + "\"");
    }

    content::TextReader r_;
};

// The cache entry for `name`: the first equal entry, else the next free one,
// filled and uploaded. Returns the entry number. The taken entries are counted
// rather than told by their names, so that the empty name (a first block
// without "textura:") holds its entry like any other.
int32_t ResolveTexture(ContentContext& c, const std::string& name) {
    auto& cache = c.w.TextureCache;
    const int32_t last = c.w.TextureCacheUsed;  // the taken entries are 1..last
    for (int32_t k = 1; k <= last; ++k)
        if (cache[static_cast<size_t>(k)].Name == name) return k;
    const std::string file = name + ".bmp";
    if (last >= kLastTexture)
        throw FileError(file, "cannot be loaded: the texture cache is full (" +
                                  std::to_string(kLastTexture) + " distinct texture names)");
    const int32_t entry = last + 1;
    tex& t = cache[static_cast<size_t>(entry)];
    t.Name = name;
    t.Id = c.gl.GenTexture();
    c.w.TextureCacheUsed = entry;
    Bitmap bitmap;
    try {
        bitmap = c.bitmaps.Load(file);
    } catch (...) {
        // The entry goes back to free, so that the cache holds only textures
        // that were read; the GL name stays unused.
        t.Name.clear();
        c.w.TextureCacheUsed = last;
        throw;
    }
    const int32_t n = bitmap.Height;
    BitmapToRgba(c.w, bitmap, n);
    if (n == 512 || n == 256 || n == 128 || n == 64) {
        c.gl.BindTexture(t.Id);
        c.gl.TexParameteri(glv::TextureMagFilter, static_cast<int32_t>(glv::Nearest));
        c.gl.TexParameteri(glv::TextureMinFilter, static_cast<int32_t>(glv::Nearest));
        c.gl.TexImage2D(n, StagingBuffer(c.w, n));
    }
    return entry;
}

}  // namespace

void AddPolygon(ContentContext& c, const std::string& textureName, int32_t index,
                const Extended (&v)[12]) {
    if (!ValidObjectNumber(index)) throw FileError(textureName + ".bmp", ObjectNumberReason(index));
    // The record is linked only once its texture is resolved: a bitmap that
    // fails leaves the object's list as it was.
    const int32_t texture = ResolveTexture(c, textureName);
    PolygonRecord& p = c.w.PolygonPool.emplace_back();
    for (int k = 0; k < 4; ++k) {
        p.X[k] = v[3 * k];
        p.Y[k] = v[3 * k + 1];
        p.Z[k] = v[3 * k + 2];
    }
    p.Texture = texture;
    p.Next = nullptr;
    TRObjectst& o = c.w.ObjectTable[static_cast<size_t>(index)];
    if (o.Head == nullptr) {
        o.Head = &p;
        o.Tail = &p;
    } else {
        o.Tail->Next = &p;
        o.Tail = &p;
    }
}

void LoadObjectFile(ContentContext& c, const std::string& fileName, int32_t index) {
    if (!ValidObjectNumber(index)) throw FileError(fileName, ObjectNumberReason(index));
    c.w.ObjectTable[static_cast<size_t>(index)].Name = fileName;
    DefinitionReader r(fileName);
    if (r.FirstLine() != kBegin) return;
    std::string textureName;  // the previous block's, empty before the first
    Extended v[12] = {};      // the previous block's coordinates, zeros before the first
    for (;;) {
        std::string last = r.Line();
        if (last == kPolygon) {
            r.Line();  // ignored
            const std::string second = r.Line();
            if (second == kTexture) textureName = r.Line();
            r.SkipLines(7);
            last = r.Line();
            if (last == kVertices) {
                for (int k = 0; k < 4; ++k) {
                    r.SkipLines(2);
                    v[3 * k] = r.Value();
                    r.SkipLines(1);
                    v[3 * k + 1] = r.Value();
                    r.SkipLines(1);
                    v[3 * k + 2] = r.Value();
                }
            }
            AddPolygon(c, textureName, index, v);
        }
        if (last == kEnd) return;
    }
}

void LoadObjectList(ContentContext& c, const std::string& listFile) {
    content::TextReader r(listFile, content::kListFileKind);
    std::string line;
    const auto next = [&] {
        if (!r.ReadLine(line))
            throw FileError(listFile, std::string("ends before \"") + kListEnd + "\"");
    };
    next();
    LoadObjectFile(c, line, 1);
    int32_t i = 1;
    do {
        ++i;
        if (i > kLastObject)
            throw FileError(listFile, "has more than " + std::to_string(kLastObject - 1) +
                                          " object lines: the object table ends at entry " +
                                          std::to_string(kLastObject));
        LoadObjectFile(c, line, i);
        next();
    } while (line != kListEnd);
}

void ClearTextureNames(World& w) {
    for (tex& t : w.TextureCache) t.Name.clear();
}

}  // namespace ts
