// The report (F7): a PDF beside the day files, yyyy/mmdd-hhmmss.PDF in the measurement folder,
// for the customer to take away. Page 1: the logo (BMPLOGO) and the workshop's text
// (VAERKSTED), the vehicle, the graph screen's picture, the results of every run shown as text
// with its curve colour, the correction standard with its weather. Page 2, when the measurement
// has one: the vehicle data form. Written under a temporary name of its own and given its name
// when whole, never over a report of the same second.
#pragma once
#include <string>

// Writes the report of what the graph screen shows (drawn first when another screen is up);
// answers the text for the message line: the file's name, or why it could not be written.
std::string WriteReport();
