#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;
class QLabel;
class QFrame;
class QPushButton;
class QVBoxLayout;

// Colours, fonts and a few widgets that every screen draws the same way.
namespace theme {

inline const QColor blue{0x21, 0x96, 0xf3};
inline const QColor darkBlue{0x0d, 0x47, 0xa1};
inline const QColor lightBlue{0xbb, 0xde, 0xfb};
inline const QColor paleBlue{0xe3, 0xf2, 0xfd};
inline const QColor blueGrey{0x60, 0x7d, 0x8b};
inline const QColor red{0xf4, 0x43, 0x36};
inline const QColor green{0x4c, 0xaf, 0x50};
inline const QColor darkGreen{0x1b, 0x5e, 0x20};
inline const QColor grey{0x9e, 0x9e, 0x9e};
inline const QColor lightGrey{0xee, 0xee, 0xee};
inline const QColor white{0xff, 0xff, 0xff};

inline const char* const textFamily = "Phetsarath OT";
// Exam codes are copied by hand from a board or a sheet: a face whose zero is slashed and
// whose 1, l and I differ, which Phetsarath OT's Latin letters (and a dotted zero at small
// sizes) do not.
inline const char* const codeFamily = "Inconsolata";
// Material Icons, embedded under this name (see common/font_names.h).
inline const char* const iconFamily = "Sorvane Icons";

// Registers the embedded fonts; false when one cannot be loaded.
bool loadFonts();
// Blue primary palette, white background, Phetsarath OT for all text.
void apply(QApplication& app);

QFont font(int pointSize, bool bold = false);
QFont codeFont(int pointSize, bool bold = false);
QString css(const QColor& c);

QLabel* heading(const QString& text, int pointSize, QWidget* parent = nullptr);
QFrame* divider(const QColor& color, QWidget* parent = nullptr);
// A white panel that fills `content` and scrolls vertically; returns the panel's layout.
QVBoxLayout* scrollPanel(QWidget* content);
// A white card with rounded corners (named `objectName`, which its style sheet selects),
// lifted by a soft shadow unless `shadow` is false.
QWidget* card(const QString& objectName, int radius, bool shadow = true);
// A filled button with a white icon before its text.
QPushButton* iconButton(const QString& iconName, const QColor& background,
                        QWidget* parent = nullptr);
// Another ground for such a button, for one whose role changes (create, then edit).
void setButtonGround(QPushButton* button, const QColor& background);

}  // namespace theme
