// The fixture builder is what every reader and end-to-end test trusts, so its
// bytes are checked here directly, without going through the reader.
#include "fixture_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// Decodes the bytes the fixture functions produce at offsets worked out by hand and compares them
// with the values put in. The small readers take a byte vector and an offset and assemble
// little-endian numbers; they index with at(), so an offset past the end throws instead of reading
// stray memory. The record tests append to a data_file whose flags in force carry over from one
// record to the next, so the order of the add_record calls decides the framing expected. The
// remaining tests cover header blocks, the site block, moment items, time stamps and scratch
// files.
int u8(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at); }
// The cast gives the sign back: bytes f9 ff make 0xfff9, read as -7. Unsigned fields have to be
// cast back by the caller.
int i16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b.at(at) | (b.at(at + 1) << 8));
}
// Each byte becomes unsigned before its shift, so a top byte of 0x80 or more does not run into the
// sign bit of int.
std::int32_t i32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
                                     (static_cast<std::uint32_t>(b.at(at + 2)) << 16) |
                                     (static_cast<std::uint32_t>(b.at(at + 3)) << 24));
}

// The bytes of the header offset and of the time all differ, so a wrong byte order or a shifted
// field shows. The mode words stay unset, and three data bytes put the trailer at an odd offset.
fixture::record_desc plain_record(std::int16_t type) {
    fixture::record_desc r;
    r.type_code = type;
    r.header_offset = 0x01020304;
    r.time = 0x11223344;
    r.radar = 0;
    r.beam = 3;
    r.data_block = {0xa1, 0xa2, 0xa3};
    return r;
}

TEST(record_layouts, layout_1_short_framing_without_and_with_mode_words) {
    fixture::data_file file;
    auto r = plain_record(1000);
    EXPECT_EQ(file.add_record(r), 0);
    // type, length, header offset, time, radar, beam, 3 data bytes, trailer
    ASSERT_EQ(file.bytes.size(), 16u + 3u + 2u);
    EXPECT_EQ(i16(file.bytes, 0), 1000);
    // The length counts the whole record, itself and the trailer included: 2+2+4+4+2+2 bytes of
    // prefix, 3 of data, 2 of trailer.
    EXPECT_EQ(i16(file.bytes, 2), 21);
    EXPECT_EQ(i32(file.bytes, 4), 0x01020304);
    EXPECT_EQ(i32(file.bytes, 8), 0x11223344);
    EXPECT_EQ(i16(file.bytes, 12), 0);
    EXPECT_EQ(i16(file.bytes, 14), 3);
    EXPECT_EQ(u8(file.bytes, 16), 0xa1);
    EXPECT_EQ(u8(file.bytes, 18), 0xa3);
    EXPECT_EQ(i16(file.bytes, 19), 21);

    // The two mode words go between beam and data: the data moves from 16 to 20, the trailer from
    // 19 to 23, and the length grows from 21 to 25.
    r.coherent_integrations = 64;
    r.mode_count = -7;
    EXPECT_EQ(file.add_record(r), 21);
    ASSERT_EQ(file.bytes.size(), 21u + 25u);
    EXPECT_EQ(i16(file.bytes, 21 + 2), 25);
    EXPECT_EQ(i16(file.bytes, 21 + 16), 64);
    EXPECT_EQ(i16(file.bytes, 21 + 18), -7);
    EXPECT_EQ(u8(file.bytes, 21 + 20), 0xa1);
    EXPECT_EQ(i16(file.bytes, 21 + 23), 25);
    EXPECT_EQ(file.record_offsets, (std::vector<std::int32_t>{0, 21}));
}

TEST(record_layouts, layout_2_long_framing_follows_the_spectral_flag) {
    // The 1 becomes the flags in force, which is what makes a type below 3000 use 4-byte lengths
    // and trailers.
    fixture::data_file file(1);
    auto r = plain_record(1100);
    file.add_record(r);
    // The wider length field moves all that follows it by 2 bytes, so the data starts at 18
    // instead of 16.
    ASSERT_EQ(file.bytes.size(), 18u + 3u + 4u);
    EXPECT_EQ(i16(file.bytes, 0), 1100);
    EXPECT_EQ(i32(file.bytes, 2), 25);
    EXPECT_EQ(i32(file.bytes, 6), 0x01020304);
    EXPECT_EQ(i32(file.bytes, 10), 0x11223344);
    EXPECT_EQ(i16(file.bytes, 16), 3);
    EXPECT_EQ(u8(file.bytes, 18), 0xa1);
    EXPECT_EQ(i32(file.bytes, 21), 25);

    r.coherent_integrations = 5;
    r.mode_count = 6;
    const auto at = static_cast<std::size_t>(file.add_record(r));
    EXPECT_EQ(at, 25u);
    EXPECT_EQ(i32(file.bytes, at + 2), 29);
    EXPECT_EQ(i16(file.bytes, at + 18), 5);
    EXPECT_EQ(i16(file.bytes, at + 20), 6);
    EXPECT_EQ(u8(file.bytes, at + 22), 0xa1);
    EXPECT_EQ(i32(file.bytes, at + 25), 29);
}

