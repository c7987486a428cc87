#include "netcdf/whole_chunks.h"

#if KELVANE_WHOLE_CHUNKS

#include <hdf5.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <vector>

#include "netcdf/worker_pool.h"

namespace kelvane {

std::atomic<std::size_t> chunks_written_directly{0};

namespace {

// The shuffle as HDF5's filter does it: byte k of every value, for k = 0 to
// element_size - 1, then the bytes that do not fill a value.
void shuffle_bytes(std::span<const unsigned char> in, std::size_t element_size, std::vector<unsigned char>& out) {
    out.resize(in.size());
    const std::size_t values = in.size() / element_size;
    if (values <= 1 || element_size <= 1) {
        std::memcpy(out.data(), in.data(), in.size());
        return;
    }
    unsigned char* to = out.data();
    for (std::size_t k = 0; k < element_size; ++k)
        for (std::size_t v = 0; v < values; ++v) *to++ = in[v * element_size + k];
    const std::size_t rest = in.size() - values * element_size;
    if (rest > 0) std::memcpy(to, in.data() + values * element_size, rest);
}

// One deflate stream per thread, reset for every chunk: zlib's reset is the
// same as ending the stream and starting a new one, so a chunk comes out as
// compress2 gives it, without allocating the stream's tables again for
// every chunk.
struct deflate_stream {
    z_stream z{};
    int level = -1;  // the level it was started at, -1 before
    deflate_stream() = default;
    deflate_stream(const deflate_stream&) = delete;
    deflate_stream& operator=(const deflate_stream&) = delete;
    ~deflate_stream() {
        if (level >= 0) deflateEnd(&z);
    }
};

// HDF5's deflate filter: compress2 at the level, into compressBound bytes.
bool compress_like_compress2(std::span<const unsigned char> in, int level, std::vector<unsigned char>& out) {
    thread_local deflate_stream stream;
    if (stream.level != level) {
        if (stream.level >= 0) deflateEnd(&stream.z);
        stream.z = z_stream{};
        stream.level = -1;
        if (deflateInit(&stream.z, level) != Z_OK) return false;
        stream.level = level;
    } else if (deflateReset(&stream.z) != Z_OK) {
        return false;
    }
    // zlib counts in uInt: a chunk or a bound it cannot count goes through the library.
    if (in.size() > UINT_MAX) return false;
    const uLong bound = compressBound(static_cast<uLong>(in.size()));
    if (bound < in.size() || bound > UINT_MAX) return false;
    out.resize(bound);
    stream.z.next_in = const_cast<Bytef*>(in.data());
    stream.z.avail_in = static_cast<uInt>(in.size());
    stream.z.next_out = out.data();
    stream.z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream.z, Z_FINISH);
    out.resize(stream.z.total_out);
    return status == Z_STREAM_END;
}

void deflate_chunk(const whole_chunk& chunk, deflated_chunk& out) noexcept {
    try {
        std::span<const unsigned char> in = chunk.bytes;
        thread_local std::vector<unsigned char> shuffled;
        if (chunk.shuffle) {
            shuffle_bytes(in, chunk.element_size, shuffled);
            in = shuffled;
        }
        out.ok = compress_like_compress2(in, chunk.level, out.bytes);
    } catch (...) {
        out.ok = false;  // out of memory: the write fails
    }
}

// The identifier under which the netCDF library holds the file open.
hid_t open_file_id(const std::string& path) {
    const ssize_t count = H5Fget_obj_count(static_cast<hid_t>(H5F_OBJ_ALL), H5F_OBJ_FILE);
    if (count <= 0) return -1;
    std::vector<hid_t> ids(static_cast<std::size_t>(count));
    const ssize_t listed = H5Fget_obj_ids(static_cast<hid_t>(H5F_OBJ_ALL), H5F_OBJ_FILE, ids.size(), ids.data());
    for (ssize_t k = 0; k < listed; ++k) {
        const ssize_t length = H5Fget_name(ids[static_cast<std::size_t>(k)], nullptr, 0);
        if (length < 0 || static_cast<std::size_t>(length) != path.size()) continue;
        std::string name(path.size() + 1, '\0');
        if (H5Fget_name(ids[static_cast<std::size_t>(k)], name.data(), name.size()) != length) continue;
        name.resize(path.size());
        if (name == path) return ids[static_cast<std::size_t>(k)];
    }
    return -1;
}

struct dataset {
    hid_t id = -1;
    explicit dataset(hid_t file, const std::string& name) : id(H5Dopen2(file, name.c_str(), H5P_DEFAULT)) {}
    dataset(const dataset&) = delete;
    dataset& operator=(const dataset&) = delete;
    ~dataset() {
        if (id >= 0) H5Dclose(id);
    }
};

// Whether the dataset's filters are the ones the chunk has been through:
// the shuffle where it has one, then deflate at its level, and nothing
// else. Any other pipeline would take the chunk for something it is not.
bool has_filters_of(hid_t set, const whole_chunk& chunk) {
    const hid_t plist = H5Dget_create_plist(set);
    if (plist < 0) return false;
    std::vector<H5Z_filter_t> expected;
    if (chunk.shuffle) expected.push_back(H5Z_FILTER_SHUFFLE);
    expected.push_back(H5Z_FILTER_DEFLATE);
    bool ok = H5Pget_nfilters(plist) == static_cast<int>(expected.size());
    for (unsigned k = 0; ok && k < expected.size(); ++k) {
        unsigned flags = 0, config = 0;
        std::size_t count = 1;
        unsigned values[1] = {0};
        const H5Z_filter_t filter = H5Pget_filter2(plist, k, &flags, &count, values, 0, nullptr, &config);
        ok = filter == expected[k];
        if (ok && filter == H5Z_FILTER_DEFLATE) ok = count == 1 && values[0] == static_cast<unsigned>(chunk.level);
    }
    H5Pclose(plist);
    return ok;
}

// The dataset's sizes, grown to dwells along time.
bool grow(hid_t set, std::size_t dwells, std::vector<hsize_t>& sizes) {
    const hid_t space = H5Dget_space(set);
    if (space < 0) return false;
    const int rank = H5Sget_simple_extent_ndims(space);
    bool ok = rank >= 1;
    if (ok) {
        sizes.resize(static_cast<std::size_t>(rank));
        ok = H5Sget_simple_extent_dims(space, sizes.data(), nullptr) == rank;
    }
    H5Sclose(space);
    if (!ok) return false;
    if (sizes[0] >= dwells) return true;
    sizes[0] = dwells;
    return H5Dset_extent(set, sizes.data()) >= 0;
}

}  // namespace

