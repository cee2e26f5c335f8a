// The built-in format table: one line per format, in registration order
// (the order the registry lists them and the open and save dialogs show
// them). Rows that are not registered (detection or component use only)
// come last. Each row is defined in its codec's folder as LKRow_<name> and
// declared in codecs/lkcodecs_rows.h; formats whose codec has not arrived
// yet have placeholder rows in codecs/lkcodecs_placeholders.cpp. The camera
// RAW row is raw/'s own (raw/lkraw.h): the table sits here, in the format
// folder that may name both (raw includes codecs, never the other way).

#include "codecs/lkcodecs_rows.h"
#include "io/lkformatrow.h"
#include "raw/lkraw.h"

#define LK_BUILTIN_FORMAT_ROWS(X) \
  X(TIFF)                         \
  X(GIF)                          \
  X(JPEG)                         \
  X(PCX)                          \
  X(BMP)                          \
  X(ICO)                          \
  X(CUR)                          \
  X(PNG)                          \
  X(WMF)                          \
  X(EMF)                          \
  X(TGA)                          \
  X(PXM)                          \
  X(WBMP)                         \
  X(JP2)                          \
  X(J2K)                          \
  X(PS)                           \
  X(PDF)                          \
  X(DCX)                          \
  X(RAW)                          \
  X(PSD)                          \
  X(AVI)                          \
  X(Media)                        \
  X(BMPRAW)

const std::vector<const TLKFormatRow*>& LKBuiltInFormatRows() {
#define LK_LIST_ROW(Name) &LKRow_##Name,
  static const std::vector<const TLKFormatRow*> rows = {LK_BUILTIN_FORMAT_ROWS(LK_LIST_ROW)};
#undef LK_LIST_ROW
  return rows;
}

#undef LK_BUILTIN_FORMAT_ROWS
