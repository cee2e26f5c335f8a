// The whole three-colour-per-cell development (correction, red sharpening,
// despeckle, chroma smoothing, colour matrix, de-haze) on a 9 x 10 picture,
// every cell against a table worked out by a separate short program that
// computes each stage plainly over whole rows of unbounded integers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "raw/lkrawdevelop.h"

namespace foveon_table_test {

/// A smooth picture (red rising to the right and down, green falling to
/// the right, blue rising to the right and falling down) with one odd cell
/// at (4, 5) for the despeckle to hold.
TRAWCell SceneAt(int row, int col) {
  if (row == 4 && col == 5) return TRAWCell{2600, 400, 2200, 0};
  return TRAWCell{Word(1200 + 40 * row + 30 * col), Word(1100 + 25 * row - 10 * col), Word(900 - 20 * row + 35 * col), 0};
}

// Two rows and two columns of 4 x 4 de-haze blocks; the ninth row and the
// ninth and tenth columns lie outside them and skip that stage.
const char* const kDeveloped[] = {
       "906/710/625 982/480/829 1016/370/960 1052/240/1087 1089/108/1216 1126/13/1344 1168/13/1469 1205/13/1601 1230/0/1754 1269/0/1877",
       "918/777/554 1001/545/741 1038/427/868 1072/303/999 1103/170/1129 1132/40/1259 1183/14/1385 1230/13/1508 1253/0/1668 1295/0/1788",
       "940/840/462 1009/606/689 1031/510/761 1065/381/897 1091/268/1016 1119/138/1144 1155/16/1267 1200/16/1370 1279/0/1580 1318/0/1703",
       "966/905/369 1028/669/609 1040/576/703 1075/429/821 1092/338/919 1111/230/1036 1161/85/1174 1219/16/1318 1303/0/1493 1343/0/1616",
       "991/968/280 1055/734/516 1061/639/615 1091/493/757 1100/401/842 1195/145/1089 1115/342/924 1239/16/1227 1328/0/1402 1367/0/1529",
       "1018/1029/188 1081/794/426 1087/702/523 1118/551/676 1132/450/781 1157/344/869 1208/211/996 1267/60/1140 1355/0/1311 1392/0/1440",
       "1045/1096/92 1105/859/337 1114/764/433 1149/609/587 1177/492/711 1211/366/831 1254/256/923 1297/118/1052 1378/0/1223 1419/0/1350",
       "1070/1159/27 1131/927/241 1167/790/377 1203/659/510 1240/526/640 1277/390/773 1314/285/869 1353/156/983 1404/7/1135 1440/0/1264",
       "1113/1237/0 1173/1001/121 1206/869/261 1244/733/393 1279/603/526 1316/470/655 1353/334/791 1391/203/916 1426/71/1050 1465/0/1177"};

}  // namespace foveon_table_test

TEST(RawFoveonTableTest, EveryCellOfASmallPicture) {
  using namespace foveon_table_test;
  const int h = 9, w = 10;
  TRAWDecoderState s;
  s.height = s.iheight = h;
  s.width = s.iwidth = w;
  s.filters = 0;
  alloc_image(s);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) s.image[size_t(r) * w + size_t(c)] = SceneAt(r, c);
  foveon_interpolate(s);
  for (int r = 0; r < h; ++r) {
    std::ostringstream line;
    for (int c = 0; c < w; ++c) {
      const TRAWCell& cell = s.image[size_t(r) * w + size_t(c)];
      line << (c ? " " : "") << cell[0] << '/' << cell[1] << '/' << cell[2];
      EXPECT_EQ(cell[3], 0) << r << "," << c;
    }
    EXPECT_EQ(line.str(), kDeveloped[r]) << "row " << r;
  }
}
