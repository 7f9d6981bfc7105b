// Building blocks of the HTML views shared by certificates, requests, CRLs, revoked entries,
// signed envelopes, names and extensions, so that their views look alike.
#include <pkicore/objects/html_views.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <baselib/path_texts.h>
#include <baselib/status_codes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "../ossl/dstu/dstu_key_params_impl.h"
#include "html_views_impl.h"

namespace {

// Builds HTML fragments, and one plain-text dump, by appending to a TCString that the caller owns.
// The hexadecimal helpers stack: hexCells fills one row, hexRows cuts the bytes into rows,
// hexTable wraps them, and the labelled forms put that table into a value cell. bigNumRow,
// signature, publicKey and dstuParams are built from these. publicKey and algorithmParams decode a
// key or its parameters and then hand over to dstuParams, which, like getX509PubPlainView, first
// has readPars unpack the domain parameters. The view functions return no error: unreadable input
// leaves its part out or shows a short placeholder.
constexpr int kSignatureBytesPerRow = 34;
// Numbers of up to this many bytes are printed by bigNumRow as one word; 4 bytes fit an unsigned
// long even where that type has 32 bits.
constexpr int kSmallNumberBytes = 4;
// A status with this bit set is shown by statusRow as kBlockedStatus, whatever its other bits say.
constexpr unsigned kHeldBit = 0x100;
constexpr unsigned kBlockedStatus = 0x2004;
constexpr int kKeyBytesPerRow = 34;
constexpr int kParamBytesPerRow = 32;
constexpr int kSBlockBytes = 64;
constexpr int kRsaBytesPerRow = 32;
// Takes the cell padding first and the algorithm's name second; the name goes in as markup, so it
// must be escaped before.
constexpr const char* kAlgorithmRow =
    "<table  cellspacing=\"0\" cellpadding=\"%d\"><tr><td><b>Алгоритм :</b></td><td>%s</td></tr></table>";

struct StatusColour
{
    unsigned status;
    const char* colour;
};
// Matched by exact code, so the order of rows does not matter. A code without a row gets its
// colour from the fallback in statusColour.
constexpr StatusColour kStatusColours[] = {
    {0x1001, "Navy"},   {0x1003, "Navy"},   {0x1005, "Navy"},   {0x1002, "teal"}, {0x2001, "teal"},
    {0x1006, "green"},  {0x1008, "green"},  {0x2002, "green"},  {0x2004, "gray"}, {0x2102, "gray"},
    {0x2005, "maroon"}, {0x2006, "maroon"}, {0x2007, "purple"},
};

const char* statusColour(unsigned status)
{
    for (const StatusColour& c : kStatusColours) {
        if (c.status == status) {
            return c.colour;
        }
    }
    // Codes outside the table are told apart only by being a failure or not. The result is a
    // string literal, so the caller must not free it.
    return bxl::isFailure(status) ? "red" : "black";
}

TCString objectLongName(const ASN1_OBJECT* obj)
{
    // The project's own registry is asked first, because it gives a readable name; an unknown
    // object is shown by its dotted number instead.
    const int nid = Kvo_OBJ_obj2nid(obj);
    const char* ln = nid != 0 ? Kvo_OBJ_nid2ln(nid) : nullptr;
    if (ln != nullptr) {
        return kvo_html::escape(ln);
    }
    char text[128] = {};
    // The last argument 1 asks for the numeric form, which has only digits and dots and so needs
    // no escaping. A number longer than 127 characters is cut to fit the buffer.
    OBJ_obj2txt(text, sizeof text, obj, 1);
    return TCString(text);
}

// The long name of a key's type, by the object the crypto library knows the type as.
TCString keyTypeLongName(const EVP_PKEY* pkey)
{
    const int libNid = EVP_PKEY_get_base_id(pkey);
    const ASN1_OBJECT* obj = libNid != NID_undef ? OBJ_nid2obj(libNid) : nullptr;
    if (obj != nullptr && Kvo_OBJ_obj2nid(obj) != 0) {
        return objectLongName(obj);
    }
    // Reached when the project's registry does not know the type; the crypto library's own long
    // name is the second choice and an empty text the last.
    const char* ln = libNid != NID_undef ? OBJ_nid2ln(libNid) : nullptr;
    return kvo_html::escape(ln != nullptr ? ln : "");
}

// The stored bytes of a parameter number, or null when it holds none.
const unsigned char* bytesOf(const std::vector<uint8_t>& number, int& length)
{
    // length is set even when the result is null, so callers that reuse one variable never see the
    // size of the previous number.
    length = static_cast<int>(number.size());
    return number.empty() ? nullptr : number.data();
}

// The S-block's packed bytes (64), or null when the parameters carry none.
const unsigned char* packedSBlock(const kvo::ossl::DstuKeyParams& pars, int& length)
{
    length = static_cast<int>(pars.sblock.size());
    // A block of 63 bytes counts as absent, one of 64 is returned. length holds the real size in
    // both cases, so callers must test the pointer and not the length.
    return length < kSBlockBytes ? nullptr : pars.sblock.data();
}

TCString namedCurveName(const DSTU_KEYS* keys)
{
    // Reads the record without checks: call it only after readPars succeeded and isNamedCurve said
    // that the parameters name a curve.
    return objectLongName(keys->params->value.namedCurve);
}

bool readPars(const DSTU_KEYS* keys, kvo::ossl::DstuKeyParams& pars)
{
    // The null tests run first, so readDstuKeyParams gets only a record that has parameters. It
    // reports success as 0; pars may be used only when this returns true.
    return keys != nullptr && keys->params != nullptr && kvo::ossl::readDstuKeyParams(keys, pars) == 0;
}

} // namespace

