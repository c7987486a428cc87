// What a writer can keep of a record value: an owned record equals the record
// it was made from, field for field and value for value, after the walk has
// moved on and after the walk is gone; the site values a record carries are
// those of its header block, one object per block; and the velocity scale a
// record carries is the Nyquist velocity of its mode.
#include "walk/owned_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builder.h"
#include "record_text.h"
#include "walk/walk.h"
#include "walk_days.h"

namespace {

using kelvane::owned_record;
using kelvane::qlm_walk;
using kelvane::record_value;
using kelvane::walk_status;
using walk_days::bare;
using walk_days::block_of;
using walk_days::record_text;
using walk_days::t0;

class owned_record_test : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fixture::make_scratch_dir("owned-record"); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Opens and starts walk on the day; no message is expected.
    void start(qlm_walk& walk, const fixture::header_file& header, const fixture::data_file& data) {
        const std::string path = walk_days::write_day(dir_, "03123a.mom", header, data);
        ASSERT_EQ(kelvane::open_walk(walk, path, 0, kelvane::spectrum_values::read, sink()), walk_status::ok);
        ASSERT_EQ(kelvane::start_walk(walk), walk_status::ok);
    }

    kelvane::qlm_diagnostics_sink sink() {
        return [this](const kelvane::qlm_diagnostic& d) { messages_.push_back(d); };
    }

    std::string dir_;
    std::vector<kelvane::qlm_diagnostic> messages_;
};

// Every view of a record value, for the checks that each is filled.
std::vector<std::size_t> view_sizes(const kelvane::qlm_record_arrays& d) {
    return {d.velocity.size(), d.width.size(),      d.snr.size(),        d.noise.size(),     d.power.size(),
            d.velocity_2.size(), d.width_2.size(),  d.snr_2.size(),      d.power_2.size(),   d.aux_2.size(),
            d.met_values.size(), d.met_instruments.size(), d.dc_power.size(), d.spectra.size(), d.raw.size()};
}

TEST_F(owned_record_test, an_owned_record_equals_its_record_after_the_walk_moves_on_and_after_the_walk_is_gone) {
    const fixture::site_desc site = walk_days::full_site();
    fixture::header_file header;
    header.add_block(block_of(site, {7, -9}));
    fixture::data_file data;
    for (int k = 0; k < 4; ++k)
        data.add_record(walk_days::full_record(static_cast<std::int16_t>(k % 2), t0 + 30 * k, 0, k, 2));

    std::vector<std::string> at_delivery;
    std::vector<owned_record> owned;
    {
        qlm_walk walk;
        start(walk, header, data);
        record_value record;
        while (kelvane::next_walk_record(walk, record)) {
            // Every view holds values, so every one is seen to be copied.
            for (const std::size_t size : view_sizes(record.decoded)) EXPECT_GT(size, 0u);
            at_delivery.push_back(record_text(record));
            owned.push_back(kelvane::own_record(record));
            const record_value view = kelvane::view_of(owned.back());
            EXPECT_EQ(record_text(view), at_delivery.back());
            // The owned values are a copy, not the reader's arrays.
            EXPECT_NE(view.decoded.velocity.data(), record.decoded.velocity.data());
            EXPECT_NE(view.decoded.spectra.data(), record.decoded.spectra.data());
            EXPECT_NE(view.decoded.met_instruments.data(), record.decoded.met_instruments.data());
        }
        ASSERT_EQ(owned.size(), 4u);
        // The walk has moved on over every record and stands at the end.
        for (std::size_t k = 0; k < owned.size(); ++k)
            EXPECT_EQ(record_text(kelvane::view_of(owned[k])), at_delivery[k]) << "record " << k;
    }
    // The walk and its reader are gone.
    for (std::size_t k = 0; k < owned.size(); ++k) {
        EXPECT_EQ(record_text(kelvane::view_of(owned[k])), at_delivery[k]) << "record " << k;
        if (k > 0) {
            EXPECT_NE(at_delivery[k], at_delivery[k - 1]) << "record " << k;
        }
    }
    // A copy shows its own vectors, and a move keeps the views valid.
    const owned_record copy = owned[0];
    owned[0] = owned_record{};
    const owned_record moved = std::move(owned[1]);
    EXPECT_EQ(record_text(kelvane::view_of(copy)), at_delivery[0]);
    EXPECT_EQ(record_text(kelvane::view_of(moved)), at_delivery[1]);
    EXPECT_TRUE(messages_.empty());
}

