// The copy of a file with its rows along time chosen and reordered: the
// layout ncdump shows (types, chunking, compression, checksums, fill values,
// attributes) is the source's but for the length of time, the chosen rows
// hold the source rows' values, and the rest is copied whole.
#include <gtest/gtest.h>

#include <netcdf.h>

#include <sstream>
#include <string>
#include <vector>

#include "../e2e/e2e_support.h"
#include "netcdf/row_rewrite.h"
#include "netcdf/whole_chunks.h"
#include "netcdf_reading.h"

namespace {

constexpr std::size_t source_rows = 10;
constexpr std::size_t gates = 3;

void ok(int status) { ASSERT_EQ(status, NC_NOERR) << nc_strerror(status); }

// Every value of row r differs from every other row's.
double time_of(std::size_t r) { return 30.0 * static_cast<double>(r) + 0.5; }
float field_of(std::size_t r, std::size_t g) { return static_cast<float>(r * 10 + g) + 0.25f; }
short count_of(std::size_t r) { return static_cast<short>(100 - static_cast<int>(r)); }
constexpr std::size_t unwritten_field_row = 7;  // reads as fill

// A file of the kinds of variable the program writes: per row, per row and
// gate with a fill value, chunked in a few rows, deflated with and without
// the shuffle, one with checksums and no compression; a variable without
// time, a scalar and text.
void write_source(const std::string& path) {
    int nc = -1;
    ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &nc));
    int time_dim = -1, range_dim = -1, text_dim = -1;
    ok(nc_def_dim(nc, "time", NC_UNLIMITED, &time_dim));
    ok(nc_def_dim(nc, "range", gates, &range_dim));
    ok(nc_def_dim(nc, "name_length", 5, &text_dim));
    const std::string title = "rows to copy";
    ok(nc_put_att_text(nc, NC_GLOBAL, "title", title.size(), title.c_str()));
    const short site_value = -34;
    ok(nc_put_att_short(nc, NC_GLOBAL, "site_value", NC_SHORT, 1, &site_value));

    int time_var = -1, field_var = -1, count_var = -1, codes_var = -1, lat_var = -1, name_var = -1;
    ok(nc_def_var(nc, "time", NC_DOUBLE, 1, &time_dim, &time_var));
    const std::size_t time_chunk[] = {4};
    ok(nc_def_var_chunking(nc, time_var, NC_CHUNKED, time_chunk));
    ok(nc_def_var_deflate(nc, time_var, 1, 1, 1));
    ok(nc_put_att_text(nc, time_var, "units", 5, "hours"));

    const int field_dims[] = {time_dim, range_dim};
    ok(nc_def_var(nc, "field", NC_FLOAT, 2, field_dims, &field_var));
    const std::size_t field_chunk[] = {4, gates};
    ok(nc_def_var_chunking(nc, field_var, NC_CHUNKED, field_chunk));
    ok(nc_def_var_deflate(nc, field_var, 0, 1, 2));
    const float fill = -1.0f;
    ok(nc_put_att_float(nc, field_var, "_FillValue", NC_FLOAT, 1, &fill));
    ok(nc_put_att_text(nc, field_var, "coordinates", 9, "time lat "));

    ok(nc_def_var(nc, "count", NC_SHORT, 1, &time_dim, &count_var));
    const std::size_t count_chunk[] = {3};
    ok(nc_def_var_chunking(nc, count_var, NC_CHUNKED, count_chunk));
    ok(nc_def_var_fletcher32(nc, count_var, 1));

    ok(nc_def_var(nc, "codes", NC_SHORT, 1, &range_dim, &codes_var));
    ok(nc_def_var(nc, "lat", NC_FLOAT, 0, nullptr, &lat_var));
    ok(nc_put_att_text(nc, lat_var, "units", 13, "degrees_north"));
    ok(nc_def_var(nc, "name", NC_CHAR, 1, &text_dim, &name_var));
    ok(nc_enddef(nc));

    for (std::size_t r = 0; r < source_rows; ++r) {
        const double t = time_of(r);
        const short c = count_of(r);
        ok(nc_put_var1_double(nc, time_var, &r, &t));
        ok(nc_put_var1_short(nc, count_var, &r, &c));
        if (r == unwritten_field_row) continue;
        for (std::size_t g = 0; g < gates; ++g) {
            const std::size_t at[] = {r, g};
            const float v = field_of(r, g);
            ok(nc_put_var1_float(nc, field_var, at, &v));
        }
    }
    const short codes[] = {101, 202, 303};
    ok(nc_put_var_short(nc, codes_var, codes));
    const float lat = 40.5f;
    ok(nc_put_var_float(nc, lat_var, &lat));
    ok(nc_put_var_text(nc, name_var, "abcde"));
    ok(nc_close(nc));
}

