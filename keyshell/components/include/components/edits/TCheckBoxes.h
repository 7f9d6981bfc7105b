// The check-box group: one check box per item line, line i standing for bit i + BitsOffset of a
// 32-bit word, laid out in one column or, when the lines do not fit the group's height, in two (the
// group growing when two do not hold them).
#pragma once

#include "components/common/component_types.h"

#include <QtCore/QStringList>
#include <QtWidgets/QGroupBox>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;

/// A box of the group was clicked: the box and its bit.
using TCheckBoxesClickEvent = std::function<void(QObject* sender, std::uint32_t flag)>;

class TCheckBoxes : public QGroupBox
{
    Q_OBJECT

public:
    /// Lines the group takes; further lines are dropped.
    static constexpr int kMaxLines = 32;

    explicit TCheckBoxes(QWidget* parent = nullptr);
    ~TCheckBoxes() override;

    /// One check box per line (at most kMaxLines), made at once in place of the old ones.
    QStringList Items() const { return items_; }
    void SetStrings(const QStringList& lines);
    /// Frees the old boxes and makes one per line, then arranges them.
    void createCheckBoxes();

    /// Bit number of line 0.
    unsigned BitsOffset() const { return bitsOffset_; }
    void SetBitsOffset(unsigned offset) { bitsOffset_ = offset; }
    /// The word: bit (i + BitsOffset) set for each checked box i.
    std::uint32_t GetChecked() const;
    void SetChecked(std::uint32_t word);
    /// Bit i for each enabled box i (BitsOffset does not apply).
    std::uint32_t GetEnabledFlag() const;
    void SetEnabledFlag(std::uint32_t mask);
    /// Box i by position; setters do nothing for an unchanged value or a position past the boxes.
    bool GetIsChecked(int i) const;
    void SetIsChecked(int i, bool on);
    bool GetIsEnabled(int i) const;
    void SetIsEnabled(int i, bool on);
    /// Whether box i may take the grey state.
    bool GetIsGrayed(int i) const;
    void SetIsGrayed(int i, bool on);
    Qt::CheckState GetStates(int i) const;
    void SetStates(int i, Qt::CheckState state);
    QCheckBox* GetButtons(int i) const;
    int GetButtonCount() const { return static_cast<int>(boxes_.size()); }
    /// The box's position; 0 for a box not of the group.
    int indexOf(const QCheckBox* box) const;
    /// 1 << ((position + BitsOffset) mod 32).
    std::uint32_t flagOf(const QCheckBox* box) const;

    /// The group shrinks its height to the boxes after arranging.
    bool AjustHeight() const { return ajustHeight_; }
    void SetAutoArrange(bool on) { ajustHeight_ = on; }

    /// Places the boxes in columns (see the file comment) and then adjusts the height; a group too
    /// low for its lines in two columns grows until they fit.
    void ArrangeButtons();
    void AjustSize();
    /// OnClick(box), then OnChekBoxClick(box, its bit).
    void checkBoxClickEvent(QCheckBox* box);

    /// The sender is the check box.
    TNotifyEvent OnClick;
    TCheckBoxesClickEvent OnChekBoxClick;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void freeBoxes();
    // How many columns the boxes take in a group of that height, their first at top0.
    int columnsAt(int groupHeight, int top0) const;

    QStringList items_;
    std::vector<QCheckBox*> boxes_;
    unsigned bitsOffset_ = 0;
    bool ajustHeight_ = false;
    bool creating_ = false;
    bool arranging_ = false;
};
