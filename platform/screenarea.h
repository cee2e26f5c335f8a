// What a copy of the screen takes: the names the I/O component's screen
// copy and the grabber (platform/screengrab.h) share, kept here, without
// windows, so that the image library can name them.
#pragma once

#include "platform/system.h"

enum TLKScreenArea : Byte { lksaScreen, lksaActiveWindow, lksaActiveWindowClient };
