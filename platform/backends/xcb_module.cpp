// The xcb module: the X session's active window as the window manager
// names it, for platform/screengrab.cpp, which loads it on first use.
#include "platform/backends/xcb_backend.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A property of Window as 32-bit items (at most Count of them).
std::vector<uint32_t> Property32(xcb_connection_t* C, xcb_window_t Window, const char* Name, xcb_atom_t Type,
                                 uint32_t Count) {
  std::vector<uint32_t> Items;
  // With only_if_exists set, an atom the server doesn't know comes back as XCB_ATOM_NONE instead
  // of being created; each reply is freed once it has been read.
  xcb_intern_atom_reply_t* Atom =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
  if (!Atom) return Items;
  const xcb_atom_t Id = Atom->atom;
  free(Atom);
  if (Id == XCB_ATOM_NONE) return Items;
  // Count is the length in 32-bit units; a reply of any other type or format gives no items.
  xcb_get_property_reply_t* R = xcb_get_property_reply(C, xcb_get_property(C, 0, Window, Id, Type, 0, Count), nullptr);
  if (!R) return Items;
  if (R->format == 32 && R->type == Type) {
    // The value length is in bytes, hence the division by 4.
    const int N = xcb_get_property_value_length(R) / 4;
    const auto* V = static_cast<const uint32_t*>(xcb_get_property_value(R));
    Items.assign(V, V + std::min<int>(N, static_cast<int>(Count)));
  }
  free(R);
  return Items;
}

class TXcbBackend final : public ILKXcbBackend {
 public:
  // Uses the connection's first screen; the geometry gives the client's size, and translating its
  // (0,0) to the root gives its position on the screen.
  bool ActiveWindow(void* Connection, TLKXRect& Client, TLKXRect& Whole) override {
    auto* C = static_cast<xcb_connection_t*>(Connection);
    if (!C) return false;
    const xcb_setup_t* Setup = xcb_get_setup(C);
    xcb_screen_iterator_t It = xcb_setup_roots_iterator(Setup);
    if (!It.rem) return false;
    const xcb_window_t Root = It.data->root;
    const std::vector<uint32_t> Active = Property32(C, Root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1);
    // A window id of 0 means the window manager names no active window.
    if (Active.empty() || Active[0] == 0) return false;
    const xcb_window_t Window = Active[0];
    xcb_get_geometry_reply_t* G = xcb_get_geometry_reply(C, xcb_get_geometry(C, Window), nullptr);
    if (!G) return false;
    const int W = G->width, H = G->height;
    free(G);
    xcb_translate_coordinates_reply_t* T =
        xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, Window, Root, 0, 0), nullptr);
    if (!T) return false;
    Client = {T->dst_x, T->dst_y, W, H};
    free(T);
    Whole = Client;
    const std::vector<uint32_t> Frame = Property32(C, Window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
    // Without all four extents, Whole stays equal to Client. For example, client 100,50 at 800x600
    // with extents 2,2,30,2 gives Whole 98,20 at 804x632.
    if (Frame.size() == 4) {
      // Left, right, top, bottom.
      Whole.X -= int(Frame[0]);
      Whole.Y -= int(Frame[2]);
      Whole.Width += int(Frame[0]) + int(Frame[1]);
      Whole.Height += int(Frame[2]) + int(Frame[3]);
    }
    return true;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* LKBackendKind() { return LK_XCB_BACKEND_KIND; }

extern "C" __attribute__((visibility("default"))) void* LKBackendEntry(int Version) {
  // There is one backend object per process, returned only when Version equals
  // kLKXcbBackendVersion.
  static TXcbBackend Backend;
  return Version == kLKXcbBackendVersion ? static_cast<ILKXcbBackend*>(&Backend) : nullptr;
}
