#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brennix::buffer {

// The rules of the hexadecimal entry field, without its widget: the text the
// user typed, and the value that the text becomes whenever the field loses
// the focus. Callers read Hexvalue, never the text.
struct HexEntry {
    static constexpr int default_max_length = 8;

    std::string text;
    int max_length = default_max_length;  // also the width the text is padded to
    std::int32_t Hexvalue = 0;

    // Reads the text into Hexvalue and rewrites it normalised (upper case,
    // zero-padded to max_length).
    void ConvertText();
    void focus_lost() { ConvertText(); }
    // Assigning true converts once; the property itself always reads false.
    void set_NumRETURN(bool convert)
    {
        if (convert)
            ConvertText();
    }

    // A typed character: Backspace and hexadecimal digits reach the text, a
    // digit only while the text is shorter than max_length.
    bool type(char c);
    static bool passes_key(char c);
};

// The value of a text as the field reads it: the last eight characters, each
// a hexadecimal digit (pasted other characters count by the nearest digit at
// or above their code, or 0), taken as a signed 32-bit number.
std::int32_t hex_text_value(std::string_view text);

// Upper-case hexadecimal of the 32 bits taken as unsigned, zero-padded to at
// least min_digits digits.
std::string hex_figure(std::int32_t value, int min_digits);

}  // namespace brennix::buffer
