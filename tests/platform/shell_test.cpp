// The Linux stand-ins of the shell's launch operations, for real.
#include "platform/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "launch/launch.h"
#include "support/failure.h"
#include "support/files.h"

extern char** environ;

using namespace testing_support;

TEST(SystemShell, RunAndWaitGivesTheExitStatusAndFailsForAMissingProgram) {
  auto shell = platform::make_system_shell();
  for (int status : {0, 3}) {
    write_file("tool.sh", "#!/bin/sh\n[ -f here ] || exit 9\nexit " + std::to_string(status) + "\n");
    fs::permissions("tool.sh", fs::perms::owner_exec, fs::perm_options::add);
    write_file("here", "the tool runs in the launcher's working folder");
    EXPECT_EQ(shell->run_and_wait((fs::current_path() / "tool.sh").string()), status);
  }
  EXPECT_NE(failure_of([&] { shell->run_and_wait((fs::current_path() / "missing.exe").string()); }), "");
}

TEST(SystemShell, AShortcutNeedsItsFolder) {
  auto shell = platform::make_system_shell();
  const std::string link = (fs::current_path() / "Euroscope" / "EuroScope.lnk").string();
  EXPECT_NE(failure_of([&] { shell->create_shortcut(link, "/x/EuroScope.exe", "/x"); }), "");
  EXPECT_FALSE(fs::exists("Euroscope"));
}

// As the Windows shell does, a shortcut that starts nothing is a failure the launcher hears of.
TEST(SystemShell, OpeningAShortcutThatStartsNothingFails) {
  auto shell = platform::make_system_shell();
  write_file("not-a-shortcut.lnk", "anything");
  write_file("EuroScope.lnk", "TargetPath=" + (fs::current_path() / "missing" / "EuroScope.exe").string() +
                                  "\nWorkingDirectory=" + fs::current_path().string() + "\n");
  EXPECT_NE(failure_of([&] { shell->open_with_parameter("not-a-shortcut.lnk", "\"x.prf\""); }).find("not a shortcut"),
            std::string::npos);
  EXPECT_NE(failure_of([&] { shell->open_with_parameter("EuroScope.lnk", "\"x.prf\""); }).find("missing"),
            std::string::npos);
}

TEST(SystemShell, FindsAProcessByItsOwnNameOrByItsWindowsPathIgnoringCase) {
  fs::copy_file("/bin/sh", "qkvt-waiter");
  // Under Wine, argv[0] is the program's Windows path.
  const std::string image = "AFV-" + std::to_string(::getpid()) + ".exe";
  std::string argv0 = "C:\\Program Files\\AFV\\" + image, c = "-c", script = "echo ready; read line";
  char* argv[] = {argv0.data(), c.data(), script.data(), nullptr};
  int to_child[2], from_child[2];
  // Close-on-exec, so the child holds no end but the two it is given.
  ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, "qkvt-waiter", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  // Once it speaks, its name and arguments are in place.
  char said[6] = {};
  ASSERT_EQ(::read(from_child[0], said, 5), 5);
  const bool by_path = launch::is_process_running("afv-" + std::to_string(::getpid()) + ".EXE");
  const bool by_name = launch::is_process_running("QKVT-Waiter");
  ::close(to_child[1]);  // its read ends, and so does it
  ::close(from_child[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(by_path);
  EXPECT_TRUE(by_name);
  EXPECT_FALSE(launch::is_process_running(image));
}

TEST(SystemShell, EndingTheProgramClosesEveryWindowAndLeavesEveryLoopWithTheStatus) {
  QPointer<QWidget> owned_main = new QWidget, own_window = new QWidget;
  owned_main->show();
  own_window->show();
  int nested_result = -1;
  QTimer::singleShot(0, [&] {
    QEventLoop nested;  // as the Start action waits while the chooser is shown
    QTimer::singleShot(0, [] {
      platform::make_system_shell()->end_program(0);
      // Reached only when the end did not end the loops: fail with another status, don't hang.
      QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    });
    nested_result = nested.exec();
  });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(nested_result, 0);
  EXPECT_FALSE(owned_main && owned_main->isVisible());
  EXPECT_FALSE(own_window && own_window->isVisible());
  delete owned_main.data();
  delete own_window.data();
}
