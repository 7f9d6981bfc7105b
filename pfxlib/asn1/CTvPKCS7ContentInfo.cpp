// PKCS#7 ContentInfo.
#include <pfxlib/asn1/CTvPKCS7ContentInfo.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

namespace tev::asn1 {

namespace {

constexpr const char* kName = "PKCS7ContentInfo";

} // namespace

CTvPKCS7ContentInfo::CTvPKCS7ContentInfo(const CTvDERObjectIdentifier& contentType, TvASN1ObjectPtr content)
    : type_(contentType), content_(std::move(content))
{
    // The member is tested, not the parameter, which is already empty after the move. With null
    // refused here, equals() and encode() dereference content_ without a check.
    if (!content_) {
        throw asn1Error("%s: недопустимо создание объекта с пустым содержимым", kName);
    }
}

CASN1Object* CTvPKCS7ContentInfo::clone() const
{
    return new CTvPKCS7ContentInfo(*this);
}

bool CTvPKCS7ContentInfo::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS7ContentInfo*>(other);
    return o != nullptr && type_.equals(&o->type_) && content_->equals(o->content_.get());
}

void CTvPKCS7ContentInfo::encode(ITvOutputStream& out) const
{
    // 0x30 is the DER tag of a SEQUENCE. The content goes under an explicit [0], the same form
    // getInstanceSPtr insists on.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        type_.encode(body);
        writeExplicit(body, 0, *content_);
    });
}

std::shared_ptr<CTvPKCS7ContentInfo> CTvPKCS7ContentInfo::getInstanceSPtr(const CTvObject* object)
{
    // An object that is already a ContentInfo is copied and not read again.
    if (const auto* info = dynamic_cast<const CTvPKCS7ContentInfo*>(object)) {
        return cloneAs(*info);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw asn1Error("%s: неподдерживаемый объект в фабрике: %s", kName, classNameOf(object).c_str());
    }
    if (seq->count() != 2) {
        throw asn1Error("%s: недопустимое кол-во объектов (%u) в SEQUENCE", kName, seq->count());
    }
    const CTvDERObjectIdentifier type = CTvDERObjectIdentifier::getInstance(seq->elementAt(0));
    const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(1));
    // The order of the tests matters: a failed cast ends the condition before tagged is used. An
    // implicit [0] is refused because it would replace the content's own tag.
    if (tagged == nullptr || tagged->tagNumber() != 0 || !tagged->isExplicit()) {
        throw asn1Error("%s: ожидается '[0] EXPLICIT', обнаружено: %s", kName,
                        classNameOf(seq->elementAt(1)).c_str());
    }
    // The content is cloned, so the result does not depend on the parsed tree.
    return std::make_shared<CTvPKCS7ContentInfo>(type, sharedClone(tagged->getObject()));
}

} // namespace tev::asn1
