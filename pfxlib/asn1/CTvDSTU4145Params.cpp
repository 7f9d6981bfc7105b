// DSTU 4145 and key-agreement domain parameters: factories, the record filling and the DER written
// back. Explicit curves keep b and the base point in the record most significant byte first, so a
// little-endian curve reverses them on the way in and out.
#include <pfxlib/asn1/CTvDSTU4145Params.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <algprov/csp_status.h>

#include <algorithm>
#include <cstring>

namespace tev::asn1 {
namespace {

// Turns decoded curve parameters into a domain-parameter record and writes them back as DER. A
// curve comes either as an identifier, whose last octet selects a standard curve filled in by
// DSTUGetStdCurve, or as a SEQUENCE that CTvECBinary checks element by element before filling the
// record. The two parameter classes read the S-block first, then pick the curve kind by the type
// of the first element, and take their own record from the finished curve. Field numbers sit in
// the record as four little-endian bytes, whatever the byte order of the curve.
void storeLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint32_t loadLe32(const std::uint8_t* p)
{
    // Each byte is widened before its shift; otherwise it would promote to a signed int, and a top
    // byte of 0x80 or more would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

/// A non-negative INTEGER of at most four content bytes; anything else is no field parameter.
std::uint32_t fieldNumber(const CTvObject* object)
{
    const CTvDERInteger value = CTvDERInteger::getInstance(object);
    // The length is tested first so that toInt32 only sees values that fit. The largest number
    // accepted is 0x7FFFFFFF, because 0x80000000 needs a leading zero octet in DER and so takes
    // five bytes.
    if (value.bytes().length() > 4 || value.sign() < 0) {
        throw new CASN1Exception("TvBinaryField: недопустимое значение параметра поля.");
    }
    return static_cast<std::uint32_t>(value.toInt32());
}

/// Copies bytes into a number record, reversed when asked; longer values than the record holds are
/// refused rather than cut, so a curve is never silently changed.
void fillNumber(__Kvo_CDSTUBigNum& num, const CTvByteArray& bytes, bool reverse, const char* name)
{
    // Must precede the lines below: the length is narrowed to one byte and then used as the copy
    // size.
    if (bytes.length() > kMaxCurveValueLength) {
        throw asn1Error("TvECBinary: длина параметра '%s' (%u) больше допустимой (%u).", name, bytes.length(),
                        kMaxCurveValueLength);
    }
    num.length = static_cast<std::uint8_t>(bytes.length());
    // memcpy must not be given a null pointer even for zero bytes, so an empty value skips the
    // copy.
    if (bytes.length() != 0) {
        std::memcpy(num.value, bytes.data(), bytes.length());
    }
    if (reverse) {
        // Only the used bytes are turned round, so the value still starts at index 0: 01 02 03
        // becomes 03 02 01.
        std::reverse(num.value, num.value + num.length);
    }
}

CTvByteArray numberBytes(const __Kvo_CDSTUBigNum& num, bool reverse)
{
    // The reversal works on this copy, so writing a curve out leaves its record as it was.
    CTvByteArray out(num.value, num.length);
    if (reverse) {
        out.reverse();
    }
    return out;
}

/// The curve number of an identifier one octet below the arc, or a refusal naming the class.
std::uint32_t curveNumber(const CTvObject* object, const CTvDERObjectIdentifier& arc, const char* name,
                          CTvDERObjectIdentifier& oid)
{
    const auto* given = dynamic_cast<const CTvDERObjectIdentifier*>(object);
    if (given == nullptr) {
        throw factoryError(object, name);
    }
    // Exactly one content octet may follow the arc, so an identifier with further arcs below the
    // curve number is refused even though its prefix matches.
    if (!arc.isPrefixOf(*given) || given->contentLength() != arc.contentLength() + 1) {
        throw asn1Error("%s: неизвестный идентификатор стандартной кривой: %s", name,
                        given->toText().c_str());
    }
    // Indexing by the arc's length lands on that one extra octet, which the test above has shown
    // to exist.
    const std::uint32_t number = given->content()[arc.contentLength()];
    if (number >= CTvDSTU4145NamedCurve::kCurves) {
        throw asn1Error("%s: недопустимый номер стандартной кривой: %u", name, number);
    }
    // Set only after every check has passed, so a refused identifier leaves the caller's oid
    // untouched.
    oid = *given;
    return number;
}

void checkNumber(std::uint32_t number, const char* name)
{
    if (number >= CTvDSTU4145NamedCurve::kCurves) {
        throw asn1Error("%s: недопустимый номер стандартной кривой: %u", name, number);
    }
}

void standardCurve(std::uint32_t number, __Kvo_CDSTUDomainParams& record, const char* name)
{
    // Curve numbers count from 0 here but from 1 in DSTUGetStdCurve, so identifier octet 0 asks
    // for curve 1.
    const CSPStatus rc = DSTUGetStdCurve(number + 1, &record);
    if (rc != CSP_OK) {
        char text[256];
        std::snprintf(
            text, sizeof text,
            "%s: недопустимый номер параметров алгоритма. DSTUGetStdCurve() вернула код ошибки EC=%d", name,
            rc);
        throw new crypto::CTvCryptoException(nullptr, text, static_cast<std::uint32_t>(rc));
    }
}

/// The S-block of the optional second element (absent or NULL: the default).
crypto::CTvG28147Sblock sblockOf(const CTvDERSequence& seq)
{
    // Relies on paramsSequence having limited the count to one or two; a null pointer stands for
    // the absent element.
    return crypto::CTvG28147Sblock::getInstance(seq.count() == 2 ? seq.elementAt(1) : nullptr);
}

void encodeParams(const CTvDSTU4145ECParams& curve, const crypto::CTvG28147Sblock& sblock,
                  ITvOutputStream& out)
{
    // Written in place rather than through clones: a clone of an explicit curve drops its version.
    CTvByteArray content = encodeDER(curve);
    // A default S-block is left out, giving a one-element SEQUENCE that sblockOf reads back as an
    // absent second element.
    if (!sblock.isDefault()) {
        content.append(encodeDER(sblock));
    }
    // The content is already a run of complete encodings, so only the SEQUENCE tag and the length
    // are put in front.
    CTvDEROutputStream(&out).writeObject(0x30, content);
}

} // namespace

CTvDSTU4145ECParams::CTvDSTU4145ECParams()
{
    // Zeroing matters beyond tidiness: a curve read without a base point never fills p.x, and its
    // length of 0 is what encode later turns back into NULL.
    std::memset(&record_, 0, sizeof record_);
}

// ---- Named curves ----

CASN1Object* CTvDSTU4145NamedCurve::clone() const
{
    return new CTvDSTU4145NamedCurve(*this);
}

bool CTvDSTU4145NamedCurve::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDSTU4145NamedCurve*>(other);
    // The record is not compared, because it is derived from the number alone.
    return o != nullptr && o->number_ == number_ && o->oid_.equals(&oid_);
}

void CTvDSTU4145NamedCurve::encode(ITvOutputStream& out) const
{
    // Only the identifier goes out; the reader looks the record up again from it.
    oid_.encode(out);
}

std::shared_ptr<CTvDSTU4145NamedCurve> CTvDSTU4145NamedCurve::getInstanceSPtr(const CTvObject* object)
{
    std::shared_ptr<CTvDSTU4145NamedCurve> curve(new CTvDSTU4145NamedCurve());
    curve->number_ = curveNumber(object, id_dstu4145_curves, "TvDSTU4145NamedCurve", curve->oid_);
    standardCurve(curve->number_, curve->record_, "DSTU4145NamedCurve");
    return curve;
}

std::shared_ptr<CTvDSTU4145NamedCurve> CTvDSTU4145NamedCurve::fromNumber(std::uint32_t number)
{
    // Checked before the identifier is built so that the error is about the number. A number of
    // 128 or more would take two octets and be reported as an unknown identifier instead.
    checkNumber(number, "TvDSTU4145NamedCurve");
    // Extends a copy of the arc and then goes through the normal factory, so a curve made from a
    // number passes the same checks as a decoded one.
    CTvDERObjectIdentifier oid = id_dstu4145_curves;
    oid.appendArc(number);
    return getInstanceSPtr(&oid);
}

CASN1Object* CTvDSTUDHNamedCurve::clone() const
{
    return new CTvDSTUDHNamedCurve(*this);
}

bool CTvDSTUDHNamedCurve::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDSTUDHNamedCurve*>(other);
    return o != nullptr && o->number_ == number_ && o->oid_.equals(&oid_);
}

