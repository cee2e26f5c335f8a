// Back-end modules: the code that talks to GStreamer, SANE, libgphoto2,
// libcurl and xcb, the window-less platform's fonts, text and clipboard
// over Qt Gui, and the metafile player's drawing over Qt Gui, is built as
// modules of its own (platform/backends/), so that a program linking the
// platform maps none of those libraries until a call needs them. The
// platform's calls (gstmedia.h, gstcaps.h, sane.h, gphoto.h, httpget.h,
// screengrab.h, the text of graphics.h, fontmetrics.h, clipboard.h,
// metafile_draw.h) load their module here on first use and reach it
// through the interface its one exported entry point gives
// (platform/backends/<name>_backend.h). When the module or the library
// under it cannot be loaded, each call fails as it does when the device or
// service is absent (text and the clipboard: as without a GUI application).
//
// A module is looked for beside the platform library, then in the
// program's folder. Loaded modules stay loaded.
//
// Threads: any; a module is loaded once, the first caller waiting for it.
#pragma once

#include <vector>

#include "platform/system.h"

/// The name every module exports its entry point under: a C function taking
/// the interface version the caller was built with and returning its
/// interface (null when the version differs).
#define LK_BACKEND_ENTRY "LKBackendEntry"
using TLKBackendEntry = void* (*)(int Version);
/// Every module also exports a C function under this name that names the
/// interface it implements (the LK_*_BACKEND_KIND of its header), so that a
/// module of one kind put in place of another is refused before its entry
/// point is called: all interfaces share low version numbers.
#define LK_BACKEND_KIND_ENTRY "LKBackendKind"
using TLKBackendKind = const char* (*)();

/// The interface of the module file File ("lkbackend_gst.so"), which must
/// implement the interface named Kind ("gst"), asked of its entry point with
/// Version; null when it cannot be had, with the reason in Error. A module
/// that failed to load is not tried again.
void* LKBackendInterface(const char* File, const char* Kind, int Version, String& Error);

/// The folders a module is looked for in, in order.
std::vector<String> LKBackendFolders();
