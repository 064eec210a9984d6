// A real CalDAV server for the sync tests: Radicale on a free localhost port with a fresh storage
// folder and no authentication, stopped with the test; and vdirsyncer syncing its calendars with
// folders of .ics files (vdirs), as a user's cron job would.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

extern char** environ;

namespace kalvet_test {

inline const char kRadicale[] = "/usr/bin/radicale";
inline const char kVdirsyncer[] = "/usr/bin/vdirsyncer";
inline const char kSystemPython[] = "/usr/bin/python3";

// Why the server cannot run here, or "" when it can.
inline std::string CalDavMissing() {
  for (const char* tool : {kRadicale, kVdirsyncer, kSystemPython}) {
    if (access(tool, X_OK) != 0) {
      return std::string(tool) + " is not installed (Debian: radicale, vdirsyncer)";
    }
  }
  return "";
}

// A port that nothing listens on now: the system's choice for a socket bound to port 0.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  close(fd);
  return ntohs(address.sin_port);
}

inline bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

// Radicale, serving the calendars of the user "test" from its own folder until destroyed.
class CalDavServer {
 public:
  // Starts the server; error() says why it did not.
  CalDavServer() {
    port_ = FreePort();
    const std::string config = dir_.File("radicale.conf");
    WriteFileBytes(config, "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) +
                               "\n[auth]\ntype = none\n[storage]\nfilesystem_folder = " +
                               dir_.File("storage") + "\n[logging]\nlevel = warning\n");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir_.File("radicale.log");
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string config_option = "--config=" + config;
    char* argv[] = {const_cast<char*>(kRadicale), const_cast<char*>(config_option.c_str()),
                    nullptr};
    if (port_ == 0 || posix_spawn(&pid_, kRadicale, &actions, nullptr, argv, environ) != 0) {
      pid_ = 0;
      error_ = "cannot start " + std::string(kRadicale);
    }
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; pid_ != 0 && !Listening(port_); ++i) {
      if (i == 300 || waitpid(pid_, nullptr, WNOHANG) == pid_) {
        error_ = "radicale did not start: " + ReadFileBytes(log).value_or("");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~CalDavServer() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  CalDavServer(const CalDavServer&) = delete;
  CalDavServer& operator=(const CalDavServer&) = delete;

  const std::string& error() const { return error_; }
  std::string Url(const std::string& calendar) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/test/" + calendar + "/";
  }

  // Makes an empty calendar (MKCALENDAR); "" or what went wrong.
  std::string MakeCalendar(const std::string& calendar) const {
    RunOptions options;
    options.program = kSystemPython;
    options.terminal = false;
    options.args = {"-c",
                    "import base64, http.client, sys\n"
                    "c = http.client.HTTPConnection('127.0.0.1', " +
                        std::to_string(port_) +
                        ")\n"
                        "c.request('MKCALENDAR', '/test/" +
                        calendar +
                        "/', headers={'Authorization': 'Basic ' + "
                        "base64.b64encode(b'test:test').decode()})\n"
                        "status = c.getresponse().status\n"
                        "sys.exit(0 if status == 201 else status % 256 or 1)\n"};
    const RunResult result = Run(options);
    return result.status == 0 ? "" : "MKCALENDAR failed: " + std::to_string(result.status);
  }

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = 0;
  std::string error_;
};

// vdirsyncer with one pair for each of the folders given, all syncing the one calendar.
class Vdirsyncer {
 public:
  Vdirsyncer(const CalDavServer& server, const std::string& calendar, const std::string& dir,
             const std::vector<std::string>& folders)
      : config_(dir + "/vdirsyncer.conf") {
    std::string text = "[general]\nstatus_path = \"" + dir + "/vdirsyncer-status/\"\n";
    for (const std::string& folder : folders) {
      std::filesystem::create_directories(dir + "/" + folder);
      text += "\n[pair " + folder + "]\na = \"" + folder + "_local\"\nb = \"" + folder +
              "_remote\"\ncollections = null\n\n[storage " + folder +
              "_local]\ntype = \"filesystem\"\npath = \"" + dir + "/" + folder +
              "/\"\nfileext = \".ics\"\n\n[storage " + folder +
              "_remote]\ntype = \"caldav\"\nurl = \"" + server.Url(calendar) +
              "\"\nusername = \"test\"\npassword = \"test\"\n";
    }
    WriteFileBytes(config_, text);
  }

  // vdirsyncer with the words after -c CONFIG; its standard error when it fails, else "".
  std::string Call(std::vector<std::string> words) const {
    RunOptions options;
    options.program = kVdirsyncer;
    options.terminal = false;
    options.args = {"-c", config_};
    options.args.insert(options.args.end(), words.begin(), words.end());
    const RunResult result = Run(options);
    return result.status == 0 ? "" : "vdirsyncer " + words[0] + ": " + result.err + result.out;
  }
  std::string Discover() const { return Call({"discover"}); }
  std::string Sync(const std::string& folder) const { return Call({"sync", folder}); }

 private:
  std::string config_;
};

}  // namespace kalvet_test
