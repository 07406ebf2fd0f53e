#pragma once
// The fast sink's rules that rest on llvmpipe's facts act only where
// GL_RENDERER names llvmpipe; elsewhere (softpipe, a GPU) they must not act
// at all. Tests of those rules check their figures by this.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstring>

namespace ts::offscreen {

inline bool OnLlvmpipe() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer != nullptr && std::strstr(renderer, "llvmpipe") != nullptr;
}

// llvmpipe or softpipe: the drivers whose draw module the clip classes are
// about.
inline bool OnMesaDrawModule() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return OnLlvmpipe() || (renderer != nullptr && std::strstr(renderer, "softpipe") != nullptr);
}

// On llvmpipe: more than `least` (the rule was at work). Elsewhere: none.
inline ::testing::AssertionResult ActsOnLlvmpipeOnly(uint64_t count, uint64_t least) {
    if (OnLlvmpipe()) {
        if (count > least) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count << " on llvmpipe, expected more than " << least;
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " where the driver is not llvmpipe, expected none";
}

}  // namespace ts::offscreen
