#pragma once
// Top-level windows placed and sized by their frame, as the desktop places
// windows: the positions and outer sizes the windows are designed with are
// those of the frame the window manager draws around the client area, title
// bar included, whatever that frame's size. Without a window manager there is
// no frame and the client area is the whole window.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QColor;
class QWidget;

namespace ts {

// The frame extents the window manager gives the top-level `window`: once it
// is on screen, those it has; before, those the window manager says it will
// give (asked for with the desktop's frame-extents request); none when there
// is no window manager or it does not say.
QMargins FrameExtents(QWidget* window);

// Puts the frame of the top-level `window` at `frameTopLeft`, or centres it on
// `area`, moved into its screen's available area as little as needed where
// that place would leave part of it off (screen_fit.h: on a scaled screen the
// logical screen is smaller than the designs). Call before the window is
// shown: it then appears there at once; should the window manager put it
// elsewhere (some keep frames off the screen edges), the window is moved there
// once it is on screen.
void PlaceFrameAt(QWidget* window, QPoint frameTopLeft);
void CentreFrameOn(QWidget* window, const QRect& area);

// Keeps the frame of the top-level `window`, which the window manager places,
// on the screen: each time the window is shown, once the window manager has
// placed it, its frame is moved into its screen's available area as little as
// needed. A window larger than that area is instead centred on it before it
// is shown, its top-left at the area's along the way it does not fit.
// PlaceFrameAt and CentreFrameOn do the same with the place they are given.
void KeepOnScreen(QWidget* window);

// Gives the top-level `window` the client size `client` for good, and has the
// window manager frame it at that size on a scaled screen as on any other.
// (Qt describes a fixed-size window on a scaled screen as resizable in steps
// of one logical pixel; jwm takes a fixed-size window whose minimum size times
// that step covers the screen for a full-screen one, as a game's window, and
// shows it unframed across the whole screen. The window is mapped with no
// steps, as Qt maps it on an unscaled screen.)
void SetFixedClientSize(QWidget* window, QSize client);

// Gives the top-level `window` the outer size `outer` (frame included) in the
// normal state: now, when it is first shown normal, and whenever it returns to
// the normal state from maximised or full screen, by the frame the window
// manager gives the normal window; its frame is then brought onto the screen
// as PlaceFrameAt brings a frame. In between it takes any size its user or
// the window manager gives it.
void KeepOuterSize(QWidget* window, QSize outer);

// Gives the top-level `window` the least client size `least`, and gives it
// that size back whenever the window manager grants it less.
void SetMinimumClientSize(QWidget* window, QSize least);

// Puts the hidden `window` in the maximised state, its client area given the
// size the window manager will give it maximised before the state is set.
// (Set the other way round, Qt tells the window manager of an un-maximised
// window just before mapping it, and weston's may map it so.)
void MaximizeHidden(QWidget* window);

// Shows `window` maximised, its client area at the maximised size from the
// first moment on: no frame of another size is ever drawn first. Best called
// on a window MaximizeHidden put in that state.
void ShowMaximizedAtOnce(QWidget* window);

// Has the X server fill the client area of `window` with `colour` wherever
// nothing is painted yet (when it is mapped or grows, before its first paint),
// as the desktop erases a window with its own colour. No effect elsewhere.
void SetNativeBackground(QWidget* window, const QColor& colour);

// Runs the event loop, user input left waiting, until `window` is on screen,
// painted and placed where PlaceFrameAt or CentreFrameOn put it; at most `ms`
// milliseconds. Returns whether it got there.
bool WaitUntilShown(QWidget* window, int ms);

}  // namespace ts
