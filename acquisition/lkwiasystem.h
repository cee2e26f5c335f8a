// The system's devices under the picture-acquisition object: scanners
// through SANE (acquisition/lkwiasane.cpp) and cameras through a camera
// interface (libgphoto2's cameras by default; tests give scripted ones).
#pragma once

#include <memory>
#include <vector>

#include "acquisition/lkwiadevice.h"
#include "platform/gphoto.h"

class TLKBitmap;

/// A camera's storage and commands, as the camera layer sees them: folder
/// paths start at "/", names are the camera's.
class TLKCamera {
 public:
  virtual ~TLKCamera() = default;
  virtual bool ListFolders(const String& Folder, std::vector<String>& Names) = 0;
  virtual bool ListFiles(const String& Folder, std::vector<String>& Names) = 0;
  /// A file's bytes, or its thumbnail's; a file larger than MaxBytes fails.
  virtual bool GetFile(const String& Folder, const String& Name, bool Thumbnail, std::vector<Byte>& Data,
                       Int64 MaxBytes) = 0;
  /// Takes a picture and tells where it went.
  virtual bool Capture(String& Folder, String& Name) = 0;
  virtual bool DeleteFile(const String& Folder, const String& Name) = 0;
  virtual String Error() const = 0;
  /// The camera's configuration; false (Out empty) when it has none or it
  /// cannot be read.
  virtual bool Settings(std::vector<TGPhotoSetting>& Out) {
    Out.clear();
    return false;
  }
  /// Writes setting Index (in the order Settings gives) with New's value
  /// (GPhotoSetSetting); false when the camera refuses it (Error tells why).
  virtual bool WriteSetting(size_t Index, const TGPhotoSetting& New) {
    (void)Index, (void)New;
    return false;
  }
  /// Waits up to TimeoutMs for what the camera reports of itself (None
  /// when nothing came); false when it reports no events. Called from the
  /// device's own thread while the other calls go on.
  virtual bool WaitForEvent(int TimeoutMs, TGPhotoEvent& Event) {
    (void)TimeoutMs, (void)Event;
    return false;
  }
};

/// A camera's configuration as device properties of its root item: setting
/// k (in the order TLKCamera::Settings gives) is property
/// WIA_PRIVATE_DEVPROP + k, read from the camera at each request and
/// written to it (TLKCamera::WriteSetting); a read-only setting is refused.
///
/// A setting's attributes: read, and write unless the camera holds it
/// read-only; a range gives {min, nominal (the current value), max, step},
/// a choice a list {count, nominal (the current choice's index, -1 when the
/// value is none of them), 0 .. count - 1} of choice indexes, a toggle a
/// flag {nominal, 1}; texts and dates have no allowed values (none). The
/// acquisition protocol's numbers are whole: a range whose bounds or step
/// are fractional is given in thousandths, its value as well.
bool LKWiaSettingAttributes(const TGPhotoSetting& S, Cardinal& Flags, TLKWiaVariant& Values);
/// A setting's value: a range's number (thousandths where its attributes
/// say so), a choice's index (-1 when none), a toggle's state, a date's
/// seconds since 1970, a text's text.
TLKWiaVariant LKWiaSettingValue(const TGPhotoSetting& S);
/// The reverse: S with Value as its new value, in the same terms (a
/// number for a range, a toggle or a date, a choice's index, a text for a
/// text). False (Why tells why) when Value is of another kind or names no
/// choice; whether the camera takes it is the camera's to say.
bool LKWiaSettingFromValue(const TLKWiaVariant& Value, TGPhotoSetting& S, String& Why);

/// A device over a camera: the root's children are its folders (folder
/// items) and files (image items); thumbnails are read from the camera's
/// previews, or made from the picture where the camera keeps none; the
/// take-picture command captures and returns the new item.
/// Notify receives the device events (item created, item deleted), also
/// those of the camera itself: while the device lives a thread of its own
/// asks the camera for them (TLKCamera::WaitForEvent) and reports a file
/// that appeared as an item created, a folder that appeared or a file that
/// changed as the tree updated; it stops when the camera reports no events.
std::shared_ptr<TLKWiaDeviceItem> LKWiaCameraDevice(std::shared_ptr<TLKCamera> Camera, const String& Name,
                                                    TLKWiaEventSink Notify);

/// The SANE scanners as devices, and one opened by its SANE name (null
/// when SANE does not list it).
void LKWiaSaneDevices(std::vector<TLKWiaDeviceProperties>& Devices);
std::shared_ptr<TLKWiaDeviceItem> LKWiaSaneDevice(const String& Name);
/// When Root is a scanner's root: its next transfer shows the scanner's own
/// dialog first (the settings, scanning on accept; cancel brings nothing),
/// Chosen gets its image item, and the answer is true.
bool LKWiaSaneAskDialog(TLKWiaDeviceItem& Root, std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Chosen);

/// The thumbnail of a picture item: bottom-up rows of blue, green, red
/// padded to 4 bytes, checked against the sizes the device gives. False
/// when the item has none.
bool LKWiaItemThumbnail(TLKWiaDeviceItem& Item, TLKBitmap* Bitmap);

/// The device choice over Devices (each row its name, vendor, port and
/// kind); Id gets the chosen device's id. False when cancelled or empty.
bool LKWiaChooseDevice(const std::vector<TLKWiaDeviceProperties>& Devices, String& Id);
/// The acquisition dialog of a device: a scanner's own dialog (see
/// LKWiaSaneAskDialog), or a camera's pictures (its image items, depth
/// first) as small previews to pick from, several at once. Chosen gets the
/// items picked; false when cancelled or there is nothing to pick.
bool LKWiaAcquireDialog(TLKWiaDeviceItem& Root, std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Chosen);

/// A camera through libgphoto2 (Model on Port); null when it cannot be
/// opened (Error tells why).
std::shared_ptr<TLKCamera> LKGPhotoCamera(const String& Model, const String& Port, String& Error);
