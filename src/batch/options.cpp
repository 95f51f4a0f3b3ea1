/*
 * Turns the command line of uavbatch into a BatchOptions, or into an exit status whose reason is
 * already printed. CLI11 first checks each value by itself, with the two validators here for
 * counts and seconds. Checks written by hand then refuse options that do not go together, and copy
 * the optional values into the result only if they were given. Last come the paths: each file is
 * checked on disk and compared with those before it, so that no two options name the same file.
 * The first problem found ends the parse, so the order of the checks decides which message the
 * user sees.
 */
#include "batch/options.hpp"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "batch/flight_outputs.hpp"
#include "batch/output_file.hpp"

namespace uav {

namespace {

// The one status for every refusal: CLI11 has its own code for each kind of error, and they are
// all mapped to this one after the parse.
constexpr int kUsageError = 2;

// CLI11 checks values as text, before converting them; these give the
// messages a user can act on, and keep "1e3" or "-0" out of the counts.
// min: the least value allowed, named in the message for every value refused
// below it (a negative one too).
CLI::Validator whole_number(long min = 0) {
  // CLI11 takes an empty string as acceptance and any other as the error message. min is captured
  // by value because the validator is called during the parse, long after this function has
  // returned.
  return CLI::Validator(
      [min](std::string& text) -> std::string {
        const std::string expected = "expected a whole number >= " + std::to_string(min);
        // The empty text needs its own test: a search for a wrong character finds none in it and
        // would let it pass. Past this line there are only digits, so strtol has no sign, space or
        // trailing text to stop at and needs no end pointer.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
          return expected + ", got '" + text + "'";
        // strtol reports an overflow only through errno and does not reset it on success, so a
        // value left there by an earlier call would make a good number look too large.
        errno = 0;
        const long value = std::strtol(text.c_str(), nullptr, 10);
        if (errno == ERANGE) return "number too large: '" + text + "'";
        // With min 1, "0" gets through the digit test and is refused here, with the same message
        // as "abc" or "-3".
        if (value < min) return expected + ", got '" + text + "'";
        return {};
      },
      "");
}

// The same rule for every number: plain decimal digits, no sign, no spaces,
// no base prefix, no exponent; seconds may have a fraction after a point.
CLI::Validator seconds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // Split at the first point. "2" has none, so its fraction becomes "0" and passes; "2." and
        // ".5" leave one side empty and are refused; "1.2.3" leaves the fraction "2.3", refused
        // for its second point.
        const std::size_t point = text.find('.');
        const std::string whole = text.substr(0, point);
        const std::string fraction = point == std::string::npos ? "0" : text.substr(point + 1);
        const auto digits = [](const std::string& s) {
          return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!digits(whole) || !digits(fraction))
          return "expected a number of seconds >= 0 (digits, maybe a point and more digits), "
                 "got '" +
                 text + "'";
        // Digits alone can still exceed a double: a number of 400 digits becomes infinity, which
        // would be a limit that is never reached.
        if (!std::isfinite(std::strtod(text.c_str(), nullptr)))
          return "number too large: '" + text + "'";
        return {};
      },
      "");
}

}  // namespace

