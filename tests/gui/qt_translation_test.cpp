#include "gui/qt_translation.h"

#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <filesystem>
#include <optional>

#include "core/utf8_path.h"

namespace fs = std::filesystem;

TEST(QtTranslation, ComesFromBesideTheProgramFirstThenFromQtsFolder) {
  const fs::path qt_folder = core::path_from_utf8(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString());
  ASSERT_TRUE(fs::is_regular_file(qt_folder / "qtbase_sk.qm")) << "Qt's translations are not installed";
  const fs::path program_folder = fs::current_path();

  EXPECT_EQ(gui::load_qt_translation("sk", program_folder), qt_folder / "qtbase_sk.qm");
  fs::create_directory("translations");
  fs::copy_file(qt_folder / "qtbase_sk.qm", "translations/qtbase_sk.qm");
  EXPECT_EQ(gui::load_qt_translation("sk", program_folder), program_folder / "translations" / "qtbase_sk.qm");
  EXPECT_EQ(gui::load_qt_translation("en", program_folder), std::nullopt) << "Qt's texts are English already";
  EXPECT_EQ(gui::load_qt_translation("zz", program_folder), std::nullopt) << "no translation of that name";
}