void getX509PubPlainView(TCString& text, const DSTU_KEYS* keys)
{
    kvo::ossl::DstuKeyParams pars;
    // Without readable parameters nothing is appended, not even the public key bytes.
    if (!readPars(keys, pars)) {
        return;
    }
    if (keys->pubkey != nullptr && ASN1_STRING_length(keys->pubkey) > 0) {
        TCString hex;
        hex.assignBufferEx(ASN1_STRING_get0_data(keys->pubkey),
                           static_cast<unsigned>(ASN1_STRING_length(keys->pubkey)), biaByte, nullptr, false);
        text.cat_printf("Открытый ключ:\n  %s\n", hex.c_str());
    }
    text += "Параметры алгоритма:\n";
    int sbLength = 0;
    const unsigned char* sb = packedSBlock(pars, sbLength);
    // Prepared before the branch because both the named-curve and the explicit form print it.
    TCString sbHex;
    if (sb != nullptr) {
        sbHex.assignBuffer(sb, static_cast<unsigned>(sbLength));
    }
    if (pars.isNamedCurve()) {
        text.cat_printf(" Именованная кривая : %s\n", namedCurveName(keys).c_str());
        if (sb != nullptr) {
            text.cat_printf(" ДКЕ: %s\n", sbHex.c_str());
        } else {
            text += "  Используется ДКЕ по-умолчанию.\n";
        }
        // A named curve stands for all the field values, so the explicit numbers below are not
        // printed for it.
        return;
    }
    text.cat_printf(" M: %d\n", static_cast<int>(pars.m));
    text.cat_printf(" A: %d\n", static_cast<int>(pars.a));
    int length = 0;
    // One buffer serves B, N and BP in turn; each text must be printed before the next
    // assignBuffer replaces it.
    TCString hex;
    if (const unsigned char* b = bytesOf(pars.b, length)) {
        text.cat_printf(" B:   %s\n", hex.assignBuffer(b, static_cast<unsigned>(length)).c_str());
    }
    if (const unsigned char* n = bytesOf(pars.n, length)) {
        text.cat_printf(" N:   %s\n", hex.assignBuffer(n, static_cast<unsigned>(length)).c_str());
    }
    // k3 decides whether these lines appear at all, and k2 which form they take. With k1 = 3, k2 =
    // 5, k3 = 7 the output is J 5, K 7, L 3; with k2 = 0 and k3 = 7 it is K 7 alone. dstuParams
    // uses the same mapping, so change both together.
    if (pars.k3 != 0) {
        if (pars.k2 != 0) {
            text.cat_printf(" J:   %d\n K:   %d\n L:   %d\n", static_cast<int>(pars.k2),
                            static_cast<int>(pars.k3), static_cast<int>(pars.k1));
        } else {
            text.cat_printf(" K: %d\n", static_cast<int>(pars.k3));
        }
    }
    if (const unsigned char* bp = bytesOf(pars.basePoint, length)) {
        text.cat_printf(" BP:  %s\n", hex.assignBuffer(bp, static_cast<unsigned>(length)).c_str());
    }
    if (sb != nullptr) {
        text.cat_printf(" ДКЕ: %s\n", sbHex.c_str());
    } else {
        text += "Используется ДКЕ по-умолчанию.\n";
    }
}

