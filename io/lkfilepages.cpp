#include "io/lkfilepages.h"

#include <sys/stat.h>

#include "core/lkstreams.h"
#include "io/lkdetect.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"

namespace {

// Bytes of a file of pages read at a time.
constexpr Integer kFilePagesBuffer = 1 << 16;

}  // namespace

TLKFilePages::TLKFilePages(const String& FileName) : FFileName(FileName) {}

TLKFilePages::~TLKFilePages() { Close(); }

bool TLKFilePages::StateOf(const String& FileName, TFileState& State) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  State.Device = Int64(st.st_dev);
  State.Inode = Int64(st.st_ino);
  State.Size = Int64(st.st_size);
  State.ModifiedNs = Int64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

void TLKFilePages::Close() {
  FSource.reset();
  FIn.reset();
  FFile.reset();
  FRow = nullptr;
  FState = TFileState{};
  FUnserved = false;
}

bool TLKFilePages::Open(const TFileState& State) {
  Close();
  // The row LoadFromFileAuto would run: the content's type, served by the
  // library's own row (not a plug-in's record in its place) with a page
  // source.
  const Integer type = FindFileFormat(FFileName, false);
  const TLKFormatRow* row = LKFormatRowOf(type);
  const PLKFileFormatInfo info = LKFileFormatGetInfo(type);
  // A file whose pages are not served here is not asked again until it
  // changes.
  const auto unserved = [&] {
    Close();
    FState = State;
    FUnserved = true;
    return false;
  };
  if (row == nullptr || info == nullptr || info->ReadProc == nullptr || row->Load.NoRoad || row->Pages == nullptr ||
      row->Pages->ReadPages == nullptr || LKFormatRowOfRecord(*info).External != nullptr)
    return unserved();
  try {
    FFile = lkio::OpenForRead(FFileName);
    FIn = std::make_unique<TLKBufferedReadStream>(FFile.get(), kFilePagesBuffer);
    FSource = row->Pages->ReadPages(*FIn);
  } catch (...) {
    return unserved();
  }
  FRow = row;
  FState = State;
  return true;
}

bool TLKFilePages::Load(TLumerakIO& IO, Integer Index) {
  TFileState now;
  if (!StateOf(FFileName, now)) {
    Close();
    return false;
  }
  if (now == FState && FUnserved) return false;
  if (!FSource || !(now == FState)) {
    if (!Open(now)) return false;
  }
  lkio::LoadPageAs(IO, *FRow, *FSource, *FIn, Index, FFileName);
  return true;
}
