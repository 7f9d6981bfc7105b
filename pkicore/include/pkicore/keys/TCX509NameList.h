// Distinguished-name template: the attributes of a name, one descriptor per entry, by object
// number. The views use it as a filter of the entries they show.
#pragma once

#include <vector>

#include <pkicore/export.h>

/// The attributes of a name template. Not safe for concurrent use.
class PKICORE_API TCX509NameList
{
public:
    /// From comma-separated short names (blanks around them ignored; unknown names skipped).
    explicit TCX509NameList(const char* spec);
    virtual ~TCX509NameList();
    /// The descriptor of the first attribute with that object number, or null.
    const void* entrybyNid(int nid) const;

private:
    std::vector<int> nids_;
};
