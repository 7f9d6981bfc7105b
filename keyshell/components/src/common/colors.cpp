// Colour conversion: the byte order of the system's colours is blue, green, red from the top.
#include "components/common/colors.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>

namespace {

// The contrast at which text reads, as the accessibility guidelines ask of normal text.
constexpr double kReadableContrast = 4.5;
// Each step mixes in another 5 percent; 19 mixtures are tried before the pure end colour is used.
constexpr int kMixSteps = 20;

// Gives the palette role that stands for a system colour and always sets the group: Disabled for
// grey text, Active for the rest. A value not listed falls back to the window background.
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
    // A marked top byte means a system colour: it is looked up in the application's palette at
    // each call, so the result follows a change of style.
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) == static_cast<std::uint32_t>(clSystemColor)) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = roleOf(color, &group);
        return QGuiApplication::palette().color(group, role);
    }
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    const auto v = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

TColor toTColor(const QColor& color)
{
    // Alpha is dropped and the top byte stays zero, so a transparent colour comes back opaque.
    const QRgb rgb = color.rgb();
    return static_cast<TColor>(static_cast<std::uint32_t>(qRed(rgb)) |
                               (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
                               (static_cast<std::uint32_t>(qBlue(rgb)) << 16));
}

// Relative luminance is a weighted sum of the linearised channels. The lighter one goes on top, so
// the order of arguments does not matter; the result runs from 1 for equal colours to 21 for black
// and white, 1.05 / 0.05.
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Ink that already reads is returned unchanged; otherwise it moves step by step towards white or
// black and stops at the first mixture that reads, to stay near the wanted hue. Dark blue (0, 0,
// 128) on black has a contrast of about 1.3, heads for white and is accepted at step 9, t = 0.45,
// with about 4.9.
QColor readableInk(const QColor& ink, const QColor& paper)
{
    if (contrastRatio(ink, paper) >= kReadableContrast) {
        return ink;
    }
    const QColor towards = contrastRatio(Qt::white, paper) > contrastRatio(Qt::black, paper)
                               ? QColor(Qt::white)
                               : QColor(Qt::black);
    for (int step = 1; step < kMixSteps; ++step) {
        const double t = static_cast<double>(step) / kMixSteps;
        const QColor mixed =
            QColor::fromRgbF(static_cast<float>(ink.redF() + (towards.redF() - ink.redF()) * t),
                             static_cast<float>(ink.greenF() + (towards.greenF() - ink.greenF()) * t),
                             static_cast<float>(ink.blueF() + (towards.blueF() - ink.blueF()) * t));
        if (contrastRatio(mixed, paper) >= kReadableContrast) {
            return mixed;
        }
    }
    // The better of white and black reaches at least about 4.58 on any opaque paper, so the end
    // colour reads even when no mixture did.
    return towards;
}
