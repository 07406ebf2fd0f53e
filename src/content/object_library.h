#pragma once
// The object library: the list file names one definition file per line; each
// definition file becomes an ObjectTable entry with a list of textured
// polygons; every distinct texture bitmap is uploaded once into TextureCache.

#include <cstdint>
#include <string>

#include "render/bitmap.h"
#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

inline constexpr const char* kObjectListFile = "spisokobjektov.txt";

// Everything the loaders need besides the world.
struct ContentContext {
    World& w;
    GlSink& gl;
    BitmapLoader& bitmaps;
};

// Reads the list file and loads every object it names (the first line into
// entries 1 and 2). Throws FileError naming the file and the reason.
void LoadObjectList(ContentContext& c, const std::string& listFile = kObjectListFile);

// Names entry `index` `fileName`, reads that definition file and appends its
// polygons to the entry.
void LoadObjectFile(ContentContext& c, const std::string& fileName, int32_t index);

// Appends one polygon (vertex by vertex: x1, y1, z1, ..., x4, y4, z4) to entry
// `index` and resolves its texture through the cache.
void AddPolygon(ContentContext& c, const std::string& textureName, int32_t index,
                const Extended (&v)[12]);

// Empties the name of every TextureCache entry; the GL names stay.
void ClearTextureNames(World& w);

}  // namespace ts
