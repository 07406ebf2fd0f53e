#pragma once
// The drawing state the batching sink holds back (see held_state.cpp).

#include <cstdint>

#include "render/gl/held_batch.h"

namespace ts::batching {

class HeldState {
public:
    HeldState() { Forget(); }

    // State as asked for, as the held records leave it, and as last sent to
    // the driver.
    State want, have, gl;
    int32_t texEnvMode = 0;  // as last sent; 0: not known
    bool dirty = false;      // want may differ from have

    // Nothing is known of the context's state.
    void Forget();
    // Whether what is asked for differs from what the records have.
    bool Differs() const;
    // The state asked for becomes that of the records from here on.
    void Apply();
    // Sends to the driver what of `s` it does not have.
    void Send(const State& s);
    // Face culling as the block being added is drawn.
    int8_t CullFaceNow() const;
    // The held records that left blending, its function, the depth test,
    // lighting or colour material as the context had them get the context's
    // values. separateFactors: the context's alpha factors can be read.
    void ResolveFromContext(HeldBatch& b, bool separateFactors);
};

}  // namespace ts::batching