// The site values come with each record: those of the block in force, one
// object for the records of a block, a new one after every switch, including
// a switch made by a record that is passed over.
TEST_F(owned_record_test, the_site_values_are_the_header_blocks_and_one_object_per_block) {
    fixture::site_desc morning_site = walk_days::make_site(0, 64);
    fixture::site_desc afternoon_site = morning_site;
    afternoon_site.site_name = "Kestrel Ridge East";
    afternoon_site.site_value_c = 1612;
    afternoon_site.radar_name = "east radar";
    afternoon_site.radar_value = 8;
    afternoon_site.radar_frequency = 44900;
    fixture::header_file header;
    const std::int32_t morning = header.add_block(block_of(morning_site));
    const std::int32_t afternoon = header.add_block(block_of(afternoon_site));
    fixture::data_file data;
    data.add_record(bare(0, t0, morning));
    data.add_record(bare(1, t0 + 30, morning));
    data.add_record(bare(5, t0 + 60, afternoon));  // no description: passed over, but switches the block
    data.add_record(bare(0, t0 + 90, afternoon));
    data.add_record(bare(1, t0 + 120, afternoon));
    data.add_record(bare(0, t0 + 150, morning));

    // Kept as owned records, whose site values outlive the walk.
    std::vector<record_value> records;
    std::vector<owned_record> owned;
    {
        qlm_walk walk;
        start(walk, header, data);
        EXPECT_EQ(walk.site.site_name, "Kestrel Ridge");
        record_value record;
        while (kelvane::next_walk_record(walk, record)) owned.push_back(kelvane::own_record(record));
    }
    for (const owned_record& o : owned) records.push_back(kelvane::view_of(o));
    ASSERT_EQ(records.size(), 5u);
    ASSERT_EQ(messages_.size(), 1u);  // the passed-over beam
    const char* names[] = {"Kestrel Ridge", "Kestrel Ridge", "Kestrel Ridge East", "Kestrel Ridge East",
                           "Kestrel Ridge"};
    for (std::size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(records[k].site, nullptr);
        EXPECT_EQ(records[k].site->site_name, names[k]);
    }
    const kelvane::site_values& east = *records[2].site;
    EXPECT_EQ(east.site_value_a, 41);
    EXPECT_EQ(east.site_value_b, -104);
    EXPECT_EQ(east.site_value_c, 1612);
    EXPECT_EQ(east.radar_name, "east radar");
    EXPECT_EQ(east.radar_value, 8);
    EXPECT_EQ(east.radar_frequency, 44900);
    EXPECT_EQ(records[4].site->radar_frequency, 91500);
    EXPECT_EQ(records[4].site->radar_name, "north radar");

    // One object per block, which owned records share rather than copy.
    EXPECT_EQ(records[0].site, records[1].site);
    EXPECT_EQ(records[2].site, records[3].site);
    EXPECT_NE(records[1].site, records[2].site);
    EXPECT_NE(records[3].site, records[4].site);
}

// The velocity scale a record carries is the Nyquist velocity of its mode,
// wavelength / (4 x pulse period x coherent integrations x receivers), with
// the coherent integrations of the record's own mode words; the velocities
// are their stored ten-thousandths of it.
TEST_F(owned_record_test, the_velocity_scale_is_the_nyquist_velocity_of_the_records_mode) {
    struct scale_case {
        std::int32_t frequency;  // hundredths of a MHz
        std::int32_t pulse_period_ns;
        std::int16_t coherent_integrations;  // in the record's mode words
        std::int16_t nrx;
    };
    const scale_case cases[] = {{91500, 700, 1, 1}, {44900, 1670, 64, 1}, {91500, 3330, 20, 2}, {4820, 16670, 3, 3}};
    for (const scale_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " " << c.pulse_period_ns << " " << c.coherent_integrations
                                        << " " << c.nrx);
        fixture::site_desc site = walk_days::make_site(2, 64);
        site.radar_frequency = c.frequency;
        site.modes[0].pulse_period_ns = c.pulse_period_ns;
        site.nrx = c.nrx;
        fixture::header_file header;
        header.add_block(block_of(site));
        fixture::data_file data;
        fixture::record_desc record = bare(0, t0);
        record.type_code = 3000;
        record.coherent_integrations = c.coherent_integrations;
        record.mode_count = 1;
        for (int i = 0; i < 2 * c.nrx; ++i) fixture::put_item(record.data_block, fixture::compact_item{1234, 0, 0, 0});
        data.add_record(record);

        qlm_walk walk;
        start(walk, header, data);
        record_value r;
        ASSERT_TRUE(kelvane::next_walk_record(walk, r));
        const double wavelength_m = 299.8 / (c.frequency / 100.0);
        const double sample_period_s = c.pulse_period_ns * 1e-9 * c.coherent_integrations * c.nrx;
        const double nyquist = wavelength_m / (4.0 * sample_period_s);
        EXPECT_FLOAT_EQ(r.decoded.velocity_scale, static_cast<float>(nyquist));
        ASSERT_EQ(r.decoded.velocity.size(), static_cast<std::size_t>(2 * c.nrx));
        EXPECT_FLOAT_EQ(r.decoded.velocity[0], static_cast<float>(1234 * 1e-4 * nyquist));
        EXPECT_EQ(kelvane::own_record(r).fields.decoded.velocity_scale, r.decoded.velocity_scale);
    }
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
