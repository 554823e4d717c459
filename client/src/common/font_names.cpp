#include "common/font_names.h"

#include <QtEndian>

namespace {

bool fits(const QByteArray& data, qint64 at, qint64 length) {
    return at >= 0 && length >= 0 && at + length <= data.size();
}

quint16 u16(const QByteArray& data, qint64 at) {
    return qFromBigEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray& data, qint64 at) {
    return qFromBigEndian<quint32>(data.constData() + at);
}

void put16(QByteArray& data, qint64 at, quint16 value) {
    qToBigEndian<quint16>(value, data.data() + at);
}

void put32(QByteArray& data, qint64 at, quint32 value) {
    qToBigEndian<quint32>(value, data.data() + at);
}

void append16(QByteArray& data, quint16 value) {
    const qint64 at = data.size();
    data.resize(at + 2);
    put16(data, at, value);
}

void padToFour(QByteArray& data) {
    while (data.size() % 4) data.append('\0');
}

// The sum of big-endian 32-bit words that the font's directory keeps per table.
quint32 checksum(const QByteArray& data, qint64 at, qint64 length) {
    quint32 sum = 0;
    for (qint64 i = 0; i < length; i += 4) {
        quint32 word = 0;
        for (qint64 b = 0; b < 4; ++b) {
            word <<= 8;
            if (i + b < length) word |= static_cast<quint8>(data[at + i + b]);
        }
        sum += word;
    }
    return sum;
}

QByteArray encoded(quint16 platform, const QString& text) {
    if (platform == 1) return text.toLatin1();  // Macintosh Roman: the names are ASCII
    QByteArray out;
    for (QChar c : text) append16(out, c.unicode());  // Unicode and Windows: UTF-16BE
    return out;
}

}  // namespace

QByteArray withFamilyName(const QByteArray& font, const QString& family) {
    constexpr qint64 kDirectory = 12, kRecord = 16;
    if (!fits(font, 0, kDirectory)) return {};
    const qint64 tables = u16(font, 4);
    if (!fits(font, kDirectory, tables * kRecord)) return {};
    qint64 nameRecord = -1, headRecord = -1;
    for (qint64 i = 0; i < tables; ++i) {
        const qint64 record = kDirectory + i * kRecord;
        const QByteArray tag = font.mid(record, 4);
        if (!fits(font, u32(font, record + 8), u32(font, record + 12))) return {};  // damaged
        if (tag == "name") nameRecord = record;
        if (tag == "head") headRecord = record;
    }
    if (nameRecord < 0 || headRecord < 0) return {};
    const qint64 nameAt = u32(font, nameRecord + 8);
    const qint64 nameLength = u32(font, nameRecord + 12);
    const qint64 headAt = u32(font, headRecord + 8);
    if (!fits(font, nameAt, nameLength) || nameLength < 6 || !fits(font, headAt, 12)) return {};
    // Format 1 adds language tags that the records refer to; the fonts here have none.
    if (u16(font, nameAt) != 0) return {};
    const qint64 count = u16(font, nameAt + 2);
    const qint64 storage = nameAt + u16(font, nameAt + 4);
    if (6 + count * 12 > nameLength) return {};

    QString postScript = family;
    postScript.remove(QLatin1Char(' '));
    QByteArray records, strings;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = nameAt + 6 + i * 12;
        const quint16 platform = u16(font, at);
        const quint16 nameId = u16(font, at + 6);
        const qint64 length = u16(font, at + 8);
        const qint64 offset = storage + u16(font, at + 10);
        if (!fits(font, offset, length)) return {};
        QByteArray value = font.mid(offset, length);
        const bool known = platform == 0 || platform == 1 || platform == 3;
        // 1 family, 4 full name, 6 PostScript name, 16 typographic family.
        if (known && (nameId == 1 || nameId == 4 || nameId == 16))
            value = encoded(platform, family);
        else if (known && nameId == 6)
            value = encoded(platform, postScript);
        if (value.size() > 0xffff || strings.size() > 0xffff) return {};
        records.append(font.mid(at, 8));
        append16(records, static_cast<quint16>(value.size()));
        append16(records, static_cast<quint16>(strings.size()));
        strings.append(value);
    }
    QByteArray name;
    append16(name, 0);
    append16(name, static_cast<quint16>(count));
    append16(name, static_cast<quint16>(6 + records.size()));
    name.append(records);
    name.append(strings);

    // The new table goes at the end; the old one stays, no longer pointed at.
    QByteArray out = font;
    padToFour(out);
    const qint64 newAt = out.size();
    out.append(name);
    padToFour(out);
    put32(out, nameRecord + 4, checksum(name, 0, name.size()));
    put32(out, nameRecord + 8, static_cast<quint32>(newAt));
    put32(out, nameRecord + 12, static_cast<quint32>(name.size()));
    // head.checkSumAdjustment makes the whole file sum to a fixed value.
    put32(out, headAt + 8, 0);
    put32(out, headAt + 8, 0xB1B0AFBAu - checksum(out, 0, out.size()));
    return out;
}
