#include "dialogs/aboutbox.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogs/captions.h"
#include "base/texts.h"

// Outside the state struct: the entry creates and destroys the window, which
// no reset can do.
AboutBox* aboutbox = nullptr;

void createaboutbox() {
  aboutbox = new AboutBox;
  aboutbox->FormCreate();
}

void destroyaboutbox() {
  delete aboutbox;
  // Cleared so that a second call deletes null, which does nothing.
  aboutbox = nullptr;
}

namespace {

QLabel* label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutbox");
  // Wide enough for the title bar to show the whole caption.
  setMinimumWidth(320);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  ProgramIcon = new QLabel(panel);
  ProgramIcon->setObjectName("ProgramIcon");
  QIcon icon = QApplication::windowIcon();
  // An application without a window icon gets the style's computer icon, so the label is not left
  // empty.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  ProgramIcon->setPixmap(icon.pixmap(48, 48));
  ProductName = label(panel, "ProductName");
  Version = label(panel, "Version");
  Copyright = label(panel, "Copyright");
  Comments = label(panel, "Comments");
  Copyright->setText(QStringLiteral("Rada 21 - Zelkra BASIC"));
  // setText does not set the accessible name, and this label does not go through setcaption.
  Copyright->setAccessibleName(Copyright->text());
  Comments->setWordWrap(true);

  auto* texts = new QVBoxLayout;
  texts->addWidget(ProductName);
  texts->addWidget(Version);
  texts->addWidget(Copyright);
  texts->addWidget(Comments);
  auto* inside = new QHBoxLayout(panel);
  inside->addWidget(ProgramIcon, 0, Qt::AlignTop);
  inside->addLayout(texts);

  OKButton = new QPushButton(this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addLayout(buttons);

  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::FormCreate() {
  setcaption(this, loadtext(txt::aboutcaption));
  setcaption(ProductName, loadtext(txt::programname));
  setcaption(Version, loadtext(txt::version) + " " + programversion);
  setcaption(OKButton, loadtext(txt::okcaption));
  // The picture has no text, so it takes the program's name; setcaption must have set that name on
  // ProductName first.
  ProgramIcon->setAccessibleName(ProductName->accessibleName());
  OKButton->setFocus();
}