void htmlAddSectionHeader(TCString& html, const char* title)
{
    // The title goes in as markup: text taken from an object has to pass through escape first.
    html.cat_printf("<blockquote><font color=navy><b><u>%s</u></b></font></blockquote>",
                    title != nullptr ? title : "");
}

// Read each time a table is opened, so a new value affects only the fragments built after it is
// set.
int htmlCellPadding = 0;

namespace kvo_html {

// Works character by character and gives an empty string for null. Escape a text exactly once: a
// second pass would turn the ampersand of each entity into an entity again, and the reader would
// see the code instead of the character.
TCString escape(const char* text)
{
    TCString out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default: {
            const char one[2] = {*p, '\0'};
            out += one;
        }
        }
    }
    return out;
}

TCString openTable()
{
    TCString text;
    // The caller has to append the closing tag itself.
    text.sprintf("<table cellspacing=0 cellpadding=%d>", htmlCellPadding);
    return text;
}

void hexCells(TCString& html, const unsigned char* bytes, int length, int unit)
{
    if (bytes == nullptr || length <= 0) {
        return;
    }
    TCString hex;
    // unit has two roles: here it is cast to TBinImportAs, while hexRows multiplies by it as a
    // number of bytes. Pass only values for which both readings agree.
    hex.assignBufferEx(bytes, static_cast<unsigned>(length), static_cast<TBinImportAs>(unit), ",", false);
    // The text begins with the separator: its first piece, an empty cell, leads every row.
    const char* piece = hex.c_str();
    // Cuts the text at each comma. Bytes 12 34 with unit 1 give ",12,34", hence three cells: an
    // empty one, 12 and 34. The last piece has no comma after it and ends the loop once its cell
    // is written.
    for (;;) {
        const char* comma = std::strchr(piece, ',');
        TCString cell;
        cell.setString(piece, comma != nullptr ? static_cast<unsigned>(comma - piece)
                                               : static_cast<unsigned>(std::strlen(piece)));
        html.cat_printf("<td>%s</td>", cell.c_str());
        if (comma == nullptr) {
            break;
        }
        piece = comma + 1;
    }
}

void hexRows(TCString& html, const unsigned char* bytes, int length, int perRow, int unit)
{
    const int rowBytes = perRow * unit;
    // A row size of 0 or less must be refused here, since the loop below would then never advance.
    if (bytes == nullptr || length <= 0 || rowBytes <= 0) {
        return;
    }
    int at = 0;
    // Writes the full rows. For 70 bytes at 34 a row with unit 1 they start at 0 and 34, and the
    // loop stops at 68; the remaining 2 bytes make the short row. For 68 bytes nothing remains and
    // no short row is added.
    for (; at + rowBytes <= length; at += rowBytes) {
        html += "<tr>";
        hexCells(html, bytes + at, rowBytes, unit);
        html += "</tr>";
    }
    if (at < length) {
        html += "<tr>";
        hexCells(html, bytes + at, length - at, unit);
        html += "</tr>";
    }
}

