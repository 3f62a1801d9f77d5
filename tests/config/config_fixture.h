// Configuration tests: every setting back at its default, and the reader's output recorded as
// one transcript ("{key}" for a wait for a key, "{cls}" for a cleared text window, "{msg:...}"
// for the message line, "{pause N}") so that the exact texts and waits can be compared.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "config/reader.h"
#include "core/settings.h"
#include "core/catalogue.h"
#include "base/message.h"
#include "core/state.h"
#include "base/text.h"

inline std::string Transcript;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetViewState();
        Cat = Catalogue{};
        ResetConfigReader();
        Transcript.clear();
        CfgIo.Text = [](std::string_view s) { Transcript += s; };
        msg::SetSink([](std::string_view s) { Transcript += "{msg:" + std::string(s) + "}"; });
        CfgIo.WaitKey = [] { Transcript += "{key}"; };
        CfgIo.ClearText = [] { Transcript += "{cls}"; };
        CfgIo.Pause = [](int ms) { Transcript += "{pause " + std::to_string(ms) + "}"; };
        CfgIo.Browse = [](const std::string&, int, int, std::string&, std::string&) { return false; };
    }
    void TearDown() override {
        ResetConfigIo();
        msg::SetSink(nullptr);
    }
};

// A fresh folder under the system's temporary folder, removed again at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        static int n = 0;
        path = std::filesystem::temp_directory_path() /
               ("trivex-cfg-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Write(const std::string& rel, std::string_view content) const {
        std::filesystem::path p = path / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string operator/(const std::string& rel) const { return (path / rel).string(); }
};
