#include <QtTest>

#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>

#include "common/font_names.h"
#include "common/icons.h"
#include "common/theme.h"
#include "test_env.h"

namespace {

QByteArray embeddedIcons() {
    QFile file(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

quint32 wholeFileSum(const QByteArray& font) {
    quint32 sum = 0;
    for (qsizetype i = 0; i + 4 <= font.size(); i += 4)
        sum += qFromBigEndian<quint32>(font.constData() + i);
    return sum;
}

bool hasInk(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

}  // namespace

class TestFontNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theCopyCarriesTheNewNameAndTheSameGlyphs() {
        const QByteArray original = embeddedIcons();
        QVERIFY(!original.isEmpty());
        const QByteArray renamed = withFamilyName(original, QStringLiteral("Sorvane Icons"));
        QVERIFY(!renamed.isEmpty());
        const QRawFont before(original, 24), after(renamed, 24);
        QVERIFY(before.isValid() && after.isValid());
        QCOMPARE(before.familyName(), QStringLiteral("Material Icons"));
        QCOMPARE(after.familyName(), QStringLiteral("Sorvane Icons"));
        // The file's checksum stays what the format asks for.
        QCOMPARE(wholeFileSum(renamed), 0xB1B0AFBAu);
        const QString home(QChar(0xe88a));
        QCOMPARE(after.glyphIndexesForString(home), before.glyphIndexesForString(home));
        QVERIFY(after.glyphIndexesForString(home).value(0) != 0);
    }

    void unreadableFontsGiveNothing_data() {
        QTest::addColumn<QByteArray>("font");
        const QByteArray good = embeddedIcons();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("directory cut short") << good.left(40);
        QTest::newRow("tables cut off") << good.left(good.size() / 2);
        QTest::newRow("not a font") << QByteArray(4096, 'x');
    }
    void unreadableFontsGiveNothing() {
        QFETCH(QByteArray, font);
        QVERIFY(withFamilyName(font, QStringLiteral("Sorvane Icons")).isEmpty());
    }

    // The icons come from the embedded copy under its own name, whatever
    // "Material Icons" fonts the machine has installed.
    void iconsDrawFromTheEmbeddedFont() {
        QVERIFY(theme::loadFonts());
        QVERIFY(QFontDatabase::families().contains(icons::family()));
        QFont font(icons::family());
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Sorvane Icons"));
        const QPixmap home = icons::pixmap(QStringLiteral("home"), 24, Qt::black);
        QVERIFY(hasInk(home));
        QVERIFY(home.toImage() != icons::pixmap(QStringLiteral("people"), 24, Qt::black).toImage());
    }
};

SORVANE_TEST_MAIN(TestFontNames)
#include "test_font_names.moc"
