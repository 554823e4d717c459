#include "common/text_util.h"

namespace text {

QString extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.mid(dot + 1);
}

bool hasExtension(const QString& name, const QStringList& allowed) {
    return allowed.contains(extension(name), Qt::CaseSensitive);
}

bool isImageName(const QString& value) {
    static const QStringList endings{QStringLiteral("png"), QStringLiteral("jpg"),
                                     QStringLiteral("PNG"), QStringLiteral("JPG")};
    return hasExtension(value, endings);
}

}  // namespace text
