// The clipboard: text, registered formats and bitmaps come back as they
// went out; formats set between Open and Close travel together.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "platform/clipboard.h"

TEST(Clipboard, RegisteredFormatsAreNumberedByNameAndTravelAsMimeTypes) {
  const Word gif = RegisterClipboardFormat("GIF Image");
  EXPECT_GE(gif, 0xC000);
  EXPECT_EQ(RegisterClipboardFormat("gif image"), gif) << "names ignore letter case";
  EXPECT_NE(RegisterClipboardFormat("Velmoran Layers"), gif);
  EXPECT_EQ(RegisterClipboardFormat(""), 0);
  EXPECT_EQ(GetClipboardFormatName(gif), "GIF Image");
  EXPECT_EQ(ClipboardFormatMimeType(gif), "application/x-gif-image");
  EXPECT_EQ(ClipboardFormatMimeType(0xBFFF), "");
  EXPECT_THROW(Clipboard()->SetAsData(0xFFFF, {1}), EInvalidOperation);
}

TEST(Clipboard, TextDataAndBitmapsRoundTrip) {
  TClipboard* cb = Clipboard();
  const Word gif = RegisterClipboardFormat("GIF Image");
  const std::vector<Byte> bytes = {0x47, 0x49, 0x46, 0x00, 0xFF};

  // Between Open and Close several formats go out together.
  cb->Open();
  cb->Clear();
  cb->SetAsText("größer");
  cb->SetAsData(gif, bytes);
  cb->Close();
  EXPECT_EQ(cb->GetAsText(), "größer");
  EXPECT_EQ(cb->GetAsData(gif), bytes);
  EXPECT_TRUE(cb->HasFormat(gif));
  EXPECT_TRUE(cb->HasFormat(CF_TEXT));
  EXPECT_FALSE(cb->HasFormat(CF_BITMAP));
  // The MIME type is what other programs see.
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("application/x-gif-image"));

  // Outside Open/Close, a set replaces what was there.
  TBitmap bmp(4, 3, pf24bit);
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 4; ++x) {
      Byte* p = bmp.ScanLine(y) + 3 * x;
      p[0] = static_cast<Byte>(10 * x), p[1] = static_cast<Byte>(50 * y), p[2] = static_cast<Byte>(x + 4 * y);
    }
  cb->SetBitmap(bmp);
  EXPECT_FALSE(cb->HasFormat(gif));
  EXPECT_TRUE(cb->HasFormat(CF_BITMAP));
  TBitmap back;
  ASSERT_TRUE(cb->GetBitmap(back));
  ASSERT_EQ(back.GetWidth(), 4);
  ASSERT_EQ(back.GetHeight(), 3);
  for (Integer y = 0; y < 3; ++y)
    EXPECT_EQ(std::vector<Byte>(back.ScanLine(y), back.ScanLine(y) + 12), std::vector<Byte>(bmp.ScanLine(y), bmp.ScanLine(y) + 12));

  cb->Clear();
  EXPECT_FALSE(cb->HasFormat(CF_BITMAP));
  EXPECT_FALSE(cb->GetBitmap(back));
  EXPECT_TRUE(cb->GetAsData(gif).empty());
}

TEST(Clipboard, FormatsTheirOtherNamesAndBitmapsOfEveryFormat) {
  TClipboard* cb = Clipboard();
  const Word gif = RegisterClipboardFormat("GIF Image");
  const std::vector<Byte> bytes = {1, 2, 3};

  EXPECT_TRUE(ClipboardAvailable());
  // Later registrations are numbered on, and their names kept.
  const Word layers = RegisterClipboardFormat("Velmoran Layer Stack");
  EXPECT_GT(layers, gif);
  EXPECT_EQ(GetClipboardFormatName(layers), "Velmoran Layer Stack");
  EXPECT_EQ(GetClipboardFormatName(layers + 1), "");
  cb->SetAsData(layers, bytes);
  EXPECT_EQ(cb->GetFormats(), std::vector<Word>{layers});

  // A close with no open does nothing, nor does an open and close with
  // nothing set; a clear between them takes effect at the close.
  cb->Close();
  cb->SetAsText("kept");
  cb->Open();
  cb->Close();
  EXPECT_EQ(cb->GetAsText(), "kept");
  cb->Open();
  cb->Clear();
  EXPECT_TRUE(cb->HasFormat(CF_TEXT));
  cb->Close();
  EXPECT_FALSE(cb->HasFormat(CF_TEXT));

  // A clear between Open and Close drops what was set before it.
  cb->Open();
  cb->SetAsText("gone");
  cb->Clear();
  cb->SetAsData(gif, bytes);
  cb->Close();
  EXPECT_FALSE(cb->HasFormat(CF_TEXT));
  EXPECT_FALSE(cb->HasFormat(CF_UNICODETEXT));
  EXPECT_EQ(cb->GetFormats(), std::vector<Word>{gif});
  cb->SetAsText("here");
  EXPECT_TRUE(cb->HasFormat(CF_UNICODETEXT));
  EXPECT_EQ(cb->GetFormats(), std::vector<Word>{CF_TEXT});

  // Bitmaps go out through SetBitmap only.
  EXPECT_THROW(cb->SetAsData(CF_BITMAP, bytes), EInvalidOperation);
  EXPECT_THROW(cb->SetAsData(CF_DIB, bytes), EInvalidOperation);

  // Enhanced metafiles are found under either name other programs use.
  for (const char* mime : {"image/emf", "image/x-emf"}) {
    SCOPED_TRACE(mime);
    auto* data = new QMimeData;
    data->setData(mime, QByteArray("EMF", 3));
    QApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(cb->HasFormat(CF_ENHMETAFILE));
    EXPECT_EQ(cb->GetAsData(CF_ENHMETAFILE), (std::vector<Byte>{'E', 'M', 'F'}));
  }
  cb->Clear();
  EXPECT_FALSE(cb->HasFormat(CF_ENHMETAFILE));

  // A bitmap of any format goes out as its colours and comes back 24-bit,
  // whatever the bitmap it is read into held.
  for (TPixelFormat f : {pf1bit, pf8bit, pf16bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    TBitmap bmp(5, 2, f);
    bmp.GetCanvas()->SetPixel(4, 1, clBlack);
    cb->SetBitmap(bmp);
    EXPECT_TRUE(cb->HasFormat(CF_DIB));
    TBitmap back(1, 1, pf8bit);
    ASSERT_TRUE(cb->GetBitmap(back));
    EXPECT_EQ(back.GetPixelFormat(), pf24bit);
    ASSERT_EQ(back.GetWidth(), 5);
    ASSERT_EQ(back.GetHeight(), 2);
    EXPECT_EQ(back.GetCanvas()->GetPixel(4, 1), clBlack);
    EXPECT_EQ(back.GetCanvas()->GetPixel(3, 1), clWhite);
  }
  cb->Clear();
}
