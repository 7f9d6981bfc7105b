// Distinguished-name template as a list of attribute numbers.
#include <pkicore/keys/TCX509NameList.h>

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/ossl/kvo_objects.h>

TCX509NameList::TCX509NameList(const char* spec)
{
    const TCStringList names(TCString(spec != nullptr ? spec : ""), ',');
    for (int i = 0; i < names.count(); ++i) {
        TCString sn(*names.at(i));
        sn.trim();
        const int nid = Kvo_OBJ_sn2nid(sn.c_str());
        // An unknown name gives 0 and is dropped without an error; the rest keep their order,
        // duplicates included.
        if (nid != 0) {
            nids_.push_back(nid);
        }
    }
}

TCX509NameList::~TCX509NameList() = default;

const void* TCX509NameList::entrybyNid(int nid) const
{
    // Iterates by reference because the address returned is that of the element inside nids_,
    // valid while nids_ stays unchanged.
    for (const int& n : nids_) {
        if (n == nid) {
            return &n;
        }
    }
    return nullptr;
}
