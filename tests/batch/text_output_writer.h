// A writer of the tests' own for the batch layer: each output is a text
// file with a line per record, which shows the layer serving a writer that
// knows nothing of NetCDF. Every call the layer makes is logged, and any one
// call can be made to fail as a real writer fails, with an output_error.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/output_error.h"
#include "batch/output_writer.h"
#include "test_host.h"

namespace batch_test {

struct writer_log {
    // "CALL NAME" for each call, NAME being the final file name; an append
    // adds the record's time stamp.
    std::vector<std::string> calls;
    std::string fail_on;  // the call that throws, as logged
    int made = 0;         // writers the factory made
};

struct text_output_writer : kelvane::output_writer {
    explicit text_output_writer(writer_log& log) : log(log) {}

    void create(const kelvane::output_target& where, const kelvane::record_value& first,
                const kelvane::site_values& site) override {
        target = where;
        name = test_host::utf8_text(test_host::utf8_path(where.final_path).filename());
        if (std::filesystem::exists(test_host::utf8_path(target.temp_path)))
            throw kelvane::output_error{target.temp_path + ": is there already"};
        out.open(test_host::utf8_path(target.temp_path), std::ios::binary);
        if (!out) throw kelvane::output_error{target.temp_path + ": cannot create the file"};
        out << "site " << site.site_name << " from " << first.time_stamp << "\n";
        // After the file is made, so that a failing create leaves one behind.
        note("create");
    }
    void append(const kelvane::record_value& record, const kelvane::site_values&, const std::string& input) override {
        note("append", " " + std::to_string(record.time_stamp));
        out << record.time_stamp << " " << record.nhts << " " << input << "\n";
    }
    void suspend() override {
        note("suspend");
        out.close();
    }
    void resume() override {
        note("resume");
        out.open(test_host::utf8_path(target.temp_path), std::ios::binary | std::ios::app);
    }
    void complete() override {
        note("complete");
        out << "end\n";
        out.close();
        if (!out) throw kelvane::output_error{target.temp_path + ": cannot complete the file"};
    }
    void abandon() noexcept override {
        log.calls.push_back("abandon " + name);
        out.close();
    }

    void note(const std::string& call, const std::string& detail = "") {
        log.calls.push_back(call + " " + name + detail);
        if (log.calls.back() == log.fail_on) throw kelvane::output_error{target.final_path + ": " + call + " failed"};
    }

    writer_log& log;
    kelvane::output_target target;
    std::string name;
    std::ofstream out;
};

inline kelvane::writer_factory text_writers(writer_log& log) {
    return [&log] {
        ++log.made;
        return std::make_unique<text_output_writer>(log);
    };
}

}  // namespace batch_test
