// Real HTTP servers for the network tests and benchmarks: Python's http.server
// and nginx, each on a port of 127.0.0.1 of its own below a temporary directory,
// started from the test and always stopped with it. Test code only.
#pragma once

#include "tests/streams/net_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ektest {

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ek-net-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Deterministic bytes: the same seed gives the same sequence.
class ByteSequence {
 public:
  explicit ByteSequence(uint64_t seed) : state_(seed | 1) {}
  void Fill(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      state_ ^= state_ << 13;
      state_ ^= state_ >> 7;
      state_ ^= state_ << 17;
      out[i] = static_cast<uint8_t>(state_ >> 24);
    }
  }

 private:
  uint64_t state_;
};

inline bool WriteSequenceFile(const std::string& path, uint64_t seed, size_t size) {
  std::ofstream out(path, std::ios::binary);
  ByteSequence seq(seed);
  std::vector<uint8_t> chunk(1 << 20);
  for (size_t done = 0; done < size;) {
    size_t n = std::min(chunk.size(), size - done);
    seq.Fill(chunk.data(), n);
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
    done += n;
  }
  return static_cast<bool>(out);
}

inline bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

inline bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// A child process running a server on 127.0.0.1:port.
class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { Stop(); }

  // Starts argv on listener, a listening socket the server takes over as its
  // descriptor 3 (this process closes its copy), with env added to its
  // environment, and waits (waitMs only guards against a server that never
  // comes up) until it answers an HTTP request there. The port stays the
  // server's from the first moment: no other process can take it meanwhile.
  bool StartOnSocket(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     LoopbackListener& listener, const std::string& logPath, int waitMs = 60000) {
    uint16_t port = listener.Port();
    bool spawned = Spawn(argv, logPath, env, listener.Fd());
    listener.Close();
    if (!spawned) return false;
    // One request, sent now and answered once the server serves.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    static const char kRequest[] = "HEAD / HTTP/1.0\r\n\r\n";
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1);
    bool up = sent && WaitFor(
                          [&] {
                            pollfd p{fd, POLLIN, 0};
                            char c;
                            return ::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, 0) == 1;
                          },
                          waitMs);
    ::close(fd);
    if (!up) Stop();
    return up;
  }

  // Starts argv, a server told to bind a port of the system's choice, which
  // writes that port to portFile once it listens (whole, by a rename), and
  // waits for it: the port it returns is the server's own. 0 when the server
  // does not come up. waitMs only guards against a server that never does: an
  // interpreter's start alone takes over 10 s on a loaded machine.
  uint16_t StartOnOwnPort(const std::vector<std::string>& argv, const std::string& portFile, const std::string& logPath,
                          int waitMs = 60000) {
    ::unlink(portFile.c_str());
    if (!Spawn(argv, logPath)) return 0;
    uint16_t port = 0;
    WaitFor(
        [&] {
          std::ifstream in(portFile);
          unsigned value = 0;
          if (!(in >> value) || value == 0 || value > 65535) return false;
          port = static_cast<uint16_t>(value);
          return true;
        },
        waitMs);
    return port;
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 250; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Starts argv with output to logPath, env added to the environment and, when
  // socket is one, that descriptor as the child's descriptor 3.
  bool Spawn(const std::vector<std::string>& argv, const std::string& logPath, const std::vector<std::string>& env = {},
             int socket = -1) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment;
    for (const std::string& e : env) environment.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
    environment.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Above the descriptors opened below, and kept over exec.
      if (socket >= 0) socket = ::fcntl(socket, F_DUPFD, 10);
      int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) {
        ::dup2(log, 1);
        ::dup2(log, 2);
      }
      int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, 0);
      if (socket >= 0 && ::dup2(socket, 3) == 3) ::close(socket);
      ::execvpe(args[0], args.data(), environment.data());
      ::_exit(127);
    }
    return pid_ > 0;
  }

  // Polls up until waitMs while the server runs; stopped when it does not
  // come up, forgotten when it exited.
  template <class Up>
  bool WaitFor(Up up, int waitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (up()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
  }

  pid_t pid_ = -1;
};

inline std::string PythonPath() {
  for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"})
    if (IsExecutable(p)) return p;
  return "python3";
}

inline std::string NginxPath() {
  for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx"})
    if (IsExecutable(p)) return p;
  return "";
}

// Python's http.server serving root on a port of its own.
inline bool StartPythonServer(ServerProcess& server, const std::string& root, const std::string& logDir,
                              uint16_t* port) {
  // What "python3 -m http.server" runs, on the socket passed as descriptor 3.
  static const char kProgram[] =
      "import functools, http.server, socket, sys\n"
      "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
      "server = http.server.ThreadingHTTPServer(None, handler, bind_and_activate=False)\n"
      "server.socket.close()\n"
      "server.socket = socket.socket(fileno=3)\n"
      "server.serve_forever()\n";
  LoopbackListener listener;
  *port = listener.Port();
  return server.StartOnSocket({PythonPath(), "-c", kProgram, root}, {}, listener, logDir + "/python.log");
}

// nginx with the given contents of its "http" block, taking over listener
// (its server listens on 127.0.0.1:listener.Port()); its files below dir.
// nginx takes over the listening sockets named in $NGINX; it runs a master
// process, as without one it crashes on an inherited socket.
inline bool StartNginxWith(ServerProcess& server, const std::string& dir, const std::string& http,
                           LoopbackListener& listener) {
  std::string nginx = NginxPath();
  if (nginx.empty()) return false;
  std::filesystem::create_directories(dir + "/tmp");
  std::string conf = "daemon off;\nmaster_process on;\nworker_processes 1;\npid " + dir + "/nginx.pid;\nerror_log " +
                     dir +
                     "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n  default_type "
                     "application/octet-stream;\n  client_body_temp_path " +
                     dir + "/tmp/body;\n  proxy_temp_path " + dir + "/tmp/proxy;\n  fastcgi_temp_path " + dir +
                     "/tmp/fastcgi;\n  uwsgi_temp_path " + dir + "/tmp/uwsgi;\n  scgi_temp_path " + dir +
                     "/tmp/scgi;\n" + http + "\n}\n";
  if (!WriteTextFile(dir + "/nginx.conf", conf)) return false;
  return server.StartOnSocket({nginx, "-e", dir + "/error.log", "-p", dir, "-c", dir + "/nginx.conf"}, {"NGINX=3;"},
                              listener, dir + "/nginx.log");
}

// nginx serving root on a port of its own, with /r1 -> /r2 -> /big.bin as a
// redirect chain.
inline bool StartNginx(ServerProcess& server, const std::string& root, const std::string& dir, uint16_t* port) {
  LoopbackListener listener;
  *port = listener.Port();
  std::string p = std::to_string(*port);
  return StartNginxWith(
      server, dir,
      "  sendfile on;\n  server {\n    listen 127.0.0.1:" + p + ";\n    root " + root +
          ";\n    location = /r1 { return 302 /r2; }\n    location = /r2 { return 302 http://127.0.0.1:" + p +
          "/big.bin; }\n  }",
      listener);
}

}  // namespace ektest
