#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "util/atomic_file.h"
#include "util/coded_error.h"
#include "util/durable_write.h"
#include "util/number_format.h"
#include "util/number_reading.h"
#include "util/regular_file.h"
#include "util/side_task.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace {

TEST(Rounding, TiesGoToEven) {
  struct Case {
    double in, out;
  } cases[] = {{2.5, 2}, {3.5, 4},     {-2.5, -2}, {0.5, 0},
               {1.5, 2}, {772.5, 772}, {2.4, 2},   {-2.6, -3}};
  for (auto c : cases) EXPECT_EQ(util::round_half_even(c.in), c.out) << c.in;
  EXPECT_THROW(util::round_to_int(NAN), std::domain_error);
  EXPECT_THROW(util::round_to_int(INFINITY), std::domain_error);
}

TEST(Rounding, DecimalsAreCorrectlyRounded) {
  EXPECT_EQ(util::round_to_decimals(2.675, 2), 2.67);
  EXPECT_EQ(util::round_to_decimals(0.123456789, 5), 0.12346);
  EXPECT_EQ(util::round_to_decimals(0.125, 2), 0.12);
  EXPECT_EQ(util::format_fixed(-0.001, 2), "-0.00");
  EXPECT_EQ(util::format_fixed(100.85, 1), "100.8");  // 100.85 is below the tie in binary
}

// format_fixed and round_to_decimals take a quick exact path for everyday
// magnitudes; both must agree with printf's correctly rounded digits
// everywhere, including exact ties, near-ties, huge values and negative zero.
TEST(Rounding, FixedTextAndDecimalsAgreeWithPrintf) {
  std::vector<double> values = {0.0,    -0.0, 0.125, -0.125,  2.675,  1.005, 0.015,
                                4.5e15, 9e15, 1e22,  -1e-320, 5e-324, 1e300, 123456.785};
  std::mt19937_64 rng(20261215);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 20000; ++i) {
    const long k = static_cast<long>(rng() % 2000000) - 1000000;
    values.push_back(k / 200.0);  // ties at two decimals
    values.push_back(std::nextafter(k / 200.0, 1e9));
    values.push_back(std::nextafter(k / 2000.0, -1e9));
    values.push_back(unit(rng) * std::pow(10.0, static_cast<int>(rng() % 30) - 12));
  }
  for (double x : values) {
    for (int d = 0; d <= 9; ++d) {
      char buf[512];
      std::snprintf(buf, sizeof buf, "%.*f", d, x);
      ASSERT_EQ(util::format_fixed(x, d), buf) << x << " " << d;
      const double r = util::round_to_decimals(x, d);
      const double expected = std::strtod(buf, nullptr);
      ASSERT_EQ(r, expected) << x << " " << d;
      ASSERT_EQ(std::signbit(r), std::signbit(x)) << x << " " << d;
    }
  }
}

TEST(Rounding, ShortestForm) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {{12.0, "12.0"},     {7.5, "7.5"},    {-0.5, "-0.5"},  {0.0, "0.0"},
               {0.0001, "0.0001"}, {1e-5, "1e-05"}, {1e16, "1e+16"}, {123456.25, "123456.25"},
               {0.1, "0.1"}};
  for (auto c : cases) EXPECT_EQ(util::format_shortest(c.in), c.out);
}

TEST(NumberReading, Table) {
  using J = nlohmann::ordered_json;
  struct Case {
    J in;
    std::optional<double> out;
  } cases[] = {{J(5), 5.0},        {J(1.5), 1.5},        {J(true), 1.0},   {J(false), 0.0},
               {J(" 1.5 "), 1.5},  {J("-2e3"), -2000.0}, {J(".5"), 0.5},   {J("5."), 5.0},
               {J("abc"), {}},     {J(""), {}},          {J(nullptr), {}}, {J::array(), {}},
               {J::object(), {}},  {J("inf"), {}},       {J("nan"), {}},   {J("1e999"), {}},
               {J("1e-400"), 0.0}, {J("1 2"), {}}};
  for (auto& c : cases) EXPECT_EQ(util::read_number(c.in), c.out) << c.in.dump();
}

TEST(Unicode, QuotedLiteral) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"A", "'A'"},
               {"Ж", "'Ж'"},
               {"'", "\"'\""},
               {"\\", "'\\\\'"},
               {"\n", "'\\n'"},
               {"\t", "'\\t'"},
               {"\x01", "'\\x01'"},
               {"\u00a0", "'\\xa0'"},
               {"\u2028", "'\\u2028'"},
               {" ", "' '"},
               {"\U000E0001", "'\\U000e0001'"},
               {"\"", "'\"'"}};
  for (auto& c : cases) EXPECT_EQ(util::quoted_literal(c.in), c.out) << c.in;
}