void hexTable(TCString& html, const unsigned char* bytes, int length, int perRow, int unit)
{
    // The table is opened and closed even when there are no bytes, so the markup around it stays
    // balanced.
    html += openTable();
    hexRows(html, bytes, length, perRow, unit);
    html += "</table>";
}

void labelledTable(TCString& html, const char* label, const char* value)
{
    html.cat_printf("<table cellspacing=0 cellpadding=%d><tr><td>%s</td><td>%s</td></tr></table>",
                    htmlCellPadding, label != nullptr ? label : "", value != nullptr ? value : "");
}

void labelledRow(TCString& html, const char* label, const char* value)
{
    // Must be called while a table is open in html; labelledTable is the form that brings its own
    // table.
    html.cat_printf("<tr><td>%s</td><td>%s</td></tr>", label != nullptr ? label : "",
                    value != nullptr ? value : "");
}

void labelledHexRow(TCString& html, const char* label, const unsigned char* bytes, int length, int perRow,
                    int unit)
{
    // The inner table is built apart because labelledRow takes its value as one finished text. The
    // row itself still needs a table opened by the caller.
    TCString table;
    hexTable(table, bytes, length, perRow, unit);
    labelledRow(html, label, table.c_str());
}

void labelledHexTable(TCString& html, const char* label, const unsigned char* bytes, int length, int perRow,
                      int unit)
{
    TCString table;
    hexTable(table, bytes, length, perRow, unit);
    labelledTable(html, label, table.c_str());
}

void labelledNumberRow(TCString& html, const char* label, long number)
{
    TCString text;
    text.sprintf("%ld", number);
    labelledRow(html, label, text.c_str());
}

void bigNumRow(TCString& html, const char* label, const BIGNUM* n, int perRow, int unit)
{
    if (n == nullptr) {
        return;
    }
    // Rounds the bits up to whole bytes. The exponent 65537 has 17 bits, so 3 bytes, and is
    // printed as 0x10001 after a blank; a number of 33 bits needs 5 bytes and becomes a
    // hexadecimal table.
    const int length = (BN_num_bits(n) + 7) / 8;
    if (length > kSmallNumberBytes) {
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        // Writes exactly length bytes, the size computed above, so the buffer is filled to its
        // end.
        BN_bn2bin(n, bytes.data());
        labelledHexTable(html, label, bytes.data(), length, perRow, unit);
        return;
    }
    TCString text;
    // A zero number has no bytes, comes here too and reads 0x0.
    text.sprintf("%c0x%lx", BN_is_negative(n) ? '-' : ' ', static_cast<unsigned long>(BN_get_word(n)));
    labelledTable(html, label, text.c_str());
}

void signature(TCString& html, const ASN1_BIT_STRING* sig, const X509_ALGOR* alg)
{
    // Tested before the bytes are drawn, so that a missing signature gives a word and not an empty
    // table.
    if (sig == nullptr || ASN1_STRING_length(sig) <= 0) {
        html += "отсутствует.";
        return;
    }
    hexTable(html, ASN1_STRING_get0_data(sig), ASN1_STRING_length(sig), kSignatureBytesPerRow, 1);
    if (alg != nullptr) {
        const ASN1_OBJECT* obj = nullptr;
        // obj points into alg and is not freed here; alg must outlive its use.
        X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
        html.cat_printf(
            "<table  cellspacing=0 cellpadding=%d><tr><td><b>Алгоритм : </b></td><td>%s</td></tr></table>",
            htmlCellPadding, objectLongName(obj).c_str());
    }
}

