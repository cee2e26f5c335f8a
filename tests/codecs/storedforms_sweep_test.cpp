// The stored-forms sweep: for every format, the stored forms it has (each
// bit depth, colour type, palette size and order, with and without alpha
// or a transparency chunk, both byte orders, planar layouts, compressions,
// the smallest sizes, pages of one light or dark colour), both ways.
//  - Reading: a file of each form, written by a peer tool or by the small
//    writers of storedforms_sweep_kit.h, reads as the peer decodes it
//    (colour and alpha, within the format's tolerance), or, for the forms
//    refused on purpose, is refused with a reason; never a black or opaque
//    success.
//  - Writing: every form each writer produces, at every depth its
//    parameters take, reads back by our own reader as the picture saved
//    (a bilevel form keeps each pixel's side of mid-grey), and a peer
//    decodes the file as our reader does.
// Rows whose peer tool is missing are skipped and counted. The pictures are
// small; most of the time goes to the peers' processes, so the files are
// made and decoded by them side by side, ImageMagick's many in one call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "tests/codecs/codec_kit.h"
#include "tests/codecs/storedforms_sweep_kit.h"

namespace {

using codeckit::Bytes;
using namespace sweepkit;

// ---------------------------------------------------------------------------
// Decoding: ours and the peers'

struct SweepDecoded {
  bool Ok = false;
  std::string Reason;
  Integer W = 0, H = 0;
  Bytes RGBA;
};

SweepDecoded SweepOurs(const Bytes& File, Integer Type, bool Native = false) {
  TMemoryStream s;
  if (!File.empty()) s.WriteBuffer(File.data(), Integer(File.size()));
  s.Seek(0, soBeginning);
  TLumerakIO io;
  // The BMP reader reads alpha only when asked.
  io.GetIOParams()->BMP_HANDLETRANSPARENCY = true;
  io.GetIOParams()->ISNATIVEPIXELFORMAT = Native;
  io.LoadFromStreamFormat(&s, Type);
  SweepDecoded d;
  d.Ok = !io.GetAborted();
  d.Reason = io.GetAbortReason();
  if (d.Ok) {
    TLKBitmap* b = io.GetLKBitmap();
    d.W = b->GetWidth();
    d.H = b->GetHeight();
    d.RGBA = codeckit::RGBAOf(*b);
  }
  return d;
}

// A peer decoder: ImageMagick's own program, or a command that writes a
// PNM of the file it is given (opj_decompress, netpbm's converters).
struct SweepPeer {
  std::string Cmd;  // empty: ImageMagick
  static SweepPeer Magick() { return {}; }
  static SweepPeer OpenJpeg() { return {"opj_decompress"}; }
  static SweepPeer Netpbm(const char* Converter) { return {Converter}; }
  /// No peer decodes the form: the row is checked by our reader alone.
  static SweepPeer None() { return {"-"}; }
};

// Whether the peer is installed (each tool looked for once).
bool SweepHavePeer(const SweepPeer& P) {
  if (P.Cmd == "-") return false;
  if (P.Cmd.empty()) return filekit::HaveImageMagick();
  static std::map<std::string, bool> found;
  const auto at = found.find(P.Cmd);
  if (at != found.end()) return at->second;
  return found[P.Cmd] = filekit::HaveTool(P.Cmd.c_str());
}

// Runs Do(0) to Do(N - 1) on a few threads: the calls start tools, whose
// processes run side by side.
void SweepInParallel(size_t N, const std::function<void(size_t)>& Do) {
  const size_t threads = std::min<size_t>(N, std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < N;) Do(i);
    });
  for (std::thread& t : pool) t.join();
}

// A PAM of 8-bit samples (grey, grey with alpha, RGB, RGBA) as RGBA; empty
// when it is not one.
Bytes SweepParsePam(const Bytes& D, Integer& W, Integer& H) {
  const std::string text(D.begin(), D.begin() + long(std::min<size_t>(D.size(), 512)));
  const size_t end = text.find("ENDHDR\n");
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return {};
  auto field = [&](const char* Name) {
    const size_t at = text.find(std::string("\n") + Name + " ");
    return at == std::string::npos || at > end ? -1 : std::atoi(text.c_str() + at + std::strlen(Name) + 2);
  };
  W = field("WIDTH"), H = field("HEIGHT");
  const Integer depth = field("DEPTH"), max = field("MAXVAL");
  const size_t start = end + 7;
  if (W <= 0 || H <= 0 || depth < 1 || depth > 4 || max != 255 || D.size() < start + size_t(W) * H * depth) return {};
  Bytes out(size_t(W) * H * 4, 255);
  for (size_t p = 0; p < size_t(W) * H; ++p) {
    const Byte* s = &D[start + p * size_t(depth)];
    const bool grey = depth <= 2;
    for (int k = 0; k < 3; ++k) out[p * 4 + k] = grey ? s[0] : s[k];
    if (depth == 2 || depth == 4) out[p * 4 + 3] = s[depth - 1];
  }
  return out;
}

// What the peer decodes from File as RGBA; empty when it cannot.
Bytes SweepPeerDecode(const std::string& File, const SweepPeer& P, Integer& W, Integer& H) {
  const std::string out = File + ".peer";
  Bytes rgba;
  if (P.Cmd.empty()) {
    if (codeckit::Run("'" + filekit::ImageMagick() + "' '" + File + "[0]' -colorspace sRGB -depth 8 PAM:'" + out + "'"))
      rgba = SweepParsePam(filekit::LoadFile(out), W, H);
  } else if (P.Cmd == "opj_decompress") {
    if (codeckit::Run("opj_decompress -i '" + File + "' -o '" + out + ".pnm'"))
      rgba = codeckit::ParsePNM(filekit::LoadFile(out + ".pnm"), W, H);
    std::remove((out + ".pnm").c_str());
  } else {
    rgba = codeckit::PeerPNM(P.Cmd, "", File, W, H);
  }
  std::remove(out.c_str());
  return rgba;
}

// One file for a peer to decode and what it decoded (empty: nothing).
struct SweepPeerJob {
  SweepPeerJob(std::string F, SweepPeer P) : File(std::move(F)), Peer(std::move(P)) {}
  std::string File;
  SweepPeer Peer;
  Integer W = 0, H = 0;
  Bytes RGBA;
};

// Decodes every job's file by its peer, as SweepPeerDecode does, in few
// processes: ImageMagick's files in one call for every forty (each file's
// first frame written to a PAM named after it), the calls and the other
// peers' one process a file run side by side. A file that a call of many
// left undecoded is tried again alone, so that one file's failure costs
// no other file its decoding.
void SweepPeerDecodeAll(std::vector<SweepPeerJob>& Jobs, const std::string& OutDir) {
  std::filesystem::create_directories(OutDir);
  std::vector<std::vector<size_t>> magick;
  std::vector<size_t> single;
  for (size_t i = 0; i < Jobs.size(); ++i) {
    if (!Jobs[i].Peer.Cmd.empty()) {
      single.push_back(i);
      continue;
    }
    if (magick.empty() || magick.back().size() == 40) magick.emplace_back();
    magick.back().push_back(i);
  }
  auto pamOf = [&](const SweepPeerJob& J) {
    return OutDir + "/" + std::filesystem::path(J.File).stem().string() + ".pam";
  };
  SweepInParallel(magick.size() + single.size(), [&](size_t K) {
    if (K >= magick.size()) {
      SweepPeerJob& j = Jobs[single[K - magick.size()]];
      j.RGBA = SweepPeerDecode(j.File, j.Peer, j.W, j.H);
      return;
    }
    std::string cmd = "'" + filekit::ImageMagick() + "'";
    for (size_t i : magick[K]) cmd += " '" + Jobs[i].File + "[0]'";
    codeckit::Run(cmd + " -colorspace sRGB -depth 8 -set filename:f '%t' +adjoin 'PAM:" + OutDir +
                  "/%[filename:f].pam'");
    for (size_t i : magick[K]) {
      SweepPeerJob& j = Jobs[i];
      j.RGBA = SweepParsePam(filekit::LoadFile(pamOf(j)), j.W, j.H);
      std::remove(pamOf(j).c_str());
      if (j.RGBA.empty()) j.RGBA = SweepPeerDecode(j.File, j.Peer, j.W, j.H);
    }
  });
}

