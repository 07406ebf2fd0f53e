#pragma once
// Streams of frames that share most of their primitives, as a program's
// frames do: the first frame of a seeded stream (seam_stream.h), then copies
// of it, each made from the one before with a few changes (vertices and
// colours moved, blocks dropped and repeated, a rotation turned, a held cap
// switched, at times the clear colour or the fog, or nothing at all). What
// the first frame sets straight on the context is set again, alike, before
// every copy. Most streams change no texture.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "seam_stream.h"

namespace ts::seam {

namespace detail {

// The Begin..End blocks of a frame: index of each Begin and one past its End.
inline std::vector<std::pair<size_t, size_t>> Blocks(const std::vector<Call>& calls) {
    std::vector<std::pair<size_t, size_t>> blocks;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != Op::Begin) continue;
        size_t j = i + 1;
        while (j < calls.size() && calls[j].op != Op::End && calls[j].op != Op::Flush) ++j;
        if (j < calls.size() && calls[j].op == Op::End) blocks.push_back({i, j + 1});
        i = j;
    }
    return blocks;
}

// The calls of `frame` of kind `op`, by index.
inline std::vector<size_t> Calls(const std::vector<Call>& frame, Op op) {
    std::vector<size_t> at;
    for (size_t i = 0; i < frame.size(); ++i)
        if (frame[i].op == op) at.push_back(i);
    return at;
}

// One to three changes, each of one kind.
inline void Change(std::vector<Call>& frame, Rng& rng) {
    for (int n = rng.In(1, 3); n > 0; --n) {
        const auto pick = [&](Op op) -> Call* {
            const std::vector<size_t> at = Calls(frame, op);
            return at.empty() ? nullptr : &frame[at[static_cast<size_t>(rng.In(0, static_cast<int>(at.size()) - 1))]];
        };
        const int kind = rng.In(0, 9);
        if (kind <= 2) {  // a vertex moved
            if (Call* c = pick(Op::Vertex))
                for (int k = 0; k < 3; ++k) c->a[k] += rng.Real(-0.2, 0.2);
        } else if (kind == 3) {  // a colour changed
            if (Call* c = pick(Op::Color))
                for (int k = 0; k < 3; ++k) c->a[k] = rng.Real(0, 1);
        } else if (kind == 4) {  // a rotation turned
            if (Call* c = pick(Op::Rotatef)) c->a[0] += rng.Real(-4, 4);
        } else if (kind == 5) {  // a held cap switched the other way
            if (Call* c = pick(rng.Chance(50) ? Op::Enable : Op::Disable))
                c->op = c->op == Op::Enable ? Op::Disable : Op::Enable;
        } else if (kind == 6) {  // the clear colour or the fog density
            if (Call* c = pick(rng.Chance(50) ? Op::ClearColor : Op::Fogf)) c->a[0] = rng.Real(0, 1);
        } else {
            const auto blocks = Blocks(frame);
            if (blocks.empty()) continue;
            const auto b = blocks[static_cast<size_t>(rng.In(0, static_cast<int>(blocks.size()) - 1))];
            if (kind <= 8) {  // a block gone
                frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(b.first),
                            frame.begin() + static_cast<std::ptrdiff_t>(b.second));
            } else {  // a block drawn again beside itself
                std::vector<Call> copy(frame.begin() + static_cast<std::ptrdiff_t>(b.first),
                                       frame.begin() + static_cast<std::ptrdiff_t>(b.second));
                const double dx = rng.Real(-0.5, 0.5);
                for (Call& c : copy)
                    if (c.op == Op::Vertex) c.a[0] += dx;
                frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(b.second), copy.begin(), copy.end());
            }
        }
    }
}

}  // namespace detail

// The first frame of `s` and `copies` frames made from it, one from another.
inline Stream SharingFrames(const Stream& s, uint64_t seed, int copies) {
    const auto flush = std::find_if(s.calls.begin(), s.calls.end(), [](const Call& c) { return c.op == Op::Flush; });
    Stream out;
    if (flush == s.calls.end()) return out;
    std::vector<Call> frame(s.calls.begin(), flush + 1);
    Rng rng(seed ^ 0xF4A3E5ull);
    // Most of a program's frames change no texture: a frame that does is
    // drawn whole.
    if (!rng.Chance(20)) {
        frame.erase(std::remove_if(frame.begin(), frame.end(),
                                   [](const Call& c) { return c.op == Op::TexImage2D || c.op == Op::TexParameteri; }),
                    frame.end());
    }
    out.calls = frame;
    out.frames = 1;
    for (int k = 0; k < copies; ++k) {
        if (!rng.Chance(30)) detail::Change(frame, rng);  // else the same frame again
        out.calls.insert(out.calls.end(), frame.begin(), frame.end());
        ++out.frames;
    }
    return out;
}

}  // namespace ts::seam
