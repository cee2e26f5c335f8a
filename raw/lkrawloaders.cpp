// Raw loaders of uncompressed and bit-packed sensor data, the Nikon and
// Foveon Huffman loaders, the Phase One, Imacon and Sony loaders, and the
// content tests of identification.
#include "raw/lkrawloaders.h"

#include <algorithm>
#include <cstring>

#include "core/lkbytereader.h"
#include "raw/lkrawbits.h"

namespace {

// Number after the model's first character ("E4300" gives 4300), 0 when it
// does not start with a digit.
Integer ModelNumber(const char* model) {
  Integer n = 0;
  // The first character is skipped only when the string is not empty, and the digit loop stops
  // once n reaches 100000000, so a long run of digits cannot push n past about a billion.
  for (const char* p = model + (model[0] ? 1 : 0); *p >= '0' && *p <= '9' && n < 100000000; ++p)
    n = n * 10 + (*p - '0');
  return n;
}

// Row of an interlaced picture whose first half of stored rows fills the
// even rows: stored row i goes to i / (height / 2) + 2i mod height.
Integer InterlacedRow(Integer i, Integer height) { return i / (height / 2) + (i * 2) % height; }

// Black level from the sum of masked samples; left unchanged when no masked
// cell exists.
void SetBlackFromSum(TRAWDecoderState& s, Int64 sum, Int64 scale, Int64 maskedCols) {
  // The black level is the mean masked sample times scale, so it matches the stored cells. For
  // example, a sum of 1000 with scale 16 over 2 masked columns and 100 rows gives 1000 * 16 / 200
  // = 80.
  const Int64 cells = maskedCols * s.height;
  if (cells > 0) s.black = Integer(sum * scale / cells);
}

}  // namespace

// ---------------------------------------------------------------- word loaders

void unpacked_load_raw(TRAWDecoderState& s, bool bigEndian, int shift) {
  // The buffer holds one whole raw row of two-byte samples. std::max keeps a negative raw width
  // from asking for a negative size.
  auto buf = raw_alloc<Byte>(Int64(std::max(s.raw_width, 0)) * 2, "unpacked_load_raw()");
  const Integer cols = std::min(s.width, s.raw_width);
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    // The full raw row is read even when fewer columns are stored, so the next read starts on the
    // next row.
    read_bytes(s, buf.get(), Int64(s.raw_width) * 2);
    for (Integer col = 0; col < cols; ++col) {
      const Byte* p = buf.get() + 2 * col;
      const Word w = bigEndian ? Word(p[0] << 8 | p[1]) : Word(p[1] << 8 | p[0]);
      // A positive shift drops low bits and a negative one moves bits up, with the Word cast
      // dropping anything above 16 bits. For example, shift -4 turns 0x03FF into 0x3FF0.
      store_cell(s, row, col, Word(shift >= 0 ? w >> shift : w << -shift));
    }
  }
}

// These wrappers fix only the byte order and the shift passed to unpacked_load_raw.
void unpacked_be16_load_raw(TRAWDecoderState& s) { unpacked_load_raw(s, true, 0); }
void unpacked_be12_high_load_raw(TRAWDecoderState& s) { unpacked_load_raw(s, true, 2); }
void unpacked_be12_low_load_raw(TRAWDecoderState& s) { unpacked_load_raw(s, true, -2); }
void unpacked_be10_low_load_raw(TRAWDecoderState& s) { unpacked_load_raw(s, true, -4); }
void unpacked_le12_high_load_raw(TRAWDecoderState& s) { unpacked_load_raw(s, false, 2); }

// ------------------------------------------------------- bit- and byte-packed

void eight_bit_load_raw(TRAWDecoderState& s) {
  auto buf = raw_alloc<Byte>(std::max(s.raw_width, 0), "eight_bit_load_raw()");
  const Integer cols = std::min(s.width, s.raw_width);
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    read_bytes(s, buf.get(), s.raw_width);
    // One byte per sample. Shifting by 6 puts 0..255 on the same 0..16383 scale that the 12-bit
    // (<< 2) and 10-bit (<< 4) loaders reach; 255 becomes 16320.
    for (Integer col = 0; col < cols; ++col) store_cell(s, row, col, Word(buf[col] << 6));
  }
}

