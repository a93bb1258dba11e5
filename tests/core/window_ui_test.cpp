#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <string>

#include "core/state.h"
#include "core/ui.h"

namespace {

// The notice the window seam opened under `root`, once the window loop has shown it.
QWidget* notice_of(QWidget& root, const std::string& text) {
  core::root = &root;
  core::make_window_ui()->notice("Title", text);
  QApplication::processEvents();
  return root.findChild<QWidget*>("notice", Qt::FindDirectChildrenOnly);
}

}  // namespace

TEST(WindowUi, ANoticeKeepsItsSizeWhereTheTextFitsAndGrowsWhereItDoesNot) {
  QWidget root;
  QWidget* small = notice_of(root, "Short.");
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(small->isVisible());
  EXPECT_EQ(small->size(), QSize(300, 100));
  delete small;

  const std::string long_text(120, 'W');
  QWidget* large = notice_of(root, long_text + std::string(12, '\n') + "last line");
  ASSERT_NE(large, nullptr);
  auto* label = large->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_GT(large->width(), 300);
  EXPECT_GT(large->height(), 100);
  // Nothing of the text is cut off: the label has the room it asks for, inside the window.
  EXPECT_GE(label->width(), label->sizeHint().width());
  EXPECT_GE(label->height(), label->sizeHint().height());
  EXPECT_LE(label->geometry().right(), large->width());
  EXPECT_LE(label->geometry().bottom(), large->height());
}
