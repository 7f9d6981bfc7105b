// HTML views of PKI objects: the section header every view uses and the page mode (cell padding)
// that full views set.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

/// Appends "<blockquote><font color=navy><b><u>title</u></b></font></blockquote>". The title is
/// the system's own text and goes in as markup.
PKICORE_API void htmlAddSectionHeader(TCString& html, const char* title);

struct DSTU_KEYS;

/// Appends the plain-text view of a DSTU 4145 key: its public key in hexadecimal when it has one,
/// then its domain parameters and S-block. Nothing when keys has no readable parameters.
PKICORE_API void getX509PubPlainView(TCString& text, const DSTU_KEYS* keys);

/// The cell padding every table of the views is written with: the full views set 0 for printed
/// pages and 2 for views embedded in others. Process-wide, kept from the last full view; 0 before
/// any. Views are built on one thread (the viewer's), so it is not locked.
PKICORE_API extern int htmlCellPadding;