TEST(record_layouts, layout_3_carries_flags_and_sets_the_flags_in_force) {
    fixture::data_file file;
    auto r = plain_record(3016);
    // Layout 3 puts the flags word at 6, between length and header offset; with the mode words the
    // prefix is 24 bytes.
    r.flags = 5;
    r.coherent_integrations = 40;
    r.mode_count = 2;
    file.add_record(r);
    ASSERT_EQ(file.bytes.size(), 24u + 3u + 4u);
    EXPECT_EQ(i16(file.bytes, 0), 3016);
    EXPECT_EQ(i32(file.bytes, 2), 31);
    EXPECT_EQ(i16(file.bytes, 6), 5);
    EXPECT_EQ(i32(file.bytes, 8), 0x01020304);
    EXPECT_EQ(i32(file.bytes, 12), 0x11223344);
    EXPECT_EQ(i16(file.bytes, 18), 3);
    EXPECT_EQ(i16(file.bytes, 20), 40);
    EXPECT_EQ(i16(file.bytes, 22), 2);
    EXPECT_EQ(u8(file.bytes, 24), 0xa1);
    EXPECT_EQ(i32(file.bytes, 27), 31);
    EXPECT_EQ(file.flags_in_force, 5);

    // A lower type code after it is framed long because of those flags.
    const auto at = static_cast<std::size_t>(file.add_record(plain_record(1000)));
    // 18 + 3 + 4 = 25: the record takes the long framing but neither a flags word nor mode words.
    EXPECT_EQ(i32(file.bytes, at + 2), 25);
    EXPECT_EQ(file.bytes.size(), at + 25);

    // A high type code with flags 0 brings short framing back for low ones.
    auto clear = plain_record(3000);
    clear.flags = 0;
    file.add_record(clear);
    EXPECT_EQ(file.flags_in_force, 0);
    const auto last = static_cast<std::size_t>(file.add_record(plain_record(1000)));
    EXPECT_EQ(i16(file.bytes, last + 2), 21);
}

TEST(record_layouts, overrides_of_length_trailer_and_framing) {
    fixture::data_file file;
    auto r = plain_record(1000);
    // Only the written numbers change; the record still takes its true 21 bytes.
    r.length = 500;
    file.add_record(r);
    EXPECT_EQ(i16(file.bytes, 2), 500);
    EXPECT_EQ(i16(file.bytes, 19), 500);  // the trailer follows the length given
    EXPECT_EQ(file.bytes.size(), 21u);

    fixture::data_file second;
    r = plain_record(1000);
    // The trailer override leaves the length field at the true 25, so the two can be made to
    // disagree.
    r.trailer = -3;
    r.long_framing = true;
    second.add_record(r);
    ASSERT_EQ(second.bytes.size(), 25u);
    EXPECT_EQ(i32(second.bytes, 2), 25);
    EXPECT_EQ(i32(second.bytes, 21), -3);

    second.truncate(10);
    EXPECT_EQ(second.bytes.size(), 10u);
    // A size beyond the end leaves the file alone; truncate never pads.
    second.truncate(20);
    EXPECT_EQ(second.bytes.size(), 10u);
}

