// What the platform's screen copies (platform/screengrab.cpp) ask of the
// xcb module, lkbackend_xcb.so (xcb_module.cpp): the X session's active
// window. Both sides are built from this header; the version goes up when
// it changes.
#pragma once

constexpr int kLKXcbBackendVersion = 1;
#define LK_XCB_BACKEND_FILE "lkbackend_xcb.so"
#define LK_XCB_BACKEND_KIND "xcb"

/// A rectangle in the X server's (device) pixels.
struct TLKXRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

class ILKXcbBackend {
 public:
  /// The active window the window manager names (_NET_ACTIVE_WINDOW) on
  /// the connection Connection (an xcb_connection_t*): its client area,
  /// and its whole window with the manager's frame. False without one.
  virtual bool ActiveWindow(void* Connection, TLKXRect& Client, TLKXRect& Whole) = 0;

 protected:
  ~ILKXcbBackend() = default;
};
