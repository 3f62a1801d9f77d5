// The EOBD driver's choices made by the operator: a PID for a diagnosis slot, off, and the refusal
// of a PID already shown in another slot.
#include "diag/diag_fixture.h"
#include "platform/keys.h"

namespace {

class ChannelChoice : public DiagTest {
protected:
    void SetUp() override {
        DiagTest::SetUp();
        // The car answers 05 (coolant) and 0C (engine speed): the list is Fra, PID 0x05, PID 0x0C.
        const uint8_t map[4] = {0x08, 0x10, 0x00, 0x00};
        eobd::StoreBitmap(Eobd.SupportedPids, 0x00, map);
    }
    void Choose(int slot, int downs) {
        for (int i = 0; i < downs; ++i) Press(keys::Key::Down);
        Press(keys::Key::Enter);
        EobdChannelSelect(slot);
    }
};

TEST_F(ChannelChoice, PidCopiedIntoBothTablesAndFraSwitchesOff) {
    View.GraphMode = true;
    Live.DiagSlot[2] = 1234;
    Choose(32, 2);
    EXPECT_EQ(Cat.YScale[32].DiagnosePid, 0x0C);
    EXPECT_EQ(Cat.YScaleDef[32].Name, Cat.ObdScale[0x0C].Name);
    EXPECT_EQ(Cat.YScale[32].Gain, 0.25);
    EXPECT_EQ(Live.DiagSlot[2], 0);  // the old PID's value is not shown as the new one's
    EXPECT_TRUE(View.GraphMode);     // given back after the list

    Choose(32, 0);  // "Fra"
    EXPECT_EQ(Cat.YScale[32].DiagnosePid, -1);
    EXPECT_EQ(Cat.YScale[32].Name, Cat.ObdScale[0].Name);
    EXPECT_EQ(Cat.YScaleDef[32].Name, "Slukket - tryk INS");
}

TEST_F(ChannelChoice, PidInAnotherSlotIsRefusedWithThatSlotsDigit) {
    Choose(33, 1);  // PID 0x05 into Ctrl+3
    ASSERT_EQ(Cat.YScale[33].DiagnosePid, 0x05);
    msg::ClearKept();
    Choose(37, 1);
    EXPECT_EQ(Told(), "Fejl - OBD kanalen er allerede valgt som Ctrl+3 ");
    EXPECT_EQ(Cat.YScale[37].DiagnosePid, -1);
    EXPECT_EQ(FindObdSlot(0x05), 3);
}

TEST_F(ChannelChoice, EscChangesNothing) {
    Choose(33, 1);
    Press(keys::Key::Esc);
    EobdChannelSelect(33);
    EXPECT_EQ(Cat.YScale[33].DiagnosePid, 0x05);
}

}  // namespace
