#pragma once
// Numbers as the shortest decimal text that reads back as the same number, laid out as
// std::to_chars lays it out when given no format: "12.1", "1e+22", "0.001", "1e-05", "-0",
// "inf", "nan". Every build writes the same text for the same number: the digits come from fmt's
// shortest round-trip formatting, not from the C library, and the layout is done here.
#include <string>

namespace engine {

std::string ShortestText(double value);
// The shortest text that reads back as the same float (12.1f gives "12.1").
std::string ShortestText(float value);

}  // namespace engine
