// Scanner connections: calling the manager and the source, the states, the
// log, the modal loop and the short connections of the source list, the
// default source and the selection.
#include "acquisition/imscan.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "acquisition/lkproxywin.h"
#include "acquisition/lktwsane.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkacquirehooks.h"
#include "platform/forms.h"
#include "platform/threads.h"
#include "processing/lkcolorops.h"

namespace {

TLKDSMEntry gManagerEntry = LKSaneDSMEntry;
// Failed event polls in a row after which the source counts as gone.
constexpr int kMaxPollFailures = 100;
// Stands for the loaded manager's module: the manager lives in the library.
char gModuleToken;

// Zero-fills the whole field, then copies at most Size - 1 bytes, so the text always ends in a NUL
// and longer text is cut. For example, Size 34 and a 40-character text give 33 characters, and
// byte 33 stays 0. Size must be at least 1.
void SetText(char* Dest, size_t Size, const String& Text) {
  std::memset(Dest, 0, Size);
  std::memcpy(Dest, Text.data(), std::min(Text.size(), Size - 1));
}

void StartConnection(TLKTWConnection& C, TLKTWainParams* Settings, TLKTWainShared& Shared, void* Window) {
  // Resetting the whole record first gives state 1, all flags false and no pointers, so nothing of
  // a reused record carries over. The identity texts get a single space; SetAppIdentity overwrites
  // them when settings exist.
  C = TLKTWConnection{};
  C.Settings = Settings;
  C.Shared = &Shared;
  C.OwnerWindow = Window;
  C.AppId.Version.MajorNum = 1;
  C.AppId.Version.MinorNum = 0;
  C.AppId.Version.Language = TWLG_USA;
  C.AppId.Version.Country = TWCY_USA;
  C.AppId.ProtocolMajor = 1;
  C.AppId.ProtocolMinor = 9;
  C.AppId.SupportedGroups = DG_CONTROL | DG_IMAGE;
  SetText(C.AppId.Version.Info, sizeof C.AppId.Version.Info, " ");
  SetText(C.AppId.Manufacturer, sizeof C.AppId.Manufacturer, " ");
  SetText(C.AppId.ProductFamily, sizeof C.AppId.ProductFamily, " ");
  SetText(C.AppId.ProductName, sizeof C.AppId.ProductName, " ");
}

// Without settings, the single spaces set by StartConnection stay in the identity. Each text is
// cut to its field by SetText.
void SetAppIdentity(TLKTWConnection& C) {
  if (!C.Settings) return;
  SetText(C.AppId.Version.Info, sizeof C.AppId.Version.Info, C.Settings->GetAppVersionInfo());
  SetText(C.AppId.Manufacturer, sizeof C.AppId.Manufacturer, C.Settings->GetAppManufacturer());
  SetText(C.AppId.ProductFamily, sizeof C.AppId.ProductFamily, C.Settings->GetAppProductFamily());
  SetText(C.AppId.ProductName, sizeof C.AppId.ProductName, C.Settings->GetAppProductName());
}

// Only the first failure of a connection is kept, because a nonzero FailState returns at once. For
// states 2 to 5 the return code and the condition code are saved too. For example, a failed
// manager open records state 3 while the connection is still in state 2, so the condition code
// saved is TWCC_SEQERROR.
void RecordFailure(TLKTWConnection& C, Integer State) {
  if (C.FailState != 0) return;
  C.FailState = State;
  if (State >= 2 && State <= 5) {
    C.FailReturnCode = C.ReturnCode;
    C.FailConditionCode = LKTW_GetConditionCode(C);
  }
}

// Every step logs through this helper, indented under its name.
void LogOutcome(const String& Name, bool Ok) { LKTW_WriteLog("  " + Name + (Ok ? " : Ok" : " : FAILED!")); }

// The raw call: the return code starts as a failure and stays one when no
// entry point is known or the entry point raises.
TW_UINT16 Call(TLKTWConnection& C, TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
  // Preset to failure so that a connection with no entry point reports failure without calling
  // anything.
  C.ReturnCode = TWRC_FAILURE;
  if (C.Entry) {
    try {
      // The application identity goes with every request. LKTW_Mgr passes a null destination and
      // LKTW_DS passes the open source's identity.
      C.ReturnCode = C.Entry(&C.AppId, Dest, DG, DAT, MSG, Data);
    } catch (...) {
      C.ReturnCode = TWRC_FAILURE;
    }
  }
  return C.ReturnCode;
}

bool Checked(TLKTWConnection& C, const char* Who, TW_UINT16 Rc) {
  // Only failures are errors: the end of a list, a finished transfer or an
  // event answer are the normal results of their requests.
  if ((Rc == TWRC_FAILURE || Rc == TWRC_CHECKSTATUS) && C.Settings) {
    // The condition query below runs another request, so the failing request's code is kept in
    // ReturnCode for RecordFailure and the caller.
    TW_UINT16 Saved = C.ReturnCode;
    C.Settings->LastReturnCode = Rc;
    C.Settings->LastErrorText = LKTW_ConditionText(LKTW_GetConditionCode(C));
    C.ReturnCode = Saved;
    LKTW_WriteLog(String(Who) + " : " + C.Settings->LastErrorText);
  }
  // Only TWRC_SUCCESS counts as success. End of list, cancel or an event answer give false without
  // setting the settings' error or writing to the log.
  return Rc == TWRC_SUCCESS;
}

void CreateProxyWindow(TLKTWConnection& C) {
  // One token per shared record, reused by every later connection of the same owner; only
  // LKTW_FreeResources deletes it.
  if (C.Shared->ProxyWindow) {
    LKTW_WriteLog("  CreateProxyWindow : already created");
  } else {
    // The window that parents the manager's dialogs; the built-in manager
    // shows none, so a token stands for it.
    C.Shared->ProxyWindow = new char(0);
  }
  C.ParentWindow = C.Shared->ProxyWindow;
}

}  // namespace