// Reports user errors through the returned status, not by an exception: 0 after --help,
// kUsageError after a refusal, with options unset in both cases. options is set only on the last
// line, once every check has passed.
ParsedOptions parse_batch_options(int argc, const char* const* argv, std::ostream& out,
                                  std::ostream& err) {
  CLI::App app{
      "Runs the planning search of uavplan on the same scenario, without a window, until a limit "
      "is reached or it is interrupted (SIGINT, SIGTERM). Every improving planning is printed as "
      "uavplan prints it; a summary goes to standard error at the end.",
      "uavbatch"};
  // CLI11 keeps references to the fields of o and to the locals below and writes into them during
  // the parse, so they must stay in place until it is over.
  BatchOptions o;
  // The limits are read into locals and reach o only if their option was given. That keeps
  // "--iterations 0", a limit of none, apart from no limit at all.
  long iterations = 0;
  double cpu_seconds = 0.0;
  long improvements = 0;
  // Neither number is marked as required, because --mission takes their place; the check after the
  // parse asks for them when it is absent. They stay text here, so no whole_number check applies
  // to them.
  auto* tasks_arg = app.add_option("N_TASKS", o.nb_tasks, "number of tasks")->type_name("INT");
  auto* machines_arg =
      app.add_option("N_MACHINES", o.nb_machines, "number of machines")->type_name("INT");
  long machines = 0;
  long precision = 0;
  auto* mission = app.add_option("--mission", o.mission_path,
                                 "plan the mission (JSON) or TSPLIB instance in FILE instead of "
                                 "a generated scenario")
                      ->type_name("FILE");
  auto* machines_opt =
      app.add_option("--machines", machines, "number of machines for a TSPLIB file (M >= 1)")
          ->type_name("M")
          ->check(whole_number(1));
  auto* precision_opt =
      app.add_option("--precision", precision,
                     "TSPLIB distances multiplied by P before rounding (default 1: TSPLIB's "
                     "integer distances)")
          ->type_name("P")
          ->check(whole_number(1));
  long endurance = 0;
  auto* endurance_opt =
      app.add_option("--endurance", endurance,
                     "every machine of a generated scenario or a TSPLIB file flies sorties of at "
                     "most S seconds (TSPLIB: its distance units), landing at its start between "
                     "two (a mission file gives each machine its own \"endurance\")")
          ->type_name("S")
          ->check(whole_number(1));
  auto* turnaround_opt =
      app.add_option("--turnaround", o.turnaround,
                     "with --endurance: time on the ground between two sorties (default 0)")
          ->type_name("S")
          ->check(whole_number());
  auto* export_mission =
      app.add_option("--export-mission", o.export_mission_path,
                     "write the scenario as a mission file with explicit durations (a generated "
                     "scenario, or the --mission resolved)")
          ->type_name("FILE");
  auto* geojson = app.add_option("--geojson", o.geojson_path,
                                 "write the best planning of a geographic mission as GeoJSON")
                      ->type_name("FILE");
  auto* flight_plans =
      app.add_option("--flight-plans", o.flight_plans_dir,
                     "write the best planning of a geographic mission as flight plans for "
                     "ground-control stations: DIR/MACHINE.plan and DIR/MACHINE.waypoints per "
                     "machine (DIR is created if missing)")
          ->type_name("DIR");
  auto* gpx = app.add_option("--gpx", o.gpx_path,
                             "write the best planning of a geographic mission as GPX 1.1 routes")
                  ->type_name("FILE");
  auto* kml =
      app.add_option("--kml", o.kml_path, "write the best planning of a geographic mission as KML")
          ->type_name("FILE");
  auto* it = app.add_option("--iterations", iterations, "stop after K iterations (K >= 0)")
                 ->type_name("K")
                 ->check(whole_number());
  auto* cpu = app.add_option("--cpu-seconds", cpu_seconds,
                             "stop once the search has used S seconds of processor time (S >= 0)")
                  ->type_name("S")
                  ->check(seconds());
  auto* imp =
      app.add_option("--improvements", improvements, "stop after J improving plannings (J >= 0)")
          ->type_name("J")
          ->check(whole_number());
  app.add_option("--strategy", o.strategy,
                 "classic: the search of uavplan (default); strong: ruin and recreate with "
                 "local search and annealing, seeded, with a lower bound")
      ->type_name("NAME")
      ->check(CLI::IsMember({"classic", "strong"}).description("{classic,strong}"));
  // The field is unsigned, but whole_number reads the text as a long, so the largest seed accepted
  // is the largest long.
  auto* seed = app.add_option("--seed", o.seed, "seed of the strong search (default 1)")
                   ->type_name("S")
                   ->check(whole_number());
  // Two checks: whole_number refuses text such as "1e1" or "+4" with its own message, and Range
  // adds the upper bound of 64.
  auto* threads = app.add_option("--threads", o.threads,
                                 "strong searches in threads: with at least three routes "
                                 "per thread each searches its own share of the routes, else "
                                 "each searches every route; they meet to share their best "
                                 "(1 to 64, default 1)")
                      ->type_name("T")
                      ->check(whole_number(1))
                      ->check(CLI::Range(1, 64));
#ifdef UAV_WITHOUT_MODEL_SOLVER
  // Without the model, "cp" and "cp-lns" are unknown names and fail in the parse. The solver is
  // then always search, so --warm-start is refused below in such a build.
  const std::map<std::string, SolverChoice> solvers = {{"search", SolverChoice::search}};
  const char* const solver_names = "{search}";
#else
  const std::map<std::string, SolverChoice> solvers = {
      {"search", SolverChoice::search}, {"cp", SolverChoice::cp}, {"cp-lns", SolverChoice::cp_lns}};
  const char* const solver_names = "{search,cp,cp-lns}";
#endif
  // The transformer swaps the name for its SolverChoice before the conversion, and refuses a name
  // that is not in the map.
  app.add_option("--solver", o.solver,
                 "search: the anytime search (default); cp: the constraint model's exact "
                 "branch-and-bound, which proves optimality when it ends; cp-lns: the constraint "
                 "model's large neighbourhood search. With cp and cp-lns, --iterations counts "
                 "search nodes")
      ->type_name("NAME")
      ->transform(CLI::CheckedTransformer(solvers).description(solver_names));
  long warm_start = 0;
  auto* warm = app.add_option("--warm-start", warm_start,
                              "with --solver cp or cp-lns: first run the strong search for I "
                              "iterations (seeded by --seed) and start the model from its best "
                              "planning, so that branch-and-bound begins with a tight bound")
                   ->type_name("I")
                   ->check(whole_number());
  auto* json =
      app.add_option("--json", o.json_path,
                     "write every improvement and a final summary, one JSON object per line")
          ->type_name("FILE");
  auto* svg = app.add_option("--svg", o.svg_path, "draw the best planning as an SVG picture")
                  ->type_name("FILE");
  auto* png = app.add_option("--png", o.png_path, "draw the best planning as a PNG picture")
                  ->type_name("FILE");
  app.footer(
      "Limits combine: the first one reached stops the run. Without any, the run goes on until "
      "it is interrupted; the files are written in every case.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help arrives here as an exception too. exit prints the help on out or the error on err,
    // and returns 0 only when nothing went wrong.
    const int status = app.exit(e, out, err);
    return ParsedOptions{std::nullopt, status == 0 ? 0 : kUsageError};
  }
  // These checks ask whether an option was given, not what its value is: "--warm-start 0" with the
  // search solver is refused as well, and so is "--threads 1" with the classic strategy.
  if (warm->count() > 0) {
    if (o.solver == SolverChoice::search) {
      err << "uavbatch: --warm-start needs --solver cp or cp-lns\n";
      return ParsedOptions{std::nullopt, kUsageError};
    }
    o.warm_start = warm_start;
  }
  if (threads->count() > 0 && o.strategy != "strong") {
    err << "uavbatch: --threads needs --strategy strong\n";
    return ParsedOptions{std::nullopt, kUsageError};
  }
  // The seed feeds the strong search, which runs either as the strategy or as the warm start. A
  // warm start that gets this far is known to have a model solver, from the check above.
  if (seed->count() > 0 && o.strategy != "strong" && warm->count() == 0) {
    err << "uavbatch: --seed needs --strategy strong or --warm-start\n";
    return ParsedOptions{std::nullopt, kUsageError};
  }
  // As --threads needs the strong strategy, this also keeps --threads away from the model solvers.
  if (o.strategy == "strong" && o.solver != SolverChoice::search) {
    err << "uavbatch: --strategy strong needs --solver search\n";
    return ParsedOptions{std::nullopt, kUsageError};
  }
  const auto usage = [&](const std::string& reason) {
    err << "uavbatch: " << reason << "\n";
    return ParsedOptions{std::nullopt, kUsageError};
  };
  // An empty mission_path means a generated scenario to the rest of the program, so an empty name
  // given to --mission must be refused, not passed on. Testing N_TASKS alone is enough: positional
  // arguments fill in order, so N_MACHINES cannot be there without it.
  if (mission->count() > 0) {
    if (o.mission_path.empty()) return usage("--mission: empty file name");
    if (tasks_arg->count() > 0) return usage("--mission replaces N_TASKS and N_MACHINES");
  } else {
    if (tasks_arg->count() == 0 || machines_arg->count() == 0)
      return usage("N_TASKS and N_MACHINES are required (or --mission FILE); see --help");
    if (machines_opt->count() > 0) return usage("--machines is for --mission files");
    if (precision_opt->count() > 0) return usage("--precision is for --mission files");
    if (geojson->count() > 0) return usage("--geojson is for --mission files");
    for (const CLI::Option* option : {flight_plans, gpx, kml})
      if (option->count() > 0) return usage(option->get_name() + " is for --mission files");
  }
  if (turnaround_opt->count() > 0 && endurance_opt->count() == 0)
    return usage("--turnaround needs --endurance");
  if (endurance_opt->count() > 0) o.endurance = endurance;
  if (machines_opt->count() > 0) {
    // The bound comes before the cast: 3000000000 fits a 64-bit long but not an int, and would
    // change its value in the conversion.
    if (machines > 1000000) return usage("--machines: too many machines");
    o.machines = static_cast<int>(machines);
  }
  if (precision_opt->count() > 0) {
    if (precision < 1) return usage("--precision: expected a whole number >= 1");
    o.precision = precision;
  }
  if (it->count() > 0) o.limits.iterations = iterations;
  if (cpu->count() > 0) o.limits.cpu_seconds = cpu_seconds;
  if (imp->count() > 0) o.limits.improvements = improvements;

  // --mission must stay last: it is compared with the targets collected so far, and by then they
  // hold every output file. The pointers lead into o, so o may be moved only after this loop.
  const std::vector<std::pair<const CLI::Option*, const std::string*>> outputs = {
      {json, &o.json_path},       {svg, &o.svg_path},
      {png, &o.png_path},         {export_mission, &o.export_mission_path},
      {geojson, &o.geojson_path}, {gpx, &o.gpx_path},
      {kml, &o.kml_path},         {mission, &o.mission_path}};
  std::vector<std::pair<std::string, OutputTarget>> targets;
  for (const auto& [option, path] : outputs) {
    // Tests the count, not the path: an empty name given to --json goes on to check_output_path,
    // which refuses it.
    if (option->count() == 0) continue;
    const std::string name = option->get_name();
    if (*path == "-") {
      err << "uavbatch: " << name
          << ": '-' is not standard output here: standard output carries the improvement lines "
             "(write ./- for a file named -)\n";
      return ParsedOptions{std::nullopt, kUsageError};
    }
    if (option == mission) {
      // Read, not written: only kept apart from the outputs (its own errors
      // are the loader's, with the file's name).
      struct stat st {};
      // stat follows symbolic links, so the device and inode are those of the file really read. If
      // it fails there is nothing to protect, and the loader reports the missing file.
      if (stat(path->c_str(), &st) != 0) continue;
      OutputTarget input;
      input.path = *path;
      input.exists = true;
      input.device = st.st_dev;
      input.inode = st.st_ino;
      for (const auto& [other, earlier] : targets) {
        // Both sides exist in a match, so the comparison is by device and inode: a hard link or
        // another spelling of the mission's path is caught. An output that does not exist yet
        // never matches.
        if (same_file(earlier, input)) {
          err << "uavbatch: " << other << " would overwrite the --mission file ('" << earlier.path
              << "' and '" << *path << "')\n";
          return ParsedOptions{std::nullopt, kUsageError};
        }
      }
      continue;
    }
    try {
      OutputTarget target = check_output_path(*path);
      for (const auto& [other, earlier] : targets) {
        // Compared with every earlier target. "out.json" and "./out.json" count as the same file
        // even before it exists, since their resolved folder and their name agree.
        if (same_file(earlier, target)) {
          err << "uavbatch: " << other << " and " << name << " name the same file ('"
              << earlier.path << "' and '" << *path << "')\n";
          return ParsedOptions{std::nullopt, kUsageError};
        }
      }
      targets.emplace_back(name, std::move(target));
    } catch (const std::runtime_error& e) {
      err << "uavbatch: " << name << ": " << e.what() << "\n";
      return ParsedOptions{std::nullopt, kUsageError};
    }
  }
  // A folder, not a file, so it has its own check and takes no part in the comparison above.
  if (flight_plans->count() > 0) {
    try {
      check_output_directory(o.flight_plans_dir);
    } catch (const std::runtime_error& e) {
      return usage("--flight-plans: " + std::string(e.what()));
    }
  }
  return ParsedOptions{std::move(o), 0};
}

}  // namespace uav
