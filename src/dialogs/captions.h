// Captions of the settings dialogs and the about box: the localized text on
// the control, and the same text without its accelerator marks as the name a
// screen reader reads.
#pragma once
#include <QString>
#include <string>

#include "ui/ui.h"

class QAbstractButton;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QLabel;
class QWidget;


void setcaption(QDialog* window, const std::string& cp1250text);
void setcaption(QAbstractButton* button, const std::string& cp1250text);
void setcaption(QGroupBox* group, const std::string& cp1250text);
// A label and, when it names one, the control it names: a track bar has no
// caption of its own.
void setcaption(QLabel* label, const std::string& cp1250text);

// The OK and Cancel buttons of a settings dialog in their row, right-aligned:
// OK (okbitbtn) is the default button for Enter, Cancel (cancelbitbtn) takes
// Escape, and each closes the dialog with its result.
QHBoxLayout* okcancelrow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);
