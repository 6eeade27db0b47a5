// The intake on several threads writes what it writes on one: the same
// products, debug files, console, standard error and exit status. The
// watershed has stations whose files overlap across downloads (the first
// reading of an hour must win), lines passed over (more than the debug file
// lists), readings without a level, a missing, an empty and a garbage file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "Utilities/csv_intake.hpp"
#include "tests/Utilities/intake_transcript.hpp"
#include "tests/Utilities/watershed.hpp"
#include "tests/common/forced_threads.hpp"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::day;
using testing::RunResult;
using testing::Watershed;

constexpr int kStations = 7;
constexpr int kDownloads = 4;

std::string station_id(int s) { return "02GA0" + std::to_string(10 + s); }

// Download d (1..4, folder 2020010<d+1>) holds two days of readings every 20
// minutes ending on its own date: each hour is in two downloads, with a
// level that tells which download it came from.
std::string station_file(int s, int d) {
  std::string text = testing::kProviderHeading;
  char line[128];
  for (int day_of = d; day_of <= d + 1; ++day_of) {
    for (int h = 0; h < 24; ++h) {
      for (int m = 0; m < 60; m += 20) {
        const bool no_level = (h + s + m) % 17 == 0;
        std::snprintf(line, sizeof line, "%s,2020-01-%02dT%02d:%02d:00-05:00,%s,,,1,,,,\n",
                      station_id(s).c_str(), day_of, h, m,
                      no_level ? "" : std::to_string(s * 100 + d * 10 + m / 20).c_str());
        text += line;
        if ((h * 3 + s + d) % 29 == 0) text += "garbage line " + std::to_string(h) + "\n";
        if ((h + d) % 31 == 0) text += "\n";  // a blank line is no fault
      }
    }
  }
  if (s == 2 && d == 3) {
    for (int i = 0; i < 25; ++i) text += station_id(s) + ",2020-01-xx\n";  // more than listed
  }
  text += station_id(s) + ",2019-12-31T23:00:00-05:00,1.0,,,1,,,,\n";  // outside the year
  return text;
}

// basins/w with the stations and downloads above; runs on 5 January 2020.
testing::WatershedPreset threaded() {
  testing::WatershedPreset p;
  p.basin = "basins/w";
  p.now = day(2020, 1, 5);
  std::string entries;
  for (int d = 1; d <= kDownloads; ++d) {
    entries += "..\\..\\wsc\\2020010" + std::to_string(d + 1) + "\\ON_\n";
  }
  std::string list;
  for (int s = 1; s <= kStations; ++s) {
    list += "-80." + std::to_string(s) + " 43.3 " + station_id(s) + "\n";
  }
  p.in_basin = {{"2020_level.cfg", testing::config(entries, "level\\20200105_lvl.tb0")},
                {"level_station_list.xyz", list}};
  p.folders = {"level", "debug"};
  for (int d = 1; d <= kDownloads; ++d) {
    for (int s = 1; s <= kStations; ++s) {
      if (s == 3 && d == 2) continue;  // missing
      std::string text = station_file(s, d);
      if (s == 4 && d == 3) text.clear();                                    // empty
      if (s == 5 && d == 1) text = "<html><body>Not found</body></html>\n";  // garbage
      p.files.emplace_back(
          "wsc/2020010" + std::to_string(d + 1) + "/ON_" + station_id(s) + "_daily_hydrometric.csv",
          text);
    }
  }
  return p;
}

// Every file the run wrote or kept in its working folder, with its content.
std::map<std::string, std::string> outputs(const Watershed& w) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(w.dir())) {
    if (e.is_directory()) continue;
    files[fs::relative(e.path(), w.top()).generic_string()] =
        w.read_bytes(fs::relative(e.path(), w.dir()).generic_string());
  }
  return files;
}

