#include "engine/core/NumberText.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace engine {
namespace {

// The shortest digits of a finite, non-zero number (no leading or trailing zeros) and the
// power of ten of the first one: the number is d.ddd * 10^exponent.
struct Digits {
    std::string digits;
    int exponent = 0;
};

// Reads fmt's shortest round-trip text of a positive number, which is either plain ("1234.5",
// "0.001", "10000000000") or with an exponent ("1e+22", "1.5e-07").
Digits ReadShortest(const std::string& text) {
    Digits d;
    std::string::size_type e = text.find('e');
    std::string mantissa = text.substr(0, e);
    int power = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    std::string::size_type dot = mantissa.find('.');
    int whole = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot);
    if (dot != std::string::npos) {
        mantissa.erase(dot, 1);
    }
    std::string::size_type first = mantissa.find_first_not_of('0');
    std::string::size_type last = mantissa.find_last_not_of('0');
    d.digits = mantissa.substr(first, last - first + 1);
    d.exponent = power + whole - 1 - static_cast<int>(first);
    return d;
}

// The exact decimal digits of a whole number of at most 64 + 1023 bits, written out the way
// to_chars writes a whole number in the plain layout: every digit, not the shortest ones padded
// with zeros (16777216.0e3f is 16777216000 as a float and 16777216512 exactly).
std::string WholeDigits(double whole) {
    int power = 0;
    const double fraction = std::frexp(whole, &power);
    // whole = mantissa * 2^shift, with a mantissa of 53 bits.
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int shift = power - 53;
    while (shift < 0) {
        mantissa >>= 1;
        ++shift;
    }
    // Little-endian decimal digits, doubled `shift` times.
    std::string digits;
    for (; mantissa > 0; mantissa /= 10) {
        digits += static_cast<char>('0' + mantissa % 10);
    }
    for (; shift > 0; --shift) {
        int carry = 0;
        for (char& c : digits) {
            const int twice = (c - '0') * 2 + carry;
            c = static_cast<char>('0' + twice % 10);
            carry = twice / 10;
        }
        if (carry > 0) {
            digits += static_cast<char>('0' + carry);
        }
    }
    return std::string(digits.rbegin(), digits.rend());
}

std::string Layout(bool negative, double magnitude, const Digits& d) {
    const int n = static_cast<int>(d.digits.size());
    const int x = d.exponent;
    const int absX = x < 0 ? -x : x;
    const int expDigits = absX >= 100 ? 3 : 2;
    const int sciLength = n + (n > 1 ? 1 : 0) + 2 + expDigits;
    int fixedLength = 0;
    if (x >= n - 1) {
        fixedLength = x + 1;
    } else if (x >= 0) {
        fixedLength = n + 1;
    } else {
        fixedLength = 1 - x + n;
    }
    std::string out = negative ? "-" : "";
    // The shorter of the two; the plain one when they are as long.
    if (fixedLength <= sciLength) {
        if (x >= n - 1) {
            out += WholeDigits(magnitude);
        } else if (x >= 0) {
            out += d.digits.substr(0, static_cast<size_t>(x + 1));
            out += '.';
            out += d.digits.substr(static_cast<size_t>(x + 1));
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-x - 1), '0');
            out += d.digits;
        }
        return out;
    }
    out += d.digits[0];
    if (n > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    out += x < 0 ? "e-" : "e+";
    if (absX < 10) {
        out += '0';
    }
    out += std::to_string(absX);
    return out;
}

template <typename T>
std::string Shortest(T value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        return negative ? "-nan" : "nan";
    }
    if (std::isinf(value)) {
        return negative ? "-inf" : "inf";
    }
    if (value == 0) {
        return negative ? "-0" : "0";
    }
    const T magnitude = std::fabs(value);
    return Layout(negative, static_cast<double>(magnitude),
                  ReadShortest(fmt::format("{}", magnitude)));
}

}  // namespace

std::string ShortestText(double value) {
    return Shortest(value);
}

std::string ShortestText(float value) {
    return Shortest(value);
}

}  // namespace engine