void CTvDSTUDHNamedCurve::encode(ITvOutputStream& out) const
{
    oid_.encode(out);
}

std::shared_ptr<CTvDSTUDHNamedCurve> CTvDSTUDHNamedCurve::getInstanceSPtr(const CTvObject* object)
{
    std::shared_ptr<CTvDSTUDHNamedCurve> curve(new CTvDSTUDHNamedCurve());
    // The prefix test uses the key-agreement arc, so a curve number under some other arc is
    // refused here.
    curve->number_ = curveNumber(object, id_dstuDH_curves, "TvDSTUDHNamedCurve", curve->oid_);
    standardCurve(curve->number_, curve->record_, "DSTUNamedCurve");
    return curve;
}

std::shared_ptr<CTvDSTUDHNamedCurve> CTvDSTUDHNamedCurve::fromNumber(std::uint32_t number)
{
    checkNumber(number, "TvDSTUDHNamedCurve");
    CTvDERObjectIdentifier oid = id_dstuDH_curves;
    oid.appendArc(number);
    return getInstanceSPtr(&oid);
}

// ---- Binary field ----

CASN1Object* CTvBinaryField::clone() const
{
    return new CTvBinaryField(*this);
}

bool CTvBinaryField::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvBinaryField*>(other);
    return o != nullptr && o->m_ == m_ && o->k1_ == k1_ && o->k2_ == k2_ && o->k3_ == k3_;
}

