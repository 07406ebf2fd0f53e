// bench-busy-field FILE: writes the busy field of the paint benchmarks as a
// field file: the start field's heights (without its house) and, on the
// cells of PopulateInView's layout (tests/support/scene_worlds.h), the
// bundled objects in place of its boxes: 20 campfires, then (after 20 cells
// left empty for the meshes, which a field file cannot name and
// bench/paints_per_second puts with the keys) a house, a tree and a pillar
// in turn.

#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

#include "persist/field_file.h"
#include "support/scene_worlds.h"
#include "world/world.h"

namespace {

std::string_view BundledName(int32_t kind) {
    switch (kind) {
        case 5: return "obj/campfire.txt";
        case 3: case 7: return "obj/house.txt";
        case 4: case 8: return "obj/tree.txt";
        case 6: case 9: return "obj/pillar.txt";
        default: return {};  // nothing, or a mesh cell
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench-busy-field FILE\n";
        return 2;
    }
    auto w = std::make_unique<ts::World>();
    ts::ApplySceneStartValues(*w);
    w->CellObject[15][15] = 0;
    ts::scenes::PopulateInView(*w);
    auto field = std::make_unique<ts::FieldContents>();
    for (int x = 0; x <= ts::kFieldCells; ++x)
        for (int z = 0; z <= ts::kFieldCells; ++z) field->Heights[x][z] = w->HeightMap[x][z];
    for (int x = 0; x < ts::kFieldCells; ++x)
        for (int z = 0; z < ts::kFieldCells; ++z) {
            const std::string_view name = BundledName(w->CellObject[x][z]);
            ts::FieldName& n = field->Names[x][z];
            n.Length = static_cast<uint8_t>(name.size());
            name.copy(n.Bytes.data(), name.size());
        }
    try {
        ts::WriteFieldContents(*field, argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "bench-busy-field: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
