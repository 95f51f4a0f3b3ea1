/*
 * Runs parse_batch_options on argument lists and checks the options, the exit status and the text
 * on both streams. The tests go through parse(), which stands in for main by adding the program
 * name and capturing the output. A successful parse yields options; help and errors yield none and
 * differ by exit status, 0 against 2. Tests of output paths work in a temporary directory and also
 * check that parsing neither creates nor changes files there.
 */
#include "batch/options.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace uav {
namespace {

// parsed.options is empty when the program should stop, and parsed.exit_status then says with
// which status.
struct Outcome {
  ParsedOptions parsed;
  std::string out;
  std::string err;
};

Outcome parse(std::vector<std::string> args) {
  // The name goes in before the pointers are taken, since inserting moves the strings and would
  // leave earlier c_str() pointers dangling. args outlives the call, so argv stays valid during
  // parsing.
  args.insert(args.begin(), "uavbatch");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  ParsedOptions parsed = parse_batch_options(static_cast<int>(argv.size()), argv.data(), out, err);
  return Outcome{std::move(parsed), out.str(), err.str()};
}

TEST(BatchOptions, NumbersLimitsAndFiles) {
  testing::TempDir dir;
  // Covers both ways of giving a value: as the next argument, and joined with an equals sign as in
  // --improvements=7.
  const Outcome o =
      parse({"40", "4", "--iterations", "500", "--cpu-seconds", "2.5", "--improvements=7", "--json",
             dir.file("r.json"), "--svg", dir.file("r.svg"), "--png", dir.file("r.png")});
  ASSERT_TRUE(o.parsed.options) << o.err;
  const BatchOptions& b = *o.parsed.options;
  EXPECT_EQ(b.nb_tasks, "40");
  EXPECT_EQ(b.nb_machines, "4");
  EXPECT_EQ(b.limits.iterations, 500);
  EXPECT_EQ(b.limits.cpu_seconds, 2.5);
  EXPECT_EQ(b.limits.improvements, 7);
  EXPECT_EQ(b.json_path, dir.file("r.json"));
  EXPECT_EQ(b.svg_path, dir.file("r.svg"));
  EXPECT_EQ(b.png_path, dir.file("r.png"));
  // Checking the paths leaves nothing behind.
  EXPECT_TRUE(dir.entries().empty());
}

TEST(BatchOptions, StrategySeedAndThreads) {
  const Outcome classic = parse({"40", "4"});
  ASSERT_TRUE(classic.parsed.options);
  EXPECT_EQ(classic.parsed.options->strategy, "classic");
  const Outcome strong =
      parse({"40", "4", "--strategy", "strong", "--seed", "12345678901", "--threads", "2"});
  ASSERT_TRUE(strong.parsed.options) << strong.err;
  EXPECT_EQ(strong.parsed.options->strategy, "strong");
  // The seed is larger than 4294967295, so it would not survive being stored in 32 bits.
  EXPECT_EQ(strong.parsed.options->seed, 12345678901u);
  EXPECT_EQ(strong.parsed.options->threads, 2);
}

TEST(BatchOptions, NoLimitMeansUnbounded) {
  // The positional numbers are kept as text, and -3 must be taken as the second of them, not as an
  // unknown option.
  const Outcome o = parse({"0x10", "-3"});
  ASSERT_TRUE(o.parsed.options) << o.err;
  // The numbers are converted later, as uavplan converts them.
  EXPECT_EQ(o.parsed.options->nb_tasks, "0x10");
  EXPECT_EQ(o.parsed.options->nb_machines, "-3");
  // An unset limit is distinct from a limit of 0, which the next test covers.
  EXPECT_FALSE(o.parsed.options->limits.iterations);
  EXPECT_FALSE(o.parsed.options->limits.cpu_seconds);
  EXPECT_FALSE(o.parsed.options->limits.improvements);
}

TEST(BatchOptions, ZeroLimitsAreAccepted) {
  const Outcome o =
      parse({"5", "2", "--iterations", "0", "--cpu-seconds", "0", "--improvements", "0"});
  ASSERT_TRUE(o.parsed.options) << o.err;
  // An empty optional does not compare equal to 0, so these checks also prove that the limits are
  // set.
  EXPECT_EQ(o.parsed.options->limits.iterations, 0);
  EXPECT_EQ(o.parsed.options->limits.cpu_seconds, 0.0);
  EXPECT_EQ(o.parsed.options->limits.improvements, 0);
}

TEST(BatchOptions, StrictNumbersThatPass) {
  // Leading zeros do not mean octal: 007 is 7 seconds. Trailing zeros in a fraction are allowed
  // too.
  for (const char* text : {"0", "3", "0.25", "12.000", "007"}) {
    const Outcome o = parse({"5", "2", "--cpu-seconds", text});
    ASSERT_TRUE(o.parsed.options) << text << ": " << o.err;
    EXPECT_EQ(o.parsed.options->limits.cpu_seconds, std::stod(text));
  }
}

// Only regular files are replaced; symbolic links are followed to what they
// name, and two options may not name one file under two spellings.
TEST(BatchOptions, OutputsMustBeDistinctRegularFiles) {
  testing::TempDir dir;
  testing::write_text(dir.file("x.json"), "old");
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  // Zeroed, so the path copied in below is followed by a terminating zero; the strict size check
  // leaves room for it.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.file("sock");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what creates the socket's entry in the directory.
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("null-link").c_str()), 0);
  // A relative target is resolved from the directory that holds the link, so this one names the
  // x.json beside it.
  ASSERT_EQ(symlink("x.json", dir.file("x-link").c_str()), 0);
  // A hard link has no target to follow: both names are equal entries for one file, and only the
  // file's identity shows that they match.
  ASSERT_EQ(link(dir.file("x.json").c_str(), dir.file("x-hard").c_str()), 0);
  // new.png does not exist yet, so the link dangles; it must be accepted alone but clash with
  // new.png itself.
  ASSERT_EQ(symlink("new.png", dir.file("new-link").c_str()), 0);
  // The two links name each other, so following them never reaches a file.
  ASSERT_EQ(symlink("loop-b", dir.file("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir.file("loop-b").c_str()), 0);
  // The directory's own name allows a detour: ../<here>/n.json leaves the directory and comes back
  // to the same n.json.
  const std::string here = dir.path().filename().string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The first five cases fail on what a single path leads to, the other five on two paths that
  // meet. In the last two the common file does not exist, so the clash cannot be found by
  // comparing existing files.
  const std::vector<Case> cases = {
      {{"--svg", "/dev/null"}, "character device"},
      {{"--png", dir.file("null-link")}, "character device"},
      {{"--json", dir.file("fifo")}, "named pipe"},
      {{"--svg", dir.file("sock")}, "socket"},
      {{"--json", dir.file("loop-a")}, "symbolic links"},
      {{"--json", dir.file("x.json"), "--png", dir.path().string() + "/./x.json"}, "same file"},
      {{"--json", dir.file("x.json"), "--png", dir.file("x-link")}, "same file"},
      {{"--json", dir.file("x.json"), "--png", dir.file("x-hard")}, "same file"},
      {{"--json", dir.file("new.png"), "--png", dir.file("new-link")}, "same file"},
      {{"--json", dir.file("n.json"), "--svg", dir.file("../" + here + "/n.json")}, "same file"},
  };
  for (const Case& c : cases) {
    // Valid task and machine counts come first, so that only the output options can be at fault.
    std::vector<std::string> args = {"4", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const auto& a : args) shown += " '" + a + "'";
    const Outcome o = parse(args);
    EXPECT_FALSE(o.parsed.options) << shown;
    EXPECT_EQ(o.parsed.exit_status, 2) << shown;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << shown << "\n" << o.err;
  }
  close(sock);
  // A link to a regular file, or to a file still to be made, is fine.
  const Outcome ok = parse({"4", "2", "--json", dir.file("x-link"), "--png", dir.file("new-link")});
  EXPECT_TRUE(ok.parsed.options) << ok.err;
  EXPECT_EQ(testing::read_text(dir.file("x.json")), "old");
  // Had an output replaced the device, the path would now lead to a regular file.
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(BatchOptions, HelpExitsWithZero) {
  const Outcome o = parse({"--help"});
  // Help yields no options, just as an error does; only the status 0 and the text on standard
  // output set it apart.
  EXPECT_FALSE(o.parsed.options);
  EXPECT_EQ(o.parsed.exit_status, 0);
  for (const char* word : {"N_TASKS", "N_MACHINES", "--iterations", "--cpu-seconds",
                           "--improvements", "--json", "--svg", "--png"})
    EXPECT_NE(o.out.find(word), std::string::npos) << word;
}

TEST(BatchOptions, BadOptionsAndValuesExitWithTwo) {
  testing::TempDir dir;
  // plain is a file used as if it were a directory in plain/r.png, and sub is a directory given as
  // an output file.
  testing::write_text(dir.file("plain"), "x");
  std::filesystem::create_directory(dir.path() / "sub");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of the error
  };
  // Each message is a fragment that ties the failure to its cause, so a case cannot pass on an
  // unrelated error. Some cases turn on form and not on value: -0 equals zero but has a sign, and
  // 5. lacks digits after the point. Others turn on size: 400 nines are well formed but exceed the
  // largest double, about 1.8e308. The thread cases 0 and 65 lie outside the accepted range.
  const std::vector<Case> cases = {
      {{"40", "4", "--iterations", "-1"}, "--iterations"},
      {{"40", "4", "--iterations", "ten"}, "whole number"},
      {{"40", "4", "--iterations", "1e3"}, "whole number"},
      {{"40", "4", "--iterations", "99999999999999999999999"}, "too large"},
      {{"40", "4", "--improvements", "2.5"}, "--improvements"},
      {{"40", "4", "--cpu-seconds", "-0.5"}, "--cpu-seconds"},
      {{"40", "4", "--cpu-seconds", "-0"}, "--cpu-seconds"},
      {{"40", "4", "--cpu-seconds", "nan"}, "seconds"},
      {{"40", "4", "--cpu-seconds", "inf"}, "seconds"},
      {{"40", "4", "--cpu-seconds", "2s"}, "seconds"},
      // One rule for every number: digits only (and a fraction for seconds).
      {{"40", "4", "--cpu-seconds", " 1"}, "seconds"},
      {{"40", "4", "--cpu-seconds", "1 "}, "seconds"},
      {{"40", "4", "--cpu-seconds", "0x10"}, "seconds"},
      {{"40", "4", "--cpu-seconds", "1e3"}, "seconds"},
      {{"40", "4", "--cpu-seconds", "+1"}, "seconds"},
      {{"40", "4", "--cpu-seconds", ".5"}, "seconds"},
      {{"40", "4", "--cpu-seconds", "5."}, "seconds"},
      {{"40", "4", "--cpu-seconds", std::string(400, '9')}, "too large"},
      {{"40", "4", "--iterations", " 1"}, "whole number"},
      {{"40", "4", "--improvements", "0x10"}, "whole number"},
      {{"40", "4", "--iterations"}, "--iterations"},
      {{"40", "4", "--colour", "red"}, "--colour"},
      {{"40"}, "N_MACHINES"},
      {{}, "N_TASKS"},
      {{"40", "4", "5"}, "5"},
      {{"40", "4", "--json", dir.file("missing/r.json")}, "missing"},
      {{"40", "4", "--png", dir.file("plain/r.png")}, "plain"},
      {{"40", "4", "--svg", dir.file("sub")}, "directory"},
      {{"40", "4", "--svg", dir.file("sub") + "/"}, "directory"},
      {{"40", "4", "--json", ""}, "empty"},
      {{"40", "4", "--svg", dir.file("a"), "--png", dir.file("a")}, "same file"},
      {{"40", "4", "--strategy", "fast"}, "--strategy"},
      {{"40", "4", "--seed", "3"}, "needs --strategy strong"},
      {{"40", "4", "--strategy", "classic", "--threads", "2"}, "needs --strategy strong"},
      {{"40", "4", "--strategy", "strong", "--seed", "-1"}, "whole number"},
      {{"40", "4", "--strategy", "strong", "--threads", "0"}, "--threads"},
      {{"40", "4", "--strategy", "strong", "--threads", "65"}, "--threads"},
      {{"40", "4", "--warm-start", "100"}, "--warm-start needs --solver cp or cp-lns"},
      {{"40", "4", "--solver", "cp", "--warm-start", "-1"}, "whole number"},
      {{"40", "4", "--solver", "cp", "--threads", "2"}, "--threads needs --strategy strong"},
      // Counts of at least one say so, for a negative count as for 0.
      {{"--mission", "m.tsp", "--machines", "-1"}, "--machines: expected a whole number >= 1"},
      {{"--mission", "m.tsp", "--machines", "0"}, "--machines: expected a whole number >= 1"},
      {{"--mission", "m.tsp", "--precision", "-1"}, "--precision: expected a whole number >= 1"},
      {{"--mission", "m.tsp", "--precision", "0"}, "--precision: expected a whole number >= 1"},
      {{"40", "4", "--strategy", "strong", "--threads", "-1"}, "expected a whole number >= 1"},
      {{"--mission", ""}, "--mission: empty"},
      // Standard output carries the improvement lines.
      {{"40", "4", "--json", "-"}, "standard output"},
      {{"40", "4", "--png", "-"}, "standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string shown;
    for (const auto& a : c.args) shown += " '" + a + "'";
    const Outcome o = parse(c.args);
    EXPECT_FALSE(o.parsed.options) << shown;
    EXPECT_EQ(o.parsed.exit_status, 2) << shown;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << shown << "\n" << o.err;
    // Errors go to the error stream only, leaving standard output empty.
    EXPECT_TRUE(o.out.empty()) << shown;
  }
  // No rejected command made its output: neither a nor the directory missing has appeared.
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"plain", "sub"}));
  EXPECT_EQ(testing::read_text(dir.file("plain")), "x");
}

}  // namespace
}  // namespace uav
