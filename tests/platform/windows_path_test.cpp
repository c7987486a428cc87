// Windows path text: splitting and joining by Windows rules, opening paths as
// users type them, and mapping onto a case-sensitive file system where the
// typed case need not match.
#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/binary_file.h"
#include "platform/file_size.h"
#include "scratch_dir.h"
#include "test_host.h"

namespace {

using kelvane::join_path;
using kelvane::path_parts;
using kelvane::resolve_host_path;
using kelvane::split_path;
using kelvane_test::scratch_dir;
using kelvane_test::write_bytes;

TEST(SplitPath, WindowsRulesAndRoundTrip) {
    struct split_case {
        std::string path, drive, directory, file_name, extension;
    };
    const split_case cases[] = {
        {"c:\\data\\d03045a.mom", "c:", "\\data\\", "d03045a", ".mom"},
        {"d03045a.spc", "", "", "d03045a", ".spc"},
        {"dir/sub\\file", "", "dir/sub\\", "file", ""},
        {"a.b\\c", "", "a.b\\", "c", ""},  // a dot in the directory is no extension
        {"x.tar.gz", "", "", "x.tar", ".gz"},
        {".mom", "", "", "", ".mom"},
        {"c:file.", "c:", "", "file", "."},
        {"c:", "c:", "", "", ""},
        {"", "", "", "", ""},
        {"c", "", "", "c", ""},
        {"a:b:c", "a:", "", "b:c", ""},
        {"\\\\server\\share\\f.x", "", "\\\\server\\share\\", "f", ".x"},
        {"/data/site/", "", "/data/site/", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const path_parts parts = split_path(c.path);
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.file_name, c.file_name);
        EXPECT_EQ(parts.extension, c.extension);
        EXPECT_EQ(join_path(parts), c.path);
    }
}

TEST(JoinPath, SuppliesMissingSeparatorAndDot) {
    EXPECT_EQ(join_path({"c:", "\\data", "h03045a", "mom"}), "c:\\data\\h03045a.mom");
    EXPECT_EQ(join_path({"", "data/", "h03045a", ".mom"}), "data/h03045a.mom");
    EXPECT_EQ(join_path({"", "", "h03045a", ""}), "h03045a");
}

// Whatever the platform does about letter case and separators, a path typed
// the way users type it opens the file it names: other letter case, either
// separator, doubled separators, and a folder name outside ASCII (which on
// Windows only wide opening gets right).
TEST(TypedPaths, OpenTheFilesTheyName) {
    scratch_dir dir;
    const std::string folder = "Mesures-\xc3\xa9t\xc3\xa9-\xe6\xb8\xac";  // "Mesures-été-測"
    const std::string shouted = "MESURES-\xc3\xa9t\xc3\xa9-\xe6\xb8\xac";
    std::filesystem::create_directories(test_host::utf8_path(dir.file(folder)));
    write_bytes(dir.file(folder + "/d03045a.mom"), "data");
    const std::string root = dir.text();
    const std::string typed_paths[] = {
        root + "/" + folder + "/d03045a.mom",
        root + "\\" + shouted + "\\D03045A.MOM",
        root + "/" + shouted + "/\\d03045A.Mom",
        root + "\\" + folder + "\\\\d03045a.mom",
    };
    for (const std::string& typed : typed_paths) {
        SCOPED_TRACE(typed);
        kelvane::binary_file file;
        ASSERT_TRUE(file.open(resolve_host_path(typed)));
        EXPECT_EQ(file.length(), 4);
        EXPECT_EQ(kelvane::query_file_size(resolve_host_path(typed)), 4);
    }
    kelvane::binary_file missing;
    EXPECT_FALSE(missing.open(resolve_host_path(root + "/" + folder + "/d03045b.mom")));
}

#ifdef _WIN32

// A drive or UNC prefix is the file system's to interpret; nothing of the
// text is changed or dropped.
TEST(ResolveHostPath, KeepsWindowsPathsAsTyped) {
    for (const std::string typed : {"C:\\Data\\d03045a.mom", "c:data/d03045a.mom", "\\\\server\\share\\d03045a.mom",
                                    "..\\Data\\"}) {
        EXPECT_EQ(resolve_host_path(typed), typed);
    }
}

// The file system ignores letter case: the text the converter lower-cased is
// taken as before, whatever was typed.
TEST(ResolveHostPath, TakesNoTypedTextOnWindows) {
    EXPECT_EQ(resolve_host_path("c:\\north\\d03045a.mom", "C:\\North\\D03045A.MOM"), "c:\\north\\d03045a.mom");
}

#else

// A tree with names in several cases, several of them equal apart from case.
class ResolveHostPath : public testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_FALSE(dir_.path().empty());
        fs::create_directories(dir_.path() / "Data" / "Site");
        write_bytes(dir_.file("Data/Site/D03045A.MOM"), "data");
        write_bytes(dir_.file("Data/Site/H03045A.MOM"), "header");
        fs::create_directories(dir_.path() / "multi");
        for (const char* name : {"file.TXT", "File.txt", "FILE.txt", "fILE.tXt"}) {
            write_bytes((dir_.path() / "multi" / name).string(), name);
        }
        root_ = dir_.path().string();
    }

    scratch_dir dir_;
    std::string root_;
};

