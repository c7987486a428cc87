// The files of a run in its output folder: every output is written under a
// temporary name there, ".NAME.PID.tmp", and takes its final name NAME only
// when the whole run has succeeded. A final name that exists already is
// refused unless overwriting was asked for. Every failure throws
// output_error naming the file.
#pragma once

#include <string>

namespace kelvane {

// Creates the folder (and its parents) when missing.
void make_output_folder(const std::string& dir);

std::string final_path_in(const std::string& dir, const std::string& name);
// Hidden, and named by this process, so that runs into the same folder do
// not meet.
std::string temporary_path_in(const std::string& dir, const std::string& name);

// Throws unless overwrite is set or nothing is at final_path.
void refuse_existing(const std::string& final_path, bool overwrite);

// Renames the finished temporary file to its final name. Where a rename does
// not replace a file (some Windows runtimes), the old file goes first when
// overwriting was asked for.
void move_to_final_name(const std::string& temp_path, const std::string& final_path, bool overwrite);

// Removes a temporary file, if it is there.
void remove_temporary(const std::string& temp_path) noexcept;

}  // namespace kelvane
