// User identifiers and text identifiers: GOST 28147 MACs, under the built-in default key, of the
// code page 1251 bytes of an object's identifying texts.
#include <pkicore/objects/object_routines.h>

#include <cstring>

#include <algbridge/algbridge.h>
#include <baselib/TCSortedStringList.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/default_key.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TKvo509Base.h>

namespace {

// Upper case without surrounding blanks and tabs.
TCString normalised(const TCString& text)
{
    TCString t = text.upper();
    while (!t.isEmpty() && (t.first() == ' ' || t.first() == '\t')) {
        t.cutFirst();
    }
    while (!t.isEmpty() && (t.last() == ' ' || t.last() == '\t')) {
        t.cutLast();
    }
    return t;
}

// A MAC context kept by each thread for the identifiers it makes: made on first use and started
// again for each MAC, so an identifier costs no context of its own. It holds only the built-in
// default key. A context the provider no longer knows is replaced.
class ThreadMacContext
{
public:
    ThreadMacContext() = default;
    ThreadMacContext(const ThreadMacContext&) = delete;
    ThreadMacContext& operator=(const ThreadMacContext&) = delete;
    ~ThreadMacContext()
    {
        if (ctx_ != 0) {
            Kvo_CSPImitDestroyCtx(ctx_);
        }
    }

    // The context started afresh, or 0 when none can be made.
    CSPHandle started()
    {
        if (ctx_ != 0 && Kvo_CSPImitBegin(ctx_) == 0) {
            return ctx_;
        }
        if (ctx_ != 0) {
            Kvo_CSPImitDestroyCtx(ctx_);
            ctx_ = 0;
        }
        CSPHandle fresh = 0;
        if (Kvo_CSPImitCreateCtx(&fresh, nullptr, dmmKey()) != 0) {
            return 0;
        }
        ctx_ = fresh;
        return ctx_;
    }

private:
    CSPHandle ctx_ = 0;
};

// The MAC of the texts one after another, nothing between them, read in memory order; 0 when no
// MAC can be made.
std::uint64_t macOf(const TCStringList& texts)
{
    thread_local ThreadMacContext context;
    const CSPHandle ctx = context.started();
    if (ctx == 0) {
        return 0;
    }
    for (int i = 0; i < texts.count(); ++i) {
        const TCString* t = texts.at(i);
        if (Kvo_CSPImitUpdate(ctx, reinterpret_cast<const std::uint8_t*>(t->c_str()), t->length()) != 0) {
            return 0;
        }
    }
    std::uint8_t value[8];
    std::uint32_t length = sizeof value;
    if (Kvo_CSPImitFinal(ctx, value, &length) != 0) {
        return 0;
    }
    std::uint64_t id = 0;
    std::memcpy(&id, value, sizeof id);
    return id;
}

void addOnce(TCSortedStringList& list, const TCString& text)
{
    if (list.find(text) == nullptr) {
        list.add(text);
    }
}

} // namespace

std::uint64_t makeUserID(TKvo509Base* obj)
{
    if (obj == nullptr) {
        return 0;
    }
    TCSortedStringList texts(true);
    TCString mask;
    if (const TCXProfileDescriptor* p = obj->profile()) {
        addOnce(texts, p->caption.upper());
        mask = p->uidMask;
    }
    if (!mask.isEmpty()) {
        const TCStringList names(mask, ',');
        for (int i = 0; i < names.count(); ++i) {
            addOnce(texts, normalised(getX509Par(*names.at(i), obj)));
        }
    } else {
        const TKvo509Name* subject = obj->getSubject();
        for (int i = 0; subject != nullptr && i < subject->entryCount(); ++i) {
            addOnce(texts, normalised(subject->getEntry(i)));
        }
    }
    if (texts.count() == 0) {
        return 0;
    }
    return macOf(texts);
}

TCASN1OctetString makeUserSerial(TKvo509Base* obj)
{
    const std::uint64_t id = makeUserID(obj);
    if (id == 0) {
        return TCASN1OctetString();
    }
    return TCASN1OctetString(TCASN1Integer(id));
}

std::uint64_t idFromText(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    TCStringList one;
    one.add(text);
    return macOf(one);
}