TEST(ThreadedIntake, WritesWhatOneThreadWrites) {
  Watershed one_scene(threaded());
  RunResult one;
  {
    testing::ForcedThreads forced(1);
    one = one_scene.run({"2020_level.cfg"});
  }
  const auto one_files = outputs(one_scene);
  ASSERT_EQ(one.status, 0) << one.errors;
  // The scene has what it is about: lines passed over and listed, files
  // missing, empty and garbage, readings of every station.
  ASSERT_TRUE(one_files.count("basins/w/level/20200105_lvl.tb0"));
  ASSERT_NE(one_files.at("basins/w/debug/wsc_problems reading.txt").find("more lines passed over"),
            std::string::npos);
  ASSERT_NE(one.errors.find("empty file(s)"), std::string::npos) << one.errors;
  ASSERT_NE(one.errors.find("file(s) that are not the provider's"), std::string::npos);

  for (const int threads : {2, 3, 8}) {
    Watershed scene(threaded());
    testing::ForcedThreads forced(threads);
    const RunResult many = scene.run({"2020_level.cfg"});
    EXPECT_EQ(many.status, one.status) << threads;
    EXPECT_EQ(many.console, one.console) << threads;
    EXPECT_EQ(many.errors, one.errors) << threads;
    const auto files = outputs(scene);
    ASSERT_EQ(files.size(), one_files.size()) << threads;
    for (const auto& [name, bytes] : one_files) {
      ASSERT_TRUE(files.count(name)) << name;
      EXPECT_TRUE(files.at(name) == bytes) << name << " on " << threads << " threads";
    }
  }
}

// Read on the feed's threads and replayed, each file tells what reading it
// directly tells, station names included. The lines take the general
// reading (a quoted station, in either case), which leaves the station's
// text in the thread's scratch buffer: the next line overwrites it long
// before the file's events are replayed, a longer line moves it.
TEST(ThreadedIntake, ReplaysWhatEachFileTold) {
  constexpr int kFeedStations = 4, kFeedDownloads = 4;
  testing::Watershed w;
  const auto id = [](int s) { return "02GB00" + std::to_string(s); };
  const auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const auto name = [&](int d, int s) {
    return "wsc/" + std::to_string(d) + "/ON_" + id(s) + "_daily_hydrometric.csv";
  };
  for (int d = 1; d <= kFeedDownloads; ++d) {
    for (int s = 1; s <= kFeedStations; ++s) {
      std::string text = testing::kProviderHeading;
      for (int h = d; h < d + 6; ++h) {
        // '02gb001', '02GB001   ', ...: the station as read differs from line to line.
        text += '\'';
        text += h % 2 == 1 ? lower(id(s)) : id(s);
        if (h % 3 == 0) text.append(static_cast<std::size_t>(h), ' ');
        char rest[64];
        std::snprintf(rest, sizeof rest, "',2020-01-02T%02d:05:00-05:00,%d.5,,,1,,,,\n", h,
                      s * 10 + d);
        text += rest;
      }
      text += "garbage " + std::string(static_cast<std::size_t>(40 * d), 'x') + "\n";
      w.write(name(d, s), text);
    }
  }
  const auto setup = [&](RunState& state) {
    state.year_run = 2020;
    state.hours_to_write = 48;
    state.step_hours = 1;
    state.station_count = kFeedStations;
    allocate_tables(state, kFeedStations);
    for (int s = 1; s <= kFeedStations; ++s)
      state.station_ids[static_cast<std::size_t>(s - 1)] = id(s);
    state.download_count = kFeedDownloads;
    for (int d = 1; d <= kFeedDownloads; ++d)
      state.entries.push_back(w.path("wsc/" + std::to_string(d)).string() + "/ON_");
  };

  // Directly: each file in the intake's order, through one scratch buffer.
  RunState direct;
  setup(direct);
  init_hourly_series(direct);
  testing::IntakeTranscript told;
  std::string scratch;
  for (int d = 1; d <= kFeedDownloads; ++d) {
    for (int s = 1; s <= kFeedStations; ++s) {
      read_station_file(StationCells(direct, s), told, d, name(d, s), w.read_bytes(name(d, s)),
                        scratch);
    }
  }
  const std::string lower_name = "[" + lower(id(1)) + "]";
  ASSERT_NE(told.text.find(lower_name), std::string::npos) << told.text;

  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    RunState state;
    setup(state);
    testing::IntakeTranscript replayed;
    testing::ForcedThreads forced(threads);
    RunConsole console;
    read_csv_files(state, console, replayed);
    EXPECT_EQ(replayed.text, told.text);
  }
}

}  // namespace
}  // namespace quellix
