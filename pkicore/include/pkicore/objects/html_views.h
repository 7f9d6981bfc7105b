// HTML views of PKI objects: the section header every view uses and the page mode (cell padding)
// that full views set.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

/// Appends "<blockquote><font color=navy><b><u>title</u></b></font></blockquote>". The title is
/// the system's own text and goes in as markup.
PKICORE_API void htmlAddSectionHeader(TCString& html, const char* title);

/// The cell padding every table of the views is written with: 0 for full (printed) pages, 2 for
/// views embedded in others. Process-wide, kept from the last full view; 0 before any.
PKICORE_API int htmlCellPaddingValue();
PKICORE_API void setHtmlCellPadding(int padding);
