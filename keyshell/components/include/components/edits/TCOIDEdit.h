// The editor of object identifiers: a history edit that takes only digits and dots as typed
// characters, valid when it holds a dotted number that neither begins nor ends with a dot.
#pragma once

#include "components/edits/TCompoundHistoryEdit.h"

class TCOIDEdit : public TCompoundHistoryEdit
{
    Q_OBJECT

public:
    explicit TCOIDEdit(QWidget* owner = nullptr);

    /// True when the trimmed text value is not empty and neither begins nor ends with ".".
    bool validate();

protected:
    /// Typed characters other than "0" to "9" and ".", Backspace included, are discarded.
    void keyPressEvent(QKeyEvent* event) override;
};
