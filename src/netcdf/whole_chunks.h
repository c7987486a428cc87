// Whole chunks of a block of dwells, deflated on several threads and written
// straight into the file.
//
// The netCDF library compresses a variable's chunks one after the other, in
// the thread that writes them, through the HDF5 filter pipeline: the
// shuffle where the variable has it, then zlib's compress2 at its deflate
// level. Here the chunks that a block of dwells fills whole get the same
// two steps, on the worker pool's threads, and the results are handed to
// HDF5 as chunks whose filters have all been applied. The file holds the
// same bytes as when the library compresses them itself: the same values,
// chunks and filters.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "netcdf/worker_pool.h"

namespace kelvane {

struct whole_chunk {
    std::string variable;                  // the variable's name, which is its dataset's
    std::size_t first_dwell = 0;           // where the chunk starts along time
    std::span<const unsigned char> bytes;  // the chunk's values in the variable's type, as the library takes them
    std::size_t element_size = 1;          // bytes per value, for the shuffle
    bool shuffle = false;
    int level = 1;  // the deflate level, 1 to 9
};

// A result of the deflate: the chunk as it goes into the file.
struct deflated_chunk {
    std::vector<unsigned char> bytes;
    bool ok = false;
};

// The whole chunks of one block of a file, deflated on the worker pool from
// start_deflating on. The chunks' bytes must stay unchanged until the batch
// is written or destroyed; destroying it waits for the deflate.
struct chunk_batch {
    std::vector<whole_chunk> chunks;  // the chunks of one variable follow each other
    std::vector<deflated_chunk> results;
    work_batch work;

    chunk_batch() = default;
    chunk_batch(const chunk_batch&) = delete;
    chunk_batch& operator=(const chunk_batch&) = delete;
    ~chunk_batch() { finish_batch(work); }
};

void start_deflating(chunk_batch& batch);

// Waits for the deflate, grows every dataset of the chunks to dwells along
// time and writes the chunks into the open netCDF file at path. False when
// that could not be done, whether the file's datasets cannot be reached
// directly or a deflate or write failed: the block's dwells must then all
// go through the library, which writes every chunk again and reports a
// failure in its own words.
bool write_deflated(chunk_batch& batch, const std::string& path, std::size_t dwells);

// The chunks write_deflated has put into files in this process.
extern std::atomic<std::size_t> chunks_written_directly;

}  // namespace kelvane
