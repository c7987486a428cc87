/*
 * Runs the program from arguments to finished pages. Each input is read under its own guard, the
 * files that succeed are grouped by site and day, and each group becomes one page. Pages are first
 * written under temporary names and renamed only when all are written; the vector of page_file
 * records how far each has come, so that remove_pages can clear up the rest after a failure.
 */
#include "quicklook/quicklook_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "batch/interrupt_cleanup.h"
#include "batch/output_error.h"
#include "batch/output_folder.h"
#include "batch/output_name.h"
#include "quicklook/command_line.h"
#include "quicklook/day_page.h"
#include "quicklook/guarded_read.h"
#include "quicklook/netcdf_input.h"
#include "quicklook/page_writer.h"

namespace kelvane {

namespace {

constexpr int status_done = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;

// One page on its way to its final name. cleanup_slot is what register_temporary gave, -1 when
// none is held; renamed tells remove_pages that no temporary file is left to remove.
struct page_file {
    std::string final_path;
    std::string temp_path;
    int cleanup_slot = -1;
    bool renamed = false;
};

// Writes the whole text to a new file at path, which must not exist.
void write_new_file(const std::string& path, const std::string& final_path, const std::string& text) {
    // The x makes fopen fail if the file exists, and b keeps line ends as they are.
    std::FILE* out = std::fopen(path.c_str(), "wbx");
    if (out == nullptr) throw output_error{final_path + ": cannot create the page: " + std::strerror(errno)};
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose may change errno, so the write's value is kept first. fclose runs whether or not the
    // write succeeded, and its own failure counts too, since buffered bytes may be written only
    // then.
    const int write_errno = errno;
    if (std::fclose(out) != 0 || !written)
        throw output_error{final_path + ": cannot write the page: " + std::strerror(written ? errno : write_errno)};
}

void remove_pages(std::vector<page_file>& pages) noexcept {
    for (page_file& p : pages) {
        if (!p.renamed) remove_temporary(p.temp_path);
        unregister_temporary(p.cleanup_slot);
        p.cleanup_slot = -1;
    }
}

}  // namespace

int quicklook_main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
    const quicklook_command_line command = parse_quicklook_command_line(args);
    switch (command.what) {
        case quicklook_command_line::action::help:
            std::fputs(quicklook_help_text().c_str(), stdout);
            return status_done;
        case quicklook_command_line::action::version:
            std::fputs(quicklook_version_text().c_str(), stdout);
            return status_done;
        case quicklook_command_line::action::usage_error:
            std::fprintf(stderr, "kelvane-quicklook: %s\nTry 'kelvane-quicklook --help'.\n", command.error.c_str());
            return status_usage;
        case quicklook_command_line::action::run:
            break;
    }
    const quicklook_options& options = command.options;

    int status = status_done;
    std::vector<read_file> files;
    files.reserve(options.inputs.size());
    for (const std::string& input : options.inputs) {
        try {
            read_file f = read_netcdf_input_guarded(input, options.choices.fields);
            for (const std::string& warning : f.warnings) std::fprintf(stderr, "kelvane-quicklook: %s\n", warning.c_str());
            files.push_back(std::move(f));
        } catch (const input_problem& e) {
            std::fprintf(stderr, "kelvane-quicklook: %s\n", e.what());
            // One bad input does not end the run: the others still make pages, but the exit status
            // will be 1.
            status = status_failed;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "kelvane-quicklook: %s: out of memory\n", input.c_str());
            status = status_failed;
        }
    }
    // One page per site and day, the inputs in the order given.
    std::map<std::pair<std::string, std::string>, std::vector<const read_file*>> by_page;
    // The pointers stay valid because files is not changed after this. Month 3 and day 7 are
    // padded to 0307, so a site's pages come out of the map in calendar order.
    for (const read_file& f : files) {
        const file_day& when = f.winds ? f.wind.when : f.moments.when;
        char day[16];
        std::snprintf(day, sizeof day, "%04d%02d%02d", when.year, when.month, when.day);
        by_page[{clean_site_name(when.site), day}].push_back(&f);
    }
    if (by_page.empty()) {
        std::fputs("kelvane-quicklook: no page written: no input gave a dwell\n", stderr);
        return status_failed;
    }

    std::vector<page_file> pages;
    try {
        make_output_folder(options.output_dir);
        for (const auto& [key, page_files] : by_page) {
            page_file page;
            const std::string name = key.first + "_" + key.second + ".html";
            page.final_path = final_path_in(options.output_dir, name);
            refuse_existing(page.final_path, options.overwrite);
            page.temp_path = temporary_path_in(options.output_dir, name);
            // Registered before the file is created, and listed before it is written, so the
            // cleanup knows the path before a file can exist there.
            page.cleanup_slot = register_temporary(page.temp_path);
            pages.push_back(page);
            write_new_file(page.temp_path, page.final_path, page_html(make_day_page(page_files, options.choices)));
        }
        // With overwrite, each final name is checked before the first rename, so a refusal leaves
        // no page replaced.
        if (options.overwrite)
            for (const page_file& p : pages) refuse_unreplaceable(p.final_path);
        // A failure partway leaves pages already renamed in place; only those still under
        // temporary names are removed.
        for (page_file& p : pages) {
            move_to_final_name(p.temp_path, p.final_path, options.overwrite);
            p.renamed = true;
            unregister_temporary(p.cleanup_slot);
            p.cleanup_slot = -1;
        }
    } catch (const output_error& e) {
        std::fprintf(stderr, "kelvane-quicklook: %s\n", e.message.c_str());
        remove_pages(pages);
        return status_failed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvane-quicklook: %s\n", e.what());
        remove_pages(pages);
        return status_failed;
    }
    // Paths go to standard output only after the last rename; messages go to standard error.
    for (const page_file& p : pages) std::printf("%s\n", p.final_path.c_str());
    return status;
}

}  // namespace kelvane
