// PostScript and PDF output of the I/O component: the one-step saves (a
// one-page document through the usual save frames) and the documents that
// stay open on the component while pages are added. The page and document
// bytes come from the rows' document operations.
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"

namespace {

const TLKFormatRow& DocumentRow(Integer Type) {
  const TLKFormatRow* row = LKFormatRowOf(Type);
  if (!row) throw Exception("No format row for file type " + IntToStr(Type));
  return *row;
}

}  // namespace

void TLumerakIO::CreateDocumentFile(const String& FileName, Integer Type) {
  const TLKFormatRow& row = DocumentRow(Type);
  // The flag and the record are the running workers' until they end.
  WaitForWorkers();
  SetAborted(false);
  // A document of the same kind left open is finished first.
  CloseDocumentFile(Type);
  if (!row.Document) return SetAbortedWith(String(row.Name) + ": documents are not available in this build");
  TDocumentSlot& slot = FDocuments[Type];
  auto file = std::make_unique<TAtomicFile>(FileName);
  try {
    slot.Handle = row.Document->Create(*file->Stream(), *GetIOParams());
  } catch (const EStreamError&) {
    // A head that could not be written (a full disk): no document is
    // open, the old file stays, and the flag names the cause.
    if (!file->WriteFailed()) throw;
    slot.Handle = nullptr;
    return SetAbortedWith(String(row.Name) + ": " + file->WriteFailure());
  }
  slot.File = std::move(file);
}

void TLumerakIO::SaveToDocument(Integer Type) {
  const TLKFormatRow& row = DocumentRow(Type);
  const auto it = FDocuments.find(Type);
  if (it == FDocuments.end() || !it->second.Handle || !row.Document) return;
  TDocumentSlot& slot = it->second;
  if (!MakeConsistentBitmap({})) return;
  lkio::ConvertForSave(*this);
  SetAborted(false);
  TProgressRec pr = lkio::MakeProgress(*this);
  try {
    row.Document->AddPage(slot.Handle, *slot.File->Stream(), GetLKBitmap(), *GetIOParams(), pr);
  } catch (const EStreamError&) {
    if (!slot.File->WriteFailed()) throw;
  }
  // A page that could not be written whole (a full disk) is named in the
  // system's words, whatever the writer made of it; the close keeps the
  // old file.
  if (slot.File->WriteFailed()) {
    FAbortNote.Clear();
    SetAbortedWith(String(row.Name) + ": " + slot.File->WriteFailure());
  }
}

void TLumerakIO::CloseDocumentFile(Integer Type) {
  WaitForWorkers();
  const auto it = FDocuments.find(Type);
  if (it == FDocuments.end() || !it->second.File) return;
  const TLKFormatRow& row = DocumentRow(Type);
  void* handle = it->second.Handle;
  std::unique_ptr<TAtomicFile> file = std::move(it->second.File);
  it->second.Handle = nullptr;
  // A document that could not be written whole keeps the old file.
  auto failed = [&] {
    const String why = String(row.Name) + ": " + (file->WriteFailed() ? file->WriteFailure() : String("cannot write \"" + file->Target() + "\""));
    FAbortNote.Clear();
    SetAbortedWith(why);
  };
  try {
    if (handle && row.Document) row.Document->Close(handle, *file->Stream(), *GetIOParams());
  } catch (const EStreamError&) {
    return failed();
  }
  if (file->WriteFailed()) return failed();
  file->Commit();
}

void TLumerakIO::AbandonDocumentFile(Integer Type) {
  const auto it = FDocuments.find(Type);
  if (it == FDocuments.end() || !it->second.File) return;
  const TLKFormatRow& row = DocumentRow(Type);
  void* handle = it->second.Handle;
  it->second.Handle = nullptr;
  // The new file goes without replacing the target; the writer frees its
  // document by finishing it into a stream that is dropped.
  std::unique_ptr<TAtomicFile> file = std::move(it->second.File);
  if (handle && row.Document) {
    TMemoryStream dropped;
    try {
      row.Document->Close(handle, dropped, *GetIOParams());
    } catch (const EStreamError&) {
    }
  }
}

void TLumerakIO::CloseDocumentFiles() {
  for (auto& [type, slot] : FDocuments) CloseDocumentFile(type);
}

void TLumerakIO::CreatePSFile(const String& FileName) { CreateDocumentFile(FileName, lkftPS); }
void TLumerakIO::SaveToPS() { SaveToDocument(lkftPS); }
void TLumerakIO::ClosePSFile() { CloseDocumentFile(lkftPS); }
void TLumerakIO::CreatePDFFile(const String& FileName) { CreateDocumentFile(FileName, lkftPDF); }
void TLumerakIO::SaveToPDF() { SaveToDocument(lkftPDF); }
void TLumerakIO::ClosePDFFile() { CloseDocumentFile(lkftPDF); }

void TLumerakIO::SaveToFilePS(const String& FileName) { lkio::SaveFileAs(*this, DocumentRow(lkftPS), FileName); }
void TLumerakIO::SaveToStreamPS(TStream* Stream) { lkio::SaveStreamAs(*this, DocumentRow(lkftPS), Stream); }
void TLumerakIO::SyncSaveToStreamPS(TStream* Stream) {
  lkio::SyncSaveStreamAs(*this, DocumentRow(lkftPS), Stream);
}
void TLumerakIO::SaveToFilePDF(const String& FileName) { lkio::SaveFileAs(*this, DocumentRow(lkftPDF), FileName); }
void TLumerakIO::SaveToStreamPDF(TStream* Stream) { lkio::SaveStreamAs(*this, DocumentRow(lkftPDF), Stream); }
void TLumerakIO::SyncSaveToStreamPDF(TStream* Stream) {
  lkio::SyncSaveStreamAs(*this, DocumentRow(lkftPDF), Stream);
}
