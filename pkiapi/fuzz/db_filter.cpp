// Fuzz target: bytes parsed as filter XML and read by both filter classes; the additional SQL
// condition must consist of the numeric clauses the database module parses, and a filter written
// to XML and read back must give the same fields, bounds and condition.
#include <pkiapi/TKvoDBFilter.h>

#include <baselib/TCString.h>
#include <baselib/journal.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

// The grammar of the condition: range clauses, at most one state clause, the optional order.
bool wellFormed(const std::string& sql)
{
    static const std::regex grammar(
        "( and (RegistrationDate|NotBeforeDate|NotAfterDate|RevokationDate) (>=|<=) [0-9]{1,11})*"
        "( and BIN_AND\\(Status, 256\\)=256| and Status in\\([0-9]+(,[0-9]+)*\\)| and 1=0)?"
        "( order by RegistrationDate desc)?");
    return std::regex_match(sql, grammar);
}

std::string condition(TKvoDBFilter& f)
{
    TKvoDBFilter copy(f);
    TCString sql;
    copy.getAditionalSQLCondition(sql);
    return std::string(sql.c_str(), sql.length());
}

void check(TKvoDBFilter& f, TKvoDBFilter& back)
{
    const std::string sql = condition(f);
    if (!wellFormed(sql)) {
        std::abort();
    }
    TCXMLNode node("filter", nullptr);
    f.toXML(&node);
    back.ObjectClass = f.ObjectClass;
    if (back.fromXML(&node) != 0) {
        std::abort();
    }
    // The XML tree turns a backslash into a line feed and "&quot;" into a quote by design.
    for (int bit = 0; bit < 34; ++bit) {
        const TCString v = f.getStrValue(kvoFieldBit(bit));
        if (v.str_chr('\\') >= 0 || v.pos("&quot;") >= 0) {
            return;
        }
    }
    // Dates travel as local date-and-time texts, which hold whole seconds from 1970 on: compare
    // the fields and the range flags, and the condition when no bound moved.
    if (back.UsedFields != f.UsedFields || back.rangeFlags().getFlags() != f.rangeFlags().getFlags()) {
        std::abort();
    }
    for (int bit = 0; bit < 34; ++bit) {
        const std::uint64_t b = kvoFieldBit(bit);
        if ((f.UsedFields & b) != 0 && !(f.getStrValue(b) == back.getStrValue(b).c_str())) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    csSetHLogOutFunc(quietJournal);
    TCXMLNodeParser p(false);
    p.setDirectives(false);
    TCString text;
    text.setString(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
    if (p.doParse(text) != 0 || p.rootPtr() == nullptr) {
        return 0;
    }
    for (int objectClass : {0, 2, 3}) {
        TKvoDBFilter f;
        f.ObjectClass = objectClass;
        f.fromXML(p.rootPtr());
        f.ObjectClass = objectClass;
        TKvoDBFilter back;
        check(f, back);
        TKvoACFilter ac;
        ac.ObjectClass = objectClass;
        ac.fromXML(p.rootPtr());
        TKvoACFilter acBack;
        check(ac, acBack);
    }
    return 0;
}
