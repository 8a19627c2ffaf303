#include "formfonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace {

const QString yaHei = QStringLiteral("微软雅黑");
const QString shellDialog = QStringLiteral("MS Shell Dlg 2");

// In order of preference: Latin families with Arial's metrics first, then
// Chinese families shaped like YaHei for the glyphs the Latin ones lack.
const QStringList windowsLikeFamilies = {
    QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Microsoft YaHei"),
    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")};

bool installed(const QString &family)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QFontDatabase::hasFamily(family);
#else
    return QFontDatabase().hasFamily(family);
#endif
}

} // namespace

namespace FormFonts {

void substituteMissingFamilies()
{
    if (!installed(yaHei))
        QFont::insertSubstitutions(yaHei, windowsLikeFamilies);
    if (!installed(shellDialog)) {
        QFont::insertSubstitutions(shellDialog, windowsLikeFamilies);
        // Without Windows' system font the toolkit picks the desktop's,
        // often wider and larger than the form allows for.
        QApplication::setFont(QFont(shellDialog, 8));
    }
}

} // namespace FormFonts
