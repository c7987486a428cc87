// The buffered binary reader against a plain in-memory model of the file:
// every read, field read and seek must give what direct access would give,
// wherever the buffer window happens to lie.
#include "platform/binary_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/file_size.h"
#include "platform/text_file_writer.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using kelvane::binary_file;
using kelvane_test::scratch_dir;
using kelvane_test::write_bytes;

std::string patterned_bytes(std::size_t n) {
    std::string bytes(n, '\0');
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 23);
    }
    return bytes;
}

// What a read of n bytes at pos must deliver.
std::string expected_slice(const std::string& content, std::int64_t pos, std::size_t n) {
    if (pos >= static_cast<std::int64_t>(content.size())) return {};
    return content.substr(static_cast<std::size_t>(pos), n);
}

std::int64_t expected_field(const std::string& content, std::int64_t pos, int size) {
    std::uint64_t v = 0;
    for (int k = 0; k < size; ++k) {
        const std::int64_t at = pos + k;
        if (at < static_cast<std::int64_t>(content.size()))
            v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(content[static_cast<std::size_t>(at)])) << (8 * k);
    }
    return size == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

TEST(BinaryFile, RandomWalkMatchesDirectAccess) {
    scratch_dir dir;
    const std::string content = patterned_bytes(3 * 1024 * 1024 + 777);
    const std::string path = dir.file("d03045a.mom");
    write_bytes(path, content);

    binary_file file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.length(), static_cast<std::int64_t>(content.size()));
    const auto size = static_cast<std::int64_t>(content.size());

    std::mt19937_64 random(42);
    std::int64_t pos = 0;
    std::vector<char> out(2 * 1024 * 1024);
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step << " at " << pos);
        switch (random() % 9) {
        case 0:
        case 1: {  // small reads, the common case
            const std::size_t n = random() % 64;
            const std::size_t got = file.read(out.data(), n);
            const std::string expected = expected_slice(content, pos, n);
            ASSERT_EQ(std::string(out.data(), got), expected);
            pos += static_cast<std::int64_t>(got);
            break;
        }
        case 2: {  // block reads, up to beyond the window size
            const std::size_t n = random() % 3 == 0 ? 1024 * 1024 + random() % (1024 * 1024) : random() % 70000;
            const std::size_t got = file.read(out.data(), n);
            ASSERT_EQ(std::string(out.data(), got), expected_slice(content, pos, n));
            pos += static_cast<std::int64_t>(got);
            break;
        }
        case 3: {
            std::int16_t v16 = -1;
            const bool ok = file.read_i16(v16);
            ASSERT_EQ(ok, pos + 2 <= size);
            ASSERT_EQ(v16, expected_field(content, pos, 2));
            pos = std::max(pos, std::min(pos + 2, size));
            break;
        }
        case 4: {
            std::int32_t v32 = -1;
            const bool ok = file.read_i32(v32);
            ASSERT_EQ(ok, pos + 4 <= size);
            ASSERT_EQ(v32, expected_field(content, pos, 4));
            pos = std::max(pos, std::min(pos + 4, size));
            break;
        }
        case 5: {  // short skips either way, as between fields and records
            const std::int64_t delta = static_cast<std::int64_t>(random() % 4001) - 2000;
            const bool ok = file.seek_relative(delta);
            ASSERT_EQ(ok, pos + delta >= 0);
            if (ok) pos += delta;
            break;
        }
        case 6: {  // jumps anywhere, past the end included
            const std::int64_t target = static_cast<std::int64_t>(random() % (size + 5000));
            ASSERT_TRUE(file.seek_set(target));
            pos = target;
            break;
        }
        case 7: {  // long relative jumps, some before the start
            const std::int64_t delta = static_cast<std::int64_t>(random() % (2 * size)) - size;
            const bool ok = file.seek_relative(delta);
            ASSERT_EQ(ok, pos + delta >= 0);
            if (ok) pos += delta;
            break;
        }
        case 8: {  // passing over a block, as over unwanted spectra
            const std::int64_t delta = 4000 + static_cast<std::int64_t>(random() % 100000);
            ASSERT_TRUE(file.seek_relative(delta));
            pos += delta;
            break;
        }
        }
        ASSERT_EQ(file.tell(), pos);
    }
}

