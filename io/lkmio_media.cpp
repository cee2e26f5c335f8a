// The multi-image component's video and address roads: every frame of an
// AVI file or of a video file the media framework plays becomes an entry,
// the entries become the frames of an AVI file, and pictures load from
// "http://" addresses, multi-page ones page by page.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "core/lklists.h"
#include "io/lkdetect.h"
#include "io/lkformatrow.h"
#include "io/lkmultipage.h"
#include "io/lkurlfetch.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "platform/classes.h"
#include "io/lkmio.h"

// Only letters, digits, '+' and '-': no server can put a path into the
// name of the file written for it.
String LKMExtensionOfContentType(const String& ContentType) {
  const size_t slash = ContentType.find('/');
  if (slash == String::npos) return String();
  String ext;
  for (size_t i = slash + 1; i < ContentType.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ContentType[i]);
    if (c == ';' || std::isspace(c)) break;
    if (std::isalnum(c) || c == '+' || c == '-') ext += static_cast<char>(std::tolower(c));
  }
  return ext;
}

void TLumerakMIO::LoadFrames(TLumerakIO& Io, Integer Count, bool Avi, const String& FileName) {
  const Integer at = InsertionPoint();
  // Frames stored so far (the first frame's entry, the count): a repeated
  // frame shows the picture of the frame it repeats, stored once.
  std::vector<Integer> entryOf;
  Integer stored = 0;
  for (Integer i = 0; i < Count && !FAborted; ++i) {
    const Integer picture = Avi ? Io.GetAVIPictureOf(i) : i;
    if (picture >= 0 && picture < i && entryOf[size_t(picture)] >= 0) {
      const Integer idx = std::min(at + i, FView->GetImageCount());
      const Integer src = entryOf[size_t(picture)];
      FView->InsertImageEx(idx);
      if (FView->ShareImage(idx, src)) {
        const TIOParamsVals* from = Record(src);
        TIOParamsVals* rec = Record(idx);
        if (from != nullptr && rec != nullptr) {
          rec->Assign(from);
          rec->SetImageIndex(idx);
        }
        FView->SetImageDelayTime(idx, FView->GetImageDelayTime(src));
        entryOf.push_back(idx);
        PageDone(i, Count);
        continue;
      }
      FView->DeleteImageNU(idx);
    }
    entryOf.push_back(-1);
    TLKBitmap bitmap;
    Io.SetAttachedLKBitmap(&bitmap);
    if (Avi)
      Io.LoadFromAVI(i);
    else
      Io.LoadFromMediaFile(i);
    Io.SetAttachedLKBitmap(nullptr);
    // A frame that cannot be had ends the load; frames read before stay.
    if (Io.GetAborted() || bitmap.IsEmpty()) {
      const String why = Io.GetAbortReason();
      Fail("frame " + IntToStr(i + 1) + " of " + IntToStr(Count) + " cannot be read" +
           (why.empty() ? String() : ": " + why));
      break;
    }
    const Integer idx = std::min(at + i, FView->GetImageCount());
    FView->InsertImageEx(idx);
    const TIOParamsVals& p = *Io.GetIOParams();
    const Integer delay = Avi ? p.AVI_FrameDelayTime : p.MEDIAFILE_FRAMEDELAYTIME;
    TIOParamsVals* rec = Record(idx);
    rec->Assign(&p);
    rec->SetImageIndex(idx);
    rec->FILETYPE = 0;
    rec->FILENAME = FileName;
    rec->SetColorMapCount(0);
    if (Avi) rec->GIF_DELAYTIME = delay;
    entryOf.back() = idx;
    if (stored++ == 0 && Count > 1) {
      // Room for the frames that have a picture of their own only.
      Integer own = 0;
      for (Integer j = i + 1; j < Count; ++j) own += Avi && Io.GetAVIPictureOf(j) != j ? 0 : 1;
      // Frames of other videos stored as thumbnails take at most the cell.
      Integer w = bitmap.GetWidth(), h = bitmap.GetHeight();
      if (!Avi) FView->GetStoredPictureBox(w, h);
      if (own > 0) FView->PrepareSpaceFor(w, h, own, bitmap.GetBitCount());
    }
    FView->SetLKBitmapEx(idx, &bitmap);
    FView->SetImageOriginalWidth(idx, bitmap.GetWidth());
    FView->SetImageOriginalHeight(idx, bitmap.GetHeight());
    FView->SetImageDelayTime(idx, delay);
    PageDone(i, Count);
  }
}

