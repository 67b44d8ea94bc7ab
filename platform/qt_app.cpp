#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

#include "platform/icon_image.h"
#include "platform/internal.h"
#include "platform/qt_bridge.h"
#include "platform/resources.h"

namespace {

// Qt's own palette, the one it falls back on when the desktop's theme gives none
// (measured on Qt 6.4: the same on the offscreen and xcb platforms, and under a
// theme plugin that finds no colours). Qt has no call that tells whether a
// theme gave the palette, so this is how we know that the desktop said nothing.
bool isQtFallbackPalette(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window) == QColor(0xef, 0xef, 0xef) &&
           palette.color(QPalette::Active, QPalette::WindowText) == QColor(Qt::black) &&
           palette.color(QPalette::Active, QPalette::Base) == QColor(Qt::white) &&
           palette.color(QPalette::Active, QPalette::Text) == QColor(Qt::black) &&
           palette.color(QPalette::Active, QPalette::Highlight) == QColor(0x30, 0x8c, 0xc6);
}

// Relative luminance and contrast ratio as the web's accessibility guidelines
// define them: 1 (none) to 21 (black on white).
double luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text that a palette would paint too faint on its background becomes black or
// white, whichever stands out more.
void keepReadable(QPalette& palette, QPalette::ColorRole background, QPalette::ColorRole text)
{
    constexpr double minimum = 4.5;  // the guidelines' figure for body text
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor behind = palette.color(group, background);
        if (contrast(behind, palette.color(group, text)) >= minimum)
            continue;
        palette.setColor(group, text, contrast(behind, Qt::black) >= contrast(behind, Qt::white) ? Qt::black : Qt::white);
    }
}

}  // namespace

QPalette AfxWindowPalette(const QPalette& desktop, const QStyle& style)
{
    QPalette palette = desktop;
    if (isQtFallbackPalette(desktop)) {
        // No colours of the desktop's own: the classic look, grey dialogs and a navy selection.
        palette = style.standardPalette();
        palette.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    keepReadable(palette, QPalette::Base, QPalette::Text);  // the field and the list
    keepReadable(palette, QPalette::Highlight, QPalette::HighlightedText);
    keepReadable(palette, QPalette::Window, QPalette::WindowText);  // the labels and the check box
    keepReadable(palette, QPalette::Button, QPalette::ButtonText);
    return palette;
}

void AfxConfigureApplication(QApplication& app)
{
    // A user's own choice of style (QT_STYLE_OVERRIDE) wins over the classic
    // look, and comes with the desktop's colours or its own.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) {
        // The desktop's colours, before a style of ours can stand in for them.
        const QPalette desktop = QApplication::palette();
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
            QApplication::setStyle(style);
            QApplication::setPalette(AfxWindowPalette(desktop, *style));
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
    // The program's icon is a plain palette bitmap, read here: asking Qt's
    // image readers would load and try its image plugins one by one, some
    // milliseconds of every start. Any other form still goes to them.
    QImage image = AfxPlainIconImage(*bytes);
    if (image.isNull() &&
        !image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size())))
        return {};
    return QIcon(QPixmap::fromImage(image));
}
