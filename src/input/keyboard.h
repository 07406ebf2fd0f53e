#pragma once
// The key handler of the main window: one fixed sequence of key tests that
// moves the camera, the selection frame, edits the field and rebuilds the
// status line.

#include <cstdint>
#include <string>

#include "world/world.h"

namespace ts {

// What the key handler needs from the window around it.
class InputHost {
public:
    virtual ~InputHost() = default;
    virtual void CloseMainWindow() = 0;
    virtual void SetPanel1Caption(const std::string& text) = 0;
    virtual void SetLabel3Caption(const std::string& text) = 0;
    // Multiplies the current (model-view) matrix by a rotation, like glRotatef.
    virtual void RotateView(float angle, float x, float y, float z) = 0;
    virtual void ShowPanel2(bool visible) = 0;
    // Save and load the field file; each reports its own errors to the user and
    // returns whether it succeeded.
    virtual bool SaveField() = 0;
    virtual bool LoadField() = 0;
};

// Runs the whole key sequence once for `key`.
void FormKeyDown(World& w, uint16_t key, InputHost& host);

// A real in the 23-character scientific form: sign character ("-" or a blank),
// one digit, ".", 14 digits, "E", exponent sign and 4 exponent digits, the value
// rounded to 15 significant digits; zero is " 0.00000000000000E+0000". Infinite
// and NaN values, which the camera cannot reach by its keys, give "+Inf", "-Inf"
// and "NaN".
std::string ScientificText(Extended value);

// A camera coordinate as the status line shows it: 10 characters, the sign
// character, one digit, "." and 7 digits of the 15-digit mantissa.
std::string CoordText(Extended value);

// "px=... py=... pz=..." for the current camera.
std::string StatusLine(const World& w);

}  // namespace ts