// ncdump's layout with the special attributes, without the library's
// provenance and with the length of time given apart.
std::string layout(const std::string& path, std::string& time_line) {
    const e2e::run_result r = e2e::run_program(KELVANE_NCDUMP, {"-hs", path}, {"."});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find("_NCProperties") != std::string::npos || line.rfind("netcdf ", 0) == 0) continue;
        if (line.find("time = UNLIMITED") != std::string::npos) {
            time_line = line;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

TEST(RowRewrite, KeepsTheLayoutAndPutsTheChosenRowsInTheGivenOrder) {
    e2e::scratch_area area("row-rewrite");
    const std::string source = area.path("source.nc");
    write_source(source);
    std::string source_time;
    const std::string source_layout = layout(source, source_time);
    EXPECT_NE(source_layout.find("_Fletcher32 = \"true\""), std::string::npos) << source_layout;
    EXPECT_NE(source_layout.find("_Shuffle = \"true\""), std::string::npos) << source_layout;

    const struct {
        const char* what;
        std::vector<std::size_t> rows;
    } cases[] = {
        {"every row as it is", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"backwards", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"runs across chunks, the later first", {5, 6, 7, 8, 9, 0, 1, 2}},
        {"a few, with the row of fill values", {7, 3, 4}},
        {"one", {2}},
        {"none", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string target = area.path("target" + std::to_string(n++) + ".nc");
        const std::size_t direct_before = kelvane::chunks_written_directly;
        ASSERT_NO_THROW(kelvane::rewrite_rows(source, target, c.rows)) << c.what;
#if KELVANE_WHOLE_CHUNKS
        // The deflated variables' whole chunks of 4 rows (time and field)
        // went straight into the file; the checksummed count is not deflated.
        EXPECT_EQ(kelvane::chunks_written_directly - direct_before, c.rows.size() / 4 * 2) << c.what;
#else
        EXPECT_EQ(kelvane::chunks_written_directly, direct_before) << c.what;
#endif
        std::string target_time;
        EXPECT_EQ(layout(target, target_time), source_layout) << c.what;
        EXPECT_NE(target_time.find("(" + std::to_string(c.rows.size()) + " currently)"), std::string::npos)
            << c.what << ": " << target_time;

        const nc_read::dataset out(target);
        std::vector<double> times;
        std::vector<float> field, counts;
        for (const std::size_t r : c.rows) {
            times.push_back(time_of(r));
            counts.push_back(count_of(r));
            for (std::size_t g = 0; g < gates; ++g)
                field.push_back(r == unwritten_field_row ? -1.0f : field_of(r, g));
        }
        EXPECT_EQ(out.doubles("time"), times) << c.what;
        EXPECT_EQ(out.floats("field"), field) << c.what;
        EXPECT_EQ(out.floats("count"), counts) << c.what;
        EXPECT_EQ(out.floats("codes"), (std::vector<float>{101, 202, 303})) << c.what;
        EXPECT_EQ(out.floats("lat"), (std::vector<float>{40.5f})) << c.what;
        std::string name(5, ' ');
        ASSERT_EQ(nc_get_var_text(out.id(), out.varid("name"), name.data()), NC_NOERR);
        EXPECT_EQ(name, "abcde") << c.what;
        EXPECT_EQ(out.text("", "title"), "rows to copy") << c.what;
        EXPECT_EQ(out.int_attribute("", "site_value"), -34) << c.what;
    }
}

// Reordering a temporary in place: the copy takes its name and nothing else
// is left in the folder; a failure leaves the file as it was and no copy.
TEST(RowRewrite, ReorderingInPlaceLeavesOneFileAndAFailureLeavesTheFileAsItWas) {
    e2e::scratch_area area("row-reorder");
    const std::string path = area.path(".out.nc.1.0000000000000000.tmp");
    const std::string final_path = area.path("out.nc");
    write_source(path);
    const std::string before = fixture::read_file(path);

    try {
        kelvane::reorder_rows(path, final_path, std::vector<std::size_t>{3, source_rows});
        ADD_FAILURE() << "a row beyond the file was taken";
    } catch (const kelvane::output_error& e) {
        EXPECT_NE(e.message.find(path + ": "), std::string::npos) << e.message;
        EXPECT_NE(e.message.find("10 dwells"), std::string::npos) << e.message;
    }
    EXPECT_EQ(fixture::read_file(path), before);
    EXPECT_EQ(e2e::list_dir(area.root()), (std::vector<std::string>{".out.nc.1.0000000000000000.tmp"}));

    ASSERT_NO_THROW(kelvane::reorder_rows(path, final_path, std::vector<std::size_t>{4, 2}));
    EXPECT_EQ(e2e::list_dir(area.root()), (std::vector<std::string>{".out.nc.1.0000000000000000.tmp"}));
    const nc_read::dataset out(path);
    EXPECT_EQ(out.doubles("time"), (std::vector<double>{time_of(4), time_of(2)}));
}

}  // namespace
