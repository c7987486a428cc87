#include "reader_fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "reader/disk.h"
#include "reader/site_queries.h"

namespace kelvane {

namespace {

bool write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int run_reader_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir) {
    if (size < 3) return 0;
    const std::size_t header_length = std::min<std::size_t>(static_cast<std::size_t>(data[0] | (data[1] << 8)), size - 3);
    const bool spectra = (data[2] & 1) != 0;
    const std::uint8_t* header = data + 3;
    const std::uint8_t* records = header + header_length;
    const std::size_t records_length = size - 3 - header_length;

    const std::string extension = spectra ? ".spc" : ".mom";
    const std::string data_path = scratch_dir + "/d03045a" + extension;
    if (!write_bytes(data_path, records, records_length) ||
        !write_bytes(scratch_dir + "/h03045a" + extension, header, header_length))
        return 0;

    reset_qlm_state();
    if (open_qlm_file(data_path, spectra ? 1 : 0) == 0) return 0;
    char name[32];
    get_qlm_site_name(std::span<char, 32>(name));
    std::int16_t changed = 0;
    if (find_qlm_time(90, 1, 0, 0, 0, changed) == 0) return 0;
    if (set_qlm_radar(0) == 0 || set_qlm_beam(-1) == 0) return 0;

    std::vector<float> values(512);
    int delivered = 0;
    for (bool have = first_qlm_record(changed) != 0; have; have = next_qlm_record(changed)) {
        ++delivered;
        qlm_beam_info info;
        const std::int16_t beam = get_qlm_beam();
        if (get_qlm_beam_info(beam, info) == 0) continue;
        get_qlm_velocity(values);
        get_qlm_width(values);
        get_qlm_noise(values);
        get_qlm_snr(values);
        get_qlm_velocity_2(values);
        get_qlm_width_2(values);
        get_qlm_snr_2(values);
        get_qlm_aux_2(values);
    }
    return delivered;
}

}  // namespace kelvane