void CTvBinaryField::encode(ITvOutputStream& out) const
{
    CTvDERSequence seq;
    seq.add(new CTvDERInteger(static_cast<std::int64_t>(m_)));
    // k3 of zero marks a trinomial, whose only middle exponent is k1 and is written as a plain
    // INTEGER.
    if (k3_ == 0) {
        seq.add(new CTvDERInteger(static_cast<std::int64_t>(k1_)));
    } else {
        auto* penta = new CTvDERSequence();
        // penta is added before it is filled, which works because seq keeps the pointer itself.
        // The order k3, k2, k1 must stay in step with getInstance.
        seq.add(penta);
        penta->add(new CTvDERInteger(static_cast<std::int64_t>(k3_)));
        penta->add(new CTvDERInteger(static_cast<std::int64_t>(k2_)));
        penta->add(new CTvDERInteger(static_cast<std::int64_t>(k1_)));
    }
    seq.encode(out);
}

CTvBinaryField CTvBinaryField::getInstance(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "TvBinaryField");
    }
    if (seq->count() != 2) {
        throw new CASN1Exception("CTvBinaryField: SEQUENCE должна содержать 2 элемента.");
    }
    const std::uint32_t m = fieldNumber(seq->elementAt(0));
    const CASN1Object* poly = seq->elementAt(1);
    // The type of the second element decides the form: an INTEGER is a trinomial, a SEQUENCE a
    // pentanomial.
    if (dynamic_cast<const CTvDERInteger*>(poly) != nullptr) {
        // The zeros for k2 and k3 are what encode uses to recognise a trinomial.
        return CTvBinaryField(m, fieldNumber(poly), 0, 0);
    }
    const auto* penta = dynamic_cast<const CTvDERSequence*>(poly);
    if (penta == nullptr) {
        throw factoryError(
            poly, "TvBinaryField",
            "Недопустимый формат BinaryField. Должен присутствовать Trinomial или Pentanomial, "
            "но обнаружен");
    }
    if (penta->count() != 3) {
        throw asn1Error("TvBinaryField: размер части 'pentanomial' должен равняться 3, обнаружено %u",
                        penta->count());
    }
    // Checking all three types first gives one message about the pentanomial instead of a general
    // INTEGER error from fieldNumber.
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (dynamic_cast<const CTvDERInteger*>(penta->elementAt(i)) == nullptr) {
            throw new CASN1Exception("TvBinaryField: недопустимый формат 'pentanomial'.");
        }
    }
    const std::uint32_t k3 = fieldNumber(penta->elementAt(0));
    const std::uint32_t k2 = fieldNumber(penta->elementAt(1));
    const std::uint32_t k1 = fieldNumber(penta->elementAt(2));
    return CTvBinaryField(m, k1, k2, k3);
}

