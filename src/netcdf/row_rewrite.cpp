#include "netcdf/row_rewrite.h"

#include <netcdf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/interrupt_cleanup.h"
#include "batch/output_folder.h"
#include "netcdf/nc_dataset.h"
#include "netcdf/whole_chunks.h"

namespace kelvane {

namespace {

// Rows per block of a variable that is not chunked along time.
constexpr std::size_t unchunked_block_rows = 256;
// Source chunks the cache holds: a run of rows may start in one chunk and
// end in the next, and the rows of two inputs that were merged come in
// runs from two places of the file at once.
constexpr std::size_t cached_chunks = 4;
// The values of a group of blocks read before their chunks are deflated.
constexpr std::size_t group_bytes = 16u << 20;

struct source_file {
    int id = -1;
    source_file() = default;
    source_file(const source_file&) = delete;
    source_file& operator=(const source_file&) = delete;
    ~source_file() {
        if (id >= 0) nc_close(id);
    }
};

// A variable of the source, as much of it as the copy needs.
struct variable_copy {
    int source_id = -1, target_id = -1;
    nc_type type = NC_NAT;
    std::size_t element_size = 0;
    std::vector<std::size_t> sizes;  // the length of each dimension
    std::vector<std::size_t> chunk;  // empty when not chunked
    bool along_time = false;
};

variable_copy define_like(int src, int dst, int varid, int time_dim, const std::string& source,
                          const std::string& target) {
    char name[NC_MAX_NAME + 1];
    variable_copy v;
    v.source_id = varid;
    int ndims = 0, natts = 0;
    check(nc_inq_var(src, varid, name, &v.type, &ndims, nullptr, &natts), "cannot read a variable", source);
    std::vector<int> dims(static_cast<std::size_t>(ndims));
    check(nc_inq_vardimid(src, varid, dims.data()), "cannot read a variable", source);
    check(nc_inq_type(src, v.type, nullptr, &v.element_size), "cannot read a variable's type", source);
    for (const int d : dims) {
        std::size_t length = 0;
        check(nc_inq_dimlen(src, d, &length), "cannot read a dimension", source);
        v.sizes.push_back(length);
    }
    v.along_time = !dims.empty() && dims[0] == time_dim;

    check(nc_def_var(dst, name, v.type, ndims, dims.data(), &v.target_id), "cannot define a variable", target);
    if (ndims > 0) {
        int storage = NC_CONTIGUOUS;
        std::vector<std::size_t> chunk(dims.size());
        check(nc_inq_var_chunking(src, varid, &storage, chunk.data()), "cannot read the chunking", source);
        if (storage == NC_CHUNKED) {
            check(nc_def_var_chunking(dst, v.target_id, NC_CHUNKED, chunk.data()), "cannot set the chunking", target);
            v.chunk = chunk;
        }
        int shuffle = 0, deflate = 0, level = 0;
        check(nc_inq_var_deflate(src, varid, &shuffle, &deflate, &level), "cannot read the compression", source);
        if (shuffle != 0 || deflate != 0)
            check(nc_def_var_deflate(dst, v.target_id, shuffle, deflate, level), "cannot set the compression",
                  target);
        int fletcher32 = 0;
        check(nc_inq_var_fletcher32(src, varid, &fletcher32), "cannot read the checksum setting", source);
        if (fletcher32 != 0)
            check(nc_def_var_fletcher32(dst, v.target_id, fletcher32), "cannot set the checksum", target);
        int endian = NC_ENDIAN_NATIVE;
        const int here = std::endian::native == std::endian::little ? NC_ENDIAN_LITTLE : NC_ENDIAN_BIG;
        check(nc_inq_var_endian(src, varid, &endian), "cannot read the byte order", source);
        if (endian != NC_ENDIAN_NATIVE && endian != here)
            check(nc_def_var_endian(dst, v.target_id, endian), "cannot set the byte order", target);
        use_no_chunk_cache(dst, v.target_id, target);
    }
    int no_fill = 0;
    check(nc_inq_var_fill(src, varid, &no_fill, nullptr), "cannot read the fill setting", source);
    if (no_fill != 0) check(nc_def_var_fill(dst, v.target_id, 1, nullptr), "cannot set the fill setting", target);
    for (int a = 0; a < natts; ++a) {
        char attribute[NC_MAX_NAME + 1];
        check(nc_inq_attname(src, varid, a, attribute), "cannot read an attribute", source);
        check(nc_copy_att(src, varid, attribute, dst, v.target_id), "cannot copy an attribute", target);
    }
    return v;
}

std::size_t product(std::span<const std::size_t> sizes) {
    std::size_t n = 1;
    for (const std::size_t s : sizes) n *= s;
    return n;
}

void copy_whole(int src, int dst, const variable_copy& v, const std::string& source, const std::string& target) {
    std::vector<unsigned char> values(product(v.sizes) * v.element_size);
    if (values.empty()) return;
    check(nc_get_var(src, v.source_id, values.data()), "cannot read a variable", source);
    check(nc_put_var(dst, v.target_id, values.data()), "cannot write a variable", target);
}

// Whether the target's chunks of the variable can be deflated on the
// worker pool: chunked along time, each chunk whole rows, deflated, and in
// this machine's byte order.
bool deflates_whole_chunks(int dst, const variable_copy& v) {
    if (v.chunk.empty() || !std::equal(v.chunk.begin() + 1, v.chunk.end(), v.sizes.begin() + 1)) return false;
    int shuffle = 0, deflate = 0, level = 0, endian = NC_ENDIAN_NATIVE;
    const int here = std::endian::native == std::endian::little ? NC_ENDIAN_LITTLE : NC_ENDIAN_BIG;
    return nc_inq_var_deflate(dst, v.target_id, &shuffle, &deflate, &level) == NC_NOERR && deflate != 0 &&
           nc_inq_var_endian(dst, v.target_id, &endian) == NC_NOERR && (endian == NC_ENDIAN_NATIVE || endian == here);
}

// Reads the rows [first, first + n) of the output from their source rows,
// each run of consecutive source rows in one call.
void read_rows(int src, const variable_copy& v, std::span<const std::size_t> rows, std::size_t first, std::size_t n,
               std::size_t row_bytes, unsigned char* to, const std::string& source) {
    std::vector<std::size_t> start(v.sizes.size(), 0), count(v.sizes.begin(), v.sizes.end());
    for (std::size_t k = first; k < first + n;) {
        std::size_t end = k + 1;
        while (end < first + n && rows[end] == rows[end - 1] + 1) ++end;
        start[0] = rows[k];
        count[0] = end - k;
        check(nc_get_vara(src, v.source_id, start.data(), count.data(), to + (k - first) * row_bytes),
              "cannot read dwells", source);
        k = end;
    }
}

void write_rows(int dst, const variable_copy& v, std::size_t first, std::size_t n, const unsigned char* values,
                const std::string& target) {
    if (n == 0) return;
    std::vector<std::size_t> start(v.sizes.size(), 0), count(v.sizes.begin(), v.sizes.end());
    start[0] = first;
    count[0] = n;
    check(nc_put_vara(dst, v.target_id, start.data(), count.data(), values), "cannot write dwells", target);
}

// The fill value of a variable of the copy, as bytes of its type; empty
// when the variable is not filled (its unwritten values are undefined).
std::vector<unsigned char> fill_bytes(int dst, const variable_copy& v, const std::string& target) {
    std::vector<unsigned char> fill(v.element_size);
    int no_fill = 0;
    check(nc_inq_var_fill(dst, v.target_id, &no_fill, fill.data()), "cannot read a fill value", target);
    if (no_fill != 0 || v.type == NC_STRING || v.type > NC_MAX_ATOMIC_TYPE) fill.clear();
    return fill;
}

// The rows given, in groups of blocks of the variable's chunk along time, so
// that each block fills the target's chunks whole. A group's whole chunks
// are deflated on the worker pool and written straight into the file, as
// the writer does its blocks; the rest, and every chunk where that cannot
// be done, goes through the library.
void copy_rows(int src, int dst, const variable_copy& v, std::span<const std::size_t> rows, const std::string& source,
               const std::string& target) {
    const std::span<const std::size_t> row_shape = std::span(v.sizes).subspan(1);
    const std::size_t row_bytes = product(row_shape) * v.element_size;
    const std::size_t block = v.chunk.empty() ? unchunked_block_rows : std::max<std::size_t>(1, v.chunk[0]);
    const std::size_t block_bytes = std::max<std::size_t>(1, block * row_bytes);
    const std::size_t group = block * std::max<std::size_t>(1, group_bytes / block_bytes);
    const bool whole = deflates_whole_chunks(dst, v);
    int shuffle = 0, deflate = 0, level = 0;
    char name[NC_MAX_NAME + 1] = "";
    if (whole) {
        check(nc_inq_var_deflate(dst, v.target_id, &shuffle, &deflate, &level), "cannot read the compression", target);
        check(nc_inq_varname(dst, v.target_id, name), "cannot read a variable", target);
    }
    if (!v.chunk.empty()) {
        const std::size_t chunk_bytes = product(v.chunk) * v.element_size;
        check(nc_set_var_chunk_cache(src, v.source_id, cached_chunks * chunk_bytes, 101, 0.75f),
              "cannot set the chunk cache", source);
    }
    // A block of fill values only is not written: a chunk that is never
    // written reads as the fill value, as the writer leaves the variables a
    // block's dwells do not carry.
    const std::vector<unsigned char> fill = fill_bytes(dst, v, target);
    const auto only_fill = [&](const std::vector<unsigned char>& values, std::size_t at, std::size_t rows_in) {
        if (fill.empty()) return false;
        for (std::size_t b = at * row_bytes; b < (at + rows_in) * row_bytes; b += fill.size())
            if (std::memcmp(values.data() + b, fill.data(), fill.size()) != 0) return false;
        return true;
    };
    std::vector<unsigned char> values;
    chunk_batch chunks;
    for (std::size_t first = 0; first < rows.size(); first += group) {
        const std::size_t n = std::min(group, rows.size() - first);
        values.resize(n * row_bytes);
        read_rows(src, v, rows, first, n, row_bytes, values.data(), source);
        const std::size_t in_chunks = whole ? n / block * block : 0;
        chunks.chunks.clear();
        for (std::size_t at = 0; at < in_chunks; at += block)
            if (!only_fill(values, at, block))
                chunks.chunks.push_back(whole_chunk{name, first + at,
                                                    std::span<const unsigned char>(values).subspan(at * row_bytes,
                                                                                                   block * row_bytes),
                                                    v.element_size, shuffle != 0, level});
        if (!chunks.chunks.empty()) {
            start_deflating(chunks);
            if (!write_deflated(chunks, library_path(target), first + in_chunks))
                for (const whole_chunk& c : chunks.chunks)
                    write_rows(dst, v, c.first_dwell, block, values.data() + (c.first_dwell - first) * row_bytes,
                               target);
        }
        for (std::size_t at = in_chunks; at < n; at += block) {
            const std::size_t rows_in = std::min(block, n - at);
            if (!only_fill(values, at, rows_in))
                write_rows(dst, v, first + at, rows_in, values.data() + at * row_bytes, target);
        }
    }
    if (!v.chunk.empty()) use_no_chunk_cache(src, v.source_id, source);
}

}  // namespace

void rewrite_rows(const std::string& source, const std::string& target, std::span<const std::size_t> rows) {
    source_file in;
    check(nc_open(library_path(source).c_str(), NC_NOWRITE, &in.id), "cannot open the file", source);
    const int src = in.id;
    int ndims = 0, nvars = 0, ngatts = 0, time_dim = -1;
    check(nc_inq(src, &ndims, &nvars, &ngatts, &time_dim), "cannot read the file's layout", source);
    if (time_dim < 0) throw output_error{source + ": has no dimension along time"};
    std::size_t source_rows = 0;
    check(nc_inq_dimlen(src, time_dim, &source_rows), "cannot read a dimension", source);
    if (std::any_of(rows.begin(), rows.end(), [source_rows](std::size_t r) { return r >= source_rows; }))
        throw output_error{source + ": a row to keep is beyond its " + std::to_string(source_rows) + " dwells"};

    nc_dataset out;
    out.create(target);
    const int dst = out.id();
    for (int a = 0; a < ngatts; ++a) {
        char attribute[NC_MAX_NAME + 1];
        check(nc_inq_attname(src, NC_GLOBAL, a, attribute), "cannot read an attribute", source);
        check(nc_copy_att(src, NC_GLOBAL, attribute, dst, NC_GLOBAL), "cannot copy an attribute", target);
    }
    // In the order of their ids, so that each keeps its id.
    for (int d = 0; d < ndims; ++d) {
        char name[NC_MAX_NAME + 1];
        std::size_t length = 0;
        check(nc_inq_dim(src, d, name, &length), "cannot read a dimension", source);
        int id = -1;
        check(nc_def_dim(dst, name, d == time_dim ? NC_UNLIMITED : length, &id), "cannot define a dimension", target);
        if (id != d) throw output_error{target + ": the dimension " + name + " did not keep its place"};
    }
    std::vector<variable_copy> variables;
    for (int varid = 0; varid < nvars; ++varid)
        variables.push_back(define_like(src, dst, varid, time_dim, source, target));
    check(nc_enddef(dst), "cannot end the definitions", target);

    for (const variable_copy& v : variables) {
        if (v.along_time)
            copy_rows(src, dst, v, rows, source, target);
        else
            copy_whole(src, dst, v, source, target);
    }
    out.close();
}

namespace {

// A fresh temporary file of the run, removed unless it was moved.
struct fresh_temporary {
    std::string path;
    int slot = -1;
    bool moved = false;
    explicit fresh_temporary(std::string chosen) : path(std::move(chosen)) {}
    fresh_temporary(const fresh_temporary&) = delete;
    fresh_temporary& operator=(const fresh_temporary&) = delete;
    ~fresh_temporary() {
        if (!moved) remove_temporary(path);
        unregister_temporary(slot);
    }
};

}  // namespace

void reorder_rows(const std::string& path, const std::string& final_path, std::span<const std::size_t> rows) {
    const std::filesystem::path final_name(final_path);
    const std::string folder = final_name.parent_path().string();
    fresh_temporary fresh{temporary_path_in(folder.empty() ? "." : folder, final_name.filename().string())};
    // Registered before the file is made, as the batch layer does its own.
    fresh.slot = register_temporary(fresh.path);
    try {
        rewrite_rows(path, fresh.path, rows);
    } catch (output_error& e) {
        e.message += " (while the dwells were put in time order)";
        throw;
    }
    std::error_code error;
    std::filesystem::rename(fresh.path, path, error);
    if (error) throw output_error{fresh.path + ": cannot replace " + path + ": " + error.message()};
    fresh.moved = true;
}

}  // namespace kelvane
