#pragma once
// What the X server and the window manager say about a top-level window, and
// the requests that go to them directly: the desktop's window-manager hints
// (frame extents, the request for them), the window's place as the server
// has it, a move of its frame. Used by the toolkit's own window placing only.
// Positions and sizes are logical, as Qt's are; off X there is no frame.

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <cstdint>

class QWidget;

namespace ts::x {

// Whether the program runs on X (the xcb platform).
bool OnX();

// The frame extents the window manager put around the mapped `window` as the
// X server has them now (which may be ahead of what Qt has heard); Qt's idea
// off X or where the window manager does not say.
QMargins Extents(QWidget* window);

// The frame extents the window manager says the not yet mapped `window` will
// get (the desktop's frame-extents request); none when it does not say.
QMargins RequestedExtents(QWidget* window);

// The frame of the mapped `window` as the X server has it now.
QRect Frame(QWidget* window);

// Asks for the frame of the mapped `window`, now at `frame`, to go to `target`.
void MoveFrame(QWidget* window, const QRect& frame, QPoint target);

// The atom of the frame-extents property, and whether an X event is the
// change of that property on `id` (for a native event filter).
bool IsExtentsChange(const void* event, uintptr_t id);

// Takes the resize steps (and the base size they count from) out of the size
// hints Qt wrote for the window `id`.
void DropResizeSteps(uintptr_t id);

// Has the X server fill the window `id` with the TrueColor `pixel` wherever
// nothing is painted yet.
void SetBackground(uintptr_t id, uint32_t pixel);

// Holds the X server for this program alone, and lets it go.
void GrabServer();
void UngrabServer();

}  // namespace ts::x