void publicKey(TCString& html, const X509_PUBKEY* pubkey, bool keyAgreement, bool noAlgorithm)
{
    kvo::ossl::PkeyPtr pkey;
    if (pubkey != nullptr) {
        // Both calls hand over a key that pkey then owns and frees on every return path.
        pkey.reset(keyAgreement ? DSTU_X509_PUBKEY_get(pubkey) : X509_PUBKEY_get(pubkey));
    }
    if (pkey == nullptr) {
        // The failed decode leaves entries in the library's error queue; without this a later call
        // could be blamed for them.
        ERR_clear_error();
        html += "<br><b><font color=red>????"
                "</font></b><br>";
        return;
    }
    // Borrowed from pkey, so it is not freed here and is used only while pkey lives.
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(pkey.get());
    if (EVP_PKEY_get_base_id(pkey.get()) == EVP_PKEY_RSA) {
        BIGNUM* e = nullptr;
        BIGNUM* n = nullptr;
        // The output pointers start as null, so the library allocates the numbers and they become
        // ours to free. If a call fails its pointer stays null: the label then says 0 bits and
        // bigNumRow adds nothing.
        EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_E, &e);
        EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n);
        // Takes over both numbers so that they are freed at the end of this block.
        const kvo::ossl::BnPtr eHeld(e), nHeld(n);
        TCString label;
        label.sprintf("Экспонента (%d бит):", e != nullptr ? BN_num_bits(e) : 0);
        bigNumRow(html, label.c_str(), e, kRsaBytesPerRow, 1);
        bigNumRow(html, "Модуль:", n, kRsaBytesPerRow, 1);
    } else if (keys != nullptr && keys->pubkey != nullptr) {
        hexTable(html, ASN1_STRING_get0_data(keys->pubkey), ASN1_STRING_length(keys->pubkey), kKeyBytesPerRow,
                 1);
    }
    if (noAlgorithm) {
        return;
    }
    html.cat_printf(kAlgorithmRow, htmlCellPadding, keyTypeLongName(pkey.get()).c_str());
    if (keys != nullptr) {
        dstuParams(html, keys, keyAgreement);
    }
}

void algorithmParams(TCString& html, const X509_ALGOR* alg, bool keyAgreement)
{
    if (alg == nullptr) {
        return;
    }
    const ASN1_OBJECT* obj = nullptr;
    int type = V_ASN1_UNDEF;
    const void* value = nullptr;
    // All three results point into alg and are only borrowed.
    X509_ALGOR_get0(&obj, &type, &value, alg);
    const int nid = Kvo_OBJ_obj2nid(obj);
    // Other parameter types are left out because only for a sequence does value point to an
    // ASN1_STRING, the one with the sequence's complete encoding that is decoded below.
    if ((nid != KVO_NID_DSTUkeyFormat_PB && nid != KVO_NID_algprovbe) || type != V_ASN1_SEQUENCE ||
        value == nullptr) {
        return;
    }
    const auto* seq = static_cast<const ASN1_STRING*>(value);
    const unsigned char* p = ASN1_STRING_get0_data(seq);
    const long length = ASN1_STRING_length(seq);
    kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free> keys(d2i_DSTU_KEYS(nullptr, &p, length));
    // The decoder moves p past what it read. If p does not end exactly at the end of the value,
    // extra bytes follow the record and the parameters are refused.
    if (keys == nullptr || p != ASN1_STRING_get0_data(seq) + length) {
        ERR_clear_error();
        return;
    }
    // The decoder saw only the parameter bytes, so the record's format is filled in from the
    // algorithm's nid before the record is handed on.
    keys->format = nid;
    html.cat_printf(kAlgorithmRow, htmlCellPadding, kvo_html::escape(Kvo_OBJ_nid2ln(nid)).c_str());
    dstuParams(html, keys.get(), keyAgreement);
}