void packed_12_load_raw(TRAWDecoderState& s) {
  // Called with -1 before the first sample, as after every seek in this file, to start the bit
  // reader afresh.
  get_bits(s, -1);
  // raw_width counts bytes here: width 12-bit samples take width * 3 / 2 bytes, and the rest of
  // the row is skipped. For example, raw width 1536 and width 1000 leave 36 bytes. A negative
  // result skips nothing.
  const Int64 skip = Int64(s.raw_width) - Int64(s.width) * 3 / 2;
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    for (Integer col = 0; col < s.width; ++col) store_cell(s, row, col, Word(get_bits(s, 12) << 2));
    for (Int64 i = 0; i < skip; ++i) get_bits(s, 8);
  }
}

void nikon_load_raw(TRAWDecoderState& s) {
  const bool coolpix = s.model[0] == 'E';
  // The interlace divides by half the height: a picture below two rows
  // cannot be one of these files.
  if (coolpix && s.height < 2) return mark_data_missing(s);
  get_bits(s, -1);
  for (Integer irow = 0; irow < s.height && !stream_exhausted(s); ++irow) {
    raw_progress_row(s, irow, s.height);
    Integer row = irow;
    if (coolpix) {
      // With height 6 the stored rows land on 0, 2, 4, 1, 3, 5.
      row = InterlacedRow(irow, s.height);
      // For these models the odd rows start at the middle of the stream, so reading seeks there
      // and restarts the bits when the first odd row comes up.
      if (row == 1 && ModelNumber(s.model) < 5000) {
        stream_seek(s, stream_size(s) / 2);
        get_bits(s, -1);
      }
    }
    for (Integer col = 0; col < s.raw_width; ++col) {
      store_cell(s, row, col - s.left_margin, Word(get_bits(s, 12) << 2));
      // With this compression one padding byte follows every ten 12-bit samples (15 bytes).
      if (s.compression == 34713 && col % 10 == 9) get_bits(s, 8);
    }
  }
}

void nikon_e950_load_raw(TRAWDecoderState& s) {
  // The row map below takes the row number modulo the height, so a height of 0 would divide by
  // zero.
  if (s.height < 1) return mark_data_missing(s);
  get_bits(s, -1);
  for (Integer irow = 0; irow < s.height && !stream_exhausted(s); ++irow) {
    raw_progress_row(s, irow, s.height);
    // Rows are spread two apart and wrap; with height 5 the stored rows go to 0, 2, 4, 1, 3.
    const Integer row = Integer(Int64(irow) * 2 % s.height);
    for (Integer col = 0; col < s.width; ++col) store_cell(s, row, col, Word(get_bits(s, 10) << 4));
    // Each stored row ends with 28 bytes that are read and dropped.
    for (int i = 0; i < 28; ++i) get_bits(s, 8);
  }
}

void olympus_load_raw(TRAWDecoderState& s) {
  // InterlacedRow divides by height / 2, which is 0 below two rows.
  if (s.height < 2) return mark_data_missing(s);
  // Each field starts on a 2048-byte boundary after the data offset.
  const Int64 field = (Int64(s.height) * s.width * 3 / 4 + 2047) / 2048 * 2048;
  for (Integer irow = 0; irow < s.height; ++irow) {
    raw_progress_row(s, irow, s.height);
    const Integer row = InterlacedRow(irow, s.height);
    // Rows 0 and 1 open the even and odd fields, so the reader seeks to each field's start there.
    if (row < 2) {
      stream_seek(s, s.data_offset + row * field);
      get_bits(s, -1);
    }
    // The loop continues rather than stops, so that once the first field runs out, the seek into
    // the second field is still reached.
    if (stream_exhausted(s)) continue;
    for (Integer col = 0; col < s.width; ++col) store_cell(s, row, col, Word(get_bits(s, 12) << 2));
  }
}

