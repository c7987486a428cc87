// The chunks that kelvane-netcdf deflates itself and writes straight into
// its files are the ones the netCDF library writes: every variable along
// time of every file holds the values of a run at --deflate 0, where the
// library writes every value itself and no filter runs, and a copy of it
// written through the library alone, with the same dimensions, type,
// chunks, fill value, shuffle and deflate level, holds the same chunks at
// the same offsets with the same filter mask, byte for byte; a chunk that
// holds only fill values may be missing (the writer leaves out blocks that
// no dwell carries values of, and a chunk never written reads as fill). The days give
// whole blocks, a last block in part, spectra whose chunks are a quarter of
// a block, and files suspended and opened again part way through a block;
// and runs whose pool threads cannot start (no room for their stacks), so
// that every chunk deflates on the calling thread, and whose direct chunk
// writes all fail, so that every block goes through the library.
//
// Written into a file of its own, chunks go in directly only into datasets
// whose filters are the ones they have been through.
#include <gtest/gtest.h>

#if KELVANE_WHOLE_CHUNKS

#include <hdf5.h>
#include <netcdf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "netcdf/whole_chunks.h"
#include "netcdf_reading.h"
#include "../e2e/e2e_support.h"

namespace {

struct stored_chunk {
    std::vector<hsize_t> offset;
    unsigned filter_mask = 0;
    std::vector<unsigned char> bytes;
    bool operator==(const stored_chunk&) const = default;
};

// Every stored chunk of a dataset, in the order HDF5 lists them.
std::vector<stored_chunk> stored_chunks(const std::string& path, const std::string& variable) {
    std::vector<stored_chunk> out;
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    EXPECT_GE(file, 0) << path;
    if (file < 0) return out;
    const hid_t set = H5Dopen2(file, ("/" + variable).c_str(), H5P_DEFAULT);
    const hid_t space = H5Dget_space(set);
    const int rank = H5Sget_simple_extent_ndims(space);
    hsize_t count = 0;
    EXPECT_GE(H5Dget_num_chunks(set, space, &count), 0) << path << " " << variable;
    for (hsize_t k = 0; k < count; ++k) {
        stored_chunk chunk;
        chunk.offset.resize(static_cast<std::size_t>(rank));
        haddr_t address = 0;
        hsize_t size = 0;
        EXPECT_GE(H5Dget_chunk_info(set, space, k, chunk.offset.data(), &chunk.filter_mask, &address, &size), 0);
        chunk.bytes.resize(size);
        std::uint32_t mask = 0;
        EXPECT_GE(H5Dread_chunk(set, H5P_DEFAULT, chunk.offset.data(), &mask, chunk.bytes.data()), 0);
        EXPECT_EQ(mask, chunk.filter_mask);
        out.push_back(std::move(chunk));
    }
    H5Sclose(space);
    H5Dclose(set);
    H5Fclose(file);
    return out;
}

// The variables along the unlimited dimension, with their dimension names.
std::vector<std::string> variables_along_time(const nc_read::dataset& in) {
    std::vector<std::string> names;
    int count = 0, unlimited = -1;
    nc_inq_nvars(in.id(), &count);
    nc_inq_unlimdim(in.id(), &unlimited);
    for (int v = 0; v < count; ++v) {
        int ndims = 0;
        nc_inq_varndims(in.id(), v, &ndims);
        std::vector<int> dims(static_cast<std::size_t>(ndims));
        nc_inq_vardimid(in.id(), v, dims.data());
        if (ndims == 0 || dims[0] != unlimited) continue;
        char name[NC_MAX_NAME + 1];
        nc_inq_varname(in.id(), v, name);
        names.emplace_back(name);
    }
    return names;
}

// All values of a variable, as its type stores them.
std::vector<unsigned char> values_of(const nc_read::dataset& in, const std::string& variable) {
    const int v = in.varid(variable);
    nc_type type = NC_NAT;
    std::size_t size = 0;
    nc_inq_vartype(in.id(), v, &type);
    nc_inq_type(in.id(), type, nullptr, &size);
    std::vector<unsigned char> bytes(in.value_count(variable) * size);
    EXPECT_EQ(nc_get_var(in.id(), v, bytes.data()), NC_NOERR) << in.path() << " " << variable;
    return bytes;
}

// Whether the dwells [first, first + count) of a variable hold only its
// fill value (the library's default where it sets none).
bool only_fill_in(const nc_read::dataset& in, const std::string& variable, const std::vector<unsigned char>& values,
                  std::size_t first, std::size_t count) {
    const int v = in.varid(variable);
    nc_type type = NC_NAT;
    std::size_t size = 0;
    nc_inq_vartype(in.id(), v, &type);
    nc_inq_type(in.id(), type, nullptr, &size);
    std::vector<unsigned char> fill(size);
    int no_fill = 0;
    EXPECT_EQ(nc_inq_var_fill(in.id(), v, &no_fill, fill.data()), NC_NOERR);
    const std::size_t dwells = in.dimension("time");
    const std::size_t per_dwell = dwells == 0 ? 0 : values.size() / dwells;
    for (std::size_t at = first * per_dwell; at < std::min(dwells, first + count) * per_dwell; at += size)
        if (!std::equal(fill.begin(), fill.end(), values.begin() + static_cast<std::ptrdiff_t>(at))) return false;
    return true;
}

// Writes a copy of one variable through the library alone: the same
// dimensions, type, chunks, fill value and filters, and all its values in
// one write.
void write_library_copy(const nc_read::dataset& in, const std::string& variable, const std::string& path) {
    const int v = in.varid(variable);
    nc_type type = NC_NAT;
    int ndims = 0;
    ASSERT_EQ(nc_inq_vartype(in.id(), v, &type), NC_NOERR);
    ASSERT_EQ(nc_inq_varndims(in.id(), v, &ndims), NC_NOERR);
    std::vector<int> in_dims(static_cast<std::size_t>(ndims));
    nc_inq_vardimid(in.id(), v, in_dims.data());
    int out = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL | NC_CLOBBER, &out), NC_NOERR);
    std::vector<int> out_dims;
    std::vector<std::size_t> sizes;
    std::size_t values = 1;
    for (std::size_t d = 0; d < in_dims.size(); ++d) {
        char name[NC_MAX_NAME + 1];
        std::size_t length = 0;
        nc_inq_dim(in.id(), in_dims[d], name, &length);
        int id = -1;
        ASSERT_EQ(nc_def_dim(out, name, d == 0 ? NC_UNLIMITED : length, &id), NC_NOERR);
        out_dims.push_back(id);
        sizes.push_back(length);
        values *= length;
    }
    int copy = -1;
    ASSERT_EQ(nc_def_var(out, variable.c_str(), type, ndims, out_dims.data(), &copy), NC_NOERR);
    int storage = 0;
    std::vector<std::size_t> chunk(in_dims.size());
    nc_inq_var_chunking(in.id(), v, &storage, chunk.data());
    ASSERT_EQ(nc_def_var_chunking(out, copy, storage, chunk.data()), NC_NOERR);
    int shuffle = 0, deflate = 0, level = 0;
    nc_inq_var_deflate(in.id(), v, &shuffle, &deflate, &level);
    if (deflate != 0 || shuffle != 0) {
        ASSERT_EQ(nc_def_var_deflate(out, copy, shuffle, deflate, level), NC_NOERR);
    }
    if (nc_inq_att(in.id(), v, "_FillValue", nullptr, nullptr) == NC_NOERR) {
        ASSERT_EQ(nc_copy_att(in.id(), v, "_FillValue", out, copy), NC_NOERR);
    }
    ASSERT_EQ(nc_enddef(out), NC_NOERR);
    const std::vector<unsigned char> bytes = values_of(in, variable);
    const std::vector<std::size_t> start(sizes.size(), 0);
    if (values > 0) {
        ASSERT_EQ(nc_put_vara(out, copy, start.data(), sizes.data(), bytes.data()), NC_NOERR);
    }
    ASSERT_EQ(nc_close(out), NC_NOERR);
}

