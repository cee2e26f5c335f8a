// Hooks that let tests drive the window layer without a person or a clock:
// a scripted runner for modal forms, sinks for message boxes and for
// exceptions shown to the user, a manual clock for timers, and forced key
// states and pointer position. Every hook is off until a test sets it; a
// test resets them all with TestHooks::Reset. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "platform/system.h"

class QDialog;
class TCustomForm;
class TTimer;

namespace TestHooks {

/// One step of a modal script: runs while the form is showing modally
/// (after OnShow and OnActivate) and may click, type or set ModalResult.
using TModalStep = std::function<void(TCustomForm* Form)>;

/// Queues a step for the next ShowModal. While steps are queued or
/// scripting is on, ShowModal runs the next step instead of waiting for the
/// user; a form whose step left ModalResult at 0 closes as cancelled.
void PushModalStep(TModalStep Step);
/// Whether ShowModal is scripted (steps queued or SetModalScripted(true)).
bool ModalScripted();
/// Keeps ShowModal scripted with no step left (each such form cancels).
void SetModalScripted(bool Value);
/// Takes the next step (null when none is left).
TModalStep TakeModalStep();

/// One answer to a standard dialog (colour, font): runs instead of the
/// dialog's event loop, with the Qt dialog preset but not shown; it may
/// change the dialog's choice and accept() it. A dialog it leaves
/// unaccepted counts as cancelled.
using TDialogStep = std::function<void(QDialog* Dialog)>;
/// Queues a step for the next standard dialog.
void PushDialogStep(TDialogStep Step);
/// Takes the next step (null when none is left).
TDialogStep TakeDialogStep();

/// Receives message boxes instead of the screen: Text, Caption, the box's
/// flags; returns the button the "user" chose.
using TMessageBoxSink = std::function<Integer(const String& Text, const String& Caption, Integer Flags)>;
void SetMessageBoxSink(TMessageBoxSink Sink);
const TMessageBoxSink& MessageBoxSink();

/// Receives exceptions that the program shows to the user.
using TExceptionSink = std::function<void(const String& Message)>;
void SetExceptionSink(TExceptionSink Sink);
const TExceptionSink& ExceptionSink();

/// Manual clock: while on, timers do not run by themselves; AdvanceTimers
/// moves the clock on and fires every timer that falls due, in due order
/// (a timer due several times fires several times).
void SetManualTimers(bool Value);
bool ManualTimers();
void AdvanceTimers(Cardinal Milliseconds);
/// Called by TTimer when it starts (Interval > 0) or stops (0).
void TimerChanged(TTimer* Timer, Cardinal Interval);

/// Forces GetKeyState for one key (nullopt: the real state again).
void SetKeyState(Integer VirtKey, std::optional<bool> Down);
std::optional<bool> KeyStateOverride(Integer VirtKey);
/// Forces GetCursorPos (nullopt: the real pointer again).
void SetPointerPos(std::optional<TPoint> Pos);
std::optional<TPoint> PointerPosOverride();

/// Widget code belongs to the main thread. The view and control methods
/// that change, draw or answer for a widget call WidgetCall with their
/// name; called off the main thread, it hands the name to the watcher when
/// one is set, and does nothing else. Any thread may call WidgetCall (the
/// watcher must be safe on any thread); set the watcher on the main thread
/// while no worker runs.
using TOffMainThreadWatcher = std::function<void(const char* What)>;
void SetOffMainThreadWatcher(TOffMainThreadWatcher Watcher);
void WidgetCall(const char* What);

/// Writes to the new files of saves (the atomic write's streams), counted
/// from this call on over every thread: from write FailAt on (1 for the
/// first), each write fails as on a full disk (nothing written, the
/// system's "No space left on device"); 0 counts without failing, and -1
/// turns the count off. Any thread may call it while no save runs.
void SetSaveWriteFault(Integer FailAt);
/// The writes counted since SetSaveWriteFault.
Integer SaveWritesCounted();
/// Called by the atomic write's stream before each write: counts it and
/// says whether it fails. Any thread.
bool SaveWriteFails();

/// Turns every hook off.
void Reset();

}  // namespace TestHooks