void casio_qv5700_load_raw(TRAWDecoderState& s) {
  Byte data[3232];
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    read_bytes(s, data, sizeof(data));
    Integer col = 0;
    // 3232 bytes hold 646 five-byte groups (3230 bytes) of four 10-bit samples each; the last two
    // bytes are not used.
    for (const Byte* p = data; p + 5 <= data + sizeof(data) && col < s.width; p += 5) {
      // Each sample spans two bytes. For example, p[0] = 0xFF and p[1] = 0xC0 give 0x3FC | 3 =
      // 0x3FF for the first sample.
      const unsigned v[4] = {unsigned(p[0] << 2 | p[1] >> 6), unsigned(p[1] << 4 | p[2] >> 4),
                             unsigned(p[2] << 6 | p[3] >> 2), unsigned(p[3] << 8 | p[4])};
      for (unsigned x : v) store_cell(s, row, col++, Word((x & 0x3FF) << 4));
    }
  }
}

void canon_600_load_raw(TRAWDecoderState& s) {
  Byte data[1120];
  Int64 sum = 0;
  Integer row = 0;
  for (Integer irow = 0; irow < s.height && !stream_exhausted(s); ++irow) {
    raw_progress_row(s, irow, s.height);
    read_bytes(s, data, sizeof(data));
    Word pixel[896];
    Word* out = pixel;
    // Each 10-byte group gives eight 10-bit samples: bytes 0 and 2..8 hold the high 8 bits, and
    // bytes 1 and 9 each carry the low 2 bits of four samples. The 112 groups fill all 896
    // entries.
    for (const Byte* b = data; b < data + sizeof(data); b += 10) {
      *out++ = Word(b[0] << 2 | b[1] >> 6);
      *out++ = Word(b[2] << 2 | (b[1] >> 4 & 3));
      *out++ = Word(b[3] << 2 | (b[1] >> 2 & 3));
      *out++ = Word(b[4] << 2 | (b[1] & 3));
      *out++ = Word(b[5] << 2 | (b[9] & 3));
      *out++ = Word(b[6] << 2 | (b[9] >> 2 & 3));
      *out++ = Word(b[7] << 2 | (b[9] >> 4 & 3));
      *out++ = Word(b[8] << 2 | b[9] >> 6);
    }
    for (Integer col = 0; col < std::min<Integer>(s.width, 896); ++col) store_cell(s, row, col, Word(pixel[col] << 4));
    // Samples past the picture width are masked cells, summed for the black level.
    for (Integer col = std::max<Integer>(s.width, 0); col < 896; ++col) sum += pixel[col];
    // Stored rows fill the even rows first and then the odd ones; with height 5 they go to 0, 2,
    // 4, 1, 3.
    if ((row += 2) >= s.height) row = 1;
  }
  // The factor 16 matches the << 4 applied to the stored cells.
  if (s.width < 896) SetBlackFromSum(s, sum, 16, 896 - s.width);
}

void canon_a5_load_raw(TRAWDecoderState& s) {
  if (s.raw_width < 0) return mark_data_missing(s);
  // Whole 10-byte groups, so a raw width that is no multiple of 8 still
  // decodes from the buffer only.
  const Int64 bytes = Int64(s.raw_width) * 10 / 8;
  // For example, raw width 1961 reads 2451 bytes into a 2460-byte buffer of 246 groups.
  const Int64 groups = (Int64(s.raw_width) + 7) / 8;
  auto data = raw_alloc<Byte>(groups * 10, "canon_a5_load_raw()");
  auto pixel = raw_alloc<Word>(groups * 8, "canon_a5_load_raw()");
  Int64 sum = 0;
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    read_bytes(s, data.get(), bytes);
    Word* out = pixel.get();
    for (Int64 g = 0; g < groups; ++g) {
      const Byte* b = data.get() + g * 10;
      // Each byte pair is taken odd byte first, so the 10-bit samples run across the pairs in
      // swapped order.
      const unsigned v[8] = {unsigned(b[1] << 2 | b[0] >> 6), unsigned(b[0] << 4 | b[3] >> 4),
                             unsigned(b[3] << 6 | b[2] >> 2), unsigned(b[2] << 8 | b[5]),
                             unsigned(b[4] << 2 | b[7] >> 6), unsigned(b[7] << 4 | b[6] >> 4),
                             unsigned(b[6] << 6 | b[9] >> 2), unsigned(b[9] << 8 | b[8])};
      for (unsigned x : v) *out++ = Word(x & 0x3FF);
    }
    for (Integer col = 0; col < std::min(s.width, s.raw_width); ++col) store_cell(s, row, col, Word(pixel[col] << 4));
    // Columns between width and raw width are masked cells, summed for the black level.
    for (Integer col = std::max<Integer>(s.width, 0); col < s.raw_width; ++col) sum += pixel[col];
  }
  if (s.raw_width > s.width) SetBlackFromSum(s, sum, 16, Int64(s.raw_width) - s.width);
}

