#include "input/keyboard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "input/frame_edit.h"
#include "input/vk.h"
#include "input/wrap.h"
#include "world/bounds.h"
#include "world/rounding.h"

namespace ts {

namespace {

using input_detail::AddTo;

// The walk keys: YawRad is Yaw in radians, worked out at extended precision and
// kept as a double; the sine and cosine are of that double.
void Walk(World& w, int sinZ, int cosZ, int sinX, int cosX) {
    w.YawRad = static_cast<double>(static_cast<Extended>(w.Yaw) * std::numbers::pi_v<Extended> / 180);
    const Extended s = std::sin(static_cast<Extended>(w.YawRad));
    const Extended c = std::cos(static_cast<Extended>(w.YawRad));
    const Extended step = w.CamStep;
    w.CamZ = w.CamZ + (sinZ * s + cosZ * c) * step;
    w.CamX = w.CamX + (sinX * s + cosX * c) * step;
}

// Recomputes the camera cell from the camera as it is now.
void UpdateCameraCell(World& w) {
    w.CamCellX = RoundHalfEven(w.CamX / 10);
    w.CamCellZ = RoundHalfEven(w.CamZ / 10);
}

// Puts `object` on the camera cell; a cell outside the grid is left alone.
void PlaceObject(World& w, int32_t object) {
    UpdateCameraCell(w);
    if (!InGrid(w.CamCellX, w.CamCellZ)) return;
    w.CellObject[static_cast<size_t>(w.CamCellX)][static_cast<size_t>(w.CamCellZ)] = object;
}

}  // namespace

std::string ScientificText(Extended value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";
    if (value == 0) return " 0.00000000000000E+0000";
    // printf rounds the binary value to 15 significant digits, carrying into
    // the exponent where needed (9.999999999999999 -> 1.00000000000000e+01).
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.14Le", std::fabs(value));
    // digits: "d.dddddddddddddde[+-]x..."
    const char* e = digits + 16;
    const long exponent = std::strtol(e + 1, nullptr, 10);
    const long magnitude = exponent < 0 ? -exponent : exponent;
    char text[64];
    std::snprintf(text, sizeof text, "%c%.16sE%c%04ld", value < 0 ? '-' : ' ', digits,
                  exponent < 0 ? '-' : '+', magnitude);
    return text;
}

std::string CoordText(Extended value) { return ScientificText(value).substr(0, 10); }

std::string StatusLine(const World& w) {
    return "px=" + CoordText(w.CamX) + " py=" + CoordText(w.CamY) + " pz=" + CoordText(w.CamZ);
}

void FormKeyDown(World& w, uint16_t key, InputHost& host) {
    if (key == vk::Escape) host.CloseMainWindow();  // the rest still runs

    w.LastKey = key;
    host.SetPanel1Caption(std::to_string(w.LastKey));

    // Camera.
    if (key == 'W') Walk(w, 0, -1, 1, 0);
    if (key == 'S') Walk(w, 0, 1, -1, 0);
    if (key == 'A') Walk(w, -1, 0, 0, -1);
    if (key == 'D') Walk(w, 1, 0, 0, 1);
    if (key == 'R') w.CamY = w.CamY + w.CamStep;
    if (key == 'F') w.CamY = w.CamY - w.CamStep;
    if (key == 'Q') AddTo(w.Yaw, 1);
    if (key == 'E') AddTo(w.Yaw, -1);
    const float step = static_cast<float>(w.CamStep);
    if (key == 'T') host.RotateView(step, 0, 0, 1);
    if (key == 'G') host.RotateView(-step, 0, 0, 1);
    if (key == 'Z') host.RotateView(step, 1, 0, 0);
    if (key == 'X') host.RotateView(-step, 1, 0, 0);

    // Ground under the camera to the eye's height.
    if (key == vk::Grave) {
        UpdateCameraCell(w);
        if (InGrid(w.CamCellX, w.CamCellZ))
            w.HeightMap[static_cast<size_t>(w.CamCellX)][static_cast<size_t>(w.CamCellZ)] =
                RoundHalfEven(-w.CamY);
    }
    for (uint16_t object = 1; object <= 5; ++object)
        if (key == '0' + object) PlaceObject(w, object);

    // Field file. The host reports a failure itself; nothing is left half-done
    // by it, so the panel is hidden again and the status line is still rebuilt.
    if (key == vk::CloseBracket) {
        host.ShowPanel2(true);
        host.SaveField();
        host.ShowPanel2(false);
    }
    if (key == vk::OpenBracket) {
        host.ShowPanel2(true);
        host.LoadField();
        host.ShowPanel2(false);
    }

    // Selection frame.
    if (key == vk::Up) AddTo(w.FrameZ, 1);
    if (key == vk::Down) AddTo(w.FrameZ, -1);
    if (key == vk::Left) AddTo(w.FrameX, 1);
    if (key == vk::Right) AddTo(w.FrameX, -1);
    if (key == vk::Divide) AddTo(w.FrameSize, -1);
    if (key == vk::Multiply) AddTo(w.FrameSize, 1);
    if (key == vk::Add) redactramk(w, 2);
    if (key == vk::Subtract) redactramk(w, 3);
    if (key == vk::Home) redactramk(w, 4);

    // Objects on the camera cell; water under the frame.
    if (key == vk::Numpad9) PlaceObject(w, 4);
    if (key == vk::Clear) PlaceObject(w, 4);
    if (key == '0') PlaceObject(w, w.SelectedObject);
    if (key == '9') {
        UpdateCameraCell(w);
        redactramk(w, 5);
    }

    host.SetLabel3Caption(StatusLine(w));
    if (w.Yaw > 360 || w.Yaw < -360) w.Yaw = 0;
}

}  // namespace ts
