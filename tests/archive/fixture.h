// An archive in a fresh temporary measurement folder, with a manual clock, the screen on an
// in-memory framebuffer and the message area captured through its log.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/dayfile.h"
#include "archive/faultfs.h"
#include "archive/fileio.h"
#include "archive/index.h"
#include "base/message.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "measure/run.h"
#include "measure/runbuffer.h"
#include "measure/sample.h"
#include "ui/fixture.h"

class ArchiveTest : public ScreenTest {
protected:
    std::string Root, Home;

    void SetUp() override {
        ScreenTest::SetUp();
        char tmpl[] = "/tmp/txarch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Root = tmpl;
        Home = Root + "/trivex/";
        std::filesystem::create_directories(Home);
        View.HomeDir = Home;
        InitCatalogue();
        LoadWorkingScales();
        ResetRunInfo();
        ResetMeasureState();
        ResetArchive();
        afile::UseSystemFiles();
        SetDate(2013, 3, 7, 14, 5, 31);
        // Every text for the operator is kept here and still reaches the message line.
        msg::SetSink([](std::string_view t) {
            Heard().append(t);
            MessageLine(t);
        });
        ClearMessages();
    }
    void TearDown() override {
        msg::SetSink(nullptr);
        faultfs::Uninstall();
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
        ScreenTest::TearDown();
    }

    static void SetDate(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        // timegm reads the fields as UTC, so file names do not depend on the time zone of the
        // machine. March 2013 goes in as year 113, month 2, and the seconds become milliseconds.
        clk::SetManual(static_cast<int64_t>(timegm(&t)) * 1000);
    }

    // --- messages ---
    static std::string& Heard() {
        static std::string heard;
        return heard;
    }
    void ClearMessages() { Heard().clear(); }
    std::string Messages() const { return Heard(); }
    bool Said(std::string_view s) const { return Messages().find(s) != std::string::npos; }

public:
    // --- files ---
    static std::string ReadText(const std::string& path) {
        // A file that does not exist reads as an empty string, so a test cannot tell it from an
        // empty file here.
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::string s = ReadText(path);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
        // Replaces the whole file but makes no folders: the parent must exist.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
protected:
    std::string Day(const char* yearMonthDay = "2013/0307") const { return Home + yearMonthDay + ".DAT"; }

    // --- runs ---
    // A marker and n samples whose every field, the spare bytes included, depends on seed.
    static void MakeRun(int n, int seed) {
        ResetRunBuffer();
        SectionHeader h;
        h.Rpm100 = 3000;
        h.Date = PackDate(2013, 3, 7);
        h.Time = PackTime(14, 5);
        h.AccelMs = 100;
        h.RundownMs = 120;
        // The marker counts as one of the n, so n = 4 gives a marker and three samples, and n = 0
        // leaves the buffer empty.
        if (n > 0) StoreSample(MakeMarker(h));
        for (int i = 1; i < n; ++i) {
            SampleRecord s;
            // The modulo keeps the speed in 0 to 14999; with seed 9, i = 1499 gives 26662 and so
            // 11662. Force and AirMass run into negative values, so signs are tested too.
            s.Speed = static_cast<int16_t>((seed * 131 + i * 17) % 15000);
            s.Force = static_cast<int16_t>(seed * 7 - i * 3);
            s.CO = static_cast<int16_t>(seed + i);
            s.HC = static_cast<int16_t>(i * 2);
            s.Lambda = static_cast<int16_t>(1000 + i);
            s.AD[3] = static_cast<uint16_t>(seed * 1000 + i);
            s.Distance = seed * 100000 + i;
            s.Interval = 50000 + seed + i;
            s.DiagSlot[9] = static_cast<uint16_t>(i);
            s.AirMass = -i;
            for (int k = 0; k < 72; ++k) s.Spare[k] = static_cast<uint8_t>(seed + i + k);
            StoreSample(s);
        }
    }
    static std::vector<uint8_t> RunBytes() {
        std::vector<uint8_t> b(static_cast<size_t>(RunBuf.RunCount) * kSampleRecordSize);
        // Runs are compared in their encoded form, the form the day file holds. An empty run gives
        // an empty vector.
        for (int i = 0; i < RunBuf.RunCount; ++i) EncodeSample(RunBuf.RunSamples[i], &b[static_cast<size_t>(i) * kSampleRecordSize]);
        return b;
    }
    // Saves a run of n samples for the vehicle; the bytes of its samples.
    std::vector<uint8_t> Save(const std::string& make, const std::string& model, const std::string& regNo, int n,
                              int seed) {
        CurrentRunInfo.Make = make;
        CurrentRunInfo.Model = model;
        CurrentRunInfo.RegNo = regNo;
        MakeRun(n, seed);
        // Taken before saving, so the expected bytes do not depend on what the save does to the
        // buffer.
        std::vector<uint8_t> b = RunBytes();
        EXPECT_TRUE(SaveMeasurement());
        return b;
    }

    // --- the index ---
    std::vector<IndexRecord> Index() const {
        std::vector<uint8_t> b = Bytes(Home + "BILER.INX");
        // The division drops an incomplete record at the end; without an index file the result is
        // empty.
        std::vector<IndexRecord> out(b.size() / kIndexRecordSize);
        for (size_t i = 0; i < out.size(); ++i) std::memcpy(out[i].b, &b[i * kIndexRecordSize], kIndexRecordSize);
        return out;
    }
    static void SearchAll() {
        Arc.SearchMode = kSearchAll;
        BuildResultList();
    }
    // Loads result slot `slot` as the current measurement.
    static bool LoadSlot(int slot, bool compare = false) {
        // The slot is not checked here; call SearchAll first so that it refers to a current result
        // list.
        Arc.ListPos = slot;
        return LoadMeasurement(compare);
    }
};
