#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

#include "platform/internal.h"
#include "platform/qt_bridge.h"
#include "platform/resources.h"

void AfxConfigureApplication(QApplication& app)
{
    // A user's own choice of style (QT_STYLE_OVERRIDE) wins over the classic look.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) {
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
            QApplication::setStyle(style);
            QPalette palette = style->standardPalette();
            palette.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));  // the classic selection
            palette.setColor(QPalette::HighlightedText, Qt::white);
            QApplication::setPalette(palette);
        }
    }
    // Only the quit message ends the loop, never the last window by itself.
    app.setQuitOnLastWindowClosed(false);
}

QSize AfxDialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize((alphabet / 26 + 1) / 2, metrics.height());
}

QIcon AfxQIcon(HICON hIcon)
{
    const std::optional<std::string> fileName = AfxIconFileName(hIcon);
    if (!fileName)
        return {};
    const std::optional<std::string_view> bytes = AfxFindResourceFile(*fileName);
    if (!bytes)
        return {};
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size())))
        return {};
    return QIcon(QPixmap::fromImage(image));
}
