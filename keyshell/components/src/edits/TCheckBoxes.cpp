// The check-box group.
#include "components/edits/TCheckBoxes.h"

#include <QtWidgets/QCheckBox>

#include <algorithm>

// Builds one check box for each text line, presents their states as 32-bit words, and lays them
// out in one or two columns. Box i stands for bit i, and the checked word and the click flag are
// further shifted by bitsOffset_, while the enabled mask is not. SetStrings rebuilds the boxes and
// ends in ArrangeButtons, which also runs when the group is resized. The flags creating_ and
// arranging_ keep resize events from starting a layout in the middle of either step. User clicks
// go through checkBoxClickEvent to the two callbacks.
TCheckBoxes::TCheckBoxes(QWidget* parent) : QGroupBox(parent) {}

TCheckBoxes::~TCheckBoxes() = default;

// Drops the old boxes and their states; lines past kMaxLines are ignored.
void TCheckBoxes::SetStrings(const QStringList& lines)
{
    freeBoxes();
    items_ = lines.mid(0, kMaxLines);
    createCheckBoxes();
}

void TCheckBoxes::createCheckBoxes()
{
    creating_ = true;
    freeBoxes();
    for (const QString& line : items_) {
        auto* box = new QCheckBox(line, this);
        box->setFont(font());
        // QCheckBox emits clicked for user clicks but not for setCheckState, so setting states
        // from code does not reach the callbacks.
        connect(box, &QCheckBox::clicked, this, [this, box] { checkBoxClickEvent(box); });
        // A child added to a parent that is already shown stays hidden until it is shown itself.
        box->setVisible(true);
        boxes_.push_back(box);
    }
    creating_ = false;
    ArrangeButtons();
}

// A partially checked box counts as unchecked. With an offset of 4 and boxes 0 and 2 checked, word
// is 5 and the result 80.
std::uint32_t TCheckBoxes::GetChecked() const
{
    std::uint32_t word = 0;
    for (int i = 0; i < GetButtonCount(); ++i) {
        if (boxes_[static_cast<std::size_t>(i)]->checkState() == Qt::Checked) {
            word |= std::uint32_t{1} << i;
        }
    }
    // Shifting a 32-bit word by 32 or more is undefined in C++, hence the test.
    return bitsOffset_ < 32 ? word << bitsOffset_ : 0;
}

// The reverse of GetChecked: with an offset of 4, 80 becomes 5 and checks boxes 0 and 2. Bits
// below the offset are ignored.
void TCheckBoxes::SetChecked(std::uint32_t word)
{
    const std::uint32_t bits = bitsOffset_ < 32 ? word >> bitsOffset_ : 0;
    for (int i = 0; i < GetButtonCount(); ++i) {
        SetIsChecked(i, (bits >> i & 1u) != 0);
    }
}

// isEnabled also takes the parents into account, so a disabled group gives 0.
std::uint32_t TCheckBoxes::GetEnabledFlag() const
{
    std::uint32_t mask = 0;
    for (int i = 0; i < GetButtonCount(); ++i) {
        if (boxes_[static_cast<std::size_t>(i)]->isEnabled()) {
            mask |= std::uint32_t{1} << i;
        }
    }
    return mask;
}

void TCheckBoxes::SetEnabledFlag(std::uint32_t mask)
{
    for (int i = 0; i < GetButtonCount(); ++i) {
        SetIsEnabled(i, (mask >> i & 1u) != 0);
    }
}

bool TCheckBoxes::GetIsChecked(int i) const
{
    return GetStates(i) == Qt::Checked;
}

