#pragma once
// What uavbatch does once its options are read.

#include "batch/options.hpp"

namespace uav {

// A file or the improvement lines could not be written.
inline constexpr int kFailureStatus = 2;
// The solver stopped before its first planning: no output file was touched.
inline constexpr int kNoPlanningStatus = 3;

// Builds the scenario (generated, or read from --mission), runs the solver
// that the options name within their limits, printing the improvement lines
// on standard output, then the summary on standard error, and writes the
// files asked for. Returns the exit status, once everything else is done:
// kFailureStatus when the improvement lines (other than to a reader that went
// away) or an output file could not be written, each told on standard error;
// kNoPlanningStatus when no planning was found; 0 otherwise. Bad input files
// fail with InputError before anything is written.
int run_uavbatch(const BatchOptions& o);

}  // namespace uav