// The extension a file of Type is named with, so that peers that tell
// formats by name (TGA, icons, WBMP) know it.
std::string SweepExtension(Integer Type) {
  switch (Type) {
    case lkftTIFF:
      return ".tif";
    case lkftGIF:
      return ".gif";
    case lkftJPEG:
      return ".jpg";
    case lkftPCX:
      return ".pcx";
    case lkftBMP:
      return ".bmp";
    case lkftICO:
      return ".ico";
    case lkftPNG:
      return ".png";
    case lkftTGA:
      return ".tga";
    case lkftPXM:
      return ".pnm";
    case lkftJP2:
      return ".jp2";
    case lkftJ2K:
      return ".j2k";
    case lkftWBMP:
      return ".wbmp";
    case lkftPSD:
      return ".psd";
    default:
      return "";
  }
}

// How one decoding is held to another. Exact: colour (and alpha) within
// the tolerance; Bilevel: each pixel on its side of mid-grey; Matte: alpha
// within the tolerance and colour times alpha too, for a form that stores
// colour blended with its transparency (a pixel of alpha 1 keeps 1/255th
// of its colour). Pixels clear in both are not compared.
enum class SweepCheck { Exact, Bilevel, Matte };

bool SweepPixelDiffers(const Byte* A, const Byte* B, SweepCheck Check, Integer Tol, bool Alpha) {
  if (A[3] == 0 && B[3] == 0) return false;
  const Integer weight = Check == SweepCheck::Matte ? std::max(A[3], B[3]) : 255;
  bool diff = Alpha && std::abs(A[3] - B[3]) > Tol;
  for (int k = 0; k < 3; ++k) diff |= std::abs(A[k] - B[k]) * weight > Tol * 255;
  return diff;
}

// Pixels of A and B that differ by Check (Exact or Matte) beyond Tol.
Integer SweepDifferences(const Bytes& A, const Bytes& B, SweepCheck Check, Integer Tol, bool Alpha) {
  if (A.size() != B.size()) return -1;
  Integer bad = 0;
  for (size_t i = 0; i < A.size(); i += 4) bad += SweepPixelDiffers(&A[i], &B[i], Check, Tol, Alpha);
  return bad;
}

// The first pixel where A and B differ by Check beyond Tol, as text.
std::string SweepFirstDifference(const Bytes& A, const Bytes& B, Integer W, Integer Tol, bool Alpha,
                                 SweepCheck Check = SweepCheck::Exact) {
  for (size_t i = 0; i + 3 < A.size() && i + 3 < B.size(); i += 4) {
    if (!SweepPixelDiffers(&A[i], &B[i], Check, Tol, Alpha)) continue;
    const size_t p = i / 4;
    char buf[160];
    std::snprintf(buf, sizeof buf, "at %zu,%zu ours %d,%d,%d,%d peer %d,%d,%d,%d", p % size_t(W), p / size_t(W), A[i],
                  A[i + 1], A[i + 2], A[i + 3], B[i], B[i + 1], B[i + 2], B[i + 3]);
    return buf;
  }
  return "";
}

// Rows skipped for want of a peer, named once at the end of each test.
struct SweepTally {
  std::string What;
  std::vector<std::string> Skipped, Known;
  // Gaps the sweep found and that are not mended yet, by row name: such a
  // row's mismatch is reported with its note instead of failing.
  std::map<std::string, std::string> Notes;
  Integer Checked = 0, Refused = 0;
  explicit SweepTally(std::string Name) : What(std::move(Name)) {}
  ~SweepTally() {
    std::cout << "[ sweep    ] " << What << ": " << Checked << " forms checked, " << Refused << " refused on purpose";
    if (!Skipped.empty()) {
      std::cout << ", " << Skipped.size() << " skipped (no peer):";
      for (const std::string& s : Skipped) std::cout << " " << s << ";";
    }
    std::cout << "\n";
    for (const std::string& k : Known) std::cout << "[ known    ] " << k << "\n";
  }
  /// A mismatch: a failure, or with Note (a known gap) a line of the tally.
  void Mismatch(const std::string& Row, const std::string& Message) {
    const auto note = Notes.find(Row);
    if (note == Notes.end())
      ADD_FAILURE() << Message;
    else
      Known.push_back(Message + " [" + note->second + "]");
  }
};

// ---------------------------------------------------------------------------
// Reading

struct SweepReadRow {
  std::string Name;
  Integer Type;
  // Writes the file at Path; false when the tool that makes it is missing
  // or fails.
  std::function<bool(const std::string& Path)> Make;
  Integer Tol = 0;
  bool Alpha = true;       // compare alpha as well as colour
  bool MayRefuse = false;  // a form the project does not read
  SweepPeer Peer = SweepPeer::Magick();
};

std::function<bool(const std::string&)> SweepBytes(Bytes Data) {
  return [Data](const std::string& Path) {
    filekit::SaveFile(Path, Data);
    return true;
  };
}

// A shell command with {in} and {out} replaced (convert as ImageMagick's own).
std::function<bool(const std::string&)> SweepTool(const std::string& In, std::string Cmd) {
  return [In, Cmd](const std::string& Path) {
    std::string c = Cmd;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", "'" + In + "'"},
                                     std::pair<std::string, std::string>{"{out}", "'" + Path + "'"}})
      for (size_t at = c.find(key); at != std::string::npos; at = c.find(key, at + value.size()))
        c.replace(at, key.size(), value);
    return codeckit::Run(filekit::Magick(c)) && !filekit::LoadFile(Path).empty();
  };
}

void SweepReadRows(const std::vector<SweepReadRow>& Rows, filekit::TempDir& Dir, SweepTally& Tally) {
  // The files are made and decoded by the peers first, side by side; then
  // each is read by ours and compared, row by row.
  std::vector<std::string> paths(Rows.size());
  std::vector<char> made(Rows.size(), 0);
  for (size_t i = 0; i < Rows.size(); ++i) {
    paths[i] = Dir / ("form" + std::to_string(i) + SweepExtension(Rows[i].Type));
    made[i] = SweepHavePeer(Rows[i].Peer);
  }
  SweepInParallel(Rows.size(), [&](size_t I) { made[I] = made[I] && Rows[I].Make(paths[I]); });
  std::vector<SweepPeerJob> jobs;
  std::vector<size_t> jobOf(Rows.size(), SIZE_MAX);
  for (size_t i = 0; i < Rows.size(); ++i)
    if (made[i]) {
      jobOf[i] = jobs.size();
      jobs.emplace_back(paths[i], Rows[i].Peer);
    }
  SweepPeerDecodeAll(jobs, Dir / "peer");
  for (size_t i = 0; i < Rows.size(); ++i) {
    const SweepReadRow& r = Rows[i];
    SCOPED_TRACE(r.Name);
    if (!made[i]) {
      Tally.Skipped.push_back(r.Name);
      continue;
    }
    const SweepPeerJob& peer = jobs[jobOf[i]];
    if (peer.RGBA.empty()) {
      Tally.Skipped.push_back(r.Name + " (the peer cannot decode it)");
      continue;
    }
    const Integer pw = peer.W, ph = peer.H;
    const SweepDecoded ours = SweepOurs(filekit::LoadFile(paths[i]), r.Type);
    ++Tally.Checked;
    if (!ours.Ok) {
      if (r.MayRefuse && !ours.Reason.empty()) {
        ++Tally.Refused;
        continue;
      }
      Tally.Mismatch(r.Name, r.Name + ": refused (\"" + ours.Reason + "\") where the peer reads it");
      continue;
    }
    if (ours.W != pw || ours.H != ph) {
      ADD_FAILURE() << r.Name << ": " << ours.W << " x " << ours.H << " where the peer reads " << pw << " x " << ph;
      continue;
    }
    const Integer bad = SweepDifferences(ours.RGBA, peer.RGBA, SweepCheck::Exact, r.Tol, r.Alpha);
    if (bad != 0)
      Tally.Mismatch(r.Name, r.Name + ": " + std::to_string(bad) + " pixels differ from the peer's, first " +
                                 SweepFirstDifference(ours.RGBA, peer.RGBA, pw, r.Tol, r.Alpha));
  }
}

