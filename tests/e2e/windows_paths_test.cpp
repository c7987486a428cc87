// Windows paths for real: the Windows build, run under Wine with one of Wine's
// drive letters pointing at the scratch folder, finds the day's files however
// an operator types the folder there (drive letter in either case, trailing
// backslash, forward slashes, a folder name outside ASCII with blanks in it,
// file names in capitals on disk) and writes the same files as this build's
// own converter does from the Linux path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_host.h"

namespace {

using namespace e2e;

// One of the Wine prefix's drive letters, pointing at a folder while this
// object lives. A letter is taken by creating its link, which fails while
// another test holds it, so tests running side by side never share one.
class wine_drive {
public:
    explicit wine_drive(const std::string& target) {
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix == nullptr || *prefix == '\0') return;
        for (char letter = 'k'; letter <= 'y'; ++letter) {
            const std::filesystem::path link =
                std::filesystem::path(prefix) / "dosdevices" / (std::string(1, letter) + ":");
            std::error_code ec;
            std::filesystem::create_directory_symlink(target, link, ec);
            if (!ec) {
                link_ = link;
                letter_ = static_cast<char>(letter - 'a' + 'A');
                return;
            }
        }
    }
    ~wine_drive() {
        std::error_code ignored;
        if (!link_.empty()) std::filesystem::remove(link_, ignored);
    }
    wine_drive(const wine_drive&) = delete;
    wine_drive& operator=(const wine_drive&) = delete;

    bool mapped() const { return !link_.empty(); }
    std::string upper() const { return std::string(1, letter_) + ":"; }
    std::string lower() const { return std::string(1, static_cast<char>(letter_ - 'A' + 'a')) + ":"; }

private:
    std::filesystem::path link_;
    char letter_ = 0;
};

bool windows_build_under_wine() {
    const char* prefix = std::getenv("WINEPREFIX");
    return converter().windows && prefix != nullptr && *prefix != '\0';
}

// "Mesures été 測" in UTF-8.
const std::string non_ascii_folder = "Mesures \xc3\xa9t\xc3\xa9 \xe6\xb8\xac";

struct typed_case {
    std::string name;
    std::string folder_on_disk;  // under the scratch folder
    bool capital_file_names;     // D03045A.MOM and H03045A.MOM on disk
    std::string inpath;          // with "@" for the drive
    std::string filename;
};

TEST(windows_paths, the_day_is_found_however_the_folder_is_typed) {
    if (!windows_build_under_wine()) {
        GTEST_SKIP() << "needs the Windows build under Wine: KELVANE_E2E_COMMAND naming kelvane.exe, and WINEPREFIX";
    }
    const std::vector<typed_case> cases = {
        {"drive and trailing backslash", "data", false, "@\\data\\", "d03045a.mom"},
        {"forward slashes", "data", false, "@/data", "D03045A.MOM"},
        {"lower-case drive and doubled separators", "data", false, "@\\\\data/", "d03045a.mom"},
        {"non-ASCII folder with blanks", non_ascii_folder, false, "@\\" + non_ascii_folder + "\\", "d03045a.mom"},
        {"capitals on disk, other case typed", non_ascii_folder + "/SITE", true,
         "@\\MESURES \xc3\xa9t\xc3\xa9 \xe6\xb8\xac\\site", "d03045a.mom"},
    };
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_area area("winpath");
        const std::string folder = area.path(c.folder_on_disk);
        ASSERT_EQ(run_program(KELVANE_SAMPLE_TOOL, {folder}, {area.root()}).status, 0);
        if (c.capital_file_names) {
            std::filesystem::rename(test_host::utf8_path(folder + "/d03045a.mom"),
                                    test_host::utf8_path(folder + "/D03045A.MOM"));
            std::filesystem::rename(test_host::utf8_path(folder + "/h03045a.mom"),
                                    test_host::utf8_path(folder + "/H03045A.MOM"));
        }
        const wine_drive drive(area.root());
        ASSERT_TRUE(drive.mapped()) << "no free drive letter in the Wine prefix";
        const std::string letter = c.name.find("lower-case drive") != std::string::npos ? drive.lower() : drive.upper();
        const std::string inpath = replaced(c.inpath, "@", letter);

        scratch_area work("winpath-out");
        const run_result r = run_converter_under_test({c.filename, inpath, "/v"}, {work.root()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(console_text(r.out), exiting_line);

        scratch_area reference("winpath-ref");
        const run_result expected = run_program(KELVANE_BINARY, {"d03045a.mom", folder, "/v"}, {reference.root()});
        ASSERT_EQ(expected.status, 0);
        const auto files = output_files_under(work.root());
        EXPECT_EQ(files, output_files_under(reference.root()));
        EXPECT_EQ(files.size(), 2u);  // one wind and one RASS file
    }
}

TEST(windows_paths, a_missing_folder_on_a_drive_is_reported_with_the_lower_cased_path_in_console_text) {
    if (!windows_build_under_wine()) {
        GTEST_SKIP() << "needs the Windows build under Wine: KELVANE_E2E_COMMAND naming kelvane.exe, and WINEPREFIX";
    }
    scratch_area area("winpath-missing");
    const wine_drive drive(area.root());
    ASSERT_TRUE(drive.mapped()) << "no free drive letter in the Wine prefix";
    const run_result r = run_converter_under_test({"D03045A.MOM", drive.upper() + "\\No Such\\Folder\\"}, {area.root()});
    EXPECT_EQ(r.status, 1);
    // The console is in text mode: every line feed comes out as CR LF, once.
    EXPECT_EQ(r.out, to_disk("Kelvane32 Error: QLM cannot open input file " + drive.lower() +
                             "\\no such\\folder\\d03045a.mom" + exiting_line));
    EXPECT_EQ(list_dir(area.root()), std::vector<std::string>{});
}

}  // namespace