// ---- Explicit curve ----

CTvECBinary::CTvECBinary(bool bigEndian) : bigEndian_(bigEndian) {}

// version_ is not carried over, so a copy of a curve read with a version encodes without the [0]
// element. The two still compare equal, since equals does not look at version_.
CTvECBinary::CTvECBinary(const CTvECBinary& other) : CTvDSTU4145ECParams(other), bigEndian_(other.bigEndian_)
{
}

CASN1Object* CTvECBinary::clone() const
{
    return new CTvECBinary(*this);
}

CTvDERObjectIdentifier CTvECBinary::getCurveId() const
{
    return bigEndian_ ? id_dstu4145_be : id_dstu4145;
}

bool CTvECBinary::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvECBinary*>(other);
    if (o == nullptr) {
        return false;
    }
    const __Kvo_CDSTUDomainParams& x = record_;
    const __Kvo_CDSTUDomainParams& y = o->record_;
    const auto same = [](const __Kvo_CDSTUBigNum& p, const __Kvo_CDSTUBigNum& q) {
        // With lengths compared first, bytes past the used length play no part, and 01 differs
        // from 00 01.
        return p.length == q.length && std::memcmp(p.value, q.value, p.length) == 0;
    };
    // The byte order counts as part of the value, because equal records with different orders are
    // written as different octets.
    return o->bigEndian_ == bigEndian_ && std::memcmp(x.m, y.m, 16) == 0 && std::memcmp(x.a, y.a, 4) == 0 &&
           same(x.b, y.b) && same(x.n, y.n) && same(x.p.x, y.p.x);
}

void CTvECBinary::encode(ITvOutputStream& out) const
{
    const bool reverse = !bigEndian_;
    CTvDERSequence seq;
    // The version is written only if one was read, so both forms of the SEQUENCE keep their shape
    // when written back.
    if (version_) {
        seq.add(new CTvDERTaggedObject(true, 0, version_->clone()));
    }
    seq.add(new CTvBinaryField(loadLe32(record_.m), loadLe32(record_.k1), loadLe32(record_.k2),
                               loadLe32(record_.k3)));
    seq.add(new CTvDERInteger(static_cast<std::int64_t>(loadLe32(record_.a))));
    seq.add(new CTvDEROctetString(numberBytes(record_.b, reverse)));
    // n is an INTEGER, which DER writes most significant byte first, so it is never reversed,
    // unlike b and the base point.
    seq.add(new CTvDERInteger(CTvByteArray(record_.n.value, record_.n.length)));
    if (record_.p.x.length == 0) {
        seq.add(new CTvDERNull());
    } else {
        seq.add(new CTvDEROctetString(numberBytes(record_.p.x, reverse)));
    }
    seq.encode(out);
}

