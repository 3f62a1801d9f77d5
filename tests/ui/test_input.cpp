/*
 * Checks the line editor and the Ask questions by queueing the whole answer first and then calling
 * the function, which takes its keys from the queue. In EditLine, \r accepts the text and returns
 * true, while Esc returns false and leaves the value alone. Each queued answer has to finish the
 * call, since nobody types more later.
 */
#include "fixture.h"

using keys::Key;

class EditTest : public ScreenTest {};

TEST_F(EditTest, FirstKeyReplacesTheProposedValue) {
    std::string v = "1500";
    SetCursor(1, 1);
    Type("7\r");
    EXPECT_TRUE(EditLine(v, 7, CharRange('0', '9')));
    EXPECT_EQ(v, "7");
    EXPECT_EQ(Row(1), "7");
}

TEST_F(EditTest, RightFirstKeepsTheOldText) {
    std::string v = "1500";
    SetCursor(1, 1);
    // A cursor key first keeps the proposal and steps past the 1, so the 7 lands second: 17500.
    Press(Key::Right);
    Type("7\r");
    EXPECT_TRUE(EditLine(v, 7, CharRange('0', '9')));
    EXPECT_EQ(v, "17500");
}

TEST_F(EditTest, EscRestoresAndLeavesNoStrayCharacters) {
    std::string v = "12";
    SetCursor(1, 1);
    // End keeps the 12, so the field grows to 12345 before Esc, which has to clear the extra three
    // from the screen too.
    Press(Key::End);
    Type("345\x1b");
    EXPECT_FALSE(EditLine(v, 7, CharRange('0', '9')));
    EXPECT_EQ(v, "12");
    EXPECT_EQ(Row(1), "12");
}

TEST_F(EditTest, InsToggleSaysSoAndOverwriteReplaces) {
    std::string v = "abc";
    SetCursor(1, 1);
    Press(Key::Home);
    // Switches from inserting to overwriting, so X takes the place of a.
    Press(Key::Ins);
    Type("X\r");
    EXPECT_TRUE(EditLine(v, 7, CharRange('a', 'z') | CharRange('A', 'Z')));
    EXPECT_FALSE(Scr.InsertMode);
    EXPECT_EQ(v, "Xbc");
    EXPECT_EQ(MessageRow(0), "Overskriv ");
}

TEST_F(EditTest, BackspaceAndDeleteAndFullField) {
    std::string v = "abcd";
    SetCursor(1, 1);
    Press(Key::End);
    Type("\b");          // abc
    Press(Key::Home);
    Press(Key::Del);     // bc
    Type("xyz\r");       // insert at p=1: field of 4 holds xybc, z beeps
    EXPECT_TRUE(EditLine(v, 4, CharRange('a', 'z')));
    EXPECT_EQ(v, "xybc");
    EXPECT_EQ(Row(1), "xybc");
}

TEST_F(EditTest, AskByteRanges) {
    uint8_t b = 5;
    Type("300\r200\r");  // 300 does not convert to a byte; 200 with min = max = 0 is any byte
    EXPECT_TRUE(AskByte("Byte", b, 0, 0));
    EXPECT_EQ(b, 200);
    Type("20\r9\r");
    EXPECT_TRUE(AskByte("Byte", b, 1, 10));  // 20 is out of range and refused
    EXPECT_EQ(b, 9);
    Type("\x1b");
    EXPECT_FALSE(AskByte("Byte", b, 0, 0));
    EXPECT_EQ(b, 9);
}

TEST_F(EditTest, AskWordHexAndAskRealAndYesNo) {
    uint16_t w = 0;
    Type("$10\r");  // the dollar sign makes the digits hexadecimal
    EXPECT_TRUE(AskWord("Word", w, 0, 0));
    EXPECT_EQ(w, 16);
    double r = 1.0;
    // 2 lies above 1.15 and is refused; the question then takes 1.1.
    Type("2\r1.1\r");
    EXPECT_TRUE(AskReal("Print korrektion", r, 4, 1, 0.85, 1.15));
    EXPECT_DOUBLE_EQ(r, 1.1);
    Type("j\r");
    EXPECT_TRUE(AskYesNo("Slet måling ?"_w));
    Type("\r");
    EXPECT_FALSE(AskYesNo("Slet måling ?"_w));  // the proposed N
}
