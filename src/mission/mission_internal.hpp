#pragma once
// Checks shared by the readers of mission files.

#include <string>

namespace uav {

// Fails with InputError (file, place, "Out_of_memory ...") before anything is
// allocated when a scenario of these sizes with nb_tables leg tables could not
// be held in memory, as generated scenarios do.
void check_mission_size(const std::string& file, const std::string& place, long long nb_tasks,
                        long long nb_machines, long long nb_tables);

// True when text is a state of the random generator as Rng::state() writes it.
bool valid_random_state(const std::string& text);

// True when the first line that is not blank is a TSPLIB keyword line.
bool looks_like_tsplib(const std::string& text);

}  // namespace uav