std::shared_ptr<CTvECBinary> CTvECBinary::getInstanceSPtr(const CTvObject* object, bool bigEndian)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "TvECBinary");
    }
    // Five is the count without a version: field, a, b, n and base point.
    if (seq->count() < 5) {
        throw asn1Error("TvECBinary: размер SEQUENCE ожидается не меньше 5, обнаружено %u элементов",
                        seq->count());
    }
    std::shared_ptr<CTvECBinary> curve(new CTvECBinary(bigEndian));
    std::uint32_t i = 0;
    if (const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(0))) {
        if (tagged->tagNumber() != 0 || !tagged->isExplicit()) {
            throw new CASN1Exception("TvECBinary: недопустимый формат версии");
        }
        curve->version_ = CTvDERInteger::getInstanceSPtr(tagged->getObject());
        // The length test guards toInt32. An oversized version is shown in the message as
        // 0xFFFFFFFF, since its real value does not fit the format.
        if (curve->version_->bytes().length() > 4 || curve->version_->toInt32() != 0) {
            const std::uint32_t shown = curve->version_->bytes().length() > 4
                                            ? 0xFFFFFFFFu
                                            : static_cast<std::uint32_t>(curve->version_->toInt32());
            throw asn1Error("TvECBinary: поддерживается структура версии 0, обнаружена версия %u", shown);
        }
        // Shifts all later indexes by one: b is element 2 without a version and element 3 with it.
        i = 1;
        if (seq->count() < 6) {
            throw asn1Error("TvECBinary: размер SEQUENCE ожидается равным %u, обнаружено %u элементов", 6u,
                            seq->count());
        }
    }
    // All five elements are decoded and a is checked before the record is touched. The only
    // refusals after that are values too long for it.
    const CTvBinaryField field = CTvBinaryField::getInstance(seq->elementAt(i));
    const CTvDERInteger a = CTvDERInteger::getInstance(seq->elementAt(i + 1));
    const CTvDEROctetString b = CTvDEROctetString::getInstance(seq->elementAt(i + 2));
    const CTvDERInteger n = CTvDERInteger::getInstance(seq->elementAt(i + 3));
    const CASN1Object* bpObject = seq->elementAt(i + 4);
    std::shared_ptr<CTvDEROctetString> bp;
    // NULL in this position means the curve has no base point, and bp stays empty.
    if (dynamic_cast<const CTvDERNull*>(bpObject) == nullptr) {
        bp = CTvDEROctetString::getInstanceSPtr(bpObject);
    }
    // Only 0 and 1 are accepted for a, and the length is again tested before each conversion.
    if (a.bytes().length() > 4 || (a.toInt32() != 0 && a.toInt32() != 1)) {
        const std::uint32_t shown =
            a.bytes().length() > 4 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(a.toInt32());
        throw asn1Error("TvECBinary: недопустимое значение параметра 'A': %u", shown);
    }

    const bool reverse = !bigEndian;
    __Kvo_CDSTUDomainParams& r = curve->record_;
    storeLe32(r.m, field.m());
    storeLe32(r.k1, field.k1());
    storeLe32(r.k2, field.k2());
    storeLe32(r.k3, field.k3());
    storeLe32(r.a, static_cast<std::uint32_t>(a.toInt32()));
    fillNumber(r.b, b.bytes(), reverse, "B");
    fillNumber(r.n, n.bytes(), false, "N");
    // Without a base point, p.x keeps the zero length set by the base constructor.
    if (bp) {
        fillNumber(r.p.x, bp->bytes(), reverse, "BP");
    }
    return curve;
}

// ---- Parameters ----

namespace {

// The reference returned points into the caller's object, so it is valid only as long as that
// object lives. The two strings name the class in the type error and in the size error.
const CTvDERSequence& paramsSequence(const CTvObject* object, const char* factory, const char* sizeText)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, factory);
    }
    if (seq->count() != 1 && seq->count() != 2) {
        throw asn1Error("%s: недопустимый размер SEQUENCE: %u", sizeText, seq->count());
    }
    return *seq;
}

} // namespace

