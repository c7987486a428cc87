// Runs the whole converter, in this process, over a header file and a data
// file made from arbitrary bytes, with a command line and a working folder
// chosen by the first bytes, and checks what it leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane {

// Layout of the input:
//   byte 0  bits 0-1  letter case of the file name typed: lower, upper, mixed
//           bit 2     a spectra file (.spc) instead of a moments file (.mom)
//           bits 3-4  what ends the folder typed: nothing, '\', '/', "\\"
//           bit 5     the folder typed absolute instead of relative
//           bit 6     MEMTRACK set to a log in the scratch folder
//           bit 7     the files on disk named in upper case
//   byte 1  bits 0-1  after the folder: nothing, "/v", "/V", "/v" and one more
//           bits 2-3  wind file already in the working folder: none, empty,
//                     the text an earlier run over the same input left
//           bits 4-5  the same for the RASS file
//           bit 6     a drive letter before an absolute folder
//   bytes 2-3         the header file's length, little-endian
//   then the header file, then the data file.
inline constexpr std::size_t converter_input_prefix = 4;

struct converter_fuzz_result {
    std::string fault;             // what went wrong; empty when every check held
    int status = -1;               // the run's exit status (-1: input too short to run)
    std::size_t output_files = 0;  // wind and RASS files in the working folder after it
};

// Runs the converter over the input in scratch_dir (made by the caller and
// left with the files of the last run) and reports what went wrong: nothing
// when the exit status is one of 0, 1, 2, 3 and 255, no file appeared
// outside the working folder but the expected ones, every wind and RASS
// file is whole CR LF lines that keep what was there before, every wind
// record of a run that ended with 0 carries its beam index, and a second
// run from the same start leaves the same files and prints the same text.
converter_fuzz_result run_converter_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir);

}  // namespace kelvane
