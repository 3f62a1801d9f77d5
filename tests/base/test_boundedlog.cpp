// The logs that the program appends to for as long as it runs: bounded, the older part kept in
// one older file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/boundedlog.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class BoundedLogTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("boundedlog_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "Log.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

TEST_F(BoundedLogTest, PastItsBoundTheLogMovesToTheOlderFileAndBeginsAnew) {
    blog::Log l;
    ASSERT_TRUE(blog::Open(l, path, 10, false));
    blog::Write(l, "abcdef");
    blog::Write(l, "ghij");  // exactly 10: still one file
    blog::Flush(l);
    EXPECT_EQ(Slurp(path), "abcdefghij");
    EXPECT_FALSE(fs::exists(dir / "Log.old.txt"));
    blog::Write(l, "k");
    blog::Flush(l);
    EXPECT_EQ(Slurp(dir / "Log.old.txt"), "abcdefghij");
    EXPECT_EQ(Slurp(path), "k");
    blog::Write(l, "lmnopqrst");
    blog::Write(l, "uv");  // the second move replaces the first older file
    blog::Close(l);
    EXPECT_EQ(Slurp(dir / "Log.old.txt"), "klmnopqrst");
    EXPECT_EQ(Slurp(path), "uv");
    // A single write larger than the bound goes whole into a fresh file.
    ASSERT_TRUE(blog::Open(l, path, 10, false));
    EXPECT_EQ(Slurp(path), "");
    blog::Write(l, "0123456789ABCDEF");
    blog::Close(l);
    EXPECT_EQ(Slurp(path), "0123456789ABCDEF");
}

TEST_F(BoundedLogTest, AppendingCountsWhatTheFileHeldFromEarlierRuns) {
    std::ofstream(path, std::ios::binary) << "earlier run\r\n";  // 13 bytes
    blog::Log l;
    ASSERT_TRUE(blog::Open(l, path, 16, true));
    blog::Write(l, "abc");
    blog::Flush(l);
    EXPECT_EQ(Slurp(path), "earlier run\r\nabc");
    blog::Write(l, "d");
    blog::Close(l);
    EXPECT_EQ(Slurp(dir / "Log.old.txt"), "earlier run\r\nabc");
    EXPECT_EQ(Slurp(path), "d");
}

TEST(BoundedLogName, TheOlderFileKeepsTheExtension) {
    EXPECT_EQ(blog::OlderName("StatusScr.txt"), "StatusScr.old.txt");
    EXPECT_EQ(blog::OlderName("/home/x/DXMLog.txt"), "/home/x/DXMLog.old.txt");
    EXPECT_EQ(blog::OlderName("/home/x.y/log"), "/home/x.y/log.old");
}

}  // namespace
