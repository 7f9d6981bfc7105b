// A font with its colour: what a printed cell and the list view's exported parts are written in.
#pragma once

#include "components/common/component_types.h"

#include <QtGui/QFont>

struct TTextFont
{
    QFont font;
    TColor color = clBlack;
};
