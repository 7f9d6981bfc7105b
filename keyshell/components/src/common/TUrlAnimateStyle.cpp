// The link label's state fonts and colours.
#include "components/common/TUrlAnimateStyle.h"

#include "components/common/TUrlLabel.h"

// Holds the fonts and colours of a link label for four states, visited or not and with the mouse
// over it or not. The getters ask the label whether it is visited. The constructor copies the
// label's present font and colour as the normal look, so the label must have set them before; a
// changed normal value goes straight to the label.
TUrlAnimateStyle::TUrlAnimateStyle(TUrlLabel* label)
    : label_(label), normalStyle_(label->FontStyle()), mouseMoveStyle_(normalStyle_),
      visitedStyle_(normalStyle_), visitedMouseMoveStyle_(normalStyle_), normalColor_(label->FontColor())
{
}

void TUrlAnimateStyle::SetNormalStyle(TFontStyles style)
{
    if (style != normalStyle_) {
        normalStyle_ = style;
        label_->SetFontStyle(style);
    }
}

void TUrlAnimateStyle::SetNormalColor(TColor color)
{
    if (color != normalColor_) {
        normalColor_ = color;
        label_->SetFontColor(color);
    }
}

TFontStyles TUrlAnimateStyle::GetFontStyle() const
{
    return label_->Visited() ? visitedStyle_ : normalStyle_;
}

TFontStyles TUrlAnimateStyle::GetMoveStyle() const
{
    return label_->Visited() ? visitedMouseMoveStyle_ : mouseMoveStyle_;
}

TColor TUrlAnimateStyle::GetColor() const
{
    return label_->Visited() ? visitedColor_ : normalColor_;
}

TColor TUrlAnimateStyle::GetMoveColor() const
{
    return label_->Visited() ? visitedMouseMoveColor_ : mouseMoveColor_;
}