void nikon_e2100_load_raw(TRAWDecoderState& s) {
  if (s.width < 0) return mark_data_missing(s);
  // Twelve bytes hold eight 12-bit samples; the group count is rounded up.
  const Int64 groups = (Int64(s.width) + 7) / 8;
  auto data = raw_alloc<Byte>(groups * 12, "nikon_e2100_load_raw()");
  Integer row = 0;
  for (Integer irow = 0; irow < s.height && !stream_exhausted(s); ++irow, row += 2) {
    raw_progress_row(s, irow, s.height);
    // Once the even rows are done, filling moves to row 1, and a gap between the two fields is
    // skipped: 8792 bytes when the width is 1616, otherwise 424.
    if (row >= s.height) {
      row = 1;
      stream_skip(s, s.width == 1616 ? 8792 : 424);
    }
    // Clearing the buffer makes a partly read last group decode as zeros for the bytes not read.
    std::fill_n(data.get(), groups * 12, Byte(0));
    read_bytes(s, data.get(), Int64(s.width) * 3 / 2);
    Integer col = 0;
    for (Int64 g = 0; g < groups; ++g) {
      const Byte* b = data.get() + g * 12;
      // The sample bytes sit in this fixed scrambled order inside each 12-byte group.
      const unsigned v[8] = {unsigned(b[2] >> 4 | b[3] << 4), unsigned(b[2] << 8 | b[1]),
                             unsigned(b[7] >> 4 | b[0] << 4), unsigned(b[7] << 8 | b[6]),
                             unsigned(b[4] >> 4 | b[5] << 4), unsigned(b[4] << 8 | b[11]),
                             unsigned(b[9] >> 4 | b[10] << 4), unsigned(b[9] << 8 | b[8])};
      for (unsigned x : v) store_cell(s, row, col++, Word((x & 0xFFF) << 2));
    }
  }
}

void rollei_load_raw(TRAWDecoderState& s) {
  // Both sizes divide positions below, so neither may be zero.
  if (s.raw_width <= 0 || s.raw_height <= 0) return mark_data_missing(s);
  Int64 p1 = 0;
  // Each 10-byte block sends 5 samples to the first part and 3 to the second, so the second part
  // starts 5/8 of the way into the picture. For example, 8 x 10 cells start it at 50.
  Int64 p2 = Int64(s.raw_width) * s.raw_height * 5 / 8;
  // Positions beyond both parts of the data cannot land in the picture.
  const Int64 end = Int64(s.raw_width) * (s.raw_height + s.top_margin + 1);
  // Linear positions become row and column of the raw grid, then move by the margins.
  auto put = [&](Int64 pos, unsigned value) {
    const Integer row = Integer(pos / s.raw_width), col = Integer(pos % s.raw_width);
    store_cell(s, row - s.top_margin, col - s.left_margin, Word((value & 0x3FF) << 4));
  };
  // Progress follows the stored rows of the first part, once per row.
  const Int64 firstRows = (p2 + s.raw_width - 1) / s.raw_width;
  Int64 reported = -1;
  Byte b[10];
  while (read_bytes(s, b, 10) == 10 && (p1 < end || p2 < end)) {
    if (const Int64 row = p1 / s.raw_width; row != reported && row < firstRows) {
      reported = row;
      raw_progress_row(s, Integer(row), Integer(firstRows));
    }
    unsigned acc = 0;
    for (int k = 0; k < 5; ++k) {
      // The low 10 bits of each 16-bit word are one sample, since put masks to 10 bits; the top 6
      // bits of the word are gathered into acc.
      put(p1++, unsigned(b[2 * k] << 8 | b[2 * k + 1]));
      // Five 6-bit pieces fill exactly 30 bits, which the mask keeps.
      acc = ((acc << 6) | (b[2 * k] >> 2)) & 0x3FFFFFFF;
    }
    // The five six-bit parts make three more 10-bit samples.
    put(p2++, acc >> 20);
    put(p2++, acc >> 10);
    put(p2++, acc);
  }
  // The second part ends with the picture: short of it, the data ran out.
  if (p2 < Int64(s.raw_width) * s.raw_height) mark_data_missing(s);
}

