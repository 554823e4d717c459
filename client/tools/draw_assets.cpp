// Draws the client's own pictures (logo, flags, the import format) into assets/. Run it after
// changing a drawing; the pictures are committed so that a build does not need this tool.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "common/flags.h"

namespace {

void save(const QImage& image, const QString& path) {
    if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QImage flag(void (*draw)(QPainter&)) {
    QImage img(300, 200, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

QImage logo(const QString& iconFamily) {
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x96, 0xf3));
    p.drawEllipse(QRectF(8, 8, 240, 240));
    QFont f(iconFamily);
    f.setPixelSize(150);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 256, 240), Qt::AlignCenter, QStringLiteral("school"));
    QFont text(QStringLiteral("DejaVu Sans"));
    text.setPixelSize(28);
    text.setBold(true);
    p.setFont(text);
    p.drawText(QRect(0, 170, 256, 50), Qt::AlignCenter, QStringLiteral("SORVANE"));
    return img;
}

// The spreadsheet layout that the import reads: a header row, then one student per row
// with the code, first name and last name in columns A, B and C. Texts are in Lao and
// English, since one picture serves both languages.
QImage formatImport(const QString& laoFamily) {
    const int rowHead = 34, colHead = 26, w = 830;
    const int widths[] = {200, 230, 230};
    const int heights[] = {64, 44, 44, 44};
    QImage img(w, 60 + colHead + 64 + 3 * 44 + 90, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    auto font = [&](int px, bool bold) {
        QFont f(laoFamily);
        f.setPixelSize(px);
        f.setBold(bold);
        return f;
    };
    const QColor excel(0x21, 0x73, 0x46), grid(0xc8, 0xc8, 0xc8), headFill(0xf2, 0xf2, 0xf2),
        labelFill(0xbb, 0xde, 0xfb), text(0x21, 0x21, 0x21);

    // The window title, so that the picture reads as a spreadsheet at once.
    p.fillRect(0, 0, w, 44, excel);
    p.setPen(Qt::white);
    p.setFont(font(18, true));
    p.drawText(QRect(16, 0, w - 32, 44), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("students.xlsx"));

    const int top = 60, left = 16 + rowHead;
    // Column letters.
    int x = left;
    p.setFont(font(14, false));
    for (int c = 0; c < 3; ++c) {
        const QRect r(x, top, widths[c], colHead);
        p.fillRect(r, headFill);
        p.setPen(grid);
        p.drawRect(r);
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter, QString(QChar('A' + c)));
        x += widths[c];
    }
    p.fillRect(QRect(16, top, rowHead, colHead), headFill);
    p.setPen(grid);
    p.drawRect(QRect(16, top, rowHead, colHead));

    const QString cells[4][3] = {
        {QStringLiteral("ລະຫັດນັກຮຽນ\nStudent code"), QStringLiteral("ຊື່\nFirst name"),
         QStringLiteral("ນາມສະກຸນ\nLast name")},
        {QStringLiteral("ST001"), QStringLiteral("ສົມພອນ"), QStringLiteral("ແກ້ວມະນີ")},
        {QStringLiteral("ST002"), QStringLiteral("Noy"), QStringLiteral("Phommachanh")},
        {QStringLiteral("..."), QStringLiteral("..."), QStringLiteral("...")},
    };
    int y = top + colHead;
    for (int row = 0; row < 4; ++row) {
        const QRect number(16, y, rowHead, heights[row]);
        p.fillRect(number, headFill);
        p.setPen(grid);
        p.drawRect(number);
        p.setPen(text);
        p.setFont(font(14, false));
        p.drawText(number, Qt::AlignCenter,
                   row < 3 ? QString::number(row + 1) : QStringLiteral("..."));
        x = left;
        for (int c = 0; c < 3; ++c) {
            const QRect r(x, y, widths[c], heights[row]);
            if (row == 0) p.fillRect(r, labelFill);
            p.setPen(grid);
            p.drawRect(r);
            p.setPen(row == 3 ? QColor(0x9e, 0x9e, 0x9e) : text);
            p.setFont(font(row == 0 ? 15 : 16, row == 0));
            p.drawText(r.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, cells[row][c]);
            x += widths[c];
        }
        y += heights[row];
    }

    // What the rows mean, beside and below the grid.
    p.setPen(QColor(0xd3, 0x2f, 0x2f));
    p.setFont(font(14, true));
    const int noteX = left + widths[0] + widths[1] + widths[2] + 12;
    p.drawText(QRect(noteX, top + colHead, w - noteX, heights[0]),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("← ແຖວຫົວຂໍ້\nheader row"));
    p.setPen(text);
    p.setFont(font(14, false));
    p.drawText(
        QRect(16, y + 12, w - 32, 70), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        QStringLiteral("ແຖວທີ 1 ແມ່ນຫົວຂໍ້. ຕັ້ງແຕ່ແຖວທີ 2: ນັກຮຽນໜຶ່ງຄົນຕໍ່ແຖວ, ຖັນ A ລະຫັດ, B ຊື່, C ນາມສະກຸນ.\n"
                       "Row 1 is the header. From row 2: one student per row, A code, B first "
                       "name, C last name."));
    return img;
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ASSETS_DIR [ICON_FONT]\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString fontPath = argc > 2
                                 ? QString::fromLocal8Bit(argv[2])
                                 : QStringLiteral(
                                       "/usr/share/fonts/truetype/material-design-icons-iconfont/"
                                       "MaterialIcons-Regular.ttf");
    const int id = QFontDatabase::addApplicationFont(fontPath);
    const QString family =
        id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
    save(flag(flags::drawLao), dir + "/icons/flags/lo.png");
    save(flag(flags::drawUnion), dir + "/icons/flags/en.png");
    save(logo(family), dir + "/images/logo.png");
    const int lao = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/lao/Phetsarath_OT.ttf"));
    const QString laoFamily =
        lao >= 0 ? QFontDatabase::applicationFontFamilies(lao).value(0) : QString();
    save(formatImport(laoFamily), dir + "/images/formatimport.png");
    return 0;
}
