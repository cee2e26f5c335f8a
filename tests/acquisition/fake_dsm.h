// A scripted source manager with one scripted source: it records every call
// it receives ("DS 1/0x0001/0x0006 cap=0x1101" and the like) and answers
// from a script of capabilities and pictures, so tests can check the order
// of the calls and the results of odd answers.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/imscan.h"

struct TFakeCap {
  TW_UINT16 ConType = TWON_ONEVALUE;
  TW_UINT16 ItemType = TWTY_UINT16;
  std::vector<TW_UINT32> Items;  // one value, enumeration items, or range min/max/step/default/current
  TW_UINT32 Current = 0;         // index of the current item of an enumeration
  bool RefuseSet = false;
  std::vector<TW_UINT32> SetValues{};  // every value written (one-value item or current item)
  std::vector<uint8_t> Raw{};          // when set, the block a read gets, as it is
  // Every container written, whole: its type and bytes.
  std::vector<std::pair<TW_UINT16, std::vector<uint8_t>>> Written{};
};

struct TFakePicture {
  TW_IMAGEINFO Info{};
  std::vector<uint8_t> Rows;  // BytesPerRow x rows
  TW_UINT32 BytesPerRow = 0;
  TW_UINT32 RowsPerStrip = 2;
  Integer FinalLength = -1;   // what a later image-information answer gives for an unknown length
  bool EndlessSuccess = false;  // answers success with no rows for ever
  TW_UINT32 StripColumns = 0;   // columns claimed per strip (0: the width)
  TW_UINT32 StripXOffset = 0;
  bool FailMidway = false;      // fails after the first strip
};

/// An 8-bit grey picture of W x H pixels at XDpi x YDpi with the given
/// bytes, one per pixel.
inline TFakePicture GreyFakePicture(Integer W, Integer H, TW_INT16 XDpi, TW_INT16 YDpi, std::vector<uint8_t> Rows) {
  TFakePicture P;
  P.Info.XResolution = {XDpi, 0};
  P.Info.YResolution = {YDpi, 0};
  P.Info.ImageWidth = W;
  P.Info.ImageLength = H;
  P.Info.SamplesPerPixel = 1;
  P.Info.BitsPerSample[0] = 8;
  P.Info.BitsPerPixel = 8;
  P.Info.PixelType = TWPT_GRAY;
  P.BytesPerRow = static_cast<TW_UINT32>(W);
  P.Rows = std::move(Rows);
  return P;
}

class TFakeDSM {
 public:
  TFakeDSM() {
    Instance() = this;
    Previous = LKTWSetManagerEntry(&Entry);
  }
  ~TFakeDSM() {
    LKTWSetManagerEntry(Previous);
    Instance() = nullptr;
  }

  std::vector<std::string> Sources{"Fake Scanner", "Other"};
  std::map<TW_UINT16, TFakeCap> Caps;
  std::deque<TFakePicture> Pictures;
  std::vector<std::string> Calls;
  TW_UINT16 Condition = TWCC_SUCCESS;
  int ManagerCondition = -1;  // what the manager's status gives (-1: Condition, as the source's)
  bool XferPending = false;
  bool Vanished = false;  // every call to the source fails, as after an unplug
  bool VanishWhenEnabled = false;
  bool AskToClose = false;        // the user closes the source's dialog instead of scanning
  TW_UINT16 EnableAnswer = TWRC_SUCCESS;  // the answer to enabling the source
  TW_UINT16 OpenManagerAnswer = TWRC_SUCCESS;  // the manager's answer to being opened
  TW_UINT16 OpenSourceAnswer = TWRC_SUCCESS;   // and to opening the source
  bool HoldEvents = false;        // enabling announces no picture; a test sets XferPending itself
  int PollsLeft = -1;             // event polls after which the source vanishes (-1: never)
  TW_UINT16 XferAnswer = TWRC_XFERDONE;  // the answer to a native or file transfer
  std::vector<uint8_t> FileBytes;  // what a file transfer writes
  TW_UINT16 FileFormat = TWFF_BMP;  // the file format the source proposes
  TW_SETUPFILEXFER FileSetup{};     // the file set up last
  TW_UINT32 MemoryFlags = 0;        // how the last strip's memory was handed over
  bool RefuseInfo = false;          // the image information is not available
  int Transfers = 0;                // native and file transfers asked for; past 50 the source vanishes
  std::string DefaultSource;     // the manager's default source ("": none named)
  TW_FRAME Layout{};             // the image layout's frame, read and written
  bool HaveLayout = false;       // the source knows image layouts
  std::string LastAppInfo;       // the version text of the last caller's identity
  TW_IDENTITY LastOrigin{};      // the last caller's whole identity