// Source pictures the tools convert from: a colour and a grey picture with
// the sweep's samples, a bilevel one, and a colour one with alpha.
struct SweepSources {
  std::string Ppm, Pgm, Pbm, Png;
  explicit SweepSources(filekit::TempDir& Dir, Integer W = 13, Integer H = 7) {
    Ppm = Dir / "src.ppm";
    Pgm = Dir / "src.pgm";
    Pbm = Dir / "src.pbm";
    Png = Dir / "srca.png";
    auto head = [&](const char* Magic, bool Max) {
      const std::string h =
          std::string(Magic) + "\n" + std::to_string(W) + " " + std::to_string(H) + "\n" + (Max ? "255\n" : "");
      return Bytes(h.begin(), h.end());
    };
    Bytes ppm = head("P6", true), pgm = head("P5", true), pbm = head("P4", false);
    for (Integer y = 0; y < H; ++y) {
      SweepBits bits;
      for (Integer x = 0; x < W; ++x) {
        for (Integer c = 0; c < 3; ++c) ppm.push_back(Byte(SweepSample(x, y, c, 255)));
        pgm.push_back(Byte(SweepSample(x, y, 0, 255)));
        bits.Put(SweepSample(x, y, 0, 1), 1);
      }
      bits.EndRow();
      pbm.insert(pbm.end(), bits.Out.begin(), bits.Out.end());
    }
    filekit::SaveFile(Ppm, ppm);
    filekit::SaveFile(Pgm, pgm);
    filekit::SaveFile(Pbm, pbm);
    SweepPngSpec rgba;
    rgba.W = W;
    rgba.H = H;
    rgba.ColourType = 6;
    filekit::SaveFile(Png, SweepPng(rgba));
  }
};

TEST(StoredFormsSweep, PngFormsReadAsThePeerDecodesThem) {
  filekit::TempDir dir("lk_sweep_png");
  SweepSources src(dir);
  SweepTally tally("PNG reading");
  std::vector<SweepReadRow> rows;
  auto png = [&](std::string Name, SweepPngSpec S, Integer Tol = 0) {
    rows.push_back({std::move(Name), lkftPNG, SweepBytes(SweepPng(S)), Tol});
  };
  for (Integer depth : {1, 2, 4, 8, 16})
    for (bool trns : {false, true}) {
      SweepPngSpec s;
      s.ColourType = 0, s.Depth = depth, s.Trns = trns;
      png("grey " + std::to_string(depth) + (trns ? " with tRNS" : ""), s, depth == 16 ? 1 : 0);
    }
  for (Integer depth : {8, 16}) {
    for (Integer type : {2, 4, 6})
      for (bool trns : {false, true}) {
        if (trns && type != 2) continue;
        SweepPngSpec s;
        s.ColourType = type, s.Depth = depth, s.Trns = trns;
        png(std::string(type == 2   ? "RGB "
                        : type == 4 ? "grey+alpha "
                                    : "RGBA ") +
                std::to_string(depth) + (trns ? " with tRNS" : ""),
            s, depth == 16 ? 1 : 0);
      }
  }
  for (Integer depth : {1, 2, 4, 8})
    for (Integer trns : {-1, 0, 1, 2, 3, 256}) {
      SweepPngSpec s;
      s.ColourType = 3, s.Depth = depth;
      const Integer full = Integer(1) << depth;
      s.TrnsLength = trns <= 0 ? trns : trns == 256 ? full : std::min(trns, full);
      png("palette " + std::to_string(depth) + (trns < 0 ? "" : " tRNS of " + std::to_string(s.TrnsLength)), s);
    }
  for (Integer depth : {2, 8}) {
    SweepPngSpec s;
    s.ColourType = 3, s.Depth = depth, s.PaletteSize = 3, s.TrnsLength = 2;
    png("palette " + std::to_string(depth) + " of 3 entries", s);
  }
  for (auto [type, depth] : {std::pair{0, 1}, std::pair{6, 16}, std::pair{3, 8}}) {
    SweepPngSpec s;
    s.W = s.H = 1, s.ColourType = type, s.Depth = depth;
    png("1 x 1 type " + std::to_string(type) + " depth " + std::to_string(depth), s, 1);
  }
  rows.push_back({"interlaced RGB", lkftPNG, SweepTool(src.Ppm, "convert {in} -interlace PNG PNG24:{out}")});
  rows.push_back(
      {"interlaced RGBA 16", lkftPNG, SweepTool(src.Png, "convert {in} -interlace PNG -depth 16 PNG64:{out}"), 1});
  rows.push_back({"interlaced grey 2", lkftPNG,
                  SweepTool(src.Pgm,
                            "convert {in} -interlace PNG -depth 2 -define png:color-type=0 -define "
                            "png:bit-depth=2 {out}")});
  SweepReadRows(rows, dir, tally);
}

TEST(StoredFormsSweep, TiffFormsReadAsThePeerDecodesThem) {
  filekit::TempDir dir("lk_sweep_tiff");
  SweepTally tally("TIFF reading");
  std::vector<SweepReadRow> rows;
  for (bool be : {false, true}) {
    const std::string order = be ? " MM" : " II";
    auto tiff = [&](std::string Name, SweepTiffSpec S, Integer Tol = 1) {
      S.BigEndian = be;
      rows.push_back({Name + order, lkftTIFF, SweepBytes(SweepTiff(S)), Tol});
    };
    for (Integer bits : {1, 2, 4, 8, 9, 10, 12, 14, 15, 16}) {
      SweepTiffSpec s;
      s.Bits = bits, s.Samples = 1, s.Photometric = 1;
      tiff("grey " + std::to_string(bits), s, bits == 16 || bits > 8 ? 1 : 2);
    }
    for (Integer bits : {1, 8}) {
      SweepTiffSpec s;
      s.Bits = bits, s.Samples = 1, s.Photometric = 0;
      tiff("white-is-zero " + std::to_string(bits), s);
    }
    for (Integer bits : {8, 10, 12, 16})
      for (Integer planar : {1, 2}) {
        if (planar == 2 && (bits == 10 || bits == 12)) continue;
        SweepTiffSpec s;
        s.Bits = bits, s.Planar = planar;
        tiff("RGB " + std::to_string(bits) + (planar == 2 ? " planar" : ""), s);
      }
    for (Integer bits : {8, 16})
      for (Integer extra : {0, 1, 2})
        for (Integer planar : {1, 2}) {
          SweepTiffSpec s;
          s.Bits = bits, s.Samples = 4, s.Extra = extra, s.Planar = planar, s.BinaryAlpha = extra != 2;
          tiff("RGBA " + std::to_string(bits) + " extra " + std::to_string(extra) + (planar == 2 ? " planar" : ""), s);
        }
    for (Integer bits : {8, 16}) {
      SweepTiffSpec s;
      s.Bits = bits, s.Samples = 2, s.Photometric = 1, s.Extra = 2;
      tiff("grey+alpha " + std::to_string(bits), s);
    }
    for (Integer bits : {2, 4, 8}) {
      SweepTiffSpec s;
      s.Bits = bits, s.Samples = 1, s.Photometric = 3;
      tiff("palette " + std::to_string(bits), s, 0);
    }
    {
      SweepTiffSpec s;
      s.Samples = 4, s.Photometric = 5;
      tiff("CMYK 8", s, 2);
      s.Samples = 3, s.Photometric = 6;
      tiff("YCbCr 8 subsampled 1 x 1", s, 3);
      s = SweepTiffSpec{};
      s.W = s.H = 1;
      tiff("1 x 1 RGB", s, 0);
      s.Bits = 1, s.Samples = 1, s.Photometric = 1;
      tiff("1 x 1 bilevel", s, 0);
    }
  }
  // Compressions, tiles and fill order through the library's own copier.
  SweepTiffSpec rgb, bilevel, grey16;
  bilevel.Bits = 1, bilevel.Samples = 1, bilevel.Photometric = 1;
  grey16.Bits = 16, grey16.Samples = 1, grey16.Photometric = 1;
  const std::string rgbFile = dir / "rgb.tif", bilevelFile = dir / "bilevel.tif", grey16File = dir / "grey16.tif";
  filekit::SaveFile(rgbFile, SweepTiff(rgb));
  filekit::SaveFile(bilevelFile, SweepTiff(bilevel));
  filekit::SaveFile(grey16File, SweepTiff(grey16));
  for (const char* how : {"-c lzw", "-c lzw:2", "-c zip", "-c zip:2", "-c packbits", "-t -w 16 -l 16",
                          "-t -w 16 -l 16 -c lzw", "-p separate", "-p separate -c packbits", "-B", "-r 2"})
    rows.push_back({std::string("RGB 8 tiffcp ") + how, lkftTIFF,
                    SweepTool(rgbFile, std::string("tiffcp ") + how + " {in} {out}"), 0});
  rows.push_back({"RGB 8 tiffcp -c jpeg", lkftTIFF, SweepTool(rgbFile, "tiffcp -c jpeg:95 {in} {out}"), 4});
  for (const char* how : {"-c g3", "-c g3:2d", "-c g4", "-c lzw", "-c packbits", "-f lsb2msb", "-c g4 -f lsb2msb"})
    rows.push_back({std::string("bilevel tiffcp ") + how, lkftTIFF,
                    SweepTool(bilevelFile, std::string("tiffcp ") + how + " {in} {out}"), 0});
  for (const char* how : {"-c lzw:2", "-c zip:2", "-B"})
    rows.push_back({std::string("grey 16 tiffcp ") + how, lkftTIFF,
                    SweepTool(grey16File, std::string("tiffcp ") + how + " {in} {out}"), 1});
  SweepReadRows(rows, dir, tally);
}

