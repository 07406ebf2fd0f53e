#pragma once
// Small arithmetic the damage rule's files share: 64-bit digests and the bits
// of floats, and column-major 4 x 4 matrices as the driver multiplies them.

#include <cstdint>
#include <cstring>

namespace ts::damage {

inline uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}
inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline uint64_t Bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

inline void Identity(double m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1 : 0;
}
// m = m * r, column-major, as the driver multiplies a matrix call in.
inline void MultiplyBy(double m[16], const double r[16]) {
    double out[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * r[c * 4 + k];
            out[c * 4 + row] = s;
        }
    std::memcpy(m, out, sizeof out);
}

}  // namespace ts::damage
