// DIMACS reader: accepted forms (plain, gzip, SATLIB '%' ending, comments)
// and a table of malformed inputs, each rejected with its line number.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "sat/zsat/Dimacs.h"

namespace {
// Both branches write the bytes unchanged in binary mode. An existing file of the same name is
// overwritten, which lets the malformed cases share one name.
std::string writeTemp(const std::string& name, const std::string& text, bool gz = false) {
    std::string path = testing::TempDir() + name;
    if (gz) {
        gzFile f = gzopen(path.c_str(), "wb");
        gzwrite(f, text.data(), (unsigned)text.size());
        gzclose(f);
    } else {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}
}  // namespace

TEST(ZsatDimacs, AcceptedForms) {
    // The second clause, 2 3 0, is spread over two lines with a comment before it. The 0 after '%'
    // must not be read as a third, empty clause.
    const char* text = "c comment\np cnf 3 2\n1 -2 0\nc between\n 2\n 3 0\n%\n0\n";
    for (bool gz : {false, true}) {
        // The same text goes in plain and compressed, and both must give the same result.
        std::string path = writeTemp(gz ? "ok.cnf.gz" : "ok.cnf", text, gz);
        Zsat::DimacsCnf cnf;
        std::string err;
        ASSERT_TRUE(Zsat::readDimacs(path.c_str(), cnf, err)) << err;
        EXPECT_EQ(cnf.num_vars, 3);
        EXPECT_EQ(cnf.num_clauses, 2);
        // Clauses lie in one flat list, each closed by 0: four literals and two zeros make six
        // entries.
        EXPECT_EQ(cnf.lits, (std::vector<int>{1, -2, 0, 2, 3, 0}));
        std::remove(path.c_str());
    }
}

TEST(ZsatDimacs, MalformedInputsReportLine) {
    struct Case {
        const char* text;
        const char* where_what;
    } cases[] = {
        {"", ":1: missing \"p cnf\" line"},
        {"1 2 0\n", ":1: clause before the \"p cnf\" line"},
        {"p cnf 2\n1 0\n", ":1: malformed problem line"},
        {"p cnf 2 1 7\n1 0\n", ":1: malformed problem line"},
        {"p dnf 2 1\n1 0\n", ":1: malformed problem line"},
        {"p cnf 2 1\np cnf 2 1\n", ":2: second 'p' line"},
        {"p cnf 2 1\n1 x 0\n", ":2: unexpected character 'x'"},
        {"p cnf 2 1\n1 2a 0\n", ":2: unexpected character 'a' in a number"},
        {"p cnf 2 1\n1 3 0\n", ":2: literal 3 exceeds the 2 declared variables"},
        {"p cnf 2 1\n\n\n1 -99999999999 0\n", ":4: malformed or too large number"},
        {"p cnf 2 1\n1 2 0\n2 0\n", ":3: more clauses than the 1 declared"},
        {"p cnf 2 2\n1 2 0\n", ":3: found 1 clauses but the \"p cnf\" line declares 2"},
        {"p cnf 2 1\n1\n2\n", ":2: last clause is not ended by 0"},
        {"p cnf -1 1\n", ":1: malformed problem line"},
        {"p cnf 2 1\n1 - 0\n", ":2: malformed or too large number"},
        {"p cnf 2 1\n\x01\n", ":2: unexpected byte 0x01"},
    };
    for (const Case& c : cases) {
        std::string path = writeTemp("bad.cnf", c.text);
        Zsat::DimacsCnf cnf;
        std::string err;
        EXPECT_FALSE(Zsat::readDimacs(path.c_str(), cnf, err)) << c.text;
        EXPECT_NE(err.find(c.where_what), std::string::npos) << "input: " << c.text << "\nmessage: " << err;
        EXPECT_TRUE(cnf.lits.empty());
    }
    // A file that cannot be opened has no line to report, so only the reason is checked.
    Zsat::DimacsCnf cnf;
    std::string err;
    EXPECT_FALSE(Zsat::readDimacs("/nonexistent/file.cnf", cnf, err));
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

// A valid compressed file is written first, read back as raw bytes, damaged and stored under a
// second name.
TEST(ZsatDimacs, CorruptGzipIsAnError) {
    std::string good = writeTemp("trunc.cnf.gz", "p cnf 3 1\n1 2 3 0\n", true);
    FILE* f = std::fopen(good.c_str(), "rb");
    char buf[256];
    size_t n = std::fread(buf, 1, sizeof(buf), f);
    std::fclose(f);
    // Keep the gzip header, damage the compressed body.
    for (size_t i = 12; i < n; i++) buf[i] = (char)(buf[i] ^ 0x5a);
    // Written without compression on purpose: compressing the damaged bytes again would wrap them
    // in a valid gzip file. The explicit length keeps zero bytes, which would end a C string.
    std::string path = writeTemp("bad.cnf.gz", std::string(buf, n));
    Zsat::DimacsCnf cnf;
    std::string err;
    EXPECT_FALSE(Zsat::readDimacs(path.c_str(), cnf, err));
    EXPECT_FALSE(err.empty());
}