// Two-colour palettes of a 1-bit picture in either order, with colours
// other than black and white too.
const std::vector<std::vector<std::array<Byte, 3>>> kSweepTwoColourPalettes = {
    {{{0, 0, 0}}, {{255, 255, 255}}},
    {{{255, 255, 255}}, {{0, 0, 0}}},
    {{{150, 20, 20}}, {{250, 240, 120}}},
    {{{250, 240, 120}}, {{150, 20, 20}}},
};

std::vector<std::array<Byte, 3>> SweepPaletteOf(Integer N) {
  std::vector<std::array<Byte, 3>> p(static_cast<size_t>(N));
  for (Integer i = 0; i < N; ++i) SweepPaletteEntry(i, N, p[size_t(i)][0], p[size_t(i)][1], p[size_t(i)][2]);
  return p;
}

TEST(StoredFormsSweep, BmpAndIconFormsReadAsThePeerDecodesThem) {
  filekit::TempDir dir("lk_sweep_bmp");
  SweepSources src(dir);
  SweepTally tally("BMP and icon reading");
  std::vector<SweepReadRow> rows;
  auto bmp = [&](std::string Name, SweepBmpSpec S, bool Alpha = true) {
    rows.push_back({"BMP " + Name, lkftBMP, SweepBytes(SweepBmp(S)), 0, Alpha});
  };
  auto ico = [&](std::string Name, SweepBmpSpec S) {
    S.W = S.H = 16;
    rows.push_back({"icon " + Name, lkftICO, SweepBytes(SweepIco(S)), 0});
  };
  Integer k = 0;
  for (const auto& pal : kSweepTwoColourPalettes) {
    SweepBmpSpec s;
    s.Bits = 1, s.Palette = pal;
    const std::string name = "1-bit palette " + std::to_string(k++);
    bmp(name, s);
    s.Header = 12;
    bmp(name + " 12-byte header", s);
    ico(name, s);
  }
  for (auto [bits, entries] : {std::pair{4, 16}, std::pair{4, 5}, std::pair{8, 256}, std::pair{8, 7}}) {
    SweepBmpSpec s;
    s.Bits = bits, s.Palette = SweepPaletteOf(entries);
    bmp(std::to_string(bits) + "-bit palette of " + std::to_string(entries), s);
    s.TopDown = true;
    bmp(std::to_string(bits) + "-bit palette of " + std::to_string(entries) + " top-down", s);
    ico(std::to_string(bits) + "-bit palette of " + std::to_string(entries), s);
  }
  {
    SweepBmpSpec s;
    s.Bits = 16;
    bmp("16-bit 5-5-5", s);
    s.Compression = 3, s.Masks[0] = 0xF800, s.Masks[1] = 0x07E0, s.Masks[2] = 0x001F;
    bmp("16-bit bit fields 5-6-5", s);
    s = SweepBmpSpec{};
    s.Bits = 24;
    bmp("24-bit", s);
    ico("24-bit", s);
    s.TopDown = true;
    bmp("24-bit top-down", s);
    s.TopDown = false;
    s.Header = 12;
    bmp("24-bit 12-byte header", s);
    s = SweepBmpSpec{};
    s.Bits = 32;
    bmp("32-bit without bit fields (colour)", s, false);
    ico("32-bit", s);
    s.Header = 108, s.Compression = 3;
    s.Masks[0] = 0x00FF0000, s.Masks[1] = 0x0000FF00, s.Masks[2] = 0x000000FF, s.Masks[3] = 0xFF000000;
    bmp("32-bit bit fields with alpha, 108-byte header", s);
    s.Header = 124;
    bmp("32-bit bit fields with alpha, 124-byte header", s);
    s.Masks[0] = 0xFF000000, s.Masks[1] = 0x00FF0000, s.Masks[2] = 0x0000FF00, s.Masks[3] = 0x000000FF;
    bmp("32-bit bit fields with alpha in the low byte", s);
    s = SweepBmpSpec{};
    s.W = s.H = 1, s.Bits = 24;
    bmp("1 x 1 24-bit", s);
    s.Bits = 1, s.Palette = kSweepTwoColourPalettes[1];
    bmp("1 x 1 1-bit white, black", s);
  }
  rows.push_back(
      {"BMP RLE8", lkftBMP, SweepTool(src.Ppm, "convert {in} +dither -colors 200 -compress RLE BMP3:{out}"), 0});
  rows.push_back(
      {"BMP RLE4", lkftBMP, SweepTool(src.Ppm, "convert {in} +dither -colors 12 -compress RLE BMP3:{out}"), 0});
  rows.push_back({"BMP OS/2 by netpbm", lkftBMP, SweepTool(src.Ppm, "ppmtobmp -os2 {in} > {out}"), 0});
  rows.push_back({"BMP 1-bit by netpbm", lkftBMP, SweepTool(src.Pbm, "ppmtobmp -bpp 1 {in} > {out}"), 0});
  rows.push_back({"BMP 4 with alpha", lkftBMP, SweepTool(src.Png, "convert {in} BMP:{out}"), 0});
  SweepReadRows(rows, dir, tally);
}

