// The compressors the AVI writer offers and the choice of one by the user.
// The form that asks sits in the dialogs layer, above this one: it installs
// itself as the chooser when the dialogs are installed.
#pragma once

#include <functional>
#include <vector>

#include "core/hylkdefs.h"
#include "platform/gstmedia.h"

/// A compressor of TLumerakIO::CreateAVIFile: its four-character code, the
/// name shown for it and, for a compressor the library does not write
/// itself, the media framework's encoder that writes it.
struct TLKAVICompressor {
  String Code;
  String Name;
  TGstAviEncoder Encoder;  ///< an empty Factory for the library's own
};

/// The compressors CreateAVIFile writes: the library's own (full frames
/// first), then the installed encoders whose frames an AVI file carries,
/// each under its own code (one whose code the library writes itself is not
/// listed again).
const std::vector<TLKAVICompressor>& LKAVICompressors();
/// The listed compressor of Code (letter case aside; a code ending in a
/// blank may be named without it); null when none is. The library's own
/// are found without loading the media framework.
const TLKAVICompressor* LKAVICompressorOf(const String& Code);
/// Why the installed encoders are not listed, when the media framework
/// cannot be loaded or has no AVI muxer; "" otherwise.
String LKAVIEncodersMissing();

/// Shows the compressors and puts the chosen one's code in Code; false when
/// the user cancels.
using TLKAVICodecChooser = std::function<bool(const std::vector<TLKAVICompressor>& Compressors, String& Code)>;
/// Installs the chooser (an empty one removes it).
void LKSetAVICodecChooser(TLKAVICodecChooser Chooser);

/// The code of the compressor the user chooses for a new AVI file; "" when
/// the user cancels or no chooser is installed.
String LKAVISelectCodec();
/// Whether a chooser is installed (a program without the dialogs has none).
bool LKAVICodecChooserInstalled();
