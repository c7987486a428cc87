// A copy of a netCDF-4 file with the rows of its unlimited dimension "time"
// chosen and put in a new order: the same dimensions (time as long as the
// rows given), every variable with its type, chunking, compression, byte
// order, fill value and attributes, and the file's attributes. Variables
// along time take the rows given; the others are copied whole.
//
// It works one variable after the other, in groups of blocks of the
// variable's chunk along time (16 MiB of values at most), and reads each run
// of consecutive source rows in one call; the source's chunk cache holds a
// few chunks of the variable being copied, so that rows read in runs
// decompress each source chunk about once. The target's whole chunks are
// deflated on the worker pool and written straight into the file, as the
// writer does it (whole_chunks.h); the rest goes through the library.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "batch/output_error.h"

namespace kelvane {

// Makes target, which must not exist, from source. rows are indices of
// source rows along time, each less than its length. Throws output_error
// naming the file a call failed on; target is then left as it is for the
// caller to remove.
void rewrite_rows(const std::string& source, const std::string& target, std::span<const std::size_t> rows);

// Puts the rows of the file at path, a temporary of the output final_path,
// in the order given: the copy is made under a fresh temporary name of
// final_path in its folder (one that an interrupt removes too) and then
// takes path's place. On a failure the copy is removed and path is as it was.
void reorder_rows(const std::string& path, const std::string& final_path, std::span<const std::size_t> rows);

}  // namespace kelvane
