/*
 * Pairs the raw bytes of settings files with the two values expected from them, covering line
 * ends, blanks, duplicates, missing keys, encodings and overlong values. Inputs are kept as bytes
 * so that each case fixes its own encoding and line ends, while the expected values are UTF-8
 * throughout. Two small encoders build the UTF-16 inputs from readable literals.
 */
#pragma once

// USUALG.ini files and the DIR and LOCAL of [BASE] that reading them must
// give, the way Windows' profile reader reads them: the one table the tests
// hold the reader to on Linux, and, under wine, beside Windows' own reader.

#include <string>
#include <vector>

namespace qv::test {

// Writes the low byte of each unit first, whatever the host's byte order: U+00E3 becomes E3 00.
inline std::string utf16le(const std::u16string& text, bool withBom)
{
    std::string bytes = withBom ? "\xFF\xFE" : "";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The high byte goes first, so U+00E3 becomes 00 E3; the byte order mark is always written.
inline std::string utf16be(const std::u16string& text)
{
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

struct ProfileCase {
    // Also a lookup key: the Windows profile_reader finds its permitted differences by this exact
    // text, so a renamed case must be renamed there too.
    const char* name;
    std::string bytes;
    // The defaults are those the caller passes to the reader, so "ERRO" is expected when DIR is
    // absent from the section.
    std::string expectedDir;    // DIR of BASE, default "ERRO"
    std::string expectedLocal;  // LOCAL of BASE, default empty
};

inline std::vector<ProfileCase> profileCases()
{
    // Longer than a 2048-character buffer can hold: one place goes to the terminator, so 2047 of
    // the 3000 characters remain.
    const std::string longValue(3000, 'x');
    // The binary case passes an explicit length because its first byte is NUL; taken as a C string
    // it would be empty.
    return {
        {"plain CRLF", "[BASE]\r\nDIR=C:\\Dados\\\r\nLOCAL=srv01\r\n", "C:\\Dados\\", "srv01"},
        {"LF only", "[BASE]\nDIR=/srv/dados/\nLOCAL=10.0.0.5\n", "/srv/dados/", "10.0.0.5"},
        {"lone CR", "[BASE]\rDIR=/a/\rLOCAL=b\r", "/a/", "b"},
        {"lower-case section and keys", "[base]\r\ndir=C:\\X\\\r\nlocal=host\r\n", "C:\\X\\", "host"},
        {"blanks around names and values", "  [ BASE ]  \r\n  DIR \t=\t C:\\Y\\  \r\nLOCAL =  h  \r\n", "C:\\Y\\", "h"},
        {"value after the first equals sign", "[BASE]\r\nDIR=a=b=c\r\n", "a=b=c", ""},
        {"LOCAL with nothing after =", "[BASE]\r\nDIR=d\r\nLOCAL=\r\n", "d", ""},
        {"LOCAL missing", "[BASE]\r\nDIR=d\r\n", "d", ""},
        {"DIR missing", "[BASE]\r\nLOCAL=h\r\n", "ERRO", "h"},
        {"keys of another section", "[OTHER]\r\nDIR=no\r\nLOCAL=no\r\n[BASE]\r\nDIR=yes\r\n", "yes", ""},
        {"key outside any section", "DIR=no\r\n[BASE]\r\nLOCAL=h\r\n", "ERRO", "h"},
        {"first of duplicate keys", "[BASE]\r\nDIR=first\r\nDIR=second\r\n", "first", ""},
        {"comment line", "[BASE]\r\n;DIR=commented\r\nDIR=real\r\n", "real", ""},
        {"quoted value", "[BASE]\r\nDIR=\"C:\\Program Files\\D\\\"\r\n", "C:\\Program Files\\D\\", ""},
        {"no final line end", "[BASE]\r\nDIR=end", "end", ""},
        {"empty file", "", "ERRO", ""},
        {"Windows-1252 accents", "[BASE]\r\nDIR=C:\\Usu\xE1rios\\Jo\xE3o\\\r\n", "C:\\Usu\xC3\xA1rios\\Jo\xC3\xA3o\\",
         ""},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[BASE]\r\nDIR=C:\\S\xC3\xA3o\\\r\n", "C:\\S\xC3\xA3o\\", ""},
        {"UTF-8 without BOM", "[BASE]\nDIR=/s\xC3\xA3o/\n", "/s\xC3\xA3o/", ""},
        {"UTF-16LE with BOM", utf16le(u"[BASE]\r\nDIR=C:\\S\u00E3o\\\r\nLOCAL=srv\r\n", true), "C:\\S\xC3\xA3o\\",
         "srv"},
        {"UTF-16BE with BOM", utf16be(u"[BASE]\r\nLOCAL=srv\r\n"), "ERRO", "srv"},
        {"value cut at 2047 characters", "[BASE]\r\nDIR=" + longValue + "\r\n", std::string(2047, 'x'), ""},
        {"binary bytes", std::string("\x00\x01\xFF[BASE]\x00\r\n\x7F\x80=\x00\r\n", 15), "ERRO", ""},
    };
}

}  // namespace qv::test
