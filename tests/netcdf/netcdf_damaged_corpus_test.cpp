// A corpus of generated days, each intact and damaged in the ways days come
// damaged (values out of range, files cut at every kind of place, flipped
// bytes in the data or the header file, a short, missing or empty file): for
// every day the converter converts, kelvane-netcdf's files hold the same
// dwells, each gate's printed columns the same at the text's precision, and
// carry the reader's warnings in their input_warnings attribute; a day the
// converter writes no dwell of is an input error.
//
// The size of the corpus comes from the environment, so that a large one can
// be run by hand:
//   KELVANE_CORPUS_DAYS   generated days (default 4)
//   KELVANE_CORPUS_SEED   the seed of every choice (default 1)
//   KELVANE_CORPUS_KEEP   a folder to copy the differing cases into
//   KELVANE_CORPUS_INPUT  a folder holding one day (data and header file) that
//                         takes the place of the generated days; the folders
//                         KELVANE_CORPUS_KEEP holds can be given here
// The test prints the number of cases, dwells compared and dwells that differ.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "same_records.h"
#include "text_from_netcdf.h"

namespace {

// splitmix64: the same days and damage on every host for a seed.
struct corpus_random {
    std::uint64_t state;
    explicit corpus_random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(double p) { return static_cast<double>(next() >> 11) < p * 9007199254740992.0; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
    }
};

std::uint64_t environment_number(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

// The generator's options of day `index`: small days of every shape.
std::vector<std::string> day_options(std::uint64_t seed, int index) {
    corpus_random r(seed * 1000003 + static_cast<std::uint64_t>(index));
    const bool spectra = r.chance(0.3);
    const int records = spectra ? r.between(1, 40) : r.chance(0.1) ? r.between(161, 1500) : r.between(1, 160);
    std::vector<std::string> args = {"--records", std::to_string(records)};
    if (r.chance(0.4)) args.insert(args.end(), {"--dwell", r.pick<std::string>({"1", "7", "30", "61", "900", "7200"})});
    const int heights = r.chance(0.6) ? r.pick<int>({1, 2, 3, 17, 40, 64, spectra ? 64 : 256}) : 0;
    const int points = r.chance(0.6) ? r.pick<int>({1, 2, 5, 64, 300, spectra ? 300 : 2047}) : 0;
    if (heights > 0) args.insert(args.end(), {"--heights", std::to_string(heights)});
    if (points > 0) args.insert(args.end(), {"--points", std::to_string(points)});
    if (r.chance(0.6))
        args.insert(args.end(), {"--rass-share", r.pick<std::string>({"0", "1/1", "1/2", "1/5", "3/7"})});
    if (spectra) args.push_back("--spectra");
    if (r.chance(0.5))
        args.insert(
            args.end(),
            {"--date", r.pick<std::string>({"1970-01-01", "1999-12-31", "2000-02-29", "2012-02-28", "2037-12-30"})});
    if (r.chance(0.3)) args.insert(args.end(), {"--letter", r.pick<std::string>({"b", "z"})});
    if (r.chance(0.5))
        args.insert(args.end(), {"--site", r.pick<std::string>({"A", "Boulder Flats", "x y", "12345",
                                                                "\xc3\x9c"
                                                                "BER H\xc3\xb6he",
                                                                "a'b\"c quoted"})});
    return args;
}

// The records of a data file as far as their framing holds: start, length
// and prefix length (a type code of 3000 or more opens a 24-byte prefix with
// a 32-bit length and the flags; older records keep the flags of the file).
struct framed_record {
    std::size_t start, length, prefix;
};

std::int32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return bytes == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

std::vector<framed_record> framed_records(const std::string& data, bool spectra) {
    std::vector<framed_record> out;
    int flags = spectra ? 1 : 0;
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        std::int64_t length = 0;
        std::size_t prefix = 0, trailer = 0;
        if (le(data, at, 2) >= 3000) {
            length = le(data, at + 2, 4);
            flags = le(data, at + 6, 2);
            prefix = 24, trailer = 4;
        } else if (flags == 0) {
            length = le(data, at + 2, 2);
            prefix = 16, trailer = 2;
        } else {
            length = le(data, at + 2, 4);
            prefix = 18, trailer = 4;
        }
        if (length < static_cast<std::int64_t>(prefix + trailer) || at + static_cast<std::size_t>(length) > data.size())
            break;
        out.push_back({at, static_cast<std::size_t>(length), prefix});
        at += static_cast<std::size_t>(length);
    }
    return out;
}

struct day_files {
    std::string data, header;
    bool header_present = true;
};

void put_word(std::string& b, std::size_t at, int value) {
    b[at] = static_cast<char>(value & 0xff);
    b[at + 1] = static_cast<char>(value >> 8 & 0xff);
}

void flip_byte(std::string& b, std::size_t at, corpus_random& r) {
    b[at] = static_cast<char>(static_cast<unsigned char>(b[at]) ^ r.between(1, 255));
}

std::string cut_at(const std::string& b, std::size_t at) { return b.substr(0, at); }

int int_of(std::size_t n) { return static_cast<int>(n); }

struct damage_kind {
    const char* name;
    std::function<void(day_files&, bool spectra, corpus_random&)> apply;
};

const std::vector<damage_kind>& damage_kinds() {
    static const std::vector<damage_kind> kinds = {
        {"intact", [](day_files&, bool, corpus_random&) {}},
        // Framing whole; the coherent integrations word (and with it the
        // velocity scale) and words of the data blocks made extreme.
        {"values",
         [](day_files& f, bool spectra, corpus_random& r) {
             const std::vector<int> extremes = {-32768, -32767, -10001, -10000, -9999, -1001, -1000, -101, -1,
                                                0,      1,      2,      99,     9999,  10000, 32766, 32767};
             const std::vector<int> integrations = {-32768, -1, 0, 1, 2, 3, 7, 1000, 32767};
             const double share = r.pick<double>({0.05, 0.5, 1.0});
             for (const framed_record& rec : framed_records(f.data, spectra)) {
                 if (!r.chance(share)) continue;
                 const std::size_t words = rec.start + rec.prefix;
                 const std::size_t trailer = rec.prefix == 16 ? 2 : 4;
                 if (words + 2 > rec.start + rec.length - trailer) continue;
                 if (r.chance(0.7)) put_word(f.data, words, r.pick(integrations));
                 const std::size_t from = words + 4, to = rec.start + rec.length - trailer;
                 if (to < from + 2) continue;
                 const int count = r.between(1, std::max<int>(1, static_cast<int>((to - from) / 16)));
                 for (int k = 0; k < count; ++k)
                     put_word(f.data, from + 2 * static_cast<std::size_t>(r.below(static_cast<int>((to - from) / 2))),
                              r.chance(0.6) ? r.pick(extremes) : r.between(-32768, 32767));
             }
         }},
        // Cut inside a record's prefix, inside a record after its prefix, at a
        // record boundary, anywhere.
        {"cut-prefix",
         [](day_files& f, bool spectra, corpus_random& r) {
             const std::vector<framed_record> records = framed_records(f.data, spectra);
             if (records.empty()) return;
             const framed_record& rec = r.pick(records);
             f.data = cut_at(f.data, rec.start + static_cast<std::size_t>(r.between(1, int_of(rec.prefix) - 1)));
         }},
        {"cut-record",
         [](day_files& f, bool spectra, corpus_random& r) {
             const std::vector<framed_record> records = framed_records(f.data, spectra);
             if (records.empty()) return;
             const framed_record& rec = r.pick(records);
             f.data = cut_at(
                 f.data, rec.start + static_cast<std::size_t>(r.between(int_of(rec.prefix), int_of(rec.length) - 1)));
         }},
        {"cut-boundary",
         [](day_files& f, bool spectra, corpus_random& r) {
             const std::vector<framed_record> records = framed_records(f.data, spectra);
             if (records.size() < 2) return;
             f.data = cut_at(f.data, records[static_cast<std::size_t>(r.between(1, int_of(records.size()) - 1))].start);
         }},
        {"cut-random",
         [](day_files& f, bool, corpus_random& r) {
             if (f.data.size() > 1)
                 f.data = cut_at(f.data, static_cast<std::size_t>(r.between(1, int_of(f.data.size()) - 1)));
         }},
        // Bytes flipped anywhere, half of them in the records' prefixes
        // (type code, length, flags, time, beam, header offset).
        {"flip-data",
         [](day_files& f, bool spectra, corpus_random& r) {
             const std::vector<framed_record> records = framed_records(f.data, spectra);
             for (int k = r.between(1, 6); k > 0; --k) {
                 if (!records.empty() && r.chance(0.5)) {
                     const framed_record& rec = r.pick(records);
                     flip_byte(f.data, rec.start + static_cast<std::size_t>(r.below(int_of(rec.prefix))), r);
                 } else {
                     flip_byte(f.data, static_cast<std::size_t>(r.below(int_of(f.data.size()))), r);
                 }
             }
         }},
        // Half of the flips in the fields the records rely on most, in the
        // first or the second header block (580 bytes each): versions, site
        // names, frequencies, beam counts and mode tables.
        {"flip-header",
         [](day_files& f, bool, corpus_random& r) {
             const std::vector<int> fields = {0,   1,   16,  18,  19,  56,  92,  93,  94, 106,
                                              110, 111, 126, 238, 240, 504, 510, 528, 529};
             for (int k = r.between(1, 4); k > 0; --k) {
                 std::size_t at = static_cast<std::size_t>(r.below(int_of(f.header.size())));
                 if (r.chance(0.5)) {
                     const int block = f.header.size() > 580 ? r.pick<int>({0, 580}) : 0;
                     at = std::min(f.header.size() - 1, static_cast<std::size_t>(block + r.pick(fields)));
                 }
                 flip_byte(f.header, at, r);
             }
         }},
        {"header-short",
         [](day_files& f, bool, corpus_random& r) {
             f.header = cut_at(f.header, static_cast<std::size_t>(r.below(int_of(f.header.size()))));
         }},
        {"header-missing", [](day_files& f, bool, corpus_random&) { f.header_present = false; }},
        {"data-empty", [](day_files& f, bool, corpus_random&) { f.data.clear(); }},
    };
    return kinds;
}

// ---------------------------------------------------------------------------
// Dwells of the text files

// One block of a dwell: its first line (a wind record's without the three
// characters of its beam index), its mode line and a line per gate; a RASS
// dwell has two. For a dwell rebuilt from NetCDF, absent holds, for each gate
// whose four values are all fill, the line the converter prints for a gate
// the record does not carry (its values zero), and "" for the others.
struct text_block {
    std::string first, mode;
    std::vector<std::string> gates;
    std::vector<std::string> absent;
};

struct text_dwell {
    std::string time;  // the last five fields of the first line
    std::vector<text_block> blocks;
    bool matched = false;
};

std::vector<long> numbers_of(const std::string& line) {
    std::vector<long> out;
    const char* p = line.c_str();
    for (;;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        out.push_back(v);
        p = end;
    }
    return out;
}

// Splits a file's lines after its header line into dwells, each block's gate
// count taken from the fifth field of its mode line.
std::vector<text_dwell> dwells_of(const std::vector<std::string>& lines, bool rass) {
    std::vector<text_dwell> out;
    std::size_t at = 1;
    while (at < lines.size()) {
        text_dwell d;
        for (int block = 0; block < (rass ? 2 : 1) && at < lines.size(); ++block) {
            text_block b;
            b.first = rass ? lines[at] : lines[at].substr(std::min<std::size_t>(3, lines[at].size()));
            ++at;
            if (at < lines.size()) b.mode = lines[at++];
            const std::vector<long> mode = numbers_of(b.mode);
            const long gates = mode.size() == 8 && mode[4] > 0 ? mode[4] : 0;
            for (long g = 0; g < gates && at < lines.size(); ++g) b.gates.push_back(lines[at++]);
            b.absent.assign(b.gates.size(), "");
            d.blocks.push_back(std::move(b));
        }
        const std::vector<long> first = numbers_of(d.blocks.front().first);
        for (std::size_t k = first.size() > 5 ? first.size() - 5 : 0; k < first.size(); ++k)
            d.time += std::to_string(first[k]) + " ";
        out.push_back(std::move(d));
    }
    return out;
}

// The dwells of the NetCDF files rebuilt as the converter's text, by file
// name, with the gates that hold fill marked.
std::map<std::string, std::vector<text_dwell>> netcdf_dwells(
    const std::vector<std::unique_ptr<nc_text::netcdf_file>>& files) {
    std::map<std::string, std::vector<text_dwell>> out;
    for (const auto& [name, lines] : nc_text::rebuild_text_files(files)) {
        std::vector<std::string> text;
        for (const nc_text::text_line& l : lines) text.push_back(l.skip_index ? "   " + l.text.substr(3) : l.text);
        out[name] = dwells_of(text, name.ends_with(".rat"));
    }
    // The rebuilt files list the dwells by time, stable within a time.
    struct ref {
        const nc_text::netcdf_file* f;
        std::size_t i;
        long long t;
    };
    std::vector<ref> refs;
    for (const auto& f : files)
        for (std::size_t i = 0; i < f->time.size(); ++i)
            refs.push_back({f.get(), i, f->day_start + std::llround(f->time[i])});
    std::stable_sort(refs.begin(), refs.end(), [](const ref& a, const ref& b) { return a.t < b.t; });
    const auto fill = [](float v) { return v == NC_FILL_FLOAT; };
    std::map<std::string, std::size_t> next;
    for (const ref& r : refs) {
        const nc_text::civil_time t = nc_text::civil_of(r.t);
        std::string site = r.f->nc->text("", "site_name");
        for (char& c : site)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const std::string name =
            e2e::format("%.3s%02d%03d", site.c_str(), t.year % 100, t.day_of_year) + (r.f->rass ? ".rat" : ".raw");
        text_dwell& d = out[name][next[name]++];
        const double pts = r.f->pts[r.i];
        for (std::size_t block = 0; block < d.blocks.size(); ++block) {
            text_block& b = d.blocks[block];
            for (std::size_t g = 0; g < b.absent.size(); ++g) {
                const std::size_t k = r.i * r.f->nrange + g;
                if (block == 0 && fill(r.f->vel[k]) && fill(r.f->width[k]) && fill(r.f->snr[k]) &&
                    fill(r.f->noise[k])) {
                    b.absent[g] = e2e::height_line(0.0, 0.0, 10.0 * std::log10(pts * 0.0), 0.0, 10.0 * std::log10(0.0));
                } else if (block == 1 && fill(r.f->vel_2[k]) && fill(r.f->width_2[k]) && fill(r.f->snr_2[k]) &&
                           fill(r.f->aux_2[k])) {
                    // The second block's power is its snr over the first block's noise.
                    const double noise = fill(r.f->noise[k]) ? 0.0 : static_cast<double>(r.f->noise[k]);
                    b.absent[g] = e2e::height_line(0.0, 0.0, 10.0 * std::log10(pts * noise), 0.0, 0.0);
                }
            }
        }
    }
    return out;
}

// The NetCDF elevation is in degrees, as the heights are projected with; the
// first line prints the stored value over 100, which for a stored value of
// 90 or less (whole degrees, the degrees themselves) is that over 100.
bool same_first_line(const std::string& nc, const std::string& text, bool rass) {
    if (nc == text) return true;
    std::vector<long> n = numbers_of(nc);
    const std::vector<long> t = numbers_of(text);
    const std::size_t at = rass ? 1 : 0;
    if (n.size() != t.size() || n.size() <= at || n[at] > 90 || n[at] / 100 != t[at]) return false;
    n[at] = t[at];
    return n == t;
}

// Whether a block rebuilt from NetCDF prints as the converter's; why not in
// `why`. The NetCDF file gives the gate count as its range dimension and the
// spacing by the heights, so a mode of no gates (or a damaged header block's
// negative count, which the text prints with no gate) reads as one gate of fill and
// a mode of one gate has no spacing: those two fields are taken from the
// converter's mode line when the rest agrees. A gate the record does not
// carry (a gate beyond its moments, or a second set it has not) is fill in
// NetCDF and zeros in the text.
bool same_block(const text_block& nc, const text_block& text, bool rass, std::string& why) {
    if (!same_first_line(nc.first, text.first, rass)) {
        why = "first line: netcdf \"" + nc.first + "\", text \"" + text.first + "\"";
        return false;
    }
    std::vector<long> m = numbers_of(nc.mode);
    const std::vector<long> want = numbers_of(text.mode);
    if (m.size() == 8 && want.size() == 8) {
        if (want[4] <= 0 && m[4] == 1 && nc.absent.size() == 1 && !nc.absent[0].empty()) m[4] = want[4];
        if (m[4] <= 1) m[3] = want[3];
        // Heights are floats: beyond 2^24 m (a damaged header block's) they
        // keep fewer metres than the mode line; they must round to the same.
        const auto as_float = [](long v) { return static_cast<float>(v); };
        if (as_float(m[2]) == as_float(want[2])) m[2] = want[2];
        if (as_float(m[2] + m[3]) == as_float(want[2] + want[3])) m[3] = want[3];
    }
    const std::string mode =
        m.size() == 8
            ? e2e::mode_line(static_cast<std::int32_t>(m[0] * 1000), static_cast<std::int32_t>(m[1]),
                             static_cast<std::int32_t>(m[2]), static_cast<std::int32_t>(m[3]), static_cast<int>(m[4]),
                             static_cast<int>(m[5]), static_cast<int>(m[6]), static_cast<int>(m[7]))
            : nc.mode;
    if (mode != text.mode) {
        why = "mode line: netcdf \"" + nc.mode + "\", text \"" + text.mode + "\"";
        return false;
    }
    const std::size_t gates = m.size() == 8 ? static_cast<std::size_t>(std::max(0L, m[4])) : 0;
    if (text.gates.size() != gates) {
        why =
            "the text has " + std::to_string(text.gates.size()) + " gate lines, the mode line " + std::to_string(gates);
        return false;
    }
    for (std::size_t g = 0; g < gates; ++g) {
        if (nc.gates[g] == text.gates[g] || (!nc.absent[g].empty() && text.gates[g] == nc.absent[g])) continue;
        why = "gate " + std::to_string(g) + ": netcdf \"" + nc.gates[g] + "\", text \"" + text.gates[g] + "\"";
        return false;
    }
    return true;
}

bool same_dwell(const text_dwell& nc, const text_dwell& text, std::string& why) {
    const bool rass = nc.blocks.size() == 2;
    if (nc.blocks.size() != text.blocks.size()) {
        why = "blocks: netcdf " + std::to_string(nc.blocks.size()) + ", text " + std::to_string(text.blocks.size());
        return false;
    }
    for (std::size_t b = 0; b < nc.blocks.size(); ++b)
        if (!same_block(nc.blocks[b], text.blocks[b], rass, why)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// One case: the converter and kelvane-netcdf on the same input

struct case_result {
    std::size_t dwells = 0;      // the converter's dwells
    std::size_t same = 0;        // found in NetCDF, printing the same
    std::size_t differ = 0;      // found in NetCDF at their time, printing otherwise
    std::size_t missing = 0;     // not in NetCDF
    std::size_t repeats = 0;     // a time the file holds already: NetCDF holds it once
    std::size_t extra = 0;       // in NetCDF only
    std::size_t fill_gates = 0;  // gates the records do not carry, fill in NetCDF
    std::vector<std::string> problems;
};

void add_problem(case_result& r, const std::string& text) {
    if (r.problems.size() < 8) r.problems.push_back(text);
}

std::vector<std::string> warning_lines(const std::string& err, const std::string& input) {
    std::vector<std::string> out;
    const std::string prefix = "kelvane-netcdf: warning: " + input + ": ";
    std::size_t at = 0;
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.starts_with(prefix)) out.push_back(line.substr(std::strlen("kelvane-netcdf: warning: ")));
        at = end + 1;
    }
    return out;
}

// The converter's messages: what it printed besides the echo line of each
// record and its fixed notices.
std::vector<std::string> converter_messages(const e2e::run_result& run) {
    std::vector<std::string> out;
    for (const std::string* text : {&run.out, &run.err}) {
        std::size_t at = 0;
        while (at < text->size()) {
            std::size_t end = text->find('\n', at);
            if (end == std::string::npos) end = text->size();
            const std::string line = text->substr(at, end - at);
            at = end + 1;
            if (line.empty() || line.starts_with("WIND: ") || line.starts_with("RASS: ") ||
                line == "Assigning beam indicies, please wait..." || line == "Exiting Kelvane")
                continue;
            out.push_back(line);
        }
    }
    return out;
}

// Runs kelvane-netcdf with the options into area/<out> on the input the
// converter's run gave area/text of, and compares.
case_result compare_case(const e2e::scratch_area& area, const std::string& data_name, const e2e::run_result& converted,
                         const std::vector<std::string>& options, const std::string& out) {
    case_result result;
    const std::string input = "input/" + data_name;
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", out, input});
    const e2e::run_result exported = e2e::run_program(KELVANE_NETCDF_BINARY, args, {area.root()});

    // A sanitizer's report (in a sanitizer build) is a fault of either program.
    for (const std::string* output : std::array<const std::string*, 3>{&converted.out, &converted.err, &exported.err})
        if (output->find("runtime error:") != std::string::npos || output->find("Sanitizer") != std::string::npos)
            add_problem(result, "a sanitizer report: " + output->substr(0, 400));

    // Files by day and kind: a damaged header block can give the records of a
    // day another site name, which the NetCDF files are named by and the
    // converter's file of the day is not.
    const auto day_and_kind = [](const std::string& name) { return name.substr(name.size() - 9); };

    std::map<std::string, std::vector<text_dwell>> text;
    for (const std::string& name : e2e::list_dir(area.path("text"))) {
        if (!name.ends_with(".raw") && !name.ends_with(".rat")) continue;
        std::vector<text_dwell> dwells =
            dwells_of(nc_text::disk_lines(fixture::read_file(area.path("text/" + name))), name.ends_with(".rat"));
        result.dwells += dwells.size();
        std::vector<text_dwell>& to = text[day_and_kind(name)];
        to.insert(to.end(), dwells.begin(), dwells.end());
    }
    const std::vector<std::string> nc_names =
        std::filesystem::exists(area.path(out)) ? e2e::list_dir(area.path(out)) : std::vector<std::string>{};
    if (result.dwells == 0) {
        // A day the converter writes no dwell of gives nothing either.
        if (exported.status != 1)
            add_problem(result, "no dwell converted, yet status " + std::to_string(exported.status));
        if (!nc_names.empty())
            add_problem(result, "no dwell converted, yet " + std::to_string(nc_names.size()) + " files");
        return result;
    }
    if (exported.status != 0) {
        add_problem(result, "status " + std::to_string(exported.status) + ": " + exported.err.substr(0, 400));
        result.missing = result.dwells;
        return result;
    }

    // Every file carries the input's warnings, none when there are none; what
    // the converter complains of is among them.
    const std::vector<std::string> warnings = warning_lines(exported.err, input);
    const std::vector<std::string> complaints = converter_messages(converted);
    if (!complaints.empty() && warnings.empty())
        add_problem(result, "the converter says \"" + complaints.front() + "\", kelvane-netcdf warns of nothing");
    for (const std::string& name : nc_names) {
        const nc_read::dataset nc(area.path(out + "/" + name));
        // A file's own warning of the dwells it dropped for a repeated time
        // comes before the input's (a damaged stamp can repeat one).
        std::string attribute = nc.has_attribute("", "input_warnings") ? nc.text("", "input_warnings") : "";
        const std::size_t own = attribute.find(" a time already in the file; dropped");
        if (own != std::string::npos && own < attribute.find('\n'))
            attribute = attribute.find('\n') == std::string::npos ? "" : attribute.substr(attribute.find('\n') + 1);
        const bool has = !attribute.empty();
        if (has != !warnings.empty()) {
            add_problem(result, name + (has ? ": input_warnings without a warning" : ": no input_warnings"));
        } else if (has) {
            if (attribute.substr(0, attribute.find('\n')) != warnings.front())
                add_problem(result, name + ": input_warnings begins \"" + attribute.substr(0, 200) + "\", not \"" +
                                        warnings.front() + "\"");
        }
    }

    const auto files = nc_text::load_netcdf_files(area.path(out));
    std::map<std::string, std::vector<text_dwell>> nc;
    for (auto& [name, dwells] : netcdf_dwells(files)) {
        std::vector<text_dwell>& to = nc[day_and_kind(name)];
        to.insert(to.end(), dwells.begin(), dwells.end());
    }
    // Within a day and kind, the dwells of one time are matched whatever
    // their order. The converter keeps a time met again later (not just
    // after itself); a NetCDF file may hold such a time once: a dwell of the
    // text left over at a time whose NetCDF dwells all found their partner is
    // such a repeat.
    for (auto& [name, dwells] : text) {
        std::map<std::string, std::vector<text_dwell*>> text_at, nc_at;
        for (text_dwell& t : dwells) text_at[t.time].push_back(&t);
        for (text_dwell& n : nc[name]) nc_at[n.time].push_back(&n);
        for (auto& [time, at_time] : text_at) {
            std::vector<text_dwell*>& candidates = nc_at[time];
            for (text_dwell* t : at_time) {
                for (text_dwell* c : candidates) {
                    std::string reason;
                    if (c->matched || !same_dwell(*c, *t, reason)) continue;
                    c->matched = t->matched = true;
                    ++result.same;
                    for (const text_block& b : c->blocks)
                        for (const std::string& absent : b.absent) result.fill_gates += !absent.empty();
                    break;
                }
            }
            for (text_dwell* t : at_time) {
                if (t->matched) continue;
                text_dwell* left = nullptr;
                for (text_dwell* c : candidates)
                    if (!c->matched) left = left != nullptr ? left : c;
                if (left != nullptr) {
                    std::string why;
                    same_dwell(*left, *t, why);
                    left->matched = true;
                    ++result.differ;
                    add_problem(result, name + " at " + time + ": " + why);
                } else if (!candidates.empty()) {
                    ++result.repeats;
                } else {
                    ++result.missing;
                    add_problem(result, name + " at " + time + ": not in the NetCDF files");
                }
            }
        }
    }
    for (const auto& [name, dwells] : nc) {
        for (const text_dwell& d : dwells) {
            if (d.matched) continue;
            ++result.extra;
            add_problem(result, name + " at " + d.time + ": only in the NetCDF files");
        }
    }
    return result;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

TEST(NetcdfDamagedCorpus, EveryDayTheConverterConvertsGivesItsDwellsInNetcdf) {
    const std::uint64_t seed = environment_number("KELVANE_CORPUS_SEED", 1);
    const char* own_day = std::getenv("KELVANE_CORPUS_INPUT");
    const int days = own_day != nullptr ? 1 : static_cast<int>(environment_number("KELVANE_CORPUS_DAYS", 4));
    const char* keep = std::getenv("KELVANE_CORPUS_KEEP");
    struct totals {
        std::size_t cases = 0, converted = 0, dwells = 0, same = 0, differ = 0, missing = 0, repeats = 0, extra = 0,
                    fill_gates = 0, failing_cases = 0;
    };
    std::map<std::string, totals> by_kind;
    for (int day = 0; day < days; ++day) {
        const std::vector<std::string> options =
            own_day != nullptr ? std::vector<std::string>{own_day} : day_options(seed, day);
        e2e::scratch_area source("corpus-day");
        if (own_day != nullptr) {
            std::filesystem::copy(own_day, source.path("input"));
        } else {
            std::vector<std::string> generate = options;
            generate.push_back("input");
            const e2e::run_result made = e2e::run_program(KELVANE_SAMPLE_TOOL, generate, {source.root()});
            ASSERT_EQ(made.status, 0) << joined(options) << "\n" << made.err;
        }
        std::string data_name;
        for (const std::string& name : e2e::list_dir(source.path("input")))
            if (name[0] == 'd' || name[0] == 'D') data_name = name;
        ASSERT_FALSE(data_name.empty()) << joined(options) << ": no data file";
        const std::string header_name = (data_name[0] == 'D' ? "H" : "h") + data_name.substr(1);
        const bool spectra = data_name.ends_with(".spc") || data_name.ends_with(".SPC");
        const day_files intact{fixture::read_file(source.path("input/" + data_name)),
                               fixture::read_file(source.path("input/" + header_name))};

        for (std::size_t kind = 0; kind < damage_kinds().size(); ++kind) {
            const damage_kind& damage = damage_kinds()[kind];
            corpus_random r(seed * 7919 + static_cast<std::uint64_t>(day) * 131 + kind);
            day_files files = intact;
            damage.apply(files, spectra, r);
            e2e::scratch_area area("corpus-case");
            std::filesystem::create_directories(area.path("input"));
            ASSERT_TRUE(e2e::write_text(area.path("input/" + data_name), files.data));
            if (files.header_present) {
                ASSERT_TRUE(e2e::write_text(area.path("input/" + header_name), files.header));
            }

            std::filesystem::create_directories(area.path("text"));
            const e2e::run_result converted = e2e::run_kelvane({data_name, "../input", "/v"}, {area.path("text")});
            ASSERT_GE(converted.status, 0) << "the converter did not exit: signal " << converted.signal;
            // A spectra day also with its spectra: the dwells are the same.
            for (const std::vector<std::string>& netcdf_options :
                 spectra ? std::vector<std::vector<std::string>>{{}, {"--spectra"}}
                         : std::vector<std::vector<std::string>>{{}}) {
                const case_result c = compare_case(area, data_name, converted, netcdf_options,
                                                   netcdf_options.empty() ? "nc" : "nc-spectra");
                totals& t = by_kind[damage.name];
                ++t.cases;
                t.converted += c.dwells > 0;
                t.dwells += c.dwells;
                t.same += c.same;
                t.differ += c.differ;
                t.missing += c.missing;
                t.repeats += c.repeats;
                t.extra += c.extra;
                t.fill_gates += c.fill_gates;
                if (c.problems.empty()) continue;
                ++t.failing_cases;
                std::string text;
                for (const std::string& p : c.problems) text += "\n  " + p;
                ADD_FAILURE() << "day " << day << " (" << joined(options) << "), " << damage.name << ", kelvane-netcdf "
                              << joined(netcdf_options) << ":" << text;
                if (keep != nullptr) {
                    const std::string to = std::string(keep) + "/d" + std::to_string(day) + "-" + damage.name;
                    std::filesystem::create_directories(to);
                    std::filesystem::copy(
                        area.path("input"), to + "/input",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
                }
            }
        }
    }
    totals all;
    std::printf("%-15s %6s %9s %8s %8s %6s %7s %7s %5s %10s\n", "damage", "cases", "converted", "dwells", "same",
                "differ", "missing", "repeats", "extra", "fill gates");
    for (const auto& [name, t] : by_kind) {
        std::printf("%-15s %6zu %9zu %8zu %8zu %6zu %7zu %7zu %5zu %10zu\n", name.c_str(), t.cases, t.converted,
                    t.dwells, t.same, t.differ, t.missing, t.repeats, t.extra, t.fill_gates);
        all.cases += t.cases, all.converted += t.converted, all.dwells += t.dwells, all.same += t.same;
        all.differ += t.differ, all.missing += t.missing, all.repeats += t.repeats, all.extra += t.extra;
        all.fill_gates += t.fill_gates, all.failing_cases += t.failing_cases;
    }
    std::printf("%-15s %6zu %9zu %8zu %8zu %6zu %7zu %7zu %5zu %10zu\n", "all", all.cases, all.converted, all.dwells,
                all.same, all.differ, all.missing, all.repeats, all.extra, all.fill_gates);
    std::printf("%d days, seed %llu: %zu cases differ (a spectra day is two cases, with and without --spectra)\n", days,
                static_cast<unsigned long long>(seed), all.failing_cases);
    // The corpus holds days the converter converts, damaged ones among them.
    EXPECT_GT(by_kind["intact"].converted, 0u);
    EXPECT_GT(all.converted, by_kind["intact"].converted);
}

}  // namespace
