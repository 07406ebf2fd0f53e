#include "render/objects.h"

namespace ts {

namespace {

bool ValidEntry(int32_t index) { return index >= 0 && index < kObjectEntries; }

// Texture coordinates of vertices 1..4.
constexpr float kPolygonS[4] = {1, 0, 0, 1};
constexpr float kPolygonT[4] = {0, 0, 1, 1};

}  // namespace

void DrawObject(World& w, GlSink& gl, int32_t cellX, int32_t cellZ, int32_t index, Extended nx,
                Extended ny, Extended nz, Extended h1, Extended h2, Extended h3, Extended h4) {
    if (!ValidEntry(index)) return;
    TRObjectst& entry = w.ObjectTable[static_cast<size_t>(index)];
    entry.Cursor = entry.Head;
    if (entry.Cursor == nullptr) return;
    // The walk stops on the last polygon, which is therefore never drawn.
    while (entry.Cursor != nullptr && entry.Cursor->Next != nullptr) {
        DrawPolygon(w, gl, cellX, cellZ, index, nx, ny, nz, h1, h2, h3, h4);
    }
}

void DrawPolygon(World& w, GlSink& gl, int32_t cellX, int32_t cellZ, int32_t index, Extended nx,
                 Extended ny, Extended nz, Extended h1, Extended h2, Extended h3, Extended h4) {
    if (!ValidEntry(index)) return;
    TRObjectst& entry = w.ObjectTable[static_cast<size_t>(index)];
    const PolygonRecord* p = entry.Cursor;
    if (p == nullptr) return;
    // A texture number that leads outside the cache is not followed: the
    // polygon is drawn with the texture bound at that point.
    if (p->Texture >= 0 && p->Texture < kTextureEntries) {
        gl.BindTexture(w.TextureCache[static_cast<size_t>(p->Texture)].Id);
    }
    entry.Cursor = p->Next;

    const Extended h[4] = {h1, h2, h3, h4};
    const Extended baseX = static_cast<Extended>(cellX) - w.CamX / 10;
    const Extended baseY = w.CamY / 10;
    const Extended baseZ = static_cast<Extended>(cellZ) - w.CamZ / 10;

    gl.Begin(Prim::Polygon);
    gl.Normal3f(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz));
    for (int k = 0; k < 4; ++k) {
        gl.TexCoord2f(kPolygonS[k], kPolygonT[k]);
        const Extended vx = baseX + p->X[k];
        const Extended vy = h[k] / 10 + baseY + p->Y[k];
        const Extended vz = baseZ + p->Z[k];
        gl.Vertex3f(static_cast<float>(vx), static_cast<float>(vy), static_cast<float>(vz));
    }
    gl.End();
}

}  // namespace ts
