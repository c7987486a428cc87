// Output file writers: CR LF line ends on append, in-place updates that never
// truncate or create, and failures that show only at flush or close.
#include "platform/file_size.h"
#include "platform/text_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "scratch_dir.h"
#include "test_host.h"

namespace {

using kelvane::query_file_size;
using kelvane::text_append_file;
using kelvane::update_file;
using kelvane_test::read_bytes;
using kelvane_test::scratch_dir;
using kelvane_test::write_bytes;

// The slow reference for the writer's conversion: each LF gets a CR before it, even one that
// already follows a CR, so "\r\n" becomes "\r\r\n".
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(TextAppendFile, CreatesThenAppendsWithCrLf) {
    scratch_dir dir;
    const std::string path = dir.file("abc03045.raw");
    {
        text_append_file file;
        ASSERT_TRUE(file.open(path));
        EXPECT_TRUE(file.append("header\n"));
        // Appending nothing counts as success and must add no bytes.
        EXPECT_TRUE(file.append(""));
        EXPECT_TRUE(file.append("\n\nno end"));
        EXPECT_TRUE(file.close());
        EXPECT_FALSE(file.is_open());
    }
    // The LF that ends "header" and the two that open the next text give three CR LF pairs in a
    // row. The last line has no end, and close must not supply one.
    EXPECT_EQ(read_bytes(path), "header\r\n\r\n\r\nno end");
    {
        // A second writer on the same name has to continue after the existing bytes, so " more"
        // lands on the unfinished line.
        text_append_file file;
        ASSERT_TRUE(file.open(path));
        // A CR already in the text stays, as in a C text stream.
        EXPECT_TRUE(file.append(" more\r\n"));
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(read_bytes(path), "header\r\n\r\n\r\nno end more\r\r\n");
}

TEST(TextAppendFile, LargeTextMatchesLineByLineConversion) {
    // Several chunks' worth, with line feeds in runs and at random places, so
    // that chunk boundaries fall between CR and LF and inside long lines.
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 300000) {
        const auto kind = random() % 10;
        if (kind < 3) {
            text.append(random() % 4 + 1, '\n');
        } else if (kind == 3) {
            // Longer than 65536 bytes, so this single line crosses a boundary for any chunk up to
            // that size.
            text.append(70000, 'x');
        } else {
            text.append(random() % 90, static_cast<char>('a' + random() % 26));
        }
    }
    scratch_dir dir;
    const std::string path = dir.file("big.raw");
    // Bytes already in the file must stay as they are: a second conversion would turn this CR LF
    // into CR CR LF.
    write_bytes(path, "kept\r\n");
    text_append_file file;
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.append(text));
    // The added line feed is byte number 65536 of this text, so a conversion that takes its input
    // 64 KiB at a time meets it as the last byte of a block.
    EXPECT_TRUE(file.append(text.substr(0, 65535) + "\n"));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(read_bytes(path), "kept\r\n" + with_crlf(text) + with_crlf(text.substr(0, 65535) + "\n"));
}

TEST(TextAppendFile, DestructorClosesAndKeepsWhatWasWritten) {
    scratch_dir dir;
    const std::string path = dir.file("quiet.rat");
    {
        text_append_file file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.append("a\nb"));
    }
    // Read only after the inner scope has ended: nothing called close, so the destructor has to
    // write out what was still buffered.
    EXPECT_EQ(read_bytes(path), "a\r\nb");
}

TEST(TextAppendFile, OpenFailsInMissingDirectory) {
    scratch_dir dir;
    text_append_file file;
    EXPECT_FALSE(file.open(dir.file("missing/x.raw")));
    EXPECT_FALSE(file.is_open());
    // Appending after a failed open must report failure, so a caller that missed the open result
    // still learns that nothing was written.
    EXPECT_FALSE(file.append("x\n"));
}