void nucore_load_raw(TRAWDecoderState& s) {
  // Samples are two little-endian bytes; the factor 4 below puts 12-bit values on the 14-bit
  // scale.
  auto buf = raw_alloc<Byte>(Int64(std::max(s.width, 0)) * 2, "nucore_load_raw()");
  const bool bottomUp = s.model[0] == 'B' && s.width == 2598;
  for (Integer irow = 0; irow < s.height && !stream_exhausted(s); ++irow) {
    raw_progress_row(s, irow, s.height);
    read_bytes(s, buf.get(), Int64(s.width) * 2);
    Integer row = irow;
    // With height 6 the stored rows go to 5, 2, 4, 1, 3, 0: even stored rows fill the bottom half
    // upward, odd ones the top half.
    if (bottomUp) row = s.height - 1 - irow / 2 - ((irow & 1) ? s.height / 2 : 0);
    for (Integer col = 0; col < s.width; ++col)
      store_cell(s, row, col, Word((buf[2 * col] | buf[2 * col + 1] << 8) * 4));
  }
}

// ----------------------------------------------------------- Huffman loaders

void nikon_compressed_load_raw(TRAWDecoderState& s) {
  static const char* const kStage = "nikon_compressed_load_raw()";
  init_node_pool(s);
  // The root is the pool's first free node, read before the tree is built into the pool.
  const TRAWHuffNode* root = s.free_decode;
  make_huffman_decoder(s, kNikonTree, Integer(sizeof(kNikonTree)), 0);

  stream_seek(s, s.curve_offset);
  // One vertical predictor for each pair of row and column parity in the 2 x 2 pattern.
  Integer vpred[4];
  for (Integer& v : vpred) v = read_u16(s);
  Integer csize = read_u16(s);
  // An empty curve leaves the 12-bit values as they are.
  const bool identity = csize == 0;
  if (identity) csize = 4096;
  auto curve = raw_alloc<Word>(csize, kStage);
  // Values are 0..4095 for the identity curve, or the file's table.
  for (Integer i = 0; i < csize; ++i) curve[i] = identity ? Word(i) : read_u16(s);

  stream_seek(s, s.data_offset);
  get_bits(s, -1);
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    Integer hpred[2] = {0, 0};
    for (Integer col = 0; col < s.raw_width; ++col) {
      const Integer diff = read_difference(s, huff_decode(s, root), kStage);
      // The first two columns continue from the predictor of the same parity above; later columns
      // add to the value two to the left. For example, vpred 100 with diff 5 gives 105 at column
      // 0, and a diff of -3 at column 2 gives 102.
      if (col < 2) {
        Integer& v = vpred[2 * (row & 1) + (col & 1)];
        v += diff;
        hpred[col] = v;
      } else {
        hpred[col & 1] += diff;
      }
      // Clamping keeps any predicted value inside the curve.
      const Integer i = std::clamp(hpred[col & 1], 0, csize - 1);
      store_cell(s, row, col - s.left_margin, Word(curve[i] << 2));
    }
  }
}