TEST(StoredFormsSweep, OtherFormatsReadAsThePeerDecodesThem) {
  filekit::TempDir dir("lk_sweep_other");
  SweepSources src(dir);
  SweepTally tally("GIF, PCX, TGA, PNM, WBMP, JPEG, JPEG 2000 and PSD reading");
  const std::string& ppm = src.Ppm;
  const std::string& pgm = src.Pgm;
  const std::string& pbm = src.Pbm;
  const std::string& png = src.Png;
  // ImageMagick's dithering costs it a second a picture: its colour
  // reductions map each colour to the nearest. The setting goes before the
  // picture, so that it reaches the reduction the GIF writer makes as well.
  const std::vector<SweepReadRow> rows = {
      {"GIF 2 colours", lkftGIF, SweepTool(ppm, "convert +dither {in} -colors 2 GIF:{out}")},
      {"GIF 16 colours", lkftGIF, SweepTool(ppm, "convert +dither {in} -colors 16 GIF:{out}")},
      {"GIF 256 colours interlaced", lkftGIF, SweepTool(ppm, "convert +dither {in} -interlace GIF GIF:{out}")},
      {"GIF transparency", lkftGIF, SweepTool(png, "convert +dither {in} -colors 32 GIF:{out}")},
      {"GIF by netpbm", lkftGIF, SweepTool(ppm, "pnmquant 64 {in} 2>/dev/null | ppmtogif > {out}")},
      {"GIF 1 x 1", lkftGIF, SweepTool(ppm, "convert +dither {in} -crop 1x1+0+0 +repage GIF:{out}")},
      {"PCX 24-bit", lkftPCX, SweepTool(ppm, "ppmtopcx -24bit {in} > {out}"), 0, true, false,
       SweepPeer::Netpbm("pcxtoppm")},
      {"PCX 8-bit", lkftPCX, SweepTool(ppm, "ppmtopcx -8bit {in} > {out}"), 0, true, false,
       SweepPeer::Netpbm("pcxtoppm")},
      {"PCX 4 planes", lkftPCX, SweepTool(ppm, "pnmquant 16 {in} 2>/dev/null | ppmtopcx -planes 4 > {out}"), 0, true,
       false, SweepPeer::Netpbm("pcxtoppm")},
      {"PCX 1-bit", lkftPCX, SweepTool(pbm, "convert {in} PCX:{out}"), 0, true, false, SweepPeer::Netpbm("pcxtoppm")},
      {"PCX 1-bit by netpbm", lkftPCX, SweepTool(pbm, "ppmtopcx {in} > {out}"), 0, true, false,
       SweepPeer::Netpbm("pcxtoppm")},
      {"PCX by ImageMagick", lkftPCX, SweepTool(ppm, "convert {in} PCX:{out}"), 0, true, false,
       SweepPeer::Netpbm("pcxtoppm")},
      {"TGA colour map", lkftTGA, SweepTool(ppm, "pnmquant 200 {in} 2>/dev/null | ppmtotga -cmap > {out}"), 0, true,
       false, SweepPeer::Netpbm("tgatoppm")},
      {"TGA grey", lkftTGA, SweepTool(pgm, "ppmtotga -mono {in} > {out}"), 0, true, false,
       SweepPeer::Netpbm("tgatoppm")},
      {"TGA 24-bit", lkftTGA, SweepTool(ppm, "ppmtotga -rgb -norle {in} > {out}"), 0, true, false,
       SweepPeer::Netpbm("tgatoppm")},
      {"TGA 24-bit RLE", lkftTGA, SweepTool(ppm, "ppmtotga -rgb {in} > {out}"), 0, true, false,
       SweepPeer::Netpbm("tgatoppm")},
      {"TGA 32-bit with alpha", lkftTGA, SweepTool(png, "convert {in} TGA:{out}")},
      {"TGA 32-bit RLE with alpha", lkftTGA, SweepTool(png, "convert {in} -compress RLE TGA:{out}")},
      {"PNM P1", lkftPXM, SweepTool(pbm, "pnmtoplainpnm {in} > {out}")},
      {"PNM P2", lkftPXM, SweepTool(pgm, "pnmtoplainpnm {in} > {out}")},
      {"PNM P3", lkftPXM, SweepTool(ppm, "pnmtoplainpnm {in} > {out}")},
      {"PNM P4", lkftPXM, SweepTool(pbm, "cat {in} > {out}")},
      {"PNM P5", lkftPXM, SweepTool(pgm, "cat {in} > {out}")},
      {"PNM P6", lkftPXM, SweepTool(ppm, "cat {in} > {out}")},
      {"PNM P5 maximum 15", lkftPXM, SweepTool(pgm, "pnmdepth 15 {in} > {out}"), 1},
      {"PNM P5 16-bit", lkftPXM, SweepTool(pgm, "pnmdepth 65535 {in} > {out}"), 1},
      {"PNM P6 16-bit", lkftPXM, SweepTool(ppm, "pnmdepth 65535 {in} > {out}"), 1},
      {"PNM P6 maximum 1000", lkftPXM, SweepTool(ppm, "pnmdepth 1000 {in} > {out}"), 1},
      {"PNM P7 (PAM)", lkftPXM, SweepTool(png, "convert {in} PAM:{out}"), 0, true, true},
      {"WBMP", lkftWBMP, SweepTool(pbm, "pbmtowbmp {in} > {out}")},
      {"JPEG colour", lkftJPEG, SweepTool(ppm, "cjpeg -quality 92 {in} > {out}"), 3},
      {"JPEG grey", lkftJPEG, SweepTool(pgm, "cjpeg -grayscale {in} > {out}"), 3},
      {"JPEG progressive", lkftJPEG, SweepTool(ppm, "cjpeg -progressive -optimize {in} > {out}"), 3},
      {"JPEG restart intervals", lkftJPEG, SweepTool(ppm, "cjpeg -restart 1 -sample 1x1 {in} > {out}"), 3},
      {"JPEG RGB", lkftJPEG, SweepTool(ppm, "cjpeg -rgb {in} > {out}"), 3},
      {"JPEG CMYK", lkftJPEG, SweepTool(ppm, "convert {in} -colorspace CMYK -quality 95 JPEG:{out}"), 4},
      {"JPEG 2000 colour", lkftJP2, SweepTool(ppm, "opj_compress -n 3 -i {in} -o {out}.jp2 && mv {out}.jp2 {out}"), 0,
       true, false, SweepPeer::OpenJpeg()},
      {"JPEG 2000 code stream grey", lkftJ2K,
       SweepTool(pgm, "opj_compress -n 3 -i {in} -o {out}.j2k && mv {out}.j2k {out}"), 0, true, false,
       SweepPeer::OpenJpeg()},
      {"JPEG 2000 12-bit grey", lkftJ2K,
       SweepTool(pgm,
                 "pnmdepth 4095 {in} > {out}.pgm && opj_compress -n 3 -i {out}.pgm -o {out}.j2k && mv {out}.j2k {out}"),
       1, true, false, SweepPeer::OpenJpeg()},
      {"JPEG 2000 lossy, resolution order", lkftJP2,
       SweepTool(ppm, "opj_compress -n 3 -r 8 -p RLCP -i {in} -o {out}.jp2 && mv {out}.jp2 {out}"), 2, true, false,
       SweepPeer::OpenJpeg()},
      {"PSD colour", lkftPSD, SweepTool(ppm, "convert {in} PSD:{out}")},
      {"PSD grey", lkftPSD, SweepTool(pgm, "convert {in} PSD:{out}")},
      {"PSD with alpha", lkftPSD, SweepTool(png, "convert {in} PSD:{out}")},
  };
  for (const SweepReadRow& r : rows) {
    if (r.Name.rfind("TGA 32-bit", 0) == 0)
      tally.Notes[r.Name] = "ImageMagick's 32-bit TGA reads upside down here (its descriptor's origin bits)";
    // ImageMagick marks the merged picture's transparency but stores its
    // colours as they are, not blended over white, and its own reader takes
    // a white out that is not there (255,59,0 at alpha 177 reads back as
    // 255,227,142): neither decoding is the picture it was given.
    if (r.Name == "PSD with alpha")
      tally.Notes[r.Name] = "ImageMagick's PSD writer stores partly transparent colours unblended";
  }
  SweepReadRows(rows, dir, tally);
}

// ---------------------------------------------------------------------------
// Writing

// Alpha: partial transparency of every level; Cutout: 16 colours, each
// pixel clear or opaque; Alpha48: 48-bit colour with partial transparency.
enum class SweepPic {
  Smooth, Colours2, Colours16, Colours256, Grey, Light, Dark, Alpha, Cutout, Grey16, RGB48, Alpha48
};