TEST(TextAppendFile, FullDeviceFailsAtCloseOrWrite) {
    scratch_dir dir;
    const std::string path = dir.file("full.raw");
    if (!test_host::link_to_full_device(path)) GTEST_SKIP() << "no full device here";
    {
        // Small text sits in the stream's buffer: the failure shows at close.
        text_append_file file;
        ASSERT_TRUE(file.open(path));
        // The result is left unchecked, because whether a small append fails at once depends on
        // the buffering; only close has to report it.
        file.append("one line\n");
        EXPECT_FALSE(file.close());
    }
    {
        // Text larger than any stream buffer fails already while writing,
        // and close still reports it.
        text_append_file file;
        ASSERT_TRUE(file.open(path));
        EXPECT_FALSE(file.append(std::string(200000, 'x')));
        EXPECT_FALSE(file.close());
    }
    {
        // A failure is not carried over into the next open.
        text_append_file file;
        ASSERT_TRUE(file.open(path));
        file.append(std::string(200000, 'x'));
        // No close comes before this, so open itself has to let go of the failed file and clear
        // its error.
        ASSERT_TRUE(file.open(dir.file("fine.raw")));
        EXPECT_TRUE(file.append("ok\n"));
        EXPECT_TRUE(file.close());
        EXPECT_EQ(read_bytes(dir.file("fine.raw")), "ok\r\n");
    }
}

TEST(UpdateFile, WritesInPlaceWithoutTruncating) {
    scratch_dir dir;
    const std::string path = dir.file("abc03045.raw");
    write_bytes(path, "header\r\n   90   0\r\n   75 180\r\n");
    update_file file;
    ASSERT_TRUE(file.open(path));
    // "header\r\n" fills bytes 0 to 7, so 8 is the first byte of the second line. That line is 9
    // characters plus CR LF, 11 bytes, so the third starts at 19. The new digits replace leading
    // spaces and the length stays the same.
    EXPECT_TRUE(file.write_at(8, "1"));
    EXPECT_TRUE(file.write_at(19, "12"));
    // Going back to the start shows that offsets need not ascend.
    EXPECT_TRUE(file.write_at(0, "H"));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(read_bytes(path), "Header\r\n1  90   0\r\n12 75 180\r\n");
}

TEST(UpdateFile, MissingFileIsNotCreated) {
    scratch_dir dir;
    const std::string path = dir.file("none.raw");
    update_file file;
    EXPECT_FALSE(file.open(path));
    EXPECT_FALSE(file.write_at(0, "1"));
    // Asked by name, so a file created by the failed open or write would show up here even if it
    // were empty.
    EXPECT_FALSE(query_file_size(path).has_value());
}

TEST(UpdateFile, FailedWriteIsReportedAtClose) {
    scratch_dir dir;
    const std::string path = dir.file("f.raw");
    write_bytes(path, "abc");
    update_file file;
    ASSERT_TRUE(file.open(path));
    // A negative offset is refused, yet the file stays usable: the next write succeeds and reaches
    // the disk. Close must still return false, as the error sticks until then.
    EXPECT_FALSE(file.write_at(-1, "x"));
    EXPECT_TRUE(file.write_at(1, "B"));
    EXPECT_FALSE(file.close());
    EXPECT_EQ(read_bytes(path), "aBc");

    const std::string full = dir.file("full.raw");
    if (!test_host::link_to_full_device(full)) GTEST_SKIP() << "no full device here";
    // Reuses the object whose close has just failed, so that failure must not keep it from opening
    // another file.
    ASSERT_TRUE(file.open(full));
    file.write_at(0, "1");
    EXPECT_FALSE(file.close());
}

TEST(QueryFileSize, SizeByNameOrNothing) {
    scratch_dir dir;
    write_bytes(dir.file("empty"), "");
    write_bytes(dir.file("five"), "12345");
    // An empty file gives a size of 0, which is distinct from the empty optional that a missing
    // name gives.
    EXPECT_EQ(query_file_size(dir.file("empty")), 0);
    EXPECT_EQ(query_file_size(dir.file("five")), 5);
    EXPECT_FALSE(query_file_size(dir.file("missing")).has_value());
    EXPECT_FALSE(query_file_size(dir.file("missing/deeper")).has_value());
}

}  // namespace
