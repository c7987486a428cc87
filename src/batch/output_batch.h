// A run's output files, whatever writes them: each record goes to the file
// of its key and grouping value (output_routing.h), made by the program's
// writer factory under a temporary name for its first record; the files an
// input gives nothing are suspended after it; at the end of the run every
// file is completed and renamed to its final name, or else every temporary
// file is removed again. An interrupting SIGINT, SIGTERM or SIGHUP removes
// them too (interrupt_cleanup.h). The first input also clears the folder of
// the temporaries of this suffix that a gone process left (output_folder.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/output_routing.h"
#include "batch/output_writer.h"

namespace kelvane {

struct batch_output {
    output_target target;
    std::unique_ptr<output_writer> writer;
    int cleanup_slot = -1;  // its temporary path's slot in the interrupt cleanup's table
    int last_input = -1;    // the input that last gave it a record
    bool suspended = false;
    bool renamed = false;
};

struct output_batch {
    std::string dir;     // the output folder, which must exist
    std::string suffix;  // of every file name, the writer's: ".nc"
    // The kind in file names when not the records' own ("winds"); empty:
    // wind or rass.
    std::string kind_name;
    bool overwrite = false;
    writer_factory make_writer;
    output_routes routes;
    std::vector<batch_output> outputs;  // in the order they were made
    int input = -1;                     // the input being walked, counted from 0
    std::string input_name;             // as the command line names it
    int stale_temporaries_removed = 0;  // by the first begin_input, for the program to tell
};

// The records of another input come next. Before the first, the stale
// temporaries of the batch's suffix in its folder are removed.
void begin_input(output_batch& batch, const std::string& input_name);

// Hands the record to the writer of its output, made for this record when it
// is the first of its key and grouping value (the key's part is chosen
// here). Throws output_error, also when the output's final name exists and
// overwriting was not asked for.
void add_record(output_batch& batch, const output_key& key, std::int64_t grouping, const record_value& record,
                const site_values& site);

// Suspends the outputs that the input just walked gave nothing, so that a
// run over many days keeps only the current day's files open.
void end_input(output_batch& batch);

// Completes every output, checks again that no final name has appeared
// meanwhile (when overwriting: that no final name is held by anything but a
// regular file), and only then renames each to its final name, without
// replacing a file unless overwriting. Throws output_error.
void complete_outputs(output_batch& batch);
// The same for several batches of one run: every output of every batch is
// completed and checked before any takes its final name.
void complete_outputs(const std::vector<output_batch*>& batches);

// Abandons every output and removes every temporary file; what is under a
// final name stays.
void discard_outputs(output_batch& batch) noexcept;

}  // namespace kelvane