bool LKTW_LoadSourceManager(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_LoadSourceManager");
  // In state 2 or above it changes nothing and succeeds.
  if (C.State >= 2) {
    LKTW_WriteLog("  LKTW_LoadSourceManager : already loaded");
    return true;
  }
  // A manager an earlier connection of the same owner loaded is taken as
  // it is, not loaded again.
  const bool Kept = C.Shared->Module != nullptr;
  // The global entry is copied into the shared record only when no manager is kept there. A change
  // made by LKTWSetManagerEntry therefore reaches an owner only after the record is emptied
  // (LKTW_FreeResources or an unload with Free).
  if (!Kept) {
    C.Shared->Entry = gManagerEntry;
    C.Shared->Module = gManagerEntry ? &gModuleToken : nullptr;
  }
  C.Module = C.Shared->Module;
  C.Entry = C.Shared->Entry;
  // With a null entry both pointers stay null, the state stays 1 and the failure is recorded as
  // state 1.
  if (C.Module && C.Entry) C.State = 2;
  if (Kept && C.State == 2) LKTW_WriteLog("  LKTW_LoadSourceManager : already loaded");
  else LogOutcome("LKTW_LoadSourceManager", C.State == 2);
  if (C.State != 2) RecordFailure(C, 1);
  return C.State == 2;
}

void LKTW_UnloadSourceManager(TLKTWConnection& C, bool Free) {
  LKTW_WriteLog("LKTW_UnloadSourceManager");
  // With Free the shared record is emptied, so the next load takes whatever the global entry is
  // then. Without Free only a connection in state 2 forgets the manager; in any other state
  // nothing changes.
  if (Free && C.Shared->Module) {
    C.Shared->Module = nullptr;
    C.Shared->Entry = nullptr;
    C.Module = nullptr;
    C.Entry = nullptr;
    C.State = 1;
    LKTW_WriteLog("  LKTW_UnloadSourceManager : Unload OK");
  } else if (C.State == 2) {
    C.Module = nullptr;
    C.Entry = nullptr;
    C.State = 1;
    LKTW_WriteLog("  LKTW_UnloadSourceManager not Unloaded, for future uses");
  }
}

bool LKTW_OpenSourceManager(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_OpenSourceManager");
  // The manager is given the address of the parent pointer, not the pointer itself.
  void* Parent = C.ParentWindow;
  // The open request is sent only from state 2 or above; a failure records state 3.
  if (C.State >= 2 && LKTW_Mgr(C, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &Parent)) C.State = 3;
  else RecordFailure(C, 3);
  LogOutcome("LKTW_OpenSourceManager", C.State >= 3);
  return C.State >= 3;
}

void LKTW_CloseSourceManager(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_CloseSourceManager");
  // Reset so that a close skipped outside state 3 does not leave an earlier failure code in
  // ReturnCode.
  C.ReturnCode = TWRC_SUCCESS;
  void* Parent = C.ParentWindow;
  if (C.State == 3 && LKTW_Mgr(C, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &Parent)) C.State = 2;
  // Logs Ok whenever the state is 2 or lower, including when the manager was never open.
  LogOutcome("LKTW_CloseSourceManager", C.State <= 2);
}