// A partially checked box is not "checked" for GetIsChecked, so passing false leaves it partially
// checked.
void TCheckBoxes::SetIsChecked(int i, bool on)
{
    if (QCheckBox* box = GetButtons(i); box != nullptr && GetIsChecked(i) != on) {
        box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

bool TCheckBoxes::GetIsEnabled(int i) const
{
    const QCheckBox* box = GetButtons(i);
    return box != nullptr && box->isEnabled();
}

void TCheckBoxes::SetIsEnabled(int i, bool on)
{
    if (QCheckBox* box = GetButtons(i); box != nullptr && box->isEnabled() != on) {
        box->setEnabled(on);
    }
}

bool TCheckBoxes::GetIsGrayed(int i) const
{
    const QCheckBox* box = GetButtons(i);
    return box != nullptr && box->isTristate();
}

void TCheckBoxes::SetIsGrayed(int i, bool on)
{
    if (QCheckBox* box = GetButtons(i); box != nullptr && box->isTristate() != on) {
        box->setTristate(on);
    }
}

Qt::CheckState TCheckBoxes::GetStates(int i) const
{
    const QCheckBox* box = GetButtons(i);
    return box != nullptr ? box->checkState() : Qt::Unchecked;
}

// A box given the partial state becomes tristate and remains so when its state changes later.
void TCheckBoxes::SetStates(int i, Qt::CheckState state)
{
    if (QCheckBox* box = GetButtons(i); box != nullptr && box->checkState() != state) {
        if (state == Qt::PartiallyChecked) {
            box->setTristate(true);
        }
        box->setCheckState(state);
    }
}

QCheckBox* TCheckBoxes::GetButtons(int i) const
{
    return i >= 0 && i < GetButtonCount() ? boxes_[static_cast<std::size_t>(i)] : nullptr;
}

int TCheckBoxes::indexOf(const QCheckBox* box) const
{
    for (int i = 0; i < GetButtonCount(); ++i) {
        if (boxes_[static_cast<std::size_t>(i)] == box) {
            return i;
        }
    }
    return 0;
}

// With an offset of 4 the box at index 2 has flag 64. The remainder keeps the shift within 0 to
// 31.
std::uint32_t TCheckBoxes::flagOf(const QCheckBox* box) const
{
    return std::uint32_t{1} << ((static_cast<unsigned>(indexOf(box)) + bitsOffset_) % 32);
}

// Counts the columns by the same steps and the same test that ArrangeButtons uses to place the
// boxes, so the two must change together. With top0 16, boxes 20 high and a group of 60, two boxes
// fit in a column (ends at 36 and 58), and a fifth box starts the third.
int TCheckBoxes::columnsAt(int groupHeight, int top0) const
{
    int columns = 1;
    int y = top0;
    for (const QCheckBox* box : boxes_) {
        const int h = box->sizeHint().height();
        if (y + h >= groupHeight) {
            ++columns;
            y = top0;
        }
        y += h + 2;
    }
    return columns;
}

void TCheckBoxes::ArrangeButtons()
{
    if (boxes_.empty() || arranging_) {
        return;
    }
    // The resize calls below can send resizeEvent back into this method.
    arranging_ = true;
    // Room for the group's caption: its text height, or the style's frame under the caption when
    // that is deeper.
    const int top0 = std::max(fontMetrics().boundingRect(QLatin1Char('Q')).height(), contentsRect().top());
    // The group holds two columns. Lines that would start a third (past the group's right edge,
    // out of the user's reach) make the group taller instead, until two columns hold them all;
    // the taller height is also its least, so that a layout keeps the room.
    if (columnsAt(height(), top0) > 2) {
        // Half the boxes, rounded up. Five boxes of 20 with top0 16 give 3 rows and a height of 16
        // + 1 + 60 + 4 = 81. The extra 1 matters because a box ending exactly at the group's
        // height is moved to the next column.
        const int rows = static_cast<int>((boxes_.size() + 1) / 2);
        int needed = top0 + 1;
        for (int i = 0; i < rows; ++i) {
            needed += boxes_[static_cast<std::size_t>(i)]->sizeHint().height() + (i + 1 < rows ? 2 : 0);
        }
        // Boxes of unequal height can still need more than the first rows suggest, so the height
        // grows until two columns are enough.
        while (columnsAt(needed, top0) > 2) {
            ++needed;
        }
        setMinimumHeight(std::max(minimumHeight(), needed));
        resize(width(), needed);
    }
    int x = 4;
    int y = top0;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        QCheckBox* box = boxes_[i];
        const int h = box->sizeHint().height();
        if (y + h >= height()) {
            y = top0;
            const int columnWidth = (width() - 4) / 2;
            x += columnWidth;
            // Boxes placed earlier were given the full width and would lie over the new column. In
            // a group 204 wide they shrink to 100, and the second column starts at x = 104.
            for (std::size_t j = 0; j < i; ++j) {
                boxes_[j]->resize(columnWidth, boxes_[j]->height());
            }
        }
        box->setGeometry(x, y, width() - x - 2, h);
        y += h + 2;
    }
    AjustSize();
    arranging_ = false;
}

// Fits the group's height to its boxes when ajustHeight_ is on. A change of x marks the last box
// of the first column, whose bottom sets the height. A single column can only shrink the group.
// QRect::bottom is the last row inside, hence the 1; the 2 is the gap below.
void TCheckBoxes::AjustSize()
{
    if (!ajustHeight_ || boxes_.empty()) {
        return;
    }
    for (std::size_t i = 0; i + 1 < boxes_.size(); ++i) {
        if (boxes_[i]->x() != boxes_[i + 1]->x()) {
            resize(width(), boxes_[i]->geometry().bottom() + 1 + 2);
            return;
        }
    }
    const int bottom = boxes_.back()->geometry().bottom() + 1 + 2;
    if (bottom < height()) {
        resize(width(), bottom);
    }
}

void TCheckBoxes::checkBoxClickEvent(QCheckBox* box)
{
    if (OnClick) {
        OnClick(box);
    }
    if (OnChekBoxClick) {
        OnChekBoxClick(box, flagOf(box));
    }
}

void TCheckBoxes::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    if (!creating_) {
        ArrangeButtons();
        update();
    }
}

void TCheckBoxes::freeBoxes()
{
    for (QCheckBox* box : boxes_) {
        delete box;
    }
    boxes_.clear();
}