void foveon_load_raw(TRAWDecoderState& s) {
  // 0x4949 selects little-endian reading for the tables.
  s.order = 0x4949;
  // At offset 260 come 1024 16-bit differences and then 1024 32-bit codes.
  stream_seek(s, 260);
  SmallInt diff[1024];
  Cardinal codes[1024];
  for (SmallInt& d : diff) d = SmallInt(read_u16(s));
  for (Cardinal& c : codes) c = read_u32(s);
  init_node_pool(s);
  const TRAWHuffNode* root = s.free_decode;
  foveon_make_decoder(s, codes, 0);

  Int64 prevBits = -1;
  for (Integer row = 0; row < s.raw_height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.raw_height);
    // A row that ended exactly on a word boundary is followed by one spare word.
    if (prevBits > 0 && prevBits % 32 == 0) stream_skip(s, 4);
    Cardinal word = 0;
    int left = 0;
    Int64 used = 0;
    Integer pred[3] = {0, 0, 0};
    for (Integer col = 0; col < s.raw_width; ++col) {
      for (int c = 0; c < 3; ++c) {
        const TRAWHuffNode* node = root;
        // A node without branch[0] is a leaf. A missing branch[bit] falls back to branch[0].
        while (node->branch[0]) {
          if (left == 0) {
            Byte b[4];
            read_bytes(s, b, 4);
            // Words are big-endian, and bits are taken from the top down.
            word = Cardinal(b[0]) << 24 | Cardinal(b[1]) << 16 | Cardinal(b[2]) << 8 | b[3];
            left = 32;
          }
          const int bit = (word >> --left) & 1;
          ++used;
          node = node->branch[bit] ? node->branch[bit] : node->branch[0];
        }
        // The mask keeps the leaf index inside the 1024-entry table.
        pred[c] += diff[node->leaf & 1023];
      }
      const Integer r = row - s.top_margin, cc = col - s.left_margin;
      for (int c = 0; c < 3; ++c)
        if (pred[c] > 0) store_channel(s, r, cc, c, Word(std::min(pred[c], 65535)));
    }
    prevBits = used;
  }
}

// ------------------------------------------------------------ SuperCCD loaders

void fuji_s2_load_raw(TRAWDecoderState& s) {
  Byte data[5888];
  // The geometry is fixed: 141376 bytes skipped, then 2144 rows whose first 5760 bytes hold 2880
  // big-endian samples.
  stream_skip(s, 141376);
  for (Integer r = 0; r < 2144 && !stream_exhausted(s); ++r) {
    raw_progress_row(s, r, 2144);
    read_bytes(s, data, sizeof(data));
    for (Integer i = 0; i < 2880; ++i)
      store_cell(s, r + (i + 1) / 2, 2143 - r + i / 2, Word((data[2 * i] << 8 | data[2 * i + 1]) << 2));
  }
  s.fuji_rotate = true;
}

void fuji_load_raw_common(TRAWDecoderState& s, Integer words, Integer last, Integer rows) {
  auto data = raw_alloc<Byte>(Int64(words) * 2, "fuji_load_raw_common()");
  // This keeps j inside the row buffer.
  last = std::min(last, words - 1);
  for (Integer r = 0; r < rows && !stream_exhausted(s); ++r) {
    raw_progress_row(s, r, rows);
    read_bytes(s, data.get(), Int64(words) * 2);
    for (Integer j = 0; j <= last; ++j)
      store_cell(s, last + r / 2 - j, j + (r + 1) / 2, Word((data[2 * j] << 8 | data[2 * j + 1]) << 2));
  }
  s.fuji_rotate = true;
}

void fuji_load_raw_common(TRAWDecoderState& s) {
  if (std::strcmp(s.model, "FinePix S5000") == 0) {
    stream_skip(s, 11824);
    fuji_load_raw_common(s, 1472, 1423, 2152);
  } else {
    fuji_load_raw_common(s, 2048, 2047, 3080);
  }
}

void fuji_f700_load_raw(TRAWDecoderState& s) {
  Byte data[5888];
  // Each 5888-byte row holds two runs of 1472 samples; fuji_secondary picks the second.
  const Integer first = s.fuji_secondary ? 1472 : 0;
  for (Integer r = 0; r < 2168 && !stream_exhausted(s); ++r) {
    raw_progress_row(s, r, 2168);
    read_bytes(s, data, sizeof(data));
    for (Integer j = 0; j < 1440; ++j) {
      const Byte* p = data + 2 * (first + j);
      // Unlike the other SuperCCD loaders, samples are stored without a shift.
      store_cell(s, r / 2 - j + 1439, j + (r + 1) / 2, Word(p[0] << 8 | p[1]));
    }
  }
  s.fuji_rotate = true;
}

// -------------------------------------------------------------- other makers

