/*
 * Numbers the held-back caps as slots of State::cap; the order must match kCapEnums in
 * held_state.cpp, which Send indexes by the same number.
 */
#include "render/gl/held_batch.h"

namespace ts::batching {

int CapIndex(Cap cap) {
    switch (cap) {
        case Cap::PointSmooth: return 0;
        case Cap::LineSmooth: return 1;
        case Cap::PolygonSmooth: return 2;
        case Cap::CullFace: return 3;
        case Cap::Lighting: return 4;
        case Cap::ColorMaterial: return 5;
        case Cap::Fog: return 6;
        case Cap::DepthTest: return 7;
        case Cap::Blend: return 8;
        case Cap::Texture2D: return 9;
        case Cap::Light0: return 10;
    }
    // Not a valid slot: check before indexing.
    return -1;
}

}  // namespace ts::batching
