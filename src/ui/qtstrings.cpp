/*
 * Converts between Windows-1250 bytes and QString, one character at a time.
 */
#include "ui/qtstrings.h"

#include <QList>

QString toqstring(std::string_view cp1250) {
  QString out;
  out.reserve(qsizetype(cp1250.size()));
  for (char c : cp1250)
    out += QChar(char16_t(cp1250tounicode(static_cast<unsigned char>(c))));  // Windows-1250 lies wholly in the BMP
  return out;
}

std::string fromqstring(const QString& text) {
  std::string out;
  out.reserve(std::size_t(text.size()));
  // Going by code points makes a surrogate pair one byte, not two.
  for (uint cp : text.toUcs4()) out += char(unicodetocp1250(cp));
  return out;
}