void phase_one_load_raw(TRAWDecoderState& s) {
  stream_seek(s, s.data_offset + 8);
  // The 32-bit value at data_offset + 8, plus 296 more bytes, leads to the two 16-bit keys.
  const Int64 skip = read_u32(s);
  stream_skip(s, skip + 296);
  const Word ka = read_u16(s), kb = read_u16(s);
  // The top margin rows of two-byte samples and a 12-byte header are passed over.
  stream_seek(s, s.data_offset + Int64(s.top_margin) * s.raw_width * 2 + 12);
  auto buf = raw_alloc<Byte>(Int64(std::max(s.raw_width, 0)) * 2, "phase_one_load_raw()");
  auto word = raw_alloc<Word>(std::max(s.raw_width, 0), "phase_one_load_raw()");
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    read_bytes(s, buf.get(), Int64(s.raw_width) * 2);
    for (Integer i = 0; i < s.raw_width; ++i) word[i] = Word(buf[2 * i] << 8 | buf[2 * i + 1]);
    for (Integer i = 0; i + 1 < s.raw_width; i += 2) {
      const Word a = word[i] ^ ka, b = word[i + 1] ^ kb;
      // After the XOR with the keys, the odd bits (0xAAAA) of each pair are swapped. For example,
      // a = 0xFFFF and b = 0 become 0x5555 and 0xAAAA.
      word[i] = Word((a & 0x5555) | (b & 0xAAAA));
      word[i + 1] = Word((b & 0x5555) | (a & 0xAAAA));
    }
    // Columns move by the left margin and are stored only where they fall inside the raw row.
    for (Integer col = 0; col < s.width && col + s.left_margin < s.raw_width; ++col)
      if (col + s.left_margin >= 0) store_cell(s, row, col, word[col + s.left_margin]);
  }
}

void ixpress_load_raw(TRAWDecoderState& s) {
  Byte data[8180];
  stream_seek(s, 49384);
  // Rows are stored bottom to top with mirrored columns. Each 8180-byte row holds 4090 big-endian
  // samples, so the check at the store stays within it.
  for (Integer row = s.height - 1; row >= 0 && !stream_exhausted(s); --row) {
    raw_progress_row(s, s.height - 1 - row, s.height);
    read_bytes(s, data, sizeof(data));
    for (Integer col = 0; col < s.width; ++col) {
      const Integer i = s.width - 1 - col;
      if (i < 4090) store_cell(s, row, col, Word(data[2 * i] << 8 | data[2 * i + 1]));
    }
  }
}

void sony_descramble(TRAWDecoderState& s, Cardinal* words, Integer count, Cardinal key, bool restart) {
  Cardinal* pad = s.sony_pad;
  if (restart) {
    // Four seed words come from the linear congruential step key * 48828125 + 1.
    for (int p = 0; p < 4; ++p) pad[p] = key = key * 48828125u + 1u;
    pad[3] = pad[3] << 1 | (pad[0] ^ pad[2]) >> 31;
    // The remaining words come from the XOR and shift recurrence, then each word is byte-swapped.
    for (int p = 4; p < 127; ++p) pad[p] = (pad[p - 4] ^ pad[p - 2]) << 1 | (pad[p - 3] ^ pad[p - 1]) >> 31;
    for (int p = 0; p < 127; ++p) pad[p] = __builtin_bswap32(pad[p]);
    s.sony_index = 127;
  }
  for (Integer i = 0; i < count; ++i) {
    const Cardinal p = Cardinal(s.sony_index);
    // Each word uses a fresh pad entry made from the entries 1 and 65 ahead. Since sony_index
    // lives in the state, calls without restart continue one key stream.
    pad[p & 127] = pad[(p + 1) & 127] ^ pad[(p + 65) & 127];
    words[i] ^= pad[p & 127];
    s.sony_index = Integer((p + 1) & 0x7FFFFFFF);
  }
}

namespace {

// The scrambled data is a sequence of 32-bit words in the byte order of the
// bytes as stored, little-endian first byte lowest.
Cardinal LoadLE32(const Byte* p) { return LKGetLE32(p); }
void StoreLE32(Byte* p, Cardinal v) {
  LKPutLE32(p, v);
}

}  // namespace