bool LKTW_OpenSource(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_OpenSource");
  // Opens only from state 3; every other state returns false without a request.
  if (C.State != 3) {
    LKTW_WriteLog("  LKTW_OpenSource : already loaded");
    return false;
  }
  // Example: with the selected name "B" and sources A and B, GETFIRST gives A, which does not
  // match, then GETNEXT gives B and the walk stops.
  String Name = C.Settings ? C.Settings->GetSourceName(C.Settings->GetSelectedSource()) : String();
  if (!Name.empty()) {
    std::memset(&C.SourceId, 0, sizeof C.SourceId);
    bool Ok = LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &C.SourceId);
    // Any answer but success ends the walk: a manager answering failure
    // for ever must not keep us here.
    while (Ok && LKTWProductName(C.SourceId) != Name) {
      std::memset(&C.SourceId, 0, sizeof C.SourceId);
      Ok = LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &C.SourceId);
    }
    // A name not found ends the walk on a non-success answer, and the zeroed identity is what the
    // open request then gets.
    if (!Ok) std::memset(&C.SourceId, 0, sizeof C.SourceId);
  } else {
    // With no name only the id and the product name are cleared; the other identity fields keep
    // what they held.
    C.SourceId.Id = 0;
    std::memset(C.SourceId.ProductName, 0, sizeof C.SourceId.ProductName);
  }
  if (LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &C.SourceId)) C.State = 4;
  else RecordFailure(C, 4);
  LogOutcome("LKTW_OpenSource", C.State == 4);
  return C.State == 4;
}

bool LKTW_EnableSource(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_EnableSource");
  if (C.State != 4) {
    LKTW_WriteLog("  LKTW_EnableSource : already enabled");
    return false;
  }
  // 0xFFFF stands for true in the user-interface record.
  C.UI.ShowUI = C.HideDialog ? 0 : 0xFFFF;
  C.UI.ModalUI = C.Modal ? 0xFFFF : 0;
  C.UI.hParent = C.ParentWindow;
  LKTW_WriteLog("  LKTW_EnableSource : ShowUI=" + std::to_string(static_cast<TW_INT16>(C.UI.ShowUI)) +
                " hParent=" + std::to_string(reinterpret_cast<std::uintptr_t>(C.UI.hParent)) +
                " ModalUI=" + std::to_string(static_cast<TW_INT16>(C.UI.ModalUI)));
  // Called directly rather than through LKTW_DS so that a cancel can be told apart from a failure
  // below.
  TW_UINT16 Rc = Call(C, &C.SourceId, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &C.UI);
  Checked(C, "LKTW_DS", Rc);
  // Failure or cancel leaves state 4. Any other answer, TWRC_CHECKSTATUS included, moves to state
  // 5.
  if (Rc == TWRC_FAILURE || Rc == TWRC_CANCEL) RecordFailure(C, 5);
  else C.State = 5;
  if (Rc == TWRC_CANCEL) C.Cancelled = true;
  LogOutcome("LKTW_EnableSource", C.State == 5);
  return C.State == 5;
}

void LKTW_DisableSource(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_DisableSource");
  // The stop flag is set even when the source is not enabled, which also ends the modal loop.
  C.Stop = true;
  if (C.State == 5 && LKTW_DS(C, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &C.UI)) C.State = 4;
  LogOutcome("LKTW_DisableSource", C.State <= 4);
}

void LKTW_CloseSource(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_CloseSource");
  C.Stop = true;
  // As in closing the manager, a close that sends nothing reports success.
  C.ReturnCode = TWRC_SUCCESS;
  // An enabled source is disabled first, because closing is only sent from state 4.
  if (C.State == 5) LKTW_DisableSource(C);
  if (C.State == 4 && LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &C.SourceId)) C.State = 3;
  LogOutcome("LKTW_CloseSource", C.State <= 3);
}

