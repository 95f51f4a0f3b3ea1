#pragma once
// What uavbatch does once its options are read.

#include "batch/options.hpp"

namespace uav {

// Builds the scenario (generated, or read from --mission), runs the solver
// that the options name within their limits, printing the improvement lines
// on standard output, then the summary on standard error, and writes the
// files asked for. Returns the exit status: 2 when the improvement lines could
// not be written (other than to a reader that went away), once everything
// else is done; 0 otherwise. Bad input files fail with InputError before
// anything is written.
int run_uavbatch(const BatchOptions& o);

}  // namespace uav
