// The .npy header reader set beside NumPy's own loader: every header it
// accepts NumPy loads with the same dtype and shape, and the forms writers
// give (NumPy's own, other quoting, key orders, versions) it accepts.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "outputs/npy_header.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace dnaspec {
namespace {

struct HeaderCase {
    const char* name;
    std::string file;    // the .npy bytes up to the data
    bool plain = false;  // a form a writer gives: must be read; all others are refused
};

std::string padded(std::string header) {
    while ((10 + header.size() + 1) % 64 != 0) header += ' ';
    return header + "\n";
}

std::vector<HeaderCase> header_cases() {
    const std::string numpy = "{'descr': '<f4', 'fortran_order': False, 'shape': (2, 3), }";
    const auto v = [](const std::string& header, int major = 1) { return testing::npy_with_header(header, "", major); };
    std::string too_long = numpy;
    too_long.append(largest_npy_header + 1 - too_long.size() - 1, ' ');
    too_long += '\n';
    std::string longest = numpy;
    longest.append(largest_npy_header - longest.size() - 1, ' ');
    longest += '\n';
    std::string magic = v(padded(numpy));
    magic[5] = 'X';
    std::string cut = v(padded(numpy));
    cut.resize(cut.size() - 5);
    return {
        {"NumPy's own", v(padded(numpy)), true},
        {"version 2.0", v(padded(numpy), 2), true},
        {"version 3.0", v(padded(numpy), 3), true},
        {"double quotes, no trailing comma", v("{\"descr\": \"<f8\", \"fortran_order\": False, \"shape\": (5,)}\n"), true},
        {"another key order", v("{'shape': (3,), 'fortran_order': False, 'descr': '<i8'}"), true},
        {"no spaces", v("{'descr':'|S12','fortran_order':False,'shape':(1,)}"), true},
        {"a scalar", v("{'descr': '<f8', 'fortran_order': False, 'shape': ()}"), true},
        {"a line break inside", v("{'descr': '<f4',\n 'fortran_order': False,\n 'shape': (2, 3)}\n"), true},
        {"Fortran order", v("{'descr': '<f4', 'fortran_order': True, 'shape': (2, 3)}"), true},
        {"the longest header loaded", v(longest), true},
        {"a header too long to load", v(too_long)},
        {"a key missing", v("{'descr': '<f4', 'shape': (2,)}")},
        {"a key too many", v("{'descr': '<f4', 'fortran_order': False, 'shape': (2,), 'x': 1}")},
        {"a shape that is a number", v("{'descr': '<f4', 'fortran_order': False, 'shape': (5)}")},
        {"a shape that is a list", v("{'descr': '<f4', 'fortran_order': False, 'shape': [5]}")},
        {"a negative length", v("{'descr': '<f4', 'fortran_order': False, 'shape': (-1,)}")},
        {"a fractional length", v("{'descr': '<f4', 'fortran_order': False, 'shape': (2.0,)}")},
        {"a length with a leading zero", v("{'descr': '<f4', 'fortran_order': False, 'shape': (05,)}")},
        {"a length beyond 64 bits", v("{'descr': '<f4', 'fortran_order': False, 'shape': (99999999999999999999,)}")},
        {"fortran_order not a bool", v("{'descr': '<f4', 'fortran_order': 0, 'shape': (2,)}")},
        {"an unknown dtype", v("{'descr': '<q9', 'fortran_order': False, 'shape': (2,)}")},
        {"not a dict", v("[1, 2]")},
        {"two commas", v("{'descr': '<f4', 'fortran_order': False, 'shape': (2, 3),, }")},
        {"text after the dict", v("{'descr': '<f4', 'fortran_order': False, 'shape': (2,)} x")},
        {"an unclosed string", v("{'descr': '<f4, 'fortran_order': False, 'shape': (2,)}")},
        {"a comment", v("{'descr': '<f4', # c\n 'fortran_order': False, 'shape': (2,)}")},
        {"Python 2 longs", v("{'descr': '<f4', 'fortran_order': False, 'shape': (2L, 3L), }")},
        {"a bool as a length", v("{'descr': '<f4', 'fortran_order': False, 'shape': (True,)}")},
        {"a key twice", v("{'descr': '<f4', 'descr': '<f8', 'fortran_order': False, 'shape': (2,)}")},
        {"version 1.1", testing::npy_with_header(padded(numpy), "", 1).replace(7, 1, "\x01")},
        {"version 4.0", v(padded(numpy), 4)},
        {"another magic", magic},
        {"a header cut short", cut},
    };
}

// NumPy's verdict on each file (its data padded with zeros): "DESCR SHAPE..."
// where np.load reads it without pickle, "refused" where it raises.
std::vector<std::string> numpy_verdicts(const std::vector<HeaderCase>& cases, const testing::ScratchDir& dir) {
    for (std::size_t i = 0; i < cases.size(); ++i)
        testing::write_file(dir / (std::to_string(i) + ".npy"), cases[i].file + std::string(4096, '\0'));
    const std::string script =
        "import io, sys, warnings\n"
        "import numpy as np\n"
        "warnings.simplefilter('ignore')\n"
        "for i in range(int(sys.argv[1])):\n"
        "    data = open(f'{i}.npy', 'rb').read()\n"
        "    try:\n"
        "        a = np.load(io.BytesIO(data), allow_pickle=False)\n"
        "        print(a.dtype.str, *a.shape)\n"
        "    except Exception:\n"
        "        print('refused')\n";
    const testing::ProcessResult result =
        testing::run_program("/usr/bin/python3", {"-c", script, std::to_string(cases.size())}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::vector<std::string> verdicts;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) verdicts.push_back(line);
    return verdicts;
}

TEST(NpyHeader, AcceptsOnlyWhatNumpyLoadsAndEveryPlainForm) {
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/numpy"))
        GTEST_SKIP() << "python3-numpy is not installed";
    const testing::ScratchDir dir;
    const std::vector<HeaderCase> cases = header_cases();
    const std::vector<std::string> verdicts = numpy_verdicts(cases, dir);
    ASSERT_EQ(verdicts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<NpyHeader> header = parse_npy_header(cases[i].file);
        // Plain forms are read; every other case is refused, NumPy refusing
        // it too or taking it only by a rule no writer needs (comments,
        // Python 2 longs, a bool for a length, a key given twice).
        EXPECT_EQ(header.has_value(), cases[i].plain);
        if (cases[i].plain) {
            EXPECT_NE(verdicts[i], "refused") << "NumPy refuses a case given as plain";
        }
        if (!header) continue;
        EXPECT_EQ(header->data_offset, cases[i].file.size());
        // NumPy names a byte string "|S12" and a float "<f4", as the header does.
        std::string shape;
        for (const std::uint64_t length : header->shape) shape += " " + std::to_string(length);
        EXPECT_EQ(verdicts[i], header->descr + shape) << "accepted where NumPy reads another array or none";
    }
}

}  // namespace
}  // namespace dnaspec
