// The application's text is Windows-1250 bytes; Qt, espeak-ng and
// speech-dispatcher take Unicode. These convert at those edges.
#pragma once
#include <string>
#include <string_view>

std::string cp1250toutf8(std::string_view text);
// Characters without a Windows-1250 byte become '?', and so does each byte
// of a malformed UTF-8 sequence.
std::string utf8tocp1250(std::string_view text);
// One byte's character: U+FFFD for the bytes the code page leaves undefined.
char32_t cp1250tounicode(unsigned char byte);
// '?' for a character the code page does not have.
unsigned char unicodetocp1250(char32_t cp);
