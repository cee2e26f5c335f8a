// The picture as text: its encoded bytes as a Pascal byte array, as hex
// bytes for C-like sources, as Base64 lines, or the pixels as ASCII art.

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "core/lkbitmap.h"
#include "core/lkutils.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/atomicfile.h"

namespace {

// Writes text into a stream, failing loudly on a short write.
class TTextOut {
 public:
  explicit TTextOut(TStream* S) : FStream(S) {}
  void Line(const String& Text) {
    Put(Text);
    Put("\n");
  }
  void Put(const String& Text) {
    if (!Text.empty()) FStream->WriteBuffer(Text.data(), Integer(Text.size()));
  }

 private:
  TStream* FStream;
};

String Hex2(Byte B) {
  char t[3];
  std::snprintf(t, sizeof t, "%02X", B);
  return t;
}

// The bytes as items Prefix + two digits, each followed by ",", the last by
// Last; the pending text goes out as a line once it is longer than 70
// characters, and what remains at the end as the last line.
void WriteByteLines(TTextOut& Out, const Byte* Data, Int64 N, const char* Prefix, const char* Last,
                    const String& Indent) {
  String pending;
  for (Int64 i = 0; i < N; ++i) {
    pending += Prefix + Hex2(Data[i]) + (i + 1 == N ? Last : ",");
    if (pending.size() > 70) {
      Out.Line(Indent + pending);
      pending.clear();
    }
  }
  if (!pending.empty()) Out.Line(Indent + pending);
}

void WriteAsciiArt(TTextOut& Out, TLKBitmap& B) {
  static const char kPalette[] = "W@#*+:., ";
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    const Byte* row = static_cast<const Byte*>(B.GetScanLine(y));
    String line;
    line.reserve(size_t(B.GetWidth()));
    for (Integer x = 0; x < B.GetWidth(); ++x) {
      const Byte* p = row + 3 * x;  // blue, green, red
      const double grey = (p[2] * double(gRedToGrayCoef) + p[1] * double(gGreenToGrayCoef) +
                           p[0] * double(gBlueToGrayCoef)) / 100.0;
      int index = int(std::trunc(grey / 255.0 * 9.0));
      index = index < 0 ? 0 : index > 8 ? 8 : index;
      line += kPalette[index];
    }
    Out.Line(line);
  }
}

// Puts what Write gives in FileName's place, in one commit. A write that
// came up short (a full disk) leaves the old file, and the abort flag
// names the cause in the system's words; false then.
bool WriteTextFile(TLumerakIO& IO, const String& FileName, const std::function<void(TStream*)>& Write) {
  try {
    WriteFileAtomically(FileName, Write);
  } catch (const EWriteError& e) {
    IO.SetAbortedWith(String(e.what()));
    return false;
  }
  return true;
}

}  // namespace

void TLumerakIO::SaveToText(const String& FileName, Integer FileType, TLKTextFormat Format) {
  // The text is written here, on the caller's thread: a worker still
  // loading into the picture (this component's or another's on the same
  // view) finishes first.
  MakeConsistentBitmap({});
  TLKBitmap* b = GetLKBitmap();
  if (Format == lktfASCIIArt) {
    // Only 24-bit pictures are drawn; any other leaves an existing file as
    // it was.
    if (!b || b->GetPixelFormat() != lk24RGB) {
      SetAbortedWith("ASCII art is drawn from 24-bit pictures only");
      return;
    }
    if (!WriteTextFile(*this, FileName, [&](TStream* S) {
          TTextOut out(S);
          WriteAsciiArt(out, *b);
        }))
      return;
    GetIOParams()->FILENAME = FileName;
    return;
  }
  TMemoryStream encoded;
  {
    // The stream is this routine's: the save runs here, not on a worker.
    TLKSyncScope sync;
    SaveToStream(&encoded, FileType);
  }
  // A picture that could not be encoded leaves an existing file as it was
  // (the save set the abort flag with its reason).
  if (GetAborted()) return;
  const Byte* data = static_cast<const Byte*>(encoded.Memory());
  const Int64 n = encoded.Size();
  String id = FileName;
  if (const size_t dot = id.find('.'); dot != String::npos) id[dot] = '_';
  const String sizeId = id + "_Size";
  const bool written = WriteTextFile(*this, FileName, [&](TStream* S) {
    TTextOut out(S);
    switch (Format) {
      case lktfPascal:
        out.Line("const");
        out.Line("  " + sizeId + " = " + std::to_string(n) + ";");
        out.Line("  " + id + " : array [0.." + sizeId + "-1] of byte = (");
        if (n == 0) out.Line("    );");
        WriteByteLines(out, data, n, "$", ");", "    ");
        break;
      case lktfHEX:
        out.Line("\\\\ Size=" + std::to_string(n));
        WriteByteLines(out, data, n, "0x", "", "");
        break;
      default: {
        // Base64 in lines of 76 characters.
        encoded.SetPosition(0);
        std::ostringstream text;
        LKencode64(&encoded, text, 76);
        out.Put(text.str());
        break;
      }
    }
  });
  if (written) GetIOParams()->FILENAME = FileName;
}
