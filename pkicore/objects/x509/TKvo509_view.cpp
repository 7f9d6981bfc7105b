// X.509 certificate: the HTML view and the GOST 34.311 fingerprint of its public key.
#include <pkicore/objects/x509/TKvo509.h>

#include <openssl/x509.h>

#include <baselib/status_codes.h>
#include <pkiapi/TCNSG3411Hash.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "html_views_impl.h"

namespace {

constexpr int kFullPagePadding = 0;
constexpr int kEmbeddedPadding = 2;

} // namespace

// Appends to the caller's text without clearing it and returns the same object. An empty
// certificate adds only a short notice, with no body tags around it.
TCString& TKvo509::getView(TCString& html, bool fullPage)
{
    if (empty()) {
        html += "<<Сертификат отсутствует>>";
        return html;
    }
    html += "<body rigthmargin=\"10\">";
    // This setting is not local to the call, so it is assigned in both modes before the first
    // section is written; a value left by an earlier view would otherwise shape the table below.
    htmlCellPadding = fullPage ? kFullPagePadding : kEmbeddedPadding;
    if (fullPage) {
        kvo_html::profileHeader(html, this);
    }
    const TCString kind = getKindDescirption(false);
    html.cat_printf(
        "<blockquote><font size=5 color=navy><b>Информация о сертификате %s%s</b></font></blockquote>",
        kind.isEmpty() ? "" : "ключа", kind.c_str());

    htmlAddSectionHeader(html, "Владелец");
    getSubject()->getHtml(html, nullptr);
    htmlAddSectionHeader(html, "Издан");
    getIssuer().getHtml(html, nullptr);

    // The rows are gathered apart from html because the opening table tag, with the padding, is
    // written around them only when all are known.
    TCString rows;
    const TCASN1OctetString userId = getUserID();
    const ASN1_BIT_STRING* issuerUid = nullptr;
    const ASN1_BIT_STRING* subjectUid = nullptr;
    // Both results point into the certificate and must not be freed. The row below also needs the
    // certificate's own subject identifier, so a user id alone does not bring it up.
    X509_get0_uids(cert_, &issuerUid, &subjectUid);
    if (userId.getLength() > 0 && subjectUid != nullptr) {
        rows.cat_printf("<tr><td><b>Серийный № владельца сертификата :</b></td><td>%s</td></tr>",
                        userId.toHex(false).c_str());
    }
    const TCASN1Integer serial = getSerial();
    if (!serial.isZero()) {
        rows.cat_printf("<tr><td><b>Серийный № сертификата :</b></td><td>%s</td></tr>",
                        serial.toHex().c_str());
    }
    rows += "<br>";
    // One call serves both rows, so their colours cannot disagree: 1 makes the start date green,
    // -1 makes the end date red, and 0 leaves both black.
    const int date = checkDate();
    rows.cat_printf("<br><tr><td><b>Действует с :</b></td><td><font color =\"%s\">%s</font></td></tr>",
                    date > 0 ? "green" : "black", getNotBefore().toPretty(true, true).c_str());
    rows.cat_printf("<tr><td><b>Окончит действие : </b></td><td><font color =\"%s\">%s</font></td></tr>",
                    date < 0 ? "red" : "black", getNotAfter().toPretty(true, true).c_str());
    kvo_html::statusRow(rows, this, fullPage, revDate_);
    rows += "</table>";
    html.cat_printf("<table  cellspacing=\"0\" cellpadding=\"%d\">%s</table>", htmlCellPadding, rows.c_str());

    TCString keyTitle;
    keyTitle.sprintf("Открытый ключ%s", kind.c_str());
    htmlAddSectionHeader(html, keyTitle.c_str());
    kvo_html::publicKey(html, getX509_PUBKEY(), false, false);

    // A key for key agreement is shown if there is one; only without it are the parameters for
    // making such a key looked up.
    if (X509_PUBKEY* dh = getDHPubKey()) {
        htmlAddSectionHeader(html, "Открытый ключ связи");
        kvo_html::publicKey(html, dh, true, false);
    } else if (X509_ALGOR* pars = getExtList()->getKAExtPars()) {
        htmlAddSectionHeader(html, "Параметры для генерации ключа связи");
        kvo_html::algorithmParams(html, pars, true);
        // getKAExtPars returns a freshly decoded structure that belongs to the caller, unlike dh
        // above, which is not freed here.
        X509_ALGOR_free(pars);
    }

    htmlAddSectionHeader(html, "Расширения");
    printV3ext(html);

    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    X509_get0_signature(&sig, &alg, cert_);
    // A certificate that has not been signed yet has an empty signature string, and the section is
    // then left out.
    if (sig != nullptr && ASN1_STRING_length(sig) > 0) {
        htmlAddSectionHeader(html, "Цифровая подпись");
        kvo_html::signature(html, sig, alg);
    }
    if (fullPage) {
        kvo_html::profileFooter(html, this);
    }
    html += "</body>";
    return html;
}

// Hashes only the bits of the public key, without the algorithm identifier around them. The caller
// must supply room for the whole hash; fingerprint passes 32 bytes.
bool TKvo509::gTumbprint(void* out)
{
    X509_PUBKEY* pub = getX509_PUBKEY();
    const unsigned char* bits = nullptr;
    int len = 0;
    if (out == nullptr || pub == nullptr || X509_PUBKEY_get0_param(nullptr, &bits, &len, nullptr, pub) != 1 ||
        bits == nullptr) {
        return false;
    }
    TCNSG3411Hash hash;
    // getHash is reached only after a successful update, so a failure there leaves out untouched
    // by this line.
    return !bxl::isFailure(hash.update(bits, static_cast<unsigned>(len))) && hash.getHash(out);
}

// The digest argument is ignored, as the hash is always the GOST one. An empty text means that the
// key or the hash could not be had.
TCString TKvo509::fingerprint(const EVP_MD*)
{
    unsigned char value[32];
    TCString text;
    if (gTumbprint(value)) {
        text.assignBufferEx(value, sizeof value, biaByte, nullptr, false);
    }
    return text;
}