// The alpha channel of a picture with transparency: the sweep's samples,
// or only 0 and 255.
void SweepAlpha(TLKBitmap& B, bool Binary) {
  TLKBitmap* a = B.GetAlphaChannel();
  for (Integer y = 0; y < B.GetHeight(); ++y)
    for (Integer x = 0; x < B.GetWidth(); ++x)
      a->SetPixels_lk8(x, y, Binary ? ((x + y) % 3 == 0 ? 0 : 255) : Byte(SweepSample(x, y, 3, 255)));
  a->SetFull(false);
}

// The picture of a writing row, W x H (a row asks a size of its own where
// its format needs one).
void SweepPicture(TLKBitmap& B, SweepPic P, Integer W, Integer H) {
  switch (P) {
    case SweepPic::Grey16:
      B.Allocate(W, H, lk16g);
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) B.SetPixels_lk16g(x, y, Word(SweepSample(x, y, 0, 65535)));
      return;
    case SweepPic::RGB48:
    case SweepPic::Alpha48:
      B.Allocate(W, H, lk48RGB);
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x)
          B.SetPixels_lk48RGB(x, y,
                              TRGB48{Word(SweepSample(x, y, 0, 65535)), Word(SweepSample(x, y, 1, 65535)),
                                     Word(SweepSample(x, y, 2, 65535))});
      if (P == SweepPic::Alpha48) SweepAlpha(B, false);
      return;
    default:
      break;
  }
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      TRGB c{};
      switch (P) {
        case SweepPic::Smooth:
          c = TRGB{Byte((x + y) * 255 / std::max(1, W + H - 2)), Byte(y * 255 / std::max(1, H - 1)),
                   Byte(x * 255 / std::max(1, W - 1))};
          break;
        case SweepPic::Colours2:
          c = SweepSample(x, y, 0, 1) ? TRGB{120, 240, 250} : TRGB{20, 20, 150};  // blue, green, red
          break;
        case SweepPic::Colours16:
        case SweepPic::Cutout:
        case SweepPic::Colours256: {
          const Integer n = P == SweepPic::Colours256 ? 256 : 16;
          Byte r, g, b;
          SweepPaletteEntry((x + y * W) % n, n, r, g, b);
          c = TRGB{b, g, r};
          break;
        }
        case SweepPic::Grey: {
          const Byte v = Byte(SweepSample(x, y, 0, 255));
          c = TRGB{v, v, v};
          break;
        }
        case SweepPic::Light:
          c = TRGB{240, 220, 200};
          break;
        case SweepPic::Dark:
          c = TRGB{20, 30, 40};
          break;
        case SweepPic::Alpha:
          c = TRGB{Byte(SweepSample(x, y, 2, 255)), Byte(SweepSample(x, y, 1, 255)), Byte(SweepSample(x, y, 0, 255))};
          break;
        default:
          break;
      }
      B.SetPixels_lk24RGB(x, y, c);
    }
  if (P == SweepPic::Alpha || P == SweepPic::Cutout) SweepAlpha(B, P == SweepPic::Cutout);
}

struct SweepWriteRow {
  std::string Name;
  Integer Type;
  std::function<void(TIOParamsVals&)> Set;
  SweepPic Pic;
  SweepCheck Check = SweepCheck::Exact;
  Integer Tol = 0;
  bool Alpha = false;  // the form keeps alpha: compare it
  Integer W = 13, H = 7;
  SweepPeer Peer = SweepPeer::Magick();
  Integer PeerTol = -1;  // ours against the peer (-1: Tol, at least 1)
  // The peer shows the picture opaque, as stored over white: compared with
  // ours composed over white.
  bool PeerOverWhite = false;
  bool Native = false;  // our reader keeps the stored pixel format
};

// RGBA pixels composed over white, opaque.
Bytes SweepOverWhite(Bytes P) {
  for (size_t i = 0; i < P.size(); i += 4) {
    for (int k = 0; k < 3; ++k) P[i + k] = Byte((P[i + k] * P[i + 3] + 255 * (255 - P[i + 3]) + 127) / 255);
    P[i + 3] = 255;
  }
  return P;
}

Integer SweepLuminance(const Byte* P) { return (21 * P[0] + 71 * P[1] + 8 * P[2]) / 100; }

void SweepWriteRows(const std::vector<SweepWriteRow>& Rows, filekit::TempDir& Dir, SweepTally& Tally) {
  // Each row is saved and read back by ours first; the files of the rows
  // that pass are then decoded by the peers together and compared.
  struct Pending {
    const SweepWriteRow* Row;
    Bytes Ours;
  };
  std::vector<Pending> pending;
  std::vector<SweepPeerJob> jobs;
  for (const SweepWriteRow& r : Rows) {
    SCOPED_TRACE(r.Name);
    TLumerakIO io;
    SweepPicture(*io.GetLKBitmap(), r.Pic, r.W, r.H);
    const Bytes saved = codeckit::RGBAOf(*io.GetLKBitmap());
    if (r.Set) r.Set(*io.GetIOParams());
    TMemoryStream s;
    io.SaveToStream(&s, r.Type);
    if (io.GetAborted()) {
      ADD_FAILURE() << r.Name << ": the save failed: " << io.GetAbortReason();
      continue;
    }
    const Bytes file = codeckit::BytesOf(s);
    const SweepDecoded ours = SweepOurs(file, r.Type, r.Native);
    ++Tally.Checked;
    if (!ours.Ok) {
      ADD_FAILURE() << r.Name << ": our reader refuses what our writer wrote: " << ours.Reason;
      continue;
    }
    if (ours.W != r.W || ours.H != r.H) {
      ADD_FAILURE() << r.Name << ": read back " << ours.W << " x " << ours.H;
      continue;
    }
    if (r.Check != SweepCheck::Bilevel) {
      const Integer bad = SweepDifferences(ours.RGBA, saved, r.Check, r.Tol, r.Alpha);
      if (bad != 0)
        Tally.Mismatch(r.Name, r.Name + ": " + std::to_string(bad) + " pixels read back unlike the picture saved, " +
                                   "first " + SweepFirstDifference(ours.RGBA, saved, r.W, r.Tol, r.Alpha, r.Check) +
                                   " (peer: saved)");
    } else {
      Integer bad = 0;
      for (size_t i = 0; i < saved.size(); i += 4)
        bad += (SweepLuminance(&ours.RGBA[i]) >= 128) != (SweepLuminance(&saved[i]) >= 128);
      if (bad != 0)
        Tally.Mismatch(r.Name, r.Name + ": " + std::to_string(bad) +
                                   " pixels read back on the other side of mid-grey, first " +
                                   SweepFirstDifference(ours.RGBA, saved, r.W, 127, false) + " (peer: saved)");
    }
    if (!SweepHavePeer(r.Peer)) {
      if (r.Peer.Cmd != "-") Tally.Skipped.push_back(r.Name + " (peer)");
      continue;
    }
    const std::string path = Dir / ("saved" + std::to_string(jobs.size()) + SweepExtension(r.Type));
    filekit::SaveFile(path, file);
    pending.push_back({&r, ours.RGBA});
    jobs.emplace_back(path, r.Peer);
  }
  SweepPeerDecodeAll(jobs, Dir / "peer");
  for (size_t i = 0; i < pending.size(); ++i) {
    const SweepWriteRow& r = *pending[i].Row;
    SCOPED_TRACE(r.Name);
    const Bytes& peer = jobs[i].RGBA;
    const Integer pw = jobs[i].W, ph = jobs[i].H;
    if (peer.empty()) {
      Tally.Mismatch(r.Name, r.Name + ": the peer cannot decode what our writer wrote");
      continue;
    }
    ASSERT_EQ(pw, r.W);
    ASSERT_EQ(ph, r.H);
    const Integer tol = r.PeerTol >= 0 ? r.PeerTol : r.Check == SweepCheck::Bilevel ? 1 : std::max<Integer>(r.Tol, 1);
    const Bytes mine = r.PeerOverWhite ? SweepOverWhite(pending[i].Ours) : pending[i].Ours;
    const SweepCheck check = r.Check == SweepCheck::Matte && !r.PeerOverWhite ? r.Check : SweepCheck::Exact;
    const Integer bad = SweepDifferences(mine, peer, check, tol, r.Alpha);
    if (bad != 0)
      Tally.Mismatch(r.Name, r.Name + ": " + std::to_string(bad) + " pixels differ from the peer's decoding, first " +
                                 SweepFirstDifference(mine, peer, r.W, tol, r.Alpha, check));
  }
}

