// JPEG length scan and the decompression wrappers for callers that drive
// the library themselves.
#include "codecs/jpeg/jpeg_pvt.h"
#include "core/lkstreams.h"

namespace {

// Turns the opaque handle back into the library's decompression struct; it does no checking of its
// own, so the handle must come from LKJPEG_CreateDecompStruct.
j_decompress_ptr Dec(void* Decomp) { return static_cast<j_decompress_ptr>(Decomp); }

// The error manager attached by LKJPEG_CreateErrMgr.
TLKJpegErrorMgr* WrapperErrOf(void* Decomp) {
  j_decompress_ptr d = Dec(Decomp);
  // Throws instead of dereferencing when the handle is null or LKJPEG_CreateErrMgr has not yet
  // run, so every wrapped library call below needs that call first.
  if (!d || !d->err) throw ELKJpegException("No error manager attached");
  return reinterpret_cast<TLKJpegErrorMgr*>(d->err);
}

}  // namespace

// Walks the markers from the current position and returns the bytes up to and including the
// end-of-image marker, or up to the end of the stream; the stream position is put back afterwards.
// Codes C0–CF and DA–FE carry a length and are skipped whole, while D0–D8, stuffed 00 bytes and
// scan data are stepped over one byte at a time.
Int64 LKGetJpegLength(TStream* Stream) {
  const Int64 start = Stream->GetPosition();
  Int64 end = start;
  {
    // The reader lives only in this block, and its final position is taken before the block ends.
    TLKBufferedReadStream in(Stream, 8192);
    Byte b = 0;
    for (;;) {
      if (in.Read(&b, 1) != 1) break;
      if (b != 0xFF) continue;
      if (in.Read(&b, 1) != 1) break;
      // End of image: the position now sits just after D9, so the marker counts in the length.
      if (b == 0xD9) break;
      if ((b >= 0xC0 && b <= 0xCF) || (b >= 0xDA && b <= 0xFE)) {
        Byte len[2];
        if (in.Read(len, 2) != 2) break;
        // Big-endian: bytes 00 10 give 16, so 14 bytes are skipped after the length field.
        const Integer length = (len[0] << 8) | len[1];
        // The length counts its own two bytes; a smaller one skips nothing.
        if (length > 2) in.Seek(length - 2, soCurrent);
        // A length running past the end is clamped, so the result never exceeds the bytes that
        // remain.
        if (in.GetPosition() > in.GetSize()) in.Seek(in.GetSize(), soBeginning);
      } else if (b == 0xFF) {
        // A fill byte: the next byte may be the code.
        in.Seek(-1, soCurrent);
      }
    }
    end = in.GetPosition();
  }
  Stream->SetPosition(start);
  return end - start;
}

// Expected order: struct, CreateErrMgr, CreateDecompress, SetReadStream, ReadHeader,
// StartDecompress, scanlines, FinishDecompress, DestroyDecompress, then free the manager and the
// struct.
void* LKJPEG_CreateDecompStruct() { return new jpeg_decompress_struct{}; }

void LKJPEG_FreeDecompStruct(void* Decomp) { delete Dec(Decomp); }

void* LKJPEG_CreateErrMgr(void* Decomp) {
  // The caller owns the manager and frees it with LKJPEG_FreeErrMgr; no abort flag is given, so
  // only library errors end a call.
  auto* mgr = new TLKJpegErrorMgr;
  Dec(Decomp)->err = LKJpegInitErrorMgr(*mgr, nullptr);
  return mgr;
}

void LKJPEG_FreeErrMgr(void* ErrMgr) { delete static_cast<TLKJpegErrorMgr*>(ErrMgr); }

void LKJPEG_CreateDecompress(void* Decomp) {
  LKJpegCall(WrapperErrOf(Decomp), [&] { jpeg_CreateDecompress(Dec(Decomp), 62, sizeof(jpeg_decompress_struct)); });
}

void LKJPEG_DestroyDecompress(void* Decomp) { jpeg_destroy_decompress(Dec(Decomp)); }

void LKJPEG_SetReadStream(void* Decomp, TStream* Stream) {
  LKJpegCall(WrapperErrOf(Decomp), [&] { LKJpegAttachSource(Dec(Decomp), Stream, nullptr); });
}

void LKJPEG_SetFillInputBuffer(void* Decomp, TLKJpegFillInputFunc Func) { LKJpegSetUserFill(Dec(Decomp), Func); }

void LKJPEG_SetNextInput(void* Decomp, const Byte* Data, std::size_t Count) {
  j_decompress_ptr d = Dec(Decomp);
  // Does nothing until a source is attached; the caller's bytes must stay valid until the library
  // has consumed them.
  if (!d->src) return;
  d->src->next_input_byte = Data;
  d->src->bytes_in_buffer = Count;
}

Integer LKJPEG_ReadHeader(void* Decomp, bool RequireImage) {
  int r = 0;
  LKJpegCall(WrapperErrOf(Decomp), [&] { r = jpeg_read_header(Dec(Decomp), RequireImage ? TRUE : FALSE); });
  return r;
}

void LKJPEG_StartDecompress(void* Decomp) {
  LKJpegCall(WrapperErrOf(Decomp), [&] { jpeg_start_decompress(Dec(Decomp)); });
}

// Following library rules, these values are meaningful after LKJPEG_StartDecompress.
Integer LKJPEG_GetOutputWidth(void* Decomp) { return static_cast<Integer>(Dec(Decomp)->output_width); }
Integer LKJPEG_GetOutputHeight(void* Decomp) { return static_cast<Integer>(Dec(Decomp)->output_height); }
Integer LKJPEG_GetOutputComponents(void* Decomp) { return Dec(Decomp)->output_components; }
Integer LKJPEG_GetOutputScanline(void* Decomp) { return static_cast<Integer>(Dec(Decomp)->output_scanline); }

Byte** LKJPEG_AllocSArray(void* Decomp, Integer Pool, Cardinal SamplesPerRow, Cardinal Rows) {
  JSAMPARRAY rows = nullptr;
  j_decompress_ptr d = Dec(Decomp);
  LKJpegCall(WrapperErrOf(Decomp), [&] {
    // The rows belong to the library pool named by Pool and are released by the library, not by
    // the caller.
    rows = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), Pool, SamplesPerRow, Rows);
  });
  return rows;
}

Cardinal LKJPEG_ReadScanlines(void* Decomp, Byte** Rows, Cardinal Count) {
  JDIMENSION got = 0;
  // Returns the rows actually read, which can be fewer than Count.
  LKJpegCall(WrapperErrOf(Decomp), [&] { got = jpeg_read_scanlines(Dec(Decomp), Rows, Count); });
  return got;
}

void LKJPEG_FinishDecompress(void* Decomp) {
  LKJpegCall(WrapperErrOf(Decomp), [&] { jpeg_finish_decompress(Dec(Decomp)); });
}
