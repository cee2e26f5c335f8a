#include "io/lkiothread.h"

#include <cstdio>
#include <utility>

#include "io/lumerakio.h"

namespace {

// The debug output of the workers: one line on standard error.
void DebugOutput(const char* Text) {
  std::fprintf(stderr, "%s\n", Text);
}

// The stored call: Method with its arguments, nothing when Method is empty.
template <class M, class... A>
std::function<void()> Bind(M Method, A... Args) {
  return [Method = std::move(Method), ... Args = std::move(Args)] {
    if (Method) Method(Args...);
  };
}

}  // namespace

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodTypes Kind, std::function<void()> Call)
    : TThread(true), FOwner(Owner), FKind(Kind), FCall(std::move(Call)) {
  FOwner->AddThread(this);
  try {
    Start();
  } catch (...) {
    FOwner->RemoveThread(this);
    throw;
  }
}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodFile Method, const String& FileName)
    : TLKIOThread(Owner, lkLoadSaveFile, Bind(std::move(Method), FileName)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodStream Method, TStream* Stream)
    : TLKIOThread(Owner, lkLoadSaveStream, Bind(std::move(Method), Stream)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodFileRetInt Method, const String& FileName)
    : TLKIOThread(Owner, lkLoadSaveFileRetInt, Bind(std::move(Method), FileName)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodRetBool Method)
    : TLKIOThread(Owner, lkRetBool, Bind(std::move(Method))) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodStreamRetInt Method, TStream* Stream)
    : TLKIOThread(Owner, lkLoadSaveStreamRetInt, Bind(std::move(Method), Stream)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodFileFormat Method, const String& FileName,
                         Integer FileType)
    : TLKIOThread(Owner, lkLoadSaveFileFormat, Bind(std::move(Method), FileName, FileType)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodStreamFormat Method, TStream* Stream, Integer FileType)
    : TLKIOThread(Owner, lkLoadSaveStreamFormat, Bind(std::move(Method), Stream, FileType)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodIndex Method, Integer Index)
    : TLKIOThread(Owner, lkLoadSaveIndex, Bind(std::move(Method), Index)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodImportMetaFile Method, const String& FileName,
                         Integer Width, Integer Height, bool WithAlpha)
    : TLKIOThread(Owner, lkImportMetaFile, Bind(std::move(Method), FileName, Width, Height, WithAlpha)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodURL Method, const String& URL, double)
    : TLKIOThread(Owner, lkLoadFromURL, Bind(std::move(Method), URL)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodCapture Method, Integer Source, Integer MouseCursor)
    : TLKIOThread(Owner, lkCaptureFromScreen, Bind(std::move(Method), Source, MouseCursor)) {}

TLKIOThread::TLKIOThread(TLumerakIO* Owner, TLKIOMethodAcquire Method, Integer Api)
    : TLKIOThread(Owner, lkAcquire, Bind(std::move(Method), Api)) {}

void TLKIOThread::Execute() {
  // Recorded before the call, so that the call finds itself on a worker.
  FRunningID.store(GetCurrentThreadId(), std::memory_order_release);
  // One operation of the component at a time: they share its picture.
  FOwner->WaitTurn(this);
  try {
    FCall();
  } catch (...) {
    DebugOutput("Exception in TLKIOThread.Execute");
    FOwner->SetAbortedByException(std::current_exception());
  }
  SetFreeOnTerminate(true);
  // The last touch of the owner: once off the list, the owner may be gone.
  FOwner->RemoveThread(this);
}
