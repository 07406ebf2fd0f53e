#pragma once
// A main window stand-in for the key handler: records every call in order.

#include <string>
#include <vector>

#include "input/keyboard.h"

namespace ts::test {

struct Rotation {
    float angle, x, y, z;
    bool operator==(const Rotation&) const = default;
};

class FakeHost final : public InputHost {
public:
    std::vector<std::string> events;  // "close", "panel1 87", "label3 ...", "panel2 on", "save", ...
    std::vector<Rotation> rotations;
    int closes = 0;
    bool saveResult = true;
    bool loadResult = true;
    std::string panel1 = "Panel1";
    std::string label3 = "Label3";

    void CloseMainWindow() override {
        ++closes;
        events.push_back("close");
    }
    void SetPanel1Caption(const std::string& text) override {
        panel1 = text;
        events.push_back("panel1 " + text);
    }
    void SetLabel3Caption(const std::string& text) override {
        label3 = text;
        events.push_back("label3 " + text);
    }
    void RotateView(float angle, float x, float y, float z) override {
        rotations.push_back({angle, x, y, z});
        events.push_back("rotate");
    }
    void ShowPanel2(bool visible) override { events.push_back(visible ? "panel2 on" : "panel2 off"); }
    bool SaveField() override {
        events.push_back("save");
        return saveResult;
    }
    bool LoadField() override {
        events.push_back("load");
        return loadResult;
    }
};

}  // namespace ts::test
