#include "font_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace test_support {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "opentype-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

CommandResult run_command(const std::vector<std::string>& argv, int timeout_seconds) {
  CommandResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  bool done = false;
  char buf[4096];
  while (!done) {
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, n);
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      done = true;
    } else if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.output += "\n[timed out]";
      ::close(fds[0]);
      return result;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, n);
  ::close(fds[0]);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

T2& T2::n(int v) {
  if (v >= -107 && v <= 107) {
    bytes_.push_back(static_cast<uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    bytes_.push_back(static_cast<uint8_t>((v - 108) / 256 + 247));
    bytes_.push_back(static_cast<uint8_t>((v - 108) % 256));
  } else if (v >= -1131 && v <= -108) {
    bytes_.push_back(static_cast<uint8_t>((-v - 108) / 256 + 251));
    bytes_.push_back(static_cast<uint8_t>((-v - 108) % 256));
  } else {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    bytes_.insert(bytes_.end(), {28, static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
  }
  return *this;
}

T2& T2::op(int o) {
  if (o > 0xFF) bytes_.push_back(12);
  bytes_.push_back(static_cast<uint8_t>(o & 0xFF));
  return *this;
}

FtFace::FtFace(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  if (FT_Init_FreeType(&library_)) throw std::runtime_error("FT_Init_FreeType failed");
  const FT_Error err =
      FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_);
  if (err) {
    FT_Done_FreeType(library_);
    throw std::runtime_error("FreeType cannot open the font, error " + std::to_string(err));
  }
}

FtFace::~FtFace() {
  FT_Done_Face(face_);
  FT_Done_FreeType(library_);
}

long FtFace::advance(unsigned glyph) const {
  if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
    throw std::runtime_error("FT_Load_Glyph failed");
  return face_->glyph->metrics.horiAdvance;
}

std::vector<std::vector<FtFace::Point>> FtFace::outline(unsigned glyph) const {
  if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
    throw std::runtime_error("FT_Load_Glyph failed");
  const FT_Outline& o = face_->glyph->outline;
  std::vector<std::vector<Point>> contours;
  int start = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    std::vector<Point> pts;
    for (int i = start; i <= o.contours[c]; ++i)
      pts.push_back({o.points[i].x, o.points[i].y, (o.tags[i] & 1) != 0});
    contours.push_back(std::move(pts));
    start = o.contours[c] + 1;
  }
  return contours;
}

}  // namespace test_support