TEST_F(ResolveHostPath, AbsolutePathsFindTheirEntriesInAnyCase) {
    const std::string found = root_ + "/Data/Site/D03045A.MOM";
    EXPECT_EQ(resolve_host_path(root_ + "/data/site\\d03045a.mom"), found);
    EXPECT_EQ(resolve_host_path(root_ + "\\DATA\\Site\\D03045a.Mom"), found);
    EXPECT_EQ(resolve_host_path("c:" + root_ + "\\data\\site\\d03045a.mom"), found);
    EXPECT_EQ(resolve_host_path(root_ + "//data\\\\site/\\d03045a.mom"), found);
    EXPECT_EQ(resolve_host_path(root_ + "\\data\\site\\"), root_ + "/Data/Site/");
    EXPECT_EQ(resolve_host_path(root_ + "\\data\\site"), root_ + "/Data/Site");
}

TEST_F(ResolveHostPath, ExactNameFirstThenFirstInByteOrder) {
    EXPECT_EQ(resolve_host_path(root_ + "/multi/file.TXT"), root_ + "/multi/file.TXT");
    EXPECT_EQ(resolve_host_path(root_ + "/multi/File.txt"), root_ + "/multi/File.txt");
    // No exact match: of the four, "FILE.txt" comes first byte by byte.
    EXPECT_EQ(resolve_host_path(root_ + "/multi/file.txt"), root_ + "/multi/FILE.txt");
    EXPECT_EQ(resolve_host_path(root_ + "/MULTI/FILE.TXT"), root_ + "/multi/FILE.txt");
}

TEST_F(ResolveHostPath, UnmatchedComponentsAreKeptAsWritten) {
    EXPECT_EQ(resolve_host_path(root_ + "\\data\\nothing\\d03045a.mom"), root_ + "/Data/nothing/d03045a.mom");
    EXPECT_EQ(resolve_host_path(root_ + "\\data\\site\\d03045b.mom"), root_ + "/Data/Site/d03045b.mom");
    // Only ASCII letters fold: no other near-miss matches.
    EXPECT_EQ(resolve_host_path(root_ + "\\data\\site\\d03045a_mom"), root_ + "/Data/Site/d03045a_mom");
    EXPECT_EQ(resolve_host_path(""), "");
    EXPECT_EQ(resolve_host_path("c:"), "");
    EXPECT_EQ(resolve_host_path("\\"), "/");
}

std::string lower_cased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Twins that differ only in letter case: of the path the converter
// lower-cased, each component that exists as typed is taken; where it does
// not, the lower-cased name, then the first match in byte order.
TEST_F(ResolveHostPath, ComponentsAsTypedWinOverTheirTwins) {
    namespace fs = std::filesystem;
    for (const char* folder : {"twins/North", "twins/north", "twins/NORTH.old"})
        fs::create_directories(dir_.path() / folder);
    write_bytes(dir_.file("twins/North/D03045A.MOM"), "data");
    write_bytes(dir_.file("twins/North/d03045a.mom"), "data");
    write_bytes(dir_.file("twins/north/d03045a.mom"), "data");
    struct typed_case {
        std::string typed;  // under the tree's root
        std::string found;
    };
    const std::vector<typed_case> cases = {
        {"/twins/North/D03045A.MOM", "/twins/North/D03045A.MOM"},
        {"/twins/North\\d03045A.MOM", "/twins/North/d03045a.mom"},
        {"\\twins\\north\\D03045A.MOM", "/twins/north/d03045a.mom"},
        {"/twins/NORTH/D03045A.MOM", "/twins/north/d03045a.mom"},
        {"/TWINS/North.OLD/", "/twins/NORTH.old/"},
        {"/twins/North/d03045b.MOM", "/twins/North/d03045b.mom"},
        // Of the four in multi, the typed one, not the first in byte order.
        {"/multi/fILE.tXt", "/multi/fILE.tXt"},
        {"/multi/FiLe.TxT", "/multi/FILE.txt"},
    };
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string typed = root_ + c.typed;
        EXPECT_EQ(resolve_host_path(lower_cased(typed), typed), root_ + c.found);
        EXPECT_EQ(resolve_host_path("c:" + lower_cased(typed), "C:" + typed), root_ + c.found);
    }
    // Typed text that is not the path in other letter case plays no part.
    EXPECT_EQ(resolve_host_path(lower_cased(root_) + "/multi/file.txt", root_ + "/multi/fILE.tXt.old"),
              root_ + "/multi/FILE.txt");
    EXPECT_EQ(resolve_host_path(lower_cased(root_) + "/multi/file.txt", root_ + "/multi/fILE.tXx"),
              root_ + "/multi/FILE.txt");
}

TEST_F(ResolveHostPath, RelativePathsAndDotComponents) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    const std::string relative = resolve_host_path("data\\site\\d03045a.mom");
    const std::string drive_relative = resolve_host_path("d:data/SITE/h03045a.mom");
    const std::string dotted = resolve_host_path(".\\data\\..\\DATA\\site\\.\\d03045a.mom");
    const std::string bare = resolve_host_path("DATA");
    std::filesystem::current_path(previous);

    EXPECT_EQ(relative, "Data/Site/D03045A.MOM");
    EXPECT_EQ(drive_relative, "Data/Site/H03045A.MOM");
    EXPECT_EQ(dotted, "./Data/../Data/Site/./D03045A.MOM");
    EXPECT_EQ(bare, "Data");
}

#endif

}  // namespace
