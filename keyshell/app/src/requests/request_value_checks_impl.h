// The value checks of the request parameters editor, in the order the editor runs them: each
// answers whether the entry's value passes and, when it does not, has shown its message.
#pragma once

#include <baselib/TCString.h>

class TCXEditsEntry;
class TEditUserParmsForm;

/// The entry's value without leading and trailing blanks.
TCString trimmedEntryValue(TCXEditsEntry& entry);
/// The entry's long name as the messages show it (its name when it has none).
TCString entryLongName(TCXEditsEntry& entry);

/// A value is present, or the entry may stay empty, is disabled (itself or its editor), may stay
/// empty for a key change, or one of its alternatives in the editable extensions is filled.
bool checkRequiredValue(TEditUserParmsForm& form, const void* user, TCXEditsEntry& entry);
/// The individual and the organisation codes: their exact lengths, digits only.
bool checkNumericCode(TEditUserParmsForm& form, const void* user, TCXEditsEntry& entry);
/// The e-mail address: exactly one "@", at least three characters, none of the codes 123 to 127.
bool checkEmailValue(TEditUserParmsForm& form, const void* user, TCXEditsEntry& entry);