// The event request with no window message stands for a poll.
bool LKTW_MessageHook(TLKTWConnection& C) {
  // Below state 5 there is nothing to poll and no counter changes.
  if (C.State < 5) return false;
  TW_EVENT Event{nullptr, MSG_NULL};
  TW_UINT16 Rc = Call(C, &C.SourceId, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &Event);
  // A source that keeps failing the event poll is gone (unplugged, its
  // back end dead): waiting for its events would never end.
  C.PollFailures = Rc == TWRC_FAILURE ? C.PollFailures + 1 : 0;
  if (C.PollFailures > kMaxPollFailures) {
    LKTW_WriteLog("LKTW_MessageHook : the source does not answer");
    C.Done = true;
    C.Stop = true;
    return false;
  }
  if (Rc != TWRC_DSEVENT) return false;
  if (Event.TWMessage != MSG_NULL) LKTW_WriteLog("LKTW_MessageHook : event.msg=$" + LKTWHex4(Event.TWMessage));
  switch (Event.TWMessage) {
    case MSG_XFERREADY:
      // If the hook is entered again while a transfer runs, a second transfer-ready is ignored.
      if (C.InTransfer) break;
      C.InTransfer = true;
      // State 6 is set here on the event; the transfer functions move on from it.
      C.State = 6;
      if (C.Multi) LKTW_XferReadyMulti(C);
      else LKTW_XferReady(C);
      // Done, set by the transfer, disables the source so that the loop or the proxy stops.
      if (C.Done) LKTW_DisableSource(C);
      C.InTransfer = false;
      break;
    case MSG_CLOSEDSREQ:
      // The user closing the source's dialog before a picture came cancels.
      if (!C.Transferred) C.Cancelled = true;
      LKTW_DisableSource(C);
      break;
    default:
      break;
  }
  // True for every event answer, including one carrying MSG_NULL.
  return true;
}

namespace {

void ModalEventLoop(TLKTWConnection& C) {
  // Starts with the flag clear, whatever an earlier step left.
  C.Stop = false;
  // On a worker (an asynchronous acquisition) the program's own event loop
  // runs on the main thread and keeps running there.
  const bool Main = IsMainThread();
  // The loop ends when the source drops to state 4 or lower, a picture has arrived, or Stop is set
  // (by disabling, by a dead source or by the transfer).
  while (C.State > 4 && !C.Transferred && !C.Stop) {
    // Events are pumped only on the main thread and only when an Application object exists.
    if (Main && Application) {
      try {
        Application->ProcessMessages();
      } catch (...) {
      }
    }
    // A poll with nothing to report is followed by a 2 ms nap, so an idle source is polled at most
    // about 500 times a second. An event answer is followed at once by another poll.
    if (!LKTW_MessageHook(C)) {
      struct timespec Nap {0, 2000000};
      nanosleep(&Nap, nullptr);
    }
  }
  // Leaves Stop false on return; LKTW_Acquire's disable right after sets it again.
  C.Stop = false;
}

// The short connections: the proxy window, the manager loaded and opened,
// Request, the manager closed and unloaded (kept).
template <typename F>
void ShortConnection(TLKTWainShared& Shared, void* Window, F Request) {
  TLKTWConnection C;
  // No settings: errors are neither stored nor logged by Checked, and the identity texts stay
  // single spaces. Request runs only when the manager both loaded and opened. The unload without
  // Free keeps the manager for the owner's next connection.
  StartConnection(C, nullptr, Shared, Window);
  CreateProxyWindow(C);
  if (LKTW_LoadSourceManager(C)) {
    if (LKTW_OpenSourceManager(C)) {
      Request(C);
      LKTW_CloseSourceManager(C);
    }
    LKTW_UnloadSourceManager(C, false);
  }
}

}  // namespace

TLKDSMEntry LKTWSetManagerEntry(TLKDSMEntry Entry) {
  // Affects only shared records that keep no manager yet (see LKTW_LoadSourceManager).
  TLKDSMEntry Old = gManagerEntry;
  gManagerEntry = Entry;
  return Old;
}

TLKDSMEntry LKTWGetManagerEntry() { return gManagerEntry; }

String LKTWHex4(Cardinal V) {
  char Buf[16];
  // Only the low 16 bits are printed, for example 0x10101 gives "0101".
  std::snprintf(Buf, sizeof Buf, "%04X", V & 0xFFFF);
  return Buf;
}

void LKTW_WriteLog(const String& Message) {
  // An empty log name turns logging off.
  if (lkgTWainLogName.empty()) return;
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Stamp[32];
  std::strftime(Stamp, sizeof Stamp, "%Y-%m-%d %H:%M:%S", &Local);
  // The file is opened in append mode for each line and closed again when Out goes out of scope.
  // Stream errors do not throw here, so a failing write is silently lost.
  std::ofstream Out(lkgTWainLogName, std::ios::app);
  Out << Stamp << " : " << Message << '\n';
  Out.flush();
}