  // Calls whose text contains Needle, in order.
  std::vector<std::string> CallsWith(const std::string& Needle) const {
    std::vector<std::string> Out;
    for (const auto& C : Calls)
      if (C.find(Needle) != std::string::npos) Out.push_back(C);
    return Out;
  }

 private:
  static TFakeDSM*& Instance() {
    static TFakeDSM* P = nullptr;
    return P;
  }
  static TW_UINT16 Entry(TW_IDENTITY* Origin, TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                         TW_MEMREF Data) {
    if (Origin) {
      Instance()->LastAppInfo.assign(Origin->Version.Info, strnlen(Origin->Version.Info, sizeof Origin->Version.Info));
      Instance()->LastOrigin = *Origin;
    }
    return Instance()->Call(Dest, DG, DAT, MSG, Data);
  }

  void Record(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, const std::string& Extra = "") {
    char Buf[96];
    std::snprintf(Buf, sizeof Buf, "%s %u/0x%04X/0x%04X", Dest ? "DS" : "DSM", DG, DAT, MSG);
    Calls.push_back(Buf + Extra);
  }

  static TW_HANDLE Block(const void* P, size_t N) {
    TW_HANDLE H = LKGlobalAlloc(N);
    std::memcpy(LKGlobalLock(H), P, N);
    LKGlobalUnlock(H);
    return H;
  }

