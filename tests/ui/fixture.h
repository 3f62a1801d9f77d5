// A screen on an in-memory framebuffer, with keys typed into the queue as a keyboard would.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/keys.h"
#include "ui/screen.h"

// Starts each test from the same state: SetUp resets the globals and opens a 1024x768 screen, and
// TearDown hands back what a test may have left behind. Press and Type fill the key queue that the
// screen code reads, and Row reads back the text grid.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetViewState();
        Hooks = CoreHooks{};
        keys::QueueClear();
        ResetScreen();
        gfx::InitFramebuffer(1024, 768);
        ASSERT_TRUE(OpenScreen());
    }
    void TearDown() override {
        // A test may have put the clock under manual control, which would otherwise reach into the
        // next test.
        clk::Release();
        keys::QueueClear();
    }
    static void Press(keys::Key k, bool shift = false, bool ctrl = false, bool alt = false) {
        keys::Press p;
        p.key = k;
        p.shift = shift;
        p.ctrl = ctrl;
        p.alt = alt;
        keys::QueuePut(keys::Translate(p));
    }
    // Takes one byte per character, so UTF-8 text must be converted to CP1252 first.
    static void Type(std::string_view cp1252) {
        for (char c : cp1252) {
            keys::Press p;
            p.key = keys::Key::Char;
            p.ch = text::Cp1252ToUnicode(static_cast<uint8_t>(c));
            keys::QueuePut(keys::Translate(p));
        }
    }
    static std::string Row(int r) {  // trailing blanks removed
        std::string s = GridRow(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};