String LKTW_ConditionText(Cardinal Code) {
  // Codes 7 and 8, and any code above 21, fall to the default text; for example 7 gives "Unknown
  // Condition 7". Codes 20 and 21 share one text.
  switch (Code) {
    case 0: return "Operation worked.";
    case 1: return "General failure. Unload Source immediately.";
    case 2: return "Not enough memory to complete operation.";
    case 3: return "Source Manager unable to find the specified Source.";
    case 4: return "Source is connected to maximum supported number of applications.";
    case 5: return "Source or Source Manager reported an error to the user and handled the error; no application action required.";
    case 6: return "Capability not supported by Source or operation (get,set) is not supported on capability, or capability had dependencies on other capabilities and cannot be operated upon at this time";
    case 9: return "Unrecognized operation triplet.";
    case 10: return "Data parameter out of supported range.";
    case 11: return "Illegal operation for current Source Manager Source state.";
    case 12: return "Unknown destination in DSM_Entry.";
    case 13: return "Capability not supported by Source.";
    case 14: return "Operation not supported on capability.";
    case 15: return "Capability has dependencies on other capabilities and cannot be operated upon at this time.";
    case 16: return "File System operation is denied (file is protected).";
    case 17: return "Operation failed because file already exists.";
    case 18: return "File not found.";
    case 19: return "Operation failed because directory is not empty.";
    case 20:
    case 21: return "Transfer failed because of a feeder error";
    default: return "Unknown Condition " + std::to_string(Code);
  }
}

TW_UINT16 LKTW_GetConditionCode(TLKTWConnection& C) {
  // Below state 3 there is no manager to ask.
  if (C.State < 3) return TWCC_SEQERROR;
  TW_STATUS Status{};
  TW_UINT16 Saved = C.ReturnCode;
  // In state 3 the manager is asked (null destination), from state 4 up the source. ReturnCode is
  // restored so that the status request's own answer does not replace the failing one.
  TW_UINT16 Rc = Call(C, C.State >= 4 ? &C.SourceId : nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &Status);
  C.ReturnCode = Saved;
  return Rc == TWRC_SUCCESS ? Status.ConditionCode : TWCC_BUMMER;
}

bool LKTW_Mgr(TLKTWConnection& C, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
  return Checked(C, "LKTW_Mgr", Call(C, nullptr, DG, DAT, MSG, Data));
}

bool LKTW_DS(TLKTWConnection& C, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data) {
  return Checked(C, "LKTW_DS", Call(C, &C.SourceId, DG, DAT, MSG, Data));
}

void LKTW_AbortAllPendingXfers(TLKTWConnection& C) {
  LKTW_WriteLog("LKTW_AbortAllPendingXfers");
  // From state 7 the current transfer is ended. The count the source returns is what remains, so 0
  // goes to state 5 and anything else to state 6.
  if (C.State == 7) {
    C.Pending = TW_PENDINGXFERS{};
    if (LKTW_DS(C, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &C.Pending)) C.State = C.Pending.Count ? 6 : 5;
  }
  // State 6, reached now or already, drops every remaining transfer. For example, state 7 with a
  // count of 1 after ending goes to 6, then the reset brings it to 5 in the same call.
  if (C.State == 6) {
    C.Pending = TW_PENDINGXFERS{};
    if (LKTW_DS(C, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &C.Pending)) C.State = 5;
  }
  LogOutcome("LKTW_AbortAllPendingXfers", C.State <= 5);
}

void LKTW_GetSourceList(std::vector<TW_IDENTITY>& List, TLKTWainShared& Shared, void* Window) {
  // Cleared first, so a manager that cannot load or open leaves an empty list.
  List.clear();
  LKTW_WriteLog("LKTW_GetSourceList");
  ShortConnection(Shared, Window, [&](TLKTWConnection& C) {
    TW_IDENTITY Id{};
    bool Ok = LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &Id);
    // A manager that keeps answering anything but success ends the list;
    // the bound keeps a broken one from listing for ever.
    for (int Guard = 0; Ok && Guard < 4096; ++Guard) {
      if (!LKTWProductName(Id).empty()) List.push_back(Id);
      std::memset(&Id, 0, sizeof Id);
      Ok = LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &Id);
    }
  });
}

String LKTW_GetDefaultSource(TLKTWainShared& Shared, void* Window) {
  String Name;
  ShortConnection(Shared, Window, [&](TLKTWConnection& C) {
    TW_IDENTITY Id{};
    // Name stays "" when no manager is available or it has no default.
    if (LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &Id)) Name = LKTWProductName(Id);
  });
  return Name;
}

bool LKTW_SelectImageSource(String& Name, TLKTWainShared& Shared, void* Window) {
  bool Result = false;
  // The current name is copied before clearing so that it can mark the source in the dialog.
  // Clearing makes a failure or a cancel leave "".
  const String Current = Name;
  Name.clear();
  ShortConnection(Shared, Window, [&](TLKTWConnection& C) {
    TW_IDENTITY Id{};
    SetText(Id.ProductName, sizeof Id.ProductName, Current);
    Result = LKTW_Mgr(C, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &Id);
    if (Result) Name = LKTWProductName(Id);
  });
  return Result;
}

