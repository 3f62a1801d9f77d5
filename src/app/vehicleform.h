// The vehicle data form: a full-screen editor of the 3600-byte vehicle page (VehicleText of the
// archive) as 40 lines of 76 characters. The page is one stream: inserting and deleting move
// everything behind the cursor, the 560 bytes past line 39 included.
#pragma once
#include <cstdint>
#include <string>

constexpr int kFormCols = 76, kFormRows = 40;

struct FormState {
    int16_t CursorCol = 0, CursorRow = 0;  // kept between calls
};
extern FormState Form;
void ResetForm();

// Runs the form; true when it was left with Alt+G (the caller saves the measurement), false for
// Esc or the window's close request.
bool VehicleDataForm();
std::string TemplateTempPath();  // Skabelon.txt being written

// The editing steps on the page, for the form and its tests.
void FormInsert(int pos, int n);  // n zero bytes at pos, the tail moves on (its last n bytes are lost)
// Enter in insert mode: the rest of the line opens a new line below, the lines after move down
// by one whole line.
void FormSplitLine(int row, int col);
void FormDelete(int pos);         // the byte at pos goes, the tail moves back, a zero byte at the end
void FormRight();
void FormLeft();
void FormEnd();
void FormTab();
