// The icon and cursor rows. Icon saves write one image per size of
// ICO_PageSizes (up to the first of width 0) at the bit count of the same
// index.
#include "codecs/ico/icofilt.h"
#include "core/lkviewlink.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"

namespace {

void ReadICO(TLKFormatJob& J) {
  ICOReadStream(&J.Stream, J.Bitmap, J.Params, J.ParamsOnly, J.Progress, J.Mask, J.IgnoreAlpha || J.ParamsOnly);
}

void ReadCUR(TLKFormatJob& J) {
  CURReadStream(&J.Stream, J.Bitmap, J.Params, J.ParamsOnly, J.Progress, J.Mask, J.IgnoreAlpha || J.ParamsOnly);
}

void WriteICO(TLKFormatJob& J) {
  std::vector<TSize> sizes;
  std::vector<Integer> depths;
  for (Integer i = 0; i < 16 && J.Params.ICO_PageSizes[i].cx > 0; ++i) {
    sizes.push_back(J.Params.ICO_PageSizes[i]);
    depths.push_back(J.Params.ICO_PageBitCounts[i]);
  }
  ICOWriteStream(&J.Stream, J.Bitmap, J.Params, J.Progress, sizes, depths);
}

// The images of an icon written from several pictures: an I/O component
// gives its picture with its own parameters, a view its current picture
// with its I/O component's parameters, and a bare bitmap is written by its
// pixel format.
void WriteImages(TStream& S, const std::vector<TObject*>& Images, TProgressRec& Progress) {
  std::vector<TLKIconImage> list;
  for (TObject* o : Images) {
    if (auto* io = dynamic_cast<TLumerakIO*>(o)) {
      list.push_back({io->GetLKBitmap(), io->GetIOParams()});
    } else if (auto* b = dynamic_cast<TLKBitmap*>(o)) {
      list.push_back({b, nullptr});
    } else if (auto* view = dynamic_cast<TLKViewLink*>(o)) {
      auto* viewIO = dynamic_cast<TLumerakIO*>(view->GetViewIO());
      if (view->GetLKBitmap() != nullptr)
        list.push_back({view->GetLKBitmap(), viewIO != nullptr ? viewIO->GetIOParams() : nullptr});
    }
  }
  ICOWriteStream2(&S, list, Progress);
}

bool ProbeICO(TStream& S) { return ICOTryStream(&S); }
bool ProbeCUR(TStream& S) { return CURTryStream(&S); }

// The images of the directory; 0 for a stream that is no icon or cursor
// file, whose bytes 4 and 5 would give any count.
Integer CountImages(TStream& S) { return ICOTryStream(&S) || CURTryStream(&S) ? _EnumICOImStream(&S) : 0; }

// The images of an icon are sizes of one picture: viewers show it once.
constexpr TLKPageOps kImages{.Count = CountImages, .ReadPages = LKReadICOPages, .BrowseFrom = 0};

}  // namespace

extern constinit const TLKFormatRow LKRow_ICO = [] {
  TLKFormatRow r;
  r.Type = lkftICO;
  r.Name = "Windows Icon";
  r.Extensions = "ICO";
  r.NamedKin = lkftCUR;
  r.CanRead = r.CanWrite = true;
  r.Read = ReadICO;
  r.Write = WriteICO;
  r.Probes[0] = {kLKProbeICO, ProbeICO};
  r.RoundTripResizes = true;
  r.Load.ViewResolutionFromStream = false;
  r.Save.Convert = true;
  r.Pages = &kImages;
  r.WriteImages = WriteImages;
  return r;
}();

extern constinit const TLKFormatRow LKRow_CUR = [] {
  TLKFormatRow r;
  r.Type = lkftCUR;
  r.Name = "Windows Cursor";
  r.Extensions = "CUR";
  r.NamedKin = lkftICO;
  r.CanRead = true;
  r.Read = ReadCUR;
  r.Probes[0] = {kLKProbeCUR, ProbeCUR};
  r.Load.ViewResolutionFromStream = false;
  return r;
}();