void LKTW_FreeResources(TLKTWainShared& Shared, void* /*Window*/) {
  // Deletes the char token from CreateProxyWindow. Clearing the module and entry makes the next
  // load take the current global entry.
  delete static_cast<char*>(Shared.ProxyWindow);
  Shared.ProxyWindow = nullptr;
  Shared.Module = nullptr;
  Shared.Entry = nullptr;
}

bool LKTW_GetCapabilities(TLKTWainParams& Settings, TLKTWSourceCaps& Caps, bool Negotiate, TLKTWainShared& Shared,
                          void* Window) {
  LKTW_WriteLog("LKTW_GetCapabilities");
  TLKTWConnection C;
  StartConnection(C, &Settings, Shared, Window);
  // Writes into the caller's settings: without negotiation file transfer is forced on.
  if (Settings.NoCapabilityNegotiation) Settings.SetFileTransfer(true);
  // 2 file, 1 buffered memory, 0 native; file wins over buffered.
  C.TransferMode = Settings.GetFileTransfer() ? 2 : (Settings.GetBufferedTransfer() ? 1 : 0);
  CreateProxyWindow(C);
  bool Opened = false;
  if (LKTW_LoadSourceManager(C)) {
    if (LKTW_OpenSourceManager(C)) {
      if (LKTW_OpenSource(C)) {
        Opened = true;
        bool NoNeg = Settings.NoCapabilityNegotiation;
        std::vector<TLKListChanges> Kept;
        // Negotiation comes before the reads. Each list's change flags are saved in Lists() order,
        // because the reads below overwrite the lists.
        if (Negotiate) {
          LKTW_SetCapabilities(C);
          for (TLKList* L : Caps.Lists()) Kept.push_back(L->GetChanges());
        }
        Integer Units = 0;
        // Units are switched to inches, only when they can be read and differ, so the values read
        // afterwards are in inches.
        if (!NoNeg && GetOneUINT16Capability(C, ICAP_UNITS, Units) && Units != TWUN_INCHES)
          SetOneUINT16Capability(C, ICAP_UNITS, TWUN_INCHES);
        // The two resolutions are read even without negotiation; a failed read empties the list.
        if (!GetFix32asDouble(C, ICAP_XRESOLUTION, Caps.XResolution)) Caps.XResolution.Clear();
        if (!GetFix32asDouble(C, ICAP_YRESOLUTION, Caps.YResolution)) Caps.YResolution.Clear();
        if (!NoNeg) {
          // Scaling falls back to the single value 1.0, and the other lists fall back to empty.
          auto OneOr = [&](TLKDoubleList& L, TW_UINT16 Cap) {
            if (!GetFix32asDouble(C, Cap, L)) {
              L.Clear();
              L.Add(1.0);
            }
          };
          auto ListOrEmpty = [&](TLKDoubleList& L, TW_UINT16 Cap) {
            if (!GetFix32asDouble(C, Cap, L)) L.Clear();
          };
          auto IntOrEmpty = [&](TLKIntegerList& L, TW_UINT16 Cap) {
            if (!GetUINT16asInteger(C, Cap, L)) L.Clear();
          };
          auto Bool = [&](bool& V, TW_UINT16 Cap, bool Otherwise) {
            if (!GetOneBoolCapability(C, Cap, V)) V = Otherwise;
          };
          auto Fix = [&](double& V, TW_UINT16 Cap, double Otherwise) {
            if (!GetOneFIX32asDouble(C, Cap, V)) V = Otherwise;
          };
          OneOr(Caps.XScaling, ICAP_XSCALING);
          OneOr(Caps.YScaling, ICAP_YSCALING);
          ListOrEmpty(Caps.Contrast, ICAP_CONTRAST);
          ListOrEmpty(Caps.Brightness, ICAP_BRIGHTNESS);
          ListOrEmpty(Caps.Threshold, ICAP_THRESHOLD);
          ListOrEmpty(Caps.Rotation, ICAP_ROTATION);
          IntOrEmpty(Caps.PixelType, ICAP_PIXELTYPE);
          IntOrEmpty(Caps.BitDepth, ICAP_BITDEPTH);
          Fix(Caps.Gamma, ICAP_GAMMA, 2.2);
          Fix(Caps.PhysicalHeight, ICAP_PHYSICALHEIGHT, 0);
          Fix(Caps.PhysicalWidth, ICAP_PHYSICALWIDTH, 0);
          Bool(Caps.FeederEnabled, CAP_FEEDERENABLED, false);
          Bool(Caps.AutoFeed, CAP_AUTOFEED, false);
          Bool(Caps.AutoDeskew, ICAP_AUTOMATICDESKEW, false);
          Bool(Caps.AutoBorderDetection, ICAP_AUTOMATICBORDERDETECTION, false);
          Bool(Caps.AutoBright, ICAP_AUTOBRIGHT, false);
          Bool(Caps.AutoRotate, ICAP_AUTOMATICROTATE, false);
          Integer Filter = 0;
          // Source values 0 to 8 map to enum value Filter + 1, so 0 gives 1 and 8 gives 9; any
          // other value or a failed read gives lktwUndefined.
          Caps.Filter = (GetOneUINT16Capability(C, ICAP_FILTER, Filter) && Filter >= 0 && Filter <= 8)
                            ? static_cast<TLKTWFilter>(Filter + 1)
                            : lktwUndefined;
          Bool(Caps.FeederLoaded, CAP_FEEDERLOADED, false);
          Bool(Caps.PaperDetectable, CAP_PAPERDETECTABLE, false);
          Bool(Caps.DuplexEnabled, CAP_DUPLEXENABLED, false);
          Integer Duplex = 0;
          // Any nonzero duplex value counts as supported.
          Caps.DuplexSupported = GetOneUINT16Capability(C, CAP_DUPLEX, Duplex) && Duplex != 0;
          // A failed read leaves an orientation list holding 0.
          if (!GetUINT16asInteger(C, ICAP_ORIENTATION, Caps.Orientation)) {
            Caps.Orientation.Clear();
            Caps.Orientation.Add(0);
          }
          IntOrEmpty(Caps.StandardSize, ICAP_SUPPORTEDSIZES);
          Bool(Caps.Indicators, CAP_INDICATORS, true);
          // The frame is read only when the caller enabled it.
          if (Caps.AcquireFrameEnabled) GetAcquireFrame(C, Caps.AcquireFrame);
          auto Lists = Caps.Lists();
          for (size_t i = 0; i < Lists.size(); ++i) {
            TLKList* L = Lists[i];
            // The flags live in the list; a plain read clears them, a read
            // after negotiation puts back what the caller had changed.
            TLKListChanges Want = Negotiate ? Kept[i] : TLKListChanges();
            L->SetChanges(Want);
          }
        }
        LKTW_CloseSource(C);
      }
      LKTW_CloseSourceManager(C);
    }
    LKTW_UnloadSourceManager(C, false);
  }
  // True once the source opened, even when single reads failed.
  return Opened;
}