TEST(header_block, offsets_for_versions_102_and_103) {
    fixture::header_block_desc block;
    block.site.site_name = "Alpha";
    block.site.radar_frequency = 0x0a0b0c0d;

    block.version = 102;
    // Count and list are filled in to show that version 102 drops both.
    block.met_count = 3;
    block.met_instruments = {1, 2, 3};
    auto v102 = fixture::encode_header_block(block);
    ASSERT_EQ(v102.size(), 4u + 560u + 4u);  // no count, no words, no list
    EXPECT_EQ(i16(v102, 0), 102);
    EXPECT_EQ(u8(v102, 4), 'A');
    EXPECT_EQ(i32(v102, 4 + 76), 0x0a0b0c0d);

    block.version = 103;
    block.met_count = 4;  // deliberately more than the list holds
    block.met_instruments = {7, -8};
    auto v103 = fixture::encode_header_block(block);
    // The site block starts at 16 here instead of 4, and the list follows the 4-byte word at 16 +
    // 560 + 4 = 580.
    ASSERT_EQ(v103.size(), 16u + 560u + 4u + 4u);
    EXPECT_EQ(i16(v103, 0), 103);
    EXPECT_EQ(i16(v103, 4), 4);
    EXPECT_EQ(u8(v103, 16), 'A');
    EXPECT_EQ(i32(v103, 16 + 76), 0x0a0b0c0d);
    EXPECT_EQ(i16(v103, 580), 7);
    EXPECT_EQ(i16(v103, 582), -8);

    fixture::header_file file;
    EXPECT_EQ(file.add_block(block), 0);
    EXPECT_EQ(file.add_block(block), static_cast<std::int32_t>(v103.size()));
    // Two blocks of 584 bytes end at 1168, so the bytes from there to 4999 are gap and must be
    // zero.
    file.place_block(5000, block);
    ASSERT_EQ(file.bytes.size(), 5000u + v103.size());
    EXPECT_EQ(u8(file.bytes, 4999), 0);
    EXPECT_EQ(i16(file.bytes, 5000), 103);
}

TEST(site_block, fields_at_their_offsets) {
    fixture::site_desc site;
    site.site_name = std::string(32, 'S');  // fills the field: no terminator
    site.site_value_a = 11;
    site.site_value_b = -12;
    site.site_value_c = 13;
    site.radar_count = 3;
    site.radar_name = "R";
    site.radar_value = 77;
    site.radar_frequency = 91500;
    site.beam_count = 2;
    site.modes.resize(5);  // one more than the table holds
    // Entry 1 rather than 0 is filled, so that the table's stride is checked along with its start.
    site.modes[1] = {700, 42, 3000, 1400, 40, 64, 9, 128, 250};
    site.modes[4].pulse_period_ns = 999;
    site.beams = {{1, 0}, {9, 1}};
    site.directions.resize(2);
    site.directions[1] = {"ABCDEFGHIJKLMN", 90, 6650};
    site.window1_start = 2;
    site.window1_points = 30;
    site.window2_start = 40;
    site.window2_points = 50;
    site.nrx = 3;
    const auto a = fixture::encode_site_config(site);
    const std::vector<std::uint8_t> b(a.begin(), a.end());

    EXPECT_EQ(u8(b, 31), 'S');
    EXPECT_EQ(i16(b, 32), 11);
    EXPECT_EQ(i16(b, 34), -12);
    // This word between the second and third site values has no field in site_desc and stays 0.
    EXPECT_EQ(i16(b, 36), 0);
    EXPECT_EQ(i16(b, 38), 13);
    EXPECT_EQ(i16(b, 40), 3);
    EXPECT_EQ(u8(b, 42), 'R');
    EXPECT_EQ(u8(b, 43), 0);
    EXPECT_EQ(i16(b, 74), 77);
    EXPECT_EQ(i32(b, 76), 91500);  // odd-aligned 32-bit field
    EXPECT_EQ(i16(b, 90), 2);
    // Mode entries are 32 bytes apart from offset 94, so entry 1 starts at 126.
    const std::size_t m1 = 94 + 32;
    EXPECT_EQ(i32(b, m1 + 0), 700);
    EXPECT_EQ(i32(b, m1 + 4), 42);
    EXPECT_EQ(i32(b, m1 + 8), 3000);
    EXPECT_EQ(i32(b, m1 + 12), 1400);
    EXPECT_EQ(i16(b, m1 + 16), 40);
    EXPECT_EQ(i16(b, m1 + 18), 64);
    EXPECT_EQ(i16(b, m1 + 20), 9);
    EXPECT_EQ(i16(b, m1 + 22), 128);
    EXPECT_EQ(i16(b, m1 + 24), 250);
    // Beams start where four modes end, 94 + 4 * 32 = 222, and are 6 bytes apart, which puts the
    // second at 228.
    EXPECT_EQ(i16(b, 222), 1);
    EXPECT_EQ(i16(b, 228), 9);
    EXPECT_EQ(i16(b, 230), 1);
    // Direction entries are 18 bytes apart from 302: a 12-byte name, then azimuth and elevation.
    const std::size_t d1 = 302 + 18;
    EXPECT_EQ(u8(b, d1 + 11), 'L');  // cut at 12 characters
    EXPECT_EQ(i16(b, d1 + 12), 90);
    EXPECT_EQ(i16(b, d1 + 14), 6650);
    EXPECT_EQ(i16(b, 488), 2);
    EXPECT_EQ(i16(b, 490), 30);
    EXPECT_EQ(i16(b, 492), 40);
    EXPECT_EQ(i16(b, 494), 50);
    EXPECT_EQ(i16(b, 512), 3);
    // The fifth mode lies outside the table and must not spill into the beams.
    EXPECT_EQ(i32(b, 94 + 4 * 32), 1);
}

