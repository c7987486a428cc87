/*
 * Reads a text file into memory, parses its header on the caller's thread and its records in parts
 * on worker threads, and hands the records over in file order. Workers fill the parts of a shared
 * part_work and mark them done; the caller waits for each part in turn, drops repeats, numbers
 * modes and calls the handler. A window keeps the workers from running far ahead of the caller.
 * The threads are joined before the parts' problems and counts are gathered, and an exception on
 * either side ends the walk.
 */
#include "legacy/text_input.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "legacy/duplicate_records.h"
#include "legacy/text_parser.h"
#include "legacy/text_record_value.h"
#include "platform/file_kind.h"
#include "platform/file_stream.h"

namespace kelvane {

namespace {

// unique_ptr calls its deleter for non-null pointers only, so fclose never gets the null of a
// failed open.
struct stream_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, or nothing (with the cause) when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path, std::string& cause) {
    // A FIFO or a device could keep the open or the read waiting: never opened.
    const file_kind kind = query_file_kind(path);
    // A missing file is let through, so that the open below fails and errno supplies the cause.
    if (kind != file_kind::regular && kind != file_kind::missing) {
        cause = std::string("is ") + file_kind_text(kind) + ", not a regular file; it is not read";
        return std::nullopt;
    }
    const std::unique_ptr<std::FILE, stream_closer> file(open_file_stream(path, "rb"));
    if (!file) {
        cause = std::string("cannot be opened: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Asked again of the open stream, because the path may have come to name something else since
    // the first query.
    const std::optional<std::int64_t> length = regular_stream_length(file.get());
    if (!length) {
        cause = "is not a regular file";
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(*length), '\0');
    // An empty file skips the read and still passes the test below, as 0 equals 0. A short read
    // counts as a failure, so a file cut off meanwhile is never parsed in part.
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != bytes.size() || std::ferror(file.get())) {
        cause = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<text_kind> text_kind_of(const std::string& path) {
    // The length is tested first, or size() - 4 would wrap around for a short name. "x.RAW" has
    // its dot at index 1 and gives "raw" below.
    if (path.size() < 4 || path[path.size() - 4] != '.') return std::nullopt;
    std::string suffix = path.substr(path.size() - 3);
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (suffix == "raw") return text_kind::wind;
    if (suffix == "rat") return text_kind::rass;
    return std::nullopt;
}

namespace {

// The records of a file are parsed on other threads while the caller's
// thread writes them: a wind file in parts of about a MiB (see
// text_parser.h), a RASS file in one. A few threads take the parts in file
// order, at most a window of them ahead of the caller, who takes each
// part's records when it is done; the handler, the repeat test and the mode
// numbering run on the caller's thread, in file order.
constexpr std::size_t max_threads = 4;
// With consumed at 0, parts 0 to 15 may be taken; part 16 waits until the caller has finished part
// 0. This bounds the parsed records held in memory at once.
constexpr std::size_t parts_ahead = 16;
constexpr std::size_t bytes_per_part = 1u << 20;

// A record parsed, with what the caller's thread needs to number its mode
// and to tell a repeat.
struct parsed_record {
    owned_record record;
    std::size_t offset = 0, end = 0;
    text_mode_numbering::mode_signature mode{};
};

struct text_part {
    text_start from;
    std::size_t stop = std::string_view::npos;
    std::vector<parsed_record> records;
    std::vector<text_problem> problems;
    text_parse_summary summary;
    bool done = false;
};

// The lock guards next, consumed, stopped, failure and each part's done. A part's lists need no
// lock: its worker alone touches them until done is set, and the caller only afterwards. text is a
// view, so the file's bytes must outlive the threads.
struct part_work {
    std::string_view text;
    text_kind kind = text_kind::wind;
    std::shared_ptr<const site_values> site;
    std::vector<text_part> parts;
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0;      // the next part a thread takes
    std::size_t consumed = 0;  // the parts the caller has finished with
    bool stopped = false;      // the caller gave up
    std::exception_ptr failure;
};

// Mode numbers depend on the order of the records, so only the signature is taken here;
// walk_text_input sets the number later.
void parse_part(part_work& work, text_part& part) {
    text_parse_handlers handlers;
    handlers.problem = [&part](const text_problem& problem) { part.problems.push_back(problem); };
    handlers.record = [&](const text_record& record) {
        part.records.push_back({text_owned_record(record, work.site, 0), record.offset, record.end,
                                mode_signature_of(record.block1)});
    };
    part.summary = parse_text_records(work.text, work.kind, part.from, part.stop, handlers);
}

void parse_parts(part_work& work) {
    for (;;) {
        std::size_t k = 0;
        {
            std::unique_lock<std::mutex> hold(work.lock);
            work.changed.wait(hold, [&work] {
                return work.stopped || work.next >= work.parts.size() || work.next < work.consumed + parts_ahead;
            });
            if (work.stopped || work.next >= work.parts.size()) return;
            k = work.next++;
        }
        // An exception leaving a thread's function would end the process, so it is kept for the
        // caller to rethrow. The first one wins, and stopped sends the other workers home.
        try {
            parse_part(work, work.parts[k]);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(work.lock);
            if (!work.failure) work.failure = std::current_exception();
            work.stopped = true;
            work.changed.notify_all();
            return;
        }
        const std::lock_guard<std::mutex> hold(work.lock);
        work.parts[k].done = true;
        work.changed.notify_all();
    }
}

// Stops and joins the threads however the caller leaves.
struct part_threads {
    // An exception from the handler, or from starting a further thread, also passes through this
    // destructor; destroying a thread not yet joined would end the process. Workers finish the
    // part in hand before they see stopped.
    part_work& work;
    std::vector<std::thread> threads;
    ~part_threads() {
        {
            const std::lock_guard<std::mutex> hold(work.lock);
            work.stopped = true;
        }
        work.changed.notify_all();
        for (std::thread& thread : threads) thread.join();
    }
};

std::string problem_line(const std::string& path, const text_problem& problem) {
    return path + ": " + (problem.line > 0 ? "line " + std::to_string(problem.line) + ": " : "") + problem.cause;
}

// The division rounds down: 5.5 MiB gives 5 parts, and anything under 1 MiB gives 0, raised to 1.
std::size_t parts_for(text_kind kind, std::size_t size, std::size_t parts) {
    if (kind != text_kind::wind) return 1;
    if (parts != 0) return parts;
    return std::max<std::size_t>(1, size / bytes_per_part);
}

// hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. On 8 cores, 3
// parts get 3 threads and 20 parts get 4.
std::size_t threads_for(std::size_t parts) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::min({parts, max_threads, cores});
}

}  // namespace

text_input_end walk_text_input(const std::string& path, text_kind kind, text_mode_numbering& numbering,
                               const text_record_handler& handler, std::size_t parts) {
    text_input_end end;
    std::string cause;
    const std::optional<std::string> bytes = read_whole_file(path, cause);
    if (!bytes) {
        end.problems.push_back(path + ": " + cause);
        return end;
    }
    end.size = static_cast<std::int64_t>(bytes->size());
    part_work work;
    work.text = *bytes;
    work.kind = kind;
    // Default values, so that site is not null when no header is reported.
    work.site = std::make_shared<site_values>();

    std::vector<text_problem> header_problems;
    text_parse_handlers header_handlers;
    header_handlers.header = [&work](const text_file_header& header) { work.site = text_site_values(header); };
    header_handlers.problem = [&header_problems](const text_problem& problem) { header_problems.push_back(problem); };
    text_parse_summary summary;
    const text_start from = parse_text_header(work.text, kind, header_handlers, summary);

    // The list is complete before a thread starts: growing it later would move parts that workers
    // hold by reference. Each part stops where the next begins, and the last keeps npos.
    for (const text_start& start : text_split_points(work.text, kind, from, parts_for(kind, work.text.size(), parts))) {
        if (!work.parts.empty()) work.parts.back().stop = start.offset;
        work.parts.emplace_back();
        work.parts.back().from = start;
    }
    duplicate_records seen;
    {
        part_threads joined{work, {}};
        for (std::size_t t = 0; t < threads_for(work.parts.size()); ++t) joined.threads.emplace_back(parse_parts, std::ref(work));
        for (std::size_t k = 0; k < work.parts.size(); ++k) {
            text_part& part = work.parts[k];
            {
                std::unique_lock<std::mutex> hold(work.lock);
                work.changed.wait(hold, [&work, &part] { return part.done || work.failure; });
                // Unwinding releases hold before the destructor of joined takes the same lock.
                if (work.failure) std::rethrow_exception(work.failure);
            }
            for (parsed_record& parsed : part.records) {
                // Repeats are left out before the numbering, so they neither touch the mode
                // numbers nor reach the handler.
                if (is_repeated_record(seen, work.text.substr(parsed.offset, parsed.end - parsed.offset))) continue;
                record_value& fields = parsed.record.fields;
                // The record's year counts from 1900, so 97 is passed as 1997.
                fields.mode_index = static_cast<std::int16_t>(text_mode_number(
                    numbering, work.site->site_name, fields.year + 1900, fields.day_of_year, kind, parsed.mode));
                if (handler) handler(view_of(parsed.record), end.size);
            }
            // The storage is freed before consumed lets a worker take another part.
            part.records = std::vector<parsed_record>();
            const std::lock_guard<std::mutex> hold(work.lock);
            work.consumed = k + 1;
            work.changed.notify_all();
        }
    }
    for (const text_problem& problem : header_problems) end.problems.push_back(problem_line(path, problem));
    for (const text_part& part : work.parts) {
        for (const text_problem& problem : part.problems) end.problems.push_back(problem_line(path, problem));
        summary.records += part.summary.records;
        summary.skipped += part.summary.skipped;
        summary.last_line = part.summary.last_line;
    }
    text_parse_handlers report;
    report.problem = [&](const text_problem& problem) { end.problems.push_back(problem_line(path, problem)); };
    // Called once with the totals, since a single part cannot speak for the whole file.
    report_no_record(summary, report);
    end.records = summary.records;
    end.skipped = summary.skipped;
    end.duplicates = seen.dropped;
    return end;
}

}  // namespace kelvane