bool LKTW_Acquire(TLKBitmap* Bitmap, bool Multi, TLKMultiCallBack MultiCallBack, TLKTWainParams& Settings,
                  TIOParamsVals* Params, TProgressRec* Progress, TLKTWainShared& Shared, TWinControl* Window,
                  bool NativePixelFormat) {
  TLKTWConnection C;
  StartConnection(C, &Settings, Shared, Window);
  C.Modal = true;
  C.HideDialog = !Settings.ShowSourceDialog;
  C.Multi = Multi;
  C.MultiCallBack = std::move(MultiCallBack);
  C.NativePixelFormat = NativePixelFormat;
  C.Params = Params;
  C.Bitmap = Bitmap;
  C.Progress = Progress;
  // As in LKTW_GetCapabilities, the caller's settings get file transfer forced on without
  // negotiation.
  if (Settings.NoCapabilityNegotiation) Settings.SetFileTransfer(true);
  C.TransferMode = Settings.GetFileTransfer() ? 2 : (Settings.GetBufferedTransfer() ? 1 : 0);
  SetAppIdentity(C);
  LKTW_WriteLog("LKTW_Acquire");

  CreateProxyWindow(C);
  // Each step runs only when the one before succeeded, and the clean-up below undoes only the
  // steps that were done, in reverse order.
  bool Loaded = LKTW_LoadSourceManager(C);
  bool MgrOpen = Loaded && LKTW_OpenSourceManager(C);
  bool SrcOpen = MgrOpen && LKTW_OpenSource(C);
  if (SrcOpen) LKTW_SetCapabilities(C);
  bool Enabled = false;
  {
    // The scan runs its own event loop: the program's windows take no input
    // until the source is disabled again, however the scan ends; then the
    // keyboard goes back to the caller's window.
    TTaskWindowsLock Lock(Window);
    // The lock stays in place while the source is enabled, the loop runs and the source is
    // disabled; it is released at the closing brace, also when enabling failed.
    Enabled = SrcOpen && LKTW_EnableSource(C);
    if (Enabled) {
      ModalEventLoop(C);
      LKTW_DisableSource(C);
    }
  }
  if (SrcOpen) LKTW_CloseSource(C);
  if (MgrOpen) LKTW_CloseSourceManager(C);
  if (Loaded) LKTW_UnloadSourceManager(C, false);
  // A 1-bit picture is inverted only after a successful transfer, when the transfer code set
  // Invert1Bit.
  if (Enabled && C.Transferred && Bitmap && Bitmap->GetPixelFormat() == lk1g && C.Invert1Bit)
    _Negative1BitEx(Bitmap);
  const bool Ok = Enabled && C.Transferred;
  // A scan stopped by the user or the caller says so, not what an earlier
  // request (a capability the source refused) left in the settings.
  if (!Ok && (C.Cancelled || (Progress && LKAborted(*Progress)))) {
    Settings.LastReturnCode = TWRC_CANCEL;
    Settings.LastErrorText = kLKScanCancelled;
    LKTW_WriteLog("  LKTW_Acquire : cancelled");
  }
  LKTW_WriteLog("  LKTW_Acquire : end");
  return Ok;
}