// Views of the buffer, mixed with copying reads and moves: each gives the
// bytes direct access gives, shorter only at the end of the file, and a
// request beyond the view limit gives nothing and leaves the position.
TEST(BinaryFile, ViewsMatchDirectAccessWhereverTheWindowLies) {
    scratch_dir dir;
    const std::string content = patterned_bytes(3 * 1024 * 1024 + 4321);
    const std::string path = dir.file("d03045a.spc");
    write_bytes(path, content);

    binary_file file;
    ASSERT_TRUE(file.open(path));
    const auto size = static_cast<std::int64_t>(content.size());
    std::mt19937_64 random(7);
    std::int64_t pos = 0;
    std::vector<char> out(70000);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step << " at " << pos);
        switch (random() % 6) {
        case 0:
        case 1: {
            const std::size_t choices[] = {1, 4, 800, 65536, binary_file::view_limit, binary_file::view_limit - 1,
                                           static_cast<std::size_t>(random() % 300000)};
            const std::size_t n = choices[random() % 7];
            const std::span<const std::uint8_t> view = file.read_view(n);
            const std::string expected = n == 0 ? std::string() : expected_slice(content, pos, n);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(view.data()), view.size()), expected);
            pos += static_cast<std::int64_t>(view.size());
            break;
        }
        case 2: {
            const std::size_t n = random() % out.size();
            const std::size_t got = file.read(out.data(), n);
            ASSERT_EQ(std::string(out.data(), got), expected_slice(content, pos, n));
            pos += static_cast<std::int64_t>(got);
            break;
        }
        case 3: {
            const std::int64_t target = static_cast<std::int64_t>(random() % (size + 3000));
            ASSERT_TRUE(file.seek_set(target));
            pos = target;
            break;
        }
        case 4: {
            ASSERT_TRUE(file.read_view(binary_file::view_limit + 1 + random() % 100).empty());
            break;
        }
        case 5: {  // passing over a block, after which views start short windows
            const std::int64_t delta = 4000 + static_cast<std::int64_t>(random() % 100000);
            ASSERT_TRUE(file.seek_relative(delta));
            pos += delta;
            break;
        }
        }
        ASSERT_EQ(file.tell(), pos);
    }
}

TEST(BinaryFile, ShortFieldsAtTheEnd) {
    scratch_dir dir;
    const std::string path = dir.file("short");
    write_bytes(path, std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
    binary_file file;
    ASSERT_TRUE(file.open(path));
    std::int32_t v32 = 0;
    EXPECT_TRUE(file.read_i32(v32));
    EXPECT_EQ(v32, 0x04030201);
    // Three bytes left: they fill the low end, the missing byte reads as 0.
    EXPECT_FALSE(file.read_i32(v32));
    EXPECT_EQ(v32, 0x070605);
    EXPECT_EQ(file.tell(), 7);
    std::int16_t v16 = 99;
    EXPECT_FALSE(file.read_i16(v16));
    EXPECT_EQ(v16, 0);

    ASSERT_TRUE(file.seek_set(5));
    EXPECT_TRUE(file.read_i16(v16));
    EXPECT_EQ(v16, 0x0706);
    ASSERT_TRUE(file.seek_set(0));
    ASSERT_TRUE(file.seek_relative(1));
    EXPECT_TRUE(file.read_i16(v16));
    EXPECT_EQ(v16, 0x0302);
    // Sign comes from the top byte.
    write_bytes(path, std::string("\xfe\xff\xff\xff", 4));
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.read_i16(v16));
    EXPECT_EQ(v16, -2);
    ASSERT_TRUE(file.seek_set(0));
    EXPECT_TRUE(file.read_i32(v32));
    EXPECT_EQ(v32, -2);
}

