// On the registry road a worker calls the dispatch operation again, so a
// descendant's override of it runs twice: on the caller's thread, where
// the call goes to the worker, and on the worker, where it sees the picture
// its base call loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lkfileformats.h"
#include "io/lumerakio.h"
#include "platform/classes.h"

using namespace iokit;

namespace {

constexpr Integer kRecordType = 4321;
constexpr Integer kReadOnlyType = 4322;
constexpr Integer kTaggedType = 4323;

// A record whose content is a PNG after the tag "RPS!": its probe knows it
// by the tag, so a load that detects the type from the content finds it.
// It reads and does not write.
bool TaggedProbe(TStream& S, Integer) {
  char tag[4] = {};
  return S.Read(tag, 4) == 4 && std::memcmp(tag, "RPS!", 4) == 0;
}

void TaggedRead(TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& Pr, bool Preview) {
  S.Seek(4, soCurrent);
  LKFileFormatGetInfo(lkftPNG)->ReadProc(S, B, P, Pr, Preview);
}

struct TCall {
  std::thread::id Thread;
  Integer WidthAfter = 0;
};

class TAsyncCountingIO : public TLumerakIO {
 public:
  std::mutex Lock;
  std::vector<TCall> Calls;
  // The caller's note comes while the worker may still write the picture,
  // which is the worker's until it ends: only the worker's note reads it.
  void Note() {
    const bool worker = std::this_thread::get_id() != MainThread;
    const Integer width = worker ? GetLKBitmap()->GetWidth() : 0;
    std::lock_guard<std::mutex> lk(Lock);
    Calls.push_back({std::this_thread::get_id(), width});
  }
  const std::thread::id MainThread = std::this_thread::get_id();
  void LoadFromFile(const String& F) override {
    TLumerakIO::LoadFromFile(F);
    Note();
  }
  void LoadFromFileFormat(const String& F, Integer T) override {
    TLumerakIO::LoadFromFileFormat(F, T);
    Note();
  }
  void LoadFromStream(TStream* S) override {
    TLumerakIO::LoadFromStream(S);
    Note();
  }
  void LoadFromStreamFormat(TStream* S, Integer T) override {
    TLumerakIO::LoadFromStreamFormat(S, T);
    Note();
  }
  void SaveToFile(const String& F) override {
    TLumerakIO::SaveToFile(F);
    Note();
  }
  void SaveToStream(TStream* S, Integer T) override {
    TLumerakIO::SaveToStream(S, T);
    Note();
  }
};

// Saves a 7 x 5 picture under Name; whether that went well.
bool SavePicture(const String& Name) {
  TLumerakIO writer;
  writer.GetLKBitmap()->Allocate(7, 5, lk24RGB);
  writer.SaveToFile(Name);
  return !writer.GetAborted();
}

}  // namespace

TEST(AsyncOverride, TheWorkerCallsTheOverriddenDispatchOperationAgain) {
  FreshRegistry registry;
  AddServedRecord(kRecordType, "Registry PNG", "RPQ", lkftPNG);
  // A record with a reader and no writer: its loads take the same road.
  AddServedRecord(kReadOnlyType, "Registry PNG, read only", "RPR", lkftPNG);
  LKFileFormatGetInfo(kReadOnlyType)->WriteProc = nullptr;
  AddServedRecord(kTaggedType, "Tagged PNG", "RPS", lkftPNG);
  LKFileFormatGetInfo(kTaggedType)->ReadProc = TaggedRead;
  LKFileFormatGetInfo(kTaggedType)->ProbeProc = TaggedProbe;
  LKFileFormatGetInfo(kTaggedType)->WriteProc = nullptr;

  TempDir dir;
  const String name = dir.File("a.rpq");
  ASSERT_TRUE(SavePicture(name));
  const std::string bytes = ReadAll(name);
  const String readOnly = dir.File("a.rpr");
  std::ofstream(readOnly, std::ios::binary) << bytes;
  struct Road {
    const char* Name;
    std::function<void(TLumerakIO&, TMemoryStream&)> Run;
    bool Loads;
    bool Tagged = false;  // the stream holds the tagged record's content
  };
  const Road roads[] = {
      {"LoadFromFile", [&](TLumerakIO& io, TMemoryStream&) { io.LoadFromFile(name); }, true},
      {"LoadFromFileFormat", [&](TLumerakIO& io, TMemoryStream&) { io.LoadFromFileFormat(name, kRecordType); }, true},
      {"LoadFromFile without a writer", [&](TLumerakIO& io, TMemoryStream&) { io.LoadFromFile(readOnly); }, true},
      {"LoadFromFileFormat without a writer",
       [&](TLumerakIO& io, TMemoryStream&) { io.LoadFromFileFormat(readOnly, kReadOnlyType); }, true},
      {"LoadFromStreamFormat", [&](TLumerakIO& io, TMemoryStream& s) { io.LoadFromStreamFormat(&s, kRecordType); },
       true},
      {"LoadFromStream", [&](TLumerakIO& io, TMemoryStream& s) { io.LoadFromStream(&s); }, true, true},
      {"SaveToFile", [&](TLumerakIO& io, TMemoryStream&) { io.SaveToFile(dir.File("b.rpq")); }, false},
      {"SaveToStream", [&](TLumerakIO& io, TMemoryStream& s) { io.SaveToStream(&s, kRecordType); }, false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    TLKBitmap picture(3, 3, lk24RGB);
    TAsyncCountingIO io;
    io.SetAttachedLKBitmap(&picture);
    io.SetAsyncEnabled(true);
    TMemoryStream stream;
    if (road.Tagged) stream.Write("RPS!", 4);
    if (road.Loads) stream.Write(bytes.data(), Integer(bytes.size()));
    stream.SetPosition(0);
    road.Run(io, stream);
    io.WaitThreads(false);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    // The caller's override notes when the call has gone to the worker,
    // which may finish first: tell the two apart by thread, not by order.
    ASSERT_EQ(io.Calls.size(), 2u);
    const bool workerFirst = io.Calls[0].Thread != std::this_thread::get_id();
    const TCall& caller = io.Calls[workerFirst ? 1 : 0];
    const TCall& worker = io.Calls[workerFirst ? 0 : 1];
    EXPECT_EQ(caller.Thread, std::this_thread::get_id());
    EXPECT_NE(worker.Thread, std::this_thread::get_id());
    if (road.Loads) EXPECT_EQ(worker.WidthAfter, 7);
  }
}

// A built-in format's load goes to the worker through its own operation:
// the overridden dispatch operation is not called a second time.
TEST(AsyncOverride, ABuiltInFormatsLoadCallsTheDispatchOperationOnce) {
  FreshRegistry registry;
  TempDir dir;
  const String name = dir.File("a.png");
  ASSERT_TRUE(SavePicture(name));
  TLKBitmap picture(3, 3, lk24RGB);
  TAsyncCountingIO io;
  io.SetAttachedLKBitmap(&picture);
  io.SetAsyncEnabled(true);
  io.LoadFromFile(name);
  io.WaitThreads(false);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  ASSERT_EQ(io.Calls.size(), 1u);
  EXPECT_EQ(io.Calls[0].Thread, std::this_thread::get_id());
  EXPECT_EQ(picture.GetWidth(), 7);
}
