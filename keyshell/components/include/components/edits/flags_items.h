// The items of a flags box's list: caption, a data word of item flags (bit 0: disabled), the value
// as text in sub-item 0 and the exclusion mask as text in sub-item 1 (sub-item i is column i + 1).
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QString>

#include <cstdint>

class QTreeWidgetItem;

/// The item's data word.
int fbxGetItemFlags(const QTreeWidgetItem* item);
/// Sets (on) or clears the bits in the item's data word.
void fbxSetItemFlags(QTreeWidgetItem* item, int bits, bool on);
/// Sets sub-item index to the text (system text), adding empty sub-items before it as needed.
void fbxSetSbItemValue(QTreeWidgetItem* item, const TCString& text, int index);
/// The same with "0x" and the value in upper-case hexadecimal, no padding.
void fbxSetSbItemValue(QTreeWidgetItem* item, std::uint64_t value, int index);
/// The 64-bit value of sub-item index; 0 when the sub-item is missing or not a number.
std::uint64_t fbxGetSbItemValue(const QTreeWidgetItem* item, int index);
/// A number text as the list reads it: decimal with an optional sign, or hexadecimal after "0x"
/// or "$" (leading blanks allowed); 0 for anything else, an overflow included.
std::uint64_t fbxValueOfText(const QString& text);
