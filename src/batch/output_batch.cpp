#include "batch/output_batch.h"

#include <utility>

#include "batch/interrupt_cleanup.h"
#include "batch/output_folder.h"
#include "batch/output_name.h"

namespace kelvane {

namespace {

batch_output& make_output(output_batch& batch, const output_route& route, const record_value& record,
                          const site_values& site) {
    const std::string name = output_file_name(route.key, batch.kind_name, batch.suffix);
    output_target target{route.key, final_path_in(batch.dir, name), temporary_path_in(batch.dir, name)};
    refuse_existing(target.final_path, batch.overwrite);
    if (batch.overwrite) refuse_unreplaceable(target.final_path);
    add_route(batch.routes, route);
    batch_output& output = batch.outputs.emplace_back();
    output.target = std::move(target);
    output.last_input = batch.input;
    // Registered before the file is made, so that no moment passes with the
    // file there and no interrupt removing it.
    output.cleanup_slot = register_temporary(output.target.temp_path);
    output.writer = batch.make_writer();
    output.writer->create(output.target, record, site);
    return output;
}

}  // namespace

void begin_input(output_batch& batch, const std::string& input_name) {
    if (batch.input < 0) batch.stale_temporaries_removed = remove_stale_temporaries(batch.dir, batch.suffix);
    ++batch.input;
    batch.input_name = input_name;
}

void add_record(output_batch& batch, const output_key& key, std::int64_t grouping, const record_value& record,
                const site_values& site) {
    const output_route route = find_route(batch.routes, key, grouping);
    batch_output* output = nullptr;
    if (route.is_new) {
        output = &make_output(batch, route, record, site);
    } else {
        output = &batch.outputs[route.output];
        if (output->suspended) {
            output->writer->resume();
            output->suspended = false;
        }
        output->last_input = batch.input;
    }
    output->writer->append(record, site, batch.input_name);
}

void end_input(output_batch& batch) {
    for (batch_output& output : batch.outputs) {
        if (output.last_input == batch.input || output.suspended) continue;
        output.writer->suspend();
        output.suspended = true;
    }
}

void complete_outputs(output_batch& batch) { complete_outputs(std::vector<output_batch*>{&batch}); }

void complete_outputs(const std::vector<output_batch*>& batches) {
    for (output_batch* batch : batches) {
        for (batch_output& output : batch->outputs) {
            if (output.suspended) {
                output.writer->resume();
                output.suspended = false;
            }
            output.writer->complete();
        }
    }
    // Only now, with every file complete, do any of them take their final
    // names; a file that appeared under one of them meanwhile stops them all,
    // and so does a folder where overwriting would replace a file. One that
    // appears after this check is still never replaced: that move fails the
    // run, and the files moved before it stay.
    for (const output_batch* batch : batches) {
        for (const batch_output& output : batch->outputs) {
            refuse_existing(output.target.final_path, batch->overwrite);
            if (batch->overwrite) refuse_unreplaceable(output.target.final_path);
        }
    }
    for (output_batch* batch : batches) {
        for (batch_output& output : batch->outputs) {
            move_to_final_name(output.target.temp_path, output.target.final_path, batch->overwrite);
            output.renamed = true;
            unregister_temporary(std::exchange(output.cleanup_slot, -1));
        }
    }
}

void discard_outputs(output_batch& batch) noexcept {
    for (batch_output& output : batch.outputs) {
        if (output.writer) output.writer->abandon();
        if (!output.renamed) remove_temporary(output.target.temp_path);
        unregister_temporary(std::exchange(output.cleanup_slot, -1));
    }
}

}  // namespace kelvane
