// The one interface between the batch layer and a program's writer: what the
// batch layer asks of the writer of one output file. The batch layer decides
// which records go to which file, names the files and moves them to their
// final names; the writer only writes the file it is given.
//
// Calls come in this order: create with the file's first record, then
// append for every record including that first one; suspend when the input
// just walked gave the file nothing (a later input may resume it); complete
// once at the end of a run that succeeded, after which the batch layer gives
// the file its final name; abandon instead of all that remains when the run
// fails. Every call but abandon may throw output_error naming the file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "batch/output_key.h"
#include "walk/record_value.h"

namespace kelvane {

// The file a writer writes.
struct output_target {
    output_key key;
    std::string final_path;  // for messages about the file
    std::string temp_path;   // the file to write: it does not exist yet
};

struct output_writer {
    virtual ~output_writer() = default;

    // Makes the file at target.temp_path. site is the header block in force
    // for the first record.
    virtual void create(const output_target& target, const record_value& first, const site_values& site) = 0;
    // input: the data file the record comes from, as the command line names it.
    virtual void append(const record_value& record, const site_values& site, const std::string& input) = 0;
    // Writes what is buffered and lets go of the file's resources; called
    // only on an active writer, and resume only on a suspended one.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Writes the rest and closes the file, which stays under its temporary name.
    virtual void complete() = 0;
    // Lets go of the file without writing anything more; the batch layer
    // removes it.
    virtual void abandon() noexcept = 0;
};

// Makes the writer of a new output; the program's choices (options, the
// run's description) are the factory's to pass on.
using writer_factory = std::function<std::unique_ptr<output_writer>()>;

}  // namespace kelvane
