// Colour conversion: the byte order of the system's colours is blue, green, red from the top.
#include "components/common/colors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace {

QPalette::ColorRole roleOf(TColor color, QPalette::ColorGroup* group)
{
    *group = QPalette::Active;
    switch (color) {
    case clWindow:
        return QPalette::Base;
    case clWindowText:
        return QPalette::Text;
    case clHighlight:
        return QPalette::Highlight;
    case clHighlightText:
        return QPalette::HighlightedText;
    case clBtnFace:
        return QPalette::Button;
    case clGrayText:
        *group = QPalette::Disabled;
        return QPalette::Text;
    case clBtnText:
        return QPalette::ButtonText;
    case clInfoText:
        return QPalette::ToolTipText;
    case clInfoBk:
        return QPalette::ToolTipBase;
    default:
        return QPalette::Window;
    }
}

} // namespace

QColor toQColor(TColor color)
{
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) == static_cast<std::uint32_t>(clSystemColor)) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = roleOf(color, &group);
        return QGuiApplication::palette().color(group, role);
    }
    const auto v = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

TColor toTColor(const QColor& color)
{
    const QRgb rgb = color.rgb();
    return static_cast<TColor>(static_cast<std::uint32_t>(qRed(rgb)) |
                               (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
                               (static_cast<std::uint32_t>(qBlue(rgb)) << 16));
}
