// The file chooser's detail list: sizes, types and dates show whole however
// narrow the chooser is made; the name column takes what is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/filechooser.h"
#include "platform/forms.h"

namespace {

TEST(FileChooser, DetailColumnsShowSizesAndDatesWhole) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lk_filechooser_cols";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a picture with a rather long name.png") << std::string(123456, 'x');
  std::ofstream(dir / "b.jpg") << "x";
  TForm form(nullptr);
  form.SetBounds(0, 0, 520, 360);
  TFileChooser chooser(&form);
  chooser.SetParent(&form);
  chooser.SetAlign(alClient);
  chooser.GetDialog()->setViewMode(QFileDialog::Detail);
  chooser.SetDirectory(dir.string());
  form.Show();
  auto* details = chooser.GetDialog()->findChild<QTreeView*>("treeView");
  ASSERT_NE(details, nullptr);
  // The folder is read on a thread of Qt's: wait for its rows.
  for (int i = 0; i < 200 && details->model()->rowCount(details->rootIndex()) < 2; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(details->model()->rowCount(details->rootIndex()), 2);
  QApplication::processEvents();
  EXPECT_NE(details->textElideMode(), Qt::ElideMiddle);
  QHeaderView* header = details->header();
  ASSERT_GE(header->count(), 4);
  const QModelIndex root = details->rootIndex();
  for (int column = 1; column < header->count(); ++column)
    for (int row = 0; row < 2; ++row) {
      const QString text = details->model()->index(row, column, root).data().toString();
      SCOPED_TRACE(text.toStdString());
      EXPECT_GT(header->sectionSize(column), details->fontMetrics().horizontalAdvance(text)) << "the text is cut";
    }
  // The name column takes the rest of the width.
  int total = 0;
  for (int column = 0; column < header->count(); ++column) total += header->sectionSize(column);
  EXPECT_GE(total, details->viewport()->width() - 2);
  form.Hide();
  std::filesystem::remove_all(dir);
}

}  // namespace