TEST(Unicode, WhitespaceAndCodePoints) {
  EXPECT_EQ(util::strip_unicode_whitespace("\u00a0 A\u3000\n"), "A");
  EXPECT_EQ(util::single_code_point("Ж"), U'Ж');
  EXPECT_EQ(util::single_code_point("AB"), std::nullopt);
  EXPECT_EQ(util::single_code_point(""), std::nullopt);
  EXPECT_FALSE(util::is_valid_utf8("\xff"));
  EXPECT_FALSE(util::is_valid_utf8("\xed\xa0\x80"));  // a surrogate
}

// Closing the durable writes cannot be undone, so each case runs in a child
// process of its own. The child's exit code says what went wrong.
// A side task's work runs once, on its thread or on the caller's when the
// caller asks first (a busy machine leaves the thread waiting), and a task
// nobody asks for is dropped without running twice or hanging.
TEST(SideTask, TheWorkRunsOnceOnWhicheverThreadGetsToItFirst) {
  std::atomic<int> runs{0};
  for (int i = 0; i < 300; ++i) {
    util::SideTask<std::thread::id> task([&] {
      runs.fetch_add(1);
      return std::this_thread::get_id();
    });
    if (i % 2 == 0) std::this_thread::yield();
    EXPECT_EQ(task.get(), task.get());
  }
  EXPECT_EQ(runs.load(), 300);
  runs = 0;
  for (int i = 0; i < 100; ++i) util::SideTask<int> unasked([&] { return runs.fetch_add(1); });
  EXPECT_LE(runs.load(), 100);
}

TEST(DurableWriteDeathTest, ClosingWaitsForTheWritesUnderWayAndThenNoneBegins) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("durable-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_EXIT(
      {
        // A long write (a generation) under way when the process begins to end.
        std::mutex mutex;
        std::condition_variable cv;
        bool holding = false;
        bool release = false;
        std::thread generation([&] {
          util::DurableWrite write;
          std::unique_lock lock(mutex);
          holding = true;
          cv.notify_all();
          cv.wait(lock, [&] { return release; });
        });
        {
          std::unique_lock lock(mutex);
          cv.wait(lock, [&] { return holding; });
        }
        std::atomic<int> closed{-1};
        std::thread closing([&] { closed = util::close_durable_writes(std::chrono::seconds(30)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (closed != -1) ::_exit(1);  // returned while the write still ran
        // A file of that write, on a thread of its own, is still written.
        std::thread([&] { util::write_file_atomically(dir / "part", "part"); }).detach();
        for (int i = 0; i < 500 && !std::filesystem::exists(dir / "part"); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(dir / "part")) ::_exit(2);
        {
          std::lock_guard lock(mutex);
          release = true;
        }
        cv.notify_all();
        generation.join();
        closing.join();
        if (closed != 1) ::_exit(3);
        // With none under way, a file write asked for now never begins.
        std::thread([&] { util::write_file_atomically(dir / "late", "late"); }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::_exit(std::filesystem::exists(dir / "late") ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(dir);
}

TEST(DurableWriteDeathTest, ClosingGivesUpOnAWriteThatOutlastsTheBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> holding{false};
        std::thread([&] {
          util::DurableWrite write;
          holding = true;
          std::this_thread::sleep_for(std::chrono::hours(1));
        }).detach();
        while (!holding) std::this_thread::yield();
        ::_exit(util::close_durable_writes(std::chrono::milliseconds(50)) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The system's failures are named by what they mean, with the path and the
// system's own text beside the name.
TEST(FailureCode, FileFailuresAreNamedByTheirCause) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("kestrelle-codes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "plain";
  util::write_file_atomically(file, "x");

  auto code_of = [](auto fail) {
    try {
      fail();
    } catch (const std::exception& e) {
      return util::failure_code(e);
    }
    return util::FailureCode{"nothing thrown"};
  };
  // A write below a file: the folder part of the path is no folder.
  const auto write = code_of([&] { util::write_file_atomically(file / "out.otf", "x"); });
  EXPECT_EQ(write.code, "file_not_written");
  EXPECT_EQ(write.params["path"], (file / "out.otf").string());
  EXPECT_EQ(write.params["reason_code"], "system_not_folder");
  EXPECT_EQ(write.params["reason"], std::strerror(ENOTDIR));

  const auto folder = code_of([&] { fs::create_directories(file / "out"); });
  EXPECT_EQ(folder.code, "file_system_failed");
  EXPECT_EQ(folder.params["path"], (file / "out").string());
  EXPECT_EQ(folder.params["reason_code"], "system_not_folder");

  const auto missing = code_of([&] { util::read_regular_file(dir / "missing"); });
  EXPECT_EQ(missing.code, "file_not_read");
  EXPECT_EQ(missing.params["reason_code"], "system_not_found");
  EXPECT_EQ(code_of([&] { util::read_regular_file(dir); }).params["reason_code"],
            "system_is_folder");

  // Failures without a cause of this kind have no name.
  EXPECT_EQ(code_of([] { throw std::logic_error("internal"); }).code, "");
  // Error numbers the page has no words for keep the system's text alone.
  EXPECT_EQ(util::system_reason_code(ESTALE), "");
  fs::remove_all(dir);
}

}  // namespace
