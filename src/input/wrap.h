#pragma once
// Integer steps of the input handlers. The counters they change (Yaw, the
// frame's corner and size, node heights) are 32-bit and unbounded; a step is
// computed in 64 bits and stored back modulo 2^32, as the 32-bit registers of
// the original arithmetic did, so no step is undefined behaviour.

#include <cstdint>

namespace ts::input_detail {

constexpr int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }

constexpr void AddTo(int32_t& target, int64_t delta) {
    target = Wrap32(static_cast<int64_t>(target) + delta);
}

}  // namespace ts::input_detail
