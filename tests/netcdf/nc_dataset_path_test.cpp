// A relative path whose first character is a blank: the dataset is created
// under that very name, and its whole chunks find the open file by the
// name the library was given.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "netcdf/nc_dataset.h"
#include "netcdf/whole_chunks.h"
#include "netcdf_reading.h"

namespace {

TEST(NcDatasetPath, ABlankAtTheStartOfARelativePathIsKeptAndWholeChunksFindTheFile) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("kelvane-nc-path-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / " x");
    // A decoy: if the blank were lost on the way, the file would land here, and the check that
    // this folder is empty would fail.
    std::filesystem::create_directories(scratch / "x");
    const std::filesystem::path before = std::filesystem::current_path();
    // The blank only comes first in a relative path, so the test has to work from inside the
    // scratch folder.
    std::filesystem::current_path(scratch);
    {
        EXPECT_EQ(kelvane::library_path(" x/f.nc"), "./ x/f.nc");
        EXPECT_EQ(kelvane::library_path("./f.nc"), "./f.nc");
        EXPECT_EQ(kelvane::library_path("/abs/f.nc"), "/abs/f.nc");

        const std::string path = " x/f.nc";
        kelvane::nc_dataset nc;
        nc.create(path);
        int dim = -1, var = -1;
        ASSERT_EQ(nc_def_dim(nc.id(), "time", NC_UNLIMITED, &dim), NC_NOERR);
        ASSERT_EQ(nc_def_var(nc.id(), "v", NC_INT, 1, &dim, &var), NC_NOERR);
        // As long as the data, so the four values fill exactly one chunk.
        const std::size_t chunk = 4;
        ASSERT_EQ(nc_def_var_chunking(nc.id(), var, NC_CHUNKED, &chunk), NC_NOERR);
        ASSERT_EQ(nc_def_var_deflate(nc.id(), var, 0, 1, 1), NC_NOERR);
        ASSERT_EQ(nc_enddef(nc.id()), NC_NOERR);

        const std::vector<int> values = {7, -8, 9, 1000};
        kelvane::chunk_batch batch;
        batch.chunks.push_back({"v",
                                0,
                                {reinterpret_cast<const unsigned char*>(values.data()), values.size() * sizeof(int)},
                                sizeof(int),
                                false,
                                1});
        kelvane::start_deflating(batch);
#if KELVANE_WHOLE_CHUNKS
        // The file is looked up as "./ x/f.nc", the spelling it was opened under, not as the bare
        // path.
        EXPECT_TRUE(kelvane::write_deflated(batch, kelvane::library_path(path), values.size()));
#else
        // Without whole chunks the library writes the same values, so the checks after closing
        // hold in both builds.
        ASSERT_EQ(nc_put_var_int(nc.id(), var, values.data()), NC_NOERR);
#endif
        // Closed first, so that the data is on file before it is opened again for reading.
        nc.close();

        EXPECT_TRUE(std::filesystem::is_empty(scratch / "x"));
        // The absolute path starts with '/', so reading back does not depend on how a leading
        // blank is treated.
        const nc_read::dataset back((scratch / " x/f.nc").string());
        EXPECT_EQ(back.floats("v"), (std::vector<float>{7, -8, 9, 1000}));
    }
    // Step out of the scratch folder before deleting it; the working directory belongs to the
    // whole process, later tests included.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(scratch);
}

}  // namespace