TEST(items, encodings_and_widths) {
    std::vector<std::uint8_t> out;
    fixture::put_item(out, fixture::compact_item{-2, 200, -5, 30});
    // The fields are packed one by one: 2+1+1+1 bytes, without the padding the struct has in
    // memory.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(i16(out, 0), -2);
    EXPECT_EQ(u8(out, 2), 200);
    EXPECT_EQ(static_cast<std::int8_t>(out[3]), -5);
    EXPECT_EQ(u8(out, 4), 30);

    out.clear();
    fixture::put_item(out, fixture::full_item{1000, 60000, -250, 400, std::nullopt});
    ASSERT_EQ(out.size(), 8u);
    // 60000 does not fit a signed word, and i16 returns it as -5536; the cast restores it.
    EXPECT_EQ(static_cast<std::uint16_t>(i16(out, 2)), 60000);
    EXPECT_EQ(i16(out, 4), -250);
    EXPECT_EQ(i16(out, 6), 400);
    // Appended after the first item's 8 bytes; the optional word makes this one 10 bytes long and
    // lies at 8 + 8 = 16.
    fixture::put_item(out, fixture::full_item{1, 2, 3, 4, std::int16_t{-9}});
    ASSERT_EQ(out.size(), 18u);
    EXPECT_EQ(i16(out, 16), -9);

    out.clear();
    fixture::put_item(out, fixture::compact_item_2{5, 6, -7, -300});
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(u8(out, 2), 6);
    EXPECT_EQ(static_cast<std::int8_t>(out[3]), -7);
    // Unlike in compact_item, the last field is 16 bits wide, so -300 fits.
    EXPECT_EQ(i16(out, 4), -300);

    out.clear();
    fixture::put_item(out, fixture::full_item_2{5, 40000, -7, -300});
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(static_cast<std::uint16_t>(i16(out, 2)), 40000);
    EXPECT_EQ(i16(out, 6), -300);

    out.clear();
    fixture::put_f32(out, 1.0f);
    EXPECT_EQ(i32(out, 0), 0x3f800000);
}

TEST(helpers, utc_seconds_of_known_dates) {
    EXPECT_EQ(fixture::utc_seconds(1970, 1, 1), 0);
    // The day after the leap day of 2000, a century year that does have one.
    EXPECT_EQ(fixture::utc_seconds(2000, 3, 1), 951868800);
    EXPECT_EQ(fixture::utc_seconds(2003, 2, 14, 12, 30, 5), 1045225805);
    EXPECT_EQ(fixture::utc_seconds(2004, 12, 31, 23, 59, 59), 1104537599);
    EXPECT_EQ(fixture::utc_seconds(1969, 12, 31, 23, 59, 59), -1);
}

TEST(helpers, scratch_dirs_are_unique_and_files_round_trip) {
    const auto a = fixture::make_scratch_dir("builder");
    const auto b = fixture::make_scratch_dir("builder");
    // Stops here on an empty name, since the path below would then start at the root directory.
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::filesystem::is_directory(a));
    // The folder sub does not exist yet, so write_file has to create it.
    const std::string path = a + "/sub/x.bin";
    ASSERT_TRUE(fixture::write_file(path, {0, 1, 0xff}));
    // The explicit length 3 is needed because the leading zero byte would otherwise end the string
    // at once.
    EXPECT_EQ(fixture::read_file(path), std::string("\0\1\xff", 3));
    EXPECT_EQ(fixture::read_file(a + "/missing"), "");
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

}  // namespace