// The record has to be read before curve is moved from. Members are initialised in the order the
// class declares them, not in the order listed here, so record_ must stay declared ahead of
// curve_. The curve must not be null.
CTvDSTU4145Params::CTvDSTU4145Params(TvDSTU4145ECParamsPtr curve, const crypto::CTvG28147Sblock& sblock)
    : record_(curve->getDomainParams()), curve_(std::move(curve)), sblock_(sblock)
{
}

CASN1Object* CTvDSTU4145Params::clone() const
{
    return new CTvDSTU4145Params(*this);
}

bool CTvDSTU4145Params::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDSTU4145Params*>(other);
    // curve_ is used without a null test, since the constructor has already dereferenced it.
    return o != nullptr && curve_->equals(o->curve_.get()) && sblock_.equals(&o->sblock_);
}

void CTvDSTU4145Params::encode(ITvOutputStream& out) const
{
    encodeParams(*curve_, sblock_, out);
}

std::shared_ptr<CTvDSTU4145Params> CTvDSTU4145Params::getInstanceSPtr(const CTvObject* object, bool bigEndian)
{
    const CTvDERSequence& seq = paramsSequence(object, "TvDSTU4145AlgorithmIdentifier", "CTvDSTU4145Params");
    // Read before the curve, so when both elements are bad the S-block error is the one reported.
    const crypto::CTvG28147Sblock sblock = sblockOf(seq);
    const CASN1Object* first = seq.elementAt(0);
    TvDSTU4145ECParamsPtr curve;
    // Anything but an identifier goes to CTvECBinary, which refuses whatever is not a SEQUENCE.
    // bigEndian matters only on that path; a named curve ignores it.
    if (dynamic_cast<const CTvDERObjectIdentifier*>(first) != nullptr) {
        curve = CTvDSTU4145NamedCurve::getInstanceSPtr(first);
    } else {
        curve = CTvECBinary::getInstanceSPtr(first, bigEndian);
    }
    return std::make_shared<CTvDSTU4145Params>(std::move(curve), sblock);
}

// The same initialisation order is needed here: record_ from the curve first, then the move into
// curve_.
CTvDSTUDHParams::CTvDSTUDHParams(TvDSTU4145ECParamsPtr curve, const crypto::CTvG28147Sblock& sblock)
    : record_(curve->getDomainParams()), curve_(std::move(curve)), sblock_(sblock)
{
}

CASN1Object* CTvDSTUDHParams::clone() const
{
    return new CTvDSTUDHParams(*this);
}

bool CTvDSTUDHParams::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDSTUDHParams*>(other);
    return o != nullptr && curve_->equals(o->curve_.get()) && sblock_.equals(&o->sblock_);
}

void CTvDSTUDHParams::encode(ITvOutputStream& out) const
{
    encodeParams(*curve_, sblock_, out);
}

std::shared_ptr<CTvDSTUDHParams> CTvDSTUDHParams::getInstanceSPtr(const CTvObject* object)
{
    const CTvDERSequence& seq = paramsSequence(object, "TvDSTUDHParams", "CTvDSTUDHParams");
    const crypto::CTvG28147Sblock sblock = sblockOf(seq);
    const CASN1Object* first = seq.elementAt(0);
    TvDSTU4145ECParamsPtr curve;
    if (dynamic_cast<const CTvDERObjectIdentifier*>(first) != nullptr) {
        curve = CTvDSTUDHNamedCurve::getInstanceSPtr(first);
    } else {
        // Explicit key-agreement curves are read as big-endian, so b and the base point enter the
        // record unreversed and are written back the same way.
        curve = CTvECBinary::getInstanceSPtr(first, true);
    }
    return std::make_shared<CTvDSTUDHParams>(std::move(curve), sblock);
}

} // namespace tev::asn1
