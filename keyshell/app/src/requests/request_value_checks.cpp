// The value checks of the request parameters editor.
#include "request_value_checks_impl.h"

#include "app/requests/TCRequestParamMaker.h"
#include "app/requests/TEditUserParmsForm.h"

#include <components/edits/TCEditorsBox.h>
#include <components/edits/TCompoundEdit.h>

#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include <algorithm>

namespace {

// Entries that may stay empty while the maker has a pattern certificate.
constexpr std::uint32_t kEmptyWithPattern = TCX509Entry::kEmptyIfChange;
constexpr int kEdrpouLength = 8;
constexpr int kDrfouLength = 10;

} // namespace

TCString trimmedEntryValue(TCXEditsEntry& entry)
{
    TCString v = entry.getValue();
    v.trim();
    return v;
}

// Trimming comes before the test, so a long name made only of blanks also falls back to the
// entry's name.
TCString entryLongName(TCXEditsEntry& entry)
{
    TCString n = entry.longName();
    n.trim();
    return n.isEmpty() ? TCString(entry.c_str()) : n;
}

bool checkRequiredValue(TEditUserParmsForm& form, const void* /*user*/, TCXEditsEntry& entry)
{
    if (!trimmedEntryValue(entry).isEmpty() || entry.canEmpty() || !entry.enabled()) {
        return true;
    }
    // The flag alone excuses nothing: without a pattern certificate the value is still required.
    if ((entry.getFlags() & kEmptyWithPattern) != 0 && form.maker().pattern() != nullptr) {
        return true;
    }
    // The entry may be enabled while its editor is not; the user could not fill it then, so it
    // passes. An entry with no editor goes on to the alternatives.
    if (const TCompoundEdit* editor = form.editorsBox()->editorByName(entry.c_str());
        editor != nullptr && !editor->isEnabled()) {
        return true;
    }
    const TCString alternatives = entry.getAltList();
    if (alternatives.isEmpty()) {
        form.showCheckError(
            TCFString("Параметр \"%s\" должен быть обязательно заполнен!", entryLongName(entry).c_str()));
        return false;
    }
    // The entry's own name heads the list, so the message offers it along with its alternatives.
    // With alternatives "a, b", neither filled, the text holds three names joined by commas.
    TCString names = entryLongName(entry);
    const TCStringList parts(alternatives, ',');
    for (int i = 0; i < parts.count(); ++i) {
        TCString name(*parts.at(i));
        name.trim();
        if (name.isEmpty()) {
            continue;
        }
        // An alternative that is not found counts as unfilled, yet the message still shows it
        // under the name from the list.
        TCXEditsEntry* alt = form.maker().editExtensions().findByName(name.c_str(), true);
        if (alt != nullptr && !trimmedEntryValue(*alt).isEmpty()) {
            return true;
        }
        names += ",";
        names += alt != nullptr ? entryLongName(*alt) : name;
    }
    form.showCheckError(
        TCFString("Один из параметров: \"%s\", должен быть обязательно заполнен!", names.c_str()));
    return false;
}

bool checkNumericCode(TEditUserParmsForm& form, const void* /*user*/, TCXEditsEntry& entry)
{
    // Entries with any other identifier get 0 and pass below, so this check can be run on every
    // entry. For the two codes the trimmed value must have 10 or 8 characters.
    const int length = entry.getNid() == KVO_NID_DRFOU_Code    ? kDrfouLength
                       : entry.getNid() == KVO_NID_EDRPOU_Code ? kEdrpouLength
                                                               : 0;
    const TCString value = trimmedEntryValue(entry);
    // An empty value passes here, because whether it may be empty is decided by
    // checkRequiredValue.
    if (length == 0 || value.isEmpty()) {
        return true;
    }
    // Length is tested before content: "12ab" in an 8-digit code is reported for its 4 characters,
    // not for its letters.
    if (static_cast<int>(value.length()) != length) {
        form.showCheckError(TCFString("Значение параметра \"%s\" должно быть длиной %d символов!",
                                      entryLongName(entry).c_str(), length));
        return false;
    }
    const char* text = value.c_str();
    // The plain range test does not depend on the locale and also rejects bytes above 127, which
    // are negative where char is signed.
    if (!std::all_of(text, text + value.length(), [](char c) { return c >= '0' && c <= '9'; })) {
        form.showCheckError(TCFString("Значение параметра \"%s\" должно состоять только из цифр!",
                                      entryLongName(entry).c_str()));
        return false;
    }
    return true;
}

bool checkEmailValue(TEditUserParmsForm& form, const void* /*user*/, TCXEditsEntry& entry)
{
    // The entry is recognised by its name, in any case; all others pass.
    if (entry.compareIC("email") != 0) {
        return true;
    }
    const TCString value = trimmedEntryValue(entry);
    if (value.isEmpty()) {
        return true;
    }
    // "a@b" just passes with one "@" and 3 characters, while "a@" is too short and "a@@b" has two
    // signs.
    if (value.countChar('@') != 1 || value.length() < 3) {
        form.showCheckError(
            TCFString("Значение параметра \"%s\" заполнено не корретно!", entryLongName(entry).c_str()));
        return false;
    }
    const char* text = value.c_str();
    for (unsigned i = 0; i < value.length(); ++i) {
        // Codes 123 to 127; taken as a signed byte, the upper half of the code page passes.
        const auto c = static_cast<signed char>(text[i]);
        // For example "{" is 123 and is refused, while byte 0xE0 becomes -32 and passes.
        if (c >= 123) {
            form.showCheckError(TCFString("Значение параметра \"%s\" не может содержать символ '%c'!",
                                          entryLongName(entry).c_str(), text[i]));
            return false;
        }
    }
    return true;
}
