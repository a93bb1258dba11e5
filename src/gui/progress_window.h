// A small window that shows what a long step of an installation is doing, while the step runs on
// the window thread.
#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

class QLabel;
class QProgressBar;
class QWidget;

namespace gui {

// Owned by the main window and modal to the whole program, so no button can start another action
// meanwhile. Every update lets the event loop run, so the windows keep painting and Windows never
// marks them as not responding. Closes when it goes out of scope. Without a QApplication (a
// program that has no windows) it does nothing.
class progress_window {
 public:
  explicit progress_window(const QString& first_stage);
  ~progress_window();
  progress_window(const progress_window&) = delete;
  progress_window& operator=(const progress_window&) = delete;

  // A new stage: its name and, from then on, its bytes.
  void stage(const QString& name);
  void update(std::uint64_t done, std::optional<std::uint64_t> total);

 private:
  void refresh(std::uint64_t done, std::optional<std::uint64_t> total);

  QPointer<QWidget> window_;
  QLabel* stage_label_ = nullptr;
  QLabel* bytes_label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  std::chrono::steady_clock::time_point last_refresh_{};
};

}  // namespace gui