void sony_load_raw(TRAWDecoderState& s) {
  stream_seek(s, 200896);
  // The byte at 200896 picks which 32-bit word near it is the key, read after the order is set to
  // 0x4D4D, big-endian.
  const Int64 b = read_byte(s);
  s.order = 0x4D4D;
  Cardinal key = read_u32_at(s, 200896 + 4 * b - 1);

  Byte head[40];
  Cardinal words[10];
  stream_seek(s, 164600);
  read_bytes(s, head, sizeof(head));
  for (int i = 0; i < 10; ++i) words[i] = LoadLE32(head + 4 * i);
  // The 40-byte header is descrambled with that key; its bytes 22..25, taken little-endian, give
  // the key for the picture data.
  sony_descramble(s, words, 10, key, true);
  for (int i = 0; i < 10; ++i) StoreLE32(head + 4 * i, words[i]);
  key = Cardinal(head[25]) << 24 | Cardinal(head[24]) << 16 | Cardinal(head[23]) << 8 | head[22];

  // Each 32-bit word carries two 16-bit samples.
  const Integer pairs = std::max(s.raw_width, 0) / 2;
  auto data = raw_alloc<Byte>(Int64(pairs) * 4, "sony_load_raw()");
  auto row32 = raw_alloc<Cardinal>(pairs, "sony_load_raw()");
  stream_seek(s, 862144);
  Int64 sum = 0;
  const Integer cols = std::min(3343, pairs * 2);
  for (Integer row = 0; row < s.height && !stream_exhausted(s); ++row) {
    raw_progress_row(s, row, s.height);
    read_bytes(s, data.get(), Int64(pairs) * 4);
    for (Integer i = 0; i < pairs; ++i) row32[i] = LoadLE32(data.get() + 4 * i);
    // The pad restarts only on the first row, so every later row continues the key stream.
    sony_descramble(s, row32.get(), pairs, key, row == 0);
    for (Integer i = 0; i < pairs; ++i) StoreLE32(data.get() + 4 * i, row32[i]);
    for (Integer col = 0; col < cols; ++col) {
      const Word v = Word(data[2 * col] << 8 | data[2 * col + 1]);
      const Integer c = col - s.left_margin;
      // Columns outside the picture, on either side, are summed for the black level.
      if (c >= 0 && c < s.width)
        store_cell(s, row, c, v);
      else
        sum += v;
    }
  }
  // Scale 1, since these samples are stored unshifted.
  if (s.width < 3343) SetBlackFromSum(s, sum, 1, 3343 - s.width);
}

// ------------------------------------------------------------- content tests

bool nikon_is_compressed(TRAWDecoderState& s) {
  if (s.compression != 34713) return false;
  // Every model other than D100 counts as compressed; for D100 the data decides.
  if (std::strcmp(s.model, "D100") != 0) return true;
  Byte test[256];
  stream_seek(s, s.data_offset);
  read_bytes(s, test, sizeof(test));
  // Bytes 15, 31, ..., 255 are checked; any nonzero one means compressed.
  for (int i = 15; i < 256; i += 16)
    if (test[i]) return true;
  return false;
}

bool nikon_e990_test(TRAWDecoderState& s) {
  Byte data[2000];
  stream_seek(s, 2383920);
  read_bytes(s, data, sizeof(data));
  Integer count[256] = {};
  for (Byte b : data) ++count[b];
  // Any of these four byte values filling more than 400 of the 2000 bytes, which is 20 %, passes
  // the test.
  for (int v : {0, 85, 170, 255})
    if (count[v] > 400) return true;
  return false;
}

bool nikon_e2100_test(TRAWDecoderState& s) {
  Byte t[12];
  stream_seek(s, 0);
  for (int i = 0; i < 1024; ++i) {
    read_bytes(s, t, sizeof(t));
    // In each of the first 1024 twelve-byte groups, bits 4 and 5 of bytes 2, 4, 7 and 9 and bits 0
    // and 1 of bytes 1, 6, 8 and 11 must all be set; a single failing group rejects the file.
    if (((t[2] & t[4] & t[7] & t[9]) >> 4 & t[1] & t[6] & t[8] & t[11] & 3) != 3) return false;
  }
  return true;
}

bool minolta_z2_test(TRAWDecoderState& s) {
  Byte tail[424];
  // The last 424 bytes are read, or the whole stream when it is shorter; the cleared buffer makes
  // the part not read count as zero, and any nonzero byte passes.
  stream_seek(s, std::max<Int64>(stream_size(s) - 424, 0));
  std::memset(tail, 0, sizeof(tail));
  read_bytes(s, tail, std::min<Int64>(stream_size(s), 424));
  for (Byte b : tail)
    if (b) return true;
  return false;
}