void TLumerakMIO::LoadVideo(const String& FileName, bool Avi, const String& Shown) {
  ResetAbort();
  const String& name = Shown.empty() ? FileName : Shown;
  TLumerakIO io;
  const Integer n = Avi ? io.OpenAVIFile(FileName) : io.OpenMediaFile(FileName);
  if (n <= 0) {
    if (Avi) {
      // Frames the AVI reader cannot read may still play as media.
      io.CloseAVIFile();
      return LoadVideo(FileName, false, Shown);
    }
    // The reason without the file's name in front: the message names the
    // file (or the address a download came from) itself.
    String why = io.GetAbortReason();
    if (why.rfind(FileName + ": ", 0) == 0) why.erase(0, FileName.size() + 2);
    Fail("\"" + name + "\" plays no frame" + (why.empty() ? String() : ": " + why));
    // A file that is there still gets its cell: the placeholder, with the
    // media framework's reason (the view names the file) on its info line.
    std::error_code ec;
    if (std::filesystem::is_regular_file(FileName, ec)) {
      const Integer at = InsertionPoint();
      FView->InsertImageEx(at);
      FView->SetWrongImage(std::min(at, FView->GetImageCount() - 1), why);
      Update();
    }
    DoFinishWork();
    return;
  }
  FView->GetViewLink().LockPaint();
  try {
    LoadFrames(io, n, Avi, FileName);
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail(String("an unexpected error"));
  }
  if (Avi)
    io.CloseAVIFile();
  else
    io.CloseMediaFile();
  Update();
  FView->GetViewLink().UnLockPaint();
  DoFinishWork();
}

void TLumerakMIO::LoadFromFileAVI(const String& FileName) {
  if (FView == nullptr) return NoView();
  LoadVideo(FileName, true);
}

void TLumerakMIO::LoadFromMediaFile(const String& FileName) {
  if (FView == nullptr) return NoView();
  LoadVideo(FileName, false);
}

void TLumerakMIO::SaveToFileAVI(const String& FileName, const String& Codec) {
  if (FView == nullptr || FView->GetImageCount() == 0) {
    ResetAbort();
    if (FView == nullptr) Fail("no multi-image view is attached");
    return;
  }
  ResetAbort();
  // A worker of another component may still load into the selected
  // entry's picture.
  FAttachment.FinishOthers();
  TLumerakIO io;
  TLKBitmap bitmap;
  io.SetAttachedLKBitmap(&bitmap);
  if (const TIOParamsVals* rec = Record(0)) {
    io.GetIOParams()->BITSPERSAMPLE = rec->BITSPERSAMPLE;
    io.GetIOParams()->SAMPLESPERPIXEL = rec->SAMPLESPERPIXEL;
  }
  const Integer n = FView->GetImageCount();
  SaveThrough(io, "the AVI file cannot be written", [&] {
    io.CreateAVIFile(FileName, 1000 / std::max(FView->GetImageDelayTime(0), 1), Codec);
    for (Integer i = 0; i < n && !io.GetAborted() && !FAborted; ++i) {
      FView->CopyToLKBitmap(i, &bitmap);
      io.SaveToAVI();
      // This save reports no finish: its progress counts the frame just
      // written, so that it reaches 100 with the last one.
      PageDone(i + 1, n);
    }
    // Stopped by the caller: the file that was there stays.
    if (FAborted)
      io.AbandonAVIFile();
    else
      io.CloseAVIFile();
  });
}

void TLumerakMIO::LoadFromURL(const String& URL) {
  ResetAbort();
  if (!lkio::IsURL(URL)) {
    Fail(String("only http:// addresses are read"));
    DoFinishWork();
    return;
  }
  // Like every load, nothing to load into reports no finish.
  if (FView == nullptr) return NoView();
  TLKUrlFetch got = LKFetchURL(URL, ProxyServer, ProxyUserName, ProxyUserPassword, [this] { return FAborted; },
                               [this](Integer Percent) {
                                 if (OnProgress) OnProgress(this, Percent);
                               });
  if (!got.Ok) {
    // Stopped by the caller: nothing is loaded and no finish is reported.
    if (FAborted) return;
    Fail(got.Error.empty() ? String("the download failed") : got.Error);
    DoFinishWork();
    return;
  }
  TLKMemStream s(got.Body.data(), Int64(got.Body.size()));
  Integer type = FindStreamFormat(s);
  s.SetPosition(0);
  // Formats of pages load page by page, as from a file.
  const TLKPageOps* pages = LKPageOpsOf(type);
  if (pages != nullptr && pages->Count != nullptr) return LoadPages(&s, type, String());
  // Content nobody recognises takes the format its content type names.
  if (type == 0)
    if (const TLKFormatRow* named = LKFormatRowOfExtension(LKMExtensionOfContentType(got.ContentType)))
      type = named->Type;
  // The rest reads from a file of our own (exclusive, private, swept at start
  // when its owner is gone), found by its content or the format above, never
  // by a name the server chose.
  String temp;
  const int fd = LKCreateTempFile("IMG", LKTempFolder(), temp);
  if (fd < 0) {
    Fail(String("no temporary file can be made for the download"));
    DoFinishWork();
    return;
  }
  struct TDownloadFile {
    int Fd;
    const String& Name;
    ~TDownloadFile() {
      ::close(Fd);
      std::remove(Name.c_str());
    }
  } file{fd, temp};
  for (size_t done = 0; done < got.Body.size();) {
    const ssize_t n = ::write(fd, got.Body.data() + done, got.Body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail("the download cannot be kept in \"" + temp + "\": " + std::strerror(n < 0 ? errno : ENOSPC));
      DoFinishWork();
      return;
    }
    done += size_t(n);
  }
  const TLKFormatRow* row = LKFormatRowOf(type);
  // Messages name the address, not the private file that is gone after.
  if (row != nullptr && row->Video) return LoadVideo(temp, true, URL);
  if (type == 0) return LoadVideo(temp, false, URL);
  if (FView != nullptr) LoadOneEntry(temp, URL);
  DoFinishWork();
}
