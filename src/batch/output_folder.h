// The files of a run in its output folder. Every output is written under a
// temporary name there and takes its final name NAME only when the whole run
// has succeeded. The temporary name is
//
//     .NAME.PID.RANDOM.tmp
//
// hidden, with the writing process's id in decimal and 16 lowercase hex
// digits of random, so that runs into one folder never meet, not even runs
// of one process id (containers); the writer creates the file without
// replacing one. This is the one place the pattern is described: the
// removal of stale temporaries matches exactly this.
//
// A final name that exists already is refused unless overwriting was asked
// for; a file is put under its final name without replacing one that
// appeared meanwhile. Every failure throws output_error naming the file.
#pragma once

#include <string>

namespace kelvane {

// Creates the folder (and its parents) when missing.
void make_output_folder(const std::string& dir);

std::string final_path_in(const std::string& dir, const std::string& name);
// A fresh temporary name for NAME, with nothing there when it is chosen;
// this process holds it until it is moved or removed.
std::string temporary_path_in(const std::string& dir, const std::string& name);

// Throws unless overwrite is set or nothing is at final_path.
void refuse_existing(const std::string& final_path, bool overwrite);

// Throws when something other than a regular file is at final_path (a
// folder, say), which overwriting must not replace.
void refuse_unreplaceable(const std::string& final_path);

// Gives the finished temporary file its final name. Without overwrite a
// file at the final name is never replaced: the move is refused with the
// message of refuse_existing and the temporary file stays.
void move_to_final_name(const std::string& temp_path, const std::string& final_path, bool overwrite);

// Removes a temporary file, if it is there.
void remove_temporary(const std::string& temp_path) noexcept;

// True for a name of the temporary pattern above whose NAME is an output
// file name (output_name.h) ending in suffix; gives its process id.
bool is_temporary_name(const std::string& file_name, const std::string& suffix, long long& process_id);

// Removes the temporaries in dir for names ending in suffix that were left
// by a process that is no longer running, or by an earlier process of this
// process's id (one that this process does not hold). Returns how many were
// removed; a folder that cannot be read removes none.
int remove_stale_temporaries(const std::string& dir, const std::string& suffix) noexcept;

}  // namespace kelvane
