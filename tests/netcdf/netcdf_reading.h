// Reading the program's NetCDF files back in tests, through the same C
// library that wrote them but none of the program's code.
#pragma once

#include <netcdf.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nc_read {

// Holds one file open for reading from construction to destruction. Names are looked up afresh on
// each call. A variable or dimension that must exist but does not raises an exception with the
// path in it, which fails the running test; the has_ methods answer false for it instead.
class dataset {
public:
    explicit dataset(const std::string& path) : path_(path) {
        // When this throws, the destructor does not run, so nc_close is never given an id that was
        // not opened.
        if (nc_open(path.c_str(), NC_NOWRITE, &id_) != NC_NOERR) throw std::runtime_error("cannot open " + path);
    }
    ~dataset() { nc_close(id_); }
    // The id is a plain integer, so a copy would close the same file a second time.
    dataset(const dataset&) = delete;
    dataset& operator=(const dataset&) = delete;

    int id() const { return id_; }
    const std::string& path() const { return path_; }

    bool has_variable(const std::string& name) const {
        int varid = -1;
        return nc_inq_varid(id_, name.c_str(), &varid) == NC_NOERR;
    }
    int varid(const std::string& name) const {
        int v = -1;
        if (nc_inq_varid(id_, name.c_str(), &v) != NC_NOERR) throw std::runtime_error(path_ + ": no variable " + name);
        return v;
    }
    std::size_t dimension(const std::string& name) const {
        int d = -1;
        std::size_t len = 0;
        if (nc_inq_dimid(id_, name.c_str(), &d) != NC_NOERR || nc_inq_dimlen(id_, d, &len) != NC_NOERR)
            throw std::runtime_error(path_ + ": no dimension " + name);
        return len;
    }
    bool has_dimension(const std::string& name) const {
        int d = -1;
        return nc_inq_dimid(id_, name.c_str(), &d) == NC_NOERR;
    }
    // The product of the variable's dimension lengths: 16 times by 3 heights give 48. A scalar has
    // no dimensions and counts 1; a dimension of length 0 makes the count 0.
    std::size_t value_count(const std::string& name) const {
        const int v = varid(name);
        int ndims = 0;
        nc_inq_varndims(id_, v, &ndims);
        std::vector<int> dims(static_cast<std::size_t>(ndims));
        nc_inq_vardimid(id_, v, dims.data());
        std::size_t n = 1;
        for (int d : dims) {
            std::size_t len = 0;
            nc_inq_dimlen(id_, d, &len);
            n *= len;
        }
        return n;
    }
    std::vector<float> floats(const std::string& name) const {
        std::vector<float> out(value_count(name));
        // An empty variable skips the read, but an unknown name has already thrown in value_count.
        // The library converts from the stored type and applies no scale or fill handling.
        if (!out.empty() && nc_get_var_float(id_, varid(name), out.data()) != NC_NOERR)
            throw std::runtime_error(path_ + ": cannot read " + name);
        return out;
    }
    std::vector<double> doubles(const std::string& name) const {
        std::vector<double> out(value_count(name));
        if (!out.empty() && nc_get_var_double(id_, varid(name), out.data()) != NC_NOERR)
            throw std::runtime_error(path_ + ": cannot read " + name);
        return out;
    }
    // A text attribute of a variable, or of the file when variable is empty.
    std::string text(const std::string& variable, const std::string& attribute) const {
        const int v = variable.empty() ? NC_GLOBAL : varid(variable);
        std::size_t len = 0;
        // A missing attribute gives this marker, so a comparison fails with readable text. An
        // unknown variable still throws, through varid.
        if (nc_inq_attlen(id_, v, attribute.c_str(), &len) != NC_NOERR) return "<missing>";
        // The stored length counts no terminator that C would add, so the string is sized from it
        // exactly.
        std::string out(len, '\0');
        if (len > 0) nc_get_att_text(id_, v, attribute.c_str(), out.data());
        return out;
    }
    bool has_attribute(const std::string& variable, const std::string& attribute) const {
        // False means that the attribute is absent; an unknown variable throws.
        const int v = variable.empty() ? NC_GLOBAL : varid(variable);
        std::size_t len = 0;
        return nc_inq_attlen(id_, v, attribute.c_str(), &len) == NC_NOERR;
    }
    int int_attribute(const std::string& variable, const std::string& attribute) const {
        const int v = variable.empty() ? NC_GLOBAL : varid(variable);
        int value = 0;
        // The attribute must hold a single value, since the library writes all its elements to the
        // address given.
        if (nc_get_att_int(id_, v, attribute.c_str(), &value) != NC_NOERR)
            throw std::runtime_error(path_ + ": no attribute " + attribute);
        return value;
    }

private:
    std::string path_;
    int id_ = -1;
};

}  // namespace nc_read
