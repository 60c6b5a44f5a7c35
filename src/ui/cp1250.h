// The application's text is Windows-1250 bytes; Qt, espeak-ng and
// speech-dispatcher take Unicode. These convert at those edges.
#pragma once
#include <QString>
#include <string>
#include <string_view>

std::string cp1250toutf8(std::string_view text);
// Characters without a Windows-1250 byte become '?'.
std::string utf8tocp1250(std::string_view text);
QString toqstring(std::string_view cp1250);
std::string fromqstring(const QString& text);