TEST(BinaryFile, SeeksBeforeTheStartFailAndKeepThePosition) {
    scratch_dir dir;
    const std::string path = dir.file("f");
    write_bytes(path, "abcdef");
    binary_file file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.seek_set(4));
    EXPECT_FALSE(file.seek_set(-1));
    EXPECT_FALSE(file.seek_relative(-5));
    EXPECT_FALSE(file.seek_relative(std::numeric_limits<std::int64_t>::min()));
    EXPECT_FALSE(file.seek_relative(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(file.tell(), 4);
    char c = 0;
    EXPECT_EQ(file.read(&c, 1), 1u);
    EXPECT_EQ(c, 'e');
    EXPECT_TRUE(file.seek_relative(100));
    EXPECT_EQ(file.tell(), 105);
    EXPECT_EQ(file.read(&c, 1), 0u);
    EXPECT_EQ(file.tell(), 105);
    EXPECT_TRUE(file.seek_relative(-105));
    EXPECT_EQ(file.read(&c, 1), 1u);
    EXPECT_EQ(c, 'a');
}

TEST(BinaryFile, OpenFailuresAndEmptyFile) {
    scratch_dir dir;
    binary_file file;
    EXPECT_FALSE(file.open(dir.file("missing")));
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(file.open(dir.path().string()));  // a directory holds no data
    EXPECT_FALSE(file.is_open());
    char c = 0;
    EXPECT_EQ(file.read(&c, 1), 0u);
    std::int32_t v = 5;
    EXPECT_FALSE(file.read_i32(v));
    EXPECT_EQ(v, 0);

    write_bytes(dir.file("empty"), "");
    ASSERT_TRUE(file.open(dir.file("empty")));
    EXPECT_EQ(file.length(), 0);
    EXPECT_EQ(file.read(&c, 1), 0u);
    EXPECT_EQ(file.tell(), 0);
}

TEST(BinaryFile, MoveCarriesTheOpenFileAndItsPosition) {
    scratch_dir dir;
    const std::string path = dir.file("f");
    write_bytes(path, "0123456789");
    binary_file a;
    ASSERT_TRUE(a.open(path));
    char c = 0;
    ASSERT_EQ(a.read(&c, 1), 1u);
    ASSERT_TRUE(a.seek_set(3));

    binary_file b(std::move(a));
    EXPECT_FALSE(a.is_open());
    EXPECT_TRUE(b.is_open());
    EXPECT_EQ(b.tell(), 3);
    EXPECT_EQ(b.length(), 10);
    EXPECT_EQ(b.read(&c, 1), 1u);
    EXPECT_EQ(c, '3');

    binary_file d;
    write_bytes(dir.file("other"), "xyz");
    ASSERT_TRUE(d.open(dir.file("other")));
    d = std::move(b);
    EXPECT_FALSE(b.is_open());
    EXPECT_EQ(d.length(), 10);
    EXPECT_EQ(d.read(&c, 1), 1u);
    EXPECT_EQ(c, '4');
    // The moved-from object is usable again.
    ASSERT_TRUE(b.open(dir.file("other")));
    EXPECT_EQ(b.read(&c, 1), 1u);
    EXPECT_EQ(c, 'x');
}

// Offsets and sizes past 2 GiB and past 4 GiB, where 32-bit offsets (long
// and off_t on some systems) would wrap: the in-place writer, the size by
// name, and the reader agree on every byte. The file is sparse where the
// file system allows it.
TEST(BinaryFile, FilesLargerThan4GiB) {
    scratch_dir dir;
    const std::string path = dir.file("large");
    constexpr std::int64_t size = (std::int64_t{1} << 32) + 4096 + 6;
    constexpr std::int64_t past_2_gib = (std::int64_t{1} << 31) + 3;
    write_bytes(path, "start");
    std::error_code ec;
    std::filesystem::resize_file(test_host::utf8_path(path), static_cast<std::uintmax_t>(size), ec);
    if (ec) GTEST_SKIP() << "cannot make a file of " << size << " bytes here: " << ec.message();

    kelvane::update_file writer;
    ASSERT_TRUE(writer.open(path));
    EXPECT_TRUE(writer.write_at(past_2_gib, "2G"));
    EXPECT_TRUE(writer.write_at(size - 6, "ending"));
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(kelvane::query_file_size(path), size);

    binary_file file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.length(), size);
    char text[6] = {};
    ASSERT_TRUE(file.seek_set(size - 6));
    ASSERT_EQ(file.read(text, 6), 6u);
    EXPECT_EQ(std::string(text, 6), "ending");
    EXPECT_EQ(file.read(text, 1), 0u);
    ASSERT_TRUE(file.seek_set(past_2_gib - 1));
    std::int32_t field = 0;
    ASSERT_TRUE(file.read_i32(field));
    EXPECT_EQ(field, 0x00473200);  // a zero, "2G", a zero, little-endian
    ASSERT_TRUE(file.seek_relative(-(past_2_gib + 3)));
    ASSERT_EQ(file.read(text, 5), 5u);
    EXPECT_EQ(std::string(text, 5), "start");
}

