#pragma once
// The mesh file: a counts line, vertex lines and triangle lines, read by
// position into MeshVertices and MeshTriangles.

#include <string>

#include "world/world.h"

namespace ts {

inline constexpr const char* kMeshFile = "Тор01.MSH";

// Reads the mesh file. Throws FileError naming the file and the reason; after
// any failure the mesh is left empty (both counts 0).
void LoadMesh(World& w, const std::string& fileName = kMeshFile);

}  // namespace ts