void start_deflating(chunk_batch& batch) {
    // The results' room is kept from the batch before.
    batch.results.resize(batch.chunks.size());
    for (deflated_chunk& result : batch.results) result.ok = false;
    start_batch(batch.work, batch.chunks.size(),
                [&batch](std::size_t k) { deflate_chunk(batch.chunks[k], batch.results[k]); });
}

bool write_deflated(chunk_batch& batch, const std::string& path, std::size_t dwells) {
    finish_batch(batch.work);
    const std::vector<whole_chunk>& chunks = batch.chunks;
    const std::vector<deflated_chunk>& results = batch.results;
    if (chunks.empty()) return true;
    const hid_t file = open_file_id(path);
    if (file < 0) return false;
    for (std::size_t k = 0; k < chunks.size();) {
        // The chunks of one variable follow each other.
        std::size_t end = k + 1;
        while (end < chunks.size() && chunks[end].variable == chunks[k].variable) ++end;
        const dataset set(file, "/" + chunks[k].variable);
        std::vector<hsize_t> sizes;
        if (set.id < 0 || !has_filters_of(set.id, chunks[k]) || !grow(set.id, dwells, sizes)) return false;
        std::vector<hsize_t> offset(sizes.size(), 0);
        for (; k < end; ++k) {
            offset[0] = chunks[k].first_dwell;
            if (!results[k].ok || H5Dwrite_chunk(set.id, H5P_DEFAULT, 0, offset.data(), results[k].bytes.size(),
                                                 results[k].bytes.data()) < 0)
                return false;
            ++chunks_written_directly;
        }
    }
    return true;
}

}  // namespace kelvane

#else  // without HDF5's and zlib's headers, every chunk goes through the netCDF library

namespace kelvane {

std::atomic<std::size_t> chunks_written_directly{0};

void start_deflating(chunk_batch&) {}

bool write_deflated(chunk_batch& batch, const std::string&, std::size_t) { return batch.chunks.empty(); }

}  // namespace kelvane

#endif
