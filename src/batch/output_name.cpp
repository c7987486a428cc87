/*
 * Builds output file names from an output_key. Both overloads of output_file_name end in the
 * longer one, which puts key.site in front unchanged, so the site must already have been through
 * clean_site_name.
 */
#include "batch/output_name.h"

#include <cstdio>

namespace kelvane {

namespace {
constexpr std::size_t max_site_length = 40;
}

std::string clean_site_name(std::string_view site_name) {
    std::string out;
    for (const char raw : site_name) {
        char c = raw;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (kept) {
            out.push_back(c);
        } else if (!out.empty() && out.back() != '_') {
            // A run of other characters becomes one '_'; none at the start.
            out.push_back('_');
        }
    }
    // The cut comes before the trim because it can leave a '_' as the last character kept.
    if (out.size() > max_site_length) out.resize(max_site_length);
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "site" : out;
}

std::string output_file_name(const output_key& key, std::string_view suffix) {
    return output_file_name(key, {}, suffix);
}

std::string output_file_name(const output_key& key, std::string_view kind_name, std::string_view suffix) {
    // With the kind cut to 16 characters, even 11-character numbers in all five fields give 76
    // characters and the terminator, which fits.
    char tail[80];
    const std::string kind =
        !kind_name.empty() ? std::string(kind_name.substr(0, 16)) : key.kind == record_kind::wind ? "wind" : "rass";
    if (key.part > 1)
        std::snprintf(tail, sizeof tail, "_%04d%02d%02d_%s_m%d_%d", key.year, key.month, key.day, kind.c_str(), key.mode,
                      key.part);
    else
        std::snprintf(tail, sizeof tail, "_%04d%02d%02d_%s_m%d", key.year, key.month, key.day, kind.c_str(),
                      key.mode);
    return key.site + tail + std::string(suffix);
}

}  // namespace kelvane