// ---------------------------------------------------------------------------
// Modeless acquisition

TLKTWConnection* LKTWAINAcquireOpen(TLKTWCloseCallBack CloseCallBack, TLKMultiCallBack MultiCallBack,
                                    TLKTWainParams& Settings, TLKTWainShared& Shared, TIOParamsVals* Params,
                                    TWinControl* Parent, bool NativePixelFormat) {
  // Heap-allocated, because the connection outlives this call; the proxy later frees it through
  // _LKTWAINAcquireClose.
  auto* C = new TLKTWConnection;
  StartConnection(*C, &Settings, Shared, Parent);
  C->Modal = false;
  C->Multi = true;
  C->Progress = nullptr;
  C->HideDialog = !Settings.ShowSourceDialog;
  C->Params = Params;
  C->NativePixelFormat = NativePixelFormat;
  C->TransferMode = Settings.GetFileTransfer() ? 2 : (Settings.GetBufferedTransfer() ? 1 : 0);
  C->MultiCallBack = std::move(MultiCallBack);
  C->CloseCallBack = std::move(CloseCallBack);
  SetAppIdentity(*C);
  C->FailState = 0;
  // The proxy, not the shared token, is the parent window here, so CreateProxyWindow is not
  // called.
  C->Proxy = new TLKProxyWin(Parent, C);
  C->ParentWindow = C->Proxy;
  const bool Loaded = LKTW_LoadSourceManager(*C);
  const bool MgrOpen = Loaded && LKTW_OpenSourceManager(*C);
  const bool SrcOpen = MgrOpen && LKTW_OpenSource(*C);
  if (SrcOpen) LKTW_SetCapabilities(*C);
  const bool Enabled = SrcOpen && LKTW_EnableSource(*C);
  if (Enabled) {
    LKTW_WriteLog("LKTWAINAcquireOpen : result=  " + std::to_string(C->AppId.Id));
    // Polling starts only after the source is enabled; the record now belongs to the proxy.
    C->Proxy->StartPolling();
    return C;
  }
  if (SrcOpen) LKTW_CloseSource(*C);
  if (MgrOpen) LKTW_CloseSourceManager(*C);
  if (Loaded) LKTW_UnloadSourceManager(*C, false);
  // The proxy's destructor frees the record and calls the close callback.
  delete C->Proxy;
  // By this point the record is freed and CloseCallBack has run.
  return nullptr;
}

void LKTWAINAcquireClose(TLKTWConnection*& Connection) {
  LKTW_WriteLog("LKTWAINAcquireClose : begin");
  // Release hands the closing to the proxy; Connection is cleared at once, whether or not the
  // record is freed yet.
  if (Connection && Connection->Proxy) Connection->Proxy->Release();
  Connection = nullptr;
  LKTW_WriteLog("LKTWAINAcquireClose : end");
}

void _LKTWAINAcquireClose(TLKTWConnection*& Connection) {
  LKTW_WriteLog("_LKTWAINAcquireClose : begin");
  if (Connection) {
    TLKTWConnection* C = Connection;
    // Each step checks the state itself, so this order works from any state the acquisition
    // reached.
    LKTW_DisableSource(*C);
    LKTW_CloseSource(*C);
    LKTW_CloseSourceManager(*C);
    // Unlike the modal path, this unloads with Free and empties the shared record, so the owner's
    // next connection loads the manager anew.
    if (C->State >= 2) LKTW_UnloadSourceManager(*C, true);
    // The callback is moved out before the record is deleted, and it runs last, after Connection
    // is cleared.
    TLKTWCloseCallBack Done = std::move(C->CloseCallBack);
    delete C;
    Connection = nullptr;
    if (Done) Done();
  }
  LKTW_WriteLog("_LKTWAINAcquireClose : end");
}
