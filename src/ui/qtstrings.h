// Windows-1250 text to and from Qt's, at the edge of the widgets.
#pragma once
#include <QString>
#include <string>
#include <string_view>

#include "formats/cp1250.h"

QString toqstring(std::string_view cp1250);
std::string fromqstring(const QString& text);