// A counter of this process's reads so far (syscr: system calls, rchar:
// bytes), or -1 where it is not available.
long read_counter(const std::string& name) {
#ifdef _WIN32
    // Under Wine the file would count the calls of Wine's own process.
    return -1;
#endif
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == name + ":") return value;
    }
    return -1;
}

long read_system_calls() { return read_counter("syscr"); }

TEST(BinaryFile, FieldWalkCostsFewSystemCalls) {
    scratch_dir dir;
    const std::string content = patterned_bytes(2 * 1024 * 1024);
    const std::string path = dir.file("walk");
    write_bytes(path, content);
    binary_file file;
    ASSERT_TRUE(file.open(path));
    const long before = read_system_calls();
    if (before < 0) GTEST_SKIP() << "no read counter on this system";
    // Record-like walk: a few fields, then a skip over the rest of the record.
    std::int64_t sum = 0;
    while (file.tell() < file.length()) {
        std::int16_t a = 0;
        std::int32_t b = 0;
        file.read_i16(a);
        file.read_i32(b);
        sum += a + b;
        file.seek_relative(250);
    }
    const long calls = read_system_calls() - before;
    EXPECT_NE(sum, 0);
    EXPECT_LE(calls, 8) << "a 2 MiB walk should be a handful of 1 MiB reads";
}

// A walk that reads a record's first bytes and passes over the large block
// after them (spectra nobody wants) reads little more than it asks for; a
// sequential read after it goes back to whole windows.
TEST(BinaryFile, PassingOverBlocksLeavesThemUnread) {
    scratch_dir dir;
    constexpr std::int64_t record = 66074;  // 538 bytes wanted, then a block of 65,536
    constexpr int records = 120;
    const std::string content = patterned_bytes(static_cast<std::size_t>(record * records) + 3 * 1024 * 1024);
    const std::string path = dir.file("d03045a.spc");
    write_bytes(path, content);
    binary_file file;
    ASSERT_TRUE(file.open(path));
    const long bytes_before = read_counter("rchar");
    if (bytes_before < 0) GTEST_SKIP() << "no read counter on this system";

    std::vector<char> out(538);
    for (int k = 0; k < records; ++k) {
        ASSERT_TRUE(file.seek_set(k * record));
        ASSERT_EQ(file.read(out.data(), 100), 100u);
        const std::span<const std::uint8_t> view = file.read_view(438);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(view.data()), view.size()),
                  expected_slice(content, k * record + 100, 438));
        ASSERT_TRUE(file.seek_relative(65536));
    }
    const long sparse_bytes = read_counter("rchar") - bytes_before;
    // The first whole window, then about two alignment steps a record.
    EXPECT_LT(sparse_bytes, (1 << 20) + records * 3 * 4096) << "of " << record * records << " bytes walked";

    const long calls_before = read_system_calls();
    std::int64_t pos = file.tell();
    std::int64_t sum = 0;
    for (int k = 0; k < 2 * 1024 * 1024 / 256; ++k) {
        std::int32_t v = 0;
        ASSERT_TRUE(file.read_i32(v));
        ASSERT_EQ(v, expected_field(content, pos, 4));
        sum += v;
        ASSERT_TRUE(file.seek_relative(252));
        pos += 256;
    }
    EXPECT_NE(sum, 0);
    EXPECT_LE(read_system_calls() - calls_before, 8) << "reading on should take whole windows again";
}

}  // namespace
