// The fonts and colours a link label takes in its states: not visited or visited, with the pointer
// outside or over it, and while the left button is down.
#pragma once

#include "components/common/component_types.h"

class TUrlLabel;

/// A set of font styles: the OR of the fs* bits.
using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 0x1;
inline constexpr TFontStyles fsItalic = 0x2;
inline constexpr TFontStyles fsUnderline = 0x4;
inline constexpr TFontStyles fsStrikeOut = 0x8;

class TUrlAnimateStyle
{
public:
    /// Every style starts as the label font's style, the normal colour as its colour.
    explicit TUrlAnimateStyle(TUrlLabel* label);

    TFontStyles NormalStyle() const { return normalStyle_; }
    /// Also applied to the label's font at once.
    void SetNormalStyle(TFontStyles style);
    TFontStyles MouseMoveStyle() const { return mouseMoveStyle_; }
    void SetMouseMoveStyle(TFontStyles style) { mouseMoveStyle_ = style; }
    TFontStyles VisitedStyle() const { return visitedStyle_; }
    void SetVisitedStyle(TFontStyles style) { visitedStyle_ = style; }
    TFontStyles VisitedMouseMoveStyle() const { return visitedMouseMoveStyle_; }
    void SetVisitedMouseMoveStyle(TFontStyles style) { visitedMouseMoveStyle_ = style; }

    TColor NormalColor() const { return normalColor_; }
    /// Also applied to the label's font at once.
    void SetNormalColor(TColor color);
    TColor MouseMoveColor() const { return mouseMoveColor_; }
    void SetMouseMoveColor(TColor color) { mouseMoveColor_ = color; }
    TColor VisitedColor() const { return visitedColor_; }
    void SetVisitedColor(TColor color) { visitedColor_ = color; }
    TColor VisitedMouseMoveColor() const { return visitedMouseMoveColor_; }
    void SetVisitedMouseMoveColor(TColor color) { visitedMouseMoveColor_ = color; }
    TColor ClickColor() const { return clickColor_; }
    void SetClickColor(TColor color) { clickColor_ = color; }

    /// The state's style and colour: visited or not, pointer outside (GetFontStyle, GetColor) or
    /// over the label (GetMoveStyle, GetMoveColor).
    TFontStyles GetFontStyle() const;
    TFontStyles GetMoveStyle() const;
    TColor GetColor() const;
    TColor GetMoveColor() const;

private:
    TUrlLabel* label_;
    TFontStyles normalStyle_;
    TFontStyles mouseMoveStyle_;
    TFontStyles visitedStyle_;
    TFontStyles visitedMouseMoveStyle_;
    TColor normalColor_;
    TColor mouseMoveColor_ = clBlue;
    TColor visitedColor_ = clPurple;
    TColor visitedMouseMoveColor_ = clFuchsia;
    TColor clickColor_ = clRed;
};
