#include "input/mouse.h"

#include "input/wrap.h"

namespace ts {

void FormMouseMove(World& w, int32_t x, int32_t clientWidth) {
    w.MouseX = x;
    if (w.OrbitMode != 0) return;
    const int64_t X = x, W = clientWidth;
    const int64_t a = W / 100, b = W / 50, c = W / 30, d = W / 20;
    int64_t turn = 0;
    if (X > d) turn += 1;
    if (X < W - d) turn -= 1;
    if (X > c) turn += 1;
    if (X < W - c) turn -= 1;
    if (X > b) turn += 2;
    if (X < W - b) turn -= 2;
    if (X > a) turn += 3;
    if (X < W - a) turn -= 3;
    input_detail::AddTo(w.Yaw, turn);
}

void FormMouseDown(World& w, MouseButton button) {
    if (button == MouseButton::Right || button == MouseButton::Middle) w.OrbitMode = 0;
}

bool Timer3Timer(World& w, int32_t clientWidth) {
    if (w.OrbitMode != 1) return false;
    const int64_t offset = static_cast<int64_t>(w.MouseX) - clientWidth / 2;
    input_detail::AddTo(w.Yaw, offset / 2);
    return true;
}

void PM1_S_T_V_V_CentrClick(World& w) { w.OrbitMode = 1; }

void PM1_S_T_V_V_KrayClick(World& w) { w.OrbitMode = 0; }

}  // namespace ts
