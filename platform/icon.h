// Icons and cursors as pictures. A TIcon keeps the bytes of an icon (or
// cursor) file as they were read and decodes the first image of its
// directory for drawing: palette images of 1, 4 and 8 bits and true-colour
// ones of 24 and 32 bits, each with its transparency mask, and images
// stored compressed as PNG. Every count, offset and size is checked against
// the data; an image with a side past 256 pixels is refused. Copies share
// the bytes and the image, which never change after a load.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics.h"

class TIcon : public TGraphic {
 public:
  TIcon();
  ~TIcon() override;

  Integer GetWidth() const override;
  Integer GetHeight() const override;
  /// Raise EInvalidGraphic: an icon's size is its image's.
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;
  bool GetEmpty() const override { return !FState; }
  /// Icons always have transparent parts.
  bool GetTransparent() const override { return true; }
  /// Draws the image stretched into Rect, leaving its transparent pixels out.
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  std::unique_ptr<TGraphic> Clone() const override;
  /// Reads an icon or cursor file from the position to the end; raises
  /// EInvalidGraphic (leaving the icon as it was) when it is none.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  /// From another icon (the same bytes) or null (empties it).
  void Assign(TPersistent* Source) override;
  /// A TBitmap gets the image on clFuchsia, transparent with that colour.
  void AssignTo(TPersistent* Dest) override;
  /// The icon file held as Format's data (the format registered for icons
  /// with the picture objects); false when the clipboard holds none. Bad
  /// data raises EInvalidGraphic, leaving the icon as it was.
  bool LoadFromClipboardFormat(const TClipboard& Clip, Word Format) override;
  /// The image as a bitmap and, when a clipboard format is registered for
  /// icons with the picture objects, the icon file as that format.
  void SaveToClipboardFormat(TClipboard& Clip) override;
  /// Loads the program's icon resource Name (see RegisterIconResource);
  /// raises EResNotFound "Resource NAME not found" when there is none.
  void LoadFromResourceName(const String& Name);

  /// The file's bytes (empty for an empty icon).
  const std::vector<Byte>& GetData() const;
  /// The decoded image (null for an empty icon) and the colour that stands
  /// for its transparent pixels in it.
  const TBitmap* GetImage() const { return FState ? &FState->Image : nullptr; }
  TColor GetMaskColor() const { return FState ? FState->Key : clNone; }

 private:
  struct TState {
    std::vector<Byte> Data;
    TBitmap Image;
    TColor Key = clNone;
  };
  std::shared_ptr<TState> FState;
};

/// The first image of an icon or cursor file in Data, as straight ARGB
/// (null when the data is no such file or the image cannot be read).
QImage DecodeIconImage(const Byte* Data, size_t Size);

/// Raised for a resource the program does not hold.
class EResNotFound : public Exception {
  using Exception::Exception;
};

/// Numbers of the system's stock icons.
enum : Integer {
  LKIconApplication = 32512,  ///< a program without an icon of its own
  LKIconError = 32513,        ///< the error sign ("hand")
  LKIconQuestion = 32514,
  LKIconWarning = 32515,      ///< the exclamation sign
  LKIconInformation = 32516,  ///< the information sign ("asterisk")
  LKIconLogo = 32517,         ///< the system's logo
  LKIconShield = 32518,       ///< the security shield
};

/// Draws the system's stock icon Id over the whole of Target, scaled to its
/// size and blended over its pixels where the icon is transparent: the
/// desktop icon theme's icon when the theme has one, else the widget
/// style's. False, leaving Target as it was, for a number that names no
/// stock icon or an icon the desktop cannot give (no widget application).
/// Main thread only.
bool LKDrawSystemIcon(Integer Id, TBitmap* Target);

/// Adds (or replaces) the program's icon resource Name (letter case
/// ignored): the bytes of an icon file.
void RegisterIconResource(const String& Name, std::vector<Byte> Data);
/// The bytes of the icon resource Name, or null.
const std::vector<Byte>* FindIconResource(const String& Name);
