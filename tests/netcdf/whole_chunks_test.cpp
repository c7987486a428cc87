// The chunks that kelvane-netcdf deflates itself and writes straight into
// its files are the ones the netCDF library writes: every variable along
// time of every file holds the values of a run at --deflate 0, where the
// library writes every value itself and no filter runs, and a copy of it
// written through the library alone, with the same dimensions, type,
// chunks, fill value, shuffle and deflate level, holds the same chunks at
// the same offsets with the same filter mask, byte for byte. The days give
// whole blocks, a last block in part, spectra whose chunks are a quarter of
// a block, and files suspended and opened again part way through a block.
#include <gtest/gtest.h>

#if KELVANE_WHOLE_CHUNKS

#include <hdf5.h>
#include <netcdf.h>

#include <ostream>
#include <string>
#include <vector>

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

struct day_options {
    std::string label;
    std::vector<std::vector<std::string>> days;  // make_sample_day options of each input, in order
    std::vector<std::string> netcdf_options;
};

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
    // The run under test, and the one the library writes alone (the last --deflate counts).
    for (const auto& [folder, last_options] :
         {std::pair{"nc", std::vector<std::string>{}}, std::pair{"plain", std::vector<std::string>{"--deflate", "0"}}}) {
        std::vector<std::string> args = {"-q", "-o", folder};
        args.insert(args.end(), c.netcdf_options.begin(), c.netcdf_options.end());
        args.insert(args.end(), last_options.begin(), last_options.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        const e2e::run_result r = e2e::run_program(KELVANE_NETCDF_BINARY, args, {area.root()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(e2e::list_dir(area.path("nc")), e2e::list_dir(area.path("plain")));

    std::size_t compared = 0;
    for (const std::string& name : e2e::list_dir(area.path("nc"))) {
        const std::string path = area.path("nc/" + name);
        const nc_read::dataset in(path);
        const nc_read::dataset plain(area.path("plain/" + name));
        for (const std::string& variable : variables_along_time(in)) {
            ASSERT_TRUE(values_of(in, variable) == values_of(plain, variable)) << name << " " << variable;
            const std::string copy = area.path("copy.nc");
            write_library_copy(in, variable, copy);
            const std::vector<stored_chunk> written = stored_chunks(path, variable);
            const std::vector<stored_chunk> library = stored_chunks(copy, variable);
            ASSERT_EQ(written.size(), library.size()) << name << " " << variable;
            for (std::size_t k = 0; k < written.size(); ++k)
                ASSERT_TRUE(written[k] == library[k])
                    << name << " " << variable << ": the chunk at dwell " << library[k].offset[0] << " differs";
            compared += written.size();
        }
    }
    EXPECT_GT(compared, 0u);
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
                    {}}),
    [](const ::testing::TestParamInfo<day_options>& info) { return info.param.label; });

}  // namespace

#endif
