#include "platform/shellicons.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QImage>
#include <QPixmap>

#include "platform/listview.h"
#include "platform/shellicons_qt.h"
#include "platform/treeview.h"

namespace {

namespace fs = std::filesystem;

// Files of one type share one icon; folders have their own; an index is
// stable, so the views can keep it with their items.
TEST(ShellIcons, OneIndexPerIconAndType) {
  const fs::path dir = fs::temp_directory_path() / ("shellicons." + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  for (const char* n : {"a.txt", "b.txt", "c.png"}) std::ofstream(dir / n) << "x";
  const Integer folder = LKShellIconIndex((dir / "sub").string());
  if (folder < 0) GTEST_SKIP() << "no icon theme on this machine";
  EXPECT_EQ(LKShellIconIndex((dir / "sub").string()), folder);
  const Integer txt = LKShellIconIndex((dir / "a.txt").string());
  EXPECT_EQ(LKShellIconIndex((dir / "b.txt").string()), txt);
  EXPECT_NE(txt, folder);
  EXPECT_GE(LKShellIconIndex((dir / "c.png").string()), 0);
  EXPECT_LE(LKShellIconCount(), 4);
  EXPECT_LT(LKShellIconIndex((dir / "sub").string(), true), LKShellIconCount());

  // The views keep the index with their items.
  TListView list;
  TListItem* item = list.GetItems()->Add();
  EXPECT_EQ(item->GetImageIndex(), -1);
  item->SetImageIndex(txt);
  EXPECT_EQ(item->GetImageIndex(), txt);
  TTreeView tree;
  TTreeNode* node = tree.GetItems()->AddChild(nullptr, "sub");
  node->SetImageIndex(folder);
  node->SetSelectedIndex(LKShellIconIndex((dir / "sub").string(), true));
  EXPECT_EQ(node->GetImageIndex(), folder);
  fs::remove_all(dir);
}

// A link shows its target's icon with the shortcut overlay: an arrow box in
// the lower left corner, the rest of the icon as the target's.
TEST(ShellIcons, LinksCarryTheShortcutOverlay) {
  const fs::path dir = fs::temp_directory_path() / ("shelllinks." + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.txt") << "x";
  fs::create_symlink("a.txt", dir / "to-a.txt");
  fs::create_symlink("sub", dir / "to-sub");
  fs::create_symlink("nowhere.txt", dir / "dangling.txt");
  const Integer file = LKShellIconIndex((dir / "a.txt").string());
  if (file < 0) GTEST_SKIP() << "no icon theme on this machine";
  const Integer link = LKShellIconIndex((dir / "to-a.txt").string());
  ASSERT_GE(link, 0);
  EXPECT_NE(link, file);
  EXPECT_EQ(LKShellIconIndex((dir / "to-a.txt").string()), link);  // kept once
  const Integer folderLink = LKShellIconIndex((dir / "to-sub").string());
  EXPECT_NE(folderLink, LKShellIconIndex((dir / "sub").string()));
  EXPECT_NE(folderLink, link);
  EXPECT_GE(LKShellIconIndex((dir / "dangling.txt").string()), 0);
  const QImage plain = LKShellIcon(file).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage over = LKShellIcon(link).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(over.size(), QSize(32, 32));
  EXPECT_EQ(over.pixel(0, 24), qRgb(0, 0, 0));        // the box's frame
  EXPECT_EQ(over.pixel(11, 28), qRgb(255, 255, 255));  // inside the box, off the arrow
  int same = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) same += plain.scaled(32, 32).pixel(x, y) == over.pixel(x, y);
  EXPECT_EQ(same, 16 * 16);  // the upper right quarter is the target's icon
  fs::remove_all(dir);
}

}  // namespace