std::function<void(TIOParamsVals&)> SweepDepth(Integer Bits, Integer Samples) {
  return [=](TIOParamsVals& P) {
    P.BITSPERSAMPLE = Bits;
    P.SAMPLESPERPIXEL = Samples;
  };
}

// Pictures a bilevel form must keep on their side of mid-grey: two colours,
// one light colour, one dark one.
void SweepBilevelRows(std::vector<SweepWriteRow>& Rows, const std::string& Name, Integer Type,
                      std::function<void(TIOParamsVals&)> Set, SweepPeer Peer = SweepPeer::Magick()) {
  for (auto [pic, what] : {std::pair{SweepPic::Colours2, "two colours"}, std::pair{SweepPic::Light, "light page"},
                           std::pair{SweepPic::Dark, "dark page"}})
    Rows.push_back({Name + ", " + what, Type, Set, pic, SweepCheck::Bilevel, 0, false, 13, 7, Peer});
}

TEST(StoredFormsSweep, EveryWriterFormReadsBackByOursAndThePeer) {
  filekit::TempDir dir("lk_sweep_write");
  SweepTally tally("writing");
  std::vector<SweepWriteRow> rows;
  auto add = [&](SweepWriteRow R) { rows.push_back(std::move(R)); };
  auto with = [](std::function<void(TIOParamsVals&)> A, std::function<void(TIOParamsVals&)> B) {
    return [A, B](TIOParamsVals& P) {
      A(P);
      B(P);
    };
  };
  // BMP: 1, 4 and 8 bits (run-length coded too), 24, 32 with alpha; the
  // 12-byte header.
  for (auto version : {ioBMP_BM3, ioBMP_BMOS2V1}) {
    const std::string v = version == ioBMP_BM3 ? "BMP" : "BMP 12-byte header";
    auto head = [version](TIOParamsVals& P) { P.BMP_VERSION = version; };
    SweepBilevelRows(rows, v + " 1-bit", lkftBMP, with(head, SweepDepth(1, 1)));
    add({v + " 4-bit", lkftBMP, with(head, SweepDepth(4, 1)), SweepPic::Colours16});
    add({v + " 8-bit", lkftBMP, with(head, SweepDepth(8, 1)), SweepPic::Colours256, SweepCheck::Exact, 0, false, 32,
         8});
    add({v + " 24-bit", lkftBMP, with(head, SweepDepth(8, 3)), SweepPic::Alpha});
  }
  auto rle = [](TIOParamsVals& P) { P.BMP_COMPRESSION = ioBMP_RLE; };
  add({"BMP 4-bit RLE", lkftBMP, with(rle, SweepDepth(4, 1)), SweepPic::Colours16});
  add({"BMP 8-bit RLE", lkftBMP, with(rle, SweepDepth(8, 1)), SweepPic::Colours256, SweepCheck::Exact, 0, false, 32,
       8});
  add({"BMP 1 x 1", lkftBMP, SweepDepth(8, 3), SweepPic::Smooth, SweepCheck::Exact, 0, false, 1, 1});
  // PCX: 1, 4, 8 and 24 bits, coded and plain.
  for (auto coding : {ioPCX_RLE, ioPCX_UNCOMPRESSED}) {
    const std::string v = coding == ioPCX_RLE ? "PCX" : "PCX uncompressed";
    auto c = [coding](TIOParamsVals& P) { P.PCX_COMPRESSION = coding; };
    // pcxtoppm reads run-length coded files only; ImageMagick reads the 1-bit
    // palette the other way round.
    const SweepPeer peer = coding == ioPCX_RLE ? SweepPeer::Netpbm("pcxtoppm") : SweepPeer::Magick();
    SweepBilevelRows(rows, v + " 1-bit", lkftPCX, with(c, SweepDepth(1, 1)),
                     coding == ioPCX_RLE ? peer : SweepPeer::None());
    add({v + " 4-bit", lkftPCX, with(c, SweepDepth(4, 1)), SweepPic::Colours16, SweepCheck::Exact, 0, false, 13, 7,
         peer});
    add({v + " 8-bit", lkftPCX, with(c, SweepDepth(8, 1)), SweepPic::Colours256, SweepCheck::Exact, 0, false, 32, 8,
         peer});
    add({v + " 24-bit", lkftPCX, with(c, SweepDepth(8, 3)), SweepPic::Alpha, SweepCheck::Exact, 0, false, 13, 7, peer});
  }
  // TGA: 1, 8 (palette and grey), 24 and 32 bits, coded and plain.
  for (bool coded : {true, false}) {
    const std::string v = coded ? "TGA" : "TGA uncompressed";
    auto c = [coded](TIOParamsVals& P) { P.TGA_COMPRESSED = coded; };
    SweepBilevelRows(rows, v + " 1-bit", lkftTGA, with(c, SweepDepth(1, 1)), SweepPeer::None());  // no peer reads it
    add({v + " 8-bit palette", lkftTGA, with(c, SweepDepth(8, 1)), SweepPic::Colours256, SweepCheck::Exact, 0, false,
         32, 8});
    add({v + " 8-bit grey", lkftTGA,
         with(c, [](TIOParamsVals& P) { P.BITSPERSAMPLE = 8, P.SAMPLESPERPIXEL = 1, P.TGA_GRAYLEVEL = true; }),
         SweepPic::Grey});
    add({v + " 24-bit", lkftTGA, with(c, SweepDepth(8, 3)), SweepPic::Smooth});
    add({v + " 32-bit", lkftTGA, with(c, SweepDepth(8, 4)), SweepPic::Alpha, SweepCheck::Exact, 0, true});
  }
  // TIFF: bilevel in every coding, 2-8 bit palettes and greys, 16-bit grey,
  // colour in every coding, 48-bit colour, CMYK.
  for (auto coding : {ioTIFF_UNCOMPRESSED, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW, ioTIFF_PACKBITS})
    SweepBilevelRows(rows, "TIFF 1-bit coding " + std::to_string(Integer(coding)), lkftTIFF,
                     with(SweepDepth(1, 1), [coding](TIOParamsVals& P) { P.TIFF_COMPRESSION = coding; }));
  for (Integer bits : {2, 4, 8}) {
    add({"TIFF " + std::to_string(bits) + "-bit palette", lkftTIFF, SweepDepth(bits, 1),
         bits == 8 ? SweepPic::Colours256 : SweepPic::Colours16, SweepCheck::Exact, bits == 2 ? 255 : 0, false,
         bits == 8 ? 32 : 13, bits == 8 ? 8 : 7});
  }
  add({"TIFF 8-bit grey", lkftTIFF, SweepDepth(8, 1), SweepPic::Grey});
  add({"TIFF 16-bit grey", lkftTIFF, SweepDepth(16, 1), SweepPic::Grey16, SweepCheck::Exact, 1});
  for (auto coding : {ioTIFF_UNCOMPRESSED, ioTIFF_LZW, ioTIFF_PACKBITS})
    add({"TIFF 24-bit coding " + std::to_string(Integer(coding)), lkftTIFF,
         with(SweepDepth(8, 3), [coding](TIOParamsVals& P) { P.TIFF_COMPRESSION = coding; }), SweepPic::Alpha});
  add({"TIFF 24-bit JPEG", lkftTIFF,
       with(SweepDepth(8, 3),
            [](TIOParamsVals& P) {
              P.TIFF_COMPRESSION = ioTIFF_JPEG;
              P.JPEG_QUALITY = 100;
            }),
       SweepPic::Smooth, SweepCheck::Exact, 48, false, 13, 7, SweepPeer::Magick(), 4});
  add({"TIFF 48-bit", lkftTIFF, SweepDepth(16, 3), SweepPic::RGB48, SweepCheck::Exact, 1});
  add({"TIFF CMYK", lkftTIFF, with(SweepDepth(8, 4), [](TIOParamsVals& P) { P.TIFF_PHOTOMETINTEPRET = ioTIFF_CMYK; }),
       SweepPic::Smooth, SweepCheck::Exact, 3});
  // PNG: 1 bit, palettes, greys, colour, colour with alpha, interlaced.
  SweepBilevelRows(rows, "PNG 1-bit", lkftPNG, SweepDepth(1, 1));
  add({"PNG 8-bit palette", lkftPNG, SweepDepth(8, 1), SweepPic::Colours256, SweepCheck::Exact, 0, false, 32, 8});
  add({"PNG 8-bit grey", lkftPNG, SweepDepth(8, 1), SweepPic::Grey});
  add({"PNG 16-bit grey", lkftPNG, SweepDepth(16, 1), SweepPic::Grey16, SweepCheck::Exact, 1});
  add({"PNG 24-bit", lkftPNG, SweepDepth(8, 3), SweepPic::Smooth});
  add({"PNG 32-bit", lkftPNG, SweepDepth(8, 3), SweepPic::Alpha, SweepCheck::Exact, 0, true});
  add({"PNG interlaced", lkftPNG, with(SweepDepth(8, 3), [](TIOParamsVals& P) { P.PNG_INTERLACED = true; }),
       SweepPic::Alpha, SweepCheck::Exact, 0, true});
  add({"PNG 1 x 1", lkftPNG, SweepDepth(8, 3), SweepPic::Alpha, SweepCheck::Exact, 0, true, 1, 1});
  // GIF: 1 to 8 bits.
  SweepBilevelRows(rows, "GIF 1-bit", lkftGIF, SweepDepth(1, 1));
  add({"GIF 4-bit", lkftGIF, SweepDepth(4, 1), SweepPic::Colours16});
  add({"GIF 8-bit", lkftGIF, SweepDepth(8, 1), SweepPic::Colours256, SweepCheck::Exact, 0, false, 32, 8});
  // PNM: P4, P5, P6 and 16-bit P6.
  SweepBilevelRows(rows, "PNM P4", lkftPXM, SweepDepth(1, 1));
  add({"PNM P5", lkftPXM, SweepDepth(8, 1), SweepPic::Grey});
  add({"PNM P6", lkftPXM, SweepDepth(8, 3), SweepPic::Alpha});
  add({"PNM P6 16-bit", lkftPXM, SweepDepth(16, 3), SweepPic::RGB48, SweepCheck::Exact, 1});
  SweepBilevelRows(rows, "WBMP", lkftWBMP, SweepDepth(1, 1));
  // JPEG: colour, grey, CMYK.
  auto jpeg = [](TIOJPEGColorspace Space) {
    return [Space](TIOParamsVals& P) {
      P.JPEG_COLORSPACE = Space;
      P.JPEG_QUALITY = 100;
    };
  };
  // A tiny picture of strong gradients moves far under chroma subsampling:
  // against the picture saved the tolerance is wide, against the peer's
  // decoding of the same file narrow.
  const SweepPeer im = SweepPeer::Magick();
  add({"JPEG colour", lkftJPEG, jpeg(ioJPEG_YCbCr), SweepPic::Smooth, SweepCheck::Exact, 48, false, 13, 7, im, 4});
  add({"JPEG RGB", lkftJPEG, jpeg(ioJPEG_RGB), SweepPic::Smooth, SweepCheck::Exact, 16, false, 13, 7, im, 4});
  add({"JPEG grey", lkftJPEG, jpeg(ioJPEG_GRAYLEV), SweepPic::Grey, SweepCheck::Exact, 16, false, 13, 7, im, 4});
  add({"JPEG CMYK", lkftJPEG, jpeg(ioJPEG_CMYK), SweepPic::Smooth, SweepCheck::Exact, 16, false, 13, 7, im, 4});
  // JPEG 2000: 1 to 16 bits, grey and colour, both forms.
  for (Integer type : {Integer(lkftJP2), Integer(lkftJ2K)}) {
    const std::string v = type == lkftJP2 ? "JPEG 2000" : "JPEG 2000 code stream";
    auto j2k = [](Integer Bits, TIOJ2000ColorSpace Space) {
      return [=](TIOParamsVals& P) {
        P.BITSPERSAMPLE = Bits;
        P.J2000_COLORSPACE = Space;
      };
    };
    for (Integer bits : {1, 2, 4, 7})
      SweepBilevelRows(rows, v + " " + std::to_string(bits) + "-bit grey", type, j2k(bits, ioJ2000_GRAYLEV),
                       SweepPeer::OpenJpeg());
    SweepBilevelRows(rows, v + " 1-bit colour", type, j2k(1, ioJ2000_RGB), SweepPeer::OpenJpeg());
    add({v + " 8-bit grey", type, j2k(8, ioJ2000_GRAYLEV), SweepPic::Grey, SweepCheck::Exact, 0, false, 13, 7,
         SweepPeer::OpenJpeg()});
    for (Integer bits : {8, 12, 16})
      add({v + " " + std::to_string(bits) + "-bit colour", type, j2k(bits, ioJ2000_RGB), SweepPic::Alpha,
           SweepCheck::Exact, 0, false, 13, 7, SweepPeer::OpenJpeg()});
  }
  // Icons of one image at the picture's own size: 1, 4, 8, 24 and 32 bits,
  // the icon's own depth option; transparency in the AND mask below 32 bits.
  auto icon = [](Integer Bits) {
    return [Bits](TIOParamsVals& P) {
      P.ICO_PageSizes[0] = TSize{64, 64};
      P.ICO_PageBitCounts[0] = Bits;
    };
  };
  for (auto [pic, what] : {std::pair{SweepPic::Colours2, "two colours"}, std::pair{SweepPic::Light, "light page"},
                           std::pair{SweepPic::Dark, "dark page"}})
    add({std::string("icon 1-bit, ") + what, lkftICO, icon(1), pic, SweepCheck::Bilevel, 0, false, 64, 64});
  add({"icon 4-bit", lkftICO, icon(4), SweepPic::Colours16, SweepCheck::Exact, 0, false, 64, 64});
  add({"icon 8-bit", lkftICO, icon(8), SweepPic::Colours256, SweepCheck::Exact, 0, false, 64, 64});
  add({"icon 8-bit with transparency", lkftICO, icon(8), SweepPic::Cutout, SweepCheck::Exact, 0, true, 64, 64});
  add({"icon 24-bit", lkftICO, icon(24), SweepPic::Smooth, SweepCheck::Exact, 0, false, 64, 64});
  add({"icon 24-bit with transparency", lkftICO, icon(24), SweepPic::Cutout, SweepCheck::Exact, 0, true, 64, 64});
  add({"icon 32-bit", lkftICO, icon(32), SweepPic::Alpha, SweepCheck::Exact, 0, true, 64, 64});
  // PSD. A merged picture with transparency is stored blended over white:
  // our reader takes the white out again, ImageMagick shows the picture of
  // a document of one layer as the merged picture, opaque.
  add({"PSD colour", lkftPSD, SweepDepth(8, 3), SweepPic::Smooth});
  add({"PSD with alpha", lkftPSD, SweepDepth(8, 3), SweepPic::Alpha, SweepCheck::Matte, 1, true, 13, 7, im, -1,
       true});
  add({"PSD 16-bit with alpha", lkftPSD, SweepDepth(16, 3), SweepPic::Alpha48, SweepCheck::Matte, 1, true, 13, 7, im,
       -1, true, true});
  add({"PSD grey 16-bit", lkftPSD, SweepDepth(16, 1), SweepPic::Grey16, SweepCheck::Exact, 1});
  SweepWriteRows(rows, dir, tally);
}

}  // namespace
