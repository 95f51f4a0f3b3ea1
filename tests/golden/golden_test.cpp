// What the programs print and draw, recorded in data files next to this test
// (cases.txt lists the runs) and compared run for run: the improvement lines
// of uavbatch, the results of uavcp on small scenarios, and the pixels of the
// PNG of uavbatch and of the window for the same planning.
//
// UAV_GOLDEN_UPDATE=1 rewrites the data files from the programs as they are
// (scripts/golden-update); do that only for a change of behaviour that is
// meant, and say so in the commit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/picture.hpp"
#include "draw/painter.hpp"
#include "draw_x11/x11_canvas.hpp"
#include "scenario/scenario.hpp"
#include "support/png_image.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "support/window_pixels.hpp"
#include "utils/rng.hpp"

namespace uav {
namespace {

using testing::lines_of;
using testing::read_text;

struct Case {
  std::string program;            // uavbatch, uavcp or picture
  std::vector<std::string> args;  // tasks, machines, then iterations or flags
  std::string file;               // the data file, in the folder of this test
};

std::string data_path(const std::string& name) {
  return std::string(GOLDEN_DIR) + "/" + name;
}

bool updating() {
  const char* v = std::getenv("UAV_GOLDEN_UPDATE");
  return v != nullptr && std::string(v) == "1";
}

std::vector<Case> cases_of(const std::string& program) {
  std::vector<Case> cases;
  for (const std::string& line : lines_of(read_text(data_path("cases.txt")))) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    Case c;
    in >> c.program;
    c.file = c.program;
    for (std::string a; in >> a;) {
      c.args.push_back(a);
      c.file += "-" + (a[0] == '-' ? a.substr(1) : a);
    }
    c.file += ".txt";
    if (c.program == program) cases.push_back(std::move(c));
  }
  EXPECT_FALSE(cases.empty()) << "no " << program << " case in cases.txt";
  return cases;
}

// The lines of a run without what changes from run to run: the processor
// time at the head of each report line, and uavcp's closing "end: ... s".
std::string without_times(const std::string& out) {
  static const std::regex report(R"(^[0-9]+\.[0-9]{2}\t(.*)$)");
  static const std::regex end(R"(^end: [0-9]+\.[0-9] s$)");
  std::string kept;
  for (const std::string& line : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(line, m, report))
      kept += m[1].str() + "\n";
    else if (!std::regex_match(line, end))
      kept += line + "\n";
  }
  return kept;
}

// Compares with the data file, or rewrites it when updating.
void expect_recorded(const Case& c, const std::string& actual) {
  const std::string path = data_path(c.file);
  if (updating()) {
    testing::write_text(path, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing (scripts/golden-update)";
  const std::vector<std::string> want = lines_of(read_text(path));
  const std::vector<std::string> got = lines_of(actual);
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  EXPECT_TRUE(i == want.size() && i == got.size())
      << c.file << ": " << got.size() << " lines, " << want.size()
      << " recorded; first difference at line " << i + 1
      << ":\n  got:      " << (i < got.size() ? got[i] : "(none)")
      << "\n  recorded: " << (i < want.size() ? want[i] : "(none)");
}

std::vector<std::string> command(const char* path, const Case& c) {
  std::vector<std::string> argv{path, c.args.at(0), c.args.at(1)};
  argv.insert(argv.end(), c.args.begin() + 2, c.args.end());
  return argv;
}

bool have_display() {
  return std::getenv("DISPLAY") != nullptr;
}

TEST(Golden, UavbatchImprovementLines) {
  for (const Case& c : cases_of("uavbatch")) {
    std::vector<std::string> argv{UAVBATCH_PATH, c.args.at(0), c.args.at(1), "--iterations",
                                  c.args.at(2)};
    const auto r = testing::run_process(argv, 120.0);
    ASSERT_EQ(r.exit_code, 0) << c.file << ": " << r.err;
    expect_recorded(c, without_times(r.out));
  }
}

TEST(Golden, UavcpResults) {
  if (!have_display()) GTEST_SKIP() << "uavcp draws: needs an X display (scripts/test starts Xvfb)";
  for (const Case& c : cases_of("uavcp")) {
    const auto r = testing::run_process(command(UAVCP_PATH, c), 300.0);
    ASSERT_EQ(r.exit_code, 0) << c.file << ": " << r.err;
    ASSERT_TRUE(std::regex_search(r.out, std::regex("(^|\n)end: [0-9]+\\.[0-9] s\n$"))) << r.out;
    expect_recorded(c, without_times(r.out));
  }
}

// FNV-1a over the 0xRRGGBB values of a picture, row by row.
std::uint64_t fingerprint(const std::vector<unsigned>& pixels) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned p : pixels) {
    for (int shift = 0; shift < 32; shift += 8) {
      h ^= (p >> shift) & 0xFFU;
      h *= 1099511628211ULL;
    }
  }
  return h;
}

std::string hex(std::uint64_t h) {
  std::ostringstream s;
  s << std::hex << h;
  return s.str();
}

// The best planning of a uavbatch run (from its JSON summary) in its PNG
// (the drawing area below the title band) and in the window (its pixels and
// those of its background pixmap, which repaints it).
TEST(Golden, PicturesOfTheBestPlanning) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  for (const Case& c : cases_of("picture")) {
    const testing::TempDir dir;
    const std::string json = dir.file("run.json");
    const std::string png = dir.file("run.png");
    const auto r = testing::run_process({UAVBATCH_PATH, c.args.at(0), c.args.at(1), "--iterations",
                                         c.args.at(2), "--json", json, "--png", png},
                                        120.0);
    ASSERT_EQ(r.exit_code, 0) << c.file << ": " << r.err;
    const std::vector<std::string> records = lines_of(read_text(json));
    ASSERT_FALSE(records.empty()) << c.file;
    const nlohmann::json summary = nlohmann::json::parse(records.back());
    ASSERT_EQ(summary.at("type"), "summary");
    const auto plans = summary.at("routes").get<Plans>();

    const testing::PngImage image(png);
    ASSERT_TRUE(image.ok()) << c.file;
    ASSERT_GE(image.height(), kTitleBand + 600);
    ASSERT_EQ(image.width(), 600);
    std::vector<unsigned> area;
    for (int y = kTitleBand; y < kTitleBand + 600; ++y)
      for (int x = 0; x < 600; ++x) area.push_back(image.at(x, y));

    Rng rng;
    const Scenario sc = Scenario::generate(std::stoi(c.args.at(0)), std::stoi(c.args.at(1)), rng);
    auto owned = std::make_unique<X11Canvas>();
    X11Canvas& canvas = *owned;
    Painter painter(sc, std::move(owned), /*wait=*/false);
    painter.draw_planning(plans);
    const std::vector<unsigned> window =
        testing::drawable_pixels(canvas.connection(), canvas.window(), 600, 600);
    const std::vector<unsigned> pixmap =
        testing::drawable_pixels(canvas.connection(), canvas.pixmap(), 600, 600);
    ASSERT_EQ(pixmap.size(), 600U * 600U) << "the pixel checks expect a 24-bit TrueColor screen";

    const std::string got = "png " + hex(fingerprint(area)) + "\nwindow " +
                            hex(fingerprint(window)) + "\npixmap " + hex(fingerprint(pixmap)) +
                            "\n";
    expect_recorded(c, got);
  }
}

}  // namespace
}  // namespace uav