// How the run under test is made to go without what it would use.
enum class fault { none, no_threads, write_chunk_fails };

struct day_options {
    std::string label;
    std::vector<std::vector<std::string>> days;  // make_sample_day options of each input, in order
    std::vector<std::string> netcdf_options;
    fault without = fault::none;
};

// A stack limit of a terabyte: the main thread runs, no other thread finds
// room for a stack of that size.
constexpr const char* prlimit_program = "/usr/bin/prlimit";
constexpr const char* no_room_for_threads = "--stack=1099511627776";

void PrintTo(const day_options& c, std::ostream* out) { *out << c.label; }

class WholeChunks : public ::testing::TestWithParam<day_options> {};

TEST_P(WholeChunks, AreTheChunksTheLibraryWritesFromTheSameValues) {
    const day_options& c = GetParam();
    e2e::scratch_area area("nc-chunks-" + c.label);
    std::vector<std::string> inputs;
    for (std::size_t k = 0; k < c.days.size(); ++k) {
        const std::string dir = area.path("day" + std::to_string(k));
        std::vector<std::string> made = c.days[k];
        made.push_back(dir);
        ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, made, {area.root()}).status, 0);
        for (const std::string& name : e2e::list_dir(dir))
            if (name.starts_with("d")) inputs.push_back(dir + "/" + name);
    }
    if (c.without == fault::no_threads && !std::filesystem::exists(prlimit_program))
        GTEST_SKIP() << prlimit_program << " is not there";
    const std::string mark = area.path("write_chunk_was_called");
    // The run under test, and the one the library writes alone (the last --deflate counts).
    for (const auto& [folder, last_options] :
         {std::pair{"nc", std::vector<std::string>{}}, std::pair{"plain", std::vector<std::string>{"--deflate", "0"}}}) {
        std::vector<std::string> args = {"-q", "-o", folder};
        args.insert(args.end(), c.netcdf_options.begin(), c.netcdf_options.end());
        args.insert(args.end(), last_options.begin(), last_options.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        std::string program = KELVANE_NETCDF_BINARY;
        e2e::run_options options{area.root()};
        if (folder == std::string("nc") && c.without == fault::no_threads) {
            args.insert(args.begin(), {no_room_for_threads, program});
            program = prlimit_program;
        }
        if (folder == std::string("nc") && c.without == fault::write_chunk_fails) {
            options.env = {{"LD_PRELOAD", KELVANE_FAILING_WRITE_CHUNK}, {"KELVANE_WRITE_CHUNK_MARK", mark}};
            // A sanitized build's runtime would otherwise insist on coming first.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        }
        const e2e::run_result r = e2e::run_program(program, args, options);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(e2e::list_dir(area.path("nc")), e2e::list_dir(area.path("plain")));
    EXPECT_EQ(std::filesystem::exists(mark), c.without == fault::write_chunk_fails);

    std::size_t compared = 0, skipped = 0;
    for (const std::string& name : e2e::list_dir(area.path("nc"))) {
        const std::string path = area.path("nc/" + name);
        const nc_read::dataset in(path);
        const nc_read::dataset plain(area.path("plain/" + name));
        for (const std::string& variable : variables_along_time(in)) {
            const std::vector<unsigned char> values = values_of(in, variable);
            ASSERT_TRUE(values == values_of(plain, variable)) << name << " " << variable;
            const std::string copy = area.path("copy.nc");
            write_library_copy(in, variable, copy);
            const std::vector<stored_chunk> written = stored_chunks(path, variable);
            const std::vector<stored_chunk> library = stored_chunks(copy, variable);
            int storage = 0;
            std::vector<std::size_t> chunk(library.empty() ? 1 : library[0].offset.size());
            nc_inq_var_chunking(in.id(), in.varid(variable), &storage, chunk.data());
            std::size_t k = 0;
            for (const stored_chunk& expected : library) {
                if (k < written.size() && written[k].offset == expected.offset) {
                    ASSERT_TRUE(written[k] == expected)
                        << name << " " << variable << ": the chunk at dwell " << expected.offset[0] << " differs";
                    ++k;
                    ++compared;
                } else {
                    ASSERT_TRUE(only_fill_in(in, variable, values, expected.offset[0], chunk[0]))
                        << name << " " << variable << ": the chunk at dwell " << expected.offset[0] << " is missing";
                    ++skipped;
                }
            }
            ASSERT_EQ(k, written.size()) << name << " " << variable << ": chunks the library does not write";
        }
    }
    EXPECT_GT(compared, 0u);
    // Every day leaves out the dc power and met values its records do not carry.
    EXPECT_GT(skipped, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Days, WholeChunks,
    ::testing::Values(
        day_options{"moments", {{"--records", "1500", "--heights", "40"}}, {}},
        day_options{"level6", {{"--records", "1500", "--heights", "40"}}, {"--deflate", "6"}},
        day_options{"spectra",
                    {{"--records", "700", "--heights", "64", "--points", "256", "--rass-share", "0", "--spectra"}},
                    {"--spectra"}},
        // The first day's files are suspended while the second day is
        // walked and opened again for the third, part way through a block.
        day_options{"resumed",
                    {{"--records", "1300", "--heights", "20"},
                     {"--records", "400", "--heights", "20", "--date", "2003-02-15"},
                     {"--records", "900", "--heights", "20", "--letter", "b", "--dwell", "7"}},
                    {}},
        day_options{"no_threads", {{"--records", "1500", "--heights", "40"}}, {"--deflate", "3"}, fault::no_threads},
        day_options{"no_threads_spectra",
                    {{"--records", "300", "--heights", "64", "--points", "256", "--rass-share", "0", "--spectra"}},
                    {"--spectra"},
                    fault::no_threads},
        day_options{"write_chunk_fails",
                    {{"--records", "1300", "--heights", "20"},
                     {"--records", "900", "--heights", "20", "--letter", "b", "--dwell", "7"}},
                    {},
                    fault::write_chunk_fails}),
    [](const ::testing::TestParamInfo<day_options>& info) { return info.param.label; });

// A file of one variable along time, chunked four dwells at a time, with
// the filters of the case.
struct pipeline_case {
    const char* label;
    int shuffle, level;   // the dataset's, as defined through the library
    bool fletcher32;      // a checksum filter after deflate
    bool chunk_shuffle;   // what the chunks have been through
    int chunk_level;
    bool direct;          // whether the chunks may go in directly
};

TEST(WholeChunksOfAFile, GoInDirectlyOnlyWhereTheDatasetsFiltersAreTheChunks) {
    const std::vector<pipeline_case> cases = {
        {"shuffle and deflate", 1, 4, false, true, 4, true},
        {"deflate alone", 0, 1, false, false, 1, true},
        {"a shuffle the chunks lack", 1, 1, false, false, 1, false},
        {"a shuffle the dataset lacks", 0, 1, false, true, 1, false},
        {"another level", 1, 2, false, true, 1, false},
        {"a checksum after deflate", 1, 1, true, true, 1, false},
    };
    constexpr std::size_t gates = 8, along_time = 4, dwells = 12;
    std::vector<float> values(dwells * gates);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k % 37) * 0.25f - 3;
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(values.data()),
                                               values.size() * sizeof(float));
    e2e::scratch_area area("nc-pipelines");
    for (const pipeline_case& c : cases) {
        const std::string path = area.path(std::string(c.label) + ".nc");
        int ncid = -1, time = -1, gate = -1, var = -1;
        ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid), NC_NOERR);
        ASSERT_EQ(nc_def_dim(ncid, "time", NC_UNLIMITED, &time), NC_NOERR);
        ASSERT_EQ(nc_def_dim(ncid, "gate", gates, &gate), NC_NOERR);
        const int dims[2] = {time, gate};
        ASSERT_EQ(nc_def_var(ncid, "v", NC_FLOAT, 2, dims, &var), NC_NOERR);
        const std::size_t chunk[2] = {along_time, gates};
        ASSERT_EQ(nc_def_var_chunking(ncid, var, NC_CHUNKED, chunk), NC_NOERR);
        ASSERT_EQ(nc_def_var_deflate(ncid, var, c.shuffle, 1, c.level), NC_NOERR);
        if (c.fletcher32) {
            ASSERT_EQ(nc_def_var_fletcher32(ncid, var, NC_FLETCHER32), NC_NOERR);
        }
        ASSERT_EQ(nc_enddef(ncid), NC_NOERR);

        kelvane::chunk_batch batch;
        for (std::size_t at = 0; at < dwells; at += along_time)
            batch.chunks.push_back(kelvane::whole_chunk{"v", at,
                                                        bytes.subspan(at * gates * sizeof(float),
                                                                      along_time * gates * sizeof(float)),
                                                        sizeof(float), c.chunk_shuffle, c.chunk_level});
        const std::size_t before = kelvane::chunks_written_directly.load();
        kelvane::start_deflating(batch);
        EXPECT_EQ(kelvane::write_deflated(batch, path, dwells), c.direct) << c.label;
        EXPECT_EQ(kelvane::chunks_written_directly.load() - before, c.direct ? dwells / along_time : 0) << c.label;
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
        if (!c.direct) continue;
        // What went in directly reads back through the library's filters.
        const nc_read::dataset in(path);
        std::vector<float> back(values.size());
        ASSERT_EQ(in.value_count("v"), values.size()) << c.label;
        ASSERT_EQ(nc_get_var_float(in.id(), in.varid("v"), back.data()), NC_NOERR) << c.label;
        EXPECT_EQ(back, values) << c.label;
    }
}

}  // namespace

#endif