void dstuParams(TCString& html, const DSTU_KEYS* keys, bool keyAgreement)
{
    kvo::ossl::DstuKeyParams pars;
    // Checked before any markup is written, so unreadable parameters leave html unchanged.
    if (!readPars(keys, pars)) {
        return;
    }
    html.cat_printf(
        "<table width = 600 cellspacing=0 cellpadding=%d ><tr><td width=20>&nbsp;<td><b>Параметры "
        "алгоритма</b></td></tr>",
        htmlCellPadding);
    if (pars.isNamedCurve()) {
        html += "<tr><td width=20>&nbsp;</td>";
        html.cat_printf("<td>Именованная кривая :%s</td>", namedCurveName(keys).c_str());
        html += "</tr></td>";
        // For key agreement the S-block row is left out altogether, not even shown as the default
        // one.
        if (!keyAgreement) {
            sBlockRow(html, pars);
        }
        html += "</table>";
        return;
    }
    html += openTable();
    labelledNumberRow(html, "M:", pars.m);
    labelledNumberRow(html, "A:", pars.a);
    int length = 0;
    if (const unsigned char* b = bytesOf(pars.b, length)) {
        labelledHexRow(html, "B:", b, length, kParamBytesPerRow, 1);
    }
    if (const unsigned char* n = bytesOf(pars.n, length)) {
        labelledHexRow(html, "N:", n, length, kParamBytesPerRow, 1);
    }
    // The same choice as in getX509PubPlainView: k3 alone gives K, and k2 with it gives J, K and L
    // from k2, k3 and k1.
    if (pars.k3 != 0) {
        if (pars.k2 != 0) {
            labelledNumberRow(html, "J:", pars.k2);
            labelledNumberRow(html, "K:", pars.k3);
            labelledNumberRow(html, "L:", pars.k1);
        } else {
            labelledNumberRow(html, "K:", pars.k3);
        }
    }
    if (const unsigned char* bp = bytesOf(pars.basePoint, length)) {
        labelledHexRow(html, "BP:", bp, length, kParamBytesPerRow, 1);
    }
    if (!keyAgreement) {
        sBlockRow(html, pars);
    }
    html += "</table></blockquote>";
}

void sBlockRow(TCString& html, const kvo::ossl::DstuKeyParams& pars)
{
    int length = 0;
    const unsigned char* sb = packedSBlock(pars, length);
    if (sb == nullptr) {
        html += "<tr><td width=20>&nbsp;<td>ДКЕ: <font color=green>по-умолчанию</font><td></tr></td>";
        return;
    }
    html += "<tr><td width=50>&nbsp;<td>";
    // A block of 64 bytes at 32 a row makes two rows. The caller must have a table open around
    // this row.
    labelledHexTable(html, "ДКЕ:", sb, length, kParamBytesPerRow, 1);
    html += "</tr></td>";
}

void statusRow(TCString& html, TKvo509Base* obj, bool fullPage, std::time_t date)
{
    if (fullPage || obj == nullptr || *obj->status() == 0) {
        return;
    }
    unsigned status = static_cast<unsigned>(*obj->status());
    // Done before both the colour and the text are chosen. Status 0x2102 becomes 0x2004, gray and
    // "Блокирован"; without this step getXStatusText would drop the bit and show 0x2002,
    // "Действует".
    if ((status & kHeldBit) != 0) {
        status = kBlockedStatus;
    }
    TCString dateCell;
    // With date 0 the row simply has no third cell.
    if (date != 0) {
        dateCell.sprintf("<td>дата - %s</td>", dateTimeStr(static_cast<long>(date), true).c_str());
    }
    html.cat_printf("<tr><td><b>Cтатус:</b></td><td><font color = %s><b>%s</b></font></td>%s</tr>",
                    statusColour(status), getXStatusText(status), dateCell.c_str());
}

void profileHeader(TCString& html, TKvo509Base* obj)
{
    const TCXProfileDescriptor* p = obj != nullptr ? obj->profile() : nullptr;
    // The header is appended as it stands, without escaping, because it is markup; the footer
    // below is treated the same way.
    if (p != nullptr && !p->printHeader.isEmpty()) {
        html += p->printHeader;
    }
}

void profileFooter(TCString& html, TKvo509Base* obj)
{
    const TCXProfileDescriptor* p = obj != nullptr ? obj->profile() : nullptr;
    if (p != nullptr && !p->printFooter.isEmpty()) {
        html += p->printFooter;
    }
}

} // namespace kvo_html