  TW_UINT16 CapCall(TW_UINT16 MSG, TW_CAPABILITY& C) {
    auto It = Caps.find(C.Cap);
    if (It == Caps.end()) {
      Condition = TWCC_CAPUNSUPPORTED;
      return TWRC_FAILURE;
    }
    TFakeCap& F = It->second;
    size_t ItemSize = F.ItemType == TWTY_FIX32 ? 4 : 2;
    if (MSG == MSG_GET) {
      C.ConType = F.ConType;
      if (!F.Raw.empty()) {
        C.hContainer = Block(F.Raw.data(), F.Raw.size());
      } else if (F.ConType == TWON_ARRAY) {
        size_t Head = offsetof(TW_ARRAY, ItemList);
        std::vector<uint8_t> B(std::max(sizeof(TW_ARRAY), Head + ItemSize * F.Items.size()));
        TW_ARRAY A{};
        A.ItemType = F.ItemType;
        A.NumItems = static_cast<TW_UINT32>(F.Items.size());
        std::memcpy(B.data(), &A, Head);
        for (size_t i = 0; i < F.Items.size(); ++i) std::memcpy(B.data() + Head + i * ItemSize, &F.Items[i], ItemSize);
        C.hContainer = Block(B.data(), B.size());
      } else if (F.ConType == TWON_ONEVALUE) {
        TW_ONEVALUE O{F.ItemType, F.Items.empty() ? 0 : F.Items[0]};
        C.hContainer = Block(&O, sizeof O);
      } else if (F.ConType == TWON_RANGE) {
        TW_RANGE R{F.ItemType, F.Items[0], F.Items[1], F.Items[2], F.Items[3], F.Items[4]};
        C.hContainer = Block(&R, sizeof R);
      } else {
        size_t Head = offsetof(TW_ENUMERATION, ItemList);
        std::vector<uint8_t> B(Head + ItemSize * F.Items.size());
        TW_ENUMERATION E{};
        E.ItemType = F.ItemType;
        E.NumItems = static_cast<TW_UINT32>(F.Items.size());
        E.CurrentIndex = F.Current;
        std::memcpy(B.data(), &E, Head);
        for (size_t i = 0; i < F.Items.size(); ++i) std::memcpy(B.data() + Head + i * ItemSize, &F.Items[i], ItemSize);
        C.hContainer = Block(B.data(), B.size());
      }
      return TWRC_SUCCESS;
    }
    if (MSG == MSG_SET) {
      if (F.RefuseSet) {
        Condition = TWCC_BADVALUE;
        return TWRC_FAILURE;
      }
      auto* P = static_cast<const uint8_t*>(LKGlobalLock(C.hContainer));
      F.Written.emplace_back(C.ConType, std::vector<uint8_t>(P, P + LKGlobalSize(C.hContainer)));
      TW_UINT32 V = 0;
      if (C.ConType == TWON_ONEVALUE) {
        TW_ONEVALUE O;
        std::memcpy(&O, P, sizeof O);
        V = O.Item;
        if (F.ConType == TWON_ONEVALUE) F.Items = {V};
        else
          for (size_t i = 0; i < F.Items.size(); ++i)
            if (F.Items[i] == V) F.Current = static_cast<TW_UINT32>(i);
      } else if (C.ConType == TWON_ENUMERATION) {
        TW_ENUMERATION E;
        std::memcpy(&E, P, offsetof(TW_ENUMERATION, ItemList));
        V = E.CurrentIndex;  // the index written
      }
      LKGlobalUnlock(C.hContainer);
      F.SetValues.push_back(V);
      return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
  }

  // A packed bottom-up 24-bit device-independent bitmap of an 8-bit grey
  // picture (of its final length when the information gave none).
  static TW_HANDLE NativeDib(const TFakePicture& P) {
    const int32_t W = P.Info.ImageWidth, H = P.Info.ImageLength < 0 ? P.FinalLength : P.Info.ImageLength;
    const size_t Stride = (size_t(W) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> Dib(40 + Stride * H);
    const int32_t Head[] = {40, W, H};
    std::memcpy(Dib.data(), Head, sizeof Head);
    const uint16_t Planes[] = {1, 24};
    std::memcpy(Dib.data() + 12, Planes, sizeof Planes);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        std::memset(Dib.data() + 40 + size_t(H - 1 - y) * Stride + size_t(x) * 3, P.Rows[size_t(y) * P.BytesPerRow + x], 3);
    return Block(Dib.data(), Dib.size());
  }

  TW_UINT16 MemXfer(TW_IMAGEMEMXFER& M) {
    if (Pictures.empty()) return TWRC_FAILURE;
    TFakePicture& P = Pictures.front();
    if (P.EndlessSuccess) {
      M.Rows = 0;
      M.BytesWritten = 0;
      return TWRC_SUCCESS;
    }
    MemoryFlags = M.Memory.Flags;
    TW_UINT32 Total = P.BytesPerRow ? static_cast<TW_UINT32>(P.Rows.size() / P.BytesPerRow) : 0;
    TW_UINT32 Rows = std::min(P.RowsPerStrip, Total - Sent);
    uint8_t* Dest = static_cast<uint8_t*>((M.Memory.Flags & TWMF_HANDLE) ? LKGlobalLock(M.Memory.TheMem) : M.Memory.TheMem);
    Rows = std::min<TW_UINT32>(Rows, M.Memory.Length / P.BytesPerRow);
    std::memcpy(Dest, P.Rows.data() + size_t(Sent) * P.BytesPerRow, size_t(Rows) * P.BytesPerRow);
    if (M.Memory.Flags & TWMF_HANDLE) LKGlobalUnlock(M.Memory.TheMem);
    M.Compression = 0;
    M.BytesPerRow = P.BytesPerRow;
    M.Columns = P.StripColumns ? P.StripColumns : static_cast<TW_UINT32>(std::abs(P.Info.ImageWidth));
    M.Rows = Rows;
    M.XOffset = P.StripXOffset;
    M.YOffset = Sent + YBase;
    M.BytesWritten = Rows * P.BytesPerRow;
    Sent += Rows;
    if (P.FailMidway && Sent < Total) {
      P.FailMidway = false;
      FailNext = true;
      return TWRC_SUCCESS;
    }
    if (FailNext) {
      Condition = TWCC_OPERATIONERROR;
      return TWRC_FAILURE;
    }
    if (Sent >= Total) {
      if (P.Info.ImageLength < 0) P.Info.ImageLength = P.FinalLength;
      return TWRC_XFERDONE;
    }
    return TWRC_SUCCESS;
  }

  TW_UINT16 Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
    if (Dest && Vanished && DAT != DAT_STATUS) {
      Record(Dest, DG, DAT, MSG);
      Condition = TWCC_BUMMER;
      return TWRC_FAILURE;
    }
    if (DAT == DAT_EVENT) {
      if (PollsLeft > 0 && --PollsLeft == 0) Vanished = true;
      auto* E = static_cast<TW_EVENT*>(Data);
      E->TWMessage = MSG_NULL;
      if (XferPending) {
        XferPending = false;
        Record(Dest, DG, DAT, MSG);
        E->TWMessage = AskToClose ? MSG_CLOSEDSREQ : MSG_XFERREADY;
        return TWRC_DSEVENT;
      }
      return TWRC_NOTDSEVENT;
    }
    if (DAT == DAT_STATUS) {
      static_cast<TW_STATUS*>(Data)->ConditionCode =
          Dest || ManagerCondition < 0 ? Condition : static_cast<TW_UINT16>(ManagerCondition);
      return TWRC_SUCCESS;
    }
    if (DAT == DAT_CAPABILITY) {
      char Extra[24];
      std::snprintf(Extra, sizeof Extra, " cap=0x%04X", static_cast<TW_CAPABILITY*>(Data)->Cap);
      Record(Dest, DG, DAT, MSG, Extra);
      return CapCall(MSG, *static_cast<TW_CAPABILITY*>(Data));
    }
    Record(Dest, DG, DAT, MSG);
    if (!Dest) {
      if (DAT == DAT_PARENT && MSG == MSG_OPENDSM && OpenManagerAnswer != TWRC_SUCCESS) return OpenManagerAnswer;
      if (DAT == DAT_IDENTITY && MSG == MSG_OPENDS && OpenSourceAnswer != TWRC_SUCCESS) return OpenSourceAnswer;
      if (DAT == DAT_IDENTITY && (MSG == MSG_GETFIRST || MSG == MSG_GETNEXT)) {
        if (MSG == MSG_GETFIRST) Next = 0;
        if (Next >= Sources.size()) return TWRC_ENDOFLIST;
        // A source without a name is answered with its maker alone.
        auto* Id = static_cast<TW_IDENTITY*>(Data);
        Id->Id = static_cast<TW_UINT32>(Next + 1);
        if (Sources[Next].empty()) std::strcpy(Id->Manufacturer, "Maker");
        else std::strncpy(Id->ProductName, Sources[Next].c_str(), 33);
        ++Next;
        return TWRC_SUCCESS;
      }
      if (DAT == DAT_IDENTITY && MSG == MSG_GETDEFAULT) {
        auto* Id = static_cast<TW_IDENTITY*>(Data);
        std::strncpy(Id->ProductName, DefaultSource.c_str(), sizeof Id->ProductName - 1);
        return TWRC_SUCCESS;
      }
      if (DAT == DAT_IDENTITY && MSG == MSG_OPENDS) {
        static_cast<TW_IDENTITY*>(Data)->Id = 1;
        return TWRC_SUCCESS;
      }
      return TWRC_SUCCESS;
    }
    switch (DAT) {
      case DAT_USERINTERFACE:
        if (MSG == MSG_ENABLEDS) {
          if (EnableAnswer != TWRC_SUCCESS) return EnableAnswer;
          XferPending = !HoldEvents;
          Vanished = VanishWhenEnabled;
        }
        return TWRC_SUCCESS;
      case DAT_IMAGEINFO:
        // After its end of transfer a picture's information stays readable.
        if ((Pictures.empty() && !HaveLast) || RefuseInfo) return TWRC_FAILURE;
        *static_cast<TW_IMAGEINFO*>(Data) = Pictures.empty() ? LastInfo : Pictures.front().Info;
        return TWRC_SUCCESS;
      case DAT_SETUPMEMXFER: {
        auto* S = static_cast<TW_SETUPMEMXFER*>(Data);
        S->Preferred = S->MinBufSize = S->MaxBufSize = 4096;
        return TWRC_SUCCESS;
      }
      case DAT_IMAGELAYOUT: {
        if (!HaveLayout) {
          Condition = TWCC_BADPROTOCOL;
          return TWRC_FAILURE;
        }
        auto* L = static_cast<TW_IMAGELAYOUT*>(Data);
        if (MSG == MSG_SET) {
          Layout = L->Frame;
          LayoutNumbers = {L->DocumentNumber, L->PageNumber, L->FrameNumber};
        } else {
          L->Frame = Layout;
        }
        return TWRC_SUCCESS;
      }
      case DAT_IMAGEMEMXFER:
        return MemXfer(*static_cast<TW_IMAGEMEMXFER*>(Data));
      case DAT_IMAGENATIVEXFER:
        if (++Transfers > 50) Vanished = true;
        if (Pictures.empty() || XferAnswer != TWRC_XFERDONE) return Pictures.empty() ? TWRC_FAILURE : XferAnswer;
        *static_cast<TW_HANDLE*>(Data) = NativeDib(Pictures.front());
        return TWRC_XFERDONE;
      case DAT_SETUPFILEXFER: {
        auto* S = static_cast<TW_SETUPFILEXFER*>(Data);
        if (MSG == MSG_GET) {
          std::strcpy(S->FileName, "TWAIN.TMP");
          S->Format = FileFormat;
          S->VRefNum = 7;
        } else {
          FileSetup = *S;
        }
        return TWRC_SUCCESS;
      }
      case DAT_IMAGEFILEXFER:
        if (++Transfers > 50) Vanished = true;
        if (Pictures.empty() || XferAnswer != TWRC_XFERDONE) return Pictures.empty() ? TWRC_FAILURE : XferAnswer;
        if (FILE* F = std::fopen(FileSetup.FileName, "wb")) {
          std::fwrite(FileBytes.data(), 1, FileBytes.size(), F);
          std::fclose(F);
        }
        return TWRC_XFERDONE;
      case DAT_PENDINGXFERS: {
        auto* P = static_cast<TW_PENDINGXFERS*>(Data);
        if (MSG == MSG_ENDXFER && !Pictures.empty()) {
          LastInfo = Pictures.front().Info;
          HaveLast = true;
          YBase += Sent;
          Pictures.pop_front();
          Sent = 0;
          FailNext = false;
        }
        if (MSG == MSG_RESET) Pictures.clear();
        P->Count = static_cast<TW_UINT16>(Pictures.size());
        return TWRC_SUCCESS;
      }
      default:
        return TWRC_SUCCESS;
    }
  }


 public:
  std::vector<TW_UINT32> LayoutNumbers;  // document, page and frame numbers last written

 private:
  TLKDSMEntry Previous = nullptr;
  size_t Next = 0;
  TW_UINT32 Sent = 0;
  TW_UINT32 YBase = 0;  // y offsets keep growing from page to page, as some feeders send them
  bool FailNext = false;
  TW_IMAGEINFO LastInfo{};
  bool HaveLast = false;
};
