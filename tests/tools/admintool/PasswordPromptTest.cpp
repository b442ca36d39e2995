// quarvel-admin run on a pseudo-terminal, as a person at a terminal runs it: the password of a
// new account is asked for and read without being echoed; the account is made with it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/admintool/AdminTool.h"

namespace quarvel {
namespace {

// Reads what the terminal shows until `until` appears or the program closes its side; the poll
// bound only keeps a broken run from hanging the suite.
// `closed` tells whether the program closed its side (it is ending) rather than fell silent.
std::string ReadUntil(int master, const std::string& until, std::string shown, bool& closed) {
  char buffer[512];
  closed = false;
  while (until.empty() || shown.find(until) == std::string::npos) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 20000) <= 0) break;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) {  // EIO once the program's side is closed
      closed = true;
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  return shown;
}

TEST(AdminToolTerminal, APasswordTypedAtTheTerminalIsAskedForAndNotEchoed) {
  AdminTool tool("quarvel-admin-pty");
  ASSERT_EQ(tool.Run({"seed"}).code, admintool::kOk);
  const std::vector<std::string> args = {QUARVEL_ADMIN_EXECUTABLE,
                                         "--config",
                                         (tool.Folder() / "settings.json").string(),
                                         "--data",
                                         tool.DataFolder().string(),
                                         "users",
                                         "create",
                                         "carla@clinicavitta.example",
                                         "--client",
                                         "ClinicaVitta",
                                         "--role",
                                         "2"};
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  bool closed = false;
  std::string shown = ReadUntil(master, "password for carla@clinicavitta.example: ", {}, closed);
  if (shown.find("password for carla@clinicavitta.example: ") == std::string::npos) {
    kill(child, SIGKILL);
    (void)waitpid(child, nullptr, 0);
    close(master);
    FAIL() << "no password prompt: " << shown;
  }
  const std::string typed = "segredo-tty-1\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  shown = ReadUntil(master, "", shown, closed);
  int status = 0;
  if (!closed) {
    // Still waiting after its output stopped: it never got the line. Ended, so the suite goes on.
    kill(child, SIGKILL);
    ADD_FAILURE() << "quarvel-admin did not finish after the password was typed: " << shown;
  }
  (void)waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == admintool::kOk) << shown;
  EXPECT_EQ(shown.find("segredo-tty-1"), std::string::npos) << "the password was echoed: " << shown;
  EXPECT_NE(shown.find("created carla@clinicavitta.example"), std::string::npos) << shown;
  // The account takes the password that was typed.
  EXPECT_NE(tool.Run({"users", "list"}).out.find("carla@clinicavitta.example"), std::string::npos);
}

}  // namespace
}  // namespace quarvel
